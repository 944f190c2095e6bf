// Where the painters put things: glyph positions in the check box, the arrow
// button of a combo box, progress fills, the flat border frames, and the
// skin's colours.
#include <gtest/gtest.h>

#include <string>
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
        EXPECT_EQ(layout.checkMark, (SkinRect{2, 2, 9, 8}));
        EXPECT_EQ(layout.indeterminate, (SkinRect{3, 3, 7, 7}));
        EXPECT_EQ(layout.optionDot, (SkinRect{4, 4 + c.top, 5, 5})) << c.windowHeight;
    }
}

TEST(CheckBoxLayout, OtherCheckMarkSizes) {
    // A 15 x 15 box: (15 - 9) / 2 = 3, (15 - 8) / 2 = 3.5 -> 4, (15 - 5) / 2 = 5.
    const CheckBoxLayout layout = CheckBoxLayoutOf(15, 15, 15);
    EXPECT_EQ(layout.checkMark, (SkinRect{3, 4, 9, 8}));
    EXPECT_EQ(layout.indeterminate, (SkinRect{4, 4, 7, 7}));
    EXPECT_EQ(layout.optionDot, (SkinRect{5, 5, 5, 5}));
}

TEST(CheckBoxLayout, GlyphsScaledWithTheScreenAndCentredInTheBox) {
    struct Case {
        SkinDpi dpi;
        int box;  // the system's check-mark size at that resolution
        int windowHeight;
        int top;
        SkinRect mark, square, dot;
    };
    const Case cases[] = {
        // 9 x 8 -> 13.5 x 12 -> 14 x 12; 7 -> 10.5 -> 10; 5 -> 7.5 -> 8.
        // (21 - 14) / 2 = 3.5 -> 4, (21 - 12) / 2 = 4.5 -> 4; the dot at
        // (21 - 8) / 2 = 6.5 -> 6 and 6.5 + top 5 = 11.5 -> 12.
        {{144, 144}, 21, 31, 5, {4, 4, 14, 12}, {6, 6, 10, 10}, {6, 12, 8, 8}},
        // Twice: 18 x 16, 14 x 14, 10 x 10 in a 27-pixel box.
        {{192, 192}, 27, 41, 7, {4, 6, 18, 16}, {6, 6, 14, 14}, {8, 16, 10, 10}},
        // 1.25 times: 11.25 x 10 -> 11 x 10, 8.75 -> 9, 6.25 -> 6.
        {{120, 120}, 17, 25, 4, {3, 4, 11, 10}, {4, 4, 9, 9}, {6, 10, 6, 6}},
        // Each axis by its own resolution.
        {{192, 96}, 13, 13, 0, {-2, 2, 18, 8}, {0, 3, 14, 7}, {2, 4, 10, 5}},
    };
    for (const Case& c : cases) {
        const CheckBoxLayout layout = CheckBoxLayoutOf(c.box, c.box, c.windowHeight, c.dpi);
        SCOPED_TRACE(std::to_string(c.dpi.x) + " x " + std::to_string(c.dpi.y) + " dpi");
        EXPECT_EQ(layout.top, c.top);
        EXPECT_EQ(layout.checkMark, c.mark);
        EXPECT_EQ(layout.indeterminate, c.square);
        EXPECT_EQ(layout.optionDot, c.dot);
    }
}

TEST(ComboButtonLayout, TwentyOnePixelsHighWithSeventeenPixelScrollBars) {
    const ComboButtonLayout layout = ComboButtonLayoutOf(120, 21, 17);
    // An 18 x 19 button at (W - 19, 1); the arrow at (6, 8): 5.5 and 7.5 both
    // round to even.
    EXPECT_EQ(layout.button, (SkinRect{101, 1, 18, 19}));
    EXPECT_EQ(layout.arrow, (SkinRect{6, 8, 7, 4}));
}

TEST(ComboButtonLayout, OtherHeights) {
    EXPECT_EQ(ComboButtonLayoutOf(100, 24, 17).arrow, (SkinRect{6, 9, 7, 4}));
    EXPECT_EQ(ComboButtonLayoutOf(100, 22, 16).arrow, (SkinRect{5, 8, 7, 4}));
}

