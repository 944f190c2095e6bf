// Process-wide state and settings shared by the windows and the skin.
#pragma once

#include <string>
#include <string_view>

namespace tesmora {

// The UnSkin value of Setting.ini, read at the main window's load; the skin
// stays off while it is exactly "1".
extern std::string UnSkinValue;

// The maker's home page unless Setting.ini names another.
inline constexpr std::string_view kDefaultHomePage = "https://tesmora.example.com/";

// HomePageAddress: HomePage in section Setting of the given Setting.ini when
// it is a plain web address, else the built-in one.
std::string HomePageAddress(std::string_view settingIniPath);

}  // namespace tesmora
