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
#include "local_http_server.h"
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

// The server of these tests: the pages a test adds, and the answers of its
// own that the tests of 打开网址 alone need (a redirect, a loop, a stall, a
// proxy script held back, a page that never answers, ...).
class LocalServer {
  public:
    LocalServer()
        : stalled_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          pacReleased_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          http_([this](SOCKET c, const std::string& path, const std::string& request) {
              Answer(c, path, request);
          }) {}
    ~LocalServer() {
        SetEvent(stalled_);
        SetEvent(pacReleased_);
        http_.Stop();
        CloseHandle(stalled_);
        CloseHandle(pacReleased_);
    }
    int Port() const { return http_.Port(); }
    std::wstring Url(const std::string& path) const { return Utf8ToWide(http_.Base() + path); }
    // Set once the stalling page has sent its first bytes.
    std::atomic<bool> stalling{false};
    // Set once a proxy script (/proxy.pac...) is asked for; the answer (a
    // 404: no script) waits until ReleasePac.
    std::atomic<bool> pacAsked{false};
    void ReleasePac() { SetEvent(pacReleased_); }
    // The page /big-page answers with, held by the test (sent from there, not
    // copied).
    const std::string* bigPage = nullptr;
    std::vector<std::string> Paths() { return http_.Paths(); }
    void Add(const std::string& path, const std::string& headers, const std::string& body,
             DWORD delayMs = 0) {
        http_.Add(path, headers, body, delayMs);
    }
    int MostOpen() const { return http_.MostOpen(); }

  private:
    static void Send(SOCKET c, const std::string& bytes) {
        testing::LocalHttpServer::Send(c, bytes);
    }
    static std::string Response(const std::string& status, const std::string& headers,
                                const std::string& body, bool length = true) {
        return testing::LocalHttpServer::Response(status, headers, body, length);
    }
    void Answer(SOCKET c, const std::string& path, const std::string& request) {
        if (path == "/never") {
            // Silent until the client gives up or the test ends.
            DWORD tick = 100;
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&tick),
                       sizeof tick);
            char b;
            while (!http_.Stopping()) {
                const int n = recv(c, &b, 1, 0);
                if (n == 0 || (n < 0 && WSAGetLastError() != WSAETIMEDOUT)) break;
            }
            return;
        }
        if (path.rfind("/to?", 0) == 0) {
            // A redirect to the path after the "?".
            Send(c, Response("302 Found", "Location: " + WideToUtf8(Url(path.substr(4))) + "\r\n",
                             ""));
            return;
        }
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

    HANDLE stalled_ = nullptr;
    HANDLE pacReleased_ = nullptr;
    testing::LocalHttpServer http_;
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

// What reading a page with its linked pages gave: the box's words (empty
// when none came), the text box's text, and what the window showed.
struct DeepRead {
    std::wstring box;
    std::wstring text;
    std::vector<std::wstring> statuses;  // each different text of the strip while reading
    bool greyed = true;                  // the address, box and pattern greyed throughout
    int unanswered = 0;                  // messages from another thread not answered in 2 s
};

