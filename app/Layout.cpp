#include "app/Layout.h"

namespace tesmora {

void LayoutMainWindow(int width, int height, MainControls& c) {
    // ListView1: 120 twips of margin each side plus the frame allowance.
    const int listWidth = width - 2 * c.list.left - 240;
    const int listHeight = height - 1600;
    if (listWidth >= 0 && listHeight >= 0) {
        c.list = TwipRect{120, 600, listWidth, listHeight};
    }
    // Picture1 takes what the button leaves.
    const int stripWidth = width - c.strip.left - c.button.width - 340;
    if (stripWidth >= 0) c.strip.width = stripWidth;
    // Command2 keeps 10 twips to the right of the strip.
    c.button.left = c.strip.left + c.strip.width + 10;
}

}  // namespace tesmora
