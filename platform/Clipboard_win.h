// The clipboard's text, as the tool reads it.
#pragma once

#include <windows.h>

#include <string>

namespace tesmora {

// The clipboard's text as UTF-8: CF_UNICODETEXT, else CF_TEXT decoded in the
// ANSI code page, up to its first NUL. False when the clipboard holds no
// text or could not be opened (another program holding it open is given a
// moment to close it).
bool ReadClipboardText(HWND owner, std::string& text);

}  // namespace tesmora
