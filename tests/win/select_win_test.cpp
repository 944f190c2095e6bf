// Choosing among many rows in the main window, hosted in the test process:
// the 选择链接 window (its controls, its count following the pattern, the
// options and the list, each button), every bulk tick command undone with
// Ctrl+Z and the kept list following, 删除重复项 and its undo, the links
// downloaded before (只选新链接, the strip after an import, 清除下载记录,
// KeepList=0) and Ctrl+A. The test program's main gives it a kept folder of
// its own, emptied before each test (win_test_main.cpp).
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "app/frmSelect_win.h"
#include "app/frmmain.h"
#include "hosted_main.h"
#include "import/frmAdd.h"
#include "keep/KeptFormat.h"
#include "platform/Win32Text.h"
#include "win_test_util.h"
#include "wingui/FormWindow.h"
#include "wingui/MessagePump.h"

namespace tesmora {
namespace {

using testing::AnswerBox;
using testing::InsideModal;
using testing::KeptFile;
using testing::KeptFolder;
using testing::Pump;
using testing::PumpUntil;
using testing::ReadBytes;
using testing::SettingIniBesideProgram;
using testing::TextOf;

std::vector<bool> TicksShown(HWND list) {
    std::vector<bool> ticks;
    for (int row = 0; row < ListView_GetItemCount(list); ++row)
        ticks.push_back(ListView_GetCheckState(list, row) != FALSE);
    return ticks;
}

// The kept file's rows' ticks, as a start now would show them.
std::vector<bool> KeptTicks() {
    LinkList list;
    testing::ReplayKept(ReadBytes(KeptFile()), list);
    std::vector<bool> ticks;
    for (std::size_t i = 0; i < list.Count(); ++i) ticks.push_back(list.Ticked(i));
    return ticks;
}

std::vector<int> SelectedRows(HWND list) {
    std::vector<int> rows;
    for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(list, row, LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

void Press(std::initializer_list<WORD> held, WORD key) {
    testing::TypeChord(held, key);
    // Through the program's own translation (accelerators, dialog keys).
    testing::PumpFor(150, [] { DispatchPendingMessages(); });
}

std::wstring Cell(HWND list, int row, int column) {
    wchar_t text[512] = {};
    ListView_GetItemText(list, row, column, text, 512);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Six rows: two episodes in HD and SD, a sample, and a copy of episode 1
// under another name (the same size and hash, the hash in lower case).
constexpr char kRows[] =
    "qvod://1001|AAAA|第01集.高清.mkv|\r\n"
    "qvod://1002|BBBB|第01集.标清.rmvb|\r\n"
    "qvod://1003|CCCC|第02集.高清.mkv|\r\n"
    "qvod://1004|DDDD|第02集.标清.rmvb|\r\n"
    "qvod://1005|EEEE|sample.MKV|\r\n"
    "qvod://1001|aaaa|episode 1 copy.mkv|\r\n";

class SelectTest : public ::testing::Test {
  protected:
    void TearDown() override {
        form_.reset();
        Pump();
    }
    void Start(const std::string& rows = kRows) {
        form_ = testing::HostMainWindow();
        ASSERT_NE(form_, nullptr);
        if (!rows.empty()) form_->ImportLinkFile(dir_.Write("rows.txt", rows));
        Pump();
    }
    void Restart(const std::string& rows) {
        SendMessageW(form_->Hwnd(), WM_CLOSE, 0, 0);
        form_.reset();
        Pump();
        Start(rows);
    }
    HWND List() const { return form_->List().Hwnd(); }
    std::wstring Strip() const { return TextOf(form_->LblResult()); }
    void Command(UINT id) { SendMessageW(form_->Hwnd(), WM_COMMAND, id, 0); }
    frmSelect* Open() {
        Command(IDM_SELECT);
        Pump();
        return form_->Commands().SelectWindow();
    }
    HWND Sel(UINT id) const { return form_->Commands().SelectWindow()->Control(id); }
    void Type(const std::wstring& pattern) {
        SetWindowTextW(Sel(IDC_SEL_PATTERN), pattern.c_str());
        Counted();
    }
    void Click(UINT id) {
        SendMessageW(Sel(id), BM_CLICK, 0, 0);
        Pump();
    }
    // The count as shown once it has come.
    std::wstring Counted() {
        form_->Commands().SelectWindow()->WaitCounted();
        Pump();
        return TextOf(Sel(IDC_SEL_COUNT));
    }
    void Written() {
        ASSERT_NE(form_->Journal(), nullptr);
        form_->Journal()->WaitWritten();
    }
    void Select(std::initializer_list<int> rows) {
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
        for (const int row : rows) ListView_SetItemState(List(), row, LVIS_SELECTED, LVIS_SELECTED);
    }
    void SetTicks(const std::vector<bool>& ticks) {
        for (std::size_t i = 0; i < ticks.size(); ++i) form_->List().Model().SetTicked(i, ticks[i]);
        InvalidateRect(List(), nullptr, FALSE);
    }

    testing::TempDir dir_;
    std::unique_ptr<frmmain> form_;
};

TEST_F(SelectTest, TheWindowOpensFromThePopupOrCtrlFOnceWithItsControlsTopToBottom) {
    Start();
    // Ctrl+F with real keys, in the main window.
    SetForegroundWindow(form_->Hwnd());
    SetFocus(List());
    Pump();
    Press({VK_CONTROL}, 'F');
    frmSelect* select = form_->Commands().SelectWindow();
    ASSERT_NE(select, nullptr);
    ASSERT_TRUE(IsWindowVisible(select->Hwnd()));
    EXPECT_EQ(TextOf(select->Hwnd()), kSelectCaption);
    EXPECT_EQ(GetWindow(select->Hwnd(), GW_OWNER), form_->Hwnd());
    EXPECT_EQ(GetFocus(), Sel(IDC_SEL_PATTERN));
    // Modeless: the main window stays usable.
    EXPECT_TRUE(IsWindowEnabled(form_->Hwnd()));
    // The popup's item brings the same window forward: one at a time.
    const HWND first = select->Hwnd();
    Command(IDM_SELECT);
    EXPECT_EQ(form_->Commands().SelectWindow()->Hwnd(), first);

    struct Expected {
        UINT id;
        const wchar_t* text;
        const wchar_t* cls;  // nullptr: any
    } controls[] = {
        {IDC_SEL_LABEL, L"查找：", L"Static"},
        {IDC_SEL_PATTERN, L"", L"Edit"},
        {IDC_SEL_IN_NAME, L"在名称中", kOptionButtonClassName},
        {IDC_SEL_IN_ADDRESS, L"在地址中", kOptionButtonClassName},
        {IDC_SEL_WILDCARD, L"通配符", kOptionButtonClassName},
        {IDC_SEL_REGEX, L"正则表达式", kOptionButtonClassName},
        {IDC_SEL_INVERT, L"选择不匹配的行", kCheckBoxClassName},
        {IDC_SEL_COUNT, L"有0行符合", L"Static"},
        {IDC_SEL_TICK, L"勾选", L"Button"},
        {IDC_SEL_UNTICK, L"取消勾选", L"Button"},
        {IDC_SEL_TICK_ONLY, L"只勾选这些", L"Button"},
        {IDC_SEL_SELECT, L"选中", L"Button"},
        {IDCANCEL, L"关闭", L"Button"},
    };
    Counted();
    int lastTop = -1;
    for (const auto& c : controls) {
        SCOPED_TRACE(c.text);
        const HWND control = Sel(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(TextOf(control), c.text);
        EXPECT_EQ(_wcsicmp(ClassOf(control).c_str(), c.cls), 0) << ClassOf(control);
        RECT r{};
        GetWindowRect(control, &r);
        EXPECT_GE(r.top, lastTop);  // none above the one before
        // Controls side by side may differ by a few pixels.
        lastTop = std::max(lastTop, static_cast<int>(r.top) - 8);
    }
    EXPECT_EQ(SendMessageW(Sel(IDC_SEL_IN_NAME), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(Sel(IDC_SEL_WILDCARD), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(Sel(IDC_SEL_INVERT), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // The skin painted the window (its window procedure replaced).
    EXPECT_NE(GetPropW(select->Hwnd(), L"PROCADDR"), nullptr);
    // Esc closes it, with real keys.
    SetForegroundWindow(select->Hwnd());
    SetFocus(Sel(IDC_SEL_PATTERN));
    Pump();
    Press({}, VK_ESCAPE);
    EXPECT_EQ(select->Hwnd(), nullptr);
    // And 关闭 after opening again.
    Command(IDM_SELECT);
    ASSERT_NE(select->Hwnd(), nullptr);
    SendMessageW(Sel(IDCANCEL), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(select->Hwnd(), nullptr);
}

TEST_F(SelectTest, TheCountFollowsThePatternTheOptionsAndTheList) {
    Start();
    ASSERT_NE(Open(), nullptr);
    struct Case {
        const wchar_t* pattern;
        UINT field, kind;
        bool invert;
        const wchar_t* count;
    } cases[] = {
        {L"", IDC_SEL_IN_NAME, IDC_SEL_WILDCARD, false, L"有0行符合"},
        {L"", IDC_SEL_IN_NAME, IDC_SEL_WILDCARD, true, L"有6行符合"},
        {L"*.mkv", IDC_SEL_IN_NAME, IDC_SEL_WILDCARD, false, L"有4行符合"},  // case ignored
        {L"*.mkv", IDC_SEL_IN_NAME, IDC_SEL_WILDCARD, true, L"有2行符合"},
        {L"高清", IDC_SEL_IN_NAME, IDC_SEL_WILDCARD, false, L"有2行符合"},  // contains
        {L"第??集*", IDC_SEL_IN_NAME, IDC_SEL_WILDCARD, false, L"有4行符合"},
        {L"标清; sample", IDC_SEL_IN_NAME, IDC_SEL_WILDCARD, false, L"有3行符合"},
        {L"aaaa", IDC_SEL_IN_ADDRESS, IDC_SEL_WILDCARD, false, L"有2行符合"},
        {L"aaaa", IDC_SEL_IN_NAME, IDC_SEL_WILDCARD, false, L"有0行符合"},
        {L"^第0[12]集\\.高清", IDC_SEL_IN_NAME, IDC_SEL_REGEX, false, L"有2行符合"},
        {L"mkv$", IDC_SEL_IN_NAME, IDC_SEL_REGEX, true, L"有2行符合"},
        {L"//100[12]\\|", IDC_SEL_IN_ADDRESS, IDC_SEL_REGEX, false, L"有3行符合"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        Click(c.field);
        Click(c.kind);
        if ((SendMessageW(Sel(IDC_SEL_INVERT), BM_GETCHECK, 0, 0) == BST_CHECKED) != c.invert)
            Click(IDC_SEL_INVERT);
        Type(c.pattern);
        EXPECT_EQ(Counted(), c.count);
        for (const UINT id : {IDC_SEL_TICK, IDC_SEL_UNTICK, IDC_SEL_TICK_ONLY, IDC_SEL_SELECT})
            EXPECT_TRUE(IsWindowEnabled(Sel(id)));
    }
    // A bad regular expression, and one too complex: said in the count's
    // place, and the four buttons grey.
    Click(IDC_SEL_IN_NAME);
    Click(IDC_SEL_REGEX);
    Click(IDC_SEL_INVERT);
    for (const wchar_t* bad : {L"第(01集", L"a{1,99999}"}) {
        SCOPED_TRACE(bad);
        Type(bad);
        const std::wstring shown = Counted();
        if (std::wstring(bad) == L"a{1,99999}") {
            EXPECT_EQ(shown, L"表达式太复杂");
        } else {
            EXPECT_EQ(shown.rfind(L"正则表达式有误：", 0), 0u) << shown;
            EXPECT_GT(shown.size(), std::wstring(L"正则表达式有误：").size());
        }
        for (const UINT id : {IDC_SEL_TICK, IDC_SEL_UNTICK, IDC_SEL_TICK_ONLY, IDC_SEL_SELECT})
            EXPECT_FALSE(IsWindowEnabled(Sel(id)));
        EXPECT_TRUE(IsWindowEnabled(Sel(IDCANCEL)));
    }
    // Back to a good one: the buttons come back.
    Click(IDC_SEL_INVERT);
    Type(L"集");
    EXPECT_EQ(Counted(), L"有4行符合");
    EXPECT_TRUE(IsWindowEnabled(Sel(IDC_SEL_TICK)));
    // The list changes while the window is open: the count follows, by
    // itself (the window looks a few times a second).
    form_->PasteLinks("qvod://2001|FFFFFFFFFFFF|第03集.高清.mkv|");
    EXPECT_TRUE(PumpUntil([&] { return TextOf(Sel(IDC_SEL_COUNT)) == L"有5行符合"; }, 3000))
        << WideToUtf8(TextOf(Sel(IDC_SEL_COUNT))) << " " << WideToUtf8(Strip());
    form_->List().Model().TickNone();
    Select({0});
    Command(IDM_REMOVE_SELECTED);
    EXPECT_TRUE(PumpUntil([&] { return TextOf(Sel(IDC_SEL_COUNT)) == L"有4行符合"; }, 3000));
}

TEST_F(SelectTest, EachButtonActsOnThePickedRowsAndTheTickButtonsAreUndone) {
    Start();
    ASSERT_NE(Open(), nullptr);
    const std::vector<bool> start = {true, false, false, true, false, false};
    SetTicks(start);
    Type(L"*.mkv");  // rows 0, 2, 4, 5
    ASSERT_EQ(Counted(), L"有4行符合");
    struct Case {
        UINT button;
        std::vector<bool> after;
        const wchar_t* strip;
    } cases[] = {
        {IDC_SEL_TICK, {true, false, true, true, true, true}, L"勾选了4行"},
        {IDC_SEL_UNTICK, {false, false, false, true, false, false}, L"取消勾选了4行"},
        {IDC_SEL_TICK_ONLY, {true, false, true, false, true, true}, L"只勾选了4行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(TextOf(Sel(c.button)));
        Click(c.button);
        EXPECT_EQ(TicksShown(List()), c.after);
        EXPECT_EQ(Strip(), c.strip);
        Written();
        EXPECT_EQ(KeptTicks(), c.after);
        // One step: Ctrl+Z brings the ticks back as they were.
        Command(IDM_UNDO);
        EXPECT_EQ(TicksShown(List()), start);
        EXPECT_EQ(Strip().rfind(L"撤销了勾选", 0), 0u) << Strip();
        Written();
        EXPECT_EQ(KeptTicks(), start);
        EXPECT_FALSE(form_->List().CanUndo());
    }
    // 选中: the picked rows selected and the first scrolled to; Del removes them.
    Click(IDC_SEL_INVERT);  // rows 1 and 3
    ASSERT_EQ(Counted(), L"有2行符合");
    Click(IDC_SEL_SELECT);
    EXPECT_EQ(SelectedRows(List()), (std::vector<int>{1, 3}));
    EXPECT_EQ(ListView_GetNextItem(List(), -1, LVNI_FOCUSED), 1);
    EXPECT_EQ(form_->List().SelectedRows(), (std::vector<std::uint32_t>{1, 3}));
    // Most rows picked (the other way of making the selection).
    Click(IDC_SEL_INVERT);
    ASSERT_EQ(Counted(), L"有4行符合");
    Click(IDC_SEL_SELECT);
    EXPECT_EQ(SelectedRows(List()), (std::vector<int>{0, 2, 4, 5}));
    EXPECT_EQ(form_->List().SelectedRows(), (std::vector<std::uint32_t>{0, 2, 4, 5}));
    Click(IDC_SEL_INVERT);
    ASSERT_EQ(Counted(), L"有2行符合");
    Click(IDC_SEL_SELECT);
    EXPECT_EQ(SelectedRows(List()), (std::vector<int>{1, 3}));
    Command(IDM_REMOVE_SELECTED);
    EXPECT_EQ(Strip(), L"删除了2行");
    EXPECT_EQ(ListView_GetItemCount(List()), 4);
    EXPECT_TRUE(PumpUntil([&] { return Counted() == L"有0行符合"; }, 3000));
}

TEST_F(SelectTest, EveryBulkTickCommandOfThePopupIsOneStepOfUndoAndOneBoxIsNone) {
    Start();
    form_->List().Model().SetStatus(1, LinkStatus::Failed);
    form_->List().Model().SetStatus(4, LinkStatus::FailedTimeout);
    const std::vector<bool> start = {true, false, true, false, false, true};
    SetTicks(start);
    struct Case {
        UINT command;
        std::vector<bool> after;
    } cases[] = {
        {IDM_TICK_ALL, {true, true, true, true, true, true}},
        {IDM_TICK_NONE, {false, false, false, false, false, false}},
        {IDM_INVERT, {false, true, false, true, true, false}},
        {IDM_TICK_FAILED, {false, true, false, false, true, false}},
        {IDM_TICK_NEW, {true, true, true, true, true, true}},  // nothing taken yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Command(c.command);
        EXPECT_EQ(TicksShown(List()), c.after);
        // Ctrl+Z with real keys.
        SetForegroundWindow(form_->Hwnd());
        SetFocus(List());
        Pump();
        Press({VK_CONTROL}, 'Z');
        EXPECT_EQ(TicksShown(List()), start);
        Written();
        EXPECT_EQ(KeptTicks(), start);
        EXPECT_FALSE(form_->List().CanUndo());
    }
    // A click on one row's box is no step.
    RECT box{};
    ListView_GetItemRect(List(), 1, &box, LVIR_BOUNDS);
    LVHITTESTINFO hit{};
    for (int x = box.left; x < box.left + 30; ++x) {
        hit.pt = POINT{x, (box.top + box.bottom) / 2};
        if (ListView_HitTest(List(), &hit) == 1 && (hit.flags & LVHT_ONITEMSTATEICON)) break;
    }
    ASSERT_TRUE(hit.flags & LVHT_ONITEMSTATEICON);
    const LPARAM at = MAKELPARAM(hit.pt.x, hit.pt.y);
    SendMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(List(), WM_LBUTTONUP, 0, at);
    Pump();
    EXPECT_TRUE(form_->List().Model().Ticked(1));
    EXPECT_FALSE(form_->List().CanUndo());
}

TEST_F(SelectTest, DuplicatesGoKeepingTheFirstOfEachFileAndComeBackWithCtrlZ) {
    Start(std::string(kRows) + "qvod://1003|cccc|第02集 again.mkv|\r\n");
    const std::wstring firstCopy = Cell(List(), 5, 0);
    Command(IDM_REMOVE_DUPLICATES);
    EXPECT_EQ(Strip(), L"删除了2个重复项");
    EXPECT_EQ(ListView_GetItemCount(List()), 5);
    EXPECT_EQ(Cell(List(), 0, 0), L"第01集.高清.mkv");
    Written();
    {
        LinkList kept;
        testing::ReplayKept(ReadBytes(KeptFile()), kept);
        EXPECT_EQ(kept.Count(), 5u);
    }
    Command(IDM_REMOVE_DUPLICATES);
    EXPECT_EQ(Strip(), L"没有重复项");
    Command(IDM_UNDO);
    EXPECT_EQ(ListView_GetItemCount(List()), 7);
    EXPECT_EQ(Cell(List(), 5, 0), firstCopy);
}

TEST_F(SelectTest, CtrlAInTheListSelectsEveryRow) {
    Start();
    SetForegroundWindow(form_->Hwnd());
    SetFocus(List());
    Pump();
    Press({VK_CONTROL}, 'A');
    EXPECT_EQ(SelectedRows(List()), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(form_->List().SelectedRows().size(), 6u);
    Press({}, VK_DELETE);
    EXPECT_EQ(ListView_GetItemCount(List()), 0);
}

TEST_F(SelectTest, LinksTakenBeforeAreToldApartAfterARestartAndForgottenWhenCleared) {
    Start();
    // A run marked two rows 成功 (the run itself: tests/win/mainjob_win_test.cpp).
    for (const std::size_t row : {0u, 2u}) {
        form_->List().Model().SetStatus(row, LinkStatus::Success);
        form_->Commands().RowDecided(row);
    }
    EXPECT_EQ(form_->Commands().Taken().Count(), 2u);
    const std::wstring record = KeptFolder() + L"\\TakenLinks.txt";
    EXPECT_NE(GetFileAttributesW(record.c_str()), INVALID_FILE_ATTRIBUTES);
    // The same page again with new links, one of the old under another name.
    Restart(
        "qvod://1001|aaaa|第01集 改名.mkv|\r\n"
        "qvod://3001|NEW1|第03集.mkv|\r\n"
        "qvod://1003|CCCC|第02集.高清.mkv|\r\n"
        "qvod://3002|NEW2|第04集.mkv|\r\n");
    EXPECT_NE(Strip().find(L"有2个链接以前下载过，可用“只选新链接”只勾选其余的"),
              std::wstring::npos)
        << Strip();
    form_->List().Model().TickAll();
    Command(IDM_TICK_NEW);
    EXPECT_EQ(TicksShown(List()), (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(Strip(), L"勾选了2个新链接，2个以前下载过");
    // A hand-over of one taken link and one new.
    {
        const std::wstring file =
            Utf8ToWide(dir_.Write("more.txt", "qvod://1002|BBBB|x|\r\nqvod://1001|AAAA|y|\r\n"));
        COPYDATASTRUCT data{kHandOverData, static_cast<DWORD>(file.size() * sizeof(wchar_t)),
                            const_cast<wchar_t*>(file.data())};
        SendMessageW(form_->Hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        Pump();
    }
    // Both added (the addresses differ); the second is a file taken before.
    EXPECT_EQ(Strip(), L"添加了2个链接；有1个链接以前下载过，可用“只选新链接”只勾选其余的");
    // 清除下载记录: No keeps them, Yes forgets them all, for good.
    std::wstring asked;
    {
        InsideModal no([&] {
            HWND box = testing::FindDialog(L"Tesmora");
            if (!box) return false;
            asked = TextOf(GetDlgItem(box, 0xFFFF));
            PostMessageW(box, WM_COMMAND, IDNO, 0);
            return true;
        });
        Command(IDM_CLEAR_TAKEN);
    }
    EXPECT_EQ(asked, L"确定要清除下载记录吗？");
    EXPECT_EQ(form_->Commands().Taken().Count(), 2u);
    {
        InsideModal yes([&] {
            HWND box = testing::FindDialog(L"Tesmora");
            if (!box) return false;
            PostMessageW(box, WM_COMMAND, IDYES, 0);
            return true;
        });
        Command(IDM_CLEAR_TAKEN);
    }
    EXPECT_EQ(form_->Commands().Taken().Count(), 0u);
    // Not a step of undo.
    Command(IDM_UNDO);
    EXPECT_EQ(form_->Commands().Taken().Count(), 0u);
    Restart("qvod://1001|aaaa|a|\r\n");
    EXPECT_EQ(Strip().find(L"以前下载过"), std::wstring::npos) << Strip();
    Command(IDM_TICK_NEW);
    EXPECT_EQ(Strip(), L"勾选了1个新链接，0个以前下载过");
}

TEST_F(SelectTest, ADropAndTheSmartImportsSayWhichLinksWereDownloadedBefore) {
    // Hashes as long as real ones: the smart import's filter passes them.
    Start("qvod://1001|AAAAAAAAAAAAAAAAAAAA|a|\r\nqvod://1002|BBBBBBBBBBBBBBBBBBBB|b|\r\n");
    for (const std::size_t row : {0u, 1u}) {
        form_->List().Model().SetStatus(row, LinkStatus::Success);
        form_->Commands().RowDecided(row);
    }
    const std::wstring said = L"可用“只选新链接”只勾选其余的";
    // A dropped file with one of them.
    {
        const std::wstring path = Utf8ToWide(dir_.Write(
            "dropped.txt", "qvod://1002|bbbbbbbbbbbbbbbbbbbb|b|\r\nqvod://7001|NEWNEWNEW|n|\r\n"));
        const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        auto* drop = static_cast<DROPFILES*>(GlobalLock(mem));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        std::copy(path.begin(), path.end(), reinterpret_cast<wchar_t*>(drop + 1));
        GlobalUnlock(mem);
        SendMessageW(form_->Hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);
        Pump();
    }
    ASSERT_EQ(ListView_GetItemCount(List()), 2);
    EXPECT_EQ(Strip(), L"有1个链接以前下载过，" + said);
    // 导入软件 and 全智能识别 in the smart-import window.
    auto add = std::make_unique<frmAdd>(form_->Hwnd(), form_->List());
    add->Show();
    Pump();
    SetWindowTextW(add->Text1(),
                   L"http://host/1001/AAAAAAAAAAAAAAAAAAAA/one.rmvb/ and "
                   L"http://host/1002/BBBBBBBBBBBBBBBBBBBB/two.rmvb/ and "
                   L"http://host/9/CCCCCCCCCCCCCCCCCCCC/c.rmvb/");
    SetWindowTextW(add->Combo1(), L"http://[*]/[A]/[B]/[C]/");
    std::wstring box;
    {
        InsideModal answer(AnswerBox(L"提示", box));
        SendMessageW(add->Hwnd(), WM_COMMAND, IDC_ADD_COMMAND3, 0);
    }
    ASSERT_EQ(ListView_GetItemCount(List()), 3);
    EXPECT_EQ(Strip(), L"有2个链接以前下载过，" + said);
    SetWindowTextW(add->Text1(),
                   L"qvod://1001|AAAAAAAAAAAAAAAAAAAA|x.rmvb| qvod://900|FEDCBA9876543210FEDC|y|");
    {
        InsideModal answer(AnswerBox(L"提示", box));
        SendMessageW(add->Hwnd(), WM_COMMAND, IDC_ADD_COMMAND4, 0);
    }
    ASSERT_EQ(ListView_GetItemCount(List()), 2);
    EXPECT_EQ(Strip(), L"有1个链接以前下载过，" + said);
    add.reset();
    // 打开... of a file with none of them has nothing of the kind to say.
    form_->ImportLinkFile(dir_.Write("none.txt", "qvod://5|NONENONE|z|\r\n"));
    EXPECT_EQ(form_->Commands().TakenNote(), "");
}

TEST_F(SelectTest, AtTheRecordsFirstStartTheRowsAlready成功CountAsTaken) {
    // A kept list from before the record existed, one row 成功.
    CreateDirectoryW(KeptFolder().c_str(), nullptr);
    testing::WriteBytes(KeptFile(), testing::KeptHeaderV1() +
                                        "row\t0\t成功\ta\tqvod://1|A|a|\t\n"
                                        "row\t0\t\tb\tqvod://2|B|b|\t\n");
    Start("");
    ASSERT_EQ(ListView_GetItemCount(List()), 2);
    EXPECT_TRUE(form_->Commands().Taken().Taken("qvod://1|a|other|"));
    EXPECT_FALSE(form_->Commands().Taken().Taken("qvod://2|B|b|"));
    Command(IDM_TICK_NEW);
    EXPECT_EQ(TicksShown(List()), (std::vector<bool>{false, true}));
}

TEST_F(SelectTest, KeepListZeroReadsAndWritesNoRecordOfLinksTaken) {
    SettingIniBesideProgram ini("[Setting]\r\nKeepList=0\r\n");
    Start();
    form_->List().Model().SetStatus(0, LinkStatus::Success);
    form_->Commands().RowDecided(0);
    // Known for this run (row 5 is the same file), written nowhere.
    Command(IDM_TICK_NEW);
    EXPECT_EQ(Strip(), L"勾选了4个新链接，2个以前下载过");
    form_.reset();
    EXPECT_EQ(GetFileAttributesW((KeptFolder() + L"\\TakenLinks.txt").c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(KeptFolder().c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tesmora
