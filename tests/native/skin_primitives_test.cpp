// The skin's arithmetic: rounding, message-parameter words, the copies of a
// nine-grid draw, and border thickness.
#include <gtest/gtest.h>

#include <vector>

#include "skin/SkinImages.h"
#include "skin/SkinPrimitives.h"

namespace tesmora {
namespace {

TEST(RoundHalfEven, NearestWithHalvesToEven) {
    struct Case {
        double value;
        int rounded;
    };
    const Case cases[] = {{0.5, 0},  {1.5, 2},   {2.5, 2},    {3.5, 4},    {5.5, 6},    {7.5, 8},
                          {-0.5, 0}, {-1.5, -2}, {-2.5, -2},  {2.4999, 2}, {2.5001, 3}, {-2.6, -3},
                          {7.0, 7},  {0.0, 0},   {99.5, 100}, {100.5, 100}};
    for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

TEST(MessageWords, SignedSixteenBitHalves) {
    struct Case {
        std::intptr_t value;
        int low, high;
    };
    const Case cases[] = {
        {0xFFFE, -2, 0},
        {0x0005FFFE, -2, 5},
        {0x7FFF, 32767, 0},
        {0x8000, -32768, 0},
        {static_cast<std::intptr_t>(0xFFFE0003u), 3, -2},
        // A sign-extended 32-bit value in a 64-bit parameter.
        {static_cast<std::intptr_t>(static_cast<std::int32_t>(0xFFF60014u)), 20, -10},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LowWordOf(c.value), c.low) << std::hex << c.value;
        EXPECT_EQ(HighWordOf(c.value), c.high) << std::hex << c.value;
    }
}

std::vector<NineGridCopy> Copies(const NineGridPlan& plan) {
    return {plan.copies.begin(), plan.copies.begin() + plan.count};
}

TEST(NineGrid, NormalButtonFrameInto75By25) {
    const SkinRect src = skin_image::ButtonFrame(0);
    const auto copies = Copies(PlanNineGrid(src, 75, 25, {3, 3, 3, 3}));
    const std::vector<NineGridCopy> expected = {
        // 3 x 3 corners unchanged.
        {{0, 0, 3, 3}, {0, 0, 3, 3}, false},
        {{4, 0, 3, 3}, {72, 0, 3, 3}, false},
        {{0, 18, 3, 3}, {0, 22, 3, 3}, false},
        {{4, 18, 3, 3}, {72, 22, 3, 3}, false},
        // Side edges from 15 to 19 rows.
        {{0, 3, 3, 15}, {0, 3, 3, 19}, true},
        {{4, 3, 3, 15}, {72, 3, 3, 19}, true},
        // Top and bottom edges from 1 to 69 columns.
        {{3, 0, 1, 3}, {3, 0, 69, 3}, true},
        {{3, 18, 1, 3}, {3, 22, 69, 3}, true},
        // Centre from 1 x 15 to 69 x 19.
        {{3, 3, 1, 15}, {3, 3, 69, 19}, true},
    };
    ASSERT_EQ(copies.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(copies[i].src, expected[i].src) << i;
        EXPECT_EQ(copies[i].dst, expected[i].dst) << i;
        EXPECT_EQ(copies[i].stretch, expected[i].stretch) << i;
    }
}

TEST(NineGrid, ZeroSizesDrawNothing) {
    const SkinRect src{0, 0, 7, 21};
    EXPECT_EQ(PlanNineGrid(src, 0, 25, {3, 3, 3, 3}).count, 0);
    EXPECT_EQ(PlanNineGrid(src, 75, 0, {3, 3, 3, 3}).count, 0);
    EXPECT_EQ(PlanNineGrid({0, 0, 0, 21}, 75, 25, {3, 3, 3, 3}).count, 0);
    EXPECT_EQ(PlanNineGrid({0, 0, 7, 0}, 75, 25, {3, 3, 3, 3}).count, 0);
    EXPECT_EQ(PlanNineGrid(src, -4, 25, {3, 3, 3, 3}).count, 0);
}

TEST(NineGrid, NoBordersStretchesTheWholeSource) {
    const auto copies = Copies(PlanNineGrid({1, 17, 11, 5}, 11, 11, {0, 0, 0, 0}));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].src, (SkinRect{1, 17, 11, 5}));
    EXPECT_EQ(copies[0].dst, (SkinRect{0, 0, 11, 11}));
    EXPECT_TRUE(copies[0].stretch);
}

