// The kept list and the one window with the program itself: tesmora.exe
// started as a user starts it, killed with TerminateProcess in the middle of
// an import, a compaction and a run, and started a second time while it runs.
// The programs started inherit this test program's private %APPDATA%
// (win_test_main.cpp). They need the stand-in player registered in the prefix
// (TESMORA_PLAYERSIM=registered): without a player the program tells the user
// a second after it starts, and ends. tests/e2e/kept_list.sh runs them so.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/OneWindow_win.h"
#include "app/frmmain.h"
#include "keep/KeptFormat.h"
#include "list/LinkList.h"
#include "platform/Win32Text.h"
#include "win_test_util.h"
#include "wingui/Win32Sizes.h"

namespace tesmora {
namespace {

using testing::KeptFile;
using testing::KeptFolder;
using testing::KeptHeaderV1;
using testing::Pump;
using testing::PumpUntil;
using testing::ReadBytes;
using testing::WriteBytes;

std::string Link(int i) {
    return "qvod://" + std::to_string(100000 + i) + "|ABCDEFGHIJ" + std::to_string(i) + "|第" +
           std::to_string(i) + "集.rmvb|";
}

// A link file that never ends while its reader lives: a named pipe that a
// thread fills with Link(0), Link(1), ... until the reader is gone. Its first
// rows come as fast as the pipe takes them, the rest a row at a time, so that
// an import of it is still going on when the program is killed, however fast
// the machine reads, and the window still answers between the rows.
class EndlessLinks {
  public:
    EndlessLinks()
        : name_(L"\\\\.\\pipe\\tesmora-links-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(GetTickCount64())),
          pipe_(CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                 1 << 16, 0, 0, nullptr)) {
        if (pipe_ != INVALID_HANDLE_VALUE) thread_ = std::thread([this] { Write(); });
    }
    ~EndlessLinks() {
        stop_ = true;
        // Had the program never connected, this connection frees the writer,
        // whose next write then fails.
        HANDLE late =
            CreateFileW(name_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (late != INVALID_HANDLE_VALUE) CloseHandle(late);
        if (thread_.joinable()) thread_.join();
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    }
    EndlessLinks(const EndlessLinks&) = delete;
    EndlessLinks& operator=(const EndlessLinks&) = delete;

    const std::wstring& Name() const { return name_; }
    bool Created() const { return pipe_ != INVALID_HANDLE_VALUE; }
    // Whether the writer has stopped: the reader closed its end.
    bool Ended() const { return ended_; }
    int Written() const { return written_; }

  private:
    void Write() {
        constexpr int kFast = 1000000, kChunk = 1000;
        bool open = ConnectNamedPipe(pipe_, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
        for (int i = 0; open && !stop_;) {
            std::string chunk;
            const int rows = i < kFast ? kChunk : 1;
            for (int k = 0; k < rows; ++k) chunk += Link(i + k) + "\r\n";
            DWORD done = 0;
            open =
                WriteFile(pipe_, chunk.data(), static_cast<DWORD>(chunk.size()), &done, nullptr) &&
                done == chunk.size();
            if (open) written_ = i += rows;
            if (i >= kFast) Sleep(10);
        }
        ended_ = true;
    }

    std::wstring name_;
    HANDLE pipe_;
    std::atomic<bool> stop_{false}, ended_{false};
    std::atomic<int> written_{0};
    std::thread thread_;
};

// A row as the window shows it: address and status.
struct Row {
    std::wstring address, status;
    bool operator==(const Row&) const = default;
};

// The rows a kept file replays to.
std::vector<Row> Replayed(const std::string& bytes) {
    LinkList list;
    kept::Replayer replayer(list);
    replayer.Feed(bytes);
    replayer.Finish();
    std::vector<Row> rows;
    for (std::size_t i = 0; i < list.Count(); ++i)
        rows.push_back(
            {Utf8ToWide(list.Address(i)), Utf8ToWide(StatusText(list.SettledStatus(i)))});
    return rows;
}

// tesmora.exe started as a user starts it, ended with TerminateProcess when
// this goes if it has not ended by itself.
class Program {
  public:
    explicit Program(const std::wstring& arguments, const std::wstring& folder = L"") {
        const std::wstring exe = testing::BuildDir() + L"\\app\\tesmora.exe";
        std::wstring line = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW si{sizeof si};
        if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &si, &info_)) {
            info_ = {};
        }
    }
    ~Program() {
        if (!info_.hProcess) return;
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) Kill();
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return info_.hProcess != nullptr; }
    // Its main window, once shown.
    HWND Window(DWORD ms = 30000) {
        PumpUntil(
            [&] {
                window_ = nullptr;
                testing::ForEachTopWindow([&](HWND w) {
                    DWORD pid = 0;
                    GetWindowThreadProcessId(w, &pid);
                    if (pid == info_.dwProcessId && IsWindowVisible(w) &&
                        FindWindowExW(w, nullptr, WC_LISTVIEWW, nullptr)) {
                        window_ = w;
                        return false;
                    }
                    return true;
                });
                return window_ != nullptr;
            },
            ms);
        return window_;
    }
    HWND List() { return FindWindowExW(Window(), nullptr, WC_LISTVIEWW, nullptr); }
    int Count() { return static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0)); }
    // The status strip's text.
    std::wstring Strip() {
        HWND strip = FindWindowExW(Window(), nullptr, L"ThunderRT6PictureBoxDC", nullptr);
        HWND label = FindWindowExW(strip, nullptr, L"STATIC", nullptr);
        wchar_t text[1024] = {};
        SendMessageW(label, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
        return text;
    }
    // The address and status of the given rows (every row when none is
    // given), read through a buffer in the program's address space:
    // list-view messages carry pointers.
    std::vector<Row> Rows(std::vector<int> which = {}) {
        std::vector<Row> rows;
        HWND list = List();
        HANDLE process = info_.hProcess;
        constexpr int kChars = 1024;
        const SIZE_T size = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
        auto* remote =
            static_cast<char*>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
        if (!remote) return rows;
        if (which.empty())
            for (int row = 0; row < Count(); ++row) which.push_back(row);
        for (const int row : which) {
            Row r;
            for (const int column : {1, 2}) {
                LVITEMW item{};
                item.iSubItem = column;
                item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
                item.cchTextMax = kChars;
                WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
                SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                             reinterpret_cast<LPARAM>(remote));
                wchar_t text[kChars] = {};
                ReadProcessMemory(process, remote + sizeof(LVITEMW), text, sizeof text, nullptr);
                (column == 1 ? r.address : r.status) = text;
            }
            rows.push_back(r);
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        return rows;
    }
    // Killed as a crash or the task manager kills it: nothing of it runs on.
    void Kill() {
        TerminateProcess(info_.hProcess, 9);
        WaitForSingleObject(info_.hProcess, 10000);
    }
    // Closed as the user closes it; its exit code.
    DWORD Close() {
        PostMessageW(Window(), WM_CLOSE, 0, 0);
        return Exit();
    }
    DWORD Exit(DWORD ms = 30000) {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0)
            GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

  private:
    PROCESS_INFORMATION info_{};
    HWND window_ = nullptr;
};

