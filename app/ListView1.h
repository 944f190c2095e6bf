// ListView1: the link list shown in a report-view list view with check
// boxes. The control is virtual (owner data): it holds no rows of its own and
// asks LinkList for what it draws, so a million rows cost the window nothing.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "list/ListHistory.h"
#include "list/ListOrder.h"
#include "list/ShownLinkList.h"

namespace tesmora {

class ListView1 : public ShownLinkList {
  public:
    ListView1() = default;
    ListView1(const ListView1&) = delete;
    ListView1& operator=(const ListView1&) = delete;
    ~ListView1();

    // Creates the control at the given pixel rectangle; popupOwner receives
    // the popup menu's commands.
    bool Create(HWND parent, const RECT& rect, HMENU popup, HWND popupOwner);
    HWND Hwnd() const { return hwnd_; }

    LinkList& Model() override { return model_; }
    const LinkList& Model() const { return model_; }

    // The two ways rows enter and leave the list. AddLinkEntry changes the
    // model only; Sync() brings the control (row count, header) up to date,
    // which callers do before they yield or return, so a long load does not
    // repaint the header a million times. ClearLinkList empties the list for
    // a replacement: the rows it held become a step that Undo takes back.
    bool AddLinkEntry(std::string_view name, std::string_view address, std::string_view key);
    void ClearLinkList() override;
    void Sync() override;
    void Imported() override {
        if (imported_) imported_();
    }
    // What Imported does: told by the list's commands.
    void SetImportedHandler(std::function<void()> handler) { imported_ = std::move(handler); }
    // ClearLinkList, telling whether the rows went into a step (false: the
    // list was empty).
    bool ClearForReplacement();

    // Removal, each a step of undo: the selected rows (删除所选, Del), the
    // rows whose status is 成功 (清除成功项), every row (清空列表). Each returns
    // how many rows went.
    std::size_t RemoveSelected();
    // The rows at these places (删除重复项).
    std::size_t RemoveRows(std::vector<std::uint32_t> positions);
    std::size_t RemoveSucceeded();
    std::size_t RemoveAll();
    // 撤销: the rows of the newest step back where they were.
    ListHistory::Undone Undo();
    bool CanUndo() const { return history_.CanUndo(); }
    // Rows a replacement took before a crash, given to undo.
    void AdoptReplaced(std::unique_ptr<LinkList> rows) { history_.AdoptReplaced(std::move(rows)); }
    // The selected rows, ascending.
    std::vector<std::uint32_t> SelectedRows() const;
    bool HasSelection() const;
    bool HasSucceeded() const;

    // The list's order, each change one step of undo that the kept list
    // follows. A sort by a column (0 名称, 1 qvod地址, 2 状态, 3 大小):
    // ascending, or descending when the list stands sorted ascending by that
    // column now; its header shows the direction until the order changes
    // otherwise (rows added or removed, a move, undo). False when nothing
    // moved.
    bool SortByColumn(int column);
    // The column the list stands sorted by, -1 for none, and its direction.
    int SortedColumn() const { return sortColumn_; }
    bool SortedDescending() const { return sortDescending_; }
    // The selected rows moved (移到最前, 移到最后, Alt+Up, Alt+Down), the
    // selection and the focus going with them. False when nothing moved.
    // When more than kMostReselected rows would change their selection, the
    // selection is dropped and the focused moved row (or the first of them)
    // alone selected: Wine's control asks the window for every row it is
    // told of.
    enum class RowMove { ToTop, ToBottom, Up, Down };
    static constexpr std::size_t kMostReselected = 2000;
    bool MoveSelected(RowMove move);

    // The popup's tick commands, each a step of undo when it changes a tick.
    void TickAll();
    void TickNone();
    void InvertTicks();
    void TickFailedOnly();  // 只选失败项
    // Every row's tick set from bits (LinkList::TickBits), a step of undo
    // when any changes; returns how many rows changed.
    std::size_t SetTicks(const std::vector<std::uint64_t>& bits);
    // Makes these rows (ascending) the control's selection, the focus on
    // the first, scrolled into view; every other row unselected.
    void SelectRows(const std::vector<std::uint32_t>& rows);
    // Ctrl+A: every row selected.
    void SelectAll();

    // Row index of the selection (the focused row when it is selected, else
    // the first selected one), or -1.
    int SelectedRow() const;
    void RefreshRow(std::size_t row);

    // The row a find request of the control answers (LVN_ODFINDITEM, sent
    // when the user types in the list): the first row from find.iStart on
    // whose name is the text (LVFI_STRING) or begins with it (LVFI_PARTIAL),
    // letter case ignored, going on from the top with LVFI_WRAP; -1 when none.
    int FindRow(const NMLVFINDITEMW& find) const;

    // WM_NOTIFY from the control, forwarded by the parent. Sets handled.
    LRESULT OnNotify(const NMHDR* header, bool& handled);

  private:
    static LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void OnRightButtonDown(LPARAM lp);
    void SetTicked(int row, bool ticked);
    // After rows went or came back in the middle: the control's rows, its
    // selection and the header shown anew.
    void Reshow();
    // The control's selection and focus dropped with all its rows, and the
    // marks of the selection with them. Through an empty control: Wine
    // visits every row to take a state off all rows (seconds for a million).
    void DropSelection();
    // The selection as the control's notifications tell it, rows from..to.
    void MarkSelected(std::size_t from, std::size_t to, bool on);
    void ResizeMarks(std::size_t rows);
    // A new order applied as a step of undo, the selection and the focus
    // following their rows; false when nothing moved.
    bool Reorder(const std::vector<std::uint32_t>& order, bool sort);
    // The rows' selection set anew, at these places (ascending), the focus
    // on focus; when more than kMostReselected rows would change, the
    // focused row alone is selected.
    void Reselect(const std::vector<std::uint32_t>& places, int focus);
    // The arrow shown in the sorted column's header, or taken away.
    void ShowSortMark(int column, bool descending);

    HWND hwnd_ = nullptr;
    WNDPROC listProc_ = nullptr;  // the control's procedure, under ListProc
    HMENU popup_ = nullptr;
    HWND popupOwner_ = nullptr;
    HFONT font_ = nullptr;
    LinkList model_;
    ListHistory history_{model_};
    std::size_t shownCount_ = 0;
    // The selected rows, a bit each, kept from the control's notifications:
    // the control answers "the next selected row" by walking the rows (Wine
    // walks from the top for each answer), which half a million selected
    // rows cannot afford. Checked against the control's count of them.
    std::vector<std::uint64_t> selected_;
    std::size_t selectedCount_ = 0;
    static constexpr std::size_t kMarksLost = ~std::size_t{0};
    std::string shownHeader_ = "名称";
    std::uint64_t shownGeneration_ = 0;
    // The sort the header shows, and the list as it was then: rows added or
    // a clear since take the arrow away.
    int sortColumn_ = -1;
    bool sortDescending_ = false;
    std::size_t sortedCount_ = 0;
    std::uint64_t sortedGeneration_ = 0;
    std::function<void()> imported_;
};

}  // namespace tesmora
