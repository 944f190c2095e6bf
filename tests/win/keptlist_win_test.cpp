// The kept list in the main window, hosted in the test process: the list
// back after the window closes, damaged files, KeepList=0; removing rows
// (Del, the popup, several selected) and undoing every removal and
// replacement; a file handed over by a second start; a start with a file over
// a kept list. The test program's main gives it a kept folder of its own,
// emptied before each test (win_test_main.cpp).
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/frmmain.h"
#include "hosted_main.h"
#include "import/frmAdd.h"
#include "keep/KeptFiles.h"
#include "keep/KeptFormat.h"
#include "platform/Win32Text.h"
#include "win_test_util.h"
#include "wingui/MessagePump.h"

namespace tesmora {
namespace {

using testing::AnswerBox;
using testing::InsideModal;
using testing::KeptFile;
using testing::KeptFolder;
using testing::KeptHeaderV1;
using testing::Pump;
using testing::PumpUntil;
using testing::ReadBytes;
using testing::SettingIniBesideProgram;
using testing::TextOf;
using testing::WriteBytes;

// A row as the window shows it: name, address, status, tick ("1"/"0").
using Shown = std::vector<std::wstring>;

// Reads the control instead of the model, so a row changed in the model but not yet refreshed on
// screen would show up as a difference. Text past 511 characters is cut by the buffer.
std::vector<Shown> ShownRows(HWND list) {
    std::vector<Shown> rows;
    const int count = ListView_GetItemCount(list);
    for (int row = 0; row < count; ++row) {
        Shown shown;
        for (int column = 0; column < 3; ++column) {
            wchar_t text[512] = {};
            ListView_GetItemText(list, row, column, text, 512);
            shown.emplace_back(text);
        }
        shown.push_back(ListView_GetCheckState(list, row) ? L"1" : L"0");
        rows.push_back(shown);
    }
    return rows;
}

// The same rows as the kept file replays them, as a start now would show them.
std::vector<Shown> KeptRows() {
    LinkList list;
    testing::ReplayKept(ReadBytes(KeptFile()), list);
    std::vector<Shown> rows;
    for (std::size_t i = 0; i < list.Count(); ++i)
        rows.push_back({Utf8ToWide(list.Name(i)), Utf8ToWide(list.Address(i)),
                        Utf8ToWide(StatusText(list.SettledStatus(i))),
                        list.Ticked(i) ? L"1" : L"0"});
    return rows;
}

std::string Links(int from, int count) {
    std::string text;
    for (int i = from; i < from + count; ++i)
        text += "qvod://" + std::to_string(1000 + i) + "|HASH" + std::to_string(i) + "|第" +
                std::to_string(i) + "集.rmvb|\r\n";
    return text;
}

void DropFile(HWND window, const std::wstring& path) {
    // The two extra characters are the zero that ends the path and the second zero that ends the
    // list of paths. GMEM_ZEROINIT supplies both, so nothing writes them below.
    const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(mem));
    // The offset of the first path, counted from the start of the block; drop + 1 below is that
    // same place.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(path.begin(), path.end(), reinterpret_cast<wchar_t*>(drop + 1));
    GlobalUnlock(mem);
    // The block is not freed here: under the WM_DROPFILES convention the receiver releases it with
    // DragFinish. Because the message is sent and not posted, the handler has run when this
    // returns.
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);
}

void Press(std::initializer_list<WORD> held, WORD key) {
    testing::TypeChord(held, key);
    // Through the program's own translation (accelerators, dialog keys).
    testing::PumpFor(150, [] { DispatchPendingMessages(); });
}

