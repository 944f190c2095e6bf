// The main window on real windows, hosted in the test process so that the
// list, the menus and the model can be looked at directly.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "app/AppState.h"
#include "app/about/frmabout.h"
#include "app/frmmain.h"
#include "hosted_main.h"
#include "platform/Win32Text.h"
#include "win_test_util.h"

// Memory running out on demand: once armed, every allocation of 4 KiB or
// more fails while the watched list holds at least the given number of rows.
// The list's own storage grows in blocks of that size, so an import runs out
// part-way through, as a large one can on a full machine.
namespace {
struct OutOfMemory {
    bool armed = false;
    const tesmora::LinkList* list = nullptr;
    std::size_t fromRows = 0;
} g_memory;
}  // namespace

// The replacement pairs malloc with free itself.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (g_memory.armed && size >= 4096 && g_memory.list &&
        g_memory.list->Count() >= g_memory.fromRows)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using tesmora::testing::AnswerBox;
using tesmora::testing::FindDialog;
using tesmora::testing::HeaderText;
using tesmora::testing::InsideModal;
using tesmora::testing::Pump;

namespace tesmora {
namespace {

std::wstring CellText(HWND list, int row, int column) {
    wchar_t text[512] = {};
    ListView_GetItemText(list, row, column, text, 512);
    return text;
}

using testing::MenuText;

// Drops files on a window, as the shell does.
void DropFiles(HWND window, const std::vector<std::wstring>& paths) {
    std::size_t chars = 1;
    for (const std::wstring& path : paths) chars += path.size() + 1;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * 2);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(mem));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* at = reinterpret_cast<wchar_t*>(drop + 1);
    for (const std::wstring& path : paths) at = std::copy(path.begin(), path.end(), at) + 1;
    GlobalUnlock(mem);
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);
}

void DropFile(HWND window, const std::wstring& path) { DropFiles(window, {path}); }

// Answers every message box with the given title, noting each one's text.
std::function<bool()> AnswerEvery(const wchar_t* title, std::vector<std::wstring>& texts) {
    return [title, &texts] {
        if (HWND box = FindDialog(title)) {
            wchar_t buffer[512] = {};
            GetDlgItemTextW(box, 0xFFFF, buffer, 512);
            texts.emplace_back(buffer);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            // Closed before the next tick looks again.
            testing::PumpUntil([box] { return !IsWindowVisible(box); }, 2000,
                               [box] { testing::Pump(box); });
        }
        return false;
    };
}

class FrmmainTest : public ::testing::Test {
  protected:
    void Start(const std::wstring& arguments = L"") {
        form_ = testing::HostMainWindow(arguments);
        ASSERT_NE(form_, nullptr);
    }
    void TearDown() override {
        form_.reset();
        Pump();
    }
    HWND List() { return form_->List().Hwnd(); }
    void Command(UINT id) { SendMessageW(form_->Hwnd(), WM_COMMAND, id, 0); }

    testing::TempDir dir_;
    std::unique_ptr<frmmain> form_;
};

TEST_F(FrmmainTest, StartsWithCaptionEmptyListHeaderAndMenus) {
    Start();
    EXPECT_EQ(GetClassNameW(form_->Hwnd(), std::array<wchar_t, 64>{}.data(), 64) > 0, true);
    wchar_t caption[64] = {};
    GetWindowTextW(form_->Hwnd(), caption, 64);
    // This test program has no version resource of its own.
    EXPECT_STREQ(caption, L"Tesmora V");
    EXPECT_EQ(HeaderText(List()), L"名称");
    EXPECT_EQ(CellText(List(), 0, 0), L"");
    EXPECT_EQ(ListView_GetItemCount(List()), 0);
    wchar_t column[32] = {};
    LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH};
    col.pszText = column;
    col.cchTextMax = 32;
    ListView_GetColumn(List(), 1, &col);
    EXPECT_STREQ(column, L"qvod地址");
    EXPECT_EQ(col.cx, 340);  // 5100 twips
    ListView_GetColumn(List(), 2, &col);
    EXPECT_STREQ(column, L"状态");
    // 大小 last, right-aligned, 900 twips.
    LVCOLUMNW size{LVCF_TEXT | LVCF_WIDTH | LVCF_FMT};
    size.pszText = column;
    size.cchTextMax = 32;
    ASSERT_TRUE(ListView_GetColumn(List(), 3, &size));
    EXPECT_STREQ(column, L"大小");
    EXPECT_EQ(size.cx, 60);
    EXPECT_EQ(size.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_RIGHT);
    EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(List())), 4);

    HMENU bar = GetMenu(form_->Hwnd());
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(MenuText(bar, 0), L"文件");
    EXPECT_EQ(MenuText(bar, 1), L"帮助");
    HMENU file = GetSubMenu(bar, 0);
    EXPECT_EQ(MenuText(file, 0), L"打开...");
    EXPECT_EQ(MenuText(file, 1), L"智能导入(http转qvod)...");
    EXPECT_EQ(MenuText(file, 2), L"导出列表...");
    EXPECT_EQ(MenuText(file, 3), L"粘贴链接\tCtrl+V");
    EXPECT_EQ(MenuText(file, 4), L"监视剪贴板");
    EXPECT_EQ(MenuText(file, 5), L"清除下载记录");
    EXPECT_EQ(MenuText(file, 7), L"退出软件");
    HMENU help = GetSubMenu(bar, 1);
    EXPECT_EQ(MenuText(help, 0), L"关于");
    EXPECT_EQ(MenuText(help, 1), L"访问软件主页");
    ASSERT_EQ(GetMenuItemCount(form_->PopupMenu()),
              static_cast<int>(std::size(testing::kListPopup)));
    for (int i = 0; i < GetMenuItemCount(form_->PopupMenu()); ++i)
        EXPECT_EQ(MenuText(form_->PopupMenu(), i), testing::kListPopup[i]) << i;

    wchar_t label[64] = {};
    GetWindowTextW(form_->LblResult(), label, 64);
    EXPECT_STREQ(label, L"欢迎使用柘澜qvod批量下载器。");
    wchar_t button[16] = {};
    GetWindowTextW(form_->Command2(), button, 16);
    EXPECT_STREQ(button, L"下载");
}

