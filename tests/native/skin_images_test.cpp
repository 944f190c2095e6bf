// The skin's pixel tables: sizes, frame positions, every transparent pixel
// and glyph shape as the look was drawn up, and the colours that give each
// image its character.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "skin/SkinImages.h"
#include "skin/SkinPainters.h"

namespace tesmora {
namespace {

using Span = std::pair<int, int>;  // inclusive x range
using Rows = std::vector<std::vector<Span>>;

// The glyph shapes as row lists, independent of the tables.
const Rows kCheckMark = {{{8, 8}},         {{7, 8}}, {{6, 8}}, {{0, 1}, {5, 7}},
                         {{0, 2}, {4, 6}}, {{1, 5}}, {{2, 4}}, {{3, 3}}};
const Rows kArrow = {{{0, 6}}, {{1, 5}}, {{2, 4}}, {{3, 3}}};
const Rows kSquare(7, std::vector<Span>{{0, 6}});
const Rows kDot = {{{1, 3}}, {{0, 4}}, {{0, 4}}, {{0, 4}}, {{1, 3}}};
// The circle: rows 0 to 12, the x ranges that are NOT transparent.
const Rows kCircle = {{{3, 9}},  {{2, 10}}, {{1, 11}}, {{0, 12}}, {{0, 12}}, {{0, 12}}, {{0, 12}},
                      {{0, 12}}, {{0, 12}}, {{0, 12}}, {{1, 11}}, {{2, 10}}, {{3, 9}}};

bool InRows(const Rows& rows, int x, int y) {
    if (y < 0 || y >= static_cast<int>(rows.size())) return false;
    for (auto [a, b] : rows[y]) {
        if (x >= a && x <= b) return true;
    }
    return false;
}

struct Glyph {
    SkinImageId image;
    SkinRect at;
    const Rows* shape;
};

std::string Hex(std::uint32_t colorref) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", colorref & 0xFF, (colorref >> 8) & 0xFF,
                  (colorref >> 16) & 0xFF);
    return buf;
}

// 0xRRGGBB as written in the look's description, to COLORREF.
constexpr std::uint32_t Rgb(std::uint32_t rgb) { return ColorRefOfRgb(rgb); }

int Distance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                         static_cast<int>((b >> shift) & 0xFF)));
    }
    return worst;
}

TEST(SkinImages, SizesAndOrderAsBuilt) {
    struct Case {
        SkinImageId id;
        const char* name;
        int w, h;
    };
    const Case cases[] = {{SkinImageId::ButtonFrames, "ButtonFrames", 7, 84},
                          {SkinImageId::ComboButtonFrames, "ComboButtonFrames", 15, 18},
                          {SkinImageId::CheckGlyphs, "CheckGlyphs", 18, 24},
                          {SkinImageId::OptionFrames, "OptionFrames", 13, 52},
                          {SkinImageId::HeaderFrames, "HeaderFrames", 9, 20}};
    int total = 0;
    for (int i = 0; i < kSkinImageCount; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(static_cast<int>(c.id), i);
        const SkinImageTable& t = SkinImageTableOf(c.id);
        EXPECT_STREQ(t.name, c.name);
        EXPECT_EQ(t.width, c.w) << c.name;
        EXPECT_EQ(t.height, c.h) << c.name;
        total += t.width * t.height;
    }
    EXPECT_EQ(total, 2146);
}

TEST(SkinImages, GlyphShapesAndTransparencyMatchTheRowLists) {
    using namespace skin_image;
    const std::vector<Glyph> glyphs = {
        {SkinImageId::ComboButtonFrames, ComboArrow(true), &kArrow},
        {SkinImageId::ComboButtonFrames, ComboArrow(false), &kArrow},
        {SkinImageId::CheckGlyphs, CheckMark(true), &kCheckMark},
        {SkinImageId::CheckGlyphs, CheckMark(false), &kCheckMark},
        {SkinImageId::CheckGlyphs, IndeterminateSquare(true), &kSquare},
        {SkinImageId::CheckGlyphs, IndeterminateSquare(false), &kSquare},
        {SkinImageId::CheckGlyphs, OptionDot(true), &kDot},
        {SkinImageId::CheckGlyphs, OptionDot(false), &kDot},
    };
    // Every pixel of the two glyph images is either inside a glyph's shape
    // (and then not KeyColor) or KeyColor, except the combo backgrounds.
    for (SkinImageId id : {SkinImageId::ComboButtonFrames, SkinImageId::CheckGlyphs}) {
        const SkinImageTable& t = SkinImageTableOf(id);
        for (int y = 0; y < t.height; ++y) {
            for (int x = 0; x < t.width; ++x) {
                if (id == SkinImageId::ComboButtonFrames && x < 8) {
                    EXPECT_NE(SkinImagePixel(id, x, y), KeyColor) << t.name << " " << x << "," << y;
                    continue;
                }
                bool inShape = false;
                for (const Glyph& g : glyphs) {
                    if (g.image == id && InRows(*g.shape, x - g.at.x, y - g.at.y)) inShape = true;
                }
                EXPECT_EQ(SkinImagePixel(id, x, y) != KeyColor, inShape)
                    << t.name << " pixel " << x << "," << y;
            }
        }
    }
    // The glyph rectangles hold their shapes.
    for (const Glyph& g : glyphs) {
        EXPECT_EQ(g.at.h, static_cast<int>(g.shape->size()));
    }
}

