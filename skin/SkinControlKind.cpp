#include "skin/SkinControlKind.h"

#include <array>
#include <string>
#include <utility>

namespace tesmora {

namespace {

// Lower-cased class names of the controls the skin knows: the system's own,
// those of the forms runtime whose windows the skin was first made for, and
// the check box and option button classes of this program's forms (the
// system's button under names of their own, as the runtime's were).
constexpr std::array<std::pair<std::string_view, SkinControlKind>, 26> kClassKinds{{
    {"#32770", SkinControlKind::Form},
    {"thunderformdc", SkinControlKind::Form},
    {"thunderrt6formdc", SkinControlKind::Form},
    {"form", SkinControlKind::Form},
    {"thundercommandbutton", SkinControlKind::PushButton},
    {"thunderrt6commandbutton", SkinControlKind::PushButton},
    {"button", SkinControlKind::PushButton},
    {"thundercombobox", SkinControlKind::ComboBox},
    {"thunderrt6combobox", SkinControlKind::ComboBox},
    {"combo", SkinControlKind::ComboBox},
    {"combobox", SkinControlKind::ComboBox},
    {"thunderdrivelistbox", SkinControlKind::DriveList},
    {"thunderrt6drivelistbox", SkinControlKind::DriveList},
    {"thundercheckbox", SkinControlKind::CheckBox},
    {"thunderrt6checkbox", SkinControlKind::CheckBox},
    {"thunderoptionbutton", SkinControlKind::OptionButton},
    {"thunderrt6optionbutton", SkinControlKind::OptionButton},
    {"tesmoracheckbox", SkinControlKind::CheckBox},
    {"tesmoraoptionbutton", SkinControlKind::OptionButton},
    {"msvb_lib_header", SkinControlKind::Header},
    {"sysheader32", SkinControlKind::Header},
    {"progressbar20wndclass", SkinControlKind::ProgressBar},
    {"progressbarwndclass", SkinControlKind::ProgressBar},
    {"datalistwndclass", SkinControlKind::DataList},
    {"dblistwndclass", SkinControlKind::DataList},
    {"combolbox", SkinControlKind::DropList},
}};

}  // namespace

SkinControlKind ClassifyClassName(std::string_view className) {
    std::string lower(className.substr(0, 255));
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& [name, kind] : kClassKinds) {
        if (lower == name) return kind;
    }
    if (lower.rfind("apexgrid", 0) == 0) return SkinControlKind::Grid;
    return SkinControlKind::Other;
}

}  // namespace tesmora
