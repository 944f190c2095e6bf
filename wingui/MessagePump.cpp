/*
 * Empties the thread's message queue without waiting, or runs it until the program quits; both
 * ways share Dispatch.
 */
#include "wingui/MessagePump.h"

#include "wingui/FormWindow.h"

namespace tesmora {

namespace {

void Dispatch(MSG& msg) {
    if (TranslateFormKeys(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

}  // namespace

bool TakePendingMessages(int* quitCode) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            *quitCode = static_cast<int>(msg.wParam);
            return true;
        }
        Dispatch(msg);
    }
    return false;
}

bool DispatchPendingMessages() {
    int quitCode = 0;
    if (!TakePendingMessages(&quitCode)) return true;
    PostQuitMessage(quitCode);
    return false;
}

int RunMessageLoop() {
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
    // GetMessageW also ends the loop with -1 on an error; the last message is then not WM_QUIT and
    // the exit code is 0.
    return msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : 0;
}

}  // namespace tesmora
