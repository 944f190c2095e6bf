// Fetching one web page with the system's HTTP stack (WinHTTP) on a worker
// thread, so that the window asking for it goes on answering: progress and
// the end arrive as messages posted to that window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tesmora {

struct HttpFetchLimits {
    // The page's bytes as sent, and again its decompressed size.
    std::uint64_t maxBytes = std::uint64_t{64} << 20;
    // Waiting longer than this for the next data ends the fetch.
    DWORD idleMs = 30000;
    int maxRedirects = 10;
};

struct HttpFetchResult {
    bool ok = false;
    std::string text;   // the page as UTF-8, when ok: never empty, no NUL in its first 4 KB
    std::string error;  // why not, in the user's words, when not ok
    // Where the page came from after its redirects (UTF-8), once the server
    // answered: its links are relative to it.
    std::string address;
    // Not ok because the page is larger than the limit.
    bool tooLarge = false;
};

class HttpFetch {
  public:
    // wParam of the message: progress (lParam unused; BytesRead() tells how
    // many) or the end (TakeResult() gives it).
    enum Notice : WPARAM { kProgress = 0, kDone = 1 };

    HttpFetch();
    ~HttpFetch();  // cancels a fetch still going on
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    // Starts fetching url (http:// or https:// only; anything else ends at
    // once with the reason). What follows a "#" names a part of the page and
    // is not sent, as a browser does not send it. Notices go to window as
    // message msg.
    void Start(const std::wstring& url, HWND window, UINT msg, const HttpFetchLimits& limits);
    // Stops the fetch at once: no more notices, and TakeResult() says it was
    // cancelled. The connection is broken off (WinHTTP's own cancel of an
    // asynchronous request); a proxy lookup under way runs to its end in the
    // background, and nothing is sent after it. False when there was nothing
    // to stop (the end may be on its way).
    bool Cancel();
    bool Running() const;
    std::uint64_t BytesRead() const;
    // The result, valid after the kDone notice or after Cancel, moved out:
    // the page is held once, by whoever takes it, and not here as well.
    HttpFetchResult TakeResult();
    // Lets go of an ended fetch (its read buffer among it), once its result
    // is taken; nothing when one is still going on.
    void Release();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// What the box says when the user cancels.
inline constexpr char kFetchCancelled[] = "已取消";

}  // namespace tesmora
