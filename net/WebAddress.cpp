/*
 * Lets a configured address through unchanged when its scheme, length and characters pass, and
 * otherwise returns the fallback, which is not checked itself.
 */
#include "net/WebAddress.h"

namespace tesmora {

namespace {

// Only text is folded to lower case, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string ChooseWebAddress(std::string_view configured, std::string_view fallback) {
    std::size_t scheme = 0;
    if (StartsWithNoCase(configured, "http://")) {
        scheme = 7;
    } else if (StartsWithNoCase(configured, "https://")) {
        scheme = 8;
    }
    if (scheme == 0 || configured.size() == scheme) return std::string(fallback);
    for (const char c : configured) {
        // Without the cast, UTF-8 bytes would be negative where char is signed and count as
        // control characters.
        if (c == '|' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::string(fallback);
    }
    return std::string(configured);
}

}  // namespace tesmora
