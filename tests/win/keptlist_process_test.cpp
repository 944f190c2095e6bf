// The kept list and the one window with the program itself: tesmora.exe
// started as a user starts it, killed with TerminateProcess in the middle of
// an import, a compaction and a run, and started a second time while it runs.
// The programs started inherit this test program's private %APPDATA%
// (win_test_main.cpp). They need the stand-in player registered in the prefix
// (TESMORA_PLAYERSIM=registered): without a player the program tells the user
// a second after it starts, and ends. tests/e2e/kept_list.sh runs them so.
#include <windows.h>
#include <aclapi.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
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
using testing::PumpFor;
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
    testing::ReplayKept(bytes, list);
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
    // exe: another copy of the program, instead of the build's.
    explicit Program(const std::wstring& arguments, const std::wstring& folder = L"",
                     std::wstring exe = L"") {
        if (exe.empty()) exe = testing::BuildDir() + L"\\app\\tesmora.exe";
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
    DWORD Id() const { return info_.dwProcessId; }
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

TEST_F(KeptListProcessTest, KilledAfterASortItStartsWithTheListInOneOrderWholeAndKeepsTheSort) {
    // A kept list of 3,000 rows, their addresses descending.
    constexpr int kRows = 3000;
    std::string bytes = KeptHeaderV1();
    for (int i = kRows - 1; i >= 0; --i) bytes += "row\t0\t\tn\t" + Link(i) + "\t\n";
    CreateDirectoryW(KeptFolder().c_str(), nullptr);
    WriteBytes(KeptFile(), bytes);
    std::vector<Row> descending, ascending;
    for (int i = kRows - 1; i >= 0; --i) descending.push_back({Utf8ToWide(Link(i)), L""});
    ascending.assign(descending.rbegin(), descending.rend());
    {
        // Killed as soon as the sort shows: the next start has the rows in
        // the order before it or after it, never a mix.
        Program program(L"");
        ASSERT_NE(program.Window(), nullptr);
        ASSERT_EQ(program.Count(), kRows);
        PostMessageW(program.Window(), WM_COMMAND, IDM_SORT_ADDRESS, 0);
        ASSERT_TRUE(
            PumpUntil([&] { return program.Rows({0})[0].address == Utf8ToWide(Link(0)); }, 30000));
        program.Kill();
    }
    {
        Program again(L"");
        ASSERT_NE(again.Window(), nullptr);
        const auto rows = again.Rows();
        EXPECT_TRUE(rows == ascending || rows == descending) << "half sorted";
        // Sorted by address twice (ascending, then descending), and killed
        // a while after: the start after it shows the last sort.
        PostMessageW(again.Window(), WM_COMMAND, IDM_SORT_ADDRESS, 0);
        PostMessageW(again.Window(), WM_COMMAND, IDM_SORT_ADDRESS, 0);
        ASSERT_TRUE(PumpUntil(
            [&] { return again.Rows({0})[0].address == Utf8ToWide(Link(kRows - 1)); }, 30000));
        Sleep(2500);
        again.Kill();
    }
    Program last(L"");
    ASSERT_NE(last.Window(), nullptr);
    EXPECT_EQ(last.Rows(), descending);
    EXPECT_EQ(last.Close(), 0u);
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

// A link file that comes slowly and ends when the test says so: a named pipe
// whose writer sends Link(kFirst), Link(kFirst + 1), ... a row every 10 ms,
// or, silent, nothing at all, so that its reader waits in its first read,
// until End(), when the pipe closes and its reader sees the file end.
class HeldLinks {
  public:
    static constexpr int kFirst = 500000;
    explicit HeldLinks(bool silent = false)
        : name_(L"\\\\.\\pipe\\tesmora-held-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter_++)),
          pipe_(CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                 1 << 16, 0, 0, nullptr)),
          end_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          silent_(silent),
          created_(pipe_ != INVALID_HANDLE_VALUE) {
        if (created_) thread_ = std::thread([this] { Write(); });
    }
    ~HeldLinks() {
        End();
        CloseHandle(end_);
    }
    HeldLinks(const HeldLinks&) = delete;
    HeldLinks& operator=(const HeldLinks&) = delete;

    const std::wstring& Name() const { return name_; }
    bool Created() const { return created_; }
    // The rows written; after End(), every row the reader gets.
    int Written() const { return written_; }
    void End() {
        if (!thread_.joinable()) return;
        SetEvent(end_);
        // Had nobody connected, this connection frees the writer.
        if (!connected_) {
            HANDLE late =
                CreateFileW(name_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (late != INVALID_HANDLE_VALUE) CloseHandle(late);
        }
        thread_.join();
    }

  private:
    void Write() {
        connected_ = ConnectNamedPipe(pipe_, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
        while (connected_ && WaitForSingleObject(end_, silent_ ? INFINITE : 10) == WAIT_TIMEOUT) {
            const std::string row = Link(kFirst + written_) + "\r\n";
            DWORD done = 0;
            if (!WriteFile(pipe_, row.data(), static_cast<DWORD>(row.size()), &done, nullptr))
                break;
            ++written_;
        }
        // Closed, not disconnected: its reader sees the end of a file (a
        // broken pipe), not a failed read.
        CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
    }

    static inline int counter_ = 0;
    std::wstring name_;
    HANDLE pipe_;
    HANDLE end_;
    bool silent_, created_;
    std::atomic<bool> connected_{false};
    std::atomic<int> written_{0};
    std::thread thread_;
};

// The message box a process shows, and its text.
HWND BoxOf(DWORD pid, std::wstring* text = nullptr) {
    HWND found = nullptr;
    testing::ForEachTopWindow([&](HWND w) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t cls[32] = {};
        GetClassNameW(w, cls, 32);
        if (owner == pid && IsWindowVisible(w) && std::wstring(cls) == L"#32770") {
            found = w;
            return false;
        }
        return true;
    });
    if (found && text) {
        std::wstring buffer(40000, L'\0');
        buffer.resize(static_cast<std::size_t>(
            GetDlgItemTextW(found, 0xFFFF, buffer.data(), static_cast<int>(buffer.size()))));
        *text = buffer;
    }
    return found;
}

// Whether a window answers a message at once, as a window whose thread is
// not held does.
bool Answers(HWND window) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) != 0;
}

// A hand-over as any program on the desktop can send one; -1 when the send
// itself failed (Wine gives up on data it cannot copy to the window).
LRESULT SendCopyData(HWND window, ULONG_PTR kind, const void* bytes, DWORD size,
                     UINT timeoutMs = 20000) {
    COPYDATASTRUCT data{kind, size, const_cast<void*>(bytes)};
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), 0, timeoutMs,
                             &result)) {
        return -1;
    }
    return static_cast<LRESULT>(result);
}

