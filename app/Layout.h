// The main window's layout formulas, in twips, on the window's outer size.
#pragma once

namespace tesmora {

struct TwipRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TwipRect&) const = default;
};

// The controls the layout moves, as created.
struct MainControls {
    TwipRect list{120, 600, 11055, 7335};   // ListView1
    TwipRect strip{120, 120, 10215, 375};   // Picture1
    TwipRect button{10440, 120, 735, 375};  // Command2
};

// Applies the three steps to controls for a window of width x height twips
// (frame, caption and menu bar included). A step whose result would be a
// negative size is skipped and the others still run.
void LayoutMainWindow(int width, int height, MainControls& controls);

}  // namespace tesmora
