// The one way this program registers its window classes.
#pragma once

#include <windows.h>

namespace tesmora {

// Registers a class of this module with the procedure, cursor and background
// brush given (either may be null), unless a class of that name is registered
// already (a second window, or a test that made one before). True when the
// class is there afterwards.
bool RegisterWindowClass(const wchar_t* name, WNDPROC proc, HCURSOR cursor, HBRUSH background);

// Registers a class of this module that is the system's class base under a
// name of its own (a superclass): base's class styles, extra bytes, cursor
// and brush, with proc as its procedure, which passes every message on to
// base's procedure, put into *baseProc before the class is registered. Does
// nothing (and leaves *baseProc as it is) when a class of that name is
// registered already. True when the class is there afterwards.
bool RegisterSuperclass(const wchar_t* name, const wchar_t* base, WNDPROC proc, WNDPROC* baseProc);

}  // namespace tesmora
