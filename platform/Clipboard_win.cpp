#include "platform/Clipboard_win.h"

#include <cstring>

#include "platform/Win32Text.h"

namespace tesmora {

namespace {

// The program that just changed the clipboard may still hold it open while
// the change is announced; a short wait avoids losing that text.
bool OpenClipboardPatiently(HWND owner) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (OpenClipboard(owner)) return true;
        Sleep(20);
    }
    return false;
}

// A global block's characters up to its first NUL or its end, whichever
// comes first: a block that another program filled carelessly has no NUL.
template <typename Char>
std::basic_string<Char> BlockText(HANDLE data) {
    std::basic_string<Char> text;
    const SIZE_T bytes = GlobalSize(data);
    const Char* p = static_cast<const Char*>(GlobalLock(data));
    if (!p) return text;
    const std::size_t limit = bytes / sizeof(Char);
    std::size_t n = 0;
    while (n < limit && p[n] != 0) ++n;
    text.assign(p, n);
    GlobalUnlock(data);
    return text;
}

}  // namespace

bool ReadClipboardText(HWND owner, std::string& text) {
    text.clear();
    const bool unicode = IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
    if (!unicode && !IsClipboardFormatAvailable(CF_TEXT)) return false;
    if (!OpenClipboardPatiently(owner)) return false;
    bool ok = false;
    if (HANDLE data = GetClipboardData(unicode ? CF_UNICODETEXT : CF_TEXT)) {
        text = unicode ? WideToUtf8(BlockText<wchar_t>(data)) : AnsiToUtf8(BlockText<char>(data));
        ok = true;
    }
    CloseClipboard();
    return ok;
}

}  // namespace tesmora
