// The kinds of window the skin tells apart by their window class.
#pragma once

#include <string_view>

namespace tesmora {

// What the skin makes of a window; decides how it is set up, how it reacts
// and what is painted over it. "Button" of any button style is a PushButton:
// whether it really gets a push-button face is decided from its saved style.
enum class SkinControlKind {
    Form,
    PushButton,
    ComboBox,
    DriveList,
    CheckBox,
    OptionButton,
    Header,
    ProgressBar,
    DataList,
    DropList,
    Grid,
    Other,
};

// The kind of a window from its class name as the system reports it (ANSI,
// at most 255 characters). Names are compared case-insensitively and
// exactly, except that every name beginning with "apexgrid" is a Grid; the
// empty name (a class that cannot be read) is Other.
SkinControlKind ClassifyClassName(std::string_view className);

}  // namespace tesmora