class KeptListTest : public ::testing::Test {
  protected:
    void TearDown() override {
        form_.reset();
        Pump();
        kept::SetFaultHook(nullptr);
    }
    void Start(const std::wstring& arguments = L"") {
        form_ = testing::HostMainWindow(arguments);
        ASSERT_NE(form_, nullptr);
    }
    // Closes the window as the user does and starts it again.
    void Restart(const std::wstring& arguments = L"") {
        SendMessageW(form_->Hwnd(), WM_CLOSE, 0, 0);
        form_.reset();
        Pump();
        Start(arguments);
    }
    HWND List() const { return form_->List().Hwnd(); }
    std::wstring Strip() const { return TextOf(form_->LblResult()); }
    void Command(UINT id) { SendMessageW(form_->Hwnd(), WM_COMMAND, id, 0); }
    // Every change so far in the file.
    void Written() {
        ASSERT_NE(form_->Journal(), nullptr);
        form_->Journal()->WaitWritten();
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
    // A click on a row's name, with the keys held that flags names.
    void Click(int row, WPARAM flags = 0) {
        RECT r{};
        ListView_GetItemRect(List(), row, &r, LVIR_LABEL);
        const LPARAM at = MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2);
        SendMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON | flags, at);
        SendMessageW(List(), WM_LBUTTONUP, flags, at);
        Pump();
    }
    // The list with rows 0..n-1, row 1 成功, row 2 失败, row 0 and 2 ticked,
    // as a session leaves it.
    void StartWithRows(int n) {
        Start();
        form_->ImportLinkFile(dir_.Write("rows.txt", Links(0, n)));
        form_->List().Model().SetStatus(1, LinkStatus::Success);
        form_->List().Model().SetStatus(2, LinkStatus::Failed);
        form_->List().Model().SetTicked(0, true);
        form_->List().Model().SetTicked(2, true);
        form_->List().RefreshRow(0);
    }

    // The files in the kept folder.
    std::vector<std::wstring> KeptFiles() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((KeptFolder() + L"\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.emplace_back(found.cFileName);
        } while (FindNextFileW(find, &found));
        FindClose(find);
        return names;
    }
    void HandOver(const std::string& path) {
        const std::wstring file = Utf8ToWide(path);
        COPYDATASTRUCT data{kHandOverData, static_cast<DWORD>(file.size() * sizeof(wchar_t)),
                            const_cast<wchar_t*>(file.data())};
        SendMessageW(form_->Hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        Pump();
    }

    // Declared before form_ so that it is destroyed after it: the files outlive the window that
    // was given them.
    testing::TempDir dir_;
    std::unique_ptr<frmmain> form_;
};

TEST_F(KeptListTest, TheListComesBackAfterTheWindowClosesWithTicksAndStatuses) {
    StartWithRows(5);
    EXPECT_EQ(form_->KeptAtStart().state, KeptStart::State::New);
    const auto before = ShownRows(List());
    Restart();
    EXPECT_EQ(form_->KeptAtStart().state, KeptStart::State::Restored);
    EXPECT_EQ(ShownRows(List()), before);
    EXPECT_EQ(testing::HeaderText(List()), L"名称(5)");
    EXPECT_EQ(Strip(), L"欢迎使用柘澜qvod批量下载器。");
    // The file is text a person can read: UTF-8, one line a row.
    const std::string bytes = ReadBytes(KeptFile());
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("\nrow\t0\t\t=\tqvod://1000|HASH0|第0集.rmvb|\t\t"), std::string::npos);
    EXPECT_NE(bytes.find("\nstatus\t1\t成功\t"), std::string::npos);
}

