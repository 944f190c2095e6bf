// The kept list in the main window under Wine, on a link file of a million
// rows (by default): the start-up that restores the kept list against the
// window's import of the same rows; removing half the rows, selected with a
// click and a Shift-click, and undoing it; and the bytes written for a hover
// and for a one-link paste.
//
//   kept_list.exe FILE
//
// The lists are kept in a folder of this program's own (%APPDATA% pointed at
// a fresh folder under the temporary folder), removed at the end.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/frmmain.h"
#include "bench_window.h"
#include "platform/Win32Text.h"

namespace {

using tesmora::bench::NowSeconds;
using tesmora::bench::PumpPending;
using tesmora::bench::RemoveTree;

std::uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Setting.ini beside this program, for KeepList=0; none otherwise.
void KeepListSetting(bool keep) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring ini(path);
    ini = ini.substr(0, ini.find_last_of(L'\\')) + L"\\Setting.ini";
    DeleteFileW(ini.c_str());
    if (keep) return;
    std::ofstream out(ini.c_str(), std::ios::binary);
    out << "[Setting]\r\nKeepList=0\r\n";
}

// The window's import of the file: the time ImportLinkFile takes with the
// window painted after it, the best of three.
double ImportSeconds(const std::string& file, std::size_t& rows) {
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        tesmora::frmmain form;
        if (!tesmora::bench::OpenMainWindow(form)) return -1;
        PumpPending();
        const double start = NowSeconds();
        form.ImportLinkFile(file);
        UpdateWindow(form.Hwnd());
        best = std::min(best, NowSeconds() - start);
        rows = form.List().Model().Count();
    }
    return best;
}

// Selects rows from..to of the list as a user does: a click on the first,
// a Shift-click on the last.
void SelectRange(HWND list, int from, int to) {
    auto click = [&](int row, WPARAM keys) {
        ListView_EnsureVisible(list, row, FALSE);
        PumpPending();
        RECT r{};
        ListView_GetItemRect(list, row, &r, LVIR_LABEL);
        const LPARAM at = MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2);
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
        SendMessageW(list, WM_LBUTTONUP, keys, at);
        PumpPending();
    };
    click(from, 0);
    click(to, MK_SHIFT);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: kept_list FILE\n", stderr);
        return 64;
    }
    const std::string file = tesmora::WideToUtf8(argv[1]);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring appData =
        std::wstring(temp) + L"tesmora-bench-appdata-" + std::to_wstring(GetCurrentProcessId());
    RemoveTree(appData);
    CreateDirectoryW(appData.c_str(), nullptr);
    SetEnvironmentVariableW(L"APPDATA", appData.c_str());
    const std::wstring keptFile = appData + L"\\Tesmora\\KeptList.txt";

    // The import, with keeping off and on; the last one leaves the kept list.
    std::size_t rows = 0;
    KeepListSetting(false);
    const double importPlain = ImportSeconds(file, rows);
    KeepListSetting(true);
    const double importKept = ImportSeconds(file, rows);
    std::printf("rows: %zu; kept file: %.0f MB\n", rows,
                static_cast<double>(FileSize(keptFile)) / 1e6);
    std::printf("import in the window, KeepList=0:       %8.0f ms\n", importPlain * 1000);
    std::printf("import in the window, kept:             %8.0f ms\n", importKept * 1000);

    // Start-up: the window created and loaded, its kept list read, shown.
    std::vector<double> starts;
    for (int round = 0; round < 3; ++round) {
        tesmora::frmmain form;
        const double start = NowSeconds();
        if (!tesmora::bench::OpenMainWindow(form)) return 1;
        UpdateWindow(form.Hwnd());
        starts.push_back(NowSeconds() - start);
        if (form.List().Model().Count() != rows) {
            std::fprintf(stderr, "restored %zu rows of %zu\n", form.List().Model().Count(), rows);
            return 1;
        }
    }
    const double restore = *std::min_element(starts.begin(), starts.end());
    std::printf(
        "start-up restoring the kept list:       %8.0f ms  (%.2f x the import with "
        "KeepList=0, %.2f x the kept import; goal: at most 1.5)\n",
        restore * 1000, restore / importPlain, restore / importKept);

    // Removing half the rows, selected, and undoing it.
    {
        tesmora::frmmain form;
        if (!tesmora::bench::OpenMainWindow(form)) return 1;
        HWND list = form.List().Hwnd();
        const int count = static_cast<int>(form.List().Model().Count());
        // Half the rows: the first half, and the middle half.
        for (const int from : {0, count / 4}) {
            SelectRange(list, from, from + count / 2 - 1);
            const UINT selected = ListView_GetSelectedCount(list);
            double start = NowSeconds();
            SendMessageW(form.Hwnd(), WM_COMMAND, tesmora::IDM_REMOVE_SELECTED, 0);
            UpdateWindow(form.Hwnd());
            const double removed = NowSeconds() - start;
            const std::size_t left = form.List().Model().Count();
            start = NowSeconds();
            SendMessageW(form.Hwnd(), WM_COMMAND, tesmora::IDM_UNDO, 0);
            UpdateWindow(form.Hwnd());
            const double undone = NowSeconds() - start;
            std::printf(
                "remove %u selected rows from row %d (%zu left): %6.0f ms, undo: %6.0f ms  "
                "(goal: each under 500)\n",
                selected, from, left, removed * 1000, undone * 1000);
            if (form.List().Model().Count() != rows || left + selected != rows) return 1;
            form.Journal()->WaitWritten();
        }

        // What a hover and a paste write, with the list kept.
        tesmora::KeptJournal* journal = form.Journal();
        journal->WaitWritten();
        const auto before = journal->BytesAppended();
        RECT r{};
        ListView_GetItemRect(list, 3, &r, LVIR_BOUNDS);
        for (int x = r.left; x < r.right; x += 7) {
            SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(x, (r.top + r.bottom) / 2));
            PumpPending();
        }
        journal->WaitWritten();
        const auto hover = journal->BytesAppended() - before;
        form.PasteLinks("qvod://734003200|A1B2C3D4E5F60718293A4B5C6D7E8F9012345678|新的一集.rmvb|");
        journal->WaitWritten();
        const auto paste = journal->BytesAppended() - before - hover;
        std::printf(
            "bytes written for a hover: %llu, for a paste of one link: %llu  "
            "(goal: each under 1024)\n",
            static_cast<unsigned long long>(hover), static_cast<unsigned long long>(paste));
    }
    RemoveTree(appData);
    return 0;
}
