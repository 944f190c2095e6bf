// The skin's five built-in images as pixel tables, and where each frame and
// glyph sits inside them. Portable: the Win32 layer turns the tables into
// surfaces (SkinImages_win.h).
#pragma once

#include <cstdint>

#include "skin/SkinGeometry.h"

namespace tesmora {

// Magenta: a pixel of exactly this colour is transparent when an image is
// drawn with the colour key. The same value as RGB and as COLORREF.
inline constexpr std::uint32_t KeyColor = 0x00FF00FF;

enum class SkinImageId {
    ButtonFrames,       // 7 x 84: Normal, Hot, Pressed, Disabled faces of 7 x 21, top to bottom
    ComboButtonFrames,  // 15 x 18: Hot and Pressed arrow-button backgrounds, two arrows
    CheckGlyphs,        // 18 x 24: check mark, indeterminate square, option dot; enabled and not
    OptionFrames,       // 13 x 52: Normal, Hot, Pressed, Disabled circles of 13 x 13
    HeaderFrames,       // 9 x 20: Normal, Hot, Pressed column items of 3 x 20, left to right
};

inline constexpr int kSkinImageCount = 5;

// One image: width x height pixels, row by row from the top-left corner,
// each 0x00RRGGBB (the order in which colours are written down by people;
// ColorRefOfRgb turns it into the order GDI takes).
struct SkinImageTable {
    const char* name;
    int width;
    int height;
    const std::uint32_t* rgb;
};

// The images in the order they are built.
const SkinImageTable& SkinImageTableOf(SkinImageId id);

constexpr std::uint32_t ColorRefOfRgb(std::uint32_t rgb) {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// The pixel at (x, y) as a COLORREF; KeyColor outside the image.
std::uint32_t SkinImagePixel(SkinImageId id, int x, int y);

// A glyph drawn larger than its bitmap (at a higher resolution than 96 dpi)
// takes, for each of its pixels, the bitmap's pixel under that pixel's centre:
// nearest pixel, no blending, so that the key colour stays exact and the
// glyph's edges stay sharp. Along one axis: which of bitmapLength pixels the
// pixel at index of drawnLength shows (a centre that falls on the line
// between two takes the second). Drawn at the bitmap's own length, every
// pixel shows itself; at twice it, every bitmap pixel shows twice.
int GlyphSourceIndex(int index, int drawnLength, int bitmapLength);

// The pixel at (x, y) of the piece glyph of an image drawn w x h, as a
// COLORREF; KeyColor outside w x h.
std::uint32_t ScaledGlyphPixel(SkinImageId id, SkinRect glyph, int w, int h, int x, int y);

// Where the pieces are. States count as the skin's SkinState does:
// 0 Normal, 1 Hot, 2 Pressed, 3 Disabled.
namespace skin_image {

inline constexpr int kButtonFrameHeight = 21;
inline constexpr int kButtonFrameBorder = 3;
// The face of a push button for a state.
constexpr SkinRect ButtonFrame(int state) { return {0, kButtonFrameHeight * state, 7, 21}; }

// Arrow-button backgrounds (borders left 2, top 1, right 1, bottom 1) and
// the 7 x 4 arrow.
inline constexpr SkinRect kComboHotBackground{0, 0, 4, 18};
inline constexpr SkinRect kComboPressedBackground{4, 0, 4, 18};
constexpr SkinRect ComboArrow(bool enabled) { return {8, enabled ? 0 : 4, 7, 4}; }

constexpr SkinRect CheckMark(bool enabled) { return {enabled ? 0 : 9, 0, 9, 8}; }
constexpr SkinRect IndeterminateSquare(bool enabled) { return {enabled ? 1 : 10, 9, 7, 7}; }
constexpr SkinRect OptionDot(bool enabled) { return {enabled ? 2 : 11, 18, 5, 5}; }

inline constexpr int kOptionFrameSize = 13;
inline constexpr int kOptionFrameBorder = 5;
// The circle of an option button: state 0 to 2 when enabled, the Disabled
// circle otherwise.
constexpr SkinRect OptionFrame(int state) {
    return {0, kOptionFrameSize * (state >= 0 && state <= 3 ? state : 0), 13, 13};
}
// The inside of the Hot and Pressed circles, stretched over a check box.
inline constexpr SkinRect kCheckStripHot{1, 17, 11, 5};
inline constexpr SkinRect kCheckStripPressed{1, 30, 11, 5};

inline constexpr int kHeaderFrameBorder = 1;
constexpr SkinRect HeaderFrame(int state) {
    return {state == 1 ? 3 : state == 2 ? 6 : 0, 0, 3, 20};
}
// The middle column of the Normal item: the background of a whole header.
inline constexpr SkinRect kHeaderBackground{1, 0, 1, 20};

}  // namespace skin_image

}  // namespace tesmora
