#include "net/HttpFetch_win.h"

#include <winhttp.h>

#include <atomic>
#include <cctype>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <thread>

#include "net/ContentCoding.h"
#include "platform/Win32Text.h"
#include "text/PageText.h"

namespace tesmora {

struct HttpFetch::State {
    std::mutex mutex;
    HWND window = nullptr;
    UINT msg = 0;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> bytes{0};
    // Closed by the worker when it ends, or by Cancel to break off a call
    // that waits for the network (WinHTTP allows closing a handle from
    // another thread for that).
    HINTERNET request = nullptr;
    HttpFetchResult result;
};

namespace {

// A WinHTTP handle closed exactly once, by whichever side gets to it first.
void CloseRequest(HttpFetch::State& s) {
    HINTERNET request = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        request = s.request;
        s.request = nullptr;
    }
    if (request) WinHttpCloseHandle(request);
}

struct Handle {
    HINTERNET h = nullptr;
    ~Handle() {
        if (h) WinHttpCloseHandle(h);
    }
};

// The system's words for a WinHTTP or system error, as Windows shows them.
std::string ErrorText(DWORD code) {
    if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
        wchar_t* buffer = nullptr;
        const DWORD n =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0,
                           reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        std::wstring text(buffer ? buffer : L"", n);
        if (buffer) LocalFree(buffer);
        while (!text.empty() && std::iswspace(text.back())) text.pop_back();
        if (!text.empty()) return WideToUtf8(text);
        // Systems without the texts (Wine has none) still say what happened.
        switch (code) {
            case ERROR_WINHTTP_TIMEOUT:
                return "操作超时";
            case ERROR_WINHTTP_NAME_NOT_RESOLVED:
                return "无法解析服务器的名称或地址";
            case ERROR_WINHTTP_CANNOT_CONNECT:
                return "无法与服务器建立连接";
            case ERROR_WINHTTP_CONNECTION_ERROR:
                return "与服务器的连接已重置或意外终止";
            case ERROR_WINHTTP_REDIRECT_FAILED:
                return "重定向失败";
            case ERROR_WINHTTP_INVALID_URL:
                return "网址无效";
            case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
                return "网址的协议无法识别";
            case ERROR_WINHTTP_SECURE_FAILURE:
                return "安全连接出错";
            case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
                return "服务器的回应无效";
        }
        return "错误 " + std::to_string(code);
    }
    return LastErrorText(code);
}

std::string SizeText(std::uint64_t bytes) {
    if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + "MB";
    return std::to_string(bytes) + "字节";
}

bool HasWebScheme(const std::wstring& url) {
    auto starts = [&](const wchar_t* prefix) {
        const std::size_t n = wcslen(prefix);
        return url.size() > n && _wcsnicmp(url.c_str(), prefix, n) == 0;
    };
    return starts(L"http://") || starts(L"https://");
}

std::wstring QueryHeader(HINTERNET request, DWORD what) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
        return {};
    value.resize(size / sizeof(wchar_t));
    return value;
}

// A proxy that the system's automatic configuration names for this address
// (a configuration script, or detection on the network), as WinHTTP does
// not look for one on its own.
void UseAutomaticProxy(HINTERNET session, HINTERNET request, const std::wstring& url,
                       bool autoDetect, const std::wstring& configUrl) {
    if (!autoDetect && configUrl.empty()) return;
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (!configUrl.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = configUrl.c_str();
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
        WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
        if (info.lpszProxy) GlobalFree(info.lpszProxy);
        if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
    }
}

