// The sizes of the structures this program hands to Win32, or reads back from
// it, whose layout differs between 32-bit and 64-bit Windows, checked against
// the sizes the Windows SDK gives for each. The program users get is the
// 32-bit one, which no test here can run (only 64-bit Wine starts on these
// machines); a header, a packing pragma or a _WIN32_WINNT that changed such a
// layout would otherwise go unnoticed until a control misread a structure on
// a user's machine. Included wherever these structures are filled or read,
// so a packing pragma in force there is caught too.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <oaidl.h>
#include <shellapi.h>

#include <cstddef>

namespace tesmora::win32_sizes {

struct Sizes {
    std::size_t x86;  // i686
    std::size_t x64;  // x86_64
};

template <typename T>
constexpr bool Is(Sizes sizes) {
#if defined(_WIN64)
    return sizeof(T) == sizes.x64;
#else
    return sizeof(T) == sizes.x86;
#endif
}

// Windows 7 and later: the list view's structures carry their Vista fields.
static_assert(_WIN32_WINNT >= 0x0600, "the list view structures below are the Vista ones");

// Mouse-leave tracking (the skin's hover effects).
static_assert(Is<TRACKMOUSEEVENT>({16, 24}));
// The list view, its header and its notifications (ListView1; the driver
// reads LVITEMW out of another process, so its size must be the target's).
static_assert(Is<NMHDR>({12, 24}));
static_assert(Is<LVITEMW>({60, 88}));
static_assert(Is<LVCOLUMNW>({44, 56}));
static_assert(Is<NMLVDISPINFOW>({72, 112}));
static_assert(Is<LVFINDINFOW>({24, 40}));
static_assert(Is<NMLVFINDITEMW>({40, 72}));
static_assert(Is<NMLVKEYDOWN>({18, 30}));  // byte-packed in the SDK
static_assert(Is<NMITEMACTIVATE>({48, 72}));
static_assert(Is<LVHITTESTINFO>({24, 24}));
static_assert(Is<HDITEMW>({48, 72}));
// Menus (the main window's, the preset menu).
static_assert(Is<MENUITEMINFOW>({48, 80}));
static_assert(Is<MENUINFO>({28, 40}));
// The open and save dialogs, the shell.
static_assert(Is<OPENFILENAMEW>({88, 152}));
static_assert(Is<SHELLEXECUTEINFOW>({60, 112}));
// Window classes, creation, painting and messages.
static_assert(Is<WNDCLASSW>({40, 72}));
static_assert(Is<WNDCLASSEXW>({48, 80}));
static_assert(Is<CREATESTRUCTW>({48, 80}));
static_assert(Is<MSG>({28, 48}));
static_assert(Is<WINDOWPOS>({28, 40}));
static_assert(Is<NCCALCSIZE_PARAMS>({52, 56}));
static_assert(Is<PAINTSTRUCT>({64, 72}));
static_assert(Is<COMBOBOXINFO>({52, 64}));
static_assert(Is<BITMAP>({24, 32}));
static_assert(Is<ICONINFO>({20, 32}));
// Automation calls on the player control.
static_assert(Is<VARIANT>({16, 24}));
static_assert(Is<DISPPARAMS>({16, 24}));
static_assert(Is<EXCEPINFO>({32, 64}));
// Processes started by the tools and tests.
static_assert(Is<STARTUPINFOW>({68, 104}));
static_assert(Is<PROCESS_INFORMATION>({16, 24}));
static_assert(Is<SECURITY_ATTRIBUTES>({12, 24}));

}  // namespace tesmora::win32_sizes
