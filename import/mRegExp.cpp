#include "import/mRegExp.h"

#include <cstddef>

namespace tesmora {

namespace {

// "\w" of the dialect, also with case ignored: non-ASCII characters never
// fold onto ASCII ones there, so UTF-8 bytes above 0x7F are never word bytes.
bool IsWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool MatchesWordPattern(std::string_view value) {
    if (value.empty()) return false;
    for (char ch : value) {
        if (!IsWordByte(static_cast<unsigned char>(ch))) return false;
    }
    return true;
}

bool MatchesNamePattern(std::string_view value) {
    if (!value.empty()) {
        switch (value.front()) {
            case ':':
            case '\\':
            case '|':
            case '?':
            case '<':
            case '>':
                return false;
            default:
                break;
        }
    }
    const std::size_t n = value.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == '/' || c == '\n' || c == '\r') return false;
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
        if (c == 0xE2 && i + 2 < n && static_cast<unsigned char>(value[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(value[i + 2]);
            if (last == 0xA8 || last == 0xA9) return false;
        }
    }
    return true;
}

}  // namespace

bool RegExpTest(std::string_view pattern, std::string_view value) {
    if (pattern == kWordPattern) return MatchesWordPattern(value);
    if (pattern == kNamePattern) return MatchesNamePattern(value);
    return false;
}

bool TestSizeField(std::string_view value) { return RegExpTest(kWordPattern, value); }

bool TestHashField(std::string_view value) {
    if (value.size() < 10) return false;
    return RegExpTest(kWordPattern, value);
}

bool TestNameField(std::string_view value) { return RegExpTest(kNamePattern, value); }

}  // namespace tesmora