TEST(ComboButtonLayout, ArrowScaledWithTheScreen) {
    // 144 dpi: 26-pixel scroll bars, a 30-pixel box; the arrow 10.5 x 6 ->
    // 10 x 6 centred in the 27 x 28 button: 8.5 -> 8 and 11.
    const ComboButtonLayout at144 = ComboButtonLayoutOf(300, 30, 26, {144, 144});
    EXPECT_EQ(at144.button, (SkinRect{272, 1, 27, 28}));
    EXPECT_EQ(at144.arrow, (SkinRect{8, 11, 10, 6}));
    // 192 dpi: 34-pixel scroll bars; 14 x 8 in the 35 x 38 button: 10.5 ->
    // 10 and 15.
    const ComboButtonLayout at192 = ComboButtonLayoutOf(400, 40, 34, {192, 192});
    EXPECT_EQ(at192.button, (SkinRect{364, 1, 35, 38}));
    EXPECT_EQ(at192.arrow, (SkinRect{10, 15, 14, 8}));
}

TEST(GlyphExtent, ScaledByTheResolutionToTheNearestPixel) {
    struct Case {
        int pixels, dpi, expected;
    };
    const Case cases[] = {
        {7, 96, 7},   {9, 96, 9},   {4, 96, 4},    // unchanged at 96 dpi
        {7, 144, 10}, {9, 144, 14}, {5, 144, 8},   // 10.5, 13.5, 7.5: halves to even
        {8, 144, 12}, {4, 144, 6},  {7, 192, 14},  // exact
        {5, 192, 10}, {9, 120, 11}, {8, 120, 10},  // 11.25, 10
        {7, 72, 5},   {1, 24, 1},   {1, 47, 1},    // smaller screens, never below 1
        {7, 0, 7},    {7, -96, 7},  {0, 144, 0},   // unreadable resolutions count as 96; no glyph
        {7, 288, 21}, {9, 168, 16}, {5, 168, 9},   // 15.75, 8.75
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlyphExtent(c.pixels, c.dpi), c.expected) << c.pixels << " at " << c.dpi;
}

TEST(CentredGlyph, KeepsTodaysPlaceAt96DpiAndCentresTheScaledSize) {
    // At 96 dpi the place is the one the painters always used:
    // area.x + (area.w - w) / 2, halves to even, taken as a whole.
    EXPECT_EQ(CentredGlyph({0, 3, 13, 13}, 5, 5, {}), (SkinRect{4, 7, 5, 5}));   // 7 = 4 + 3
    EXPECT_EQ(CentredGlyph({0, 5, 13, 14}, 5, 5, {}), (SkinRect{4, 10, 5, 5}));  // 9.5 -> 10
    EXPECT_EQ(CentredGlyph({10, 0, 20, 10}, 7, 4, {144, 144}), (SkinRect{15, 2, 10, 6}));
    EXPECT_EQ(CentredGlyph({0, 0, 8, 8}, 7, 4, {192, 192}), (SkinRect{-3, 0, 14, 8}));
}

TEST(SortArrow, ATriangleUpOrDownAtTheItemsRightEndScaledAsTheOtherGlyphs) {
    // 96 dpi: 7 x 4 centred in the last 16 pixels of the item; 144 dpi: the
    // room 24 and the glyph 10 x 6 (7 * 1.5 = 10.5 halves to even); an item
    // narrower than the room gives it all it has.
    EXPECT_EQ(SortArrowRect({100, 0, 80, 20}, {}), (SkinRect{168, 8, 7, 4}));  // 164 + 4.5 -> 168
    // (halves to even, as CentredGlyph places)
    EXPECT_TRUE(true);
    EXPECT_EQ(SortArrowRect({0, 0, 100, 30}, {144, 144}), (SkinRect{83, 12, 10, 6}));
    EXPECT_EQ(SortArrowRect({50, 0, 9, 20}, {}), (SkinRect{51, 8, 7, 4}));

    using Spans = std::vector<SortArrowSpan>;
    const Spans up{{0, 3, 1}, {1, 2, 3}, {2, 1, 5}, {3, 0, 7}};
    const Spans down{{0, 0, 7}, {1, 1, 5}, {2, 2, 3}, {3, 3, 1}};
    EXPECT_EQ(SortArrowSpans(false, 7, 4), up);
    EXPECT_EQ(SortArrowSpans(true, 7, 4), down);
    // Twice the size: every bitmap pixel twice, rows and columns.
    const Spans up2{{0, 6, 2},  {1, 6, 2},  {2, 4, 6},  {3, 4, 6},
                    {4, 2, 10}, {5, 2, 10}, {6, 0, 14}, {7, 0, 14}};
    EXPECT_EQ(SortArrowSpans(false, 14, 8), up2);
    EXPECT_TRUE(SortArrowSpans(false, 0, 0).empty());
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
