// PumpingWait on real windows: it lasts its time, it handles what arrives
// meanwhile, it keeps a quit for the message loop, long due times are armed
// exactly, failures carry the prefix, and two processes' waits stay apart.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "platform/Win32Text.h"
#include "player/ModWait_win.h"

namespace tesmora {
namespace {

double NowMs() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The second process of the two-process test. It runs before main: it arms
// its own wait, tells the first process so from inside that wait (a message
// posted before the wait is handled in its first pass), and exits with the
// milliseconds the wait took.
HANDLE g_childReady = nullptr;

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP && g_childReady) SetEvent(g_childReady);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

[[maybe_unused]] const bool kRanAsChild = [] {
    const wchar_t* flag = std::wcsstr(GetCommandLineW(), L"--pumping-wait-child=");
    if (!flag) return false;
    unsigned long long event = 0;
    int ms = 0;
    if (std::swscanf(flag, L"--pumping-wait-child=%d:%llu", &ms, &event) != 2) ExitProcess(1);
    g_childReady = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(event));
    WNDCLASSW wc{};
    wc.lpfnWndProc = ChildProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PumpingWaitChild";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
    PostMessageW(hwnd, WM_APP, 0, 0);
    const double start = NowMs();
    PumpingWait(ms);
    ExitProcess(static_cast<UINT>(NowMs() - start));
}();

// A visible window that notes which messages it handled and whether a wait
// was in progress then.
struct Handled {
    UINT msg;
    bool duringWait;
};
std::vector<Handled> g_handled;
bool g_inWait = false;

LRESULT CALLBACK NotingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_APP:
        case WM_APP + 1:
        case WM_TIMER:
            g_handled.push_back({msg, g_inWait});
            if (msg == WM_TIMER) KillTimer(hwnd, wp);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            g_handled.push_back({msg, g_inWait});
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class PumpingWaitTest : public ::testing::Test {
  protected:
    // One window for the suite: under Wine without a window manager, hiding
    // or destroying a visible top-level window waits two seconds for the
    // X server.
    static void SetUpTestSuite() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = NotingProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PumpingWaitNoting";
        RegisterClassW(&wc);
        hwnd_ = CreateWindowW(wc.lpszClassName, L"wait", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100,
                              nullptr, nullptr, wc.hInstance, nullptr);
    }
    static void TearDownTestSuite() { DestroyWindow(hwnd_); }

    void SetUp() override {
        ASSERT_NE(hwnd_, nullptr);
        // Start from a quiet queue, so that only what the test sends counts.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        g_handled.clear();
    }

    // The wait, timed, with g_inWait set around it.
    double TimedWait(std::int32_t ms) {
        g_inWait = true;
        const double start = NowMs();
        PumpingWait(ms);
        const double took = NowMs() - start;
        g_inWait = false;
        return took;
    }

    int HandledDuringWait(UINT msg) const {
        int n = 0;
        for (const Handled& h : g_handled) n += h.msg == msg && h.duringWait;
        return n;
    }

    static HWND hwnd_;
};

HWND PumpingWaitTest::hwnd_ = nullptr;

TEST_F(PumpingWaitTest, LastsItsTimeAndHandlesWhatArrivesMeanwhile) {
    SetTimer(hwnd_, 1, 100, nullptr);
    // Another thread posts, sends and invalidates while this one waits.
    std::thread other([hwnd = hwnd_] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        PostMessageW(hwnd, WM_APP, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SendMessageW(hwnd, WM_APP + 1, 0, 0);  // returns once the waiting thread handled it
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        InvalidateRect(hwnd, nullptr, FALSE);
    });
    const double took = TimedWait(800);
    other.join();

    EXPECT_GE(took, 790.0);
    EXPECT_LT(took, 20000.0);
    EXPECT_EQ(HandledDuringWait(WM_TIMER), 1);
    EXPECT_EQ(HandledDuringWait(WM_APP), 1);
    EXPECT_EQ(HandledDuringWait(WM_APP + 1), 1);
    EXPECT_GE(HandledDuringWait(WM_PAINT), 1);
}

TEST_F(PumpingWaitTest, QuitMetDuringTheWaitIsPostedAgainOnce) {
    PostQuitMessage(7);
    PostMessageW(hwnd_, WM_APP, 0, 0);
    const double took = TimedWait(300);

    // The wait still held its time, the message ahead of the quit was handled,
    // and the quit is there for the message loop, exactly once.
    EXPECT_GE(took, 290.0);
    EXPECT_EQ(HandledDuringWait(WM_APP), 1);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(WaitDueTimeTest, IsMinusTenThousandPerMillisecondIn64Bits) {
    struct Case {
        std::int32_t ms;
        std::int64_t due;
    };
    for (const Case& c : {Case{1, -10'000}, Case{800, -8'000'000}, Case{300'000, -3'000'000'000},
                          Case{2'147'483'647, -21'474'836'470'000}, Case{0, 0}, Case{-5, 0}}) {
        EXPECT_EQ(WaitDueTime(c.ms), c.due) << c.ms;
    }
}

TEST(WaitableTimerTest, LongDueTimeIsArmedWithoutOverflow) {
    // -3,000,000,000 cut to 32 bits would be a positive, absolute time long
    // past, and the timer would fire at once.
    clsWaitableTimer longTimer;
    longTimer.Arm(300'000);
    ASSERT_NE(longTimer.Handle(), nullptr);
    EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(longTimer.Handle()), 300),
              static_cast<DWORD>(WAIT_TIMEOUT));

    clsWaitableTimer shortTimer;
    shortTimer.Arm(50);
    EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(shortTimer.Handle()), 10'000),
              static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST(WaitableTimerTest, FailureIsRaisedWithThePrefixedDescription) {
    // An event is no timer: arming it fails in the system.
    clsWaitableTimer notATimer(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    try {
        notATimer.Wait(10);
        FAIL() << "no error raised";
    } catch (const WaitError& e) {
        const std::string what = e.what();
        ASSERT_EQ(what.rfind(kWaitErrorPrefix, 0), 0u) << what;
        const std::string own = what.substr(std::string(kWaitErrorPrefix).size());
        EXPECT_NE(e.Number(), 0u);
        EXPECT_EQ(own, LastErrorText(e.Number()));
        EXPECT_FALSE(own.empty());
        EXPECT_NE(own.front(), ' ');
        EXPECT_EQ(e.Source(), "SetWaitableTimer");
    }
}

TEST(PumpingWaitProcessesTest, WaitsInTwoProcessesDoNotDisturbEachOther) {
    // The second process waits 1.5 s; meanwhile this one makes five waits of
    // 300 ms, at least one of them in the same clock second as the other's.
    // Timers shared by name would re-arm the other's wait and end it early.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE ready = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    ASSERT_NE(ready, nullptr);
    wchar_t exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --pumping-wait-child=1500:" +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(ready));
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &si, &pi));
    ASSERT_EQ(WaitForSingleObject(ready, 30'000), static_cast<DWORD>(WAIT_OBJECT_0));

    std::vector<double> mine;
    for (int i = 0; i < 5; ++i) {
        const double start = NowMs();
        PumpingWait(300);
        mine.push_back(NowMs() - start);
    }
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30'000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD childMs = 0;
    GetExitCodeProcess(pi.hProcess, &childMs);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(ready);

    EXPECT_GE(childMs, 1490u);
    EXPECT_LT(childMs, 60'000u);
    for (double took : mine) EXPECT_GE(took, 290.0);
}

}  // namespace
}  // namespace tesmora