// The whole fetch on the worker thread; returns the result, or sets error.
bool Fetch(HttpFetch::State& s, const std::wstring& url, const HttpFetchLimits& limits,
           std::string& text, std::string& error) {
    auto fail = [&](DWORD code) {
        error = ErrorText(code);
        return false;
    };
    URL_COMPONENTS parts{sizeof parts};
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        return fail(GetLastError());
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath ? parts.lpszUrlPath : L"", parts.dwUrlPathLength);
    if (parts.lpszExtraInfo) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    // The proxy settings the user made for the system (Internet Options): a
    // named proxy, else an automatic one, else WinHTTP's own setting.
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
    std::wstring proxy, bypass, configUrl;
    bool autoDetect = false;
    if (WinHttpGetIEProxyConfigForCurrentUser(&ie)) {
        autoDetect = ie.fAutoDetect != FALSE;
        if (ie.lpszProxy) proxy = ie.lpszProxy;
        if (ie.lpszProxyBypass) bypass = ie.lpszProxyBypass;
        if (ie.lpszAutoConfigUrl) configUrl = ie.lpszAutoConfigUrl;
        if (ie.lpszAutoConfigUrl) GlobalFree(ie.lpszAutoConfigUrl);
        if (ie.lpszProxy) GlobalFree(ie.lpszProxy);
        if (ie.lpszProxyBypass) GlobalFree(ie.lpszProxyBypass);
    }
    const bool namedProxy = !proxy.empty();
    Handle session{WinHttpOpen(
        L"Tesmora/1.0",
        namedProxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
        namedProxy ? proxy.c_str() : WINHTTP_NO_PROXY_NAME,
        namedProxy && !bypass.empty() ? bypass.c_str() : WINHTTP_NO_PROXY_BYPASS, 0)};
    if (!session.h) return fail(GetLastError());
    const int idle = static_cast<int>(limits.idleMs);
    WinHttpSetTimeouts(session.h, idle, idle, idle, idle);
    Handle connection{WinHttpConnect(session.h, host.c_str(), parts.nPort, 0)};
    if (!connection.h) return fail(GetLastError());
    HINTERNET request =
        WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES,
                           parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    if (!request) return fail(GetLastError());
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.cancelled) {
            WinHttpCloseHandle(request);
            return false;
        }
        s.request = request;
    }
    if (!namedProxy) UseAutomaticProxy(session.h, request, url, autoDetect, configUrl);
    DWORD redirects = static_cast<DWORD>(limits.maxRedirects);
    WinHttpSetOption(request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                     sizeof redirects);
    // The body comes compressed when the server can: it is decompressed here,
    // since WinHTTP does that only on recent Windows.
    const wchar_t* accept = L"Accept-Encoding: gzip, deflate\r\n";
    if (!WinHttpSendRequest(request, accept, static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0,
                            0) ||
        !WinHttpReceiveResponse(request, nullptr))
        return s.cancelled ? false : fail(GetLastError());

    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return fail(GetLastError());
    if (status < 200 || status > 299) {
        error = "HTTP " + std::to_string(status);
        return false;
    }
    const std::string tooLarge = "网页超过" + SizeText(limits.maxBytes);
    const std::wstring length = QueryHeader(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!length.empty() && std::wcstoull(length.c_str(), nullptr, 10) > limits.maxBytes) {
        error = tooLarge;
        return false;
    }
    const std::string contentType = WideToUtf8(QueryHeader(request, WINHTTP_QUERY_CONTENT_TYPE));
    std::string encoding = WideToUtf8(QueryHeader(request, WINHTTP_QUERY_CONTENT_ENCODING));
    for (char& c : encoding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    std::string body;
    ULONGLONG lastNotice = 0;
    for (;;) {
        if (s.cancelled) return false;
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available))
            return s.cancelled ? false : fail(GetLastError());
        if (available == 0) break;
        if (body.size() + available > limits.maxBytes) {
            error = tooLarge;
            return false;
        }
        const std::size_t at = body.size();
        body.resize(at + available);
        DWORD got = 0;
        if (!WinHttpReadData(request, body.data() + at, available, &got))
            return s.cancelled ? false : fail(GetLastError());
        body.resize(at + got);
        s.bytes = body.size();
        // The first data at once, then a few notices a second.
        if (GetTickCount64() - lastNotice >= 100) {
            lastNotice = GetTickCount64();
            PostMessageW(s.window, s.msg, HttpFetch::kProgress, 0);
        }
        if (got == 0) break;
    }

    std::string plain;
    const std::size_t limit = static_cast<std::size_t>(limits.maxBytes);
    InflateStatus inflated = InflateStatus::Ok;
    if (encoding == "gzip" || encoding == "x-gzip") {
        inflated = Gunzip(body, plain, limit);
    } else if (encoding == "deflate") {
        inflated = InflateHttpDeflate(body, plain, limit);
    } else if (encoding.empty() || encoding == "identity") {
        plain = std::move(body);
    } else {
        error = "不支持的内容编码 " + encoding;
        return false;
    }
    if (inflated == InflateStatus::TooLarge) {
        error = tooLarge;
        return false;
    }
    if (inflated != InflateStatus::Ok) {
        error = "网页的压缩数据已损坏";
        return false;
    }
    text = DecodePage(plain, contentType);
    return true;
}

}  // namespace

HttpFetch::HttpFetch() = default;

HttpFetch::~HttpFetch() { Cancel(); }

void HttpFetch::Start(const std::wstring& url, HWND window, UINT msg,
                      const HttpFetchLimits& limits) {
    Cancel();
    state_ = std::make_shared<State>();
    state_->window = window;
    state_->msg = msg;
    if (!HasWebScheme(url)) {
        state_->result.error = "只能打开 http:// 或 https:// 开头的网址";
        PostMessageW(window, msg, kDone, 0);
        return;
    }
    state_->running = true;
    // The worker keeps its own reference: a cancelled fetch may outlive this
    // object while its connection closes.
    std::thread([state = state_, url, limits] {
        HttpFetchResult result;
        try {
            result.ok = Fetch(*state, url, limits, result.text, result.error);
        } catch (const std::bad_alloc&) {
            result.ok = false;
            result.error = "内存不足";
        } catch (...) {
            result.ok = false;
            result.error = "意外错误";
        }
        CloseRequest(*state);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->running = false;
        if (state->cancelled) return;
        state->result = std::move(result);
        PostMessageW(state->window, state->msg, kDone, 0);
    }).detach();
}

bool HttpFetch::Cancel() {
    if (!state_) return false;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->running || state_->cancelled) return false;
        state_->cancelled = true;
        state_->result = HttpFetchResult{false, {}, kFetchCancelled};
    }
    CloseRequest(*state_);
    return true;
}

bool HttpFetch::Running() const { return state_ && state_->running && !state_->cancelled; }

std::uint64_t HttpFetch::BytesRead() const { return state_ ? state_->bytes.load() : 0; }

HttpFetchResult HttpFetch::Result() const {
    if (!state_) return {};
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->result;
}

}  // namespace tesmora
