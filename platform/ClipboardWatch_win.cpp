#include "platform/ClipboardWatch_win.h"

#include <atomic>

namespace tesmora {

namespace {

using ListenerFunction = BOOL(WINAPI*)(HWND);

// Vista's listener, looked up rather than imported: Windows XP would refuse
// to start a program that imports it.
struct Listener {
    ListenerFunction add = nullptr;
    ListenerFunction remove = nullptr;
};

Listener SystemListener() {
    Listener listener;
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
        listener.add = reinterpret_cast<ListenerFunction>(
            reinterpret_cast<void*>(GetProcAddress(user32, "AddClipboardFormatListener")));
        listener.remove = reinterpret_cast<ListenerFunction>(
            reinterpret_cast<void*>(GetProcAddress(user32, "RemoveClipboardFormatListener")));
    }
    if (!listener.add || !listener.remove) listener = {};
    return listener;
}

std::atomic<bool> g_pretendListenerMissing{false};

// A message passed along the viewer chain: a viewer that hangs is given up
// on rather than hanging this window too.
void PassOn(HWND next, UINT message, WPARAM wParam, LPARAM lParam) {
    if (next) SendMessageTimeoutW(next, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, nullptr);
}

}  // namespace

ClipboardWatch::Way ClipboardWatch::Available() {
    if (g_pretendListenerMissing.load()) return Way::ViewerChain;
    return SystemListener().add ? Way::Listener : Way::ViewerChain;
}

void ClipboardWatch::PretendListenerMissing(bool on) { g_pretendListenerMissing.store(on); }

bool ClipboardWatch::Start(HWND window, Way way) {
    Stop();
    // A window sees the contents as they are when it starts watching: only
    // what comes after is new.
    sequence_ = GetClipboardSequenceNumber();
    if (way == Way::Listener) {
        const Listener listener = SystemListener();
        if (!listener.add || !listener.add(window)) return false;
    } else {
        // The first viewer of the chain gets nullptr back, as a failure
        // does: only the error code tells them apart. The notice a viewer
        // may get while joining comes before the chain's next viewer is
        // known; it brings nothing new (ContentsChanged) and goes no further.
        window_ = window;
        way_ = way;
        SetLastError(ERROR_SUCCESS);
        nextViewer_ = SetClipboardViewer(window);
        if (!nextViewer_ && GetLastError() != ERROR_SUCCESS) {
            window_ = nullptr;
            return false;
        }
    }
    window_ = window;
    way_ = way;
    return true;
}

void ClipboardWatch::Stop() {
    if (!window_) return;
    if (way_ == Way::Listener) {
        if (const ListenerFunction remove = SystemListener().remove) remove(window_);
    } else if (IsWindow(window_)) {
        ChangeClipboardChain(window_, nextViewer_);
    }
    window_ = nullptr;
    nextViewer_ = nullptr;
}

bool ClipboardWatch::ContentsChanged() {
    // 0 when this window station may not read the number: every notice
    // counts then.
    const DWORD now = GetClipboardSequenceNumber();
    if (now != 0 && now == sequence_) return false;
    sequence_ = now;
    return true;
}

bool ClipboardWatch::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& changed) {
    changed = false;
    switch (message) {
        case WM_CLIPBOARDUPDATE:
            if (window_ && way_ == Way::Listener) changed = ContentsChanged();
            return true;
        case WM_DRAWCLIPBOARD:
            if (!window_ || way_ != Way::ViewerChain) return false;
            PassOn(nextViewer_, message, wParam, lParam);
            changed = ContentsChanged();
            return true;
        case WM_CHANGECBCHAIN:
            if (!window_ || way_ != Way::ViewerChain) return false;
            // The viewer after this one leaves: the one after it comes next.
            // Any other leaving is the next viewers' business.
            if (reinterpret_cast<HWND>(wParam) == nextViewer_)
                nextViewer_ = reinterpret_cast<HWND>(lParam);
            else
                PassOn(nextViewer_, message, wParam, lParam);
            return true;
        default:
            return false;
    }
}

}  // namespace tesmora
