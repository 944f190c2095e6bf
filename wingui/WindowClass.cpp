/*
 * Looks a class name up in this module and registers it only if absent.
 */
#include "wingui/WindowClass.h"

namespace tesmora {

bool RegisterWindowClass(const wchar_t* name, WNDPROC proc, HCURSOR cursor, HBRUSH background) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{sizeof wc};
    // A class found here keeps its own procedure, cursor and brush; the arguments go unused.
    if (GetClassInfoExW(instance, name, &wc)) return true;
    // Clears anything the failed lookup left, keeping the required size.
    wc = WNDCLASSEXW{sizeof wc};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

}  // namespace tesmora
