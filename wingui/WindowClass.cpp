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

bool RegisterSuperclass(const wchar_t* name, const wchar_t* base, WNDPROC proc, WNDPROC* baseProc) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{sizeof wc};
    if (GetClassInfoExW(instance, name, &wc)) return true;
    wc = WNDCLASSEXW{sizeof wc};
    // A system class is found with any instance; the null one asks for it.
    if (!GetClassInfoExW(nullptr, base, &wc)) return false;
    *baseProc = wc.lpfnWndProc;
    // Not CS_GLOBALCLASS: the class is this module's, as the new name is.
    wc.style &= ~static_cast<UINT>(CS_GLOBALCLASS);
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.lpszClassName = name;
    wc.lpszMenuName = nullptr;
    return RegisterClassExW(&wc) != 0;
}

}  // namespace tesmora