TEST(SkinImages, CircleCornersAreTheOnlyTransparentPixels) {
    for (int frame = 0; frame < 4; ++frame) {
        const SkinRect f = skin_image::OptionFrame(frame);
        EXPECT_EQ(f.y, 13 * frame);
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 13; ++x) {
                EXPECT_EQ(SkinImagePixel(SkinImageId::OptionFrames, x, f.y + y) != KeyColor,
                          InRows(kCircle, x, y))
                    << "frame " << frame << " pixel " << x << "," << y;
            }
        }
    }
    // The check-box strips lie inside the Hot and Pressed circles.
    for (SkinRect strip : {skin_image::kCheckStripHot, skin_image::kCheckStripPressed}) {
        for (int y = strip.y; y < strip.y + strip.h; ++y) {
            for (int x = strip.x; x < strip.x + strip.w; ++x) {
                EXPECT_NE(SkinImagePixel(SkinImageId::OptionFrames, x, y), KeyColor);
            }
        }
    }
}

TEST(SkinImages, FramesWithoutTransparency) {
    for (SkinImageId id : {SkinImageId::ButtonFrames, SkinImageId::HeaderFrames}) {
        const SkinImageTable& t = SkinImageTableOf(id);
        for (int y = 0; y < t.height; ++y) {
            for (int x = 0; x < t.width; ++x) {
                EXPECT_NE(SkinImagePixel(id, x, y), KeyColor) << t.name << " " << x << "," << y;
            }
        }
    }
}

TEST(SkinImages, ButtonFacesAreSymmetricLeftToRight) {
    for (int y = 0; y < 84; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(SkinImagePixel(SkinImageId::ButtonFrames, x, y),
                      SkinImagePixel(SkinImageId::ButtonFrames, 6 - x, y))
                << x << "," << y;
        }
    }
}

