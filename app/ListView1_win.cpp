#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "app/ListView1.h"
#include "app/MainCommands.h"
#include "platform/Win32Text.h"
#include "wingui/FormWindow.h"
#include "wingui/Win32Sizes.h"

// Newer headers name it; the control has sent it since Windows Vista, with
// the meaning of LVFI_PARTIAL.
#ifndef LVFI_SUBSTRING
#define LVFI_SUBSTRING 0x0004
#endif

namespace tesmora {

namespace {

// Copies at most cch - 1 characters of text into out. Only as much UTF-8 as
// can show is converted, so a link of megabytes costs no more than a short one.
void CopyCell(std::string_view text, wchar_t* out, int cch) {
    if (!out || cch <= 0) return;
    out[0] = L'\0';
    if (cch == 1 || text.empty()) return;
    std::size_t take = static_cast<std::size_t>(cch - 1) * 3;
    if (take < text.size()) {
        while (take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
        text = text.substr(0, take);
    }
    int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out, cch - 1);
    if (n == 0 && !text.empty()) {
        // More characters than room: convert into a scratch buffer and cut.
        std::wstring wide = Utf8ToWide(text);
        n = static_cast<int>(wide.size() < static_cast<std::size_t>(cch - 1) ? wide.size()
                                                                             : cch - 1);
        wide.copy(out, static_cast<std::size_t>(n));
    }
    out[n] = L'\0';
}

// The UTF-16 units of UTF-8 text, one at a time, without converting the
// whole text: a find over a million names mostly looks at a first letter.
class Utf16Units {
  public:
    explicit Utf16Units(std::string_view text) : text_(text) {}
    // The next unit, or -1 at the end.
    int Next() {
        if (low_) return std::exchange(low_, 0);
        if (at_ >= text_.size()) return -1;
        const auto lead = static_cast<unsigned char>(text_[at_]);
        if (lead < 0x80) {
            ++at_;
            return lead;
        }
        const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (len == 1 || at_ + len > text_.size()) {
            ++at_;
            return 0xFFFD;
        }
        std::uint32_t cp = lead & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text_[at_ + k]) & 0x3F);
        at_ += len;
        if (cp < 0x10000) return static_cast<int>(cp);
        cp -= 0x10000;
        low_ = static_cast<int>(0xDC00 | (cp & 0x3FF));
        return static_cast<int>(0xD800 | (cp >> 10));
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    int low_ = 0;
};

// A unit in upper case as the system maps it, so that letters compare
// without regard to case in every script, as the list view's own search does.
wchar_t FoldCase(int unit) {
    if (unit < 0x80)
        return static_cast<wchar_t>(unit >= 'a' && unit <= 'z' ? unit - ('a' - 'A') : unit);
    static const std::unique_ptr<wchar_t[]> upper = [] {
        auto table = std::make_unique<wchar_t[]>(0x10000);
        for (int i = 0; i < 0x10000; ++i) table[i] = static_cast<wchar_t>(i);
        CharUpperBuffW(table.get(), 0x10000);
        return table;
    }();
    return upper[static_cast<unsigned>(unit) & 0xFFFF];
}

// Whether name begins with the folded key (is it, when whole).
bool NameMatches(std::string_view name, std::wstring_view foldedKey, bool whole) {
    Utf16Units units(name);
    for (const wchar_t k : foldedKey) {
        const int unit = units.Next();
        if (unit < 0 || FoldCase(unit) != k) return false;
    }
    return !whole || units.Next() < 0;
}

}  // namespace

ListView1::~ListView1() {
    if (hwnd_ && IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        if (GetWindowLongPtrW(hwnd_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(ListProc))
            SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listProc_));
    }
    if (font_) DeleteObject(font_);
}

