// Where the painters put things: glyph positions in the check box, the arrow
// button of a combo box, progress fills, the flat border frames, and the
// skin's colours.
#include <gtest/gtest.h>

#include <vector>

#include "skin/SkinPainters.h"

namespace tesmora {
namespace {

std::vector<SolidFill> Fills(const FillList& list) {
    return {list.fills.begin(), list.fills.begin() + list.count};
}

TEST(SkinColours, ColorRefValues) {
    // The colours as RGB triples, packed the way GDI takes them.
    auto rgb = [](unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); };
    EXPECT_EQ(FrameColor, rgb(84, 165, 213));
    EXPECT_EQ(FrameColorDisabled, rgb(164, 207, 233));
    EXPECT_EQ(FrameColorPressed, rgb(57, 134, 196));
    EXPECT_EQ(ProgressColor, rgb(76, 214, 246));
    EXPECT_EQ(DisabledTextColor, rgb(121, 138, 150));
    EXPECT_EQ(FrameColorFor(true), FrameColor);
    EXPECT_EQ(FrameColorFor(false), FrameColorDisabled);
}

TEST(CheckBoxLayout, GlyphsInA13By13Box) {
    struct Case {
        int windowHeight;
        int top;
    };
    // top = (H - 13) / 2 rounded, halves to even.
    const Case cases[] = {{13, 0}, {16, 2}, {17, 2}, {18, 2}, {20, 4}, {22, 4}, {24, 6}};
    for (const Case& c : cases) {
        const CheckBoxLayout layout = CheckBoxLayoutOf(13, 13, c.windowHeight);
        EXPECT_EQ(layout.top, c.top) << c.windowHeight;
        // (13 - 9) / 2 = 2 and (13 - 8) / 2 = 2.5, which rounds to 2.
        EXPECT_EQ(layout.checkMark, (SkinPoint{2, 2}));
        EXPECT_EQ(layout.indeterminate, (SkinPoint{3, 3}));
        EXPECT_EQ(layout.optionDot, (SkinPoint{4, 4 + c.top})) << c.windowHeight;
    }
}

TEST(CheckBoxLayout, OtherCheckMarkSizes) {
    // A 15 x 15 box: (15 - 9) / 2 = 3, (15 - 8) / 2 = 3.5 -> 4, (15 - 5) / 2 = 5.
    const CheckBoxLayout layout = CheckBoxLayoutOf(15, 15, 15);
    EXPECT_EQ(layout.checkMark, (SkinPoint{3, 4}));
    EXPECT_EQ(layout.indeterminate, (SkinPoint{4, 4}));
    EXPECT_EQ(layout.optionDot, (SkinPoint{5, 5}));
}

TEST(ComboButtonLayout, TwentyOnePixelsHighWithSeventeenPixelScrollBars) {
    const ComboButtonLayout layout = ComboButtonLayoutOf(120, 21, 17);
    // An 18 x 19 button at (W - 19, 1); the arrow at (6, 8): 5.5 and 7.5 both
    // round to even.
    EXPECT_EQ(layout.button, (SkinRect{101, 1, 18, 19}));
    EXPECT_EQ(layout.arrow, (SkinPoint{6, 8}));
}

TEST(ComboButtonLayout, OtherHeights) {
    EXPECT_EQ(ComboButtonLayoutOf(100, 24, 17).arrow, (SkinPoint{6, 9}));
    EXPECT_EQ(ComboButtonLayoutOf(100, 22, 16).arrow, (SkinPoint{5, 8}));
}

TEST(Progress, FractionOfThirtyThousand) {
    EXPECT_FLOAT_EQ(ProgressFraction(15000), 0.5f);
    EXPECT_FLOAT_EQ(ProgressFraction(7500), 0.25f);
    EXPECT_FLOAT_EQ(ProgressFraction(0), 0.0f);
    EXPECT_FLOAT_EQ(ProgressFraction(30000), 1.0f);
    // Outside the scale the bar is held empty or full.
    EXPECT_FLOAT_EQ(ProgressFraction(45000), 1.0f);
    EXPECT_FLOAT_EQ(ProgressFraction(-10), 0.0f);
}

TEST(Progress, ClientFills) {
    struct Case {
        int position, cw, ch;
        bool vertical;
        std::vector<SolidFill> expected;
        const char* what;
    };
    const Case cases[] = {
        {15000,
         200,
         16,
         false,
         {{{0, 0, 200, 16}, SkinWhite}, {{0, 0, 100, 16}, ProgressColor}},
         "half of 200 wide"},
        {0, 200, 16, false, {{{0, 0, 200, 16}, SkinWhite}}, "nothing filled at 0"},
        {7500,
         20,
         40,
         true,
         {{{0, 0, 20, 40}, SkinWhite}, {{0, 30, 20, 10}, ProgressColor}},
         "vertical: the bottom 10 of 40"},
        {30000,
         50,
         10,
         false,
         {{{0, 0, 50, 10}, SkinWhite}, {{0, 0, 50, 10}, ProgressColor}},
         "full"},
        {10000,
         101,
         10,
         false,
         {{{0, 0, 101, 10}, SkinWhite}, {{0, 0, 34, 10}, ProgressColor}},
         "a third of 101 rounds to 34"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fills(ProgressClientFills(ProgressFraction(c.position), c.cw, c.ch, c.vertical)),
                  c.expected)
            << c.what;
    }
}

TEST(Progress, FrameFills) {
    const SolidFill ring{{0, 0, 202, 18}, FrameColor};
    const SolidFill inside{{1, 1, 200, 16}, SkinWhite};
    // Horizontal at half: the fill over the client part.
    EXPECT_EQ(Fills(ProgressFrameFills(0.5f, 202, 18, 1, 1, 200, 16, false, false)),
              (std::vector<SolidFill>{ring, inside, {{1, 1, 100, 16}, ProgressColor}}));
    // Nothing filled at 0.
    EXPECT_EQ(Fills(ProgressFrameFills(0.0f, 202, 18, 1, 1, 200, 16, false, true)),
              (std::vector<SolidFill>{ring, inside}));
    // Vertical and smooth: all the client part filled, then the top 30 of 40 white.
    const SolidFill vring{{0, 0, 22, 42}, FrameColor};
    const SolidFill vinside{{1, 1, 20, 40}, SkinWhite};
    EXPECT_EQ(Fills(ProgressFrameFills(0.25f, 22, 42, 1, 1, 20, 40, true, true)),
              (std::vector<SolidFill>{
                  vring, vinside, {{1, 1, 20, 40}, ProgressColor}, {{1, 1, 20, 30}, SkinWhite}}));
    // Vertical in blocks: only the white part.
    EXPECT_EQ(Fills(ProgressFrameFills(0.25f, 22, 42, 1, 1, 20, 40, true, false)),
              (std::vector<SolidFill>{vring, vinside, {{1, 1, 20, 30}, SkinWhite}}));
}

TEST(FlatBorder, RingsOfATwoPixelSunkenEdge) {
    const int W = 100, H = 24;
    const FlatBorderPlan plan = FlatBorderFrames(W, H, 2);
    ASSERT_EQ(plan.count, 3);
    // Right and bottom columns of a frame (x, y, w, h) are x + w - 1, y + h - 1.
    auto right = [](SkinRect r) { return r.x + r.w - 1; };
    auto bottom = [](SkinRect r) { return r.y + r.h - 1; };
    EXPECT_EQ(plan.frames[0], (SkinRect{0, 0, W, H}));
    // The first inner frame covers the rest of the border on all four sides.
    EXPECT_EQ(plan.frames[1].x, 1);
    EXPECT_EQ(plan.frames[1].y, 1);
    EXPECT_EQ(right(plan.frames[1]), W - 2);
    EXPECT_EQ(bottom(plan.frames[1]), H - 2);
    // The second has its left and top on the client's first column and row,
    // its right and bottom on those of the first.
    EXPECT_EQ(plan.frames[2].x, 2);
    EXPECT_EQ(plan.frames[2].y, 2);
    EXPECT_EQ(right(plan.frames[2]), right(plan.frames[1]));
    EXPECT_EQ(bottom(plan.frames[2]), bottom(plan.frames[1]));
}

TEST(FlatBorder, NoBorderOnlyTheOuterRing) { EXPECT_EQ(FlatBorderFrames(50, 20, 0).count, 1); }

TEST(HeaderItemState, PressedWinsOverHot) {
    struct Case {
        int index, pressed, hot, state;
    };
    const Case cases[] = {{1, 1, 1, 2}, {1, 1, 2, 2}, {2, 1, 2, 1}, {0, 1, 2, 0}, {0, -1, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(HeaderItemState(c.index, c.pressed, c.hot), c.state)
            << c.index << " " << c.pressed << " " << c.hot;
    }
}

}  // namespace
}  // namespace tesmora