TEST_F(KeptListTest, KeepListZeroReadsAndWritesNothing) {
    // A kept list from before, which must stay as it is.
    CreateDirectoryW(KeptFolder().c_str(), nullptr);
    std::string kept = KeptHeaderV1();
    kept += "row\t1\t成功\ta\tqvod://1|A|a|\t\n";
    WriteBytes(KeptFile(), kept);
    {
        SettingIniBesideProgram ini("[Setting]\r\nKeepList=0\r\n");
        Start();
        EXPECT_EQ(form_->Journal(), nullptr);
        EXPECT_EQ(ListView_GetItemCount(List()), 0);
        form_->ImportLinkFile(dir_.Write("rows.txt", Links(0, 3)));
        form_->List().Model().SetStatus(0, LinkStatus::Success);
        Restart();
        EXPECT_EQ(ListView_GetItemCount(List()), 0);
        form_.reset();
    }
    EXPECT_EQ(ReadBytes(KeptFile()), kept);
    // Nothing is made either where nothing was.
    DeleteFileW(KeptFile().c_str());
    RemoveDirectoryW(KeptFolder().c_str());
    {
        SettingIniBesideProgram ini("[Setting]\r\nKeepList=0\r\n");
        Start();
        form_->ImportLinkFile(dir_.Write("rows.txt", Links(0, 3)));
        form_.reset();
    }
    EXPECT_EQ(GetFileAttributesW(KeptFolder().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(KeptListTest, ADamagedKeptFileOfEachKindGivesEveryReadableRowAndSaysWhereItWent) {
    const std::string header = KeptHeaderV1();
    const std::string rows =
        "row\t1\t成功\ta.avi\tqvod://1|A|a.avi|\t\n"
        "row\t0\t失败\tb.avi\tqvod://2|B|b.avi|\t=\n";
    struct Case {
        const char* what;
        std::string bytes;
        int rows;
        std::wstring said;  // before the path
    } cases[] = {
        {"torn last record", header + rows + "row\t0\t\tc.avi\tqvod://3|C", 2,
         L"上次的列表有1行无法读取，已另存为"},
        {"garbage", header + "\x01\x02\x03\n" + rows + "xyz\n", 2,
         L"上次的列表有2行无法读取，已另存为"},
        {"a newer format", "\xEF\xBB\xBFTesmora kept list 3\n" + rows + "move\t0\t1\n", 2,
         L"上次的列表有2行无法读取，已另存为"},
        {"unreadable", "", 0, L"上次的列表无法读取，已另存为"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form_.reset();
        CreateDirectoryW(KeptFolder().c_str(), nullptr);
        if (c.bytes.empty()) {
            // A folder where the file belongs: it cannot be opened at all.
            CreateDirectoryW(KeptFile().c_str(), nullptr);
        } else {
            WriteBytes(KeptFile(), c.bytes);
        }
        Start();
        ASSERT_EQ(ListView_GetItemCount(List()), c.rows);
        if (c.rows) {
            EXPECT_EQ(ShownRows(List())[0], (Shown{L"a.avi", L"qvod://1|A|a.avi|", L"成功", L"1"}));
            EXPECT_EQ(ShownRows(List())[1], (Shown{L"b.avi", L"qvod://2|B|b.avi|", L"失败", L"0"}));
        }
        const std::wstring strip = Strip();
        ASSERT_EQ(strip.rfind(c.said, 0), 0u) << WideToUtf8(strip);
        const std::wstring aside = strip.substr(c.said.size());
        EXPECT_EQ(aside.rfind(KeptFolder() + L"\\", 0), 0u) << WideToUtf8(aside);
        if (!c.bytes.empty()) {
            EXPECT_EQ(ReadBytes(aside), c.bytes);
        }
        // The window works, and keeps what it does from now on.
        form_->PasteLinks("qvod://5|PASTEDHASH5|x.avi|");
        form_->List().Model().SetStatus(0, LinkStatus::FailedTimeout);
        Written();
        Restart();
        EXPECT_EQ(form_->KeptAtStart().state, KeptStart::State::Restored);
        EXPECT_EQ(Strip(), L"欢迎使用柘澜qvod批量下载器。");
        form_.reset();
        // The next case starts from an empty kept folder.
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((KeptFolder() + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring path = KeptFolder() + L"\\" + found.cFileName;
                if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
    }
}

TEST_F(KeptListTest, AKeptFolderThatCannotBeUsedLeavesAWorkingWindowThatSaysSo) {
    // %APPDATA% under a file: the folder can be neither made nor read.
    wchar_t saved[MAX_PATH];
    GetEnvironmentVariableW(L"APPDATA", saved, MAX_PATH);
    const std::string blocker = dir_.Write("blocker", "a file");
    // The variable belongs to the whole process, so it is put back straight after the start and
    // before the first check. Later tests then find the real value even if a check here fails.
    SetEnvironmentVariableW(L"APPDATA", Utf8ToWide(blocker).c_str());
    Start();
    SetEnvironmentVariableW(L"APPDATA", saved);
    EXPECT_EQ(form_->Journal(), nullptr);
    const std::wstring strip = Strip();
    // The message names the exact folder that was tried; the part after the full-width colon is
    // left unchecked.
    EXPECT_EQ(strip.rfind(L"保存列表的文件夹无法使用（" + Utf8ToWide(blocker) + L"\\Tesmora：", 0),
              0u)
        << WideToUtf8(strip);
    EXPECT_NE(strip.find(L"这次的列表不会保存"), std::wstring::npos);
    // With no journal the list must still accept rows; it just is not saved.
    form_->ImportLinkFile(dir_.Write("rows.txt", Links(0, 2)));
    EXPECT_EQ(ListView_GetItemCount(List()), 2);
}

TEST_F(KeptListTest, ThePopupHasTheRemovalItemsAfterPasteAndEachIsOffWhenItCannotAct) {
    Start();
    const auto& expected = testing::kListPopup;
    HMENU popup = form_->PopupMenu();
    ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(std::size(expected)));
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        wchar_t text[64] = {};
        GetMenuStringW(popup, i, text, 64, MF_BYPOSITION);
        // Compares position by position, so a moved item fails as well as a renamed one.
        EXPECT_STREQ(text, expected[i]) << i;
    }
    auto enabled = [&](UINT id) {
        // The window sets the items' state when it is told the popup is about to open, so that
        // message goes out before each reading; otherwise the state would be from an earlier
        // moment.
        SendMessageW(form_->Hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        return !(GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED);
    };
    // An empty list: nothing to remove, nothing to undo.
    for (const UINT id : {IDM_REMOVE_SELECTED, IDM_REMOVE_SUCCEEDED, IDM_CLEAR_LIST, IDM_UNDO})
        EXPECT_FALSE(enabled(id)) << id;
    // Freshly imported rows are neither selected nor successful, so just clearing the list becomes
    // possible.
    form_->ImportLinkFile(dir_.Write("rows.txt", Links(0, 3)));
    EXPECT_FALSE(enabled(IDM_REMOVE_SELECTED));
    EXPECT_FALSE(enabled(IDM_REMOVE_SUCCEEDED));
    EXPECT_TRUE(enabled(IDM_CLEAR_LIST));
    Select({1});
    form_->List().Model().SetStatus(2, LinkStatus::Success);
    EXPECT_TRUE(enabled(IDM_REMOVE_SELECTED));
    EXPECT_TRUE(enabled(IDM_REMOVE_SUCCEEDED));
    // Importing into an empty list, selecting a row and changing a status are not steps to undo.
    // The removal that follows is.
    EXPECT_FALSE(enabled(IDM_UNDO));
    Command(IDM_REMOVE_SELECTED);
    EXPECT_TRUE(enabled(IDM_UNDO));
}

TEST_F(KeptListTest, SeveralRowsAreSelectedWithShiftAndCtrlAndDelRemovesThemAll) {
    StartWithRows(8);
    SetForegroundWindow(form_->Hwnd());
    // Press sends real keys, which go to the focused control; without this, Shift+Down and Del
    // would not reach the list.
    SetFocus(List());
    Pump();
    // The plain click sets the anchor, the Shift click extends from it to row 3, and the Ctrl
    // click adds row 6 without dropping the others.
    Click(1);
    Click(3, MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3}));
    Click(6, MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 6}));
    // Shift+Down from row 6, with real keys.
    Click(5);
    Press({VK_SHIFT}, VK_DOWN);
    Press({VK_SHIFT}, VK_DOWN);
    EXPECT_EQ(Selected(), (std::vector<int>{5, 6, 7}));
    Click(1);
    Click(3, MK_SHIFT);
    Click(6, MK_CONTROL);
    // A right-click on a selected row keeps the selection for the popup; on
    // another row, that row alone is selected.
    auto rightClick = [&](int row) {
        RECT r{};
        ListView_GetItemRect(List(), row, &r, LVIR_LABEL);
        // An open popup menu runs a message loop of its own and would wait for a choice. This
        // closes it from inside that loop, so the test can go on.
        InsideModal closeMenu([] {
            EndMenu();
            return true;
        });
        SendMessageW(List(), WM_RBUTTONDOWN, MK_RBUTTON,
                     MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2));
    };
    rightClick(2);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 6}));
    rightClick(4);
    EXPECT_EQ(Selected(), (std::vector<int>{4}));
    Click(1);
    Click(3, MK_SHIFT);
    Click(6, MK_CONTROL);
    const auto before = ShownRows(List());
    Press({}, VK_DELETE);
    EXPECT_EQ(Strip(), L"删除了4行");
    EXPECT_EQ(testing::HeaderText(List()), L"名称(4)");
    // Rows 1, 2, 3 and 6 of the eight are gone, which leaves 0, 4, 5 and 7 in their old order.
    EXPECT_EQ(ShownRows(List()), (std::vector<Shown>{before[0], before[4], before[5], before[7]}));
    EXPECT_TRUE(Selected().empty());
    Written();
    EXPECT_EQ(KeptRows(), ShownRows(List()));
    // Del with nothing selected does nothing and says nothing.
    Press({}, VK_DELETE);
    EXPECT_EQ(ListView_GetItemCount(List()), 4);
    // The text of the first removal is still there: a Del without a selection must not replace it
    // with "0 rows" or the like.
    EXPECT_EQ(Strip(), L"删除了4行");
}

