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
    std::string text;   // the page as UTF-8, when ok
    std::string error;  // why not, in the user's words, when not ok
};

class HttpFetch {
  public:
    // wParam of the message: progress (lParam unused; BytesRead() tells how
    // many) or the end (Result() holds it).
    enum Notice : WPARAM { kProgress = 0, kDone = 1 };

    HttpFetch();
    ~HttpFetch();  // cancels a fetch still going on
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    // Starts fetching url (http:// or https:// only; anything else ends at
    // once with the reason). Notices go to window as message msg.
    void Start(const std::wstring& url, HWND window, UINT msg, const HttpFetchLimits& limits);
    // Stops the fetch at once: no more notices, and Result() says it was
    // cancelled. The worker lets go of its connection in the background.
    // False when there was nothing to stop (the end may be on its way).
    bool Cancel();
    bool Running() const;
    std::uint64_t BytesRead() const;
    // Valid after the kDone notice, or after Cancel.
    HttpFetchResult Result() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// What the box says when the user cancels.
inline constexpr char kFetchCancelled[] = "已取消";

}  // namespace tesmora
