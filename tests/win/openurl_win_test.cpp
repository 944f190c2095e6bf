// 打开网址 in the smart-import window, on real windows, against an HTTP
// server on 127.0.0.1 that each test starts and stops itself: pages in GBK
// by their header, in UTF-8 by their meta tag alone, gzip-compressed, behind
// a redirect, with a fragment; a 404, pages over the size limit, empty pages
// and pictures, a page that stalls and is cancelled, a fetch cancelled while
// it looks for its proxy, an address that is no web address, and what a big
// page costs in memory. No traffic leaves the machine.
#include <windows.h>
#include <gtest/gtest.h>
#include <winhttp.h>
#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// This program's operator new, counted.
#include "counted_new.h"
#include "hosted_main.h"
#include "import/frmAdd.h"
#include "import/frmUrl.h"
#include "win_test_util.h"
#include "wingui/FormWindow.h"
#include "wingui/MessagePump.h"

namespace tesmora {
namespace {

using testing::AnswerBox;
using testing::InsideModal;
using testing::TextOf;

std::string ToCodePage(const std::wstring& text, UINT codepage) {
    const int n = WideCharToMultiByte(codepage, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codepage, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// gzip of the UTF-8 page "<html><body><p>压缩的网页 qvod://1100|
// AABBCCDDEEFF00112233|压缩.rmvb|</p></body></html>".
const std::string kGzipPage(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\xc9\x28\xc9\xcd\xb1\xb3\x49\xca\x4f\xa9\xb4"
    "\xb3\x29\xb0\x7b\xda\xd7\xfd\x7c\xcf\xca\xe7\xb3\x5a\x9e\xef\x9d\xf8\x72\xe1\x56\x85\xc2"
    "\xb2\xfc\x14\x2b\x7d\x7d\x43\x43\x03\x83\x1a\x47\x47\x27\x27\x67\x67\x17\x17\x57\x57\x37"
    "\x37\x03\x03\x43\x43\x23\x23\x63\xe3\x1a\x88\x06\xbd\xa2\xdc\xb2\xa4\x1a\x1b\xfd\x02\x3b"
    "\x1b\x7d\x88\x51\xfa\x60\x73\x01\xf8\xdb\x64\x1f\x5e\x00\x00\x00",
    104);

// The first bytes of a PNG picture: its signature and the start of its
// header chunk, NULs among them.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29);

// A small HTTP/1.1 server on 127.0.0.1 (a free port), one thread, one
// connection at a time; every answer closes its connection. Stopped, and its
// thread joined, when it goes out of scope.
class LocalServer {
  public:
    LocalServer() {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener_, 8);
        int len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        stalled_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        pacReleased_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LocalServer() {
        stop_ = true;
        SetEvent(stalled_);
        SetEvent(pacReleased_);
        closesocket(listener_);
        thread_.join();
        CloseHandle(stalled_);
        CloseHandle(pacReleased_);
        WSACleanup();
    }
    std::wstring Url(const std::string& path) const {
        return L"http://127.0.0.1:" + std::to_wstring(port_) + Utf8ToWide(path);
    }
    // Set once the stalling page has sent its first bytes.
    std::atomic<bool> stalling{false};
    // Set once a proxy script (/proxy.pac...) is asked for; the answer (a
    // 404: no script) waits until ReleasePac.
    std::atomic<bool> pacAsked{false};
    void ReleasePac() { SetEvent(pacReleased_); }
    // The page /big-page answers with, held by the test (sent from there, not
    // copied).
    const std::string* bigPage = nullptr;
    // Every path asked for, in order.
    std::vector<std::string> Paths() {
        std::lock_guard<std::mutex> lock(pathsMutex_);
        return paths_;
    }

  private:
    void Serve() {
        while (!stop_) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(listener_, &set);
            timeval wait{0, 100000};
            if (select(0, &set, nullptr, nullptr, &wait) <= 0) continue;
            SOCKET c = accept(listener_, nullptr, nullptr);
            if (c == INVALID_SOCKET) continue;
            DWORD timeout = 5000;
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                       sizeof timeout);
            std::string request;
            char buf[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            const std::size_t sp = request.find(' ');
            const std::string path =
                sp == std::string::npos
                    ? ""
                    : request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
            {
                std::lock_guard<std::mutex> lock(pathsMutex_);
                paths_.push_back(path);
            }
            Answer(c, path, request);
            shutdown(c, SD_SEND);
            closesocket(c);
        }
    }
    static void Send(SOCKET c, const std::string& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const int n = send(c, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
    }
    static std::string Response(const std::string& status, const std::string& headers,
                                const std::string& body, bool length = true) {
        return "HTTP/1.1 " + status + "\r\n" + headers +
               (length ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") +
               "Connection: close\r\n\r\n" + body;
    }
    void Answer(SOCKET c, const std::string& path, const std::string& request) {
        if (path == "/gbk") {
            Send(c, Response("200 OK", "Content-Type: text/html; charset=GBK\r\n",
                             ToCodePage(L"<p>电影 qvod://900|FEDCBA9876543210FEDC|第三集.rmvb|</p>",
                                        936)));
        } else if (path == "/meta") {
            // Read by the file rules, "é" alone would be GBK's 茅: only the
            // meta tag makes it UTF-8.
            Send(c, Response("200 OK", "Content-Type: text/html\r\n",
                             "<html><head><meta charset=\"utf-8\"></head><p>\xC3\xA9</p></html>"));
        } else if (path == "/gzip") {
            // Only a client that asked for gzip gets it.
            const bool asked = request.find("gzip") != std::string::npos;
            Send(c, Response("200 OK",
                             std::string("Content-Type: text/html; charset=utf-8\r\n") +
                                 (asked ? "Content-Encoding: gzip\r\n" : ""),
                             asked ? kGzipPage : "gzip not accepted"));
        } else if (path == "/redirect") {
            Send(c, Response("302 Found", "Location: " + WideToUtf8(Url("/gbk")) + "\r\n", ""));
        } else if (path == "/loop") {
            Send(c, Response("302 Found", "Location: " + WideToUtf8(Url("/loop")) + "\r\n", ""));
        } else if (path == "/big") {
            Send(c, Response("200 OK", "Content-Type: text/plain\r\n", std::string(5000, 'x')));
        } else if (path == "/big-unannounced") {
            Send(c,
                 Response("200 OK", "Content-Type: text/plain\r\n", std::string(5000, 'x'), false));
        } else if (path == "/empty") {
            Send(c, Response("200 OK", "Content-Type: text/html\r\n", ""));
        } else if (path == "/nocontent") {
            Send(c, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
        } else if (path == "/png") {
            Send(c, Response("200 OK", "Content-Type: image/png\r\n", kPng));
        } else if (path == "/png-as-html") {
            // A server that calls everything a web page: the NULs tell.
            Send(c, Response("200 OK", "Content-Type: text/html\r\n", kPng));
        } else if (path == "/png-untyped") {
            Send(c, Response("200 OK", "", kPng));
        } else if (path == "/plain") {
            Send(c, Response("200 OK", "Content-Type: Text/Plain; charset=utf-8\r\n",
                             "qvod://1|AABBCCDDEEFF00112233|plain.rmvb|"));
        } else if (path.rfind("/proxy.pac", 0) == 0) {
            pacAsked = true;
            WaitForSingleObject(pacReleased_, 20000);
            Send(c, Response("404 Not Found", "Content-Type: text/plain\r\n", "no script"));
        } else if (path == "/big-page" && bigPage) {
            Send(c, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                        std::to_string(bigPage->size()) + "\r\nConnection: close\r\n\r\n");
            Send(c, *bigPage);
        } else if (path == "/stall") {
            Send(c,
                 "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100000\r\n"
                 "Connection: close\r\n\r\n" +
                     std::string(100, 's'));
            stalling = true;
            WaitForSingleObject(stalled_, 20000);
        } else {
            Send(c, Response("404 Not Found", "Content-Type: text/plain\r\n", "no such page"));
        }
    }

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    HANDLE stalled_ = nullptr;
    HANDLE pacReleased_ = nullptr;
    std::mutex pathsMutex_;
    std::vector<std::string> paths_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The program's pump until done says yes (at most ms): keys go through
// TranslateFormKeys.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 15000) {
    return testing::PumpUntil(done, ms, [] { DispatchPendingMessages(); });
}

bool PutText(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(mem), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(mem);
    const bool ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
    CloseClipboard();
    return ok;
}

const std::wstring kBefore = L"原来的文字";

// A WinHTTP handle of the test's own.
struct Internet {
    HINTERNET h = nullptr;
    ~Internet() {
        if (h) WinHttpCloseHandle(h);
    }
};

// The user's Internet Options naming an automatic configuration script, as
// the current user's DefaultConnectionSettings holds them, for as long as
// this lives; what was there before is put back.
class ProxyScriptSetting {
  public:
    explicit ProxyScriptSetting(const std::string& scriptUrl) {
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &key_, nullptr);
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key_, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            before_.resize(size);
            had_ =
                RegQueryValueExW(key_, kValue, nullptr, &type,
                                 reinterpret_cast<BYTE*>(before_.data()), &size) == ERROR_SUCCESS;
        }
        // As Internet Options writes it: a version, a counter, the flags
        // (direct, with a configuration script), then the proxy, its bypass
        // list and the script's address, each a length and its bytes.
        std::string blob;
        auto number = [&](DWORD v) { blob.append(reinterpret_cast<const char*>(&v), sizeof v); };
        number(0x46);
        number(1);
        number(0x01 | 0x04);
        number(0);
        number(0);
        number(static_cast<DWORD>(scriptUrl.size()));
        blob += scriptUrl;
        for (int i = 0; i < 8; ++i) number(0);
        RegSetValueExW(key_, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                       static_cast<DWORD>(blob.size()));
    }
    ~ProxyScriptSetting() {
        if (had_)
            RegSetValueExW(key_, kValue, 0, REG_BINARY,
                           reinterpret_cast<const BYTE*>(before_.data()),
                           static_cast<DWORD>(before_.size()));
        else
            RegDeleteValueW(key_, kValue);
        RegCloseKey(key_);
    }
    ProxyScriptSetting(const ProxyScriptSetting&) = delete;
    ProxyScriptSetting& operator=(const ProxyScriptSetting&) = delete;

  private:
    static constexpr wchar_t kKey[] =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    static constexpr wchar_t kValue[] = L"DefaultConnectionSettings";
    HKEY key_ = nullptr;
    std::string before_;
    bool had_ = false;
};

// A web page of size bytes, ASCII as most pages are: prose with a qvod link
// now and then, on long lines as pages made by programs have them.
std::string MakePage(std::size_t size) {
    std::string page;
    page.reserve(size);
    for (unsigned i = 0; page.size() < size; ++i) {
        std::string item = i % 4 == 0 ? "<p>qvod://" + std::to_string(100000 + i) +
                                            "|AABBCCDDEEFF00112233|movie" + std::to_string(i) +
                                            ".rmvb|</p>"
                                      : "<p>Lorem ipsum dolor sit amet, consectetur adipiscing "
                                        "elit, sed do eiusmod tempor " +
                                            std::to_string(i) + ".</p>";
        if (i % 40 == 39) item += "\r\n";
        item.resize(std::min(item.size(), size - page.size()));
        page += item;
    }
    return page;
}

class OpenUrlTest : public testing::HostedWindowsTest {
  protected:
    void SetUp() override {
        OpenMain();
        OpenAdd();
        SetWindowTextW(add_->Text1(), kBefore.c_str());
    }
    frmUrl* OpenUrlWindow() {
        SendMessageW(add_->Hwnd(), WM_COMMAND, MAKEWPARAM(IDC_ADD_COMMAND6, BN_CLICKED),
                     reinterpret_cast<LPARAM>(add_->Command6()));
        testing::Pump();
        return add_->UrlWindow();
    }
    // Fetches url with 确定; the box's text when one came, else empty.
    std::wstring Fetch(const std::wstring& url, HttpFetchLimits limits = {}) {
        frmUrl* w = OpenUrlWindow();
        EXPECT_NE(w, nullptr);
        if (!w || !w->Hwnd()) return L"(no window)";
        w->SetLimits(limits);
        SetWindowTextW(w->Text(), url.c_str());
        std::wstring box;
        InsideModal answer(AnswerBox(L"提示", box), 50);
        SendMessageW(w->Hwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(w->OkButton()));
        EXPECT_TRUE(PumpUntil([&] { return answer.Done() || !w->Hwnd(); }));
        if (w->Hwnd()) SendMessageW(w->Hwnd(), WM_CLOSE, 0, 0);
        return box;
    }
    LocalServer server_;
};

TEST_F(OpenUrlTest, ButtonAndWindowAreWhereAndAsTheyShouldBe) {
    RECT r{};
    GetWindowRect(add_->Command6(), &r);
    MapWindowPoints(nullptr, add_->Hwnd(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(TextOf(add_->Command6()), L"打开网址");
    EXPECT_EQ(r.left, TwipsToPixelsX(7680));
    EXPECT_EQ(r.top, TwipsToPixelsY(120));
    EXPECT_EQ(r.right - r.left, TwipsToPixelsX(1215));
    EXPECT_EQ(r.bottom - r.top, TwipsToPixelsY(495));

    ASSERT_TRUE(PutText(L"  " + server_.Url("/gbk") + L"\r\n"));
    frmUrl* w = OpenUrlWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->Hwnd(), nullptr);
    EXPECT_EQ(TextOf(w->Hwnd()), L"打开网址");
    EXPECT_EQ(GetWindow(w->Hwnd(), GW_OWNER), add_->Hwnd());
    wchar_t cls[64] = {};
    GetClassNameW(w->Hwnd(), cls, 64);
    EXPECT_STREQ(cls, kFormClassName);
    EXPECT_NE(GetPropW(w->Hwnd(), L"PROCADDR"), nullptr) << "skinned like the other forms";
    EXPECT_NE(GetPropW(w->OkButton(), L"PROCADDR"), nullptr);
    EXPECT_EQ(TextOf(w->Label()), L"网址：");
    EXPECT_EQ(TextOf(w->OkButton()), L"确定");
    EXPECT_EQ(TextOf(w->CancelButton()), L"取消");
    EXPECT_EQ(TextOf(w->Text()), server_.Url("/gbk")) << "the clipboard's address, trimmed";
    SendMessageW(w->Hwnd(), WM_CLOSE, 0, 0);

    // Other clipboard text leaves the box empty.
    for (const wchar_t* other : {L"ftp://127.0.0.1/x", L"看 http://127.0.0.1/", L"http://a b"}) {
        ASSERT_TRUE(PutText(other));
        w = OpenUrlWindow();
        ASSERT_NE(w->Hwnd(), nullptr);
        EXPECT_EQ(TextOf(w->Text()), L"") << other;
        SendMessageW(w->Hwnd(), WM_CLOSE, 0, 0);
    }
}

TEST_F(OpenUrlTest, PagesReplaceTheTextDecodedByHeaderMetaAndGzip) {
    struct Case {
        const char* path;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        // Any letter case, and a parameter that is not a charset.
        {"/plain", L"qvod://1|AABBCCDDEEFF00112233|plain.rmvb|"},
        {"/gbk", L"<p>电影 qvod://900|FEDCBA9876543210FEDC|第三集.rmvb|</p>"},
        {"/meta", L"<html><head><meta charset=\"utf-8\"></head><p>é</p></html>"},
        {"/gzip",
         L"<html><body><p>压缩的网页 "
         L"qvod://1100|AABBCCDDEEFF00112233|压缩.rmvb|</p></body></html>"},
        {"/redirect", L"<p>电影 qvod://900|FEDCBA9876543210FEDC|第三集.rmvb|</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SetWindowTextW(add_->Text1(), kBefore.c_str());
        EXPECT_EQ(Fetch(server_.Url(c.path)), L"") << "no box";
        EXPECT_EQ(TextOf(add_->Text1()), c.text);
    }
    // The fetched text is what the imports read: 全智能识别 finds the link.
    std::wstring result;
    {
        InsideModal answer(AnswerBox(L"提示", result));
        SendMessageW(add_->Hwnd(), WM_COMMAND, MAKEWPARAM(IDC_ADD_COMMAND4, BN_CLICKED),
                     reinterpret_cast<LPARAM>(add_->Command4()));
    }
    ASSERT_EQ(main_->List().Model().Count(), 1u);
    EXPECT_EQ(main_->List().Model().Name(0), "第三集.rmvb");
}

TEST_F(OpenUrlTest, FailuresSayWhyAndLeaveTheTextAsItWas) {
    HttpFetchLimits small;
    small.maxBytes = 1000;
    struct Case {
        std::wstring url;
        HttpFetchLimits limits;
        std::wstring box;  // whole, or its beginning when it ends in "*"
    };
    const std::vector<Case> cases = {
        {server_.Url("/missing"), {}, L"无法打开网址：HTTP 404"},
        {server_.Url("/big"), small, L"无法打开网址：网页超过1000字节"},
        {server_.Url("/big-unannounced"), small, L"无法打开网址：网页超过1000字节"},
        {server_.Url("/loop"), {}, L"无法打开网址：*"},
        // A 200 with no body, and a 204.
        {server_.Url("/empty"), {}, L"无法打开网址：网页是空的"},
        {server_.Url("/nocontent"), {}, L"无法打开网址：网页是空的"},
        // A picture, by its type, by its NULs under a text type, and with
        // no type at all.
        {server_.Url("/png"), {}, L"无法打开网址：不是文本网页（image/png）"},
        {server_.Url("/png-as-html"), {}, L"无法打开网址：不是文本网页（text/html）"},
        {server_.Url("/png-untyped"), {}, L"无法打开网址：不是文本网页"},
        {L"ftp://127.0.0.1/file.txt", {}, L"无法打开网址：只能打开 http:// 或 https:// 开头的网址"},
        {L"127.0.0.1/page", {}, L"无法打开网址：只能打开 http:// 或 https:// 开头的网址"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.url));
        const std::wstring box = Fetch(c.url, c.limits);
        if (!c.box.empty() && c.box.back() == L'*')
            EXPECT_EQ(box.substr(0, c.box.size() - 1), c.box.substr(0, c.box.size() - 1))
                << WideToUtf8(box);
        else
            EXPECT_EQ(box, c.box);
        EXPECT_EQ(TextOf(add_->Text1()), kBefore);
    }
}

// What follows "#" names a part of the page for the browser and is not
// sent: the server is asked for the page itself.
TEST_F(OpenUrlTest, TheFragmentIsNotSentToTheServer) {
    const std::wstring gbk = L"<p>电影 qvod://900|FEDCBA9876543210FEDC|第三集.rmvb|</p>";
    for (const char* path : {"/gbk#part", "/gbk#", "/gbk#%E7%AC%AC#2"}) {
        SCOPED_TRACE(path);
        SetWindowTextW(add_->Text1(), kBefore.c_str());
        EXPECT_EQ(Fetch(server_.Url(path)), L"") << "no box";
        EXPECT_EQ(TextOf(add_->Text1()), gbk);
        const std::vector<std::string> paths = server_.Paths();
        ASSERT_FALSE(paths.empty());
        EXPECT_EQ(paths.back(), "/gbk");
    }
}

TEST_F(OpenUrlTest, AStalledPageShowsItsBytesAndCancelStopsItWhileTheWindowsAnswer) {
    frmUrl* w = OpenUrlWindow();
    ASSERT_NE(w->Hwnd(), nullptr);
    SetWindowTextW(w->Text(), server_.Url("/stall").c_str());
    // Enter in the address box is 确定.
    SetForegroundWindow(w->Hwnd());
    SetFocus(w->Text());
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = VK_RETURN;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
    ASSERT_TRUE(PumpUntil([&] { return TextOf(w->Status()) == L"已读取100字节"; }))
        << WideToUtf8(TextOf(w->Status()));
    EXPECT_TRUE(w->Fetching());
    EXPECT_FALSE(IsWindowEnabled(w->OkButton()));
    // The windows answer meanwhile: a message to the smart-import window
    // comes back at once.
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(add_->Hwnd(), WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer), 0);

    std::wstring box;
    {
        InsideModal cancel(AnswerBox(L"提示", box), 50);
        SendMessageW(w->Hwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(w->CancelButton()));
    }
    EXPECT_EQ(box, L"无法打开网址：已取消");
    EXPECT_FALSE(w->Fetching());
    EXPECT_TRUE(IsWindowEnabled(w->OkButton()));
    EXPECT_EQ(TextOf(add_->Text1()), kBefore);

    // Esc, with no fetch going on, closes the window.
    SetForegroundWindow(w->Hwnd());
    SetFocus(w->Text());
    in[0].ki.wVk = in[1].ki.wVk = VK_ESCAPE;
    SendInput(2, in, sizeof(INPUT));
    EXPECT_TRUE(PumpUntil([&] { return w->Hwnd() == nullptr; }, 5000));
}

// 取消 while the fetch is still asking the system for its proxy (here for a
// configuration script, which the server holds back; detection on a network
// takes seconds as well). WinHTTP gives the number of a closed handle to the
// next handle opened, so a fetch that, once the lookup returned, went on
// with the request handle 取消 had closed would set its options on, and
// send, whatever handle got that number: here a request this test opens
// right after 取消 and never sends. Neither it nor the page is asked for.
TEST_F(OpenUrlTest, ACancelDuringTheProxyLookupSendsNothingOnceItReturns) {
    frmUrl* w = OpenUrlWindow();
    ASSERT_NE(w->Hwnd(), nullptr);
    {
        ProxyScriptSetting script(WideToUtf8(server_.Url("/proxy.pac?cancel")));
        const std::wstring url = server_.Url("/probe");
        URL_COMPONENTS parts{sizeof parts};
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        ASSERT_TRUE(WinHttpCrackUrl(url.c_str(), 0, 0, &parts));
        Internet probeSession{
            WinHttpOpen(L"probe", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0)};
        Internet probeConnection{WinHttpConnect(probeSession.h, L"127.0.0.1", parts.nPort, 0)};
        ASSERT_NE(probeConnection.h, nullptr);
        // The number the fetch's first handle will get (WinHTTP hands out
        // the lowest free one): free again once the fetch has let go of all.
        HINTERNET first = WinHttpOpen(L"mark", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
        ASSERT_NE(first, nullptr);
        WinHttpCloseHandle(first);

        SetWindowTextW(w->Text(), server_.Url("/after-lookup").c_str());
        SendMessageW(w->Hwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(w->OkButton()));
        ASSERT_TRUE(PumpUntil([&] { return server_.pacAsked.load(); }));
        std::wstring box;
        {
            InsideModal cancel(AnswerBox(L"提示", box), 50);
            SendMessageW(w->Hwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(w->CancelButton()));
        }
        EXPECT_EQ(box, L"无法打开网址：已取消");
        EXPECT_FALSE(w->Fetching());
        Internet probe{WinHttpOpenRequest(probeConnection.h, L"GET", L"/probe", nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0)};
        ASSERT_NE(probe.h, nullptr);
        server_.ReleasePac();
        EXPECT_TRUE(PumpUntil([&] {
            HINTERNET h = WinHttpOpen(L"mark", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
            const bool over =
                h && reinterpret_cast<ULONG_PTR>(h) <= reinterpret_cast<ULONG_PTR>(first);
            if (h) WinHttpCloseHandle(h);
            return over;
        })) << "the fetch never let go of its handles";
        for (const std::string& path : server_.Paths())
            EXPECT_EQ(path.rfind("/proxy.pac", 0), 0u) << path << " was asked for";
    }
    // The next fetch goes as ever.
    SendMessageW(w->Hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(Fetch(server_.Url("/gbk")), L"");
    EXPECT_EQ(TextOf(add_->Text1()), L"<p>电影 qvod://900|FEDCBA9876543210FEDC|第三集.rmvb|</p>");
}

// A big page costs the program, at its peak, no more than three times its
// text: the text itself (kept as UTF-8 for the imports) and the box's UTF-16
// text, twice its size for ASCII, which the box takes over instead of
// copying. The page is moved on its way, not copied, and once the box shows
// it nothing else holds it. What does not grow with the page (the windows,
// the read and decode buffers) is allowed on top.
TEST_F(OpenUrlTest, ABigPageIsMovedIntoTheBoxAndHeldOnce) {
    namespace counted = testing::counted;
    const std::int64_t size = std::int64_t{2} << 20;
    const std::int64_t fixed = std::int64_t{256} << 10;
    const std::string page = MakePage(static_cast<std::size_t>(size));
    server_.bigPage = &page;
    std::int64_t peak = 0, held = 0;
    {
        counted::BoxMeter box(add_->Text1());
        const std::int64_t before = counted::Now();
        counted::ResetPeak();
        EXPECT_EQ(Fetch(server_.Url("/big-page")), L"") << "no box";
        peak = counted::peak.load() - before;
        held = counted::Now() - before;
    }
    ASSERT_EQ(static_cast<std::int64_t>(GetWindowTextLengthW(add_->Text1())), size)
        << "the page is in the box";
    std::printf("page of %lld bytes: at the peak %.2f times its size, held after %.2f times\n",
                static_cast<long long>(size), static_cast<double>(peak) / static_cast<double>(size),
                static_cast<double>(held) / static_cast<double>(size));
    EXPECT_LE(peak, 3 * size + fixed);
    // The kept UTF-8 text and the box's text, nothing more.
    EXPECT_LE(held, 3 * size + fixed);
    // The imports read the kept text: 全智能识别 finds every link.
    std::wstring result;
    {
        InsideModal answer(AnswerBox(L"提示", result));
        SendMessageW(add_->Hwnd(), WM_COMMAND, MAKEWPARAM(IDC_ADD_COMMAND4, BN_CLICKED),
                     reinterpret_cast<LPARAM>(add_->Command4()));
    }
    std::size_t links = 0;
    for (std::size_t at = page.find(".rmvb|"); at != std::string::npos;
         at = page.find(".rmvb|", at + 1))
        ++links;
    EXPECT_GT(links, 1000u);
    EXPECT_EQ(main_->List().Model().Count(), links);
    server_.bigPage = nullptr;
}

}  // namespace
}  // namespace tesmora
