// The portable INI reader on any bytes: no crash, and a value found is never
// longer than the cut allows and is valid UTF-8.
#include <cstdint>
#include <string>

#include "platform/IniFile.h"
#include "text/TextDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text =
        tesmora::DecodeText(std::string_view(reinterpret_cast<const char*>(data), size), 936);
    for (const char* section : {"Setting", "preinstall", ""}) {
        for (const char* key : {"UnSkin", "1", "unloadpreinstall", ""}) {
            const std::string value = tesmora::FindIniValue(text, section, key, 999, 2);
            if (value.size() > 999 * 2) __builtin_trap();
            tesmora::Utf8Validator v;
            v.Feed(value.data(), value.size());
            if (!v.Valid()) __builtin_trap();
        }
    }
    return 0;
}
