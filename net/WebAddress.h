// Web addresses that come from settings files.
#pragma once

#include <string>
#include <string_view>

namespace tesmora {

// configured when it is a plain web address, else fallback. It must begin
// with http:// or https:// (any letter case) and have something after that,
// so that a settings file can never make the tool start a program or open a
// document; a "|" (which the shell launcher reads as the start of parameters)
// or a control character refuses it too.
std::string ChooseWebAddress(std::string_view configured, std::string_view fallback);

}  // namespace tesmora
