// The program's message pumps, one WM_QUIT policy for all: a quit is never
// dispatched, and whoever meets it inside a nested pump posts it again, so
// the outermost loop, the one in wWinMain, still sees it and the program
// ends. Every message goes through TranslateFormKeys first.
#pragma once

#include <windows.h>

namespace tesmora {

// Dispatches every pending message of this thread. A WM_QUIT ends the pass
// undispatched and is handed back: true, with its exit code in *quitCode.
// The caller decides when to post it again (a wait may want to finish first).
bool TakePendingMessages(int* quitCode);

// TakePendingMessages, posting a WM_QUIT it met again at once; false then.
bool DispatchPendingMessages();

// The outermost loop: dispatches until WM_QUIT and returns its exit code.
int RunMessageLoop();

}  // namespace tesmora
