#include "skin/SkinImages_win.h"

#include <array>

namespace tesmora {
namespace {

// Process-wide, touched only by the user-interface thread.
std::array<Surface, kSkinImageCount> g_images;

}  // namespace

Surface CreateSkinImageSurface(SkinImageId id) {
    const SkinImageTable& table = SkinImageTableOf(id);
    Surface surface = CreateSurface(table.width, table.height);
    if (!surface) return surface;
    // Row by row, pixel by pixel: SetPixelV picks the nearest colour on a
    // palette display, where a raw bit copy would not.
    for (int y = 0; y < table.height; ++y) {
        for (int x = 0; x < table.width; ++x) {
            SetPixelV(surface.Dc(), x, y, ColorRefOfRgb(table.rgb[y * table.width + x]));
        }
    }
    return surface;
}

bool BuildSkinImages() {
    ReleaseSkinImages();
    bool all = true;
    for (int i = 0; i < kSkinImageCount; ++i) {
        g_images[i] = CreateSkinImageSurface(static_cast<SkinImageId>(i));
        all = all && static_cast<bool>(g_images[i]);
    }
    return all;
}

void ReleaseSkinImages() {
    for (Surface& image : g_images) image.Reset();
}

HDC SkinImageDC(SkinImageId id) { return g_images[static_cast<int>(id)].Dc(); }

}  // namespace tesmora
