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
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        // A message the system could not hand over (another program sent
        // more data than it could copy in) fails only itself: the window and
        // the user's list go on. Ending here would close the program.
        if (got > 0) Dispatch(msg);
    }
}

}  // namespace tesmora