bool ListView1::Create(HWND parent, const RECT& rect, HMENU popup, HWND popupOwner) {
    popup_ = popup;
    popupOwner_ = popupOwner;
    hwnd_ = CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
        GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) return false;
    ListView_SetExtendedListViewStyle(
        hwnd_, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    // The check boxes come from the model, not from the control.
    ListView_SetCallbackMask(hwnd_, LVIS_STATEIMAGEMASK);

    // 宋体 regular at 9.75 points, GB2312.
    font_ = CreateSongFont(975);
    if (font_) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);

    // 大小 right-aligned, as numbers are; qvod地址 gives it its width, so
    // that the four fit the window as created.
    struct Column {
        const wchar_t* header;
        int twips;
        int format;
    } columns[] = {{L"名称", 3400, LVCFMT_LEFT},
                   {L"qvod地址", 5100, LVCFMT_LEFT},
                   {L"状态", 1000, LVCFMT_LEFT},
                   {L"大小", 900, LVCFMT_RIGHT}};
    for (int i = 0; i < static_cast<int>(std::size(columns)); ++i) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
        col.fmt = columns[i].format;
        col.pszText = const_cast<wchar_t*>(columns[i].header);
        col.cx = TwipsToPixelsX(columns[i].twips);
        col.iSubItem = i;
        ListView_InsertColumn(hwnd_, i, &col);
    }
    // A plain subclass, not SetWindowSubclass: that one looks its chain up
    // in a window property on every message, under Wine a round trip to the
    // server, and a change of many rows' selection sends a message a row.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    listProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc)));
    return true;
}

bool ListView1::AddLinkEntry(std::string_view name, std::string_view address,
                             std::string_view key) {
    return model_.AddLinkEntry(name, address, key);
}

void ListView1::ClearLinkList() { ClearForReplacement(); }

bool ListView1::ClearForReplacement() {
    const bool step = history_.Replace();
    Sync();
    return step;
}

std::vector<std::uint32_t> ListView1::SelectedRows() const {
    std::vector<std::uint32_t> rows;
    if (!hwnd_) return rows;
    const std::size_t count = model_.Count();
    if (ListView_GetSelectedCount(hwnd_) == selectedCount_) {
        rows.reserve(selectedCount_);
        for (std::size_t w = 0; w < selected_.size(); ++w) {
            for (std::uint64_t bits = selected_[w]; bits; bits &= bits - 1) {
                const std::size_t row = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
                if (row < count) rows.push_back(static_cast<std::uint32_t>(row));
            }
        }
        return rows;
    }
    // A notification missed: the control is asked row by row.
    for (int row = ListView_GetNextItem(hwnd_, -1, LVNI_SELECTED);
         row >= 0 && static_cast<std::size_t>(row) < count;
         row = ListView_GetNextItem(hwnd_, row, LVNI_SELECTED)) {
        rows.push_back(static_cast<std::uint32_t>(row));
    }
    return rows;
}

void ListView1::MarkSelected(std::size_t from, std::size_t to, bool on) {
    if (selected_.empty() || selectedCount_ == kMarksLost) return;
    to = std::min(to, selected_.size() * 64 - 1);
    for (std::size_t row = from; row <= to;) {
        const std::size_t w = row / 64, bit = row % 64;
        const std::size_t n = std::min<std::size_t>(64 - bit, to - row + 1);
        const std::uint64_t mask = (n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1))
                                   << bit;
        const std::uint64_t before = selected_[w];
        selected_[w] = on ? (before | mask) : (before & ~mask);
        selectedCount_ += static_cast<std::size_t>(__builtin_popcountll(selected_[w]));
        selectedCount_ -= static_cast<std::size_t>(__builtin_popcountll(before));
        row += n;
    }
}

void ListView1::ResizeMarks(std::size_t rows) {
    const std::size_t words = (rows + 63) / 64;
    if (words < selected_.size()) {
        for (std::size_t w = words; w < selected_.size(); ++w)
            selectedCount_ -= static_cast<std::size_t>(__builtin_popcountll(selected_[w]));
    }
    try {
        selected_.resize(words, 0);
    } catch (const std::bad_alloc&) {
        // No memory for the marks (a 32-bit process whose address space is
        // full): they are given up, and SelectedRows asks the control, until
        // the next clear starts them anew.
        std::vector<std::uint64_t>().swap(selected_);
        selectedCount_ = kMarksLost;
        return;
    }
    if (rows % 64 && !selected_.empty()) {
        const std::uint64_t keep = (std::uint64_t{1} << (rows % 64)) - 1;
        selectedCount_ -= static_cast<std::size_t>(__builtin_popcountll(selected_.back() & ~keep));
        selected_.back() &= keep;
    }
}

