#include "player/ModWait_win.h"

#include <windows.h>

#include "platform/Win32Text.h"
#include "wingui/MessagePump.h"

namespace tesmora {

namespace {

// Every kind of input: key, mouse move, mouse button, posted message, timer,
// paint, sent message and hot key (QS_KEY ... QS_HOTKEY); no raw input.
constexpr DWORD kWakeMask = 0xFF;

[[noreturn]] void RaiseLastError(const char* source) {
    const DWORD code = GetLastError();
    throw WaitError(code, source, LastErrorText(code));
}

}  // namespace

void ProcessPendingMessages() { DispatchPendingMessages(); }

void clsWaitableTimer::Arm(std::int32_t ms) {
    if (!handle_) {
        // Manual reset, so a fired timer stays signalled for the check that
        // follows the last pass; no name (see the class comment).
        handle_.Reset(CreateWaitableTimerW(nullptr, TRUE, nullptr));
        if (!handle_) RaiseLastError("CreateWaitableTimer");
    }
    LARGE_INTEGER due;
    due.QuadPart = WaitDueTime(ms);
    if (!SetWaitableTimer(handle_.Get(), &due, 0, nullptr, nullptr, FALSE))
        RaiseLastError("SetWaitableTimer");
}

void clsWaitableTimer::Wait(std::int32_t ms) {
    Arm(ms);
    const HANDLE timer = handle_.Get();
    bool quit = false;
    int quitCode = 0;
    for (;;) {
        // After a WM_QUIT there is nothing left to dispatch for: sleep on the
        // timer alone, so the quit, posted again below, cannot wake us in a loop.
        const DWORD woke = quit ? WaitForSingleObject(timer, INFINITE)
                                : MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, kWakeMask);
        if (woke == WAIT_FAILED) {
            const DWORD code = GetLastError();
            if (quit) PostQuitMessage(quitCode);
            throw WaitError(code, "MsgWaitForMultipleObjects", LastErrorText(code));
        }
        if (!quit) quit = TakePendingMessages(&quitCode);
        if (woke == WAIT_OBJECT_0) break;
    }
    if (quit) PostQuitMessage(quitCode);
}

void PumpingWait(std::int32_t ms) {
    clsWaitableTimer timer;
    timer.Wait(ms);
}

}  // namespace tesmora
