// Starts tesmora.exe as a person would and finds its main window.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "app/frmmain.h"
#include "win_test_util.h"

namespace tesmora {
namespace {

// The first test launches the built program, then polls the top-level windows through
// FindByProcess, with a Found carrying the process id in and the window handle out. That handle
// serves to check caption and client size and to post the close. The second test calls
// VersionCaption directly, without a process.
struct Found {
    DWORD pid;
    HWND hwnd;
};

BOOL CALLBACK FindByProcess(HWND hwnd, LPARAM lp) {
    auto* f = reinterpret_cast<Found*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (pid == f->pid && std::wstring(cls) == kFormClassName && IsWindowVisible(hwnd)) {
        f->hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

TEST(MainWindowWinTest, StartsShowsItsVersionCaptionAndClosesCleanly) {
    // Quoted so a build path with spaces stays one argument; CreateProcessW may write into this
    // buffer, so it can't be a literal.
    std::wstring cmd = L"\"" + testing::BuildDir() + L"\\app\\tesmora.exe\"";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    WaitForInputIdle(pi.hProcess, 10000);
    Found found{pi.dwProcessId, nullptr};
    // Up to 200 tries 50 ms apart, about 10 seconds, for a window that appears late.
    for (int i = 0; i < 200 && !found.hwnd; ++i) {
        EnumWindows(FindByProcess, reinterpret_cast<LPARAM>(&found));
        if (!found.hwnd) Sleep(50);
    }
    ASSERT_NE(found.hwnd, nullptr);
    wchar_t caption[128] = {};
    GetWindowTextW(found.hwnd, caption, 128);
    EXPECT_STREQ(caption, L"Tesmora V1.0.0");
    RECT client{};
    GetClientRect(found.hwnd, &client);
    // 11265 x 8100 twips at 96 dpi.
    EXPECT_EQ(client.right, 751);
    // 1440 twips per inch at 96 dpi make 15 per pixel: 8100 / 15 = 540.
    EXPECT_EQ(client.bottom, 540);

    PostMessageW(found.hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    // Nonzero, so a failed GetExitCodeProcess can't pass as exit code 0.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST(MainWindowWinTest, VersionCaptionOfAModuleWithoutVersionIsBare) {
    // This test program has no version resource.
    EXPECT_EQ(VersionCaption(nullptr), L"Tesmora V");
}

}  // namespace
}  // namespace tesmora
