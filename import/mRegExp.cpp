#include "import/mRegExp.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tesmora {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// High bit of each byte of x (all below 0x80) set when the byte lies in
// [lo, hi]: adding never carries into the next byte.
std::uint64_t InRange(std::uint64_t x, unsigned char lo, unsigned char hi) {
    const std::uint64_t atLeastLo = x + kOnes * (0x80u - lo);
    const std::uint64_t aboveHi = x + kOnes * (0x7Fu - hi);
    return atLeastLo & ~aboveHi & kHigh;
}

// Whether eight bytes are all "\w" of the dialect (ASCII letters, digits,
// "_"), also with case ignored: non-ASCII characters never fold onto ASCII
// ones there, so UTF-8 bytes above 0x7F are never word bytes. Eight at once,
// without a branch per byte: the bytes of a hash are digits and letters in no
// order, which a byte-by-byte test keeps mispredicting.
bool AllWordBytes(std::uint64_t x) {
    if (x & kHigh) return false;
    const std::uint64_t letter = InRange(x | kOnes * 0x20u, 'a', 'z');  // case folded
    const std::uint64_t digit = InRange(x, '0', '9');
    const std::uint64_t underscore = InRange(x, '_', '_');
    return (letter | digit | underscore) == kHigh;
}

bool MatchesWordPattern(std::string_view value) {
    if (value.empty()) return false;
    const char* p = value.data();
    std::size_t n = value.size();
    std::uint64_t x;
    for (; n >= 8; p += 8, n -= 8) {
        std::memcpy(&x, p, 8);
        if (!AllWordBytes(x)) return false;
    }
    if (n == 0) return true;
    // The last bytes, with word bytes in the rest of the word.
    char tail[8] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
    std::memcpy(tail, p, n);
    std::memcpy(&x, tail, 8);
    return AllWordBytes(x);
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