LRESULT HandOverPath(HWND window, const std::wstring& path) {
    return SendCopyData(window, kHandOverData, path.data(),
                        static_cast<DWORD>(path.size() * sizeof(wchar_t)));
}

TEST_F(KeptListProcessTest, ASecondStartDuringTheFirstStartUpHandsItsFileOverForAfterIt) {
    // The first start is still busy with its command line (reading a file
    // that comes slowly, or showing a box about one it cannot open) when
    // the second comes: the second hands over and ends at once, and its file
    // goes in once the first has ended its start-up, after the first's rows.
    struct Case {
        const char* what;
        bool slowFile;  // else a file that does not exist
        int link;       // the handed-over file's two links: link and link + 1
    } cases[] = {
        {"reading a link file that comes slowly", true, 900000},
        {"showing a box about a file it cannot open", false, 900010},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldLinks slow;
        ASSERT_TRUE(slow.Created());
        const std::string more = dir_.Write("more" + std::to_string(c.link) + ".txt",
                                            Link(c.link) + "\r\n" + Link(c.link + 1) + "\r\n");
        Program first(c.slowFile ? slow.Name() : Utf8ToWide(dir_.Path() + "\\missing.txt"));
        ASSERT_NE(first.Window(), nullptr);
        int before = 0;
        if (c.slowFile) {
            ASSERT_TRUE(PumpUntil([&] { return first.Count() > 0; }, 30000));
        } else {
            ASSERT_TRUE(PumpUntil([&] { return BoxOf(first.Id()) != nullptr; }, 30000));
            before = first.Count();
        }
        Program second(Utf8ToWide(more));
        ASSERT_TRUE(second.Started());
        EXPECT_EQ(second.Exit(20000), 0u);
        // Not yet in the list: the first start goes on.
        EXPECT_NE(first.Strip(), L"添加了2个链接");
        if (c.slowFile) {
            slow.End();
            before = slow.Written();
        } else {
            PostMessageW(BoxOf(first.Id()), WM_COMMAND, IDOK, 0);
        }
        EXPECT_TRUE(PumpUntil([&] { return first.Strip() == L"添加了2个链接"; }, 30000))
            << WideToUtf8(first.Strip());
        ASSERT_EQ(first.Count(), before + 2);
        const auto rows = first.Rows({before, before + 1});
        EXPECT_EQ(rows[0].address, Utf8ToWide(Link(c.link)));
        EXPECT_EQ(rows[1].address, Utf8ToWide(Link(c.link + 1)));
        EXPECT_EQ(first.Close(), 0u);
    }
}

