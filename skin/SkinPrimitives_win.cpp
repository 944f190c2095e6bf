#include "skin/SkinPrimitives_win.h"

#include <vector>

#include "wingui/FormWindow.h"

namespace tesmora {

Surface::Surface(HDC dc, HBITMAP bitmap, int width, int height)
    : dc_(dc), bitmap_(bitmap), width_(width), height_(height) {
    oldBitmap_ = SelectObject(dc_, bitmap_);
}

Surface& Surface::operator=(Surface&& other) noexcept {
    if (this != &other) {
        Reset();
        dc_ = std::exchange(other.dc_, nullptr);
        bitmap_ = std::exchange(other.bitmap_, nullptr);
        oldBitmap_ = std::exchange(other.oldBitmap_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

void Surface::Reset() {
    if (dc_) {
        // The bitmap cannot be deleted while it is selected.
        if (oldBitmap_ && oldBitmap_ != HGDI_ERROR) SelectObject(dc_, oldBitmap_);
        DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    oldBitmap_ = nullptr;
    width_ = height_ = 0;
}

namespace {

// The display's device context, made once and only read: the surfaces are
// made like it and the masked glyphs go through it at every paint, and each
// one made costs round trips to Wine's server.
HDC DisplayDC() {
    static OwnedDC display;
    if (!display) display = CreateDisplayDC();
    return display.Get();
}

}  // namespace

Surface CreateSurface(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    HDC display = DisplayDC();
    if (!display) return {};
    OwnedDC memory(CreateCompatibleDC(display));
    if (!memory) return {};
    UniqueBitmap bitmap(CreateCompatibleBitmap(display, width, height));
    if (!bitmap) return {};
    HBITMAP bits = bitmap.Release();
    return Surface(memory.Release(), bits, width, height);
}

void FillSolid(HDC dc, int x, int y, int w, int h, COLORREF color) {
    if (!dc) return;
    UniqueBrush brush(CreateSolidBrush(color));
    if (!brush) return;
    RECT rect{x, y, x + w, y + h};
    FillRect(dc, &rect, brush.Get());
}

void FrameSolid(HDC dc, int x, int y, int w, int h, COLORREF color) {
    if (!dc) return;
    UniqueBrush brush(CreateSolidBrush(color));
    if (!brush) return;
    RECT rect{x, y, x + w, y + h};
    FrameRect(dc, &rect, brush.Get());
}

void DrawFocusFrame(HDC dc, int x, int y, int w, int h) {
    if (!dc) return;
    RECT rect{x, y, x + w, y + h};
    DrawFocusRect(dc, &rect);
}

int DrawTextIn(HDC dc, const std::wstring& text, int x, int y, int w, int h, UINT flags) {
    if (!dc) return 0;
    RECT rect{x, y, x + w, y + h};
    // DT_END_ELLIPSIS without DT_MODIFYSTRING leaves the text alone, so the
    // buffer can be the string's own; -1 stops at the first NUL.
    return DrawTextW(dc, text.c_str(), -1, &rect, flags);
}

int DrawNineGrid(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                 int l, int t, int r, int b, std::optional<COLORREF> key) {
    const NineGridPlan plan = PlanNineGrid({sx, sy, sw, sh}, w, h, {l, t, r, b});
    if (plan.count == 0 || !dest || !src) return 0;
    // The pieces tile the rectangle, each copied whole: without a key they
    // go straight to dest, as a work surface copied there would leave them
    // (a surface is made in round trips to Wine's server, four at each paint
    // of the header), stretched in the mode a new memory context has.
    auto copyPieces = [&](HDC to, int ox, int oy) {
        bool all = true;
        for (int i = 0; i < plan.count; ++i) {
            const NineGridCopy& c = plan.copies[i];
            const BOOL copied = c.stretch
                                    ? StretchBlt(to, ox + c.dst.x, oy + c.dst.y, c.dst.w, c.dst.h,
                                                 src, c.src.x, c.src.y, c.src.w, c.src.h, SRCCOPY)
                                    : BitBlt(to, ox + c.dst.x, oy + c.dst.y, c.dst.w, c.dst.h, src,
                                             c.src.x, c.src.y, SRCCOPY);
            all = all && copied;
        }
        return all;
    };
    // A rectangle narrower or lower than its borders has corners that a
    // work surface clips; those still go through one.
    bool inside = true;
    for (int i = 0; i < plan.count; ++i) {
        const SkinRect& d = plan.copies[i].dst;
        inside = inside && d.x >= 0 && d.y >= 0 && d.x + d.w <= w && d.y + d.h <= h;
    }
    if (!key && inside) {
        const int mode = SetStretchBltMode(dest, BLACKONWHITE);
        const bool copied = copyPieces(dest, x, y);
        if (mode) SetStretchBltMode(dest, mode);
        return copied ? 1 : 0;
    }
    Surface work = CreateSurface(w, h);
    if (!work) return 0;
    copyPieces(work.Dc(), 0, 0);
    if (!key) return BitBlt(dest, x, y, w, h, work.Dc(), 0, 0, SRCCOPY) ? 1 : 0;
    DrawMasked(dest, x, y, w, h, work.Dc(), 0, 0, *key);
    return 1;
}

namespace {

// A colour as a plain RGB value: palette indexes and palette-relative values
// are looked up in the palette, system colours in the system.
COLORREF TranslateColor(COLORREF color, HPALETTE palette) {
    switch (color >> 24) {
        case 0x01: {  // PALETTEINDEX
            PALETTEENTRY entry{};
            if (palette && GetPaletteEntries(palette, LOWORD(color), 1, &entry) == 1) {
                return RGB(entry.peRed, entry.peGreen, entry.peBlue);
            }
            return color & 0xFFFFFF;
        }
        case 0x80:  // a system colour by index
            return GetSysColor(static_cast<int>(color & 0xFF)) & 0xFFFFFF;
        default:  // RGB and PALETTERGB
            return color & 0xFFFFFF;
    }
}

// Raster operation DSna: destination AND NOT source.
constexpr DWORD kDestAndNotSource = 0x00220326;

}  // namespace

void DrawMasked(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, COLORREF key,
                HPALETTE palette) {
    if (!dest || !src || w <= 0 || h <= 0) return;
    HDC display = DisplayDC();
    if (!display) return;
    UniquePalette halftone;
    if (!palette) {
        halftone.Reset(CreateHalftonePalette(display));
        palette = halftone.Get();
    }
    const COLORREF keyRgb = TranslateColor(key, palette) & 0xFFFFFF;

    // Declared before the selections below, so they are deselected first.
    Surface a = CreateSurface(w, h);
    Surface s = CreateSurface(w, h);
    OwnedDC maskDc(CreateCompatibleDC(display));
    UniqueBitmap maskBitmap(CreateBitmap(w, h, 1, 1, nullptr));
    if (!a || !s || !maskDc || !maskBitmap) return;
    SelectedPalette paletteA(a.Dc(), palette, true);
    SelectedPalette paletteS(s.Dc(), palette, true);
    SelectedObject maskSelection(maskDc.Get(), maskBitmap.Get());

    // A: what the destination shows now.
    BitBlt(a.Dc(), 0, 0, w, h, dest, x, y, SRCCOPY);

    // S: the source, with the source's colours.
    SetBkColor(s.Dc(), GetBkColor(src));
    SetTextColor(s.Dc(), GetTextColor(src));
    BitBlt(s.Dc(), 0, 0, w, h, src, sx, sy, SRCCOPY);

    // M: white where S has the key, black elsewhere (colour to monochrome
    // maps the background colour of S to 1).
    SetBkColor(s.Dc(), keyRgb);
    SetTextColor(s.Dc(), RGB(255, 255, 255));
    BitBlt(maskDc.Get(), 0, 0, w, h, s.Dc(), 0, 0, SRCCOPY);

    // Clear the key pixels of S: M's 1 bits come in as S's background
    // (white), its 0 bits as S's text colour (black); S AND NOT that.
    SetTextColor(s.Dc(), RGB(0, 0, 0));
    SetBkColor(s.Dc(), RGB(255, 255, 255));
    BitBlt(s.Dc(), 0, 0, w, h, maskDc.Get(), 0, 0, kDestAndNotSource);

    // Keep A where the key was, clear it elsewhere, then lay S over it. A
    // keeps its default colours (black text, white background).
    BitBlt(a.Dc(), 0, 0, w, h, maskDc.Get(), 0, 0, SRCAND);
    BitBlt(a.Dc(), 0, 0, w, h, s.Dc(), 0, 0, SRCPAINT);

    BitBlt(dest, x, y, w, h, a.Dc(), 0, 0, SRCCOPY);
}

WindowBox GetWindowBox(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return {r.left, r.top, r.right, r.bottom, r.right - r.left, r.bottom - r.top};
}

BorderSize GetBorderSize(HWND hwnd) {
    const WindowBox box = GetWindowBox(hwnd);
    RECT client{};
    GetClientRect(hwnd, &client);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    const int vscroll = (style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    const int hscroll = (style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    return BorderSizeOf(box.width, box.height, client.right - client.left,
                        client.bottom - client.top, vscroll, hscroll);
}

std::wstring GetWindowTextString(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0) return {};
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(hwnd, buffer.data(), length + 1);
    return std::wstring(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

SkinDpi ScreenDpi() {
    SkinDpi dpi;
    dpi.x = tesmora::ScreenDpi(LOGPIXELSX);
    dpi.y = tesmora::ScreenDpi(LOGPIXELSY);
    return dpi;
}

}  // namespace tesmora
