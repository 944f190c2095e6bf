// Full smart recognition through the smart-import window under Wine, against
// the core alone converting the same page, in one run.
//
//   smart_import_load.exe PAGE
//
// The window's figure runs from the click on 全智能识别 until its result box
// appears: reading the text box, emptying the main list, the three passes and
// bringing the list up to date. The page is put into the text box as 打开文件
// does once its dialog is answered (read, decode, set the text); that step is
// timed too. For comparison, the cost of reading the text back out of the box
// is shown: an import after the user has edited the text pays it.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/frmmain.h"
#include "bench_window.h"
#include "import/ModDown.h"
#include "import/frmAdd.h"
#include "list/LinkList.h"
#include "platform/Win32Text.h"

namespace {

double Now() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// When the result box is activated: its time is noted and it is answered.
double boxShown = 0;
HHOOK hook = nullptr;

LRESULT CALLBACK OnBox(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE) {
        wchar_t cls[16] = {};
        GetClassNameW(reinterpret_cast<HWND>(wp), cls, 16);
        if (std::wstring(cls) == L"#32770" && boxShown == 0) {
            boxShown = Now();
            PostMessageW(reinterpret_cast<HWND>(wp), WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(hook, code, wp, lp);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: smart_import_load PAGE\n", stderr);
        return 64;
    }
    const std::string path = tesmora::WideToUtf8(argv[1]);
    tesmora::frmmain form;
    if (!tesmora::bench::OpenMainWindow(form)) return 1;
    tesmora::frmAdd add(form.Hwnd(), form.List());
    add.Show();
    if (!add.Hwnd()) return 1;
    hook = SetWindowsHookExW(WH_CBT, OnBox, nullptr, GetCurrentThreadId());

    double getText = 1e9, toUtf8 = 1e9, coreRead = 1e9, core = 1e9, window = 1e9;
    std::size_t coreRows = 0, windowRows = 0, bytes = 0;

    // Into the text box once: a multi-line edit box takes its time over a
    // page this size, and the figure does not change from round to round.
    double a = Now();
    add.LoadFile(path);
    UpdateWindow(add.Hwnd());
    double b = Now();
    const double windowLoad = b - a;

    for (int round = 0; round < 3; ++round) {
        a = Now();
        const std::string page = tesmora::ReadWholeFile(path);
        b = Now();
        coreRead = std::min(coreRead, b - a);
        bytes = page.size();
        {
            tesmora::LinkList list;
            a = Now();
            list.ClearLinkList();
            tesmora::ConvertByBuiltInTemplates(page, list);
            b = Now();
            core = std::min(core, b - a);
            coreRows = list.Count();
        }

        boxShown = 0;
        a = Now();
        SendMessageW(add.Command4(), BM_CLICK, 0, 0);
        if (boxShown == 0) return 1;
        window = std::min(window, boxShown - a);
        windowRows = form.List().Model().Count();

        // What an import pays once the user has edited the text.
        a = Now();
        const int length = GetWindowTextLengthW(add.Text1());
        std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
        wide.resize(static_cast<std::size_t>(GetWindowTextW(add.Text1(), wide.data(), length + 1)));
        b = Now();
        getText = std::min(getText, b - a);
        a = Now();
        const std::string utf8 = tesmora::WideToUtf8(wide);
        b = Now();
        toUtf8 = std::min(toUtf8, b - a);
    }
    UnhookWindowsHookEx(hook);
    std::printf("page: %zu bytes\n", bytes);
    std::printf("read and decode, core alone:        %8.0f ms\n", coreRead * 1000);
    std::printf("into the text box (打开文件 without the dialog): %8.0f ms\n", windowLoad * 1000);
    std::printf("full recognition, core alone:       %8.0f ms  (%zu rows)\n", core * 1000,
                coreRows);
    std::printf("全智能识别 in the window:            %8.0f ms  (%zu rows)\n", window * 1000,
                windowRows);
    std::printf("reading the text box back:          %8.0f ms\n", getText * 1000);
    std::printf("  and turning it into UTF-8:        %8.0f ms\n", toUtf8 * 1000);
    std::printf("window / core:                      %8.2f  (goal: at most 1.5)\n", window / core);
    return coreRows == windowRows ? 0 : 1;
}
