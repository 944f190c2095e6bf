// Process-wide settings shared by the windows.
#pragma once

#include <string>
#include <string_view>

namespace tesmora {

// The maker's home page unless Setting.ini names another.
inline constexpr std::string_view kDefaultHomePage = "https://tesmora.example.com/";

// HomePageAddress: HomePage in section Setting of the given Setting.ini when
// it is a plain web address, else the built-in one.
std::string HomePageAddress(std::string_view settingIniPath);

}  // namespace tesmora