TEST_F(KeptListTest, EachRemovalIsUndoneWithCtrlZOrThePopupRowsBackAtTheirPlaces) {
    StartWithRows(6);
    // Rows 1 and 4 are now the successful ones. Removing 0 and 5 leaves 1 to 4; removing the
    // successful ones then leaves 2 and 3, so the second removal takes rows from both ends of what
    // is left.
    form_->List().Model().SetStatus(4, LinkStatus::Success);
    const auto start = ShownRows(List());
    // The three removals.
    Select({0, 5});
    Command(IDM_REMOVE_SELECTED);
    EXPECT_EQ(Strip(), L"删除了2行");
    const auto afterSelected = ShownRows(List());
    Command(IDM_REMOVE_SUCCEEDED);
    EXPECT_EQ(Strip(), L"清除了2个成功项");
    EXPECT_EQ(ShownRows(List()), (std::vector<Shown>{start[2], start[3]}));
    const auto afterSucceeded = ShownRows(List());
    // A link pasted meanwhile stays at the end when the removal is undone.
    form_->PasteLinks("qvod://77|PASTEDHASH7|p.avi|");
    // Three rows: 2, 3 and the pasted one. Pasting is not an undo step itself, so the three undos
    // below match the three removals.
    const auto pasted = ShownRows(List());
    Command(IDM_CLEAR_LIST);
    EXPECT_EQ(Strip(), L"清空了列表");
    EXPECT_EQ(ListView_GetItemCount(List()), 0);
    EXPECT_EQ(testing::HeaderText(List()), L"名称(0)");
    Written();
    EXPECT_TRUE(KeptRows().empty());

    // Undone newest first: Ctrl+Z with real keys, then the popup's 撤销.
    SetForegroundWindow(form_->Hwnd());
    Pump();
    Press({VK_CONTROL}, 'Z');
    EXPECT_EQ(ShownRows(List()), pasted);
    EXPECT_EQ(Strip(), L"撤销了删除，恢复了3行");
    // Brings back rows 1 and 4 around 2 and 3, with the pasted link still last.
    Command(IDM_UNDO);
    auto expected = start;
    // Index 5 goes before index 0; the other way round, the first erase would shift the row meant
    // by 5.
    expected.erase(expected.begin() + 5);
    expected.erase(expected.begin());
    expected.push_back(pasted.back());
    EXPECT_EQ(ShownRows(List()), expected);
    Command(IDM_UNDO);
    expected = start;
    expected.push_back(pasted.back());
    EXPECT_EQ(ShownRows(List()), expected);
    EXPECT_EQ(testing::HeaderText(List()), L"名称(7)");
    // The kept list follows undo.
    Written();
    EXPECT_EQ(KeptRows(), expected);
    // A fourth undo finds nothing: it reports that and leaves the list alone.
    Command(IDM_UNDO);
    EXPECT_EQ(Strip(), L"没有可撤销的操作");
    EXPECT_EQ(ShownRows(List()), expected);
    Restart();
    EXPECT_EQ(ShownRows(List()), expected);
    (void)afterSelected;
    (void)afterSucceeded;
}

