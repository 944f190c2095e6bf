#include <windows.h>

#include <vector>

#include "platform/IniFile.h"
#include "platform/Win32Text.h"

namespace tesmora {

// The system's own INI reader with a 1000-character buffer: it matches
// without regard to case, trims, drops one pair of quotes and cuts the value
// at 999 bytes.
std::string ReadIniValue(std::string_view section, std::string_view key, std::string_view file) {
    std::vector<char> buffer(1000, '\0');
    const std::string s = Utf8ToAnsi(section);
    const std::string k = Utf8ToAnsi(key);
    const std::string f = Utf8ToAnsi(file);
    if (s.empty() || k.empty() || f.empty()) return {};
    const DWORD copied = GetPrivateProfileStringA(s.c_str(), k.c_str(), "", buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), f.c_str());
    if (copied == 0) return {};
    return AnsiToUtf8(std::string_view(buffer.data()));
}

}  // namespace tesmora