// Colours the look is recognised by, exactly.
TEST(SkinImages, TellingColoursExactly) {
    struct Case {
        SkinImageId id;
        int x, y;
        std::uint32_t rgb;
    };
    std::vector<Case> cases;
    const SkinImageId B = SkinImageId::ButtonFrames;
    const std::uint32_t normalTop[7] = {0xBFE1F9, 0x6BB3E3, 0x2C97D8, 0x1B8FD5,
                                        0x2C97D8, 0x6BB3E3, 0xBFE1F9};
    for (int x = 0; x < 7; ++x) cases.push_back({B, x, 0, normalTop[x]});
    cases.push_back({B, 0, 20, 0xCAE7FB});
    cases.push_back({B, 6, 20, 0xCAE7FB});
    for (int frame = 0; frame < 4; ++frame) {
        const std::uint32_t border = frame == 3 ? 0x87C3E8 : 0x1B8FD5;
        for (int y = 3; y <= 17; ++y) {
            cases.push_back({B, 0, 21 * frame + y, border});
            cases.push_back({B, 6, 21 * frame + y, border});
        }
    }
    // The face's fill at its top (row 3), middle (row 10) and bottom (row 17).
    for (int x = 2; x <= 4; ++x) {
        cases.push_back({B, x, 3, 0xF1F8FC});
        cases.push_back({B, x, 10, 0xD7EAF9});
        cases.push_back({B, x, 17, 0xB1D0EA});
        cases.push_back({B, x, 21 + 3, 0xD2EEFC});
        cases.push_back({B, x, 21 + 17, 0xA7D4F2});
        cases.push_back({B, x, 42 + 3, 0x9FD4F3});
        cases.push_back({B, x, 42 + 17, 0xC3EAFD});
        cases.push_back({B, x, 63 + 3, 0xF2F7FB});
        cases.push_back({B, x, 63 + 17, 0xD2E3F3});
    }
    for (int x : {1, 5}) {
        cases.push_back({B, x, 21 + 3, 0x46C1FB});
        cases.push_back({B, x, 21 + 17, 0x39BAF8});
    }
    const SkinImageId C = SkinImageId::ComboButtonFrames;
    for (int y = 0; y < 18; ++y) {
        cases.push_back({C, 0, y, 0x4EA0D1});
        cases.push_back({C, 4, y, 0x4EA0D1});
    }
    for (int x = 8; x <= 14; ++x) {
        cases.push_back({C, x, 0, 0x19555F});
        cases.push_back({C, x, 4, 0x84A5AC});
    }
    const SkinImageId G = SkinImageId::CheckGlyphs;
    cases.push_back({G, 8, 0, 0x54B71D});
    cases.push_back({G, 3, 7, 0x359102});
    cases.push_back({G, 9 + 8, 0, 0xA8DA8C});
    cases.push_back({G, 9 + 3, 7, 0x98C77E});
    cases.push_back({G, 1, 9, 0x51B41B});
    cases.push_back({G, 1, 15, 0x399606});
    cases.push_back({G, 10, 9, 0xA8DA8C});
    cases.push_back({G, 10, 15, 0x98C77E});
    cases.push_back({G, 2 + 2, 18 + 0, 0x87CC60});  // the dot's rim
    cases.push_back({G, 2 + 0, 18 + 2, 0x87CC60});
    cases.push_back({G, 2 + 2, 18 + 2, 0x5CBA28});  // and its inside
    const SkinImageId O = SkinImageId::OptionFrames;
    const std::uint32_t rims[4] = {0x83A6D2, 0x83A6D2, 0x6489C1, 0xC1D2E8};
    for (int frame = 0; frame < 4; ++frame) {
        for (auto [x, y] : {std::pair{6, 0}, {0, 6}, {12, 6}, {6, 12}}) {
            cases.push_back({O, x, 13 * frame + y, rims[frame]});
        }
    }
    cases.push_back({O, 6, 6, 0xFFFFFF});
    cases.push_back({O, 6, 39 + 6, 0xFFFFFF});
    const SkinImageId H = SkinImageId::HeaderFrames;
    cases.push_back({H, 1, 0, 0xEAF5FE});
    cases.push_back({H, 1, 18, 0xD3E5F6});
    cases.push_back({H, 2, 9, 0x7AB0D9});
    for (int x = 0; x < 9; ++x) cases.push_back({H, x, 19, 0xC0DAF2});
    cases.push_back({H, 3, 9, 0x5EC2FA});
    cases.push_back({H, 5, 9, 0x5EC2FA});
    cases.push_back({H, 4, 18, 0xAFE1FD});
    cases.push_back({H, 6, 0, 0x5EC2FA});
    cases.push_back({H, 8, 18, 0x4BA2DB});
    cases.push_back({H, 7, 0, 0x9FDCFF});
    cases.push_back({H, 7, 18, 0xC8F2FF});

    for (const Case& c : cases) {
        EXPECT_EQ(Hex(SkinImagePixel(c.id, c.x, c.y)), Hex(Rgb(c.rgb)))
            << SkinImageTableOf(c.id).name << " pixel " << c.x << "," << c.y;
    }
}

// Gradients whose ends the look gives, within a few levels, and their sense.
TEST(SkinImages, GradientsRunTheRightWay) {
    struct Case {
        SkinImageId id;
        int x, y;
        std::uint32_t rgb;
    };
    const Case near[] = {
        {SkinImageId::ComboButtonFrames, 1, 1, 0xE8F9FF},   // Hot rim, top
        {SkinImageId::ComboButtonFrames, 1, 16, 0xC0E1F3},  // Hot rim, bottom
        {SkinImageId::ComboButtonFrames, 2, 1, 0xC1EEFD},   // Hot middle, top
        {SkinImageId::ComboButtonFrames, 2, 16, 0x65B8E3},  // Hot middle, bottom
        {SkinImageId::ComboButtonFrames, 5, 1, 0xBEE1F3},   // Pressed rim, top
        {SkinImageId::ComboButtonFrames, 5, 16, 0xE6F8FE},  // Pressed rim, bottom
        {SkinImageId::OptionFrames, 3, 13 + 3, 0xC3EAF8},   // Hot fill, top left
        {SkinImageId::OptionFrames, 9, 13 + 9, 0xE0F5FD},   // Hot fill, bottom right
        {SkinImageId::OptionFrames, 3, 26 + 3, 0xADE1F5},   // Pressed fill, top left
        {SkinImageId::OptionFrames, 9, 26 + 9, 0xD5F1FD},   // Pressed fill, bottom right
    };
    for (const Case& c : near) {
        EXPECT_LE(Distance(SkinImagePixel(c.id, c.x, c.y), Rgb(c.rgb)), 12)
            << SkinImageTableOf(c.id).name << " pixel " << c.x << "," << c.y << " is "
            << Hex(SkinImagePixel(c.id, c.x, c.y));
    }
    // Glyph colours darken downwards, row by row.
    auto green = [](int x, int y) {
        return (SkinImagePixel(SkinImageId::CheckGlyphs, x, y) >> 8) & 0xFF;
    };
    for (int y = 1; y < 7; ++y) EXPECT_LE(green(1, 9 + y), green(1, 9 + y - 1)) << y;
}

