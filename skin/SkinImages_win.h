// The skin's five images as GDI surfaces, built from the pixel tables of
// SkinImages.h. They live from BuildSkinImages until ReleaseSkinImages; the
// engine builds them at its first attach and releases them when its last
// window is detached.
#pragma once

#include <windows.h>

#include "skin/SkinImages.h"
#include "skin/SkinPrimitives_win.h"

namespace tesmora {

// Creates the five surfaces in order (7 x 84, 15 x 18, 18 x 24, 13 x 52,
// 9 x 20) and sets every pixel from the tables. Images left from an earlier
// build are released first. Returns whether all five exist; one that could
// not be created stays the null surface and draws nothing.
bool BuildSkinImages();

// Instead of BuildSkinImages: each image made at its first SkinImageDC, so
// that a start whose windows paint two of them makes only those two.
void SkinImagesOnDemand();

// Releases the five surfaces (context and bitmap each); on demand no more.
void ReleaseSkinImages();

// The device context of an image (made now when they are on demand), or null
// when the images are not built.
HDC SkinImageDC(SkinImageId id);

// The piece glyph of an image drawn w x h, nearest pixel (ScaledGlyphPixel),
// at (0, 0) of a surface of its own: made at its first use and kept with the
// images until ReleaseSkinImages, so that a glyph at the screen's resolution
// is built once, not at every paint. Null when the images are not built or
// the surface cannot be made.
HDC ScaledGlyphDC(SkinImageId id, SkinRect glyph, int w, int h);

// Draws one table into a surface made for it (used by BuildSkinImages and by
// whoever wants an image on its own).
Surface CreateSkinImageSurface(SkinImageId id);

}  // namespace tesmora