TEST_F(KeptListProcessTest, ASecondStartNoWindowAnswersSaysSoUnlessTheFirstEndsMeanwhile) {
    // The first start's window is held in its first read of a link file that
    // never comes.
    HeldLinks silent(true);
    ASSERT_TRUE(silent.Created());
    Program first(silent.Name());
    ASSERT_NE(first.Window(), nullptr);
    const std::string file = dir_.Write("more.txt", Link(7) + "\r\n");
    {
        // A second start says so in a box and ends, with no window of its own
        // beside the one that keeps the list.
        Program second(Utf8ToWide(file));
        std::wstring text;
        ASSERT_TRUE(PumpUntil([&] { return BoxOf(second.Id(), &text) != nullptr; }, 50000));
        EXPECT_EQ(text, L"Tesmora已在运行，但没有响应，无法把文件交给它。\n\n" + Utf8ToWide(file));
        EXPECT_EQ(second.Window(0), nullptr);
        PostMessageW(BoxOf(second.Id()), WM_COMMAND, IDOK, 0);
        EXPECT_EQ(second.Exit(10000), 1u);
    }
    // The first ends while a start waits: that start has the list to itself
    // then, and opens its own window with its file.
    Program third(Utf8ToWide(file));
    ASSERT_TRUE(third.Started());
    PumpFor(3000);
    ASSERT_EQ(third.Exit(0), static_cast<DWORD>(STILL_ACTIVE));
    first.Kill();
    ASSERT_NE(third.Window(30000), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return third.Count() == 1; }, 10000));
    EXPECT_EQ(third.Rows()[0].address, Utf8ToWide(Link(7)));
    EXPECT_EQ(third.Strip().find(L"保存列表的文件夹无法使用"), std::wstring::npos)
        << WideToUtf8(third.Strip());
    EXPECT_EQ(third.Close(), 0u);
}

// A window of this test program under the forms' class, which takes every
// hand-over it gets.
class ForeignWindow {
  public:
    ForeignWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kFormClassName;
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, kFormClassName, L"not tesmora", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                  100, nullptr, nullptr, wc.hInstance, nullptr);
        taken_ = 0;
    }
    ~ForeignWindow() {
        DestroyWindow(window_);
        UnregisterClassW(kFormClassName, GetModuleHandleW(nullptr));
    }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;
    HWND Get() const { return window_; }
    static int Taken() { return taken_; }

  private:
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_COPYDATA) {
            ++taken_;
            return TRUE;
        }
        return DefWindowProcW(w, msg, wp, lp);
    }
    static inline int taken_ = 0;
    HWND window_;
};

