// The skin's drawing primitives on GDI. Every painter of the skin draws
// through these; the owners of what they touch are in wingui/WinHandles.h.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "skin/SkinPrimitives.h"
#include "wingui/WinHandles.h"

namespace tesmora {

// An off-screen surface: a memory device context with its own bitmap
// selected. Moving it hands the pair on; ending it deselects the bitmap and
// deletes both. A default one is the null surface, to which drawing draws
// nothing.
class Surface {
  public:
    Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    Surface(Surface&& other) noexcept { *this = std::move(other); }
    Surface& operator=(Surface&& other) noexcept;
    ~Surface() { Reset(); }

    // Takes a memory context and a bitmap that is not yet selected.
    Surface(HDC dc, HBITMAP bitmap, int width, int height);

    HDC Dc() const { return dc_; }
    HBITMAP Bitmap() const { return bitmap_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    explicit operator bool() const { return dc_ != nullptr; }
    void Reset();

  private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// A w x h surface compatible with the display; the null surface when the
// context or the bitmap cannot be made, or when either size is not positive
// (there would be nothing to draw on). The contents are undefined.
Surface CreateSurface(int width, int height);

// Fills (x, y)-(x + w, y + h), right and bottom exclusive, with a colour.
void FillSolid(HDC dc, int x, int y, int w, int h, COLORREF color);
// A 1-pixel frame just inside the same rectangle.
void FrameSolid(HDC dc, int x, int y, int w, int h, COLORREF color);
// The system's dotted focus rectangle.
void DrawFocusFrame(HDC dc, int x, int y, int w, int h);
// Draws text (up to its first NUL) into (x, y, w, h) with DrawText and the
// given flags, in the font, text colour and background mode of dc; returns
// the height DrawText reports. "&" before a letter underlines it.
int DrawTextIn(HDC dc, const std::wstring& text, int x, int y, int w, int h, UINT flags);

// Every caller in the skin centres one line both ways and cuts it with an
// ellipsis.
inline constexpr UINT kSkinTextFlags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;

// Copies source rectangle (sx, sy, sw, sh) of src into (x, y, w, h) of dest
// as a nine-grid with borders l, t, r, b (PlanNineGrid), through a work
// surface. With a key, pixels of the key colour leave dest as it was (through
// DrawMasked) and the result is 1; without, the result is whether the final
// copy succeeded. Draws nothing and returns 0 for a zero size or a null
// surface.
int DrawNineGrid(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                 int l, int t, int r, int b, std::optional<COLORREF> key = std::nullopt);

// Copies w x h from (sx, sy) of src to (x, y) of dest, leaving every dest
// pixel whose source pixel is the key colour as it was. It works through a
// monochrome mask (and the halftone palette unless one is given), so it also
// works on 8-bit palette displays.
void DrawMasked(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, COLORREF key,
                HPALETTE palette = nullptr);

// The window rectangle in screen coordinates, with its size.
struct WindowBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width = 0;
    int height = 0;
};
WindowBox GetWindowBox(HWND hwnd);

// The thickness of the window's non-client border on one side (BorderSizeOf
// with the window's rectangles and scroll bars).
BorderSize GetBorderSize(HWND hwnd);

// The window's text.
std::wstring GetWindowTextString(HWND hwnd);

// The screen's resolution (LOGPIXELSX, LOGPIXELSY of the display), which the
// program, being DPI aware, draws at; 96 each way when it cannot be read.
SkinDpi ScreenDpi();

}  // namespace tesmora
