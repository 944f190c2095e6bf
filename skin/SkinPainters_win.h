// What the skin draws for each kind of control: the painters that the
// skin's window procedure calls when a control's state changes, and its
// WM_PAINT and WM_NCPAINT handling per SkinControlKind. Everything here works
// on any window: state is read from the window's properties by their names,
// and the procedure that was in place before the skin is passed in.
#pragma once

#include <windows.h>

#include <cstdint>

#include "skin/SkinControlKind.h"
#include "skin/SkinImages.h"
#include "skin/SkinPainters.h"

namespace tesmora {

// The window properties the painters read and write; names are exact.
namespace skin_prop {
inline constexpr wchar_t kProcAddr[] =
    L"PROCADDR";  // the procedure the skin replaced; marks a window attached
inline constexpr wchar_t kMouseFlag[] =
    L"MOUSEFLAG";  // 1 while the cursor is inside and a leave was asked for
inline constexpr wchar_t kOldState[] = L"OLDSTATE";      // SkinState last painted or faded to
inline constexpr wchar_t kAlphaLevel[] = L"ALPHALEVEL";  // fade level 0..255 of a push button
inline constexpr wchar_t kOldStyle[] = L"OLDSTYLE";      // a push button's style before the skin
inline constexpr wchar_t kTimerId[] = L"TIMERID";        // the running fade timer, 0 for none
inline constexpr wchar_t kHdIndex[] = L"HDINDEX";        // pressed header item, -1 for none
inline constexpr wchar_t kHmIndex[] = L"HMINDEX";        // hot header item, -1 for none
// "HDC0" to "HDC3": the face of a push button for SkinState 0 to 3.
inline constexpr const wchar_t* kStateSurface[4] = {L"HDC0", L"HDC1", L"HDC2", L"HDC3"};
// "BMP0" to "BMP3": the bitmap selected into the state surface of the same number.
inline constexpr const wchar_t* kStateBitmap[4] = {L"BMP0", L"BMP1", L"BMP2", L"BMP3"};
}  // namespace skin_prop

// A window property as a number; an absent property reads as 0.
std::intptr_t GetSkinProp(HWND hwnd, const wchar_t* name);
void SetSkinProp(HWND hwnd, const wchar_t* name, std::intptr_t value);

// The state surface of a push button for state 0 to 3 (property HDC0..3).
HDC StateSurfaceOf(HWND hwnd, int state);

// Kills the fade timer named by "TIMERID", if any, and sets it to 0.
void StopFadeTimer(HWND hwnd);

// Draws the four faces of a push button into its state surfaces: the face
// frame stretched over the button, the caption centred (DisabledTextColor on
// the Disabled face), and the focus rectangle while the button has the
// keyboard focus.
void RenderButtonFaces(HWND hwnd);

// Blends the face of "OLDSTATE" over the button at the constant opacity
// "ALPHALEVEL"; "OLDSTATE" becomes 3 first when the button is disabled.
// Draws nothing for a button whose saved style is not a push button's. Into
// dc when given, else into the whole window.
void PaintButton(HWND hwnd, HDC dc = nullptr);

// The arrow button of a combo box or drive list in a state (a dropped-down
// list counts as Pressed); nothing when the state is the one last painted
// and not forced, or for a simple combo box, which has no arrow button.
void PaintComboButton(HWND hwnd, HDC dc, int state, bool forced);

// The box of a check box and the circle of an option button, with the
// control's check state, in a state; nothing when the state is the one last
// painted and not forced.
void PaintCheckBox(HWND hwnd, int state, bool forced);
void PaintOptionButton(HWND hwnd, int state, bool forced);

// A glyph of the skin's images (the piece glyph of image) into at, with its
// key colour left out: unscaled where at has the glyph's own size, else
// enlarged to at's size, nearest pixel. The painters place their glyphs with
// CentredGlyph at ScreenDpi(); a glyph that a later painter adds (the sort
// arrow of a list header) is drawn the same way.
void DrawSkinGlyph(HDC dest, SkinRect at, SkinImageId image, SkinRect glyph);

// One column item of a header in a state; nothing for an index below 0 or
// one the header does not have.
void PaintHeaderItem(HWND hwnd, HDC dc, int index, int state);

// WM_PAINT of a header and of a progress bar (they replace the control's own
// painting; result 0), WM_NCPAINT of a progress bar (result 0), and the flat
// frame that replaces a sunken client edge.
LRESULT PaintHeader(HWND hwnd);
LRESULT PaintProgressBar(HWND hwnd);
LRESULT PaintProgressFrame(HWND hwnd);
void PaintFlatBorder(HWND hwnd);

// WM_PAINT and WM_NCPAINT of a skinned window of the given kind. saved is the
// window procedure the skin replaced; where the skin lets the control paint
// first, the message is passed on to it and its result returned.
LRESULT HandleSkinPaint(HWND hwnd, SkinControlKind kind, WNDPROC saved, WPARAM wParam,
                        LPARAM lParam);
LRESULT HandleSkinNcPaint(HWND hwnd, SkinControlKind kind, WNDPROC saved, WPARAM wParam,
                          LPARAM lParam);

}  // namespace tesmora
