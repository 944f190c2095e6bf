// The skin's off switch, shared by every window: the UnSkin value of
// Setting.ini, read at the main window's load. Attaching and detaching do
// nothing while it is exactly "1".
#pragma once

#include <string>

namespace tesmora {

extern std::string UnSkinValue;

}  // namespace tesmora
