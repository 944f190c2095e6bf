// Reading one value of an INI file (Setting.ini, preinstall.dat).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tesmora {

// The value of key in section of file, as UTF-8; the empty text when the
// file, the section or the key is missing, the value is empty, or anything
// fails. Section and key are matched without regard to letter case, the
// value comes back without the blanks around it and without one pair of
// surrounding quotes, and it is cut at 999 bytes of the ANSI code page, as the
// system's reader with its 1000-character buffer does. On Windows this is
// GetPrivateProfileStringA itself; elsewhere the same rules in portable code.
std::string ReadIniValue(std::string_view section, std::string_view key, std::string_view file);

// The portable rules over the decoded (UTF-8) text of an INI file. The first
// section of that name counts, and in it the first entry of that key; lines
// without "=" are keys without a value. maxAnsiBytes is the cut, measured as
// the value's length in an ANSI code page whose non-ASCII characters take
// nonAsciiBytes each.
std::string FindIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::size_t maxAnsiBytes = 999, std::size_t nonAsciiBytes = 2);

}  // namespace tesmora
