// The 选择链接 window on a link file of a million rows under Wine: the time
// from the last key typed to the count shown, for wildcards and regular
// expressions, and the longest the window's thread was busy meanwhile (the
// matching runs on the picker's thread: the window answers while it counts);
// then 只勾选这些, its undo, 删除重复项 and 只选新链接 against a record of a
// million links, each timed as the click that does it.
//
//   select_window.exe FILE
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/frmSelect_win.h"
#include "app/frmmain.h"
#include "bench_window.h"
#include "platform/Win32Text.h"

namespace {

using tesmora::bench::NowSeconds;
using tesmora::bench::PumpPending;

std::wstring TextOf(HWND w) {
    wchar_t text[256] = {};
    GetWindowTextW(w, text, 256);
    return text;
}

struct Typed {
    double countMs = 0;    // from the last key to the count shown
    double longestMs = 0;  // the longest single message handled meanwhile
    std::wstring count;
};

// Types pattern into the box a key at a time, 60 ms apart (a quick typist),
// then waits for the count, handling messages one at a time to see how long
// each keeps the window's thread.
Typed Type(tesmora::frmSelect& select, const std::wstring& pattern) {
    HWND edit = select.Control(tesmora::IDC_SEL_PATTERN);
    SetWindowTextW(edit, L"");
    select.WaitCounted();
    PumpPending();
    Typed typed;
    auto handle = [&](double untilSeconds) {
        MSG msg;
        while (NowSeconds() < untilSeconds) {
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (select.CountCurrent() && untilSeconds > 1e17) return;
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
                continue;
            }
            const double a = NowSeconds();
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            typed.longestMs = std::max(typed.longestMs, 1000 * (NowSeconds() - a));
        }
    };
    double last = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const double a = NowSeconds();
        SendMessageW(edit, WM_CHAR, pattern[i], 1);
        last = NowSeconds();
        typed.longestMs = std::max(typed.longestMs, 1000 * (last - a));
        if (i + 1 < pattern.size()) handle(last + 0.06);
    }
    // From the last key until the count of the whole pattern is shown.
    handle(1e18);
    typed.countMs = 1000 * (NowSeconds() - last);
    typed.count = TextOf(select.Control(tesmora::IDC_SEL_COUNT));
    return typed;
}

std::string U8(const std::wstring& text) { return tesmora::WideToUtf8(text); }

double Timed(const std::function<void()>& f) {
    const double a = NowSeconds();
    f();
    return 1000 * (NowSeconds() - a);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: select_window FILE\n", stderr);
        return 64;
    }
    tesmora::frmmain form;
    if (!tesmora::bench::OpenMainWindow(form)) return 1;
    form.ImportLinkFile(tesmora::WideToUtf8(argv[1]));
    const std::size_t rows = form.List().Model().Count();
    SendMessageW(form.Hwnd(), WM_COMMAND, tesmora::IDM_SELECT, 0);
    PumpPending();
    tesmora::frmSelect* select = form.Commands().SelectWindow();
    if (!select || !select->Hwnd()) return 1;
    std::printf("rows: %zu\n", rows);
    struct Pattern {
        const wchar_t* text;
        bool regex;
    } patterns[] = {
        {L"电影*[1?]*", false},  {L"*第*集*", false},
        {L"movie; clip", false}, {L"^(电影|动画).*\\[\\d{2}\\]", true},
        {L"第.集.*高清", true},  {L"(movie|clip)_\\d+5_", true},
    };
    int over = 0;
    for (const Pattern& p : patterns) {
        SendMessageW(select->Control(p.regex ? tesmora::IDC_SEL_REGEX : tesmora::IDC_SEL_WILDCARD),
                     BM_CLICK, 0, 0);
        PumpPending();
        const Typed t = Type(*select, p.text);
        const double goal = p.regex ? 1000 : 300;
        if (t.countMs > goal) ++over;
        std::printf(
            "%-8s %s: count %.1f ms after the last key (goal %.0f ms), "
            "window busy at most %.1f ms at a time: %s\n",
            p.regex ? "regex" : "wildcard", U8(p.text).c_str(), t.countMs, goal, t.longestMs,
            U8(t.count).c_str());
    }
    // The buttons on the count of the last wildcard pattern.
    SendMessageW(select->Control(tesmora::IDC_SEL_WILDCARD), BM_CLICK, 0, 0);
    Type(*select, L"*第*集*");
    const double tickOnly =
        Timed([&] { SendMessageW(select->Control(tesmora::IDC_SEL_TICK_ONLY), BM_CLICK, 0, 0); });
    const double undo = Timed([&] { SendMessageW(form.Hwnd(), WM_COMMAND, tesmora::IDM_UNDO, 0); });
    std::printf("只勾选这些: %7.1f ms, its undo: %7.1f ms (goal 500 ms each)\n", tickOnly, undo);
    // 选中 on the same rows: the list view's selection made of them.
    const double selectRows =
        Timed([&] { SendMessageW(select->Control(tesmora::IDC_SEL_SELECT), BM_CLICK, 0, 0); });
    std::printf("选中 (%u rows): %7.1f ms (goal 1000 ms)\n",
                static_cast<unsigned>(ListView_GetSelectedCount(form.List().Hwnd())), selectRows);
    // Ctrl+A in the list: every row selected.
    SetFocus(form.List().Hwnd());
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;  // Ctrl held, as the list asks
    SetKeyboardState(keys);
    const double all = Timed([&] { SendMessageW(form.List().Hwnd(), WM_KEYDOWN, 'A', 0); });
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    std::printf("Ctrl+A (%u rows): %7.1f ms (goal 1000 ms)\n",
                static_cast<unsigned>(ListView_GetSelectedCount(form.List().Hwnd())), all);
    const double duplicates =
        Timed([&] { SendMessageW(form.Hwnd(), WM_COMMAND, tesmora::IDM_REMOVE_DUPLICATES, 0); });
    std::printf("删除重复项: %7.1f ms (goal 500 ms): %s\n", duplicates,
                U8(TextOf(form.LblResult())).c_str());
    // A record of a million links: every other row's, and as many others.
    {
        std::vector<std::string> others;
        std::vector<std::string_view> links;
        const tesmora::LinkList& model = form.List().Model();
        for (std::size_t i = 0; i < model.Count(); i += 2) links.push_back(model.Address(i));
        while (links.size() + others.size() < 1000000)
            others.push_back("qvod://" + std::to_string(others.size()) + "|OTHER" +
                             std::to_string(others.size()) + "|x|");
        for (const std::string& o : others) links.push_back(o);
        form.Commands().Taken().RememberAll(links);
    }
    const double tickNew =
        Timed([&] { SendMessageW(form.Hwnd(), WM_COMMAND, tesmora::IDM_TICK_NEW, 0); });
    std::printf("只选新链接 against %zu links taken: %7.1f ms (goal 500 ms): %s\n",
                form.Commands().Taken().Count(), tickNew, U8(TextOf(form.LblResult())).c_str());
    if (tickOnly > 500 || undo > 500 || duplicates > 500 || tickNew > 500) ++over;
    // No goal in figures for these; a second is where a person sees a freeze.
    if (selectRows > 1000 || all > 1000) ++over;
    std::printf("%s\n", over ? "OVER a goal" : "every goal met");
    return 0;
}
