/*
 * Converts strings between UTF-8, UTF-16 and the system's ANSI code page, and turns Windows error
 * codes into readable UTF-8. UTF-16 is the hub: a conversion between UTF-8 and ANSI takes two
 * steps through it. Empty input, input longer than INT_MAX units and a failed conversion all give
 * an empty string, so callers cannot tell them apart.
 */
#include "platform/Win32Text.h"

#include <windows.h>

#include <climits>

namespace tesmora {

namespace {

std::wstring ToWide(UINT codepage, std::string_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    // The first call has no output buffer and returns the length needed. The source length is
    // passed explicitly, so no terminating zero is counted in n.
    const int n =
        MultiByteToWideChar(codepage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(codepage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string FromWide(UINT codepage, std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int n = WideCharToMultiByte(codepage, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codepage, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                            nullptr, nullptr);
    return out;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) { return ToWide(CP_UTF8, text); }
std::string WideToUtf8(std::wstring_view text) { return FromWide(CP_UTF8, text); }
std::string Utf8ToAnsi(std::string_view text) { return FromWide(CP_ACP, Utf8ToWide(text)); }
std::string AnsiToUtf8(std::string_view text) { return WideToUtf8(ToWide(CP_ACP, text)); }

std::string LastErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // On failure buffer stays null and n is 0, so the text is empty and code 5, say, comes out as
    // "error 5".
    std::wstring text(buffer ? buffer : L"", n);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty()) return "error " + std::to_string(code);
    return WideToUtf8(text);
}

}  // namespace tesmora
