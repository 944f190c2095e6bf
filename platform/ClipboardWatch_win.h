// Hearing of every new content of the clipboard, in a window's messages, on
// every Windows the program starts on.
#pragma once

#include <windows.h>

namespace tesmora {

class ClipboardWatch {
  public:
    // How the window hears of a change.
    enum class Way {
        // AddClipboardFormatListener and WM_CLIPBOARDUPDATE: Vista and later.
        Listener,
        // SetClipboardViewer and WM_DRAWCLIPBOARD: every Windows. The
        // viewers form a chain that each one keeps whole: it passes the
        // messages on to the viewer after it and leaves the chain with
        // ChangeClipboardChain.
        ViewerChain,
    };

    ClipboardWatch() = default;
    ClipboardWatch(const ClipboardWatch&) = delete;
    ClipboardWatch& operator=(const ClipboardWatch&) = delete;
    ~ClipboardWatch() { Stop(); }

    // The way Start takes by default: the listener where user32 has it.
    static Way Available();
    // For the tests: Available answers ViewerChain while on, as on a
    // Windows without the listener.
    static void PretendListenerMissing(bool on);

    // Starts watching for window, the watch going before stopped first;
    // false, and no watch, when the system refuses.
    bool Start(HWND window, Way way = Available());
    // Stops watching, leaving the viewer chain whole; nothing when there is
    // no watch. Called before the window is destroyed, while it can still
    // leave the chain.
    void Stop();
    bool Watching() const { return window_ != nullptr; }
    Way WayTaken() const { return way_; }

    // The watch's part of the window's procedure, before the rest: true when
    // message is one of the watch's, which the window then answers with 0;
    // changed says whether the clipboard has new contents (a notice of
    // contents already heard of, as a viewer gets on joining the chain, is
    // not one). The chain's messages are passed on to the viewer after this
    // one first, so that a slow reading here does not hold the others up.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& changed);

  private:
    bool ContentsChanged();

    HWND window_ = nullptr;
    Way way_ = Way::Listener;
    HWND nextViewer_ = nullptr;
    // The clipboard's sequence number when last heard of: every change moves it.
    DWORD sequence_ = 0;
};

}  // namespace tesmora
