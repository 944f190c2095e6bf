#include "app/AppState.h"

#include "platform/IniFile.h"
#include "platform/WebAddress.h"

namespace tesmora {

std::string HomePageAddress(std::string_view settingIniPath) {
    return ChooseWebAddress(ReadIniValue("Setting", "HomePage", settingIniPath), kDefaultHomePage);
}

}  // namespace tesmora
