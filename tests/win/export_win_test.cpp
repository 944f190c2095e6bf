// Keeping the list and retrying the failures, on real windows: 导出列表...
// through the save dialog (its caption, its overwrite question, a write that
// fails), the file it writes read back by 打开..., and 只选失败项 chosen
// from the list's popup. The main window is hosted in the test process.
#include <windows.h>
#include <gtest/gtest.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frmmain.h"
#include "hosted_main.h"
#include "platform/SaveFile.h"
#include "platform/Win32Text.h"
#include "skin/MSkinner.h"
#include "win_test_util.h"

using tesmora::testing::FindDialog;
using tesmora::testing::InsideModal;
using tesmora::testing::Pump;
using tesmora::testing::PumpFor;
using tesmora::testing::PumpUntil;
using tesmora::testing::TextOf;

namespace tesmora {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

using testing::MenuText;

std::string ReadBytes(const std::string& path, bool* exists = nullptr) {
    HANDLE h = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (exists) *exists = h != INVALID_HANDLE_VALUE;
    std::string bytes;
    if (h == INVALID_HANDLE_VALUE) return bytes;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
    CloseHandle(h);
    return bytes;
}

// The names of the files in a folder.
std::vector<std::wstring> FilesIn(const std::string& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((Utf8ToWide(folder) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// Stand-ins for ReplaceFileW stopping half-way, as it can on Windows: the
// old file already gone from its name, the new one still under its
// temporary name. No file system under test does that on demand.
std::wstring FolderOf(const wchar_t* path) {
    const std::wstring p(path);
    return p.substr(0, p.find_last_of(L'\\'));
}
// ERROR_UNABLE_TO_MOVE_REPLACEMENT: the old file deleted.
BOOL DeletedThenStopped(const wchar_t* replaced, const wchar_t*) {
    DeleteFileW(replaced);
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    return FALSE;
}
// ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the old file moved aside.
BOOL MovedAsideThenStopped(const wchar_t* replaced, const wchar_t*) {
    MoveFileW(replaced, (FolderOf(replaced) + L"\\aside.old").c_str());
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
    return FALSE;
}
// The old file deleted, and its name taken at once (here by a folder): the
// new file cannot be moved there either.
BOOL DeletedAndTakenThenStopped(const wchar_t* replaced, const wchar_t*) {
    DeleteFileW(replaced);
    CreateDirectoryW(replaced, nullptr);
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    return FALSE;
}
// Refused before anything moved.
BOOL RefusedAtOnce(const wchar_t*, const wchar_t*) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
}

// One of them in place of ReplaceFileW for as long as this lives.
class ReplaceStepInPlace {
  public:
    explicit ReplaceStepInPlace(ReplaceFileStep step) : before_(SetReplaceFileStep(step)) {}
    ~ReplaceStepInPlace() { SetReplaceFileStep(before_); }
    ReplaceStepInPlace(const ReplaceStepInPlace&) = delete;
    ReplaceStepInPlace& operator=(const ReplaceStepInPlace&) = delete;

  private:
    ReplaceFileStep before_;
};

// A visible dialog of this thread with a Yes button: the save dialog's
// question before it replaces a file.
HWND FindQuestion() {
    return testing::FindDialogWhere([](HWND w) { return GetDlgItem(w, IDYES) != nullptr; });
}

// The save dialog as the export shows it: the first visible dialog whose
// caption begins with 导出列表, and no question box.
HWND FindSaveDialog() {
    return testing::FindDialogWhere(
        [](HWND w) { return !GetDlgItem(w, IDYES) && TextOf(w).rfind(L"导出列表", 0) == 0; });
}

// What one export went through, seen from inside its modal loops.
struct Seen {
    std::wstring dialogTitle;
    std::vector<std::wstring> questions;  // texts of the overwrite questions
    std::wstring message;                 // the box that ends the export, if any
    bool dialogShown = false;
};

// How the test answers the export's dialogs, one step after the other: the
// name typed into the save dialog, then for each overwrite question Yes or
// No (after No the dialog is still open: it is cancelled), then the final
// box is noted and closed.
struct Answers {
    std::wstring name;
    std::vector<bool> overwrite;
};

class ExportTest : public ::testing::Test {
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
    LinkList& Model() { return form_->List().Model(); }
    std::wstring Path(const std::string& name) { return Utf8ToWide(dir_.Path() + "\\" + name); }

    // Chooses 导出列表... and answers what it shows.
    Seen Export(const Answers& answers) {
        Seen seen;
        std::size_t question = 0;
        enum { Dialog, Saving, Done } phase = Dialog;
        {
            InsideModal script([&] {
                if (phase == Dialog) {
                    HWND dialog = FindSaveDialog();
                    if (!dialog) return false;
                    seen.dialogShown = true;
                    seen.dialogTitle = TextOf(dialog);
                    // The file name box: cmb13 in the explorer dialog, edt1 in older ones.
                    if (!SetDlgItemTextW(dialog, 0x47c, answers.name.c_str()))
                        SetDlgItemTextW(dialog, 0x480, answers.name.c_str());
                    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                    phase = Saving;
                    return false;
                }
                if (HWND box = FindQuestion()) {
                    seen.questions.push_back(TextOf(GetDlgItem(box, 0xFFFF)));
                    const bool yes =
                        question < answers.overwrite.size() && answers.overwrite[question];
                    ++question;
                    PostMessageW(box, WM_COMMAND, yes ? IDYES : IDNO, 0);
                    if (!yes) {
                        // The dialog stays for another name: the test gives up.
                        PumpUntil([box] { return !IsWindowVisible(box); }, 2000);
                        if (HWND dialog = FindSaveDialog())
                            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                        phase = Done;
                        return true;
                    }
                    return false;
                }
                if (HWND box = FindDialog(L"Tesmora")) {
                    seen.message = TextOf(GetDlgItem(box, 0xFFFF));
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                    phase = Done;
                    return true;
                }
                return false;
            });
            Command(IDM_EXPORT_LIST);
            Pump();
        }
        return seen;
    }

    testing::TempDir dir_;
    std::unique_ptr<frmmain> form_;
};

TEST_F(ExportTest, MenusHoldTheNewItemsAndKeepEveryOtherWhereItWas) {
    Start();
    HMENU file = GetSubMenu(GetMenu(form_->Hwnd()), 0);
    const wchar_t* fileItems[] = {L"打开...",
                                  L"智能导入(http转qvod)...",
                                  L"导出列表...",
                                  L"粘贴链接\tCtrl+V",
                                  L"监视剪贴板",
                                  L"清除下载记录",
                                  L"",
                                  L"退出软件"};
    const UINT fileIds[] = {IDM_OPEN,
                            IDM_SMART_IMPORT,
                            IDM_EXPORT_LIST,
                            IDM_PASTE_LINKS,
                            IDM_WATCH_CLIPBOARD,
                            IDM_CLEAR_TAKEN,
                            0,
                            IDM_EXIT};
    ASSERT_EQ(GetMenuItemCount(file), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(MenuText(file, i), fileItems[i]) << i;
        EXPECT_EQ(GetMenuItemID(file, i), fileIds[i]) << i;
    }
    const int items = static_cast<int>(std::size(testing::kListPopup));
    ASSERT_EQ(GetMenuItemCount(form_->PopupMenu()), items);
    for (int i = 0; i < items; ++i)
        EXPECT_EQ(MenuText(form_->PopupMenu(), i), testing::kListPopup[i]) << i;
    // 只选失败项 after the separator, before 只选新链接 and 选择...
    EXPECT_EQ(GetMenuItemID(form_->PopupMenu(), items - 3), static_cast<UINT>(IDM_TICK_FAILED));
    EXPECT_TRUE(GetMenuState(form_->PopupMenu(), items - 4, MF_BYPOSITION) & MF_SEPARATOR);
}

// The rows of a GBK link file: Chinese names, blanks, a long line.
const std::string kLongName(5000, 'n');
std::string GbkLinkFile() {
    return "qvod://1|2|\xb5\xe7\xd3\xb0 \xb5\xda"
           "1\xbc\xaf.rmvb|\r\nhttp://x/\r\n"
           "qvod://3|4| a b.avi| \t\r\nqvod://5|6|" +
           kLongName + "|\r\n";
}
struct Link {
    std::string name, address;
};
const Link kLinks[] = {
    {"电影 第1集.rmvb", "qvod://1|2|电影 第1集.rmvb|"},
    {" a b.avi", "qvod://3|4| a b.avi| \t"},
    {kLongName, "qvod://5|6|" + kLongName + "|"},
};

TEST_F(ExportTest, WritesTheChosenRowsAndOpeningTheFileGivesThemBack) {
    Start(Utf8ToWide(dir_.Write("in.txt", GbkLinkFile())));
    struct C {
        const char* what;
        std::vector<bool> ticks;
        std::string name;   // as typed
        std::string saved;  // the file that results
        std::wstring title;
        std::vector<Link> rows;
    } cases[] = {
        {"nothing ticked: every row",
         {false, false, false},
         "导出 全部.txt",
         "导出 全部.txt",
         L"导出列表(全部3行)",
         {kLinks[0], kLinks[1], kLinks[2]}},
        {"two ticked: those two, in list order; the extension added",
         {true, false, true},
         "ticked rows",
         "ticked rows.txt",
         L"导出列表(勾选的2行)",
         {kLinks[0], kLinks[2]}},
        {"one ticked",
         {false, true, false},
         "one.txt",
         "one.txt",
         L"导出列表(勾选的1行)",
         {kLinks[1]}},
    };
    for (const auto& c : cases) {
        // The rows as the file gave them, ticked as the case says.
        form_->ImportLinkFile(dir_.Path() + "\\in.txt");
        ASSERT_EQ(Model().Count(), 3u);
        for (std::size_t i = 0; i < 3; ++i) Model().SetTicked(i, c.ticks[i]);

        const Seen seen = Export({Utf8ToWide(dir_.Path() + "\\" + c.name), {}});
        ASSERT_TRUE(seen.dialogShown) << c.what;
        EXPECT_EQ(seen.dialogTitle, c.title) << c.what;
        EXPECT_TRUE(seen.questions.empty()) << c.what;
        const std::string path = dir_.Path() + "\\" + c.saved;
        EXPECT_EQ(seen.message,
                  Utf8ToWide("已导出" + std::to_string(c.rows.size()) + "个链接到\n" + path))
            << c.what;
        std::string expected = kBom;
        for (const auto& row : c.rows) expected += row.address + "\r\n";
        // (Compared whole, not printed: one line is long.)
        EXPECT_TRUE(ReadBytes(path) == expected) << c.what;
        // Nothing else is left in the folder.
        EXPECT_EQ(FilesIn(dir_.Path()).size(), 2u) << c.what;

        // 打开... of the exported file: the same rows, unticked, no status.
        form_->ImportLinkFile(path);
        ASSERT_EQ(Model().Count(), c.rows.size()) << c.what;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_TRUE(Model().Name(i) == c.rows[i].name)
                << c.what << ", row " << i << ": " << Model().Name(i).substr(0, 60);
            EXPECT_TRUE(Model().Address(i) == c.rows[i].address) << c.what << ", row " << i;
            EXPECT_FALSE(Model().Ticked(i)) << c.what;
            EXPECT_EQ(Model().Status(i), LinkStatus::None) << c.what;
        }
        DeleteFileW(Utf8ToWide(path).c_str());
    }
}

TEST_F(ExportTest, AnExistingFileIsReplacedOnlyAfterTheQuestion) {
    Start(Utf8ToWide(dir_.Write("in.txt", "qvod://1|2|a.rmvb|\r\n")));
    const std::string old = dir_.Write("old.txt", "earlier text\r\n");
    // No: the dialog stays open, the file keeps its text, nothing is written.
    Seen seen = Export({Utf8ToWide(old), {false}});
    ASSERT_EQ(seen.questions.size(), 1u);
    EXPECT_EQ(seen.message, L"");
    EXPECT_EQ(ReadBytes(old), "earlier text\r\n");
    EXPECT_EQ(FilesIn(dir_.Path()).size(), 2u);
    // Yes: replaced.
    seen = Export({Utf8ToWide(old), {true}});
    ASSERT_EQ(seen.questions.size(), 1u);
    EXPECT_EQ(seen.message, Utf8ToWide("已导出1个链接到\n" + old));
    EXPECT_EQ(ReadBytes(old), kBom + "qvod://1|2|a.rmvb|\r\n");
    EXPECT_EQ(FilesIn(dir_.Path()).size(), 2u);
}

TEST_F(ExportTest, AWriteThatFailsSaysSoAndLeavesNoHalfWrittenFile) {
    Start(Utf8ToWide(dir_.Write("in.txt", "qvod://1|2|a.rmvb|\r\nqvod://3|4|b.avi|\r\n")));
    // Another program holds the file open and lets nobody replace it.
    const std::string held = dir_.Write("held.txt", "earlier text\r\n");
    HANDLE holder = CreateFileW(Utf8ToWide(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const Seen seen = Export({Utf8ToWide(held), {true}});
    CloseHandle(holder);
    EXPECT_EQ(seen.questions.size(), 1u);
    EXPECT_EQ(seen.message.rfind(Utf8ToWide("导出失败，文件没有写入：\n" + held + "\n\n"), 0), 0u)
        << seen.message;
    // The system's reason follows.
    EXPECT_GT(seen.message.size(), Utf8ToWide("导出失败，文件没有写入：\n" + held + "\n\n").size());
    EXPECT_EQ(ReadBytes(held), "earlier text\r\n");
    const std::vector<std::wstring> files = FilesIn(dir_.Path());
    EXPECT_EQ(files.size(), 2u) << "a temporary file was left";
    // The list is as it was.
    EXPECT_EQ(Model().Count(), 2u);
}

// The system gave up replacing the old file half-way and the new one could
// not take its name: the rows are kept under the temporary name, which the
// box names, instead of both files being lost.
TEST_F(ExportTest, AnExportStoppedHalfWayKeepsTheRowsAndTheBoxNamesTheFile) {
    Start(Utf8ToWide(dir_.Write("in.txt", "qvod://1|2|a.rmvb|\r\nqvod://3|4|b.avi|\r\n")));
    const std::string old = dir_.Write("old.txt", "earlier text\r\n");
    Seen seen;
    {
        ReplaceStepInPlace stopped(DeletedAndTakenThenStopped);
        seen = Export({Utf8ToWide(old), {true}});
    }
    // in.txt, old.txt (now the folder that took the name) and the kept file.
    std::vector<std::wstring> files = FilesIn(dir_.Path());
    ASSERT_EQ(files.size(), 3u);
    std::wstring keptName;
    for (const std::wstring& f : files)
        if (f != L"in.txt" && f != L"old.txt") keptName = f;
    const std::string kept = dir_.Path() + "\\" + WideToUtf8(keptName);
    EXPECT_EQ(
        seen.message.rfind(Utf8ToWide("导出没有完成：原来的文件已被移走，导出的链接没能存为\n" +
                                      old + "\n它们保存在\n" + kept + "\n\n"),
                           0),
        0u)
        << seen.message;
    EXPECT_EQ(ReadBytes(kept), kBom + "qvod://1|2|a.rmvb|\r\nqvod://3|4|b.avi|\r\n");
    EXPECT_EQ(Model().Count(), 2u);
    RemoveDirectoryW(Utf8ToWide(old).c_str());
    DeleteFileW(Utf8ToWide(kept).c_str());
}

TEST_F(ExportTest, AnEmptyListIsNotExported) {
    Start();
    bool dialogShown = false;
    std::wstring message;
    {
        InsideModal watch([&] {
            if (FindSaveDialog()) {
                dialogShown = true;
                PostMessageW(FindSaveDialog(), WM_COMMAND, IDCANCEL, 0);
                return false;
            }
            if (HWND box = FindDialog(L"Tesmora")) {
                message = TextOf(GetDlgItem(box, 0xFFFF));
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return true;
            }
            return false;
        });
        Command(IDM_EXPORT_LIST);
        Pump();
    }
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(message, L"列表是空的，没有可导出的链接。");
}

TEST_F(ExportTest, RowsThatWouldNotReadBackAreLeftOutAndTheBoxSaysHowMany) {
    Start();
    // What a smart import without its filter can make.
    Model().ClearLinkList();
    Model().AddLinkEntry("a.rmvb", "qvod://1|2|a.rmvb|", "qvod://1|2|a.rmvb|");
    Model().AddLinkEntry("x|y", "qvod://1|2|x|y|", "qvod://1|2|x|y|");
    Model().AddLinkEntry("c\r\nd", "qvod://1|2|c\r\nd|", "qvod://1|2|c\r\nd|");
    form_->List().Sync();
    const std::string path = dir_.Path() + "\\some.txt";
    const Seen seen = Export({Utf8ToWide(path), {}});
    EXPECT_EQ(seen.dialogTitle, L"导出列表(全部3行)");
    EXPECT_EQ(
        seen.message,
        Utf8ToWide(
            "已导出1个链接到\n" + path +
            "\n\n另有2行没有导出：其地址含有换行，或名称不是地址的第三段，读回时不会是同一行。"));
    EXPECT_EQ(ReadBytes(path), kBom + "qvod://1|2|a.rmvb|\r\n");
    DeleteFileW(Utf8ToWide(path).c_str());
}

TEST_F(ExportTest, WhenNoChosenRowCanBeWrittenTheOldFileStaysAndTheBoxSaysSo) {
    Start();
    Model().ClearLinkList();
    Model().AddLinkEntry("x|y", "qvod://1|2|x|y|", "qvod://1|2|x|y|");
    Model().AddLinkEntry("c\r\nd", "qvod://1|2|c\r\nd|", "qvod://1|2|c\r\nd|");
    Model().AddLinkEntry("a.rmvb", "qvod://1|2|a.rmvb|", "qvod://1|2|a.rmvb|");
    Model().SetTicked(0, true);
    Model().SetTicked(1, true);
    form_->List().Sync();
    const std::string old = dir_.Write("old.txt", "earlier text\r\n");
    const std::string fresh = dir_.Path() + "\\fresh.txt";
    for (const std::string& path : {old, fresh}) {
        SCOPED_TRACE(path);
        const Seen seen = Export({Utf8ToWide(path), {true}});
        EXPECT_EQ(seen.dialogTitle, L"导出列表(勾选的2行)");
        EXPECT_EQ(seen.message,
                  Utf8ToWide("没有可导出的链接，文件没有写入：\n" + path +
                             "\n\n要导出的2行都没有导出：其地址含有换行，或名称不是地址的第三段，"
                             "读回时不会是同一行。"));
        EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::wstring>{L"old.txt"});
    }
    EXPECT_EQ(ReadBytes(old), "earlier text\r\n");
}

// Real keys, as a user presses them, in the skinned dialogs of an export:
// Tab until 取消 (or, in the question before a file is replaced, 否) has
// the focus, then Enter. That button is the one pressed, not the default.
TEST_F(ExportTest, EnterOnAFocusedCancelOrNoCancelsInTheSkinnedDialogs) {
    Start(Utf8ToWide(dir_.Write("in.txt", "qvod://1|2|a.rmvb|\r\n")));
    ASSERT_TRUE(MSkinner::ImagesBuilt()) << "the skin is on";
    const std::string old = dir_.Write("old.txt", "earlier text\r\n");
    const struct {
        const char* what;
        std::string path;
        bool question;  // Enter on 否 in the overwrite question, else on 取消
    } cases[] = {
        {"取消 in the save dialog", dir_.Path() + "\\new.txt", false},
        {"否 in the overwrite question", old, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        enum { Naming, Tabbing, Pressed } phase = Naming;
        int tabs = 0;
        bool targetSkinned = false, gaveUp = false;
        std::wstring message;
        {
            InsideModal script([&] {
                if (HWND box = FindDialog(L"Tesmora")) {
                    message = TextOf(GetDlgItem(box, 0xFFFF));
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                    return true;
                }
                HWND save = FindSaveDialog();
                HWND question = FindQuestion();
                if (phase == Naming) {
                    if (!save) return false;
                    if (!SetDlgItemTextW(save, 0x47c, Utf8ToWide(c.path).c_str()))
                        SetDlgItemTextW(save, 0x480, Utf8ToWide(c.path).c_str());
                    if (c.question) PostMessageW(save, WM_COMMAND, IDOK, 0);
                    phase = Tabbing;
                    return false;
                }
                HWND dialog = c.question ? question : save;
                if (phase == Tabbing) {
                    if (!dialog) return false;
                    HWND target = GetDlgItem(dialog, c.question ? IDNO : IDCANCEL);
                    if (GetFocus() == target) {
                        targetSkinned =
                            GetPropW(target, L"PROCADDR") != nullptr &&
                            (GetWindowLongPtrW(target, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
                        testing::TypeKey(VK_RETURN);
                        phase = Pressed;
                    } else if (++tabs > 40) {
                        gaveUp = true;
                        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                        phase = Pressed;
                    } else {
                        testing::TypeKey(VK_TAB);
                    }
                    return false;
                }
                // After 否 the save dialog stays open for another name.
                if (c.question && !question && save) {
                    PostMessageW(save, WM_COMMAND, IDCANCEL, 0);
                    return true;
                }
                return false;
            });
            Command(IDM_EXPORT_LIST);
            Pump();
        }
        EXPECT_FALSE(gaveUp) << "the focus never reached the button";
        EXPECT_TRUE(targetSkinned);
        EXPECT_EQ(message, L"") << "an export was made";
        EXPECT_EQ(ReadBytes(old), "earlier text\r\n");
        const std::vector<std::wstring> expected{L"in.txt", L"old.txt"};
        std::vector<std::wstring> files = FilesIn(dir_.Path());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, expected);
    }
}

TEST_F(ExportTest, CancellingTheDialogWritesNothing) {
    Start(Utf8ToWide(dir_.Write("in.txt", "qvod://1|2|a.rmvb|\r\n")));
    bool dialogShown = false, boxShown = false;
    {
        InsideModal watch([&] {
            if (HWND dialog = FindSaveDialog()) {
                dialogShown = true;
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                return false;
            }
            if (HWND box = FindDialog(L"Tesmora")) {
                boxShown = true;
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
            return false;
        });
        Command(IDM_EXPORT_LIST);
        PumpFor(400);
    }
    EXPECT_TRUE(dialogShown);
    EXPECT_FALSE(boxShown);
    EXPECT_EQ(FilesIn(dir_.Path()).size(), 1u);
}

// 只选失败项 chosen in the popup that a right-click on the list opens.
TEST_F(ExportTest, TickFailedFromThePopupTicksExactlyTheFailedRows) {
    Start(Utf8ToWide(dir_.Write("in.txt",
                                "qvod://1|2|a|\nqvod://1|2|b|\nqvod://1|2|c|\nqvod://1|2|d|\n"
                                "qvod://1|2|e|\nqvod://1|2|f|\n")));
    struct Row {
        LinkStatus status;
        bool before, after;
    } rows[] = {
        {LinkStatus::Success, true, false},    {LinkStatus::Failed, false, true},
        {LinkStatus::None, true, false},       {LinkStatus::FailedReady, false, true},
        {LinkStatus::Connecting, true, false}, {LinkStatus::Failed, true, true},
    };
    ASSERT_EQ(Model().Count(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        Model().SetStatus(i, rows[i].status);
        Model().SetTicked(i, rows[i].before);
    }
    InvalidateRect(List(), nullptr, TRUE);
    Pump();
    RECT row{};
    ListView_GetItemRect(List(), 0, &row, LVIR_LABEL);
    const LPARAM at = MAKELPARAM(row.left + 5, (row.top + row.bottom) / 2);
    bool chosen = false;
    {
        // Up from no selection is the popup's last item (选择...); two more
        // are 只选新链接 and 只选失败项, which Enter chooses.
        InsideModal choose([&] {
            HWND menu = FindWindowW(L"#32768", nullptr);
            if (!menu || !IsWindowVisible(menu)) return false;
            for (int k = 0; k < 3; ++k) PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
            PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
            chosen = true;
            return true;
        });
        SendMessageW(List(), WM_RBUTTONDOWN, MK_RBUTTON, at);
        SendMessageW(List(), WM_RBUTTONUP, 0, at);
    }
    Pump();
    ASSERT_TRUE(chosen);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(Model().Ticked(i), rows[i].after) << "row " << i;
        // The check boxes show it, and the status stays.
        EXPECT_EQ(ListView_GetCheckState(List(), static_cast<int>(i)) != 0, rows[i].after)
            << "row " << i;
        EXPECT_EQ(Model().Status(i), rows[i].status) << "row " << i;
    }
}

// The safe write on its own: whole or not at all, no temporary file left.
TEST(ReplacingFileTest, WholeOrNotAtAll) {
    testing::TempDir dir;
    struct C {
        const char* what;
        std::string name;
        std::string before;  // the final file's bytes before ("-": no such file)
        bool commit;         // Commit after writing, or give up
        bool ok;             // what Begin, the writes and Commit give together
        std::string after;   // the final file's bytes after
    } cases[] = {
        {"new file", "new.txt", "-", true, true, "first\r\nsecond\r\n"},
        {"existing file replaced", "old.txt", "old", true, true, "first\r\nsecond\r\n"},
        {"given up: the old file stays", "kept.txt", "old", false, true, "old"},
        {"given up on a new name: nothing there", "never.txt", "-", false, true, "-"},
        {"a Chinese name with a blank", "导出 列表.txt", "-", true, true, "first\r\nsecond\r\n"},
        {"a name of one letter", "a", "-", true, true, "first\r\nsecond\r\n"},
        {"an existing name of two letters", "ab", "old", true, true, "first\r\nsecond\r\n"},
        {"missing folder", "missing\\x.txt", "-", true, false, "-"},
    };
    for (const auto& c : cases) {
        const std::string path =
            c.before == "-" ? dir.Path() + "\\" + c.name : dir.Write(c.name, c.before);
        bool ok;
        {
            ReplacingFile file;
            ok = file.Begin(path);
            if (ok) {
                // The bytes go to a file beside the final one, not under its name.
                const std::wstring temp = file.TemporaryPath();
                EXPECT_EQ(temp.substr(0, temp.find_last_of(L'\\')), Utf8ToWide(dir.Path()))
                    << c.what;
                // No longer than the final path: it fits wherever that does.
                EXPECT_LE(temp.size(), Utf8ToWide(path).size()) << c.what;
                ok = file.Write("first\r\n") && file.Write("second\r\n");
                EXPECT_NE(GetFileAttributesW(temp.c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
                bool finalExists = false;
                EXPECT_EQ(ReadBytes(path, &finalExists), c.before == "-" ? "" : c.before) << c.what;
                EXPECT_EQ(finalExists, c.before != "-") << c.what;
                if (c.commit) ok = ok && file.Commit();
            } else {
                EXPECT_NE(file.Error(), static_cast<DWORD>(ERROR_SUCCESS)) << c.what;
                EXPECT_FALSE(file.Write("x"));
                EXPECT_FALSE(file.Commit());
            }
        }
        EXPECT_EQ(ok, c.ok) << c.what;
        bool exists = false;
        const std::string bytes = ReadBytes(path, &exists);
        EXPECT_EQ(exists ? bytes : "-", c.after) << c.what;
        // Only the final file ever remains.
        const std::vector<std::wstring> files = FilesIn(dir.Path());
        EXPECT_EQ(files.size(), exists ? 1u : 0u) << c.what;
        DeleteFileW(Utf8ToWide(path).c_str());
    }
}

TEST(ReplacingFileTest, AFailedReplaceKeepsTheOldFileAndRemovesTheTemporaryOne) {
    testing::TempDir dir;
    const std::string held = dir.Write("held.txt", "old");
    HANDLE holder = CreateFileW(Utf8ToWide(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ReplacingFile file;
    ASSERT_TRUE(file.Begin(held));
    ASSERT_TRUE(file.Write("new"));
    EXPECT_FALSE(file.Commit());
    EXPECT_NE(file.Error(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(holder);
    EXPECT_EQ(ReadBytes(held), "old");
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::wstring>{L"held.txt"});
}

// ReplaceFileW stopped half-way, the old file gone from its name: the new
// one is moved into place; when even that fails, it is kept under its
// temporary name and named, never deleted. A refusal before anything moved
// leaves the old file and no temporary one, as ever.
TEST(ReplacingFileTest, AReplaceStoppedHalfWayEndsWithTheNewFileInPlaceOrKept) {
    struct C {
        const char* what;
        ReplaceFileStep step;
        bool ok;
        std::string after;                // the final name's bytes after ("-": none there)
        bool kept;                        // the new bytes kept under the temporary name
        std::vector<std::wstring> files;  // what the folder holds after
    } cases[] = {
        {"deleted: moved into place", DeletedThenStopped, true, "new", false, {L"f.txt"}},
        {"moved aside: moved into place",
         MovedAsideThenStopped,
         true,
         "new",
         false,
         {L"aside.old", L"f.txt"}},
        {"deleted and the name taken: kept", DeletedAndTakenThenStopped, false, "-", true, {}},
        {"refused: the old file stays", RefusedAtOnce, false, "old", false, {L"f.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const std::string path = dir.Write("f.txt", "old");
        std::wstring temp, kept;
        bool ok;
        {
            ReplaceStepInPlace step(c.step);
            ReplacingFile file;
            ASSERT_TRUE(file.Begin(path));
            temp = file.TemporaryPath();
            ASSERT_TRUE(file.Write("new"));
            ok = file.Commit();
            kept = file.KeptPath();
            if (!ok) {
                EXPECT_NE(file.Error(), static_cast<DWORD>(ERROR_SUCCESS));
            }
        }
        EXPECT_EQ(ok, c.ok);
        bool exists = false;
        const std::string bytes = ReadBytes(path, &exists);
        if (c.after == "-") {
            EXPECT_FALSE(exists && bytes == "new");
        } else {
            EXPECT_EQ(exists ? bytes : "-", c.after);
        }
        std::vector<std::wstring> files = FilesIn(dir.Path());
        std::sort(files.begin(), files.end());
        if (c.kept) {
            // Named, and still there after the object is gone.
            EXPECT_EQ(kept, temp);
            EXPECT_EQ(ReadBytes(WideToUtf8(kept)), "new");
            std::vector<std::wstring> expected{L"f.txt", temp.substr(temp.find_last_of(L'\\') + 1)};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(files, expected);
            DeleteFileW(kept.c_str());
        } else {
            EXPECT_EQ(kept, L"");
            EXPECT_EQ(files, c.files);
        }
        RemoveDirectoryW(Utf8ToWide(path).c_str());
        DeleteFileW(Utf8ToWide(path).c_str());
        DeleteFileW((Utf8ToWide(dir.Path()) + L"\\aside.old").c_str());
    }
}

// The temporary file's name is never the final one nor one already taken,
// and is no longer than the final one: a file named "~", a "~" already
// there, every name of two characters taken.
TEST(ReplacingFileTest, TemporaryNamesAvoidTheFinalNameAndNamesTaken) {
    std::vector<std::string> everyTwo{"~"};
    for (const char c : std::string("0123456789abcdefghijklmnopqrstuvwxyz"))
        everyTwo.push_back(std::string("~") + c);
    struct C {
        const char* what;
        std::string name;
        bool before;  // the final file there before
        std::vector<std::string> taken;
    } cases[] = {
        {"a new file named ~", "~", false, {}},
        {"a file named ~ replaced", "~", true, {}},
        {"~ taken by another file", "a", false, {"~"}},
        {"~ taken, a file of one letter replaced", "b", true, {"~", "0", "1"}},
        {"every name of two characters taken", "ab", true, everyTwo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        for (const std::string& t : c.taken) dir.Write(t, "keep " + t);
        const std::string path = c.before ? dir.Write(c.name, "old") : dir.Path() + "\\" + c.name;
        bool ok;
        {
            ReplacingFile file;
            ok = file.Begin(path);
            ASSERT_TRUE(ok) << file.Error();
            const std::wstring temp = file.TemporaryPath();
            const std::wstring name = temp.substr(temp.find_last_of(L'\\') + 1);
            EXPECT_NE(name, Utf8ToWide(c.name));
            EXPECT_LE(name.size(), Utf8ToWide(c.name).size());
            ok = file.Write("new") && file.Commit();
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(ReadBytes(path), "new");
        for (const std::string& t : c.taken)
            EXPECT_EQ(ReadBytes(dir.Path() + "\\" + t), "keep " + t) << t;
        EXPECT_EQ(FilesIn(dir.Path()).size(), c.taken.size() + 1);
        DeleteFileW(Utf8ToWide(path).c_str());
    }
}

}  // namespace
}  // namespace tesmora
