// The clipboard's text, and dropped text, as the tool reads them.
#pragma once

#include <windows.h>

#include <string>

namespace tesmora {

// The clipboard's text as UTF-8: CF_UNICODETEXT, else CF_TEXT decoded in the
// ANSI code page, up to its first NUL. False when the clipboard holds no
// text or could not be opened (another program holding it open is given a
// moment to close it).
bool ReadClipboardText(HWND owner, std::string& text);

// The text of a global memory block as the clipboard and drag and drop hand
// it over (CF_UNICODETEXT when unicode, else CF_TEXT in the ANSI code page),
// as UTF-8: its characters up to the first NUL or the block's end, whichever
// comes first, since a block another program filled carelessly has no NUL.
std::string GlobalBlockText(HGLOBAL block, bool unicode);

}  // namespace tesmora
