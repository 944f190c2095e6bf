#include "app/ListCommands_win.h"

#include <string>
#include <utility>

#include "app/MainCommands.h"
#include "platform/Win32Text.h"

namespace tesmora {

ListCommands::ListCommands(ListView1& list, std::function<bool()> running,
                           std::function<void(const std::wstring&)> note)
    : list_(list), running_(std::move(running)), note_(std::move(note)) {}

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
    AppendMenuW(popup, MF_STRING, IDM_CLEAR_LIST, L"清空列表");
    AppendMenuW(popup, MF_STRING, IDM_UNDO, L"撤销\tCtrl+Z");
    AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(popup, MF_STRING, IDM_ABOUT_POPUP, L"关于本软件");
    AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(popup, MF_STRING, IDM_TICK_FAILED, L"只选失败项");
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
    enable(IDM_UNDO, idle && list_.CanUndo());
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
    }
    return false;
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
        case ListHistory::Undone::Kind::Ticks:
            note_(Utf8ToWide("撤销了勾选，" + std::to_string(undone.rows) + "行的勾选恢复了原样"));
            break;
    }
}

}  // namespace tesmora
