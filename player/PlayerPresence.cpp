#include "player/PlayerPresence.h"

#include "platform/IniFile.h"
#include "platform/WebAddress.h"

namespace tesmora {

std::string ChoosePlayerDownloadPage(std::string_view configured) {
    return ChooseWebAddress(configured, kDefaultPlayerDownloadPage);
}

std::string PlayerDownloadPage(std::string_view settingIniPath) {
    return ChoosePlayerDownloadPage(ReadIniValue("Setting", "PlayerDownloadPage", settingIniPath));
}

}  // namespace tesmora
