// Off Windows an INI file is read as the system reads it on a Chinese
// Windows: its bytes decoded in the ANSI code page (936). The decoding lives
// in this folder, so this reader of platform/IniFile.h does too.
#include "platform/IniFile.h"
#include "text/InputFile.h"
#include "text/TextDecode.h"

namespace tesmora {

std::string ReadIniValue(std::string_view section, std::string_view key, std::string_view file) {
    std::string bytes;
    if (!ReadFileBytes(file, bytes)) return {};
    // The default ANSI code page off Windows (936) takes two bytes for every
    // non-ASCII character.
    return FindIniValue(DecodeText(bytes, kSystemCodePage), section, key, 999, 2);
}

}  // namespace tesmora
