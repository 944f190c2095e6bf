// The clipboard's text, and dropped text, as the tool reads them.
#pragma once

#include <windows.h>

#include <string>

namespace tesmora {

// What reading the clipboard's text found.
enum class ClipboardRead {
    Text,    // text holds it
    NoText,  // the clipboard holds no text
    Busy,    // another program holds the clipboard open: try again later
};

// The clipboard's text as UTF-8: CF_UNICODETEXT, else CF_TEXT decoded in the
// ANSI code page, up to its first NUL. A program holding the clipboard open
// is given attempts tries, 20 ms apart, to close it (the program that just
// changed it often still holds it while the change is announced).
ClipboardRead ReadClipboard(HWND owner, std::string& text, int attempts = 10);

// ReadClipboard, for those to whom a busy clipboard is as good as an empty
// one: false unless text was read.
bool ReadClipboardText(HWND owner, std::string& text);

// Whether the clipboard's contents were put there by this process (any of
// its windows, an edit box's Ctrl+C included).
bool ClipboardOwnedByThisProcess();

// The text of a global memory block as the clipboard and drag and drop hand
// it over (CF_UNICODETEXT when unicode, else CF_TEXT in the ANSI code page),
// as UTF-8: its characters up to the first NUL or the block's end, whichever
// comes first, since a block another program filled carelessly has no NUL.
std::string GlobalBlockText(HGLOBAL block, bool unicode);

}  // namespace tesmora
