#include "skin/SkinImages_win.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tesmora {
namespace {

// Process-wide, touched only by the user-interface thread.
std::array<Surface, kSkinImageCount> g_images;
// Images each made at its first use (SkinImagesOnDemand) rather than all at
// once; exact as MakeImageSurface keeps it.
bool g_onDemand = false;
int g_onDemandExact = -1;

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

// Whether dc holds every colour exactly as given: 24 bits or more a pixel
// and no palette. There SetPixelV stores each colour unchanged, and one copy
// of the whole image stores the same, in one call instead of one a pixel.
bool HoldsExactColours(HDC dc) {
    return GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) >= 24 &&
           (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) == 0;
}

// The image's pixels copied into the surface at once, as 32-bit top-down
// rows; false when the copy could not be made.
bool CopyPixels(const Surface& surface, const SkinImageTable& table) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(table.width) * table.height);
    // A 32-bit DIB pixel is 0x00RRGGBB, the table's own order.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = table.rgb[i] & 0xFFFFFFu;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = table.width;
    info.bmiHeader.biHeight = -table.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return SetDIBitsToDevice(surface.Dc(), 0, 0, table.width, table.height, 0, 0, 0, table.height,
                             pixels.data(), &info, DIB_RGB_COLORS) == table.height;
}

// exact: whether the display keeps colours exactly, asked of the first
// surface made (-1 until then): each ask is a round trip to Wine's server.
Surface MakeImageSurface(SkinImageId id, int& exact) {
    const SkinImageTable& table = SkinImageTableOf(id);
    Surface surface = CreateSurface(table.width, table.height);
    if (!surface) return surface;
    if (exact < 0) exact = HoldsExactColours(surface.Dc()) ? 1 : 0;
    // Built at every start before the first window shows, so in one copy
    // where the display keeps colours exactly.
    if (exact == 1 && CopyPixels(surface, table)) return surface;
    // Row by row, pixel by pixel: SetPixelV picks the nearest colour on a
    // palette display (and rounds as the display does on one of 15 or 16
    // bits), where a raw bit copy would not.
    for (int y = 0; y < table.height; ++y) {
        for (int x = 0; x < table.width; ++x) {
            SetPixelV(surface.Dc(), x, y, ColorRefOfRgb(table.rgb[y * table.width + x]));
        }
    }
    return surface;
}

}  // namespace

Surface CreateSkinImageSurface(SkinImageId id) {
    int exact = -1;
    return MakeImageSurface(id, exact);
}

bool BuildSkinImages() {
    ReleaseSkinImages();
    bool all = true;
    int exact = -1;
    for (int i = 0; i < kSkinImageCount; ++i) {
        g_images[i] = MakeImageSurface(static_cast<SkinImageId>(i), exact);
        all = all && static_cast<bool>(g_images[i]);
    }
    return all;
}

void SkinImagesOnDemand() {
    ReleaseSkinImages();
    g_onDemand = true;
}

void ReleaseSkinImages() {
    g_onDemand = false;
    g_onDemandExact = -1;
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

HDC SkinImageDC(SkinImageId id) {
    Surface& image = g_images[static_cast<int>(id)];
    if (!image && g_onDemand) image = MakeImageSurface(id, g_onDemandExact);
    return image.Dc();
}

}  // namespace tesmora
