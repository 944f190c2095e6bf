// What a big web page costs in memory on its way through 打开网址 into the
// smart-import window's text box, under Wine, from a server on 127.0.0.1
// that this program runs itself.
//
//   fetch_memory.exe MB
//
// The page is MB megabytes of ASCII (prose and qvod links on long lines, as
// pages made by programs are), sent with its length. The figures are the
// program's own memory for it: every allocation through operator new, and
// the box's text (UTF-16) from the moment the box has it; at the peak of the
// fetch and once the box shows the page, against the page's text. Beside
// them, for comparison, how much the process's working set grew, which
// counts Wine's own buffers and its edit control's line index as well.
#include <windows.h>
#include <psapi.h>
#include <winsock2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/frmmain.h"
#include "bench_window.h"
#include "import/frmAdd.h"
#include "import/frmUrl.h"
#include "platform/Win32Text.h"
// This program's operator new, counted.
#include "tests/win/counted_new.h"

namespace {

namespace counted = tesmora::testing::counted;

// One piece of the page, repeated: prose with a qvod link now and then,
// a line break after forty items.
std::string PagePiece() {
    std::string piece;
    for (unsigned i = 0; i < 400; ++i) {
        piece += i % 4 == 0 ? "<p>qvod://" + std::to_string(100000 + i) +
                                  "|AABBCCDDEEFF00112233|movie" + std::to_string(i) + ".rmvb|</p>"
                            : "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed "
                              "do eiusmod tempor " +
                                  std::to_string(i) + ".</p>";
        if (i % 40 == 39) piece += "\r\n";
    }
    return piece;
}

// Serves the page, made piece by piece as it is sent (so that the server
// holds none of it), to every request on 127.0.0.1 at a free port, one
// connection at a time, until it is destroyed.
class PageServer {
  public:
    explicit PageServer(std::size_t size) : size_(size), piece_(PagePiece()) {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener_, 4);
        int len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PageServer() {
        stop_ = true;
        closesocket(listener_);
        thread_.join();
        WSACleanup();
    }
    std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/page"; }

  private:
    void Serve() {
        while (!stop_) {
            SOCKET c = accept(listener_, nullptr, nullptr);
            if (c == INVALID_SOCKET) continue;
            std::string request;
            char buf[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            Send(c, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                        std::to_string(size_) + "\r\nConnection: close\r\n\r\n");
            for (std::size_t sent = 0; sent < size_;) {
                const std::size_t n = std::min(piece_.size(), size_ - sent);
                if (!Send(c, std::string_view(piece_).substr(0, n))) break;
                sent += n;
            }
            shutdown(c, SD_SEND);
            closesocket(c);
        }
    }
    static bool Send(SOCKET c, std::string_view bytes) {
        while (!bytes.empty()) {
            const int n = send(c, bytes.data(), static_cast<int>(bytes.size()), 0);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    std::size_t size_;
    std::string piece_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A message box that ends the fetch (a failure): its text, and closed.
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

double Mb(std::int64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

std::int64_t WorkingSet(bool peak) {
    PROCESS_MEMORY_COUNTERS pmc{sizeof pmc};
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return static_cast<std::int64_t>(peak ? pmc.PeakWorkingSetSize : pmc.WorkingSetSize);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || _wtoi(argv[1]) <= 0) {
        std::fputs("usage: fetch_memory MB\n", stderr);
        return 64;
    }
    const std::int64_t size = std::int64_t{_wtoi(argv[1])} << 20;
    PageServer server(static_cast<std::size_t>(size));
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
    tesmora::HttpFetchLimits limits;
    limits.maxBytes = static_cast<std::uint64_t>(size) + (1 << 20);
    url->SetLimits(limits);
    SetWindowTextW(url->Text(), server.Url().c_str());
    hook = SetWindowsHookExW(WH_CBT, OnBox, nullptr, GetCurrentThreadId());

    std::int64_t peak = 0, held = 0;
    const std::int64_t setBefore = WorkingSet(false);
    const double start = tesmora::bench::NowSeconds();
    {
        counted::BoxMeter box(add.Text1());
        const std::int64_t before = counted::Now();
        counted::ResetPeak();
        SendMessageW(url->Hwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(url->OkButton()));
        // Until the window closes with the page in the box, or a box says why not.
        MSG msg;
        while (url->Hwnd() && boxText.empty() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        peak = counted::peak.load() - before;
        held = counted::Now() - before;
    }
    const double seconds = tesmora::bench::NowSeconds() - start;
    const std::int64_t setPeak = WorkingSet(true) - setBefore;
    UnhookWindowsHookEx(hook);
    if (!boxText.empty()) {
        std::fprintf(stderr, "the fetch failed: %s\n", tesmora::WideToUtf8(boxText).c_str());
        return 1;
    }
    const std::int64_t shown = GetWindowTextLengthW(add.Text1());
    std::printf("page: %.0f MB of ASCII, in the box after %.1f s (%lld characters there)\n",
                Mb(size), seconds, static_cast<long long>(shown));
    std::printf("the program's memory for it (operator new and the box's text):\n");
    std::printf("  at the peak:           %8.1f MB, %.2f times the page's text (goal: at most 3)\n",
                Mb(peak), static_cast<double>(peak) / static_cast<double>(size));
    std::printf("  once the box shows it: %8.1f MB, %.2f times\n", Mb(held),
                static_cast<double>(held) / static_cast<double>(size));
    std::printf(
        "the process's working set grew by at most %.1f MB (%.2f times; Wine's own\n"
        "  buffers and its edit control's line index included)\n",
        Mb(setPeak), static_cast<double>(setPeak) / static_cast<double>(size));
    return shown == size ? 0 : 1;
}
