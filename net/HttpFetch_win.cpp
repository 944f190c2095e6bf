#include "net/HttpFetch_win.h"

#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "net/ContentCoding.h"
#include "net/PageCheck.h"
#include "net/PageLinks.h"
#include "platform/Tick_win.h"
#include "platform/Win32Text.h"
#include "text/PageText.h"

namespace tesmora {

struct HttpFetch::State {
    State() : wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~State() {
        if (wake) CloseHandle(wake);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    std::mutex mutex;
    HWND window = nullptr;
    UINT msg = 0;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> bytes{0};
    // The request while it is open. WinHTTP gives the number of a closed
    // handle to the next handle opened, maybe another fetch's, so a number
    // that may have been closed is never used: the worker and Cancel call
    // WinHTTP with it only while they hold mutex and find it here, and
    // whichever side closes it empties this first, under the same lock. The
    // request is asynchronous, so no call made under the lock waits for the
    // network: Cancel never waits for the worker.
    HINTERNET request = nullptr;
    // Signalled when an asynchronous step of the request ends (by WinHTTP's
    // status callback), and by Cancel.
    HANDLE wake;
    // How the last step ended: the callback's status, and the error code or
    // the byte count that came with it. Written before wake is signalled.
    std::atomic<DWORD> stepStatus{0}, stepError{0}, stepCount{0};
    // What WinHttpReadData reads into. WinHTTP may write there until the
    // request's handle is gone, which this state outlives (the callback's
    // context holds it until then).
    std::unique_ptr<char[]> chunk;
    HttpFetchResult result;
    // Where the request is now: the address asked for, then each redirect's
    // target, as the status callback is told them (under a lock of its own,
    // which nothing holds while calling WinHTTP).
    std::mutex addressMutex;
    std::string address;
};

namespace {

constexpr DWORD kChunk = 64 * 1024;

// The callback's context: the fetch's state, kept alive until WinHTTP says
// the request's handle is gone and will call back no more.
using Keeper = std::shared_ptr<HttpFetch::State>;

void CALLBACK OnRequestStatus(HINTERNET, DWORD_PTR context, DWORD status, void* info,
                              DWORD length) {
    auto* keeper = reinterpret_cast<Keeper*>(context);
    if (!keeper) return;
    HttpFetch::State& s = **keeper;
    // Never takes the state's lock: WinHTTP may call back from inside a call
    // the worker makes under it.
    auto done = [&](DWORD error, DWORD count) {
        s.stepError = error;
        s.stepCount = count;
        s.stepStatus = status;
        SetEvent(s.wake);
    };
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            done(0, 0);
            break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            done(0, info ? *static_cast<const DWORD*>(info) : 0);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            done(0, length);
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            done(info ? static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError
                      : static_cast<DWORD>(ERROR_WINHTTP_INTERNAL_ERROR),
                 0);
            break;
        case WINHTTP_CALLBACK_STATUS_REDIRECT:
            // The target as the server named it, maybe relative: resolved as
            // a browser resolves it, against where the request was.
            if (info) {
                const auto* target = static_cast<const wchar_t*>(info);
                std::wstring location =
                    length > 0 ? std::wstring(target, wcsnlen(target, length)) : target;
                std::lock_guard<std::mutex> lock(s.addressMutex);
                std::string next = ResolveWebLink(s.address, WideToUtf8(location));
                if (!next.empty()) s.address = std::move(next);
            }
            break;
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            delete keeper;
            break;
    }
}

// Closes the request if it is still open, exactly once, whichever side gets
// to it first.
void CloseRequest(HttpFetch::State& s) {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.request) WinHttpCloseHandle(s.request);
    s.request = nullptr;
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

// The proxy that the system's automatic configuration names for this
// address (a configuration script, or detection on the network), as WinHTTP
// does not look for one on its own. Asked before the request is made, through
// a session of its own: the lookup cannot be broken off and may take seconds,
// and a fetch cancelled meanwhile then has no request that could be touched
// once the lookup returns.
bool AutomaticProxy(const std::wstring& url, bool autoDetect, const std::wstring& configUrl,
                    WINHTTP_PROXY_INFO& info) {
    if (!autoDetect && configUrl.empty()) return false;
    Handle lookup{WinHttpOpen(L"Tesmora/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)};
    if (!lookup.h) return false;
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (!configUrl.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = configUrl.c_str();
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    return WinHttpGetProxyForUrl(lookup.h, url.c_str(), &options, &info) != FALSE;
}

struct ProxyInfo {
    WINHTTP_PROXY_INFO info{};
    bool found = false;
    ~ProxyInfo() {
        if (info.lpszProxy) GlobalFree(info.lpszProxy);
        if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
    }
};

// Calls WinHTTP with the request while it is still this fetch's, under the
// lock that Cancel closes it under. False when it is closed (the fetch was
// cancelled) or when the call fails (error says why).
template <typename Call>
bool WithRequest(HttpFetch::State& s, std::string& error, Call call) {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.request) return false;
    if (call(s.request)) return true;
    error = ErrorText(GetLastError());
    return false;
}

// Begins an asynchronous step with the request (as WithRequest) and waits
// for it to end; true when it ended with want. A step that WinHTTP neither
// ends nor times out ends a little after the idle limit all the same.
template <typename Call>
bool Step(HttpFetch::State& s, DWORD want, DWORD idleMs, std::string& error, Call call) {
    s.stepStatus = 0;
    if (!WithRequest(s, error, call)) return false;
    const DWORD limit = idleMs > INFINITE - 10000 ? INFINITE : idleMs + 10000;
    const DWORD waited = WaitForSingleObject(s.wake, limit);
    if (s.cancelled) return false;
    if (waited != WAIT_OBJECT_0) {
        error = ErrorText(ERROR_WINHTTP_TIMEOUT);
        return false;
    }
    if (s.stepStatus == want) return true;
    error = ErrorText(s.stepStatus == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR
                          ? s.stepError.load()
                          : static_cast<DWORD>(ERROR_WINHTTP_INTERNAL_ERROR));
    return false;
}

// The body as it comes, in pieces joined once at the end: a string grown as
// the data arrives would hold, at the moment it moves to a larger block, the
// old block and one twice its size, three times the page.
class BodyPieces {
  public:
    void Append(const char* data, std::size_t size) {
        while (size > 0) {
            if (pieces_.empty() || pieces_.back().size() == kPiece) {
                pieces_.emplace_back();
                pieces_.back().reserve(kPiece);
            }
            std::string& last = pieces_.back();
            const std::size_t take = std::min(size, kPiece - last.size());
            last.append(data, take);
            data += take;
            size -= take;
            size_ += take;
        }
    }
    std::uint64_t Size() const { return size_; }
    // The whole body; each piece is let go as soon as it is copied, so the
    // body is held about once.
    std::string Join() {
        std::string whole;
        whole.reserve(static_cast<std::size_t>(size_));
        for (std::string& piece : pieces_) {
            whole.append(piece);
            std::string().swap(piece);
        }
        pieces_.clear();
        size_ = 0;
        return whole;
    }

  private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::vector<std::string> pieces_;
    std::uint64_t size_ = 0;
};

// The whole fetch on the worker thread: true with the page's text, or false
// with error set (or cancelled).
bool Fetch(const std::shared_ptr<HttpFetch::State>& state, const std::wstring& url,
           const HttpFetchLimits& limits, HttpFetchResult& result) {
    std::string& text = result.text;
    std::string& error = result.error;
    HttpFetch::State& s = *state;
    auto fail = [&](DWORD code) {
        error = ErrorText(code);
        return false;
    };
    // The fragment names a part of the page for the browser: it is not the
    // server's business, and sent (as %23...) it asks for another page.
    const std::wstring address = url.substr(0, url.find(L'#'));
    {
        std::lock_guard<std::mutex> lock(s.addressMutex);
        s.address = WideToUtf8(address);
    }
    URL_COMPONENTS parts{sizeof parts};
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts))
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
    ProxyInfo automatic;
    if (!namedProxy)
        automatic.found = AutomaticProxy(address, autoDetect, configUrl, automatic.info);
    if (s.cancelled) return false;

    Handle session{WinHttpOpen(
        L"Tesmora/1.0",
        namedProxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
        namedProxy ? proxy.c_str() : WINHTTP_NO_PROXY_NAME,
        namedProxy && !bypass.empty() ? bypass.c_str() : WINHTTP_NO_PROXY_BYPASS,
        WINHTTP_FLAG_ASYNC)};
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
    // Set up while only this thread knows the handle. The callback's context
    // keeps the state (and the read buffer in it) alive until WinHTTP is done
    // with the request; it frees itself when the handle closes.
    auto* keeper = new Keeper(state);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(keeper);
    if (!WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
        WinHttpSetStatusCallback(request, OnRequestStatus,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                     WINHTTP_CALLBACK_FLAG_HANDLES | WINHTTP_CALLBACK_FLAG_REDIRECT,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
        const DWORD code = GetLastError();
        WinHttpCloseHandle(request);
        delete keeper;
        return fail(code);
    }
    if (automatic.found)
        WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &automatic.info, sizeof automatic.info);
    DWORD redirects = static_cast<DWORD>(limits.maxRedirects);
    WinHttpSetOption(request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                     sizeof redirects);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.cancelled) {
            WinHttpCloseHandle(request);
            return false;
        }
        s.request = request;
    }
    // Closed on every way out, before the connection and the session.
    struct Closer {
        HttpFetch::State& s;
        ~Closer() { CloseRequest(s); }
    } closer{s};