TEST_F(FrmmainTest, CommandLineFileIsLoadedAndTicked) {
    // Each start on its own, as a first start: nothing kept from the one
    // before (the kept list's own tests start over it).
    testing::SettingIniBesideProgram ini("[Setting]\r\nKeepList=0\r\n");
    const std::string plain = dir_.Write(
        "links.txt", "qvod://1|2|a.rmvb|\r\n\r\nhttp://x/\r\nqvod://3|4|\xb5\xe7\xd3\xb0.avi|\r\n");
    const std::string blank = dir_.Write("my links.txt", "qvod://5|6|c.mkv|\r\n");
    struct C {
        const char* what;
        std::wstring arguments;
        std::wstring header;
        int rows;
        std::vector<std::wstring> boxes;
    } cases[] = {
        {"plain path", Utf8ToWide(plain), L"名称(2)", 2, {}},
        // The shell quotes a path with a blank: one pair of quotes is dropped.
        {"quoted path with a blank", L"\"" + Utf8ToWide(blank) + L"\"", L"名称(1)", 1, {}},
        // A file that cannot be opened is named, with the reason, and the
        // list stays as it was: empty.
        {"no such file", L"C:\\nowhere\\none.txt", L"名称", 0, {L"C:\\nowhere\\none.txt"}},
        // Nothing left once the quotes are gone: no file named.
        {"empty quotes", L"\"\"", L"名称", 0, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> boxes;
        {
            InsideModal answer(AnswerEvery(L"Tesmora", boxes));
            Start(c.arguments);
        }
        ASSERT_EQ(boxes.size(), c.boxes.size()) << c.what;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].rfind(L"无法打开链接文件：\n" + c.boxes[i] + L"\n", 0), 0u)
                << WideToUtf8(boxes[i]);
        }
        EXPECT_EQ(HeaderText(List()), c.header) << c.what;
        ASSERT_EQ(ListView_GetItemCount(List()), c.rows) << c.what;
        for (int i = 0; i < c.rows; ++i) {
            EXPECT_TRUE(form_->List().Model().Ticked(i)) << c.what;
            EXPECT_EQ(ListView_GetCheckState(List(), i), 1u) << c.what;
        }
        form_.reset();
    }
    Start(Utf8ToWide(plain));
    EXPECT_EQ(CellText(List(), 1, 0), L"电影.avi");
    EXPECT_EQ(CellText(List(), 1, 1), L"qvod://3|4|电影.avi|");
    EXPECT_EQ(CellText(List(), 1, 2), L"");
}

