#include "app/AppState.h"

#include "net/WebAddress.h"
#include "platform/IniFile.h"

namespace tesmora {

std::string HomePageAddress(std::string_view settingIniPath) {
    return ChooseWebAddress(ReadIniValue("Setting", "HomePage", settingIniPath), kDefaultHomePage);
}

}  // namespace tesmora
