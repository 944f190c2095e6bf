// The taskbar button as a progress bar for the batch run.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <shobjidl.h>

#include <cstdint>

#include "wingui/WinHandles.h"

namespace tesmora {

// Shows how far a run has come on the window's taskbar button and flashes
// the button when a run ends behind other windows. Everything here is a
// courtesy of the shell: a shell without ITaskbarList3 (before Windows 7,
// or Wine's) or without a taskbar leaves the button as it is, and nothing
// here fails or reports.
class TaskbarProgress {
  public:
    explicit TaskbarProgress(HWND window = nullptr) : window_(window) {}
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    void Attach(HWND window) { window_ = window; }

    // The message the shell sends once it has made (or, after a restart of
    // the shell, made again) the window's button; 0 if it cannot be had.
    static UINT ButtonCreatedMessage();
    // On that message: a list fetched before belongs to a shell that is
    // gone, so the next use asks again.
    void ButtonCreated();

    // done of total on the button; Clear takes the bar away again.
    void Show(std::int32_t done, std::int32_t total);
    void Clear();

    // Flashes the button until the user brings the window forward, unless
    // the window, or one it owns, is in front already. True when it flashed.
    bool FlashIfBehind();

    // Whether the shell gave a taskbar list at the last use, and what the
    // button was last told (0 of 0 once cleared).
    bool Available() const { return static_cast<bool>(list_); }
    std::int32_t ShownDone() const { return shownDone_; }
    std::int32_t ShownTotal() const { return shownTotal_; }

  private:
    ITaskbarList3* List();

    HWND window_;
    ComPtr<ITaskbarList3> list_;
    bool asked_ = false;  // asked the shell since the button was last made
    std::int32_t shownDone_ = 0;
    std::int32_t shownTotal_ = 0;
};

}  // namespace tesmora
