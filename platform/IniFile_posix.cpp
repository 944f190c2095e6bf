#include "platform/IniFile.h"
#include "platform/InputFile.h"
#include "platform/TextDecode.h"

namespace tesmora {

std::string ReadIniValue(std::string_view section, std::string_view key, std::string_view file) {
    std::string bytes;
    if (!ReadFileBytes(file, bytes)) return {};
    // The default ANSI code page off Windows (936) takes two bytes for every
    // non-ASCII character.
    return FindIniValue(DecodeText(bytes, kSystemCodePage), section, key, 999, 2);
}

}  // namespace tesmora
