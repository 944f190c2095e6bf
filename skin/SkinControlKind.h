// The kinds of window the skin tells apart by their window class.
#pragma once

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

}  // namespace tesmora
