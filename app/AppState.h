// Process-wide state shared by the windows, the skin and the batch run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tesmora {

// The UnSkin value of Setting.ini, read at the main window's load; the skin
// stays off while it is exactly "1".
extern std::string UnSkinValue;

// The maker's home page unless Setting.ini names another.
inline constexpr std::string_view kDefaultHomePage = "https://tesmora.example.com/";

// A web address from the settings is used only when it is one: anything not
// starting with http:// or https:// falls back, so that a settings file can
// never make the tool start a program or open a document.
std::string ChooseWebAddress(std::string_view configured, std::string_view fallback);

}  // namespace tesmora
