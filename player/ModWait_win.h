// ModWait's Windows half: the pumping wait and its timer.
#pragma once

#include <windows.h>

#include <cstdint>

#include "player/ModWait.h"
#include "wingui/WinHandles.h"

namespace tesmora {

// Holds the caller for ms milliseconds on a waitable timer while it goes on
// dispatching window messages: every wake of MsgWaitForMultipleObjects (timer
// or any input, wake mask 0xFF) is followed by one full pass over the pending
// messages, and the wait ends after the pass that follows the timer's firing.
// The thread sleeps in the kernel between wakes. Throws WaitError on failure.
// A WM_QUIT met in a pass ends the dispatching: the rest of the wait sleeps on
// the timer alone, and the quit is posted again when the wait returns, so the
// message loop still ends.
void PumpingWait(std::int32_t ms);

// One pass over the pending window messages of this thread. A WM_QUIT met in
// it ends the pass and is posted again for the message loop.
void ProcessPendingMessages();

// A one-shot, manual-reset waitable timer without a name. It has no name on
// purpose: a named timer could be opened by any other process (another copy of
// this program makes the same name in the same clock second) and re-armed or
// cancelled, stretching or ending this one's waits.
class clsWaitableTimer {
  public:
    clsWaitableTimer() = default;
    // Takes ownership of an existing handle instead of creating a timer; the
    // tests hand it an object that is no timer to reach the failure path.
    explicit clsWaitableTimer(HANDLE adopted) : handle_(adopted) {}
    clsWaitableTimer(const clsWaitableTimer&) = delete;
    clsWaitableTimer& operator=(const clsWaitableTimer&) = delete;

    // Creates the timer when it has none, then arms it to fire once after ms
    // milliseconds (WaitDueTime). Throws WaitError.
    void Arm(std::int32_t ms);
    // Arm, then dispatch messages until the timer fires (PumpingWait).
    void Wait(std::int32_t ms);
    // The timer's handle, null before the first Arm.
    HANDLE Handle() const { return handle_.Get(); }

  private:
    UniqueKernelHandle handle_;
};

}  // namespace tesmora
