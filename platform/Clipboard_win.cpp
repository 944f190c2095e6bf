/*
 * Turns clipboard or dropped text into UTF-8, whether it is stored as UTF-16 or in the ANSI code
 * page. ReadClipboard looks for a format, opens the clipboard, and copies the text out before
 * closing it, because the data handle belongs to the clipboard.
 */
#include "platform/Clipboard_win.h"

#include <cstring>

#include "platform/Win32Text.h"

namespace tesmora {

namespace {

bool OpenClipboardPatiently(HWND owner, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // No wait comes before the first try, so ten attempts block the calling thread for about
        // 180 ms at most.
        if (attempt > 0) Sleep(20);
        if (OpenClipboard(owner)) return true;
    }
    return false;
}

template <typename Char>
std::basic_string<Char> BlockChars(HGLOBAL block) {
    std::basic_string<Char> text;
    // The division rounds down, so an odd last byte is never read as half of a wchar_t.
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

ClipboardRead ReadClipboard(HWND owner, std::string& text, int attempts) {
    text.clear();
    const bool unicode = IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
    if (!unicode && !IsClipboardFormatAvailable(CF_TEXT)) return ClipboardRead::NoText;
    if (!OpenClipboardPatiently(owner, attempts)) return ClipboardRead::Busy;
    ClipboardRead result = ClipboardRead::NoText;
    // The contents can change between the format check and the opening; a null handle then leaves
    // the result at NoText.
    if (HANDLE data = GetClipboardData(unicode ? CF_UNICODETEXT : CF_TEXT)) {
        text = GlobalBlockText(data, unicode);
        result = ClipboardRead::Text;
    }
    CloseClipboard();
    return result;
}

bool ReadClipboardText(HWND owner, std::string& text) {
    return ReadClipboard(owner, text) == ClipboardRead::Text;
}

bool ClipboardOwnedByThisProcess() {
    // The owner is the window that emptied the clipboard last: the main
    // window for 复制该网址, an edit box for Ctrl+C in it. None means a
    // program that opened the clipboard without a window.
    HWND owner = GetClipboardOwner();
    if (!owner) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(owner, &process);
    return process == GetCurrentProcessId();
}

std::string GlobalBlockText(HGLOBAL block, bool unicode) {
    return unicode ? WideToUtf8(BlockChars<wchar_t>(block)) : AnsiToUtf8(BlockChars<char>(block));
}

}  // namespace tesmora