    // The body comes compressed when the server can: it is decompressed here,
    // since WinHTTP does that only on recent Windows.
    const wchar_t* accept = L"Accept-Encoding: gzip, deflate\r\n";
    const DWORD idleMs = limits.idleMs;
    if (!Step(s, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, idleMs, error, [&](HINTERNET h) {
            return WinHttpSendRequest(h, accept, static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA,
                                      0, 0, context);
        }))
        return false;
    if (!Step(s, WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE, idleMs, error,
              [&](HINTERNET h) { return WinHttpReceiveResponse(h, nullptr); }))
        return false;

    DWORD status = 0;
    std::wstring length, type, coding;
    if (!WithRequest(s, error, [&](HINTERNET h) {
            DWORD size = sizeof status;
            if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                     WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                     WINHTTP_NO_HEADER_INDEX))
                return FALSE;
            length = QueryHeader(h, WINHTTP_QUERY_CONTENT_LENGTH);
            type = QueryHeader(h, WINHTTP_QUERY_CONTENT_TYPE);
            coding = QueryHeader(h, WINHTTP_QUERY_CONTENT_ENCODING);
            return TRUE;
        }))
        return false;
    {
        std::lock_guard<std::mutex> lock(s.addressMutex);
        result.address = s.address;
    }
    if (status < 200 || status > 299) {
        error = "HTTP " + std::to_string(status);
        return false;
    }
    // No content: nothing to read.
    if (status == 204) {
        error = kEmptyPage;
        return false;
    }
    const std::string tooLarge = "网页超过" + SizeText(limits.maxBytes);
    if (!length.empty() && std::wcstoull(length.c_str(), nullptr, 10) > limits.maxBytes) {
        result.tooLarge = true;
        error = tooLarge;
        return false;
    }
    // A picture, an archive or a program is refused before it is read.
    const std::string contentType = WideToUtf8(type);
    const std::string mediaType = MediaTypeOf(contentType);
    if (!IsTextMediaType(mediaType)) {
        error = NotTextReason(mediaType);
        return false;
    }
    std::string encoding = WideToUtf8(coding);
    for (char& c : encoding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    BodyPieces body;
    std::uint64_t lastNotice = 0;
    for (;;) {
        if (!Step(s, WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE, idleMs, error,
                  [&](HINTERNET h) { return WinHttpQueryDataAvailable(h, nullptr); }))
            return false;
        const DWORD available = s.stepCount;
        if (available == 0) break;
        if (body.Size() + available > limits.maxBytes) {
            result.tooLarge = true;
            error = tooLarge;
            return false;
        }
        DWORD left = available;
        while (left > 0) {
            const DWORD want = std::min(left, kChunk);
            if (!Step(s, WINHTTP_CALLBACK_STATUS_READ_COMPLETE, idleMs, error, [&](HINTERNET h) {
                    return WinHttpReadData(h, s.chunk.get(), want, nullptr);
                }))
                return false;
            const DWORD got = std::min(s.stepCount.load(), want);
            if (got == 0) break;
            body.Append(s.chunk.get(), got);
            left -= got;
        }
        s.bytes = body.Size();
        // The first data at once, then a few notices a second.
        if (TickCount64() - lastNotice >= 100) {
            lastNotice = TickCount64();
            PostMessageW(s.window, s.msg, HttpFetch::kProgress, 0);
        }
        if (left == available) break;
    }

    std::string plain;
    const std::size_t limit = static_cast<std::size_t>(limits.maxBytes);
    InflateStatus inflated = InflateStatus::Ok;
    if (encoding == "gzip" || encoding == "x-gzip") {
        inflated = Gunzip(body.Join(), plain, limit);
    } else if (encoding == "deflate") {
        inflated = InflateHttpDeflate(body.Join(), plain, limit);
    } else if (encoding.empty() || encoding == "identity") {
        plain = body.Join();
    } else {
        error = "不支持的内容编码 " + encoding;
        return false;
    }
    if (inflated == InflateStatus::TooLarge) {
        result.tooLarge = true;
        error = tooLarge;
        return false;
    }
    if (inflated != InflateStatus::Ok) {
        error = "网页的压缩数据已损坏";
        return false;
    }
    text = DecodePage(plain, contentType);
    std::string().swap(plain);
    error = PageTextProblem(mediaType, text);
    if (!error.empty()) {
        std::string().swap(text);
        return false;
    }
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
    state_->chunk = std::make_unique<char[]>(kChunk);
    state_->running = true;
    // The worker keeps its own reference: a cancelled fetch may outlive this
    // object while its connection closes.
    std::thread([state = state_, url, limits] {
        HttpFetchResult result;
        try {
            result.ok = Fetch(state, url, limits, result);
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
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->running || state_->cancelled) return false;
    state_->cancelled = true;
    state_->result = HttpFetchResult{false, {}, kFetchCancelled};
    // An asynchronous request is broken off by closing it: a step under way
    // ends (WinHTTP calls back with the cancel), and the worker, woken,
    // finds the handle gone and calls nothing more with it.
    if (state_->request) WinHttpCloseHandle(state_->request);
    state_->request = nullptr;
    SetEvent(state_->wake);
    return true;
}

bool HttpFetch::Running() const { return state_ && state_->running && !state_->cancelled; }

std::uint64_t HttpFetch::BytesRead() const { return state_ ? state_->bytes.load() : 0; }

HttpFetchResult HttpFetch::TakeResult() {
    if (!state_) return {};
    std::lock_guard<std::mutex> lock(state_->mutex);
    return std::exchange(state_->result, HttpFetchResult{});
}

void HttpFetch::Release() {
    if (state_ && !state_->running) state_.reset();
}

}  // namespace tesmora