void ListView1::DropSelection() {
    ListView_SetItemCountEx(hwnd_, 0, 0);
    ListView_SetItemState(hwnd_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    shownCount_ = 0;
    selected_.clear();
    selectedCount_ = 0;
}

bool ListView1::HasSelection() const {
    return hwnd_ && model_.Count() > 0 && ListView_GetSelectedCount(hwnd_) > 0;
}

bool ListView1::HasSucceeded() const {
    for (std::size_t i = 0; i < model_.Count(); ++i)
        if (model_.Status(i) == LinkStatus::Success) return true;
    return false;
}

std::size_t ListView1::RemoveSelected() {
    const std::size_t taken = history_.RemoveRows(SelectedRows());
    if (taken) Reshow();
    return taken;
}

std::size_t ListView1::RemoveRows(std::vector<std::uint32_t> positions) {
    const std::size_t taken = history_.RemoveRows(std::move(positions));
    if (taken) Reshow();
    return taken;
}

std::size_t ListView1::RemoveSucceeded() {
    const std::size_t taken = history_.RemoveSucceeded();
    if (taken) Reshow();
    return taken;
}

std::size_t ListView1::RemoveAll() {
    const std::size_t taken = history_.RemoveAll();
    Sync();
    return taken;
}

ListHistory::Undone ListView1::Undo() {
    const ListHistory::Undone undone = history_.Undo();
    if (undone.kind == ListHistory::Undone::Kind::Removal) Reshow();
    if (undone.kind == ListHistory::Undone::Kind::Reorder && hwnd_) {
        // The selection stays on the places it had; the rows under it are
        // the ones that stood there before the sort or the move.
        ShowSortMark(-1, false);
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
    if (undone.kind == ListHistory::Undone::Kind::Ticks && hwnd_)
        InvalidateRect(hwnd_, nullptr, FALSE);
    Sync();
    return undone;
}

bool ListView1::SortByColumn(int column) {
    static constexpr SortColumn kColumns[] = {SortColumn::Name, SortColumn::Address,
                                              SortColumn::Status, SortColumn::Size};
    if (column < 0 || column >= static_cast<int>(std::size(kColumns))) return false;
    Sync();
    const bool descending = sortColumn_ == column && !sortDescending_;
    const bool moved = Reorder(SortOrder(model_, kColumns[column], descending), true);
    // Already in that order, the list still counts as sorted by it.
    ShowSortMark(column, descending);
    return moved;
}

bool ListView1::MoveSelected(RowMove move) {
    Sync();
    const std::vector<std::uint32_t> rows = SelectedRows();
    if (rows.empty()) return false;
    const std::size_t count = model_.Count();
    std::vector<std::uint32_t> order;
    switch (move) {
        case RowMove::ToTop:
            order = MoveToTopOrder(count, rows);
            break;
        case RowMove::ToBottom:
            order = MoveToBottomOrder(count, rows);
            break;
        case RowMove::Up:
            order = MoveUpOrder(count, rows);
            break;
        case RowMove::Down:
            order = MoveDownOrder(count, rows);
            break;
    }
    if (!Reorder(order, false)) return false;
    ShowSortMark(-1, false);
    return true;
}

bool ListView1::Reorder(const std::vector<std::uint32_t>& order, bool sort) {
    if (IsIdentityOrder(order)) return false;
    const std::vector<std::uint32_t> selected = SelectedRows();
    const int focus = hwnd_ ? ListView_GetNextItem(hwnd_, -1, LVNI_FOCUSED) : -1;
    if (!history_.Reorder(order, sort)) return false;
    if (!hwnd_) return true;
    int focusAfter = -1;
    if (focus >= 0 && static_cast<std::size_t>(focus) < order.size()) {
        const std::vector<std::uint32_t> at =
            PlacesAfter(order, {static_cast<std::uint32_t>(focus)});
        if (!at.empty()) focusAfter = static_cast<int>(at.front());
    }
    // Every row selected stays every row selected, whatever the order.
    if (selected.size() == model_.Count()) {
        if (focusAfter >= 0) ListView_SetItemState(hwnd_, focusAfter, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
        Reselect(PlacesAfter(order, selected), focusAfter);
    }
    InvalidateRect(hwnd_, nullptr, FALSE);
    return true;
}

void ListView1::Reselect(const std::vector<std::uint32_t>& places, int focus) {
    // Each row whose selection changes is told to the control, one at a
    // time: the rows that go out of the selection and those that come in.
    const std::vector<std::uint32_t> before = SelectedRows();
    std::size_t common = 0;
    for (std::size_t i = 0, j = 0; i < before.size() && j < places.size();) {
        if (before[i] < places[j]) {
            ++i;
        } else if (places[j] < before[i]) {
            ++j;
        } else {
            ++common, ++i, ++j;
        }
    }
    const std::size_t changes = before.size() + places.size() - 2 * common;
    if (changes > kMostReselected) {
        // Wine's control asks this window for the state of each row it is
        // told of, a tenth of a millisecond or more a row: half a million
        // rows would hold the window for a minute. The selection is dropped
        // instead, at once, and the focused row (or the first of the rows
        // moved) selected alone.
        const int top = ListView_GetTopIndex(hwnd_);
        DropSelection();
        Sync();
        RECT first{};
        if (top > 0 && ListView_GetItemRect(hwnd_, 0, &first, LVIR_BOUNDS))
            ListView_Scroll(hwnd_, 0, top * (first.bottom - first.top));
        if (!places.empty() &&
            !std::binary_search(places.begin(), places.end(), static_cast<std::uint32_t>(focus)))
            focus = static_cast<int>(places.front());
        if (focus >= 0) {
            ListView_SetItemState(hwnd_, focus, LVIS_SELECTED | LVIS_FOCUSED,
                                  LVIS_SELECTED | LVIS_FOCUSED);
            ListView_SetSelectionMark(hwnd_, focus);
            ListView_EnsureVisible(hwnd_, focus, FALSE);
        }
        return;
    }
    // Without redrawing meanwhile: each row told would otherwise be
    // invalidated on its own.
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    for (std::size_t i = 0, j = 0; i < before.size() || j < places.size();) {
        if (j == places.size() || (i < before.size() && before[i] < places[j])) {
            ListView_SetItemState(hwnd_, static_cast<int>(before[i++]), 0, LVIS_SELECTED);
        } else if (i == before.size() || places[j] < before[i]) {
            ListView_SetItemState(hwnd_, static_cast<int>(places[j++]), LVIS_SELECTED,
                                  LVIS_SELECTED);
        } else {
            ++i, ++j;
        }
    }
    if (focus >= 0) ListView_SetItemState(hwnd_, focus, LVIS_FOCUSED, LVIS_FOCUSED);
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    if (focus >= 0) ListView_EnsureVisible(hwnd_, focus, FALSE);
}

void ListView1::ShowSortMark(int column, bool descending) {
    sortColumn_ = column;
    sortDescending_ = descending;
    sortedCount_ = model_.Count();
    sortedGeneration_ = model_.Generation();
    if (!hwnd_) return;
    // The arrow is the header item's own format: the control draws it, and
    // the skin, which paints the header itself, reads it there.
    HWND header = ListView_GetHeader(hwnd_);
    const int items = header ? Header_GetItemCount(header) : 0;
    for (int i = 0; i < items; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        if (!Header_GetItem(header, i, &item)) continue;
        int fmt = item.fmt & ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == column) fmt |= descending ? HDF_SORTDOWN : HDF_SORTUP;
        if (fmt == item.fmt) continue;
        item.fmt = fmt;
        Header_SetItem(header, i, &item);
    }
}

void ListView1::Reshow() {
    if (!hwnd_) return;
    ShowSortMark(-1, false);
    // The selection and the focus were places in the rows as they stood;
    // the view stays where it was.
    const int top = ListView_GetTopIndex(hwnd_);
    DropSelection();
    Sync();
    const std::size_t count = model_.Count();
    RECT first{};
    if (top > 0 && count > 0 && ListView_GetItemRect(hwnd_, 0, &first, LVIR_BOUNDS)) {
        const std::size_t row = std::min(static_cast<std::size_t>(top), count - 1);
        ListView_Scroll(hwnd_, 0, static_cast<int>(row) * (first.bottom - first.top));
    }
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void ListView1::Sync() {
    if (!hwnd_) return;
    const std::size_t count = model_.Count();
    if (model_.Generation() != shownGeneration_) {
        // A clear: drop the control's selection along with the rows.
        shownGeneration_ = model_.Generation();
        DropSelection();
    }
    if (count != shownCount_) {
        const bool grew = count > shownCount_;
        ListView_SetItemCountEx(hwnd_, static_cast<int>(count > INT_MAX ? INT_MAX : count),
                                grew ? (LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL) : 0);
        shownCount_ = count;
    }
    const std::string header = model_.HeaderText();
    if (header != shownHeader_) {
        shownHeader_ = header;
        std::wstring text = Utf8ToWide(header);
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT;
        col.pszText = text.data();
        ListView_SetColumn(hwnd_, 0, &col);
    }
    if (selectedCount_ != kMarksLost && (shownCount_ + 63) / 64 != selected_.size())
        ResizeMarks(shownCount_);
    // Rows added, or the list cleared or replaced: no longer sorted.
    if (sortColumn_ >= 0 && (count != sortedCount_ || model_.Generation() != sortedGeneration_))
        ShowSortMark(-1, false);
}

void ListView1::TickAll() {
    history_.Ticks(TickCommand::All);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void ListView1::TickNone() {
    history_.Ticks(TickCommand::None);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void ListView1::InvertTicks() {
    history_.Ticks(TickCommand::Invert);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void ListView1::TickFailedOnly() {
    history_.Ticks(TickCommand::FailedOnly);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

std::size_t ListView1::SetTicks(const std::vector<std::uint64_t>& bits) {
    const std::size_t changed = history_.SetTicks(bits);
    if (changed && hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
    return changed;
}

namespace {

// Many rows' selection changed at once: the control draws nothing, and asks
// the window for no row's check box (the callback mask), until all are set;
// otherwise it would repaint and ask row by row, a tenth of a millisecond
// each under Wine. Then it draws once.
class BulkSelection {
  public:
    explicit BulkSelection(HWND list) : list_(list), mask_(ListView_GetCallbackMask(list)) {
        SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
        ListView_SetCallbackMask(list_, 0);
    }
    ~BulkSelection() {
        ListView_SetCallbackMask(list_, mask_);
        SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list_, nullptr, FALSE);
    }
    BulkSelection(const BulkSelection&) = delete;
    BulkSelection& operator=(const BulkSelection&) = delete;

  private:
    HWND list_;
    UINT mask_;
};

}  // namespace

void ListView1::SelectAll() {
    if (!hwnd_ || model_.Empty()) return;
    // One change of every row, told as one notification (row -1), which
    // the marks take in one pass. The selection there was goes first,
    // through an empty control: the control merges each row into the
    // ranges it keeps, and scattered ranges make every merge a long copy
    // (under Wine a million rows over twenty thousand ranges took a minute).
    const int focused = ListView_GetNextItem(hwnd_, -1, LVNI_FOCUSED);
    DropSelection();
    Sync();
    {
        BulkSelection bulk(hwnd_);
        ListView_SetItemState(hwnd_, -1, LVIS_SELECTED, LVIS_SELECTED);
    }
    if (focused >= 0 && static_cast<std::size_t>(focused) < model_.Count())
        ListView_SetItemState(hwnd_, focused, LVIS_FOCUSED, LVIS_FOCUSED);
}

void ListView1::SelectRows(const std::vector<std::uint32_t>& rows) {
    if (!hwnd_) return;
    // The old selection dropped through an empty control (a state taken off
    // every row of a full one visits each of them), then the rows shown again.
    DropSelection();
    Sync();
    const std::size_t count = model_.Count();
    // Each row set on its own is told on its own (two notifications a row):
    // when most rows are picked, every row is selected at once and the
    // others are taken off one by one instead. The control draws nothing
    // until all are set.
    {
        BulkSelection bulk(hwnd_);
        if (rows.size() > count / 2) {
            ListView_SetItemState(hwnd_, -1, LVIS_SELECTED, LVIS_SELECTED);
            std::size_t next = 0;
            for (std::size_t row = 0; row < count; ++row) {
                if (next < rows.size() && rows[next] == row) {
                    ++next;
                    continue;
                }
                ListView_SetItemState(hwnd_, static_cast<int>(row), 0, LVIS_SELECTED);
            }
        } else {
            for (const std::uint32_t row : rows)
                if (row < count)
                    ListView_SetItemState(hwnd_, static_cast<int>(row), LVIS_SELECTED,
                                          LVIS_SELECTED);
        }
    }
    if (!rows.empty() && rows.front() < count) {
        const int first = static_cast<int>(rows.front());
        ListView_SetItemState(hwnd_, first, LVIS_FOCUSED, LVIS_FOCUSED);
        ListView_SetSelectionMark(hwnd_, first);
        ListView_EnsureVisible(hwnd_, first, FALSE);
    }
    InvalidateRect(hwnd_, nullptr, FALSE);
}

int ListView1::SelectedRow() const {
    if (!hwnd_) return -1;
    int row = ListView_GetNextItem(hwnd_, -1, LVNI_FOCUSED | LVNI_SELECTED);
    if (row < 0) row = ListView_GetNextItem(hwnd_, -1, LVNI_SELECTED);
    return row >= 0 && static_cast<std::size_t>(row) < model_.Count() ? row : -1;
}

void ListView1::RefreshRow(std::size_t row) {
    if (hwnd_ && row < model_.Count())
        ListView_RedrawItems(hwnd_, static_cast<int>(row), static_cast<int>(row));
}

void ListView1::SetTicked(int row, bool ticked) {
    if (row < 0 || static_cast<std::size_t>(row) >= model_.Count()) return;
    model_.SetTicked(static_cast<std::size_t>(row), ticked);
    RefreshRow(static_cast<std::size_t>(row));
}

int ListView1::FindRow(const NMLVFINDITEMW& find) const {
    // Only a search by text can be answered: the rows carry no item data
    // and no positions of their own.
    const UINT flags = find.lvfi.flags;
    if (!(flags & (LVFI_STRING | LVFI_PARTIAL | LVFI_SUBSTRING)) || !find.lvfi.psz) return -1;
    const bool whole = !(flags & (LVFI_PARTIAL | LVFI_SUBSTRING));
    std::wstring key(find.lvfi.psz);
    for (wchar_t& c : key) c = FoldCase(c);
    const std::size_t count = model_.Count() > INT_MAX ? INT_MAX : model_.Count();
    if (count == 0) return -1;
    const std::size_t start = find.iStart < 0 || static_cast<std::size_t>(find.iStart) >= count
                                  ? 0
                                  : static_cast<std::size_t>(find.iStart);
    // Each keystroke looks only as far as the next match.
    for (std::size_t row = start; row < count; ++row)
        if (NameMatches(model_.Name(row), key, whole)) return static_cast<int>(row);
    if (flags & LVFI_WRAP) {
        for (std::size_t row = 0; row < start; ++row)
            if (NameMatches(model_.Name(row), key, whole)) return static_cast<int>(row);
    }
    return -1;
}

LRESULT ListView1::OnNotify(const NMHDR* header, bool& handled) {
    handled = false;
    if (!hwnd_ || header->hwndFrom != hwnd_) return 0;
    switch (header->code) {
        case LVN_GETDISPINFOW: {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(header));
            LVITEMW& item = info->item;
            handled = true;
            if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= model_.Count()) return 0;
            const auto row = static_cast<std::size_t>(item.iItem);
            if (item.mask & LVIF_TEXT) {
                std::string_view text;
                std::string size;
                switch (item.iSubItem) {
                    case 0:
                        text = model_.Name(row);
                        break;
                    case 1:
                        text = model_.Address(row);
                        break;
                    case 2:
                        text = StatusText(model_.Status(row));
                        break;
                    case 3:
                        size = LinkSizeText(model_.Address(row));
                        text = size;
                        break;
                }
                CopyCell(text, item.pszText, item.cchTextMax);
            }
            if (item.mask & LVIF_STATE) {
                item.state = (item.state & ~LVIS_STATEIMAGEMASK) |
                             INDEXTOSTATEIMAGEMASK(model_.Ticked(row) ? 2 : 1);
                item.stateMask |= LVIS_STATEIMAGEMASK;
            }
            return 0;
        }
        case LVN_ITEMCHANGED: {
            // The selection's marks follow the control: one row, or every
            // row (-1).
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
            if ((change->uChanged & LVIF_STATE) &&
                ((change->uOldState ^ change->uNewState) & LVIS_SELECTED ||
                 (change->iItem < 0 &&
                  ((change->uOldState | change->uNewState) & LVIS_SELECTED)))) {
                const bool on = (change->uNewState & LVIS_SELECTED) != 0;
                if (change->iItem < 0) {
                    if (shownCount_) MarkSelected(0, shownCount_ - 1, on);
                } else {
                    MarkSelected(static_cast<std::size_t>(change->iItem),
                                 static_cast<std::size_t>(change->iItem), on);
                }
            }
            return 0;
        }
        case LVN_ODSTATECHANGED: {
            // A range of rows at once (Shift-click on Windows).
            const auto* change = reinterpret_cast<const NMLVODSTATECHANGE*>(header);
            if (((change->uOldState ^ change->uNewState) & LVIS_SELECTED) && change->iFrom >= 0 &&
                change->iTo >= change->iFrom) {
                MarkSelected(static_cast<std::size_t>(change->iFrom),
                             static_cast<std::size_t>(change->iTo),
                             (change->uNewState & LVIS_SELECTED) != 0);
            }
            return 0;
        }
        case LVN_ODFINDITEMW:
            // Typing in the list: without an answer the control would take
            // row 1 for every letter.
            handled = true;
            return FindRow(*reinterpret_cast<const NMLVFINDITEMW*>(header));
        case NM_CLICK: {
            // A click on a row's check box ticks or unticks it.
            const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
            LVHITTESTINFO hit{};
            hit.pt = click->ptAction;
            const int row = ListView_HitTest(hwnd_, &hit);
            if (row >= 0 && (hit.flags & LVHT_ONITEMSTATEICON))
                SetTicked(row, !model_.Ticked(static_cast<std::size_t>(row)));
            handled = true;
            return 0;
        }
        case LVN_KEYDOWN: {
            // Space ticks or unticks the focused row, and the selection with it.
            const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(header);
            if (key->wVKey == VK_SPACE) {
                const int focused = ListView_GetNextItem(hwnd_, -1, LVNI_FOCUSED);
                if (focused >= 0 && static_cast<std::size_t>(focused) < model_.Count()) {
                    const bool ticked = !model_.Ticked(static_cast<std::size_t>(focused));
                    SetTicked(focused, ticked);
                    const std::vector<std::uint32_t> rows = SelectedRows();
                    for (const std::uint32_t row : rows) model_.SetTicked(row, ticked);
                    // One repaint, not one a row: the selection may be half
                    // a million rows.
                    if (!rows.empty()) InvalidateRect(hwnd_, nullptr, FALSE);
                }
            }
            handled = true;
            return 0;
        }
    }
    return 0;
}

void ListView1::OnRightButtonDown(LPARAM lp) {
    POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
    LVHITTESTINFO hit{};
    hit.pt = pt;
    const int row = ListView_HitTest(hwnd_, &hit);
    if (row >= 0 && (hit.flags & LVHT_ONITEM)) {
        // A click on a selected row keeps the selection, so that 删除所选
        // takes all of it; on another row, that row alone is selected.
        if (!(ListView_GetItemState(hwnd_, row, LVIS_SELECTED) & LVIS_SELECTED))
            ListView_SetItemState(hwnd_, -1, 0, LVIS_SELECTED);
        ListView_SetItemState(hwnd_, row, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
    }
    // The popup shows in every case, over empty space and an empty list too.
    if (!popup_) return;
    ClientToScreen(hwnd_, &pt);
    TrackPopupMenu(popup_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, popupOwner_, nullptr);
}

LRESULT CALLBACK ListView1::ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<ListView1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) {
        // Let go of by a ListView1 that could not take itself out of the
        // chain: the control's own procedure, which was the one replaced.
        return CallWindowProcW(reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC)),
                               hwnd, msg, wp, lp);
    }
    const WNDPROC next = self->listProc_;
    switch (msg) {
        case WM_KEYDOWN:
            if (wp == 'A' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
                self->SelectAll();
                return 0;
            }
            break;
        case WM_RBUTTONDOWN:
            SetFocus(hwnd);
            self->OnRightButtonDown(lp);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+Up and Alt+Down move the selected rows, commands of the
            // popup's owner as the popup's items are (refused during a run).
            if ((wp == VK_UP || wp == VK_DOWN) && self->popupOwner_) {
                SendMessageW(self->popupOwner_, WM_COMMAND,
                             wp == VK_UP ? IDM_MOVE_UP : IDM_MOVE_DOWN, 0);
                return 0;
            }
            break;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            if (GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(ListProc))
                SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
            self->hwnd_ = nullptr;
            break;
    }
    return CallWindowProcW(next, hwnd, msg, wp, lp);
}

}  // namespace tesmora
