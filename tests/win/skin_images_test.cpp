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

}  // namespace
}  // namespace tesmora
