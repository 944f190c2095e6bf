// The kinds of window the skin tells apart by their window class.
#pragma once

#include <cstdint>
#include <string_view>

namespace tesmora {

// What the skin makes of a window; decides how it is set up, how it reacts
// and what is painted over it. "Button" of any button style is a PushButton:
// whether it really gets a push-button face is decided from its saved style,
// so a system dialog's check box keeps the system's look. The check boxes and
// option buttons the skin paints come from classes of their own: the forms
// runtime's, and this program's forms' (TesmoraCheckBox, TesmoraOptionButton).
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

// The button types that are no push button (check boxes, radio buttons,
// three-state boxes, group boxes: BS_CHECKBOX ... BS_GROUPBOX) each set one of
// these bits; BS_PUSHBUTTON and BS_DEFPUSHBUTTON set neither.
inline constexpr std::intptr_t kButtonNotPushBits = 0x6;
// Whether a "Button" of this style (or BS_ type) gets the skin's push-button
// face.
constexpr bool IsPushButtonType(std::intptr_t style) { return (style & kButtonNotPushBits) == 0; }

// CBS_SIMPLE's bit, also part of CBS_DROPDOWNLIST: a combo box without it is
// a drop-down one with an edit field (CBS_DROPDOWN).
inline constexpr std::intptr_t kComboNoEditFieldBit = 0x1;
constexpr bool IsEditableComboStyle(std::intptr_t style) {
    return (style & kComboNoEditFieldBit) == 0;
}

}  // namespace tesmora
