#include "skin/SkinImages_win.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace tesmora {
namespace {

// Process-wide, touched only by the user-interface thread.
std::array<Surface, kSkinImageCount> g_images;

// The glyphs drawn at another size than their bitmap's. One resolution has
// eight (four glyphs, enabled and not); a few more sizes are kept before the
// oldest make room, so that no pattern of calls makes the list grow for ever.
struct ScaledGlyph {
    SkinImageId id;
    SkinRect glyph;
    int w;
    int h;
    Surface surface;
};
std::vector<ScaledGlyph> g_scaledGlyphs;
constexpr std::size_t kMaxScaledGlyphs = 32;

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
    g_scaledGlyphs.clear();
    for (Surface& image : g_images) image.Reset();
}

HDC ScaledGlyphDC(SkinImageId id, SkinRect glyph, int w, int h) {
    if (!SkinImageDC(id)) return nullptr;
    for (const ScaledGlyph& g : g_scaledGlyphs) {
        if (g.id == id && g.glyph == glyph && g.w == w && g.h == h) return g.surface.Dc();
    }
    Surface surface = CreateSurface(w, h);
    if (!surface) return nullptr;
    // As the images are built: SetPixelV picks the nearest colour on a
    // palette display.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            SetPixelV(surface.Dc(), x, y, ScaledGlyphPixel(id, glyph, w, h, x, y));
    }
    if (g_scaledGlyphs.size() >= kMaxScaledGlyphs) g_scaledGlyphs.erase(g_scaledGlyphs.begin());
    g_scaledGlyphs.push_back({id, glyph, w, h, std::move(surface)});
    return g_scaledGlyphs.back().surface.Dc();
}

HDC SkinImageDC(SkinImageId id) { return g_images[static_cast<int>(id)].Dc(); }

}  // namespace tesmora
