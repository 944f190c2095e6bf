// The presets of the smart-import window: named templates offered by its 预设
// button. Three are built in; preinstall.dat in the program's folder adds
// more and can hide the built-in ones. The file is only ever read.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tesmora {

struct Preset {
    std::string caption;
    std::string templ;
};

struct BuiltInPreset {
    std::string_view caption;
    std::string_view templ;
};

// In menu order; their templates are those of kBuiltInTemplates.
inline constexpr std::array<BuiltInPreset, 3> kBuiltInPresets = {{
    {"常见http地址", "http://[*]/[A]/[B]/[C]/"},
    {"每行一个http地址,结尾无斜杠号", "http://[*]/[A]/[B]/[C][CL]"},
    {"正规qvod地址", "qvod://[A]|[B]|[C]|"},
}};

// The presets that presetFile (the path of preinstall.dat) offers, in menu
// order: the built-in three unless [Setting] unloadpreinstall is exactly "1",
// then user preset 0, 1, 2, ... of section [preinstall], whose caption is key
// n and whose template is key n followed by "cmd". Numbering has no gaps:
// reading stops at the first number without a caption, and a caption without
// a template gets the empty one. Values are read through ReadIniValue, so a
// missing file reads as one without keys.
//
// The window turns entry i into menu item i. An empty result (built-ins
// hidden, no user preset) leaves the menu with its single separator line.
std::vector<Preset> LoadPresets(std::string_view presetFile);

}  // namespace tesmora
