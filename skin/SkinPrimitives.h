// The arithmetic under the skin's drawing primitives: rounding, the pieces of
// a nine-grid copy, border thickness, and the words of a message parameter.
// Portable; the drawing itself is in SkinPrimitives_win.h.
#pragma once

#include <array>
#include <cstdint>

#include "skin/SkinGeometry.h"

namespace tesmora {

// Wherever the skin halves or scales a size it rounds to the nearest integer,
// and exactly halfway to the even neighbour (1.5 -> 2, 2.5 -> 2, 0.5 -> 0,
// -1.5 -> -2), whatever the floating-point environment says.
int RoundHalfEven(double value);

// The low and the high 16 bits of a 32-bit message parameter, each read as a
// signed 16-bit number, as mouse messages pack client coordinates (which may
// be negative when the mouse is captured).
int LowWordOf(std::intptr_t value);
int HighWordOf(std::intptr_t value);

struct NineGridBorders {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// One copy of a nine-grid draw: from the source surface into the work
// surface, unscaled (corners, same size both sides) or stretched.
struct NineGridCopy {
    SkinRect src;
    SkinRect dst;
    bool stretch = false;
};

// Up to nine copies, in drawing order: corners (top-left, top-right,
// bottom-left, bottom-right), edges (left, right, top, bottom), centre.
struct NineGridPlan {
    std::array<NineGridCopy, 9> copies{};
    int count = 0;
};

// The copies that draw source rectangle src into a width x height work
// surface so that corners keep their size, edges stretch along their length
// and the centre both ways. A corner is copied only when both its borders are
// above 0 and an edge only when its border is; with all four borders 0 the
// whole source is stretched over the work surface. Empty for a zero or
// negative size. A stretched piece whose source or destination would be
// empty or inverted (a target narrower than its two borders) is left out: a
// negative width would mirror it.
NineGridPlan PlanNineGrid(SkinRect src, int width, int height, NineGridBorders borders);

// Thickness of a window's non-client border on one side: half of what the
// window rectangle has beyond the client area once a vertical or horizontal
// scroll bar is taken off (pass 0 when the window has none), rounded.
struct BorderSize {
    int bx = 0;
    int by = 0;
    friend bool operator==(const BorderSize&, const BorderSize&) = default;
};
BorderSize BorderSizeOf(int windowWidth, int windowHeight, int clientWidth, int clientHeight,
                        int verticalScrollWidth, int horizontalScrollHeight);

}  // namespace tesmora
