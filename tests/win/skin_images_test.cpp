// The skin's images as GDI surfaces: every pixel as its table says, and
// nothing left behind when they are released or built again.
#include <windows.h>
#include <gtest/gtest.h>

#include "skin/SkinImages.h"
#include "skin/SkinImages_win.h"
#include "win_test_util.h"

using tesmora::testing::CountGdiObjects;

namespace tesmora {
namespace {

TEST(BuildSkinImages, EveryPixelAsTheTablesSay) {
    ASSERT_TRUE(BuildSkinImages());
    for (int i = 0; i < kSkinImageCount; ++i) {
        const SkinImageId id = static_cast<SkinImageId>(i);
        const SkinImageTable& t = SkinImageTableOf(id);
        HDC dc = SkinImageDC(id);
        ASSERT_NE(dc, nullptr) << t.name;
        BITMAP info{};
        ASSERT_TRUE(GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof info, &info));
        EXPECT_EQ(info.bmWidth, t.width) << t.name;
        EXPECT_EQ(info.bmHeight, t.height) << t.name;
        for (int y = 0; y < t.height; ++y) {
            for (int x = 0; x < t.width; ++x) {
                ASSERT_EQ(GetPixel(dc, x, y) & 0xFFFFFF, SkinImagePixel(id, x, y))
                    << t.name << " pixel " << x << "," << y;
            }
        }
    }
    ReleaseSkinImages();
}

TEST(BuildSkinImages, ReleaseAndRebuildLeaveNothingBehind) {
    ASSERT_TRUE(BuildSkinImages());  // first use creates what GDI keeps for the process
    ReleaseSkinImages();
    const int before = CountGdiObjects();
    ASSERT_TRUE(BuildSkinImages());
    EXPECT_EQ(CountGdiObjects(), before + 2 * kSkinImageCount);  // a context and a bitmap each
    ASSERT_TRUE(BuildSkinImages());  // building again replaces, not adds
    EXPECT_EQ(CountGdiObjects(), before + 2 * kSkinImageCount);
    ReleaseSkinImages();
    for (int i = 0; i < kSkinImageCount; ++i) {
        EXPECT_EQ(SkinImageDC(static_cast<SkinImageId>(i)), nullptr);
    }
    EXPECT_EQ(CountGdiObjects(), before);
}

// The glyphs enlarged for the screen's resolution: each size built once,
// pixel for pixel as ScaledGlyphPixel says, kept with the images and gone
// with them; no run of sizes makes them grow without end.
TEST(ScaledGlyphDC, BuiltOnceKeptWithTheImagesAndBounded) {
    const SkinRect mark = skin_image::CheckMark(true);
    ReleaseSkinImages();
    EXPECT_EQ(ScaledGlyphDC(SkinImageId::CheckGlyphs, mark, 14, 12), nullptr);
    ASSERT_TRUE(BuildSkinImages());
    const int before = CountGdiObjects();
    HDC dc = ScaledGlyphDC(SkinImageId::CheckGlyphs, mark, 14, 12);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(CountGdiObjects(), before + 2);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 14; ++x) {
            ASSERT_EQ(GetPixel(dc, x, y) & 0xFFFFFF,
                      ScaledGlyphPixel(SkinImageId::CheckGlyphs, mark, 14, 12, x, y))
                << x << "," << y;
        }
    }
    EXPECT_EQ(ScaledGlyphDC(SkinImageId::CheckGlyphs, mark, 14, 12), dc);
    EXPECT_EQ(CountGdiObjects(), before + 2);
    // Another size, another glyph: one more each.
    EXPECT_NE(ScaledGlyphDC(SkinImageId::CheckGlyphs, mark, 18, 16), dc);
    EXPECT_NE(ScaledGlyphDC(SkinImageId::ComboButtonFrames, skin_image::ComboArrow(true), 14, 8),
              nullptr);
    EXPECT_EQ(CountGdiObjects(), before + 6);
    for (int size = 20; size < 120; ++size)
        EXPECT_NE(ScaledGlyphDC(SkinImageId::CheckGlyphs, mark, size, size), nullptr);
    EXPECT_LE(CountGdiObjects(), before + 2 * 32);
    ReleaseSkinImages();
    EXPECT_EQ(CountGdiObjects(), before - 2 * kSkinImageCount);
    EXPECT_EQ(ScaledGlyphDC(SkinImageId::CheckGlyphs, mark, 14, 12), nullptr);
}

}  // namespace
}  // namespace tesmora
