// Text at the Win32 boundary: UTF-8 inside, UTF-16 or ANSI at the API.
#pragma once

#include <string>
#include <string_view>

namespace tesmora {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
// The system's ANSI code page (CP_ACP), as the A functions use it.
std::string Utf8ToAnsi(std::string_view text);
std::string AnsiToUtf8(std::string_view text);
// The system's text for an error code, without the trailing line break.
std::string LastErrorText(unsigned long code);

}  // namespace tesmora