TEST_F(KeptListTest, EveryKindOfReplacementIsUndoneAndTenStepsAtLeastAreKept) {
    StartWithRows(3);
    // lists[k] is the list as it stood before replacement k, so the result of the last import is
    // not recorded. Twelve entries answer to twelve undos.
    std::vector<std::vector<Shown>> lists = {ShownRows(List())};
    // 打开 (an import), a dropped file, 导入软件 and 全智能识别.
    form_->ImportLinkFile(dir_.Write("opened.txt", Links(10, 2)));
    lists.push_back(ShownRows(List()));
    DropFile(form_->Hwnd(), Utf8ToWide(dir_.Write("dropped.txt", Links(20, 4))));
    lists.push_back(ShownRows(List()));
    auto add = std::make_unique<frmAdd>(form_->Hwnd(), form_->List());
    add->Show();
    Pump();
    SetWindowTextW(add->Text1(),
                   L"http://host/700/ABCDEF0123456789ABCD/one.rmvb/ and "
                   L"http://host/800/ABCDEF0123456789ABCE/two.rmvb/");
    // The pattern takes the two addresses out of the surrounding text, which should give two rows.
    SetWindowTextW(add->Combo1(), L"http://[*]/[A]/[B]/[C]/");
    std::wstring said;
    {
        // The command shows a message box before it returns. The answer must be in place
        // beforehand, or the send would wait for a click.
        InsideModal answer(AnswerBox(L"提示", said));
        SendMessageW(add->Hwnd(), WM_COMMAND, IDC_ADD_COMMAND3, 0);
    }
    ASSERT_EQ(ListView_GetItemCount(List()), 2);
    lists.push_back(ShownRows(List()));
    SetWindowTextW(add->Text1(), L"qvod://900|FEDCBA9876543210FEDC|show03.rmvb|");
    {
        InsideModal answer(AnswerBox(L"提示", said));
        SendMessageW(add->Hwnd(), WM_COMMAND, IDC_ADD_COMMAND4, 0);
    }
    ASSERT_EQ(ListView_GetItemCount(List()), 1);
    add.reset();
    // Eight more, for twelve steps in all.
    for (int i = 0; i < 8; ++i) {
        // Taken before the import, so the first round records the one-row list left by the
        // recognition above. The imports then grow from one row to eight, which makes a skipped or
        // repeated step visible.
        lists.push_back(ShownRows(List()));
        form_->ImportLinkFile(dir_.Write("more.txt", Links(100 + i * 3, i + 1)));
    }
    // Walks back from the newest entry; the ASSERT stops at the first wrong list, since later
    // undos would be off as well.
    for (int i = static_cast<int>(lists.size()) - 1; i >= 0; --i) {
        Command(IDM_UNDO);
        ASSERT_EQ(ShownRows(List()), lists[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(Strip(), L"撤销了替换，恢复了" +
                               std::to_wstring(lists[static_cast<std::size_t>(i)].size()) + L"行");
    }
    Written();
    EXPECT_EQ(KeptRows(), lists[0]);
    Restart();
    EXPECT_EQ(ShownRows(List()), lists[0]);
}

TEST_F(KeptListTest, DuringARunRemovalAndUndoAreOff) {
    StartWithRows(3);
    form_->List().TickAll();
    Select({0});
    form_->ImportLinkFile(dir_.Write("rows.txt", Links(0, 3)));  // a step to undo
    // The import replaced the rows, so ticks and selection have to be set again. With two rows
    // selected, the removal commands would have something to act on if they were not blocked.
    form_->List().TickAll();
    Select({0, 1});
    HMENU popup = form_->PopupMenu();
    bool checked = false;
    std::wstring summary;
    {
        // Between two polls of the player (there is none here, so each row
        // is decided at its first poll, 800 ms after its hand-over).
        InsideModal during([&] {
            // The callback runs repeatedly while the run is under way; `checked` lets the tests
            // inside happen once, at a moment when the list is disabled.
            if (!checked && form_->Running() && !IsWindowEnabled(List())) {
                SendMessageW(form_->Hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
                for (const UINT id :
                     {IDM_REMOVE_SELECTED, IDM_REMOVE_SUCCEEDED, IDM_CLEAR_LIST, IDM_UNDO})
                    EXPECT_TRUE(GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED) << id;
                // Grey items do not stop a command that is sent directly, so this tests that the
                // handlers themselves refuse during a run.
                for (const UINT id :
                     {IDM_REMOVE_SELECTED, IDM_REMOVE_SUCCEEDED, IDM_CLEAR_LIST, IDM_UNDO})
                    SendMessageW(form_->Hwnd(), WM_COMMAND, id, 0);
                EXPECT_EQ(ListView_GetItemCount(List()), 3);
                checked = true;
            }
            // After the checks, the same callback has to answer the summary box at the end of the
            // run.
            return AnswerBox(L"提示", summary)();
        });
        Command(IDC_COMMAND2);
    }
    // Without this the test would pass even if the callback had found no moment during the run to
    // check.
    EXPECT_TRUE(checked);
    EXPECT_EQ(ListView_GetItemCount(List()), 3);
    // The row count alone cannot reveal an undo, because the replaced list also had three rows.
    // The step must still be there to take back.
    EXPECT_TRUE(form_->List().CanUndo());
}

TEST_F(KeptListTest, AFileHandedOverAddsOnlyItsNewLinksTickedAndNeverReplaces) {
    StartWithRows(3);
    const auto before = ShownRows(List());
    // The file holds 2, 3, 4 and 4 again. Link 2 is in the list already and the second 4 repeats
    // the first, so two links are new: 3 and 4.
    const std::wstring file = Utf8ToWide(dir_.Write("more.txt", Links(2, 3) + Links(4, 1)));
    // The size is in bytes and leaves out the ending zero, so the receiver has to go by the length
    // and not look for a terminator.
    COPYDATASTRUCT data{kHandOverData, static_cast<DWORD>(file.size() * sizeof(wchar_t)),
                        const_cast<wchar_t*>(file.data())};
    EXPECT_EQ(SendMessageW(form_->Hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), TRUE);
    Pump();
    EXPECT_EQ(Strip(), L"添加了2个链接");
    const auto after = ShownRows(List());
    ASSERT_EQ(after.size(), 5u);
    // The old rows keep their statuses and ticks too, including row 2, whose link came again in
    // the file.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i], before[i]);
    EXPECT_EQ(after[3], (Shown{L"第3集.rmvb", L"qvod://1003|HASH3|第3集.rmvb|", L"", L"1"}));
    EXPECT_EQ(after[4][3], L"1");
    // No file: the window only comes to the front; the list is as it was.
    COPYDATASTRUCT none{kHandOverData, 0, nullptr};
    EXPECT_EQ(SendMessageW(form_->Hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&none)), TRUE);
    Pump();
    EXPECT_EQ(ShownRows(List()), after);
    EXPECT_EQ(GetForegroundWindow(), form_->Hwnd());
    // Other copied data is not a hand-over.
    COPYDATASTRUCT other{1, static_cast<DWORD>(file.size() * sizeof(wchar_t)),
                         const_cast<wchar_t*>(file.data())};
    // The same path under another dwData value: the window must tell by that number and answer
    // FALSE.
    EXPECT_EQ(SendMessageW(form_->Hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&other)), FALSE);
}

TEST_F(KeptListTest, AStartWithAFileOverAKeptListIsUndoneWithCtrlZ) {
    StartWithRows(4);
    const auto kept = ShownRows(List());
    const std::wstring file = Utf8ToWide(dir_.Write("file.txt", Links(50, 2)));
    // The file is passed as the start's argument while four rows are in the kept list, so the
    // start replaces a list that was not empty.
    Restart(file);
    // The file's rows, all ticked, and a word on how to get the list back.
    const auto fromFile = ShownRows(List());
    ASSERT_EQ(fromFile.size(), 2u);
    EXPECT_EQ(fromFile[0][1], L"qvod://1050|HASH50|第50集.rmvb|");
    for (const auto& row : fromFile) EXPECT_EQ(row[3], L"1");
    EXPECT_EQ(Strip(), L"已载入文件；按Ctrl+Z可恢复上次的列表");
    SetForegroundWindow(form_->Hwnd());
    Pump();
    // The step to undo was made during the start itself, before the user did anything in this
    // window.
    Press({VK_CONTROL}, 'Z');
    EXPECT_EQ(ShownRows(List()), kept);
    // Started without a file this time, so the rows can come only from the kept list, which must
    // have followed the undo.
    Restart();
    EXPECT_EQ(ShownRows(List()), kept);
    EXPECT_EQ(Strip(), L"欢迎使用柘澜qvod批量下载器。");
}

TEST_F(KeptListTest, AStartWithAFileOverNothingKeptIsAsBefore) {
    // An empty kept list.
    Start(Utf8ToWide(dir_.Write("file.txt", Links(50, 2))));
    EXPECT_EQ(ListView_GetItemCount(List()), 2);
    EXPECT_EQ(Strip(), L"欢迎使用柘澜qvod批量下载器。");
    // Nothing was replaced, so there is no step to undo and no hint about Ctrl+Z in the strip.
    EXPECT_FALSE(form_->List().CanUndo());
    form_.reset();
    // Keeping off, over rows kept from before.
    StartWithRows(3);
    form_.reset();
    // Set after the first window is gone, so that the three rows were kept as usual and just the
    // next start has keeping off.
    SettingIniBesideProgram ini("[Setting]\r\nKeepList=0\r\n");
    Start(Utf8ToWide(dir_.Write("file.txt", Links(50, 2))));
    EXPECT_EQ(ListView_GetItemCount(List()), 2);
    EXPECT_EQ(Strip(), L"欢迎使用柘澜qvod批量下载器。");
    // The kept rows were not read, so the file's rows replaced an empty list, as in the first
    // half.
    EXPECT_FALSE(form_->List().CanUndo());
}

// A kept file that can be read but not written (held open by another program
// that lets others only read it) is shown, left as it is, and the strip says
// that this time's changes are not kept, and why. (A read-only file and a
// folder that cannot be written are the native tests' cases: Wine lets the
// user these tests run as write to both.)
TEST_F(KeptListTest, AKeptFileThatCanOnlyBeReadIsShownAndTheStripSaysChangesAreNotKept) {
    StartWithRows(3);
    const auto rows = ShownRows(List());
    SendMessageW(form_->Hwnd(), WM_CLOSE, 0, 0);
    form_.reset();
    Pump();
    const std::string bytes = ReadBytes(KeptFile());
    const struct {
        const char* what;
        std::function<HANDLE()> lock;
        std::function<void(HANDLE)> unlock;
    } cases[] = {
        {"held by a program that shares it only for reading",
         [] {
             return CreateFileW(KeptFile().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         },
         [](HANDLE h) { CloseHandle(h); }},
        // Another copy of the program, say.
        {"held for writing by a program that lets others read it",
         [] {
             return CreateFileW(KeptFile().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         },
         [](HANDLE h) { CloseHandle(h); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HANDLE held = c.lock();
        Start();
        EXPECT_EQ(form_->Journal(), nullptr);
        EXPECT_EQ(form_->KeptAtStart().state, KeptStart::State::ReadOnly);
        EXPECT_EQ(ShownRows(List()), rows);
        const std::wstring strip = Strip();
        const std::wstring said = L"上次的列表已载入，但这次的改动不会保存（" + KeptFile() + L"：";
        EXPECT_EQ(strip.rfind(said, 0), 0u) << WideToUtf8(strip);
        EXPECT_GT(strip.size(), said.size() + 1) << "no reason given";
        EXPECT_EQ(strip.back(), L'）');
        // The window works; what it does is not written.
        form_->PasteLinks("qvod://5|PASTEDHASH5|x.avi|");
        EXPECT_EQ(ListView_GetItemCount(List()), 4);
        SendMessageW(form_->Hwnd(), WM_CLOSE, 0, 0);
        form_.reset();
        Pump();
        c.unlock(held);
        EXPECT_EQ(ReadBytes(KeptFile()), bytes);
        // Nothing beside them (the record of links taken was made at the
        // first start, when the folder could be written).
        EXPECT_EQ(KeptFiles(), (std::vector<std::wstring>{L"KeptList.txt", L"TakenLinks.txt"}));
    }
}

// A write that fails (a full disk) is in the strip with its reason until
// writing works again; then the strip says the list is kept again.
TEST_F(KeptListTest, AFailedWriteIsInTheStripUntilWritingWorksAgain) {
    StartWithRows(3);
    Written();
    auto full = std::make_shared<std::atomic<bool>>(true);
    const std::string file = WideToUtf8(KeptFile());
    kept::SetFaultHook([full, file](kept::FileOp op, const std::string& path) -> std::string {
        return *full && op == kept::FileOp::Append && path == file ? "磁盘空间不足。" : "";
    });
    // A decided status is written at once: the failure is there now.
    form_->List().Model().SetStatus(0, LinkStatus::Success);
    form_->List().RefreshRow(0);
    Pump();
    const std::wstring failure = L"无法保存列表：无法写入" + KeptFile() + L"：磁盘空间不足。";
    EXPECT_EQ(Strip(), failure);
    *full = false;
    // The window's timer has the file rewritten a few seconds later.
    EXPECT_TRUE(PumpUntil([&] { return Strip() != failure; }, 60000));
    EXPECT_EQ(Strip(), L"列表已恢复保存");
    Written();
    EXPECT_EQ(KeptRows(), ShownRows(List()));
}

// A hand-over's word goes after a start's word on getting the kept list
// back, which still holds.
TEST_F(KeptListTest, AHandOverAfterAStartWithAFileKeepsTheWordOnCtrlZ) {
    StartWithRows(4);
    Restart(Utf8ToWide(dir_.Write("file.txt", Links(50, 2))));
    const std::wstring start = L"已载入文件；按Ctrl+Z可恢复上次的列表";
    EXPECT_EQ(Strip(), start);
    HandOver(dir_.Write("more.txt", Links(50, 1) + Links(60, 2)));
    EXPECT_EQ(Strip(), start + L"；添加了2个链接");
    HandOver(dir_.Write("again.txt", Links(70, 1)));
    EXPECT_EQ(Strip(), start + L"；添加了1个链接");
    // Once something else was said, a hand-over says only its own word.
    form_->PasteLinks("qvod://5|PASTEDHASH5|x.avi|");
    HandOver(dir_.Write("last.txt", Links(80, 1)));
    EXPECT_EQ(Strip(), L"添加了1个链接");
    // And Ctrl+Z still brings the kept list back.
    EXPECT_EQ(form_->List().Undo().kind, ListHistory::Undone::Kind::Replacement);
    EXPECT_EQ(ListView_GetItemCount(List()), 4);
}

}  // namespace
}  // namespace tesmora
