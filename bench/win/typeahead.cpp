// Typing in the main window's list with a million rows under Wine: what one
// keystroke costs when the list view asks the window for the next row whose
// name begins with the typed text. The worst case is a letter no name begins
// with, which looks at every row once.
//
//   typeahead.exe FILE
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/frmmain.h"
#include "bench_window.h"
#include "platform/Win32Text.h"

namespace {

double Ms(LARGE_INTEGER a, LARGE_INTEGER b) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

using tesmora::bench::PumpPending;

// One keystroke as the list receives it, after the pause that starts a new
// search; the time covers the list's search and the selection it makes.
double Keystroke(HWND list, wchar_t c) {
    Sleep(600);
    PumpPending();
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    SendMessageW(list, WM_CHAR, c, 1);
    QueryPerformanceCounter(&b);
    PumpPending();
    return Ms(a, b);
}

// The down arrow, for comparison: the control's own cost of moving the
// selection by one row, without any search.
double DownArrow(HWND list) {
    Sleep(50);
    PumpPending();
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 1);
    QueryPerformanceCounter(&b);
    SendMessageW(list, WM_KEYUP, VK_DOWN, 1);
    PumpPending();
    return Ms(a, b);
}

using tesmora::bench::Median;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: typeahead FILE\n", stderr);
        return 64;
    }
    tesmora::frmmain form;
    if (!tesmora::bench::OpenMainWindow(form)) return 1;
    form.ImportLinkFile(tesmora::WideToUtf8(argv[1]));
    HWND list = form.List().Hwnd();
    const int rows = ListView_GetItemCount(list);
    SetFocus(list);
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

    std::vector<double> none, nearby, found, down;
    for (int i = 0; i < 7; ++i) {
        none.push_back(Keystroke(list, L'z'));    // no name begins with z: every row looked at
        nearby.push_back(Keystroke(list, L'm'));  // "movie...": one of the next few rows
    }
    // A Chinese first letter, from the top each time.
    for (int i = 0; i < 7; ++i) {
        ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        found.push_back(Keystroke(list, L'纪'));
    }
    const int selected = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    for (int i = 0; i < 7; ++i) down.push_back(DownArrow(list));
    std::printf("rows:                              %d\n", rows);
    std::printf("keystroke, no name matches:        %8.2f ms (median of 7, every row looked at)\n",
                Median(none));
    std::printf("keystroke, a match a few rows on:  %8.2f ms (median of 7)\n", Median(nearby));
    std::printf("keystroke, 纪 from the top:        %8.2f ms (median of 7, found row %d)\n",
                Median(found), selected + 1);
    std::printf("down arrow, for comparison:        %8.2f ms (median of 7, no search)\n",
                Median(down));
    return rows > 0 && selected >= 0 ? 0 : 1;
}
