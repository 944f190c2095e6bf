// Plain rectangles and points for the skin's arithmetic; no windows here.
#pragma once

namespace tesmora {

// x, y of the top-left corner with width and height, as the GDI calls take
// them; width and height may come out 0 or negative from the formulas and
// are checked by whoever draws.
struct SkinRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const SkinRect&, const SkinRect&) = default;
};

struct SkinPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const SkinPoint&, const SkinPoint&) = default;
};

// The screen's resolution across and down, in dots an inch, as GDI reports
// it (LOGPIXELSX, LOGPIXELSY); the skin's bitmaps were drawn for 96.
struct SkinDpi {
    int x = 96;
    int y = 96;
    friend bool operator==(const SkinDpi&, const SkinDpi&) = default;
};

}  // namespace tesmora