bool Mode(const char* wanted) {
    const char* mode = std::getenv("TESMORA_PLAYERSIM");
    return mode && std::string(mode) == wanted;
}

class KeptListProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Mode("registered"))
            GTEST_SKIP() << "needs the stand-in player (tests/e2e/kept_list.sh)";
        SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_LOG",
                                Utf8ToWide(dir_.Path() + "\\tasks.log").c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_SCRIPT", nullptr);
        SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_LOG", nullptr);
    }
    testing::TempDir dir_;
};

TEST_F(KeptListProcessTest, KilledDuringAnImportItKeepsEveryRowReadBeforeTheLastMoment) {
    // A file whose import is still going on when the program is killed.
    EndlessLinks links;
    ASSERT_TRUE(links.Created());
    int before = 0;
    {
        Program program(links.Name());
        ASSERT_TRUE(program.Started());
        ASSERT_NE(program.Window(), nullptr);
        // The rows shown a second before the kill.
        ASSERT_TRUE(PumpUntil([&] { return program.Count() > 0; }, 30000));
        before = program.Count();
        Sleep(1100);
        const bool reading = !links.Ended();
        program.Kill();
        ASSERT_TRUE(reading) << "the import ended before the kill";
    }
    ASSERT_GT(before, 0);
    Program again(L"");
    ASSERT_NE(again.Window(), nullptr);
    const int kept = again.Count();
    EXPECT_GE(kept, before);
    EXPECT_LE(kept, links.Written());
    // Every row kept is the file's row at its place.
    const std::vector<int> sample = {0, before / 2, before - 1, kept - 1};
    const auto rows = again.Rows(sample);
    for (std::size_t k = 0; k < sample.size(); ++k)
        EXPECT_EQ(rows[k].address, Utf8ToWide(Link(sample[k]))) << sample[k];
    // A record cut by the kill is the only damage there can be.
    const std::wstring strip = again.Strip();
    EXPECT_TRUE(strip == L"欢迎使用柘澜qvod批量下载器。" ||
                strip.rfind(L"上次的列表有1行无法读取，已另存为", 0) == 0)
        << WideToUtf8(strip);
    EXPECT_EQ(again.Close(), 0u);
}