class DeepReadTest : public OpenUrlTest {
  protected:
    std::string Base() const { return WideToUtf8(server_.Url("")); }
    // A UTF-8 page of the test's own, named so by the server.
    void AddPage(const std::string& path, const std::string& body, DWORD delayMs = 0) {
        server_.Add(path, "Content-Type: text/html; charset=utf-8\r\n", body, delayMs);
    }
    // Opens the window, ticks the box, types the pattern and presses 确定 on
    // url; pumps until the window is gone, answering a box, while during
    // (when given) runs once the reading has begun.
    DeepRead Read(const std::wstring& url, const std::wstring& pattern = L"",
                  HttpFetchLimits limits = {}, std::uint64_t total = std::uint64_t{64} << 20,
                  const std::function<void(frmUrl*)>& during = {}) {
        DeepRead r;
        frmUrl* w = OpenUrlWindow();
        EXPECT_NE(w, nullptr);
        if (!w || !w->Hwnd()) return r;
        w->SetLimits(limits);
        w->SetTotalLimit(total);
        SetWindowTextW(w->Text(), url.c_str());
        SendMessageW(w->DeepCheck(), BM_SETCHECK, BST_CHECKED, 0);
        SetWindowTextW(w->PatternText(), pattern.c_str());
        InsideModal answer(AnswerBox(L"提示", r.box), 400);
        SendMessageW(w->Hwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(w->OkButton()));
        bool ran = false;
        // Another thread asks the window all along, as the system does: a
        // window whose thread waits for the network does not answer.
        std::atomic<bool> stop{false};
        std::atomic<int> unanswered{0};
        const HWND hwnd = w->Hwnd();
        std::thread asker([&] {
            while (!stop && IsWindow(hwnd)) {
                DWORD_PTR result = 0;
                if (!SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 2000,
                                         &result) &&
                    IsWindow(hwnd))
                    ++unanswered;
                Sleep(20);
            }
        });
        EXPECT_TRUE(PumpUntil(
            [&] {
                if (!w->Hwnd()) return true;
                if (!w->Fetching()) return answer.Done();
                const std::wstring status = TextOf(w->Status());
                if (r.statuses.empty() || r.statuses.back() != status) r.statuses.push_back(status);
                if (IsWindowEnabled(w->Text()) || IsWindowEnabled(w->DeepCheck()) ||
                    IsWindowEnabled(w->PatternText()) || IsWindowEnabled(w->OkButton()))
                    r.greyed = false;
                if (during && !ran && status.rfind(L"已读取1/", 0) == 0) {
                    ran = true;
                    during(w);
                }
                return false;
            },
            60000));
        stop = true;
        asker.join();
        r.unanswered = unanswered;
        if (w->Hwnd()) SendMessageW(w->Hwnd(), WM_CLOSE, 0, 0);
        r.text = TextOf(add_->Text1());
        return r;
    }
    // The heading line of a linked page at path, as the text box shows it.
    std::wstring Heading(const std::string& path) const {
        return L"\r\n<!-- 网页：" + server_.Url(path) + L" -->\r\n";
    }
    bool Asked(const std::string& path) {
        const std::vector<std::string> paths = server_.Paths();
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }
};

