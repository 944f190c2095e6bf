#include "player/PlayerPresence.h"

#include "platform/IniFile.h"

namespace tesmora {

namespace {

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

std::string ChoosePlayerDownloadPage(std::string_view configured) {
    std::size_t schemeLength = 0;
    if (StartsWithNoCase(configured, "http://")) {
        schemeLength = 7;
    } else if (StartsWithNoCase(configured, "https://")) {
        schemeLength = 8;
    }
    if (schemeLength == 0 || configured.size() == schemeLength) return kDefaultPlayerDownloadPage;
    for (const char c : configured) {
        if (c == '|' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return kDefaultPlayerDownloadPage;
    }
    return std::string(configured);
}

std::string PlayerDownloadPage(std::string_view settingIniPath) {
    return ChoosePlayerDownloadPage(ReadIniValue("Setting", "PlayerDownloadPage", settingIniPath));
}

}  // namespace tesmora
