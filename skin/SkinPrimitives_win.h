// The skin's drawing primitives on GDI, and the small owners that make sure
// every device context, bitmap, brush, palette and selection they touch is
// given back. Every painter of the skin draws through these.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "skin/SkinPrimitives.h"

namespace tesmora {

// Owns one GDI object (brush, bitmap, palette, region, font) and deletes it.
// The object must not be selected into a device context when this ends:
// pair it with a SelectedObject that is declared after it.
template <typename Handle>
class GdiObject {
  public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : handle_(handle) {}
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    GdiObject(GdiObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    ~GdiObject() { Reset(); }

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    Handle Release() { return std::exchange(handle_, nullptr); }
    void Reset(Handle handle = nullptr) {
        if (handle_) DeleteObject(handle_);
        handle_ = handle;
    }

  private:
    Handle handle_ = nullptr;
};

using BrushHandle = GdiObject<HBRUSH>;
using BitmapHandle = GdiObject<HBITMAP>;
using PaletteHandle = GdiObject<HPALETTE>;
using RegionHandle = GdiObject<HRGN>;

// A device context this code created (CreateDC, CreateCompatibleDC); DeleteDC
// when it ends.
class OwnedDC {
  public:
    OwnedDC() = default;
    explicit OwnedDC(HDC dc) : dc_(dc) {}
    OwnedDC(const OwnedDC&) = delete;
    OwnedDC& operator=(const OwnedDC&) = delete;
    OwnedDC(OwnedDC&& other) noexcept : dc_(std::exchange(other.dc_, nullptr)) {}
    OwnedDC& operator=(OwnedDC&& other) noexcept {
        if (this != &other) {
            Reset();
            dc_ = std::exchange(other.dc_, nullptr);
        }
        return *this;
    }
    ~OwnedDC() { Reset(); }

    // The screen, as the driver "DISPLAY" gives it.
    static OwnedDC Display() { return OwnedDC(CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr)); }

    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }
    HDC Release() { return std::exchange(dc_, nullptr); }
    void Reset() {
        if (dc_) DeleteDC(dc_);
        dc_ = nullptr;
    }

  private:
    HDC dc_ = nullptr;
};

// A device context borrowed from a window (GetWindowDC or GetDC); given back
// with ReleaseDC.
class WindowDC {
  public:
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    ~WindowDC() {
        if (dc_) ReleaseDC(hwnd_, dc_);
    }

    // The whole window, non-client area included, origin at its top-left.
    static WindowDC Whole(HWND hwnd) { return WindowDC(hwnd, GetWindowDC(hwnd)); }
    // The client area.
    static WindowDC Client(HWND hwnd) { return WindowDC(hwnd, GetDC(hwnd)); }

    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

  private:
    WindowDC(HWND hwnd, HDC dc) : hwnd_(hwnd), dc_(dc) {}
    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
};

// BeginPaint ... EndPaint.
class PaintContext {
  public:
    explicit PaintContext(HWND hwnd) : hwnd_(hwnd) { dc_ = BeginPaint(hwnd, &ps_); }
    PaintContext(const PaintContext&) = delete;
    PaintContext& operator=(const PaintContext&) = delete;
    ~PaintContext() { EndPaint(hwnd_, &ps_); }
    HDC Get() const { return dc_; }

  private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC dc_ = nullptr;
};

// Selects an object into a device context and puts the previous one back.
class SelectedObject {
  public:
    SelectedObject(HDC dc, HGDIOBJ object)
        : dc_(dc), old_(dc && object ? SelectObject(dc, object) : nullptr) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() {
        if (old_ && old_ != HGDI_ERROR) SelectObject(dc_, old_);
    }

  private:
    HDC dc_;
    HGDIOBJ old_;
};

// Selects a palette into a device context, optionally realising it, and puts
// the previous one back.
class SelectedPalette {
  public:
    SelectedPalette(HDC dc, HPALETTE palette, bool realise)
        : dc_(dc), old_(dc && palette ? SelectPalette(dc, palette, FALSE) : nullptr) {
        if (old_ && realise) RealizePalette(dc);
    }
    SelectedPalette(const SelectedPalette&) = delete;
    SelectedPalette& operator=(const SelectedPalette&) = delete;
    ~SelectedPalette() {
        if (old_) SelectPalette(dc_, old_, FALSE);
    }

  private:
    HDC dc_;
    HPALETTE old_;
};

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

}  // namespace tesmora
