// Which kind the skin makes of a window class name.
#include <gtest/gtest.h>

#include <string>

#include "skin/SkinControlKind.h"

namespace tesmora {
namespace {

TEST(SkinClassifyTest, ClassNamesMapToKindsCaseInsensitivelyAndExactly) {
    using K = SkinControlKind;
    const struct {
        std::string name;
        K kind;
    } cases[] = {
        {"#32770", K::Form},
        {"ThunderFormDC", K::Form},
        {"ThunderRT6FormDC", K::Form},
        {"FORM", K::Form},
        {"ThunderCommandButton", K::PushButton},
        {"ThunderRT6CommandButton", K::PushButton},
        {"Button", K::PushButton},
        {"ThunderComboBox", K::ComboBox},
        {"ThunderRT6ComboBox", K::ComboBox},
        {"Combo", K::ComboBox},
        {"ComboBox", K::ComboBox},
        {"ThunderDriveListBox", K::DriveList},
        {"ThunderRT6DriveListBox", K::DriveList},
        {"ThunderCheckBox", K::CheckBox},
        {"ThunderRT6CheckBox", K::CheckBox},
        {"ThunderOptionButton", K::OptionButton},
        {"ThunderRT6OptionButton", K::OptionButton},
        {"TesmoraCheckBox", K::CheckBox},
        {"TESMORAOPTIONBUTTON", K::OptionButton},
        {"TesmoraCheckBox2", K::Other},
        {"msvb_lib_header", K::Header},
        {"SysHeader32", K::Header},
        {"ProgressBar20WndClass", K::ProgressBar},
        {"ProgressBarWndClass", K::ProgressBar},
        {"DataListWndClass", K::DataList},
        {"DBListWndClass", K::DataList},
        {"ComboLBox", K::DropList},
        {"ApexGrid", K::Grid},
        {"APEXGRIDOLEDB32", K::Grid},
        // Exact equality: neither a prefix nor a longer name matches.
        {"Buttons", K::Other},
        {"Butto", K::Other},
        {"ComboBoxEx32", K::Other},
        {"SysListView32", K::Other},
        {"msctls_progress32", K::Other},
        {"Edit", K::Other},
        {"xApexGrid", K::Other},
        {"", K::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyClassName(c.name), c.kind) << c.name;
    }
}

}  // namespace
}  // namespace tesmora
