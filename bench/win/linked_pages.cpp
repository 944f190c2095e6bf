// Reading a list page and the pages it links to through 打开网址, under
// Wine, from a server on 127.0.0.1 that this program runs itself.
//
//   linked_pages.exe [PAGES] [KB]
//
// The list page links PAGES pages (200 by default) of KB kilobytes each (50
// by default) on its own host. The figures: the time from 确定 until the text
// box holds them all, with the window's requests four at a time; the same
// pages fetched one after another with the same fetch, for comparison; the
// longest a message sent to the window from another thread waited while it
// read; and the program's memory for it at the peak (every allocation
// through operator new, and the box's text from the moment the box has it)
// against the text read.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/frmmain.h"
#include "bench_window.h"
#include "import/frmAdd.h"
#include "import/frmUrl.h"
#include "net/HttpFetch_win.h"
#include "platform/Win32Text.h"
// This program's operator new, counted.
#include "tests/win/counted_new.h"
#include "tests/win/local_http_server.h"

namespace {

namespace counted = tesmora::testing::counted;

// A page of size bytes: a heading, then ASCII prose with a qvod link now
// and then (so that cutting it to size cuts no character).
std::string MakePage(int number, std::size_t size) {
    std::string page = "<html><body><h1>第" + std::to_string(number) + "集</h1>\r\n";
    for (unsigned i = 0; page.size() < size; ++i) {
        page += i % 8 == 0 ? "<p>qvod://" + std::to_string(100000 + i) +
                                 "|AABBCCDDEEFF00112233|ep" + std::to_string(number) + ".rmvb|</p>"
                           : "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit " +
                                 std::to_string(i) + ".</p>";
        if (i % 10 == 9) page += "\r\n";
    }
    page.resize(size);
    return page;
}

// A message box that ends the reading: its text, and closed.
std::wstring boxText;
HHOOK hook = nullptr;

LRESULT CALLBACK OnBox(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE) {
        HWND w = reinterpret_cast<HWND>(wp);
        wchar_t cls[16] = {};
        GetClassNameW(w, cls, 16);
        if (std::wstring(cls) == L"#32770") {
            wchar_t text[512] = {};
            GetDlgItemTextW(w, 0xFFFF, text, 512);
            boxText = text;
            PostMessageW(w, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(hook, code, wp, lp);
}

// When the window's strip was last cleared: the reading is over, and the
// text goes into the box.
HWND statusStrip = nullptr;
std::atomic<double> readEnd{0};
HHOOK setTextHook = nullptr;

LRESULT CALLBACK OnSetText(int code, WPARAM wp, LPARAM lp) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (code == HC_ACTION && m->hwnd == statusStrip && m->message == WM_SETTEXT && m->lParam &&
        *reinterpret_cast<const wchar_t*>(m->lParam) == L'\0')
        readEnd = tesmora::bench::NowSeconds();
    return CallNextHookEx(setTextHook, code, wp, lp);
}

double Mb(std::int64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

constexpr UINT WM_APP_ONE = WM_APP + 90;

// A window of the benchmark's own that the one-after-another fetches tell.
HWND MakeSink() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"LinkedPagesSink";
    RegisterClassW(&wc);
    return CreateWindowW(L"LinkedPagesSink", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         wc.hInstance, nullptr);
}

// Fetches url with today's fetch and waits for its end; the text's size, or
// -1 when it failed.
long long FetchOne(HWND sink, const std::wstring& url) {
    tesmora::HttpFetch fetch;
    fetch.Start(url, sink, WM_APP_ONE, {});
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == sink && msg.message == WM_APP_ONE &&
            msg.wParam == tesmora::HttpFetch::kDone)
            break;
        DispatchMessageW(&msg);
    }
    tesmora::HttpFetchResult r = fetch.TakeResult();
    return r.ok ? static_cast<long long>(r.text.size()) : -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int pages = argc > 1 ? _wtoi(argv[1]) : 200;
    const int kb = argc > 2 ? _wtoi(argv[2]) : 50;
    if (pages <= 0 || kb <= 0) {
        std::fputs("usage: linked_pages [PAGES] [KB]\n", stderr);
        return 64;
    }
    tesmora::testing::LocalHttpServer server;
    std::string list = "<html><body>\r\n";
    const std::string html = "Content-Type: text/html; charset=utf-8\r\n";
    for (int i = 1; i <= pages; ++i) {
        const std::string path = "/ep/" + std::to_string(i) + ".htm";
        list += "<a href=\"" + path + "\">第" + std::to_string(i) + "集</a>\r\n";
        server.Add(path, html, MakePage(i, static_cast<std::size_t>(kb) * 1000));
    }
    list += "</body></html>\r\n";
    server.Add("/list.htm", html, list);
    const std::wstring listUrl = tesmora::Utf8ToWide(server.Base() + "/list.htm");

