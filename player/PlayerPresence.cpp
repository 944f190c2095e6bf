/*
 * Turns the player download setting into a page address: the ini value is read first, then checked
 * against the built-in default.
 */
#include "player/PlayerPresence.h"

#include "net/WebAddress.h"
#include "platform/IniFile.h"

namespace tesmora {

std::string ChoosePlayerDownloadPage(std::string_view configured) {
    return ChooseWebAddress(configured, kDefaultPlayerDownloadPage);
}

std::string PlayerDownloadPage(std::string_view settingIniPath) {
    // The raw ini text is never returned unchecked; a refused value gives the default page.
    return ChoosePlayerDownloadPage(ReadIniValue("Setting", "PlayerDownloadPage", settingIniPath));
}

}  // namespace tesmora
