// The one way this program registers its window classes.
#pragma once

#include <windows.h>

namespace tesmora {

// Registers a class of this module with the procedure, cursor and background
// brush given (either may be null), unless a class of that name is registered
// already (a second window, or a test that made one before). True when the
// class is there afterwards.
bool RegisterWindowClass(const wchar_t* name, WNDPROC proc, HCURSOR cursor, HBRUSH background);

}  // namespace tesmora