TEST_F(KeptListProcessTest, KilledDuringAnImportOverAKeptListItsRowsComeBackWithCtrlZ) {
    // A kept list of 2,000 rows, which a start with a file replaces.
    constexpr int kKept = 2000;
    std::string bytes = KeptHeaderV1();
    for (int i = 0; i < kKept; ++i) bytes += "row\t1\t\tn\t" + Link(500000 + i) + "\t\n";
    CreateDirectoryW(KeptFolder().c_str(), nullptr);
    WriteBytes(KeptFile(), bytes);
    const auto kept = Replayed(bytes);
    EndlessLinks links;
    ASSERT_TRUE(links.Created());
    {
        Program program(links.Name());
        ASSERT_TRUE(program.Started());
        ASSERT_NE(program.Window(), nullptr);
        // The file's rows in place of the kept ones, kept in their turn.
        ASSERT_TRUE(PumpUntil(
            [&] {
                return program.Count() > 0 && program.Rows({0})[0].address == Utf8ToWide(Link(0));
            },
            30000));
        Sleep(1100);
        const bool reading = !links.Ended();
        program.Kill();
        ASSERT_TRUE(reading) << "the import ended before the kill";
    }
    Program again(L"");
    ASSERT_NE(again.Window(), nullptr);
    ASSERT_GT(again.Count(), 0);
    EXPECT_EQ(again.Rows({0})[0].address, Utf8ToWide(Link(0)));
    // A record cut by the kill may be damage; the word on Ctrl+Z is last.
    const std::wstring strip = again.Strip();
    const std::wstring hint = L"按Ctrl+Z可恢复被替换前的列表";
    EXPECT_TRUE(strip.size() >= hint.size() &&
                strip.compare(strip.size() - hint.size(), hint.size(), hint) == 0)
        << WideToUtf8(strip);
    // 撤销 (Ctrl+Z) brings back the list the import replaced, whole.
    PostMessageW(again.Window(), WM_COMMAND, IDM_UNDO, 0);
    ASSERT_TRUE(PumpUntil([&] { return again.Count() == kKept; }, 30000)) << again.Count();
    const std::vector<int> sample = {0, 1, kKept / 2, kKept - 1};
    const auto rows = again.Rows(sample);
    for (std::size_t k = 0; k < sample.size(); ++k)
        EXPECT_EQ(rows[k], kept[static_cast<std::size_t>(sample[k])]) << sample[k];
    EXPECT_EQ(again.Close(), 0u);
    // Kept as undone; a clean close let the replaced rows go.
    EXPECT_EQ(Replayed(ReadBytes(KeptFile())), kept);
    EXPECT_EQ(GetFileAttributesW((KeptFolder() + L"\\KeptList-replaced.txt").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

TEST_F(KeptListProcessTest, KilledDuringACompactionItLeavesTheOldFileOrTheNewWhole) {
    // A kept list far larger than its rows: statuses written over and over,
    // which the program compacts a second after it starts.
    std::string bytes = KeptHeaderV1();
    constexpr int kRows = 300000;
    for (int i = 0; i < kRows; ++i) bytes += "row\t1\t\tn\t" + Link(i) + "\t\n";
    const char* statuses[] = {"成功", "失败", "失败(就绪)"};
    for (int round = 0; round < 7; ++round)
        for (int i = 0; i < kRows; ++i)
            bytes += "status\t" + std::to_string(i) + "\t" + statuses[(i + round) % 3] + "\n";
    CreateDirectoryW(KeptFolder().c_str(), nullptr);
    WriteBytes(KeptFile(), bytes);
    const auto expected = Replayed(bytes);
    const std::wstring newFile = KeptFolder() + L"\\KeptList.new";
    {
        Program program(L"");
        ASSERT_NE(program.Window(60000), nullptr);
        const bool caught = PumpUntil(
            [&] { return GetFileAttributesW(newFile.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000,
            [] {});
        program.Kill();
        ASSERT_TRUE(caught) << "no compaction began";
    }
    // The file under the list's name is one of the two, whole.
    EXPECT_EQ(Replayed(ReadBytes(KeptFile())), expected);
    Program again(L"");
    ASSERT_NE(again.Window(60000), nullptr);
    EXPECT_EQ(again.Count(), kRows);
    EXPECT_EQ(again.Strip(), L"欢迎使用柘澜qvod批量下载器。");
    const std::vector<int> sample = {0, 1, 2, kRows / 2, kRows - 1};
    const auto rows = again.Rows(sample);
    for (std::size_t k = 0; k < sample.size(); ++k)
        EXPECT_EQ(rows[k], expected[static_cast<std::size_t>(sample[k])]) << sample[k];
    EXPECT_EQ(again.Close(), 0u);
    EXPECT_EQ(GetFileAttributesW(newFile.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(KeptListProcessTest, KilledDuringARunItKeepsEveryDecidedStatusAndTheWatchedRowAsItWas) {
    // Four ticked rows kept from before; the fourth failed then. The player
    // takes the first three and never decides the fourth.
    std::string bytes = KeptHeaderV1();
    for (int i = 0; i < 4; ++i)
        bytes += "row\t1\t" + std::string(i == 3 ? "失败" : "") + "\tn\t" + Link(i) + "\t\n";
    bytes += "row\t0\t\tn\t" + Link(4) + "\t\n";
    CreateDirectoryW(KeptFolder().c_str(), nullptr);
    WriteBytes(KeptFile(), bytes);
    const std::string script = dir_.Write("script.txt", "link " + Link(3) + "\npoll 0 10\n");
    SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_SCRIPT", Utf8ToWide(script).c_str());
    {
        Program program(L"");
        ASSERT_NE(program.Window(), nullptr);
        Sleep(2000);  // the start-up check creates the player a second after start
        PostMessageW(program.Window(), WM_COMMAND, 201, 0);  // 下载
        const bool watching = PumpUntil(
            [&] {
                const auto rows = program.Rows();
                return rows.size() == 5 && rows[3].status == L"正在连接";
            },
            30000);
        const auto atKill = program.Rows();
        program.Kill();
        ASSERT_TRUE(watching);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(atKill[static_cast<std::size_t>(i)].status, L"成功");
    }
    SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_SCRIPT", nullptr);
    const std::vector<std::wstring> expected = {L"成功", L"成功", L"成功", L"失败", L""};
    Program again(L"");
    ASSERT_NE(again.Window(), nullptr);
    const auto rows = again.Rows();
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(rows[i].status, expected[i]) << i;
    // Nothing unreadable: "正在连接" was never written.
    EXPECT_EQ(again.Strip(), L"欢迎使用柘澜qvod批量下载器。");
    EXPECT_EQ(again.Close(), 0u);
}

// A window of this test program, in front, to see the running window come
// to the front over it.
class FrontWindow {
  public:
    FrontWindow() {
        window_ = CreateWindowExW(0, L"STATIC", L"in front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetForegroundWindow(window_);
        Pump();
    }
    ~FrontWindow() { DestroyWindow(window_); }
    HWND Get() const { return window_; }

  private:
    HWND window_;
};

TEST_F(KeptListProcessTest, ASecondStartHandsItsFileToTheRunningWindowWhichComesToTheFront) {
    std::string links;
    for (int i = 0; i < 3; ++i) links += Link(i) + "\r\n";
    const std::string first = dir_.Write("first.txt", links);
    // Two links the window holds and two new ones, one of them twice.
    const std::string more =
        dir_.Write("more.txt", Link(1) + "\r\n" + Link(7) + "\r\n" + Link(2) + "\r\n" + Link(8) +
                                   "\r\n" + Link(7) + "\r\n");
    Program running(Utf8ToWide(first));
    ASSERT_NE(running.Window(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return running.Count() == 3; }, 10000));
    const auto before = running.Rows();
    struct Case {
        const char* what;
        std::wstring arguments;
        std::wstring folder;  // where the second start is made
        int added;            // -1: no file named
    } cases[] = {
        {"a file named by its full path", Utf8ToWide(more), L"", 2},
        {"no file", L"", L"", -1},
        {"a file named from the folder it is in, quoted", L"\"more.txt\"", Utf8ToWide(dir_.Path()),
         0},
    };
    int rows = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrontWindow front;
        ASSERT_EQ(GetForegroundWindow(), front.Get());
        Program second(c.arguments, c.folder);
        ASSERT_TRUE(second.Started());
        // It ends at once, having handed its command line over.
        EXPECT_EQ(second.Exit(20000), 0u);
        EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == running.Window(); }, 5000));
        if (c.added >= 0) {
            const std::wstring said = L"添加了" + std::to_wstring(c.added) + L"个链接";
            EXPECT_TRUE(PumpUntil([&] { return running.Strip() == said; }, 10000))
                << WideToUtf8(running.Strip());
            rows += c.added;
        }
        EXPECT_EQ(running.Count(), rows);
    }
    // The rows it had are as they were, the new ones at the end, ticked.
    const auto after = running.Rows();
    ASSERT_EQ(after.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i], before[i]);
    EXPECT_EQ(after[3].address, Utf8ToWide(Link(7)));
    EXPECT_EQ(after[4].address, Utf8ToWide(Link(8)));
    EXPECT_EQ(ListView_GetCheckState(running.List(), 3), 1u);
    EXPECT_EQ(running.Close(), 0u);
    // With none running, a start opens its own window.
    Program alone(L"");
    EXPECT_NE(alone.Window(), nullptr);
    EXPECT_EQ(alone.Close(), 0u);
}

TEST(OneWindowTest, EachUserHasTheirOwnRunningWindow) {
    // The objects that find the running window are named for the user.
    const std::wstring name = OneWindowName(L"Window");
    EXPECT_EQ(name.rfind(L"Local\\Tesmora-Window-S-1-", 0), 0u) << WideToUtf8(name);
}

}  // namespace
}  // namespace tesmora