TEST_F(KeptListProcessTest, NamesHeldByAnotherProgramDoNotTakeTheStarts) {
    // Another program holds the names the running window is found by, and
    // publishes a window of the forms' class: each start opens its own
    // window with its file, and nothing is handed to the other program.
    ForeignWindow foreign;
    // Not owned: an owned mutex would outlive its handle in this thread.
    const UniqueKernelHandle mutex(
        CreateMutexW(nullptr, FALSE, OneWindowName(L"OneWindow").c_str()));
    ASSERT_NE(mutex.Get(), nullptr);
    const UniqueKernelHandle mapping(CreateFileMappingW(
        INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, OneWindowName(L"Window").c_str()));
    ASSERT_NE(mapping.Get(), nullptr);
    void* view = MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, 8);
    ASSERT_NE(view, nullptr);
    const std::uint64_t published = reinterpret_cast<std::uintptr_t>(foreign.Get());
    std::memcpy(view, &published, sizeof published);
    UnmapViewOfFile(view);
    for (int link = 0; link < 2; ++link) {
        SCOPED_TRACE(link);
        const std::string file =
            dir_.Write("one" + std::to_string(link) + ".txt", Link(link) + "\r\n");
        Program program(Utf8ToWide(file));
        ASSERT_NE(program.Window(20000), nullptr);
        EXPECT_TRUE(PumpUntil([&] { return program.Count() == 1; }, 10000));
        EXPECT_EQ(program.Rows()[0].address, Utf8ToWide(Link(link)));
        EXPECT_EQ(program.Close(), 0u);
    }
    EXPECT_EQ(ForeignWindow::Taken(), 0);
}

// A copy of the build's tesmora.exe in a folder of its own, removed with it.
class CopiedProgram {
  public:
    explicit CopiedProgram(const std::string& under)
        : folder_(Utf8ToWide(under) + L"\\copy"), exe_(folder_ + L"\\tesmora.exe") {
        CreateDirectoryW(folder_.c_str(), nullptr);
        copied_ = CopyFileW((testing::BuildDir() + L"\\app\\tesmora.exe").c_str(), exe_.c_str(),
                            FALSE) != 0;
    }
    ~CopiedProgram() {
        DeleteFileW(exe_.c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    CopiedProgram(const CopiedProgram&) = delete;
    CopiedProgram& operator=(const CopiedProgram&) = delete;
    bool Copied() const { return copied_; }
    const std::wstring& Exe() const { return exe_; }

  private:
    std::wstring folder_, exe_;
    bool copied_ = false;
};

TEST_F(KeptListProcessTest, ASecondStartWhileAnotherCopyRunsNamesThatCopyAndEnds) {
    // Another copy of the program, from another folder, runs and holds the
    // kept list: a start of this one opens no window beside it (it would
    // keep nothing), hands nothing to a program that is not this one, and
    // says which program runs.
    CopiedProgram copy(dir_.Path());
    ASSERT_TRUE(copy.Copied());
    Program other(L"", L"", copy.Exe());
    ASSERT_NE(other.Window(), nullptr);
    const std::string file = dir_.Write("more.txt", Link(3) + "\r\n");
    struct Case {
        const char* what;
        std::wstring arguments, said;
    } cases[] = {
        {"with a file", Utf8ToWide(file), L"另一份Tesmora正在运行，无法把文件交给它：\n"},
        {"without one", L"", L"另一份Tesmora正在运行：\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program second(c.arguments);
        std::wstring text;
        ASSERT_TRUE(PumpUntil([&] { return BoxOf(second.Id(), &text) != nullptr; }, 20000));
        EXPECT_EQ(text, c.said + copy.Exe() + L"\n\n请关闭它后再试。");
        EXPECT_EQ(second.Window(0), nullptr);
        PostMessageW(BoxOf(second.Id()), WM_COMMAND, IDOK, 0);
        EXPECT_EQ(second.Exit(10000), 1u);
    }
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(other.Close(), 0u);
}

// The kinds and the accounts of an object's access list, as "A S-1-5-18".
std::set<std::wstring> AccessList(HANDLE object) {
    std::set<std::wstring> entries;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return {L"unreadable"};
    }
    if (!dacl) entries.insert(L"no access list: everyone");
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
        std::wstring entry = header->AceType == ACCESS_ALLOWED_ACE_TYPE ? L"A " : L"other ";
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            wchar_t* sid = nullptr;
            ConvertSidToStringSidW(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart, &sid);
            if (sid) entry += sid;
            LocalFree(sid);
        }
        entries.insert(entry);
    }
    LocalFree(descriptor);
    return entries;
}