    // One after another, as a user would open them without this window.
    const HWND sink = MakeSink();
    double start = tesmora::bench::NowSeconds();
    if (FetchOne(sink, listUrl) < 0) return 1;
    for (int i = 1; i <= pages; ++i) {
        const long long n = FetchOne(
            sink, tesmora::Utf8ToWide(server.Base() + "/ep/" + std::to_string(i) + ".htm"));
        if (n < 0) return 1;
    }
    const double oneByOne = tesmora::bench::NowSeconds() - start;

    tesmora::frmmain form;
    if (!tesmora::bench::OpenMainWindow(form)) return 1;
    tesmora::frmAdd add(form.Hwnd(), form.List());
    add.Show();
    if (!add.Hwnd()) return 1;
    SendMessageW(add.Hwnd(), WM_COMMAND, MAKEWPARAM(tesmora::IDC_ADD_COMMAND6, BN_CLICKED),
                 reinterpret_cast<LPARAM>(add.Command6()));
    tesmora::bench::PumpPending();
    tesmora::frmUrl* url = add.UrlWindow();
    if (!url || !url->Hwnd()) return 1;
    SetWindowTextW(url->Text(), listUrl.c_str());
    SendMessageW(url->DeepCheck(), BM_SETCHECK, BST_CHECKED, 0);
    hook = SetWindowsHookExW(WH_CBT, OnBox, nullptr, GetCurrentThreadId());
    statusStrip = url->Status();
    setTextHook = SetWindowsHookExW(WH_CALLWNDPROC, OnSetText, nullptr, GetCurrentThreadId());

    // Another thread asks the window all along, as the system does, and
    // keeps the longest wait for an answer.
    std::atomic<bool> reading{true};
    std::atomic<double> loopEnd{0};
    std::atomic<long long> longestUs{0};
    std::atomic<int> asked{0};
    const HWND window = url->Hwnd();
    std::thread asker([&] {
        while (reading) {
            const double t = tesmora::bench::NowSeconds();
            DWORD_PTR result = 0;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
            const double end = tesmora::bench::NowSeconds();
            const long long us = static_cast<long long>((end - t) * 1e6);
            const double over = readEnd.load();
            // An ask that the end of the loop below left unanswered is none.
            const double stopped = loopEnd.load();
            if (stopped != 0 && end > stopped) break;
            // The box taking the text is the smart-import window's work, timed
            // by the line after: only the asks answered while reading count.
            if ((over == 0 || end <= over) && us > longestUs) longestUs = us;
            ++asked;
            if (!reading) break;
            Sleep(5);
        }
    });

    std::int64_t peak = 0;
    double deep = 0;
    {
        counted::BoxMeter box(add.Text1());
        const std::int64_t before = counted::Now();
        counted::ResetPeak();
        start = tesmora::bench::NowSeconds();
        SendMessageW(url->Hwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(url->OkButton()));
        // Until the window closes with the pages in the box.
        MSG msg;
        while (url->Hwnd() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        deep = tesmora::bench::NowSeconds() - start;
        loopEnd = tesmora::bench::NowSeconds();
        reading = false;
        peak = counted::peak.load() - before;
    }
    asker.join();
    UnhookWindowsHookEx(hook);
    UnhookWindowsHookEx(setTextHook);
    if (!boxText.empty()) {
        std::fprintf(stderr, "the reading ended with a box: %s\n",
                     tesmora::WideToUtf8(boxText).c_str());
        return 1;
    }
    const std::int64_t shown = GetWindowTextLengthW(add.Text1());
    std::wstring all(static_cast<std::size_t>(shown) + 1, L'\0');
    all.resize(static_cast<std::size_t>(
        GetWindowTextW(add.Text1(), all.data(), static_cast<int>(shown) + 1)));
    int headings = 0;
    for (std::size_t at = all.find(L"<!-- 网页："); at != std::wstring::npos;
         at = all.find(L"<!-- 网页：", at + 1))
        ++headings;
    // The text read, as the program holds it (UTF-8): the pages and the lines
    // naming them.
    const std::int64_t text = static_cast<std::int64_t>(tesmora::WideToUtf8(all).size());
    std::printf("a list page linking %d pages of %d KB (%.1f MB of text), from 127.0.0.1:\n", pages,
                kb, Mb(text));
    const double read = readEnd.load() > start ? readEnd.load() - start : deep;
    std::printf(
        "  through 打开网址, %zu requests at a time: all read in %.2f s (goal: under 3 s),\n"
        "    the text in the box after %.2f s\n",
        tesmora::kLinkedPageRequests, read, deep);
    std::printf(
        "  the same %d pages one after another: %.2f s (%.1f times as long as the reading)\n",
        pages + 1, oneByOne, oneByOne / read);
    std::printf(
        "  the window's longest wait for a message while reading: %.1f ms over %d asked "
        "(goal: under 50 ms)\n",
        static_cast<double>(longestUs.load()) / 1000.0, asked.load());
    std::printf(
        "  the program's memory at the peak: %.1f MB, %.2f times the text read (goal: at "
        "most 3)\n",
        Mb(peak), static_cast<double>(peak) / static_cast<double>(text));
    std::printf("  the box holds %lld characters, %d linked pages\n", static_cast<long long>(shown),
                headings);
    return headings == pages ? 0 : 1;
}
