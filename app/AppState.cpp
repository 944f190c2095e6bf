#include "app/AppState.h"

namespace tesmora {

std::string UnSkinValue;

std::string ChooseWebAddress(std::string_view configured, std::string_view fallback) {
    auto startsWithNoCase = [](std::string_view s, std::string_view prefix) {
        if (s.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = s[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    if ((startsWithNoCase(configured, "http://") && configured.size() > 7) ||
        (startsWithNoCase(configured, "https://") && configured.size() > 8)) {
        // No control characters, and no "|", which the shell launcher would
        // take as the start of parameters for the browser.
        for (char c : configured)
            if (static_cast<unsigned char>(c) < 0x20 || c == '|') return std::string(fallback);
        return std::string(configured);
    }
    return std::string(fallback);
}

}  // namespace tesmora
