// ModWait: the wait that keeps the window responsive between the polls of a
// batch run. The error type and the due-time arithmetic are portable; the
// wait itself (ModWait_win.cpp) is Win32 only.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include "player/BatchRun.h"
#endif

namespace tesmora {

// The one error PumpingWait raises. Its description is "[clsWaitableTimer.Wait]"
// followed directly by the failure's own description; number is the system
// error code and source names the call that failed.
class WaitError : public std::runtime_error {
  public:
    WaitError(unsigned long number, std::string source, const std::string& description);
    unsigned long Number() const { return number_; }
    const std::string& Source() const { return source_; }

  private:
    unsigned long number_;
    std::string source_;
};

inline constexpr char kWaitErrorPrefix[] = "[clsWaitableTimer.Wait]";

// The relative due time of a wait of ms milliseconds in 100 ns units:
// -ms * 10,000, computed in 64 bits (300,000 ms gives -3,000,000,000, which
// 32 bits cannot hold). A wait of 0 ms or less is due at once (0).
std::int64_t WaitDueTime(std::int32_t ms);

#ifdef _WIN32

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
    explicit clsWaitableTimer(void* adopted) : handle_(adopted) {}
    ~clsWaitableTimer();
    clsWaitableTimer(const clsWaitableTimer&) = delete;
    clsWaitableTimer& operator=(const clsWaitableTimer&) = delete;

    // Creates the timer when it has none, then arms it to fire once after ms
    // milliseconds (WaitDueTime). Throws WaitError.
    void Arm(std::int32_t ms);
    // Arm, then dispatch messages until the timer fires (PumpingWait).
    void Wait(std::int32_t ms);
    // The timer's handle (a HANDLE), null before the first Arm.
    void* Handle() const { return handle_; }

  private:
    void* handle_ = nullptr;
};

// The batch run's wait on this thread's message queue.
class PumpingBatchWait final : public BatchWait {
  public:
    void ProcessMessages() override { ProcessPendingMessages(); }
    void Wait(std::int32_t ms) override { PumpingWait(ms); }
};

#endif

}  // namespace tesmora
