// The skin's colours and the arithmetic of its control painters: where the
// arrow button, the check glyphs and the progress fills go for a control of
// a given size. Portable; the painting is in SkinPainters_win.h.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "skin/SkinGeometry.h"

namespace tesmora {

// COLORREF values (0x00BBGGRR).
inline constexpr std::uint32_t FrameColor = 0x00D5A554;          // RGB 84, 165, 213
inline constexpr std::uint32_t FrameColorDisabled = 0x00E9CFA4;  // RGB 164, 207, 233
inline constexpr std::uint32_t FrameColorPressed = 0x00C48639;   // RGB 57, 134, 196
inline constexpr std::uint32_t ProgressColor = 0x00F6D64C;       // RGB 76, 214, 246
inline constexpr std::uint32_t DisabledTextColor = 0x00968A79;   // RGB 121, 138, 150
inline constexpr std::uint32_t SkinWhite = 0x00FFFFFF;
inline constexpr std::uint32_t SkinBlack = 0x00000000;

// The thin frame of an enabled control, or its paler form when disabled.
constexpr std::uint32_t FrameColorFor(bool enabled) {
    return enabled ? FrameColor : FrameColorDisabled;
}

// A glyph's length on the screen: its bitmap's pixels at 96 dpi, and
// elsewhere scaled by dpi / 96 to the nearest pixel (halves to even, as the
// skin rounds everywhere): 1.5 times at 144 dpi, twice at 192, never below one
// pixel. A resolution that could not be read (0 or less) counts as 96, so
// that a glyph is never lost.
int GlyphExtent(int pixels, int dpi);

// A glyph of the bitmap's size (w x h at 96 dpi) scaled to the screen and
// centred in area: its left at area.x + (area.w - scaled width) / 2 rounded,
// its top likewise. At 96 dpi the glyph keeps its size and so its place.
SkinRect CentredGlyph(SkinRect area, int glyphWidth, int glyphHeight, SkinDpi dpi);

// The arrow button of a combo box or drive list: an off-screen surface of
// (S + 1) x (H - 2) copied to (W - S - 2, 1) of the control, with the arrow
// centred in it, at the screen's resolution. S is the width of a vertical
// scroll bar; W x H the control's window rectangle.
struct ComboButtonLayout {
    SkinRect button;  // where the surface goes in window coordinates; w x h is its size
    SkinRect arrow;   // the 7 x 4 arrow (at 96 dpi) inside the surface
};
ComboButtonLayout ComboButtonLayoutOf(int windowWidth, int windowHeight, int scrollWidth,
                                      SkinDpi dpi = {});

// The box of a check box or option button: cx x cy (the system's check-mark
// size) at the left edge, vertically centred in a control H high, and where
// each glyph goes, at the screen's resolution. The check mark and the square
// are relative to the box; the option dot is in window coordinates, since the
// circle is drawn straight onto the control.
struct CheckBoxLayout {
    int top = 0;
    SkinRect checkMark;
    SkinRect indeterminate;
    SkinRect optionDot;
};
CheckBoxLayout CheckBoxLayoutOf(int boxWidth, int boxHeight, int windowHeight, SkinDpi dpi = {});

// A progress bar shows position / 30000 of its length, whatever range the
// control was given; the fraction is kept as a 32-bit float. Positions
// outside 0..30000 are held to an empty or full bar, so that the fill never
// spills over the frame.
float ProgressFraction(int position);

struct SolidFill {
    SkinRect rect;
    std::uint32_t color = 0;
    friend bool operator==(const SolidFill&, const SolidFill&) = default;
};

// Up to four fills, drawn in order.
struct FillList {
    std::array<SolidFill, 4> fills{};
    int count = 0;
    void Add(SkinRect rect, std::uint32_t color) { fills[count++] = {rect, color}; }
};

// The client area of a progress bar (cw x ch): white, then the filled part,
// from the bottom for a vertical bar and from the left otherwise.
FillList ProgressClientFills(float fraction, int clientWidth, int clientHeight, bool vertical);

// The whole window of a progress bar (W x H) as its non-client paint draws
// it: a FrameColor ring around white, and the fill drawn again over the
// client part (bx, by, cw x ch) so the two paints agree.
FillList ProgressFrameFills(float fraction, int windowWidth, int windowHeight, int bx, int by,
                            int clientWidth, int clientHeight, bool vertical, bool smooth);

// The frames that flatten a sunken client edge: the outer ring (0, 0, W, H)
// in the frame colour, then for each i from 1 to bx the frame from (i, i) to
// (W - 1, H - 1) in the client's background colour. Index 0 is the outer
// ring; at most 1 + kMaxFlatBorderRings frames.
inline constexpr int kMaxFlatBorderRings = 64;
struct FlatBorderPlan {
    std::array<SkinRect, 1 + kMaxFlatBorderRings> frames{};
    int count = 0;
};
FlatBorderPlan FlatBorderFrames(int windowWidth, int windowHeight, int bx);

// The sort arrow of a header item sorted by its column: a 7 x 4 triangle (at
// 96 dpi) pointing up for ascending, down for descending, centred in the
// item's last 16 pixels (scaled), where the text centred in the item leaves
// room. SortArrowRect: where it goes for an item (in the header's
// coordinates); SortArrowSpans: the drawn rows, each as its first pixel and
// its width, left to right, top to bottom, relative to the rectangle: the
// bitmap's pixels taken as GlyphSourceIndex takes them, so that the arrow
// scales as the skin's other glyphs do.
inline constexpr int kSortArrowWidth = 7, kSortArrowHeight = 4, kSortArrowRoom = 16;
SkinRect SortArrowRect(SkinRect item, SkinDpi dpi);
struct SortArrowSpan {
    int y = 0, x = 0, w = 0;
    bool operator==(const SortArrowSpan&) const = default;
};
std::vector<SortArrowSpan> SortArrowSpans(bool descending, int w, int h);

// Which header frame an item gets while the whole header is painted: the
// pressed look wins over the hot one.
int HeaderItemState(int index, int pressedIndex, int hotIndex);

}  // namespace tesmora