TEST(NineGrid, UnevenBordersOfTheComboBackground) {
    // Left 2, top 1, right 1, bottom 1 from 4 x 18 into the 18 x 19 button.
    const auto copies = Copies(PlanNineGrid({4, 0, 4, 18}, 18, 19, {2, 1, 1, 1}));
    ASSERT_EQ(copies.size(), 9u);
    EXPECT_EQ(copies[0].dst, (SkinRect{0, 0, 2, 1}));
    EXPECT_EQ(copies[1].src, (SkinRect{7, 0, 1, 1}));
    EXPECT_EQ(copies[1].dst, (SkinRect{17, 0, 1, 1}));
    EXPECT_EQ(copies[4].src, (SkinRect{4, 1, 2, 16}));
    EXPECT_EQ(copies[4].dst, (SkinRect{0, 1, 2, 17}));
    EXPECT_EQ(copies[8].src, (SkinRect{6, 1, 1, 16}));
    EXPECT_EQ(copies[8].dst, (SkinRect{2, 1, 15, 17}));
}

TEST(NineGrid, CornersNeedBothBordersEdgesTheirOwn) {
    // Only a left border: no corner, the left edge and the centre.
    const auto copies = Copies(PlanNineGrid({0, 0, 10, 10}, 20, 30, {2, 0, 0, 0}));
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].src, (SkinRect{0, 0, 2, 10}));
    EXPECT_EQ(copies[0].dst, (SkinRect{0, 0, 2, 30}));
    EXPECT_EQ(copies[1].src, (SkinRect{2, 0, 8, 10}));
    EXPECT_EQ(copies[1].dst, (SkinRect{2, 0, 18, 30}));
}

TEST(NineGrid, TargetNarrowerThanItsBordersMirrorsNothing) {
    // 4 wide with 3 + 3 borders: the corners are still copied (they overlap),
    // but no piece would be drawn with a negative width.
    const auto copies = Copies(PlanNineGrid(skin_image::ButtonFrame(0), 4, 25, {3, 3, 3, 3}));
    for (const NineGridCopy& c : copies) {
        EXPECT_GT(c.dst.w, 0);
        EXPECT_GT(c.dst.h, 0);
        EXPECT_GT(c.src.w, 0);
        EXPECT_GT(c.src.h, 0);
    }
    EXPECT_EQ(copies.size(), 6u);  // four corners and the two side edges
}

TEST(BorderSize, HalfTheNonClientDifferenceRounded) {
    struct Case {
        int ww, wh, cw, ch, vscroll, hscroll;
        BorderSize expected;
        const char* what;
    };
    const Case cases[] = {
        {104, 24, 100, 20, 0, 0, {2, 2}, "2-pixel sunken edge"},
        {103, 23, 100, 20, 0, 0, {2, 2}, "difference 3: 1.5 rounds to 2"},
        {105, 25, 100, 20, 0, 0, {2, 2}, "difference 5: 2.5 rounds to 2"},
        {107, 21, 100, 20, 0, 0, {4, 0}, "difference 7: 3.5 rounds to 4; 0.5 rounds to 0"},
        {100, 20, 100, 20, 0, 0, {0, 0}, "no border"},
        {121, 41, 100, 20, 17, 17, {2, 2}, "scroll bars taken off"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BorderSizeOf(c.ww, c.wh, c.cw, c.ch, c.vscroll, c.hscroll), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace tesmora