TEST_F(FrmmainTest, LayoutFollowsTheWindowSize) {
    Start();
    // At 96 dpi a pixel is 15 twips.
    SetWindowPos(form_->Hwnd(), nullptr, 0, 0, 1000, 700, SWP_NOZORDER | SWP_NOMOVE);
    Pump();
    auto rectOf = [&](HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, form_->Hwnd(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const RECT list = rectOf(List()), strip = rectOf(form_->Picture1()),
               button = rectOf(form_->Command2());
    EXPECT_EQ(list.left, 8);
    EXPECT_EQ(list.top, 40);
    EXPECT_EQ(list.right - list.left, 1000 - 32);  // width - 480 twips
    EXPECT_EQ(list.bottom - list.top, 700 - 107);  // height - 1600 twips, rounded
    EXPECT_EQ(strip.right - strip.left, MulDiv(15000 - 120 - 735 - 340, 1, 15));
    EXPECT_EQ(button.left, strip.right + 1);    // 10 twips to the right
    EXPECT_EQ(button.right - button.left, 49);  // 735 twips
    // Too small for the list: no message, the rest still moves.
    SetWindowPos(form_->Hwnd(), nullptr, 0, 0, 100, 60, SWP_NOZORDER | SWP_NOMOVE);
    Pump();
    EXPECT_EQ(rectOf(List()).right - rectOf(List()).left, 1000 - 32);
    EXPECT_EQ(FindDialog(L"Tesmora"), nullptr);
}

TEST_F(FrmmainTest, TickCommandsAndCheckBoxes) {
    Start(Utf8ToWide(dir_.Write("t.txt", "qvod://1|2|a|\nqvod://1|2|b|\nqvod://1|2|c|\n")));
    auto ticks = [&] {
        std::string s;
        for (int i = 0; i < 3; ++i) s += form_->List().Model().Ticked(i) ? 'x' : '.';
        return s;
    };
    EXPECT_EQ(ticks(), "xxx");
    Command(IDM_TICK_NONE);
    EXPECT_EQ(ticks(), "...");
    form_->List().Model().SetTicked(1, true);
    Command(IDM_INVERT);
    EXPECT_EQ(ticks(), "x.x");
    EXPECT_EQ(ListView_GetCheckState(List(), 1), 0u);
    Command(IDM_TICK_ALL);
    EXPECT_EQ(ticks(), "xxx");

    // A click on a row's check box toggles that row once.
    RECT icon{};
    icon.left = LVIR_ICON;
    ListView_GetItemRect(List(), 1, &icon, LVIR_BOUNDS);
    LVHITTESTINFO hit{};
    for (int x = icon.left; x < icon.left + 30; ++x) {
        hit.pt = POINT{x, (icon.top + icon.bottom) / 2};
        if (ListView_HitTest(List(), &hit) == 1 && (hit.flags & LVHT_ONITEMSTATEICON)) break;
    }
    ASSERT_TRUE(hit.flags & LVHT_ONITEMSTATEICON);
    const LPARAM at = MAKELPARAM(hit.pt.x, hit.pt.y);
    SendMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(List(), WM_LBUTTONUP, 0, at);
    Pump();
    EXPECT_EQ(ticks(), "x.x");
    // Space toggles the focused row.
    ListView_SetItemState(List(), 2, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    SendMessageW(List(), WM_KEYDOWN, VK_SPACE, 0);
    SendMessageW(List(), WM_KEYUP, VK_SPACE, 0);
    Pump();
    EXPECT_EQ(ticks(), "x..");
}

// Rows for the type-ahead tests: names in both letter cases, Chinese, and a
// capital accented letter.
const char kTypeAheadLinks[] =
    "qvod://1|2|alpha.avi|\r\nqvod://1|2|Beta.rmvb|\r\nqvod://1|2|bravo.mkv|\r\n"
    "qvod://1|2|\xb5\xe7\xd3\xb0.avi|\r\nqvod://1|2|\xa8\xa6mile.avi|\r\nqvod://1|2|beta2.avi|\r\n";

TEST_F(FrmmainTest, TypingInTheListSelectsTheNextRowWhoseNameBeginsWithIt) {
    // \xa8\xa6 is é in GBK; the name begins with a small é, typed as a capital.
    Start(Utf8ToWide(dir_.Write("t.txt", kTypeAheadLinks)));
    SetFocus(List());
    ListView_SetItemState(List(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    struct Key {
        const wchar_t* typed;  // typed quickly, one search
        int selected;
    } keys[] = {
        {L"b", 1},                   // the next row after the focused one
        {L"b", 2},                   // again: the one after that
        {L"B", 5},                   // either case
        {L"b", 1},                   // past the last row: from the top
        {L"br", 2},                  // a longer text, quickly typed
        {L"z", 2},                   // nothing begins with it: the selection stays
        {L"电", 3}, {L"\x00C9", 4},  // É finds é
        {L"A", 0},
    };
    for (const Key& k : keys) {
        // The control starts a new search after a pause.
        Sleep(1100);
        for (const wchar_t* c = k.typed; *c; ++c) SendMessageW(List(), WM_CHAR, *c, 1);
        Pump();
        EXPECT_EQ(form_->List().SelectedRow(), k.selected) << WideToUtf8(k.typed);
    }
    // 复制该网址 copies the row found.
    Sleep(1100);
    SendMessageW(List(), WM_CHAR, L'b', 1);
    Pump();
    std::wstring message;
    {
        InsideModal answer(AnswerBox(L"Tesmora", message));
        Command(IDM_COPY_ADDRESS);
    }
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(GlobalLock(data)), L"qvod://1|2|Beta.rmvb|");
    GlobalUnlock(data);
    CloseClipboard();
}

TEST_F(FrmmainTest, FindRequestsOfTheListAreAnsweredFromTheNames) {
    Start(Utf8ToWide(dir_.Write("t.txt", kTypeAheadLinks)));
    struct C {
        UINT flags;
        const wchar_t* text;
        int start;
        LRESULT row;
    } cases[] = {
        {LVFI_PARTIAL | LVFI_WRAP, L"b", 0, 1},
        {LVFI_PARTIAL | LVFI_WRAP, L"B", 2, 2},  // from the start row itself
        {LVFI_PARTIAL | LVFI_WRAP, L"b", 6, 1},  // a start past the end is the top
        {LVFI_PARTIAL | LVFI_WRAP, L"b", -1, 1},
        {LVFI_PARTIAL, L"alp", 1, -1},  // no wrapping asked for
        {LVFI_PARTIAL | LVFI_WRAP, L"ALP", 1, 0},
        {LVFI_STRING, L"beta.RMVB", 0, 1},  // the whole name
        {LVFI_STRING, L"beta", 0, -1},
        {LVFI_STRING | LVFI_PARTIAL, L"beta", 2, 5},
        {LVFI_PARTIAL | LVFI_WRAP, L"电影", 0, 3},
        {LVFI_PARTIAL | LVFI_WRAP, L"\x00C9MILE", 0, 4},
        {LVFI_PARTIAL | LVFI_WRAP, L"x", 0, -1},
        {LVFI_PARAM, nullptr, 0, -1},
    };
    for (const C& c : cases) {
        NMLVFINDITEMW find{};
        find.hdr.hwndFrom = List();
        find.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(List()));
        find.hdr.code = LVN_ODFINDITEMW;
        find.iStart = c.start;
        find.lvfi.flags = c.flags;
        find.lvfi.psz = c.text;
        EXPECT_EQ(SendMessageW(form_->Hwnd(), WM_NOTIFY, find.hdr.idFrom,
                               reinterpret_cast<LPARAM>(&find)),
                  c.row)
            << (c.text ? WideToUtf8(c.text) : "(param)") << " from " << c.start << " flags "
            << c.flags;
    }
}

TEST_F(FrmmainTest, RightClickSelectsTheRowAndCopyPutsExactlyTheAddress) {
    Start(Utf8ToWide(dir_.Write("c.txt", "qvod://1|2|电影.rmvb|\r\nqvod://3|4|b.avi|\r\n")));
    // Right-click on row 2: selected, and the popup shows (closed from inside
    // its menu loop).
    RECT row{};
    ListView_GetItemRect(List(), 1, &row, LVIR_LABEL);
    bool menuShown = false;
    {
        InsideModal closeMenu([&] {
            menuShown = FindWindowW(L"#32768", nullptr) != nullptr;
            EndMenu();
            return true;
        });
        SendMessageW(List(), WM_RBUTTONDOWN, MK_RBUTTON,
                     MAKELPARAM(row.left + 5, (row.top + row.bottom) / 2));
        SendMessageW(List(), WM_RBUTTONUP, 0, MAKELPARAM(row.left + 5, (row.top + row.bottom) / 2));
    }
    EXPECT_TRUE(menuShown);
    EXPECT_EQ(form_->List().SelectedRow(), 1);
    // Right-click below the last row keeps the selection.
    {
        InsideModal closeMenu([&] {
            EndMenu();
            return true;
        });
        SendMessageW(List(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 300));
    }
    EXPECT_EQ(form_->List().SelectedRow(), 1);

    ListView_SetItemState(List(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    std::wstring message;
    {
        InsideModal answer(AnswerBox(L"Tesmora", message));
        Command(IDM_COPY_ADDRESS);
    }
    EXPECT_EQ(message, L"复制成功！");
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(GlobalLock(data)), L"qvod://1|2|电影.rmvb|");
    GlobalUnlock(data);
    CloseClipboard();
}

TEST_F(FrmmainTest, CopyWithoutSelectionDoesNothing) {
    Start();
    bool boxShown = false;
    {
        InsideModal watch([&] {
            if (HWND box = FindDialog(L"Tesmora")) {
                boxShown = true;
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
            return false;
        });
        Command(IDM_COPY_ADDRESS);
        Pump();
    }
    EXPECT_FALSE(boxShown);
}

TEST_F(FrmmainTest, ReimportAndDroppedFileReplaceTheRows) {
    Start(Utf8ToWide(dir_.Write("one.txt", "qvod://1|2|a|\nqvod://1|2|b|\n")));
    // A selected row does not outlive the rows it belonged to.
    ListView_SetItemState(List(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ASSERT_EQ(form_->List().SelectedRow(), 0);
    form_->ImportLinkFile(dir_.Write("two.txt", "qvod://9|9|z|\n"));
    ASSERT_EQ(ListView_GetItemCount(List()), 1);
    EXPECT_EQ(HeaderText(List()), L"名称(1)");
    EXPECT_EQ(CellText(List(), 0, 0), L"z");
    EXPECT_EQ(form_->List().SelectedRow(), -1);

    // A file dropped on the window is imported like one chosen with 打开....
    DropFile(
        form_->Hwnd(),
        Utf8ToWide(dir_.Write("dropped.txt", "qvod://7|7|d1|\nqvod://7|7|d2|\nqvod://7|7|d3|\n")));
    EXPECT_EQ(ListView_GetItemCount(List()), 3);
    EXPECT_EQ(HeaderText(List()), L"名称(3)");
}

TEST_F(FrmmainTest, SeveralDroppedFilesAreReadOneAfterAnother) {
    Start(Utf8ToWide(dir_.Write("old.txt", "qvod://1|2|old|\n")));
    const std::wstring one = Utf8ToWide(dir_.Write("one.txt", "qvod://1|1|a|\nqvod://1|1|b|\n"));
    const std::wstring two = Utf8ToWide(dir_.Write("two.txt", "qvod://2|2|c|\n"));
    const std::wstring missing = Utf8ToWide(dir_.Path() + "\\missing.txt");
    struct Case {
        const char* what;
        std::vector<std::wstring> dropped;
        std::vector<std::wstring> names;
        std::vector<std::wstring> named;  // the files a box names
    } cases[] = {
        {"two files", {one, two}, {L"a", L"b", L"c"}, {}},
        {"in the order given", {two, one}, {L"c", L"a", L"b"}, {}},
        // One that cannot be read is named; the others are read all the same.
        {"one missing among them", {missing, two, one}, {L"c", L"a", L"b"}, {missing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::wstring> boxes;
        {
            InsideModal answer(AnswerEvery(L"Tesmora", boxes));
            DropFiles(form_->Hwnd(), c.dropped);
        }
        ASSERT_EQ(ListView_GetItemCount(List()), static_cast<int>(c.names.size()));
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(CellText(List(), static_cast<int>(i), 0), c.names[i]);
        EXPECT_EQ(HeaderText(List()), L"名称(" + std::to_wstring(c.names.size()) + L")");
        ASSERT_EQ(boxes.size(), c.named.empty() ? 0u : 1u);
        for (const std::wstring& path : c.named) {
            EXPECT_EQ(boxes[0].rfind(L"无法打开链接文件：\n" + path + L"\n", 0), 0u)
                << WideToUtf8(boxes[0]);
        }
    }
}

// Lines pasted into a link file from one in the other encoding are read in
// theirs, their addresses whole, and the strip says how many there were.
TEST_F(FrmmainTest, LinesInTheOtherEncodingAreReadInItAndTold) {
    Start();
    const struct {
        const char* what;
        std::string bytes;
        std::wstring name;  // of the second row
        std::wstring strip;
    } cases[] = {
        // 東京タワー is no GBK, so UTF-8; 東 in GBK is 96 7C.
        {"a GBK line in a UTF-8 file", "qvod://1|2|東京タワー.txt|\r\nqvod://3|4|\x96\x7c.avi|\r\n",
         L"東.avi", L"有1行按GBK读取，其余按UTF-8"},
        // 电影 in GBK is no UTF-8; 東 in UTF-8 would take the "|" after it.
        {"UTF-8 lines in a GBK file",
         "qvod://1|2|\xb5\xe7\xd3\xb0|\r\nqvod://3|4|\xe6\x9d\xb1|\r\nqvod://5|6|\xe6\x9d\xb1.a|",
         L"東", L"有2行按UTF-8读取，其余按GBK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowTextW(form_->LblResult(), L"");
        form_->ImportLinkFile(dir_.Write("mixed.txt", c.bytes));
        ASSERT_GE(ListView_GetItemCount(List()), 2);
        EXPECT_EQ(CellText(List(), 1, 0), c.name);
        EXPECT_EQ(testing::TextOf(form_->LblResult()), c.strip);
    }
    // A file in one encoding says nothing of the kind.
    SetWindowTextW(form_->LblResult(), L"");
    form_->ImportLinkFile(dir_.Write("plain.txt", "qvod://1|2|\xb5\xe7\xd3\xb0|\r\n"));
    EXPECT_EQ(testing::TextOf(form_->LblResult()), L"");
}

TEST_F(FrmmainTest, AFileThatCannotBeOpenedLeavesTheListAndIsNamedWithItsReason) {
    Start(Utf8ToWide(dir_.Write("keep.txt", "qvod://1|2|a|\nqvod://1|2|b|\n")));
    form_->List().Model().SetStatus(0, LinkStatus::Success);
    const std::string locked = dir_.Write("locked.txt", "qvod://9|9|z|\n");
    // Another program holds it open and shares nothing.
    HANDLE holder = CreateFileW(Utf8ToWide(locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    struct Case {
        const char* what;
        std::string path;
        bool dropped;
    } cases[] = {
        {"a missing file", dir_.Path() + "\\missing.txt", false},
        {"a file another program holds", locked, false},
        {"a folder, dropped", dir_.Path(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::wstring> boxes;
        {
            InsideModal answer(AnswerEvery(L"Tesmora", boxes));
            if (c.dropped)
                DropFile(form_->Hwnd(), Utf8ToWide(c.path));
            else
                form_->ImportLinkFile(c.path);
        }
        ASSERT_EQ(boxes.size(), 1u);
        // The file, the system's reason on a line of its own, and the list kept.
        const std::wstring head = L"无法打开链接文件：\n" + Utf8ToWide(c.path) + L"\n";
        EXPECT_EQ(boxes[0].rfind(head, 0), 0u) << WideToUtf8(boxes[0]);
        const std::wstring rest = boxes[0].substr(std::min(head.size(), boxes[0].size()));
        EXPECT_GT(rest.find(L"\n"), 0u) << "a reason";
        EXPECT_NE(rest.find(L"列表没有改变。"), std::wstring::npos) << WideToUtf8(boxes[0]);
        ASSERT_EQ(ListView_GetItemCount(List()), 2);
        EXPECT_EQ(CellText(List(), 0, 0), L"a");
        EXPECT_EQ(CellText(List(), 0, 2), L"成功");
        EXPECT_EQ(HeaderText(List()), L"名称(2)");
    }
    CloseHandle(holder);
}

TEST_F(FrmmainTest, AReadErrorPartWayKeepsTheRowsReadAndSaysSo) {
    // A named pipe stands for a file whose reading fails part-way: its
    // writer hands over three links and the start of a fourth, waits until
    // they are read, and then breaks the connection, which the reader's next
    // read reports as an error.
    const std::wstring pipe =
        L"\\\\.\\pipe\\tesmora-test-" + std::to_wstring(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::thread writer([server] {
        if (!ConnectNamedPipe(server, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
        const std::string lines =
            "qvod://1|1|a|\r\nqvod://2|2|b|\r\nqvod://3|3|c|\r\nqvod://4|4|cut";
        DWORD written = 0;
        // With no buffer, the write returns once the reader has it all.
        WriteFile(server, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
        DisconnectNamedPipe(server);
    });
    Start();
    std::vector<std::wstring> boxes;
    {
        InsideModal answer(AnswerEvery(L"Tesmora", boxes));
        form_->ImportLinkFile(WideToUtf8(pipe));
    }
    // Had the import never connected, this connection frees the writer.
    HANDLE late = CreateFileW(pipe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (late != INVALID_HANDLE_VALUE) CloseHandle(late);
    writer.join();
    CloseHandle(server);
    // The links before the failure stay; the line it cut is dropped.
    ASSERT_EQ(ListView_GetItemCount(List()), 3);
    EXPECT_EQ(CellText(List(), 2, 0), L"c");
    EXPECT_EQ(HeaderText(List()), L"名称(3)");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(L"链接文件只读取了一部分：\n" + pipe + L"\n", 0), 0u)
        << WideToUtf8(boxes[0]);
}

TEST_F(FrmmainTest, MemoryRunningOutDuringAnImportLeavesTheWindowWorking) {
    std::string big;
    for (int i = 0; i < 60000; ++i)
        big += "qvod://" + std::to_string(i) + "|H|n" + std::to_string(i) + ".avi|\r\n";
    const std::wstring bigPath = Utf8ToWide(dir_.Write("big.txt", big));
    Start();
    std::vector<std::wstring> boxes;
    {
        InsideModal answer(AnswerEvery(L"Tesmora", boxes));
        g_memory = {true, &form_->List().Model(), 20000};
        DropFile(form_->Hwnd(), bigPath);
        g_memory.armed = false;
    }
    // Told once; the rows read before the failure are shown, with their count.
    EXPECT_EQ(boxes, std::vector<std::wstring>{kOutOfMemoryText});
    const std::size_t rows = form_->List().Model().Count();
    EXPECT_GE(rows, 20000u);
    EXPECT_LT(rows, 60000u);
    EXPECT_EQ(static_cast<std::size_t>(ListView_GetItemCount(List())), rows);
    EXPECT_EQ(HeaderText(List()), L"名称(" + std::to_wstring(rows) + L")");
    EXPECT_EQ(CellText(List(), static_cast<int>(rows) - 1, 0),
              L"n" + std::to_wstring(rows - 1) + L".avi");
    // The window goes on working: the controls are enabled and the next
    // import replaces the rows.
    EXPECT_TRUE(IsWindowEnabled(form_->Command2()));
    EXPECT_TRUE(IsWindowEnabled(List()));
    DropFile(form_->Hwnd(), Utf8ToWide(dir_.Write("small.txt", "qvod://1|2|after.avi|\r\n")));
    ASSERT_EQ(ListView_GetItemCount(List()), 1);
    EXPECT_EQ(CellText(List(), 0, 0), L"after.avi");
    EXPECT_EQ(HeaderText(List()), L"名称(1)");
}

TEST_F(FrmmainTest, MemoryRunningOutDuringARunEndsItWithItsEnding) {
    // The address of the second row is too long to copy once memory has run out.
    const std::string longName(5000, 'x');
    Start(Utf8ToWide(dir_.Write("run.txt", "qvod://1|ABCDEFGHIJ|a.avi|\r\nqvod://2|ABCDEFGHIJ|" +
                                               longName + "|\r\nqvod://3|ABCDEFGHIJ|c.avi|\r\n")));
    std::vector<std::wstring> summaries, errors;
    {
        // No player control exists here: a row handed over is read as 失败(就绪).
        InsideModal answer([&, summary = AnswerEvery(L"提示", summaries),
                            error = AnswerEvery(L"Tesmora", errors)] {
            summary();
            error();
            return false;
        });
        g_memory = {true, &form_->List().Model(), 0};
        Command(IDC_COMMAND2);
        g_memory.armed = false;
    }
    EXPECT_EQ(summaries,
              std::vector<std::wstring>{
                  L"已完成任务，共成功0个,失败2个，请在qvod快播里点击全部接收,以完成后续下载。"});
    EXPECT_EQ(errors, std::vector<std::wstring>{kOutOfMemoryText});
    EXPECT_FALSE(form_->Running());
    EXPECT_TRUE(IsWindowEnabled(form_->Command2()));
    EXPECT_TRUE(IsWindowEnabled(List()));
    // The row in hand when memory ran out failed; the one after it was not taken.
    EXPECT_EQ(form_->List().Model().Status(0), LinkStatus::FailedReady);
    EXPECT_EQ(form_->List().Model().Status(1), LinkStatus::Failed);
    EXPECT_EQ(form_->List().Model().Status(2), LinkStatus::None);
}

TEST_F(FrmmainTest, ANewerImportDuringALoadEndsTheOlderOne) {
    std::string big;
    for (int i = 0; i < 200000; ++i)
        big += "qvod://" + std::to_string(i) + "|HASH|old" + std::to_string(i) + ".avi|\r\n";
    const std::string bigPath = dir_.Write("big.txt", big);
    const std::string smallPath = dir_.Write("small.txt", "qvod://1|2|new.avi|\r\n");
    Start();
    std::size_t rowsWhenInterrupted = 0;
    {
        InsideModal interrupt(
            [&] {
                // Not before the first row: opening a large file can take
                // longer than the first tick.
                if (form_->List().Model().Count() == 0) return false;
                rowsWhenInterrupted = form_->List().Model().Count();
                form_->ImportLinkFile(smallPath);
                return true;
            },
            10);
        form_->ImportLinkFile(bigPath);
    }
    EXPECT_GT(rowsWhenInterrupted, 0u);  // the timer fired in the middle of the load
    EXPECT_LT(rowsWhenInterrupted, 200000u);
    ASSERT_EQ(ListView_GetItemCount(List()), 1);
    EXPECT_EQ(CellText(List(), 0, 0), L"new.avi");
    EXPECT_EQ(HeaderText(List()), L"名称(1)");
}

TEST_F(FrmmainTest, CancelledFileDialogChangesNothing) {
    Start(Utf8ToWide(dir_.Write("keep.txt", "qvod://1|2|a|\n")));
    bool dialogShown = false;
    {
        InsideModal cancel([&] {
            HWND dialog = FindDialog(L"请选择文件位置");
            if (!dialog) return false;
            dialogShown = true;
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        Command(IDM_OPEN);
    }
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(ListView_GetItemCount(List()), 1);
    EXPECT_EQ(HeaderText(List()), L"名称(1)");
}

TEST_F(FrmmainTest, AboutShownTwiceIsOneWindowInFront) {
    Start();
    Command(IDM_ABOUT);
    Pump();
    ASSERT_NE(form_->About(), nullptr);
    HWND about = form_->About()->Hwnd();
    ASSERT_NE(about, nullptr);
    // In front: the active window, above the main window.
    auto above = [](HWND upper, HWND lower) {
        for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
            if (w == lower) return true;
        return false;
    };
    EXPECT_EQ(GetForegroundWindow(), about);
    EXPECT_TRUE(above(about, form_->Hwnd()));
    // The main window activated again, the second showing brings the same
    // window back in front.
    SetForegroundWindow(form_->Hwnd());
    Pump();
    ASSERT_EQ(GetForegroundWindow(), form_->Hwnd());
    Command(IDM_ABOUT_POPUP);
    Pump();
    EXPECT_EQ(form_->About()->Hwnd(), about);
    EXPECT_EQ(GetForegroundWindow(), about);
    EXPECT_TRUE(above(about, form_->Hwnd()));
    int count = 0;
    tesmora::testing::ForEachThreadWindow([&](HWND w) {
        wchar_t text[16] = {};
        GetWindowTextW(w, text, 16);
        if (std::wstring(text) == kAboutCaption && IsWindowVisible(w)) ++count;
        return true;
    });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(GetWindow(about, GW_OWNER), form_->Hwnd());
    RECT client{};
    GetClientRect(about, &client);
    EXPECT_EQ(client.right, 316);   // 4740 twips
    EXPECT_EQ(client.bottom, 184);  // 2760 twips
    // 确定 closes it; the main window stays.
    SendMessageW(about, WM_COMMAND, 1, 0);
    Pump();
    EXPECT_FALSE(IsWindow(about));
    EXPECT_TRUE(IsWindow(form_->Hwnd()));
}

TEST_F(FrmmainTest, CloseSetsStopRequestedAndEndsTheWindow) {
    Start();
    EXPECT_EQ(form_->Run().StopRequested, 0);
    Command(IDM_ABOUT);
    HWND about = form_->About()->Hwnd();
    Command(IDM_EXIT);
    Pump();
    EXPECT_EQ(form_->Run().StopRequested, 1);
    EXPECT_TRUE(form_->Run().WindowGone);
    EXPECT_EQ(form_->Hwnd(), nullptr);
    EXPECT_FALSE(IsWindow(about));  // owned windows close with it
}

TEST(FrmmainStartUpTest, AFileHandedOverDuringTheStartUpGoesInAfterTheStartUpsOwnFile) {
    // The window is published as soon as it exists, so a second start can
    // hand a file over before the start-up has read its own: whatever pumps
    // messages then, the file handed over goes in after, never under, the
    // file that replaces the list.
    testing::TempDir dir;
    const std::string own =
        dir.Write("own.txt", "qvod://1|AAAA|a.rmvb|\r\nqvod://2|BBBB|b.rmvb|\r\n");
    const std::wstring more = Utf8ToWide(dir.Write("more.txt", "qvod://3|CCCC|c.rmvb|\r\n"));
    frmmain form;
    frmmain::Options options;
    options.quitOnDestroy = false;
    options.checkPlayer = false;
    bool handedOver = false;
    options.created = [&](HWND window) {
        COPYDATASTRUCT data{kHandOverData, static_cast<DWORD>(more.size() * sizeof(wchar_t)),
                            const_cast<wchar_t*>(more.data())};
        handedOver = SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)) == TRUE;
        Pump();
    };
    ASSERT_TRUE(form.Create(GetModuleHandleW(nullptr), Utf8ToWide(own), SW_SHOWNORMAL, options));
    EXPECT_TRUE(handedOver);
    Pump();
    const LinkList& list = form.List().Model();
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Address(0), "qvod://1|AAAA|a.rmvb|");
    EXPECT_EQ(list.Address(1), "qvod://2|BBBB|b.rmvb|");
    EXPECT_EQ(list.Address(2), "qvod://3|CCCC|c.rmvb|");
    EXPECT_EQ(testing::TextOf(form.LblResult()), L"添加了1个链接");
    DestroyWindow(form.Hwnd());
    Pump();
}

}  // namespace
}  // namespace tesmora
