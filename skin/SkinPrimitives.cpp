#include "skin/SkinPrimitives.h"

#include <cmath>

namespace tesmora {

int RoundHalfEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    double result = below;
    if (fraction > 0.5) {
        result = below + 1;
    } else if (fraction == 0.5) {
        // Halfway: the even one of the two neighbours.
        result = std::fmod(below, 2.0) == 0 ? below : below + 1;
    }
    return static_cast<int>(result);
}

int LowWordOf(std::intptr_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

int HighWordOf(std::intptr_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((value >> 16) & 0xFFFF));
}

NineGridPlan PlanNineGrid(SkinRect src, int width, int height, NineGridBorders b) {
    NineGridPlan plan;
    if (width <= 0 || height <= 0 || src.w <= 0 || src.h <= 0) return plan;

    auto add = [&plan](SkinRect from, SkinRect to, bool stretch) {
        if (stretch && (from.w <= 0 || from.h <= 0 || to.w <= 0 || to.h <= 0)) return;
        plan.copies[plan.count++] = {from, to, stretch};
    };

    if (b.left <= 0 && b.top <= 0 && b.right <= 0 && b.bottom <= 0) {
        add(src, {0, 0, width, height}, true);
        return plan;
    }

    const int L = b.left, T = b.top, R = b.right, B = b.bottom;
    const int sx = src.x, sy = src.y, sw = src.w, sh = src.h;
    const int W = width, H = height;

    // Corners, unscaled.
    if (L > 0 && T > 0) add({sx, sy, L, T}, {0, 0, L, T}, false);
    if (R > 0 && T > 0) add({sx + sw - R, sy, R, T}, {W - R, 0, R, T}, false);
    if (L > 0 && B > 0) add({sx, sy + sh - B, L, B}, {0, H - B, L, B}, false);
    if (R > 0 && B > 0) add({sx + sw - R, sy + sh - B, R, B}, {W - R, H - B, R, B}, false);

    // Edges, stretched along their length.
    if (L > 0) add({sx, sy + T, L, sh - T - B}, {0, T, L, H - T - B}, true);
    if (R > 0) add({sx + sw - R, sy + T, R, sh - T - B}, {W - R, T, R, H - T - B}, true);
    if (T > 0) add({sx + L, sy, sw - L - R, T}, {L, 0, W - L - R, T}, true);
    if (B > 0) add({sx + L, sy + sh - B, sw - L - R, B}, {L, H - B, W - L - R, B}, true);

    // Centre, stretched both ways.
    add({sx + L, sy + T, sw - L - R, sh - T - B}, {L, T, W - L - R, H - T - B}, true);
    return plan;
}

BorderSize BorderSizeOf(int windowWidth, int windowHeight, int clientWidth, int clientHeight,
                        int verticalScrollWidth, int horizontalScrollHeight) {
    return {RoundHalfEven((windowWidth - clientWidth - verticalScrollWidth) / 2.0),
            RoundHalfEven((windowHeight - clientHeight - horizontalScrollHeight) / 2.0)};
}

}  // namespace tesmora
