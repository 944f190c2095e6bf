// The list's order in the main window, hosted in the test process: the 大小
// column, a click on each header sorting ascending and then descending with
// the arrow in that header (the control's own and the skin's), the 排序 items,
// 移到最前 and 移到最后 (Alt+Home, Alt+End), Alt+Up and Alt+Down in the list,
// each undone with Ctrl+Z, the arrow going when the order changes otherwise,
// and the order kept across a restart.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frmmain.h"
#include "hosted_main.h"
#include "platform/Win32Text.h"
#include "skin/SkinPainters.h"
#include "skin/SkinPrimitives_win.h"
#include "win_test_util.h"
#include "wingui/MessagePump.h"

namespace tesmora {
namespace {

// Where the popup holds 排序.
int SortSubmenuPlace() {
    const auto* begin = std::begin(testing::kListPopup);
    const auto* end = std::end(testing::kListPopup);
    return static_cast<int>(
        std::find_if(begin, end,
                     [](const wchar_t* item) { return std::wstring_view(item) == L"排序"; }) -
        begin);
}

using testing::Pump;
using testing::SettingIniBesideProgram;
using testing::TextOf;

// Four rows that each column puts in an order of its own: names as read
// (阿 first by pinyin, 2 before 二 before 10), addresses by the number in
// them (case aside: QVOD:// reads as qvod://), statuses by their rank, sizes
// by value with the row that shows none (its scheme is not qvod://) last.
struct Fixture {
    const char* name;
    const char* address;
    LinkStatus status;
    const wchar_t* size;
};
const Fixture kRows[] = {
    {"第10集", "qvod://734003200|H0|第10集|", LinkStatus::Failed, L"700.0 MB"},
    {"第2集", "qvod://2000000000000|H1|第2集|", LinkStatus::None, L"1.8 TB"},
    {"第二集", "qvod://512|H2|第二集|", LinkStatus::FailedTimeout, L"512 B"},
    {"阿", "QVOD://100|H3|阿|", LinkStatus::Success, L""},
};
// The rows, by their number above, ascending by each column.
const std::vector<int> kAscending[] = {{3, 1, 2, 0}, {3, 2, 0, 1}, {1, 3, 0, 2}, {2, 0, 1, 3}};

std::wstring Cell(HWND list, int row, int column) {
    wchar_t text[512] = {};
    ListView_GetItemText(list, row, column, text, 512);
    return text;
}

void Press(std::initializer_list<WORD> held, WORD key) {
    testing::TypeChord(held, key);
    // Through the program's own translation (accelerators, dialog keys).
    testing::PumpFor(150, [] { DispatchPendingMessages(); });
}

class ListOrderTest : public ::testing::Test {
  protected:
    void TearDown() override {
        form_.reset();
        Pump();
    }
    void Start() {
        form_ = testing::HostMainWindow();
        ASSERT_NE(form_, nullptr);
    }
    // The window with the four rows, ticked as their number is even.
    void StartWithRows() {
        Start();
        LinkList& model = form_->List().Model();
        for (const Fixture& f : kRows) {
            ASSERT_TRUE(model.AddLinkEntry(f.name, f.address, {}));
            model.SetStatus(model.Count() - 1, f.status);
            model.SetTicked(model.Count() - 1, model.Count() % 2 == 1);
        }
        form_->List().Sync();
    }
    HWND List() const { return form_->List().Hwnd(); }
    HWND Header() const { return ListView_GetHeader(List()); }
    void Command(UINT id) { SendMessageW(form_->Hwnd(), WM_COMMAND, id, 0); }
    // A click on a column's header, as the mouse makes it.
    void ClickHeader(int column) {
        RECT r{};
        ASSERT_TRUE(Header_GetItemRect(Header(), column, &r));
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        SendMessageW(Header(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(Header(), WM_LBUTTONUP, 0, at);
        Pump();
    }
    // The rows as shown, by their number in kRows (4 for the pasted one).
    std::vector<int> Order() const {
        std::vector<int> order;
        for (int row = 0; row < ListView_GetItemCount(List()); ++row) {
            const std::string name = WideToUtf8(Cell(List(), row, 0));
            int number = name == kPasted ? 4 : -1;
            for (int i = 0; i < 4; ++i)
                if (name == kRows[i].name) number = i;
            order.push_back(number);
        }
        return order;
    }
    static constexpr char kPasted[] = "新.rmvb";
    // Each header item's arrow: 0 none, 1 up, -1 down.
    std::vector<int> Arrows() const {
        std::vector<int> arrows;
        for (int i = 0; i < Header_GetItemCount(Header()); ++i) {
            HDITEMW item{};
            item.mask = HDI_FORMAT;
            Header_GetItem(Header(), i, &item);
            arrows.push_back(item.fmt & HDF_SORTUP ? 1 : item.fmt & HDF_SORTDOWN ? -1 : 0);
        }
        return arrows;
    }
    static std::vector<int> ArrowAt(int column, bool descending) {
        std::vector<int> arrows(4, 0);
        if (column >= 0) arrows[static_cast<std::size_t>(column)] = descending ? -1 : 1;
        return arrows;
    }
    void Select(std::initializer_list<int> rows) {
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
        for (const int row : rows) ListView_SetItemState(List(), row, LVIS_SELECTED, LVIS_SELECTED);
    }
    std::vector<int> Selected() const {
        std::vector<int> rows;
        for (int row = ListView_GetNextItem(List(), -1, LVNI_SELECTED); row >= 0;
             row = ListView_GetNextItem(List(), row, LVNI_SELECTED))
            rows.push_back(row);
        return rows;
    }
    std::wstring Strip() const { return TextOf(form_->LblResult()); }
    // Whether the skin's sort arrow is painted in a header item, pointing
    // which way: every pixel of its triangle black, and the pixel above its
    // tip (up) or below it (down) not.
    bool SkinArrowShown(int column, bool descending) {
        RedrawWindow(Header(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        RECT r{};
        if (!Header_GetItemRect(Header(), column, &r)) return false;
        const SkinRect at =
            SortArrowRect({r.left, r.top, r.right - r.left, r.bottom - r.top}, ScreenDpi());
        HDC dc = GetDC(Header());
        bool all = true;
        for (const SortArrowSpan& s : SortArrowSpans(descending, at.w, at.h))
            for (int x = s.x; x < s.x + s.w; ++x)
                all = all && GetPixel(dc, at.x + x, at.y + s.y) == RGB(0, 0, 0);
        // The corners the other way round are not drawn.
        const int cornerY = descending ? at.y + at.h - 1 : at.y;
        const bool corner = GetPixel(dc, at.x, cornerY) == RGB(0, 0, 0);
        ReleaseDC(Header(), dc);
        return all && !corner;
    }

    testing::TempDir dir_;
    std::unique_ptr<frmmain> form_;
};

TEST_F(ListOrderTest, TheSizeColumnShowsEachLinksSizeFieldAsASize) {
    StartWithRows();
    for (int row = 0; row < 4; ++row) EXPECT_EQ(Cell(List(), row, 3), kRows[row].size) << row;
    // The other columns as they were, and type-ahead still by name.
    EXPECT_EQ(Cell(List(), 1, 0), L"第2集");
    EXPECT_EQ(Cell(List(), 3, 2), L"成功");
    LVFINDINFOW find{};
    find.flags = LVFI_PARTIAL | LVFI_WRAP;
    find.psz = L"阿";
    EXPECT_EQ(ListView_FindItem(List(), -1, &find), 3);
}

TEST_F(ListOrderTest, AClickOnEachHeaderSortsItAscendingThenDescendingWithItsArrow) {
    for (const bool skinned : {true, false}) {
        SCOPED_TRACE(skinned ? "skinned" : "UnSkin=1");
        // Each window with the four rows alone: none kept from the last.
        SettingIniBesideProgram ini(skinned ? "[Setting]\r\nKeepList=0\r\n"
                                            : "[Setting]\r\nUnSkin=1\r\nKeepList=0\r\n");
        StartWithRows();
        EXPECT_EQ(Arrows(), ArrowAt(-1, false));
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(column);
            const std::vector<int>& up = kAscending[column];
            const std::vector<int> down(up.rbegin(), up.rend());
            for (const bool descending : {false, true, false}) {
                ClickHeader(column);
                EXPECT_EQ(Order(), descending ? down : up);
                EXPECT_EQ(Arrows(), ArrowAt(column, descending));
                if (skinned) {
                    EXPECT_TRUE(SkinArrowShown(column, descending));
                    EXPECT_FALSE(SkinArrowShown((column + 1) % 4, descending));
                }
            }
            // Ticks and statuses went with their rows.
            for (int row = 0; row < 4; ++row) {
                const int was = up[static_cast<std::size_t>(row)];
                EXPECT_EQ(ListView_GetCheckState(List(), row) != 0, was % 2 == 0) << row;
                EXPECT_EQ(Cell(List(), row, 3), kRows[was].size) << row;
            }
        }
        // The header's text stays as it was, the count in it.
        EXPECT_EQ(testing::HeaderText(List()), L"名称(4)");
        form_.reset();
        Pump();
    }
}

TEST_F(ListOrderTest, The排序ItemsSortAsTheHeadersDoAndAreOffWithNothingToSort) {
    Start();
    HMENU popup = form_->PopupMenu();
    HMENU sort = GetSubMenu(popup, SortSubmenuPlace());
    ASSERT_NE(sort, nullptr);
    ASSERT_EQ(GetMenuItemCount(sort), 4);
    const wchar_t* captions[] = {L"按名称", L"按地址", L"按状态", L"按大小"};
    const UINT ids[] = {IDM_SORT_NAME, IDM_SORT_ADDRESS, IDM_SORT_STATUS, IDM_SORT_SIZE};
    auto enabled = [&](HMENU menu, UINT id) {
        SendMessageW(form_->Hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        return !(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED);
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(testing::MenuText(sort, i), captions[i]);
        EXPECT_EQ(GetMenuItemID(sort, i), ids[i]);
        EXPECT_FALSE(enabled(sort, ids[i])) << i;  // an empty list
    }
    EXPECT_FALSE(enabled(popup, IDM_MOVE_TOP));
    form_.reset();
    Pump();

    StartWithRows();
    popup = form_->PopupMenu();
    sort = GetSubMenu(popup, SortSubmenuPlace());
    EXPECT_FALSE(enabled(popup, IDM_MOVE_TOP));  // nothing selected
    EXPECT_FALSE(enabled(popup, IDM_MOVE_BOTTOM));
    Select({1});
    EXPECT_TRUE(enabled(popup, IDM_MOVE_TOP));
    EXPECT_TRUE(enabled(popup, IDM_MOVE_BOTTOM));
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(enabled(sort, ids[column]));
        const std::vector<int>& up = kAscending[column];
        Command(ids[column]);
        EXPECT_EQ(Order(), up);
        EXPECT_EQ(Arrows(), ArrowAt(column, false));
        Command(ids[column]);
        EXPECT_EQ(Order(), std::vector<int>(up.rbegin(), up.rend()));
        EXPECT_EQ(Arrows(), ArrowAt(column, true));
    }
}

TEST_F(ListOrderTest, CtrlZTakesBackASortAndTheArrowGoesWhenTheOrderChangesOtherwise) {
    StartWithRows();
    ClickHeader(0);
    ClickHeader(3);  // 大小 ascending
    EXPECT_EQ(Order(), kAscending[3]);
    SetFocus(List());
    Press({VK_CONTROL}, 'Z');
    EXPECT_EQ(Order(), kAscending[0]) << "back to the order by name";
    EXPECT_EQ(Arrows(), ArrowAt(-1, false));
    EXPECT_EQ(Strip(), L"撤销了排序，恢复了原来的顺序");
    Press({VK_CONTROL}, 'Z');
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(form_->List().CanUndo());

    // Rows added, and rows removed, take the arrow away; the order stays.
    ClickHeader(1);
    ASSERT_EQ(Arrows(), ArrowAt(1, false));
    form_->PasteLinks("qvod://7|ABCDEF0123456789ABCD|新.rmvb|");
    EXPECT_EQ(Arrows(), ArrowAt(-1, false));
    EXPECT_EQ(Order(), (std::vector<int>{3, 2, 0, 1, 4}));
    ClickHeader(1);  // a new sort: ascending again, the arrow back
    EXPECT_EQ(Order(), (std::vector<int>{4, 3, 2, 0, 1}));
    EXPECT_EQ(Arrows(), ArrowAt(1, false));
    Select({0});
    Command(IDM_REMOVE_SELECTED);
    EXPECT_EQ(Arrows(), ArrowAt(-1, false));
    // Undo of the removal, then of the sort: the pasted row at the end.
    Command(IDM_UNDO);
    Command(IDM_UNDO);
    EXPECT_EQ(Order(), (std::vector<int>{3, 2, 0, 1, 4}));
}

TEST_F(ListOrderTest, SelectedRowsMoveByTheKeysAndThePopupAndEachMoveIsUndone) {
    StartWithRows();
    SetFocus(List());
    struct Case {
        const char* what;
        std::function<void()> act;
        std::initializer_list<int> selected;
        std::vector<int> order;      // after
        std::vector<int> selection;  // after: the moved rows still selected
    };
    const Case cases[] = {
        {"Alt+Up a block", [] { Press({VK_MENU}, VK_UP); }, {2, 3}, {0, 2, 3, 1}, {1, 2}},
        {"Alt+Down a row and a block",
         [] { Press({VK_MENU}, VK_DOWN); },
         {0, 2},
         {1, 0, 3, 2},
         {1, 3}},
        {"Alt+Up at the top: nothing",
         [] { Press({VK_MENU}, VK_UP); },
         {0, 2},
         {0, 1, 2, 3},
         {0, 2}},
        {"Alt+Down at the bottom: nothing",
         [] { Press({VK_MENU}, VK_DOWN); },
         {3},
         {0, 1, 2, 3},
         {3}},
        {"Alt+Home", [] { Press({VK_MENU}, VK_HOME); }, {1, 3}, {1, 3, 0, 2}, {0, 1}},
        {"Alt+End", [] { Press({VK_MENU}, VK_END); }, {0, 2}, {1, 3, 0, 2}, {2, 3}},
        {"移到最前", [this] { Command(IDM_MOVE_TOP); }, {2}, {2, 0, 1, 3}, {0}},
        {"移到最后", [this] { Command(IDM_MOVE_BOTTOM); }, {0, 1}, {2, 3, 0, 1}, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Order(), (std::vector<int>{0, 1, 2, 3}));
        Select(c.selected);
        c.act();
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(Selected(), c.selection);
        // A move is one step; one that moves nothing is none.
        const bool moved = c.order != std::vector<int>{0, 1, 2, 3};
        EXPECT_EQ(form_->List().CanUndo(), moved);
        if (moved) {
            Press({VK_CONTROL}, 'Z');
            EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3}));
            EXPECT_EQ(Strip(), L"撤销了移动，恢复了原来的顺序");
        }
    }
    EXPECT_FALSE(form_->List().CanUndo());
}

TEST_F(ListOrderTest, AMoveThatWouldReselectThousandsOfRowsSelectsTheFirstMovedAlone) {
    // 3,000 rows, the last 1,500 selected and moved to the top: 3,000 rows
    // would change their selection, more than the control is told of one by
    // one. Half as many: the moved rows stay selected.
    SettingIniBesideProgram ini("[Setting]\r\nKeepList=0\r\n");  // each window its own rows
    for (const int moved : {1500, 600}) {
        SCOPED_TRACE(moved);
        Start();
        LinkList& model = form_->List().Model();
        for (int i = 0; i < 3000; ++i) {
            const std::string name = "第" + std::to_string(i) + "集";
            ASSERT_TRUE(model.AddLinkEntry(name, "qvod://1|HASH|" + name + "|", {}));
        }
        form_->List().Sync();
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
        for (int row = 3000 - moved; row < 3000; ++row)
            ListView_SetItemState(List(), row, LVIS_SELECTED, LVIS_SELECTED);
        Command(IDM_MOVE_TOP);
        EXPECT_EQ(Cell(List(), 0, 0), Utf8ToWide("第" + std::to_string(3000 - moved) + "集"));
        EXPECT_EQ(Cell(List(), moved, 0), L"第0集");
        const std::vector<int> selected = Selected();
        if (moved * 2 > static_cast<int>(ListView1::kMostReselected)) {
            EXPECT_EQ(selected, std::vector<int>{0});
        } else {
            ASSERT_EQ(selected.size(), static_cast<std::size_t>(moved));
            EXPECT_EQ(selected.front(), 0);
            EXPECT_EQ(selected.back(), moved - 1);
        }
        EXPECT_EQ(ListView_GetSelectedCount(List()), selected.size());
        // The window's own record of the selection agrees: Del takes them.
        Command(IDM_REMOVE_SELECTED);
        EXPECT_EQ(model.Count(), 3000u - selected.size());
        form_.reset();
        Pump();
    }
}

TEST_F(ListOrderTest, TheOrderIsKeptAcrossARestart) {
    StartWithRows();
    ClickHeader(0);
    ClickHeader(0);  // 名称 descending
    Select({0});
    Command(IDM_MOVE_BOTTOM);
    const std::vector<int> shown = Order();
    ASSERT_EQ(shown, (std::vector<int>{2, 1, 3, 0}));
    std::vector<std::wstring> statuses;
    for (int row = 0; row < 4; ++row) statuses.push_back(Cell(List(), row, 2));
    SendMessageW(form_->Hwnd(), WM_CLOSE, 0, 0);
    form_.reset();
    Pump();
    Start();
    EXPECT_EQ(Order(), shown);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(Cell(List(), row, 2), statuses[row]) << row;
}

}  // namespace
}  // namespace tesmora
