// One window a user: a second start of tesmora.exe hands its command line to
// the window already running and ends, so that the list the user builds over
// hours is never split or replaced by a double-click on a link file. Per
// user: the names of the objects that find the running window carry the
// user's SID, so two users on one machine each have their own window.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "wingui/WinHandles.h"

namespace tesmora {

// "Local\Tesmora-WHAT-SID", SID being the user's in its text form.
std::wstring OneWindowName(std::wstring_view what);

class OneWindow {
  public:
    // Claims the user's one window, unless a running program has it.
    OneWindow();
    OneWindow(const OneWindow&) = delete;
    OneWindow& operator=(const OneWindow&) = delete;

    bool Claimed() const { return claimed_; }
    // Not claimed: hands path (a full path, or empty when no file was
    // named) to the running window once it shows, waiting up to waitMs for
    // it. True when that window took it; false when it did not answer, or
    // when the running program ended meanwhile (then this one has the claim).
    bool HandOver(const std::wstring& path, DWORD waitMs);
    // Claimed: the window that takes the hand-overs of later starts.
    void Publish(HWND window);

  private:
    HWND RunningWindow() const;

    UniqueKernelHandle mutex_;
    UniqueKernelHandle mapping_;
    bool claimed_ = false;
};

}  // namespace tesmora