TEST_F(DeepReadTest, TheBoxAndPatternAreBelowTheAddressUntickedAndSkinned) {
    frmUrl* w = OpenUrlWindow();
    ASSERT_NE(w->Hwnd(), nullptr);
    EXPECT_EQ(TextOf(w->DeepCheck()), L"同时读取此页链接到的网页");
    EXPECT_EQ(SendMessageW(w->DeepCheck(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(TextOf(w->PatternLabel()), L"地址含有：");
    EXPECT_EQ(TextOf(w->PatternText()), L"");
    for (HWND c : {w->DeepCheck(), w->PatternText()})
        EXPECT_NE(GetPropW(c, L"PROCADDR"), nullptr) << "skinned like the other controls";
    auto rect = [&](HWND c) {
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, w->Hwnd(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const RECT address = rect(w->Text()), check = rect(w->DeepCheck()),
               label = rect(w->PatternLabel()), pattern = rect(w->PatternText()),
               ok = rect(w->OkButton());
    EXPECT_GE(check.top, address.bottom) << "below the address";
    EXPECT_EQ(check.left, address.left);
    EXPECT_GE(label.left, check.right) << "on its right";
    EXPECT_GE(pattern.left, label.right);
    EXPECT_LE(pattern.right, address.right);
    EXPECT_GE(ok.top, std::max(check.bottom, pattern.bottom));
    SendMessageW(w->Hwnd(), WM_CLOSE, 0, 0);

    // Unticked, 确定 reads the page alone, as it always did.
    AddPage("/solo/list.htm", "<a href=\"a.htm\">a</a>");
    AddPage("/solo/a.htm", "never asked for");
    EXPECT_EQ(Fetch(server_.Url("/solo/list.htm")), L"");
    EXPECT_EQ(TextOf(add_->Text1()), L"<a href=\"a.htm\">a</a>");
    EXPECT_FALSE(Asked("/solo/a.htm"));
}

TEST_F(DeepReadTest, TheLinkedPagesFollowThePageInTheOrderOfTheirFirstLinks) {
    const std::string port = std::to_string(server_.Port());
    const std::string list =
        "<html><head><title>列表</title></head><body>"
        "<a href=\"a1.htm\">1</a> <a href=\"a1.htm#part\">1</a> <a href=\"/deep/a1.htm\">1</a>"
        "<a href=\"http://127.0.0.1:" +
        port +
        "/deep/gbk.htm\">2</a>"
        "<a href=\"javascript:void(0)\">js</a><a href=\"mailto:x@example.com\">mail</a>"
        "<a href=\"http://localhost:" +
        port +
        "/deep/other.htm\">other host</a>"
        "<a href=gbkmeta.htm>4</a><frameset><frame src=\"meta.htm\"></frameset><iframe "
        "src=\"q.php?a=1&amp;b=2\"></iframe>"
        "<a href=\"/gzip\">gz</a><a href=\"/png\">pic</a><a href=\"missing.htm\">404</a>"
        "<a href=\"/redirect\">moved</a><a href=\"list.htm\">self</a></body></html>";
    AddPage("/deep/list.htm", list);
    AddPage("/deep/a1.htm", "第一页 qvod://1|AA|一.rmvb|");
    server_.Add("/deep/gbk.htm", "Content-Type: text/html; charset=GBK\r\n",
                ToCodePage(L"第二页 qvod://2|BB|二.rmvb|", 936));
    server_.Add("/deep/meta.htm", "Content-Type: text/html\r\n",
                "<meta charset=\"utf-8\"><p>\xC3\xA9</p>");
    AddPage("/deep/q.php?a=1&b=2", "查询页");
    server_.Add(
        "/deep/gbkmeta.htm", "Content-Type: text/html\r\n",
        ToCodePage(
            L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">第四页",
            936));
    AddPage("/deep/other.htm", "not this host");

    const DeepRead r = Read(server_.Url("/deep/list.htm"));
    const std::wstring want =
        Utf8ToWide(list) + Heading("/deep/a1.htm") + L"第一页 qvod://1|AA|一.rmvb|" +
        Heading("/deep/gbk.htm") + L"第二页 qvod://2|BB|二.rmvb|" + Heading("/deep/gbkmeta.htm") +
        L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">第四页" +
        Heading("/deep/meta.htm") + L"<meta charset=\"utf-8\"><p>é</p>" +
        Heading("/deep/q.php?a=1&b=2") + L"查询页" + Heading("/gzip") +
        L"<html><body><p>压缩的网页 qvod://1100|AABBCCDDEEFF00112233|压缩.rmvb|</p></body></html>" +
        Heading("/redirect") + L"<p>电影 qvod://900|FEDCBA9876543210FEDC|第三集.rmvb|</p>";
    EXPECT_EQ(r.text, want);
    // The picture and the 404 are left out, and said so: the first in the
    // page's order with its reason.
    EXPECT_EQ(r.box, L"读取了8个网页，有2个无法打开\n\n" + server_.Url("/png") +
                         L"\n不是文本网页（image/png）");
    EXPECT_FALSE(Asked("/deep/other.htm")) << "another host, without a pattern";
    for (const std::string& path : server_.Paths())
        EXPECT_EQ(path.find('#'), std::string::npos) << path;
    const std::vector<std::string> paths = server_.Paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/deep/a1.htm"), 1) << "each page once";
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/deep/list.htm"), 1) << "not again";
    EXPECT_EQ(r.statuses.back().rfind(L"已读取", 0), 0u);
    EXPECT_NE(std::find(r.statuses.begin(), r.statuses.end(), L"已读取1/10个网页"),
              r.statuses.end());
    EXPECT_TRUE(r.greyed);
    EXPECT_EQ(r.unanswered, 0);
}

TEST_F(DeepReadTest, ThePatternChoosesThePagesOnAnyHostAndTheBaseResolvesTheLinks) {
    const std::string other = "http://localhost:" + std::to_string(server_.Port());
    AddPage("/p/list.htm", "<a href=\"a.htm\">a</a><a href=\"" + other +
                               "/p/other.htm\">o</a><a href=\"" + other + "/p/b.htm\">b</a>");
    AddPage("/p/based.htm",
            "<a href=\"x.htm\">x</a><base href=\"/p/sub/\"><a href=\"../a.htm\">a</a>");
    for (const char* path : {"/p/a.htm", "/p/other.htm", "/p/b.htm", "/p/sub/x.htm"})
        AddPage(path, std::string("page ") + path);
    struct Case {
        const char* page;
        const wchar_t* pattern;
        std::vector<std::string> read;   // the pages after the list, in order, by path
        std::vector<std::string> hosts;  // their addresses' beginnings
    };
    const std::string here = Base();
    const Case cases[] = {
        {"/p/list.htm", L"", {"/p/a.htm"}, {here}},
        {"/p/list.htm", L"*other*", {"/p/other.htm"}, {other}},
        {"/p/list.htm", L"LOCALHOST", {"/p/other.htm", "/p/b.htm"}, {other, other}},
        {"/p/list.htm", L" *a.htm ; *b.htm", {"/p/a.htm", "/p/b.htm"}, {here, other}},
        {"/p/list.htm", L"http://127.0.0.1:*/p/?.htm", {"/p/a.htm"}, {here}},
        {"/p/list.htm", L"*.txt", {}, {}},
        {"/p/based.htm", L"", {"/p/sub/x.htm", "/p/a.htm"}, {here, here}},
        // Relative to where the page is after its redirect, not to where it
        // was asked for.
        {"/to?/p/list.htm", L"", {"/p/a.htm"}, {here}},
    };
    for (const Case& c : cases) {
        SetWindowTextW(add_->Text1(), kBefore.c_str());
        const DeepRead r = Read(server_.Url(c.page), c.pattern);
        std::wstring want;
        for (std::size_t i = 0; i < c.read.size(); ++i)
            want += L"\r\n<!-- 网页：" + Utf8ToWide(c.hosts[i] + c.read[i]) + L" -->\r\n" +
                    Utf8ToWide("page " + c.read[i]);
        const std::wstring text = r.text;
        const std::size_t first = text.find(L"\r\n<!-- ");
        EXPECT_EQ(first == std::wstring::npos ? L"" : text.substr(first), want)
            << c.page << " " << WideToUtf8(c.pattern);
        EXPECT_EQ(r.box, L"") << WideToUtf8(c.pattern);
    }
}

TEST_F(DeepReadTest, AtMost200PagesFourAtATimeWhileTheWindowAnswers) {
    std::string list;
    for (int i = 0; i < 205; ++i) {
        const std::string path = "/n/" + std::to_string(i) + ".htm";
        list += "<a href=\"" + path + "\">" + std::to_string(i) + "</a>\n";
        AddPage(path, "page " + std::to_string(i), 5);
    }
    AddPage("/n/list.htm", list);
    const DeepRead r = Read(server_.Url("/n/list.htm"));
    EXPECT_EQ(r.box, L"读取了201个网页\n\n另有5个链接超过200个的上限，没有读取");
    std::size_t at = r.text.find(L"<!-- ");
    for (int i = 0; i < 200 && at != std::wstring::npos; ++i) {
        const std::wstring want =
            Heading("/n/" + std::to_string(i) + ".htm").substr(2) + L"page " + std::to_wstring(i);
        EXPECT_EQ(r.text.compare(at, want.size(), want), 0) << i;
        at = r.text.find(L"<!-- ", at + 1);
    }
    EXPECT_EQ(at, std::wstring::npos) << "200 pages and no more";
    EXPECT_FALSE(Asked("/n/200.htm"));
    EXPECT_LE(server_.MostOpen(), 4) << "at most 4 requests at a time";
    EXPECT_GE(server_.MostOpen(), 2) << "more than one at a time";
    const std::wstring last = r.statuses.back();
    EXPECT_EQ(last.rfind(L"已读取", 0), 0u) << WideToUtf8(last);
    EXPECT_NE(last.find(L"/201个网页"), std::wstring::npos) << WideToUtf8(last);
    EXPECT_GT(r.statuses.size(), 10u) << "the count goes up as the pages come";
    EXPECT_TRUE(r.greyed);
    EXPECT_EQ(r.unanswered, 0) << "the window answered while it read";
}

TEST_F(DeepReadTest, APageThatNeverAnswersIsCancelledAtOnceOrTimesOut) {
    AddPage("/w/list.htm", "<a href=\"a.htm\">a</a><a href=\"/never\">never</a>");
    AddPage("/w/a.htm", "page a");
    // 取消 while it waits: every request stops, the text box stays as it was.
    DeepRead cancelled =
        Read(server_.Url("/w/list.htm"), L"", {}, std::uint64_t{64} << 20, [&](frmUrl* w) {
            EXPECT_TRUE(PumpUntil([&] { return Asked("/never"); }, 5000));
            SendMessageW(w->Hwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(w->CancelButton()));
            EXPECT_FALSE(w->Fetching());
            EXPECT_EQ(w->LinkRequests(), 0u);
            EXPECT_TRUE(IsWindowEnabled(w->DeepCheck()));
            SendMessageW(w->Hwnd(), WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(cancelled.box, L"无法打开网址：已取消");
    EXPECT_EQ(cancelled.text, kBefore);
    // No notice of the stopped requests comes later.
    EXPECT_EQ(TextOf(add_->Text1()), kBefore);

    // A page that cannot be read itself fails as it does alone, and nothing
    // else is asked for.
    const std::size_t asked = server_.Paths().size();
    const DeepRead missing = Read(server_.Url("/w/missing.htm"));
    EXPECT_EQ(missing.box, L"无法打开网址：HTTP 404");
    EXPECT_EQ(missing.text, kBefore);
    EXPECT_EQ(server_.Paths().size(), asked + 1);

    // Given up after the time limit: the others go in, and the box says why.
    HttpFetchLimits quick;
    quick.idleMs = 500;
    const DeepRead late = Read(server_.Url("/w/list.htm"), L"", quick);
    EXPECT_EQ(late.text, L"<a href=\"a.htm\">a</a><a href=\"/never\">never</a>" +
                             Heading("/w/a.htm") + L"page a");
    EXPECT_EQ(late.box,
              L"读取了2个网页，有1个无法打开\n\n" + server_.Url("/never") + L"\n操作超时");
}

TEST_F(DeepReadTest, WhatDoesNotFitTheWholeIsNotRead) {
    std::string list;
    for (int i = 0; i < 8; ++i) {
        const std::string path = "/big/" + std::to_string(i) + ".htm";
        list += "<a href=\"" + path + "\">x</a>";
        AddPage(path, std::string(1000, static_cast<char>('a' + i)));
    }
    AddPage("/big/list.htm", list);
    // Room for the list and three pages with their headings, not four.
    const std::uint64_t total = list.size() + 3 * 1100 + 50;
    const DeepRead r = Read(server_.Url("/big/list.htm"), L"", {}, total);
    std::size_t pages = 0;
    for (std::size_t at = r.text.find(L"<!-- "); at != std::wstring::npos;
         at = r.text.find(L"<!-- ", at + 1))
        ++pages;
    EXPECT_EQ(pages, 3u);
    EXPECT_LE(WideToUtf8(r.text).size(), total + 8 * 2);
    EXPECT_EQ(r.box, L"读取了4个网页\n\n另有5个网页超出文字总量" + std::to_wstring(total) +
                         L"字节的上限，没有读取");
}

}  // namespace
}  // namespace tesmora