TEST_F(KeptListProcessTest, OnlyTheUserAndTheSystemMayOpenTheNamesTheWindowIsFoundBy) {
    Program program(L"");
    ASSERT_NE(program.Window(), nullptr);
    const std::wstring name = OneWindowName(L"Window");
    const std::wstring sid = name.substr(std::wstring(L"Local\\Tesmora-Window-").size());
    const std::set<std::wstring> expected = {L"A " + sid, L"A S-1-5-18"};
    const UniqueKernelHandle mutex(
        OpenMutexW(READ_CONTROL, FALSE, OneWindowName(L"OneWindow").c_str()));
    ASSERT_NE(mutex.Get(), nullptr);
    EXPECT_EQ(AccessList(mutex.Get()), expected);
    const UniqueKernelHandle mapping(
        OpenFileMappingW(READ_CONTROL | FILE_MAP_READ, FALSE, name.c_str()));
    ASSERT_NE(mapping.Get(), nullptr);
    EXPECT_EQ(AccessList(mapping.Get()), expected);
    EXPECT_EQ(program.Close(), 0u);
}

TEST_F(KeptListProcessTest, WhatAnyProgramSendsIsAHandOverOnlyWhenItIsAPathAndIsReadOnlyFromADisk) {
    Program program(L"");
    HWND window = program.Window();
    ASSERT_NE(window, nullptr);
    const std::wstring welcome = program.Strip();
    // Data that is no path is refused unread; the window goes on as it was.
    const std::wstring longest(kLongestPath + 1, L'a');
    const std::wstring nul = Utf8ToWide(dir_.Path()) + std::wstring(L"\\a.txt\0b.txt", 12);
    const std::string big(4 << 20, 'x');
    struct Refused {
        const char* what;
        const void* bytes;
        DWORD size;
    } refused[] = {
        {"4 MB", big.data(), static_cast<DWORD>(big.size())},
        {"a path longer than Windows has", longest.data(),
         static_cast<DWORD>(longest.size() * sizeof(wchar_t))},
        {"a NUL inside", nul.data(), static_cast<DWORD>(nul.size() * sizeof(wchar_t))},
        {"half a character", longest.data(), 5},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_NE(SendCopyData(window, kHandOverData, r.bytes, r.size, 3000), TRUE);
        PumpFor(200);
        EXPECT_TRUE(Answers(window));
        EXPECT_EQ(BoxOf(program.Id()), nullptr);
        EXPECT_EQ(program.Strip(), welcome);
    }
    // A pipe or a device is not read: the window goes on answering and says
    // why in a box. A pipe that never writes would hold it in its first read.
    HeldLinks silent(true);
    ASSERT_TRUE(silent.Created());
    const std::wstring notFiles[] = {silent.Name(), Utf8ToWide(dir_.Path()) + L"\\NUL",
                                     L"\\\\.\\NUL"};
    for (const std::wstring& path : notFiles) {
        SCOPED_TRACE(WideToUtf8(path));
        EXPECT_EQ(HandOverPath(window, path), TRUE);
        std::wstring text;
        const bool boxed = PumpUntil([&] { return BoxOf(program.Id(), &text) != nullptr; }, 10000);
        EXPECT_TRUE(Answers(window));
        ASSERT_TRUE(boxed);
        EXPECT_EQ(text,
                  L"无法打开链接文件：\n" + path + L"\n这不是磁盘上的文件。\n\n列表没有改变。");
        PostMessageW(BoxOf(program.Id()), WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(PumpUntil([&] { return BoxOf(program.Id()) == nullptr; }, 10000));
        EXPECT_EQ(program.Count(), 0);
    }
    // And a file on a disk still goes in, the longest path included.
    const std::string file = dir_.Write("one.txt", Link(1) + "\r\n");
    EXPECT_EQ(HandOverPath(window, Utf8ToWide(file)), TRUE);
    EXPECT_TRUE(PumpUntil([&] { return program.Strip() == L"添加了1个链接"; }, 10000));
    EXPECT_EQ(program.Count(), 1);
    EXPECT_EQ(program.Close(), 0u);
}

TEST(OneWindowTest, AHandOverIsAPathOfWholeCharactersWithNoNulInside) {
    const std::wstring longest(kLongestPath, L'a');
    const std::wstring tooLong(kLongestPath + 1, L'a');
    const std::wstring withNul(L"C:\\a\0b", 6);
    const std::wstring ended(L"C:\\a.txt\0", 9);
    struct Case {
        const char* what;
        ULONG_PTR kind;
        const wchar_t* text;
        DWORD bytes;
        bool taken;
    } cases[] = {
        {"nothing named", kHandOverData, nullptr, 0, true},
        {"a path", kHandOverData, L"C:\\a.txt", 16, true},
        {"the longest path", kHandOverData, longest.data(), kLongestPath * 2, true},
        {"a path too long", kHandOverData, tooLong.data(), (kLongestPath + 1) * 2, false},
        {"a NUL inside", kHandOverData, withNul.data(), 12, false},
        {"a path with its end", kHandOverData, ended.data(), 18, false},
        {"half a character", kHandOverData, L"C:\\a.txt", 15, false},
        {"bytes but no data", kHandOverData, nullptr, 16, false},
        {"other data", 1, L"C:\\a.txt", 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COPYDATASTRUCT data{c.kind, c.bytes, const_cast<wchar_t*>(c.text)};
        std::wstring path = L"before";
        EXPECT_EQ(HandedOverPath(&data, path), c.taken);
        if (c.taken) {
            EXPECT_EQ(path, c.text ? std::wstring(c.text, c.bytes / 2) : L"");
        }
    }
    std::wstring path;
    EXPECT_FALSE(HandedOverPath(nullptr, path));
}

TEST_F(KeptListProcessTest, BothWaysToAProcesssProgramFileNameIt) {
    // The way Windows XP has (psapi) and the one of later versions name the
    // same program file, for this process and for another.
    wchar_t own[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH * 4);
    Program other(L"");
    ASSERT_NE(other.Window(), nullptr);
    struct Case {
        const char* what;
        DWORD pid;
        std::wstring expected;
    } cases[] = {
        {"this process", GetCurrentProcessId(), own},
        {"another", other.Id(), testing::BuildDir() + L"\\app\\tesmora.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const ImageQuery how : {ImageQuery::Best, ImageQuery::Psapi}) {
            const std::wstring image = ProcessImage(c.pid, how);
            EXPECT_EQ(lstrcmpiW(image.c_str(), c.expected.c_str()), 0)
                << WideToUtf8(image) << (how == ImageQuery::Best ? " (best)" : " (psapi)");
        }
    }
    EXPECT_EQ(other.Close(), 0u);
    EXPECT_EQ(ProcessImage(other.Id(), ImageQuery::Psapi), L"");
}

TEST(OneWindowTest, EachUserHasTheirOwnRunningWindow) {
    // The objects that find the running window are named for the user.
    const std::wstring name = OneWindowName(L"Window");
    EXPECT_EQ(name.rfind(L"Local\\Tesmora-Window-S-1-", 0), 0u) << WideToUtf8(name);
}

}  // namespace
}  // namespace tesmora
