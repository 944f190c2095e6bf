// The portable half of the start-up check that the Qvod player is installed:
// the texts and the choice of the vendor's download page. Creating the control
// and showing the message is CheckPlayerPresence (PlayerControl.h).
#pragma once

#include <string>
#include <string_view>

namespace tesmora {

// Shown (error icon, OK, title "提示") when the player control cannot be created.
inline constexpr char kPlayerMissingMessage[] =
    "您可能没有安装Qvod播放器。软件将自动打开qvod下载页面引导您下载。";
inline constexpr char kPlayerMissingTitle[] = "提示";

// The vendor's download page when the settings name none.
inline constexpr char kDefaultPlayerDownloadPage[] = "http://www.qvod.com/";

// The page to open: configured when it is a plain web address (it begins with
// "http://" or "https://", in any letter case, and has something after that),
// else the built-in default. A value holding "|" or a control character is
// refused too: the shell launcher reads "|" as the start of parameters, and
// the value comes from a file anyone may edit.
std::string ChoosePlayerDownloadPage(std::string_view configured);

// ChoosePlayerDownloadPage of PlayerDownloadPage in section Setting of the
// given Setting.ini.
std::string PlayerDownloadPage(std::string_view settingIniPath);

}  // namespace tesmora
