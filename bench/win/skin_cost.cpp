// What the skin costs: start-up to a visible main window with the skin
// against the same window with UnSkin=1, the processor time of push-button
// fades (each tick is one alpha blend of the button), and an idle skinned
// main window holding a large list. Given a folder holding tesmora.exe and
// minimal_window.exe, also the program's whole start-up, process and all, to
// a visible main window against a minimal Win32 program's, skinned, with
// UnSkin=1 and with KeepList=0.
//
//   skin_cost.exe LINKFILE [IDLE_SECONDS [PROGRAM_FOLDER]]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/frmmain.h"
#include "bench_window.h"
#include "platform/Win32Text.h"
#include "skin/MSkinner.h"
#include "skin/UnSkin.h"

namespace {

using tesmora::bench::CpuSeconds;
using tesmora::bench::Median;
using tesmora::bench::NowSeconds;
using tesmora::bench::PumpPending;

// Pumps for a wall time, sleeping in the message wait as the program does.
void PumpFor(double seconds) {
    const double end = NowSeconds() + seconds;
    for (;;) {
        const double left = end - NowSeconds();
        if (left <= 0) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left * 1000) + 1,
                                  QS_ALLINPUT);
        PumpPending();
    }
}

std::wstring SettingIni() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L'\\')) + L"\\Setting.ini";
}

// Setting.ini at path holding the lines of section [Setting] given, or no
// Setting.ini at all when there are none.
void WriteSettings(const std::wstring& path, const char* lines) {
    DeleteFileW(path.c_str());
    if (!*lines) return;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string text = std::string("[Setting]\r\n") + lines;
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);
}

void WriteUnSkin(bool off) { WriteSettings(SettingIni(), off ? "UnSkin=1\r\n" : ""); }

// A shown top-level window of one process.
struct ShownWindow {
    DWORD pid = 0;
    HWND window = nullptr;
};

BOOL CALLBACK FindShown(HWND window, LPARAM param) {
    auto* shown = reinterpret_cast<ShownWindow*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != shown->pid || !IsWindowVisible(window) || GetWindow(window, GW_OWNER)) return TRUE;
    shown->window = window;
    return FALSE;
}

// Milliseconds from starting program (in folder) to its main window shown
// and answering, which it does once its start-up has painted the window and
// looks at its messages; the program is then closed. Negative when it never
// showed one.
double ProcessStartUpMs(const std::wstring& folder, const std::wstring& program) {
    const std::wstring path = folder + L"\\" + program;
    std::wstring command = L"\"" + path + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const double t0 = NowSeconds();
    if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &si, &pi)) {
        return -1;
    }
    ShownWindow shown{pi.dwProcessId, nullptr};
    double ms = -1;
    for (;;) {
        EnumWindows(FindShown, reinterpret_cast<LPARAM>(&shown));
        if (shown.window) {
            DWORD_PTR ignored = 0;
            if (SendMessageTimeoutW(shown.window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &ignored))
                ms = (NowSeconds() - t0) * 1000;
            break;
        }
        if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
    }
    if (shown.window) PostMessageW(shown.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ms;
}

// The program's start-up, process and all, against the minimal program's,
// in turns so that each sees the same machine. Under Wine a start takes one
// of two times about 20 ms apart, for every program alike, whichever it gets
// at random: thirty rounds keep the medians from following that draw.
void CompareWithMinimal(const std::wstring& folder) {
    const std::wstring settings = folder + L"\\Setting.ini";
    struct Variant {
        const char* label;
        const wchar_t* program;
        const char* settings;
        std::vector<double> ms;
    };
    Variant variants[] = {
        {"minimal Win32 program", L"minimal_window.exe", "", {}},
        {"tesmora.exe skinned", L"tesmora.exe", "", {}},
        {"tesmora.exe UnSkin=1", L"tesmora.exe", "UnSkin=1\r\n", {}},
        {"tesmora.exe KeepList=0", L"tesmora.exe", "KeepList=0\r\n", {}},
    };
    // Warm-up: the files in the cache, the kept list's folder made.
    for (Variant& v : variants) {
        WriteSettings(settings, v.settings);
        ProcessStartUpMs(folder, v.program);
    }
    for (int round = 0; round < 30; ++round) {
        for (Variant& v : variants) {
            WriteSettings(settings, v.settings);
            const double ms = ProcessStartUpMs(folder, v.program);
            if (ms >= 0) v.ms.push_back(ms);
        }
    }
    WriteSettings(settings, "");
    if (variants[0].ms.empty()) {
        std::puts("the minimal program showed no window");
        return;
    }
    const double minimal = Median(variants[0].ms);
    std::printf("start-up of a process to a visible main window: minimal Win32 program %.1f ms\n",
                minimal);
    for (std::size_t i = 1; i < std::size(variants); ++i) {
        if (variants[i].ms.empty()) {
            std::printf("  %s: no window shown\n", variants[i].label);
            continue;
        }
        const double ms = Median(variants[i].ms);
        std::printf("  %s %.1f ms = %.2f times the minimal program\n", variants[i].label, ms,
                    ms / minimal);
    }
}

