#include "skin/SkinPainters.h"

#include <algorithm>

#include "skin/SkinPrimitives.h"

namespace tesmora {

ComboButtonLayout ComboButtonLayoutOf(int windowWidth, int windowHeight, int scrollWidth) {
    ComboButtonLayout layout;
    layout.button = {windowWidth - scrollWidth - 2, 1, scrollWidth + 1, windowHeight - 2};
    layout.arrow = {RoundHalfEven((scrollWidth - 6) / 2.0),
                    RoundHalfEven((windowHeight - 6) / 2.0)};
    return layout;
}

CheckBoxLayout CheckBoxLayoutOf(int boxWidth, int boxHeight, int windowHeight) {
    CheckBoxLayout layout;
    layout.top = RoundHalfEven((windowHeight - boxHeight) / 2.0);
    layout.checkMark = {RoundHalfEven((boxWidth - 9) / 2.0), RoundHalfEven((boxHeight - 8) / 2.0)};
    layout.indeterminate = {RoundHalfEven((boxWidth - 7) / 2.0),
                            RoundHalfEven((boxHeight - 7) / 2.0)};
    layout.optionDot = {RoundHalfEven((boxWidth - 5) / 2.0),
                        RoundHalfEven((boxHeight - 5) / 2.0 + layout.top)};
    return layout;
}

float ProgressFraction(int position) {
    const int held = std::clamp(position, 0, 30000);
    return static_cast<float>(held) / 30000.0f;
}

FillList ProgressClientFills(float fraction, int clientWidth, int clientHeight, bool vertical) {
    FillList list;
    list.Add({0, 0, clientWidth, clientHeight}, SkinWhite);
    if (fraction != 0) {
        const double f = fraction;
        if (vertical) {
            list.Add({0, RoundHalfEven(clientHeight - f * clientHeight), clientWidth,
                      RoundHalfEven(f * clientHeight)},
                     ProgressColor);
        } else {
            list.Add({0, 0, RoundHalfEven(f * clientWidth), clientHeight}, ProgressColor);
        }
    }
    return list;
}

FillList ProgressFrameFills(float fraction, int windowWidth, int windowHeight, int bx, int by,
                            int clientWidth, int clientHeight, bool vertical, bool smooth) {
    FillList list;
    list.Add({0, 0, windowWidth, windowHeight}, FrameColor);
    list.Add({1, 1, windowWidth - 2, windowHeight - 2}, SkinWhite);
    if (fraction != 0) {
        const double f = fraction;
        if (vertical) {
            if (smooth) list.Add({bx, by, clientWidth, clientHeight}, ProgressColor);
            list.Add({bx, by, clientWidth, RoundHalfEven(clientHeight - f * clientHeight)},
                     SkinWhite);
        } else {
            list.Add({bx, by, RoundHalfEven(f * clientWidth), clientHeight}, ProgressColor);
        }
    }
    return list;
}

FlatBorderPlan FlatBorderFrames(int windowWidth, int windowHeight, int bx) {
    FlatBorderPlan plan;
    plan.frames[plan.count++] = {0, 0, windowWidth, windowHeight};
    const int rings = std::min(bx, kMaxFlatBorderRings);
    for (int i = 1; i <= rings; ++i) {
        plan.frames[plan.count++] = {i, i, windowWidth - 1 - i, windowHeight - 1 - i};
    }
    return plan;
}

int HeaderItemState(int index, int pressedIndex, int hotIndex) {
    if (index == pressedIndex) return 2;
    if (index == hotIndex) return 1;
    return 0;
}

}  // namespace tesmora
