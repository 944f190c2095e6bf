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

template <typename Char>
std::basic_string<Char> BlockChars(HGLOBAL block) {
    std::basic_string<Char> text;
    const SIZE_T limit = GlobalSize(block) / sizeof(Char);
    if (const Char* p = static_cast<const Char*>(GlobalLock(block))) {
        std::size_t n = 0;
        while (n < limit && p[n] != 0) ++n;
        text.assign(p, n);
        GlobalUnlock(block);
    }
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
        text = GlobalBlockText(data, unicode);
        ok = true;
    }
    CloseClipboard();
    return ok;
}

std::string GlobalBlockText(HGLOBAL block, bool unicode) {
    return unicode ? WideToUtf8(BlockChars<wchar_t>(block)) : AnsiToUtf8(BlockChars<char>(block));
}

}  // namespace tesmora