TEST(SkinImages, PixelOutsideAnImageIsTransparent) {
    EXPECT_EQ(SkinImagePixel(SkinImageId::ButtonFrames, -1, 0), KeyColor);
    EXPECT_EQ(SkinImagePixel(SkinImageId::ButtonFrames, 7, 0), KeyColor);
    EXPECT_EQ(SkinImagePixel(SkinImageId::HeaderFrames, 0, 20), KeyColor);
}

TEST(SkinImages, ColorRefOrder) {
    EXPECT_EQ(ColorRefOfRgb(0x123456), 0x00563412u);
    EXPECT_EQ(ColorRefOfRgb(0xFF00FF), KeyColor);
}

TEST(ScaledGlyphs, EachPixelShowsTheBitmapPixelUnderItsCentre) {
    struct Case {
        int drawn, bitmap;
        std::vector<int> sources;  // for index 0, 1, ... of the drawn glyph
    };
    const Case cases[] = {
        {7, 7, {0, 1, 2, 3, 4, 5, 6}},                        // its own size: itself
        {14, 7, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}},  // twice: each twice
        {10, 7, {0, 1, 1, 2, 3, 3, 4, 5, 5, 6}},              // 1.5 times (the arrow at 144 dpi)
        {6, 4, {0, 1, 1, 2, 3, 3}},                           // a centre on a line takes the second
        {8, 5, {0, 0, 1, 2, 2, 3, 4, 4}},                     // the dot at 144 dpi
        {3, 6, {1, 3, 5}},                                    // smaller: every other one
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        for (int i = 0; i < c.drawn; ++i) got.push_back(GlyphSourceIndex(i, c.drawn, c.bitmap));
        EXPECT_EQ(got, c.sources) << c.bitmap << " drawn " << c.drawn;
    }
    EXPECT_EQ(GlyphSourceIndex(3, 0, 7), 0);
    EXPECT_EQ(GlyphSourceIndex(3, 7, 0), 0);
}

TEST(ScaledGlyphs, GlyphsKeepTheirShapeAndColoursWhenEnlarged) {
    const Glyph glyphs[] = {
        {SkinImageId::CheckGlyphs, skin_image::CheckMark(true), &kCheckMark},
        {SkinImageId::CheckGlyphs, skin_image::CheckMark(false), &kCheckMark},
        {SkinImageId::CheckGlyphs, skin_image::IndeterminateSquare(true), &kSquare},
        {SkinImageId::CheckGlyphs, skin_image::OptionDot(true), &kDot},
        {SkinImageId::ComboButtonFrames, skin_image::ComboArrow(true), &kArrow},
        {SkinImageId::ComboButtonFrames, skin_image::ComboArrow(false), &kArrow},
    };
    for (const Glyph& g : glyphs) {
        for (const int dpi : {120, 144, 192}) {
            const int w = GlyphExtent(g.at.w, dpi), h = GlyphExtent(g.at.h, dpi);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const int sx = GlyphSourceIndex(x, w, g.at.w);
                    const int sy = GlyphSourceIndex(y, h, g.at.h);
                    const std::uint32_t shown = ScaledGlyphPixel(g.image, g.at, w, h, x, y);
                    EXPECT_EQ(shown != KeyColor, InRows(*g.shape, sx, sy))
                        << SkinImageTableOf(g.image).name << " " << w << "x" << h << " at " << x
                        << "," << y;
                    EXPECT_EQ(Hex(shown), Hex(SkinImagePixel(g.image, g.at.x + sx, g.at.y + sy)));
                }
            }
        }
    }
    // Twice as large: the bitmap's pixel (3, 5) of the check mark fills a
    // 2 x 2 square at (6, 10).
    const SkinRect mark = skin_image::CheckMark(true);
    for (auto [x, y] : {std::pair{6, 10}, {7, 10}, {6, 11}, {7, 11}}) {
        EXPECT_EQ(ScaledGlyphPixel(SkinImageId::CheckGlyphs, mark, 18, 16, x, y),
                  SkinImagePixel(SkinImageId::CheckGlyphs, mark.x + 3, mark.y + 5));
    }
    // Outside the drawn size: transparent.
    for (auto [x, y] : {std::pair{-1, 0}, {18, 0}, {0, 16}, {0, -1}})
        EXPECT_EQ(ScaledGlyphPixel(SkinImageId::CheckGlyphs, mark, 18, 16, x, y), KeyColor);
}

}  // namespace
}  // namespace tesmora
