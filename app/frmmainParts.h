// What the main window's source files share: the messages it posts itself
// and the strip's text as read back.
#pragma once

#include <windows.h>

#include <string>

namespace tesmora {

// A window's whole text.
inline std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Posted to itself when a second start handed over its command line: the file
// is read after WM_COPYDATA has returned, so the second start ends at once.
inline constexpr UINT WM_APP_HANDED_OVER = WM_APP + 22;

}  // namespace tesmora
