// The main window as the benchmarks open it: shown, with no start-up player
// check, and closing it does not end the program.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/frmmain.h"

namespace tesmora::bench {

inline bool OpenMainWindow(frmmain& form, const std::wstring& commandLine = L"") {
    frmmain::Options options;
    options.quitOnDestroy = false;
    options.checkPlayer = false;
    return form.Create(GetModuleHandleW(nullptr), commandLine, SW_SHOWNORMAL, options);
}

// The process's processor time, user and kernel, in seconds.
inline double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](FILETIME t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Wall time in seconds from the performance counter.
inline double NowSeconds() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// Handles every pending message of this thread.
inline void PumpPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The middle of a set of timings.
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A folder and all it holds removed (the benchmarks' private %APPDATA%).
inline void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

}  // namespace tesmora::bench
