// What a batch run costs while it watches a link that never decides: the
// process's processor time over the wall time of the watch. Needs the stand-in
// player registered and a script that keeps answering state 10
// (bench/watch_cpu.sh sets both up).
//
//   watch_cpu.exe SECONDS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/frmmain.h"
#include "bench_window.h"
#include "player/PlayerControl.h"

namespace {

using tesmora::bench::CpuSeconds;

HWND g_form = nullptr;

void CALLBACK CloseForm(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostMessageW(g_form, WM_CLOSE, 0, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int seconds = argc > 1 ? _wtoi(argv[1]) : 30;
    wchar_t links[MAX_PATH];
    GetTempPathW(MAX_PATH, links);
    std::wstring path = std::wstring(links) + L"watch-cpu-links.txt";
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const char line[] = "qvod://1|ABCDEFGHIJ|never.avi|\r\n";
    DWORD written;
    WriteFile(f, line, sizeof line - 1, &written, nullptr);
    CloseHandle(f);

    // The player control lives in the apartment the program's start-up
    // initialises for its user-interface thread.
    if (FAILED(OleInitialize(nullptr))) return 1;
    tesmora::frmmain form;
    if (!tesmora::bench::OpenMainWindow(form, path)) return 1;
    // The start-up check, at once rather than after a second.
    SendMessageW(form.Hwnd(), WM_TIMER, tesmora::IDT_TIMERQVOD, 0);
    if (!form.Player() || !form.Player()->Exists()) {
        std::fputs("the stand-in player is not registered\n", stderr);
        return 1;
    }
    g_form = form.Hwnd();
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, CloseForm);
    const double cpu0 = CpuSeconds();
    const ULONGLONG wall0 = GetTickCount64();
    SendMessageW(form.Hwnd(), WM_COMMAND, tesmora::IDC_COMMAND2,
                 0);  // returns when the window closes
    const double cpu = CpuSeconds() - cpu0;
    const double wall = static_cast<double>(GetTickCount64() - wall0) / 1000;
    std::printf("watched for %.1f s, processor time %.3f s: %.2f%% of one core (goal: under 1%%)\n",
                wall, cpu, 100 * cpu / wall);
    DeleteFileW(path.c_str());
    return 0;
}