// Milliseconds from creating the main window to its first full paint.
double StartUpMs() {
    const double t0 = NowSeconds();
    {
        tesmora::frmmain form;
        tesmora::bench::OpenMainWindow(form);
        UpdateWindow(form.Hwnd());
        PumpPending();
        GdiFlush();
        const double t1 = NowSeconds();
        SendMessageW(form.Hwnd(), WM_CLOSE, 0, 0);
        PumpPending();
        return (t1 - t0) * 1000;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: skin_cost.exe LINKFILE [IDLE_SECONDS [PROGRAM_FOLDER]]\n", stderr);
        return 64;
    }
    const std::string links = tesmora::WideToUtf8(argv[1]);
    const int idleSeconds = argc > 2 ? _wtoi(argv[2]) : 30;
    if (argc > 3) CompareWithMinimal(argv[3]);

    // 1. Start-up, alternating so that both see the same machine.
    std::vector<double> skinned, plain;
    StartUpMs();  // warm-up: fonts, classes, common controls
    for (int i = 0; i < 7; ++i) {
        WriteUnSkin(false);
        skinned.push_back(StartUpMs());
        WriteUnSkin(true);
        plain.push_back(StartUpMs());
    }
    WriteUnSkin(false);
    const double ms = Median(skinned), msPlain = Median(plain);
    std::printf(
        "start-up to a visible main window: skinned %.1f ms, UnSkin=1 %.1f ms, ratio %.2f\n", ms,
        msPlain, ms / msPlain);

    // 2. Fades of 下载: 100 fades of 86 ticks each, driven tick by tick.
    tesmora::frmmain form;
    if (!tesmora::bench::OpenMainWindow(form)) return 1;
    PumpPending();
    HWND button = form.Command2();
    RECT r{};
    GetWindowRect(button, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // Two fades first: the first blends of a fresh process (and of a fresh
    // display) cost several times what the rest do.
    for (int fade = 0; fade < 2; ++fade) {
        SendMessageW(button, fade % 2 ? WM_MOUSELEAVE : WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
        while (GetPropW(button, L"TIMERID")) SendMessageW(button, WM_TIMER, 1, 0);
    }
    const double cpu0 = CpuSeconds(), wall0 = NowSeconds();
    int ticks = 0;
    for (int fade = 0; fade < 100; ++fade) {
        SendMessageW(button, fade % 2 ? WM_MOUSELEAVE : WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
        while (GetPropW(button, L"TIMERID")) {
            SendMessageW(button, WM_TIMER, 1, 0);
            ++ticks;
        }
    }
    GdiFlush();
    const double fadeCpu = CpuSeconds() - cpu0, fadeWall = NowSeconds() - wall0;
    // The same stretch of an idle window, for comparison.
    const double idle0 = CpuSeconds();
    PumpFor(fadeWall);
    const double idleCpu = CpuSeconds() - idle0;
    std::printf(
        "100 fades of the download button: %d ticks, %.3f s processor (%.1f us a tick);"
        " an idle window over the same %.2f s: %.3f s\n",
        ticks, fadeCpu, fadeCpu / ticks * 1e6, fadeWall, idleCpu);
    std::printf("a fade in real time (a tick every 15 ms) therefore takes %.2f%% of one core\n",
                fadeCpu / ticks / 0.015 * 100);
    // One real fade, on the real timer.
    const double real0 = CpuSeconds();
    SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    PumpFor(1.5);
    std::printf("one real-time fade over 1.5 s: %.1f ms processor (%.2f%% of one core)\n",
                (CpuSeconds() - real0) * 1000, (CpuSeconds() - real0) / 1.5 * 100);
    SendMessageW(form.Hwnd(), WM_CLOSE, 0, 0);
    PumpPending();

    // 3. Idle with a large list: no timer may be left running. The cursor
    // goes off the window first, or the new window's 下载 starts a hover fade.
    SetCursorPos(0, 0);
    tesmora::frmmain big;
    if (!tesmora::bench::OpenMainWindow(big)) return 1;
    big.ImportLinkFile(links);
    PumpFor(2.0);
    const bool timerLeft = GetPropW(big.Command2(), L"TIMERID") != nullptr;
    const double idleStart = CpuSeconds();
    PumpFor(idleSeconds);
    const double idleUsed = CpuSeconds() - idleStart;
    std::printf(
        "idle skinned main window with %zu rows over %d s: %.3f s processor = %.2f%% of one "
        "core%s\n",
        big.List().Model().Count(), idleSeconds, idleUsed, idleUsed / idleSeconds * 100,
        timerLeft ? " (a fade timer was still running)" : "");
    std::printf("attached windows: %ld\n", tesmora::MSkinner::AttachedCount());
    SendMessageW(big.Hwnd(), WM_CLOSE, 0, 0);
    PumpPending();
    return 0;
}
