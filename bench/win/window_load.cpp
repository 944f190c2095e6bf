// Loading a link file into the main window under Wine, against the core
// alone reading the same file into the model, in one run.
//
//   window_load.exe FILE
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/frmmain.h"
#include "bench_window.h"
#include "list/LinkFile.h"
#include "list/LinkList.h"
#include "platform/Win32Text.h"

namespace {

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    // Both counts become double before the division, so fractions survive: 25,000,000 ticks at
    // 10,000,000 a second give 2.5.
    return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

double CoreOnce(const std::string& path, std::size_t& rows) {
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    tesmora::LinkList list;
    tesmora::LinkFileReader reader;
    if (!reader.Open(path)) return -1;
    // Steps other than Link add no row; the loop runs on until End.
    for (auto s = reader.Next(); s != tesmora::LinkFileReader::Step::End; s = reader.Next())
        if (s == tesmora::LinkFileReader::Step::Link)
            list.AddLinkEntry(reader.Name(), reader.Address(), {});
    rows = list.Count();
    // The clock stops before the list and reader are destroyed, so the figure covers opening,
    // reading and adding rows but not freeing them.
    QueryPerformanceCounter(&b);
    return Seconds(a, b);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: window_load FILE\n", stderr);
        return 64;
    }
    const std::string path = tesmora::WideToUtf8(argv[1]);
    tesmora::frmmain form;
    // Opened once, outside the timing; all three rounds import into this same window.
    if (!tesmora::bench::OpenMainWindow(form)) return 1;

    // Seconds, started far above a real run so that the first round replaces them and the minimum
    // remains.
    double core = 1e9, window = 1e9;
    std::size_t coreRows = 0, windowRows = 0;
    for (int round = 0; round < 3; ++round) {
        core = std::min(core, CoreOnce(path, coreRows));
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        form.ImportLinkFile(path);
        // Paints any pending update region before returning, so the repaint counts towards the
        // window's time.
        UpdateWindow(form.Hwnd());
        QueryPerformanceCounter(&b);
        window = std::min(window, Seconds(a, b));
        windowRows = form.List().Model().Count();
    }
    std::printf("core alone:     %8.0f ms  (%zu rows)\n", core * 1000, coreRows);
    std::printf("in the window:  %8.0f ms  (%zu rows)\n", window * 1000, windowRows);
    std::printf("window / core:  %8.2f  (goal: under 2)\n", window / core);
    // Differing row counts fail the run, since the ratio would then compare unequal work.
    return coreRows == windowRows ? 0 : 1;
}
