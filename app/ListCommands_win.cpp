#include "app/ListCommands_win.h"

#include <string>
#include <utility>

#include "app/MainCommands.h"
#include "app/frmSelect_win.h"
#include "list/LinkIdentity.h"
#include "platform/Win32Text.h"

namespace tesmora {

ListCommands::ListCommands(ListView1& list, std::function<bool()> running,
                           std::function<void(const std::wstring&)> note)
    : list_(list), running_(std::move(running)), note_(std::move(note)) {
    list_.SetImportedHandler([this] {
        if (const std::string taken = TakenNote(); !taken.empty()) note_(Utf8ToWide(taken));
    });
}

ListCommands::~ListCommands() = default;

HMENU ListCommands::CreatePopup() {
    popup_.Reset(CreatePopupMenu());
    HMENU popup = popup_.Get();
    AppendMenuW(popup, MF_STRING, IDM_TICK_ALL, L"全选");
    AppendMenuW(popup, MF_STRING, IDM_TICK_NONE, L"全不选");
    AppendMenuW(popup, MF_STRING, IDM_INVERT, L"反选");
    AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(popup, MF_STRING, IDM_COPY_ADDRESS, L"复制该网址");
    AppendMenuW(popup, MF_STRING, IDM_PASTE_LINKS, L"粘贴链接\tCtrl+V");
    AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(popup, MF_STRING, IDM_REMOVE_SELECTED, L"删除所选\tDel");
    AppendMenuW(popup, MF_STRING, IDM_REMOVE_SUCCEEDED, L"清除成功项");
    AppendMenuW(popup, MF_STRING, IDM_REMOVE_DUPLICATES, L"删除重复项");
    AppendMenuW(popup, MF_STRING, IDM_CLEAR_LIST, L"清空列表");
    AppendMenuW(popup, MF_STRING, IDM_UNDO, L"撤销\tCtrl+Z");
    AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(popup, MF_STRING, IDM_MOVE_TOP, L"移到最前\tAlt+Home");
    AppendMenuW(popup, MF_STRING, IDM_MOVE_BOTTOM, L"移到最后\tAlt+End");
    sortMenu_ = CreatePopupMenu();
    AppendMenuW(sortMenu_, MF_STRING, IDM_SORT_NAME, L"按名称");
    AppendMenuW(sortMenu_, MF_STRING, IDM_SORT_ADDRESS, L"按地址");
    AppendMenuW(sortMenu_, MF_STRING, IDM_SORT_STATUS, L"按状态");
    AppendMenuW(sortMenu_, MF_STRING, IDM_SORT_SIZE, L"按大小");
    AppendMenuW(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(sortMenu_), L"排序");
    AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(popup, MF_STRING, IDM_ABOUT_POPUP, L"关于本软件");
    AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(popup, MF_STRING, IDM_TICK_FAILED, L"只选失败项");
    AppendMenuW(popup, MF_STRING, IDM_TICK_NEW, L"只选新链接");
    AppendMenuW(popup, MF_STRING, IDM_SELECT, L"选择...\tCtrl+F");
    return popup;
}

void ListCommands::UpdatePopup() {
    // None of the four during a run; otherwise each when it has something to do.
    const bool idle = !running_();
    auto enable = [&](UINT id, bool on) {
        EnableMenuItem(popup_.Get(), id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    enable(IDM_REMOVE_SELECTED, idle && list_.HasSelection());
    enable(IDM_REMOVE_SUCCEEDED, idle && list_.HasSucceeded());
    enable(IDM_CLEAR_LIST, idle && !list_.Model().Empty());
    enable(IDM_REMOVE_DUPLICATES, idle && list_.Model().Count() > 1);
    enable(IDM_UNDO, idle && list_.CanUndo());
    enable(IDM_MOVE_TOP, idle && list_.HasSelection());
    enable(IDM_MOVE_BOTTOM, idle && list_.HasSelection());
    const bool sortable = idle && !list_.Model().Empty();
    for (const UINT id : {IDM_SORT_NAME, IDM_SORT_ADDRESS, IDM_SORT_STATUS, IDM_SORT_SIZE})
        EnableMenuItem(sortMenu_, id, MF_BYCOMMAND | (sortable ? MF_ENABLED : MF_GRAYED));
}

bool ListCommands::Handle(UINT id) {
    switch (id) {
        case IDM_TICK_ALL:
            list_.TickAll();
            return true;
        case IDM_TICK_NONE:
            list_.TickNone();
            return true;
        case IDM_INVERT:
            list_.InvertTicks();
            return true;
        case IDM_TICK_FAILED:
            list_.TickFailedOnly();
            return true;
        case IDM_REMOVE_SELECTED:
        case IDM_REMOVE_SUCCEEDED:
        case IDM_CLEAR_LIST:
            RemoveRows(id);
            return true;
        case IDM_UNDO:
            Undo();
            return true;
        case IDM_MOVE_TOP:
        case IDM_MOVE_BOTTOM:
        case IDM_MOVE_UP:
        case IDM_MOVE_DOWN:
        case IDM_SORT_NAME:
        case IDM_SORT_ADDRESS:
        case IDM_SORT_STATUS:
        case IDM_SORT_SIZE:
            MoveRows(id);
            return true;
        case IDM_TICK_NEW:
            TickNew();
            return true;
        case IDM_REMOVE_DUPLICATES:
            RemoveDuplicates();
            return true;
        case IDM_CLEAR_TAKEN:
            ClearTaken();
            return true;
        case IDM_SELECT:
            ShowSelect();
            return true;
    }
    return false;
}

void ListCommands::SortByColumn(int column) {
    if (column >= 0 && column < 4) MoveRows(IDM_SORT_NAME + static_cast<UINT>(column));
}

void ListCommands::MoveRows(UINT command) {
    if (running_()) return;
    switch (command) {
        case IDM_MOVE_TOP:
            list_.MoveSelected(ListView1::RowMove::ToTop);
            break;
        case IDM_MOVE_BOTTOM:
            list_.MoveSelected(ListView1::RowMove::ToBottom);
            break;
        case IDM_MOVE_UP:
            list_.MoveSelected(ListView1::RowMove::Up);
            break;
        case IDM_MOVE_DOWN:
            list_.MoveSelected(ListView1::RowMove::Down);
            break;
        default:
            if (list_.Model().Empty()) return;
            list_.SortByColumn(static_cast<int>(command - IDM_SORT_NAME));
            break;
    }
}

void ListCommands::OpenTakenLinks(const std::string& folder) {
    if (folder.empty()) return;
    std::string error;
    std::unique_ptr<TakenLinks> opened = TakenLinks::Open(folder, error);
    // A record that cannot be used is kept in memory for this run.
    if (!opened) return;
    taken_ = std::move(opened);
    if (!taken_->Fresh()) return;
    // The record's first start: what the kept list shows 成功 was taken.
    const LinkList& rows = list_.Model();
    std::vector<std::string_view> succeeded;
    for (std::size_t i = 0; i < rows.Count(); ++i)
        if (rows.SettledStatus(i) == LinkStatus::Success) succeeded.push_back(rows.Address(i));
    taken_->RememberAll(succeeded);
}

void ListCommands::RowDecided(std::size_t row) {
    const LinkList& rows = list_.Model();
    if (row < rows.Count() && rows.SettledStatus(row) == LinkStatus::Success)
        taken_->Remember(rows.Address(row));
}

std::string ListCommands::TakenNote(std::size_t first) const {
    const LinkList& rows = list_.Model();
    std::size_t taken = 0;
    if (taken_->Count() > 0)
        for (std::size_t i = first; i < rows.Count(); ++i)
            if (taken_->Taken(rows.Address(i))) ++taken;
    if (taken == 0) return {};
    return "有" + std::to_string(taken) + "个链接以前下载过，可用“只选新链接”只勾选其余的";
}

void ListCommands::TickNew() {
    const LinkList& rows = list_.Model();
    std::vector<std::uint64_t> bits((rows.Count() + 63) / 64, 0);
    std::size_t fresh = 0;
    for (std::size_t i = 0; i < rows.Count(); ++i) {
        if (taken_->Taken(rows.Address(i))) continue;
        bits[i >> 6] |= std::uint64_t{1} << (i & 63);
        ++fresh;
    }
    list_.SetTicks(bits);
    note_(Utf8ToWide("勾选了" + std::to_string(fresh) + "个新链接，" +
                     std::to_string(rows.Count() - fresh) + "个以前下载过"));
}

void ListCommands::RemoveDuplicates() {
    if (running_()) return;
    const std::size_t taken = list_.RemoveRows(DuplicateRows(list_.Model()));
    note_(taken ? Utf8ToWide("删除了" + std::to_string(taken) + "个重复项") : L"没有重复项");
}

void ListCommands::ClearTaken() {
    const HWND owner = list_.Hwnd() ? GetAncestor(list_.Hwnd(), GA_ROOT) : nullptr;
    if (MessageBoxW(owner, L"确定要清除下载记录吗？", L"Tesmora", MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    if (taken_->Clear()) {
        note_(L"已清除下载记录");
    } else {
        note_(Utf8ToWide("下载记录已清除，但" + taken_->Error()));
    }
}

void ListCommands::ShowSelect() {
    if (!select_) {
        const HWND owner = list_.Hwnd() ? GetAncestor(list_.Hwnd(), GA_ROOT) : nullptr;
        select_ = std::make_unique<frmSelect>(owner, list_, note_);
    }
    select_->Show();
}

void ListCommands::RemoveRows(UINT command) {
    if (running_()) return;
    std::size_t taken = 0;
    std::string said;
    switch (command) {
        case IDM_REMOVE_SELECTED:
            taken = list_.RemoveSelected();
            said = "删除了" + std::to_string(taken) + "行";
            break;
        case IDM_REMOVE_SUCCEEDED:
            taken = list_.RemoveSucceeded();
            said = "清除了" + std::to_string(taken) + "个成功项";
            break;
        case IDM_CLEAR_LIST:
            taken = list_.RemoveAll();
            said = "清空了列表";
            break;
    }
    if (taken) note_(Utf8ToWide(said));
}

void ListCommands::Undo() {
    if (running_()) return;
    const ListHistory::Undone undone = list_.Undo();
    switch (undone.kind) {
        case ListHistory::Undone::Kind::Nothing:
            note_(L"没有可撤销的操作");
            break;
        case ListHistory::Undone::Kind::Removal:
            note_(Utf8ToWide("撤销了删除，恢复了" + std::to_string(undone.rows) + "行"));
            break;
        case ListHistory::Undone::Kind::Replacement:
            note_(Utf8ToWide("撤销了替换，恢复了" + std::to_string(undone.rows) + "行"));
            break;
        case ListHistory::Undone::Kind::Reorder:
            note_(undone.sort ? L"撤销了排序，恢复了原来的顺序" : L"撤销了移动，恢复了原来的顺序");
            break;
        case ListHistory::Undone::Kind::Ticks:
            note_(Utf8ToWide("撤销了勾选，" + std::to_string(undone.rows) + "行的勾选恢复了原样"));
            break;
    }
}

}  // namespace tesmora
