#include "skin/SkinPainters.h"

#include <algorithm>

#include "skin/SkinImages.h"
#include "skin/SkinPrimitives.h"

namespace tesmora {

int GlyphExtent(int pixels, int dpi) {
    if (pixels <= 0 || dpi <= 0 || dpi == 96) return pixels;
    return std::max(1, RoundHalfEven(pixels * static_cast<double>(dpi) / 96.0));
}

SkinRect CentredGlyph(SkinRect area, int glyphWidth, int glyphHeight, SkinDpi dpi) {
    const int w = GlyphExtent(glyphWidth, dpi.x), h = GlyphExtent(glyphHeight, dpi.y);
    return {RoundHalfEven(area.x + (area.w - w) / 2.0), RoundHalfEven(area.y + (area.h - h) / 2.0),
            w, h};
}

SkinRect SortArrowRect(SkinRect item, SkinDpi dpi) {
    const int room = std::min(item.w, GlyphExtent(kSortArrowRoom, dpi.x));
    return CentredGlyph({item.x + item.w - room, item.y, room, item.h}, kSortArrowWidth,
                        kSortArrowHeight, dpi);
}

std::vector<SortArrowSpan> SortArrowSpans(bool descending, int w, int h) {
    // Bitmap row r (0 at the top) of the up arrow covers the columns within
    // r of the middle one: 1, 3, 5, 7 pixels; the down arrow is it upside down.
    std::vector<SortArrowSpan> spans;
    for (int y = 0; y < h; ++y) {
        int r = GlyphSourceIndex(y, h, kSortArrowHeight);
        if (descending) r = kSortArrowHeight - 1 - r;
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x) {
            const int c = GlyphSourceIndex(x, w, kSortArrowWidth);
            if (c >= kSortArrowWidth / 2 - r && c <= kSortArrowWidth / 2 + r) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first >= 0) spans.push_back({y, first, last - first + 1});
    }
    return spans;
}

ComboButtonLayout ComboButtonLayoutOf(int windowWidth, int windowHeight, int scrollWidth,
                                      SkinDpi dpi) {
    ComboButtonLayout layout;
    layout.button = {windowWidth - scrollWidth - 2, 1, scrollWidth + 1, windowHeight - 2};
    const SkinRect arrow = skin_image::ComboArrow(true);
    layout.arrow = CentredGlyph({0, 0, layout.button.w, layout.button.h}, arrow.w, arrow.h, dpi);
    return layout;
}

CheckBoxLayout CheckBoxLayoutOf(int boxWidth, int boxHeight, int windowHeight, SkinDpi dpi) {
    CheckBoxLayout layout;
    layout.top = RoundHalfEven((windowHeight - boxHeight) / 2.0);
    const SkinRect box{0, 0, boxWidth, boxHeight};
    const SkinRect mark = skin_image::CheckMark(true);
    const SkinRect square = skin_image::IndeterminateSquare(true);
    const SkinRect dot = skin_image::OptionDot(true);
    layout.checkMark = CentredGlyph(box, mark.w, mark.h, dpi);
    layout.indeterminate = CentredGlyph(box, square.w, square.h, dpi);
    layout.optionDot = CentredGlyph({0, layout.top, boxWidth, boxHeight}, dot.w, dot.h, dpi);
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
