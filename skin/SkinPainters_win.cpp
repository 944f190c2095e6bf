#include "skin/SkinPainters_win.h"

// After windows.h (through the header), whose types it uses.
#include <commctrl.h>

#include <algorithm>
#include <string>

#include "skin/SkinImages_win.h"
#include "skin/SkinPrimitives_win.h"
#include "wingui/Win32Sizes.h"

namespace tesmora {

std::intptr_t GetSkinProp(HWND hwnd, const wchar_t* name) {
    return reinterpret_cast<std::intptr_t>(GetPropW(hwnd, name));
}

void SetSkinProp(HWND hwnd, const wchar_t* name, std::intptr_t value) {
    SetPropW(hwnd, name, reinterpret_cast<HANDLE>(value));
}

HDC StateSurfaceOf(HWND hwnd, int state) {
    if (state < 0 || state > 3) return nullptr;
    return reinterpret_cast<HDC>(GetPropW(hwnd, skin_prop::kStateSurface[state]));
}

void StopFadeTimer(HWND hwnd) {
    const std::intptr_t id = GetSkinProp(hwnd, skin_prop::kTimerId);
    if (id != 0) {
        KillTimer(hwnd, static_cast<UINT_PTR>(id));
        SetSkinProp(hwnd, skin_prop::kTimerId, 0);
    }
}

namespace {

bool IsEnabled(HWND hwnd) { return IsWindowEnabled(hwnd) != FALSE; }

LRESULT PassOn(WNDPROC saved, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (saved) return CallWindowProcW(saved, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void FillAll(HDC dc, const FillList& list) {
    for (int i = 0; i < list.count; ++i) {
        const SolidFill& f = list.fills[i];
        FillSolid(dc, f.rect.x, f.rect.y, f.rect.w, f.rect.h, f.color);
    }
}

// A nine-grid from one of the skin's images.
int DrawImageNineGrid(HDC dest, int x, int y, int w, int h, SkinImageId image, SkinRect src,
                      int border, std::optional<COLORREF> key = std::nullopt) {
    return DrawNineGrid(dest, x, y, w, h, SkinImageDC(image), src.x, src.y, src.w, src.h, border,
                        border, border, border, key);
}

HFONT FontOf(HWND hwnd) { return reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)); }

// A header item's text: at most 255 characters, up to the first NUL.
std::wstring HeaderItemText(HWND hwnd, int index) {
    wchar_t buffer[256] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 256;
    if (!SendMessageW(hwnd, HDM_GETITEMW, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(&item))) {
        return {};
    }
    buffer[255] = L'\0';
    return buffer;
}

// The sort arrow of an item whose format asks for one (HDF_SORTUP,
// HDF_SORTDOWN: the list that sorts sets them, whether skinned or not), over
// what is painted at dc, the item's rectangle r being offset by dx there.
void PaintSortArrow(HWND hwnd, HDC dc, int index, const RECT& r, int dx) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    if (!SendMessageW(hwnd, HDM_GETITEMW, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(&item)) ||
        !(item.fmt & (HDF_SORTUP | HDF_SORTDOWN)))
        return;
    const SkinRect at =
        SortArrowRect({r.left + dx, r.top, r.right - r.left, r.bottom - r.top}, ScreenDpi());
    for (const SortArrowSpan& span : SortArrowSpans((item.fmt & HDF_SORTDOWN) != 0, at.w, at.h))
        FillSolid(dc, at.x + span.x, at.y + span.y, span.w, 1, SkinBlack);
}

bool HeaderItemRect(HWND hwnd, int index, RECT& rect) {
    rect = {};
    return SendMessageW(hwnd, HDM_GETITEMRECT, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(&rect)) != 0;
}

// After the control's own paint: frame and white inner ring over the whole
// combo box, then the arrow button.
void PaintComboTail(HWND hwnd) {
    const WindowBox box = GetWindowBox(hwnd);
    WindowDC whole = WindowDC::Whole(hwnd);
    FrameSolid(whole.Get(), 0, 0, box.width, box.height, FrameColorFor(IsEnabled(hwnd)));
    FrameSolid(whole.Get(), 1, 1, box.width - 2, box.height - 2, SkinWhite);
    PaintComboButton(hwnd, whole.Get(), static_cast<int>(GetSkinProp(hwnd, skin_prop::kOldState)),
                     true);
}

// Frame and white inner ring over a list.
void PaintListFrame(HWND hwnd) {
    const WindowBox box = GetWindowBox(hwnd);
    WindowDC whole = WindowDC::Whole(hwnd);
    FrameSolid(whole.Get(), 0, 0, box.width, box.height, FrameColorFor(IsEnabled(hwnd)));
    FrameSolid(whole.Get(), 1, 1, box.width - 2, box.height - 2, SkinWhite);
}

bool IsPushButtonStyle(HWND hwnd) {
    return IsPushButtonType(GetSkinProp(hwnd, skin_prop::kOldStyle));
}

}  // namespace

void RenderButtonFaces(HWND hwnd) {
    try {
        const WindowBox box = GetWindowBox(hwnd);
        const int W = box.width, H = box.height;
        const std::wstring text = GetWindowTextString(hwnd);
        const HFONT font = FontOf(hwnd);
        const bool focused = GetFocus() == hwnd;
        for (int i = 0; i < 4; ++i) {
            HDC dc = StateSurfaceOf(hwnd, i);
            if (!dc) continue;
            SelectedObject fontSelection(dc, font);
            SetBkMode(dc, TRANSPARENT);
            DrawImageNineGrid(dc, 0, 0, W, H, SkinImageId::ButtonFrames, skin_image::ButtonFrame(i),
                              skin_image::kButtonFrameBorder);
            SetTextColor(dc, i == 3 ? DisabledTextColor : SkinBlack);
            DrawTextIn(dc, text, 2, 2, W - 4, H - 4, kSkinTextFlags);
            if (focused) DrawFocusFrame(dc, 2, 2, W - 4, H - 4);
        }
    } catch (...) {
        // Out of memory for the caption: the faces keep what they had.
    }
}

void DrawSkinGlyph(HDC dest, SkinRect at, SkinImageId image, SkinRect glyph) {
    if (at.w == glyph.w && at.h == glyph.h) {
        DrawMasked(dest, at.x, at.y, glyph.w, glyph.h, SkinImageDC(image), glyph.x, glyph.y,
                   KeyColor);
        return;
    }
    if (HDC scaled = ScaledGlyphDC(image, glyph, at.w, at.h))
        DrawMasked(dest, at.x, at.y, at.w, at.h, scaled, 0, 0, KeyColor);
}

void PaintButton(HWND hwnd, HDC dc) {
    if (!IsEnabled(hwnd)) SetSkinProp(hwnd, skin_prop::kOldState, 3);
    if (!IsPushButtonStyle(hwnd)) return;
    const int state = static_cast<int>(GetSkinProp(hwnd, skin_prop::kOldState));
    HDC face = StateSurfaceOf(hwnd, state);
    if (!face) return;
    const int alpha = static_cast<int>(
        std::clamp<std::intptr_t>(GetSkinProp(hwnd, skin_prop::kAlphaLevel), 0, 255));
    const WindowBox box = GetWindowBox(hwnd);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0};
    if (dc) {
        AlphaBlend(dc, 0, 0, box.width, box.height, face, 0, 0, box.width, box.height, blend);
    } else {
        WindowDC whole = WindowDC::Whole(hwnd);
        AlphaBlend(whole.Get(), 0, 0, box.width, box.height, face, 0, 0, box.width, box.height,
                   blend);
    }
}

void PaintComboButton(HWND hwnd, HDC dc, int state, bool forced) {
    if (SendMessageW(hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0) state = 2;
    if (state == GetSkinProp(hwnd, skin_prop::kOldState) && !forced) return;
    if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & 2) == 0) return;  // CBS_SIMPLE: no arrow button
    SetSkinProp(hwnd, skin_prop::kOldState, state);

    const WindowBox box = GetWindowBox(hwnd);
    const ComboButtonLayout layout =
        ComboButtonLayoutOf(box.width, box.height, GetSystemMetrics(SM_CXVSCROLL), ScreenDpi());
    Surface surface = CreateSurface(layout.button.w, layout.button.h);
    if (!surface) return;
    const int w = layout.button.w, h = layout.button.h;
    // White first also when a background follows, so that missing images
    // leave a white button rather than an undefined one.
    FillSolid(surface.Dc(), 0, 0, w, h, SkinWhite);
    if (state == 1 || state == 2) {
        const SkinRect bg =
            state == 1 ? skin_image::kComboHotBackground : skin_image::kComboPressedBackground;
        DrawNineGrid(surface.Dc(), 0, 0, w, h, SkinImageDC(SkinImageId::ComboButtonFrames), bg.x,
                     bg.y, bg.w, bg.h, 2, 1, 1, 1);
    }
    DrawSkinGlyph(surface.Dc(), layout.arrow, SkinImageId::ComboButtonFrames,
                  skin_image::ComboArrow(IsEnabled(hwnd)));
    if (dc) {
        BitBlt(dc, layout.button.x, layout.button.y, w, h, surface.Dc(), 0, 0, SRCCOPY);
    } else {
        WindowDC whole = WindowDC::Whole(hwnd);
        BitBlt(whole.Get(), layout.button.x, layout.button.y, w, h, surface.Dc(), 0, 0, SRCCOPY);
    }
}

void PaintCheckBox(HWND hwnd, int state, bool forced) {
    if (state == GetSkinProp(hwnd, skin_prop::kOldState) && !forced) return;
    SetSkinProp(hwnd, skin_prop::kOldState, state);

    const int cx = GetSystemMetrics(SM_CXMENUCHECK), cy = GetSystemMetrics(SM_CYMENUCHECK);
    const WindowBox box = GetWindowBox(hwnd);
    const CheckBoxLayout layout = CheckBoxLayoutOf(cx, cy, box.height, ScreenDpi());
    Surface surface = CreateSurface(cx, cy);
    if (!surface) return;
    HDC dc = surface.Dc();
    FillSolid(dc, 0, 0, cx, cy, SkinWhite);

    const bool enabled = IsEnabled(hwnd);
    if (enabled) {
        FrameSolid(dc, 0, 0, cx, cy, state == 2 ? FrameColorPressed : FrameColor);
        if (state == 1 || state == 2) {
            const SkinRect strip =
                state == 1 ? skin_image::kCheckStripHot : skin_image::kCheckStripPressed;
            HDC options = SkinImageDC(SkinImageId::OptionFrames);
            if (options) {
                StretchBlt(dc, 1, 1, cx - 2, cy - 2, options, strip.x, strip.y, strip.w, strip.h,
                           SRCCOPY);
            }
        }
    } else {
        FrameSolid(dc, 0, 0, cx, cy, FrameColorDisabled);
    }
    const LRESULT check = SendMessageW(hwnd, BM_GETCHECK, 0, 0);
    if (check == BST_CHECKED) {
        DrawSkinGlyph(dc, layout.checkMark, SkinImageId::CheckGlyphs,
                      skin_image::CheckMark(enabled));
    } else if (check == BST_INDETERMINATE) {
        DrawSkinGlyph(dc, layout.indeterminate, SkinImageId::CheckGlyphs,
                      skin_image::IndeterminateSquare(enabled));
    }

    WindowDC whole = WindowDC::Whole(hwnd);
    BitBlt(whole.Get(), 0, layout.top, cx, cy, dc, 0, 0, SRCCOPY);
}

void PaintOptionButton(HWND hwnd, int state, bool forced) {
    if (state == GetSkinProp(hwnd, skin_prop::kOldState) && !forced) return;
    SetSkinProp(hwnd, skin_prop::kOldState, state);

    const int cx = GetSystemMetrics(SM_CXMENUCHECK), cy = GetSystemMetrics(SM_CYMENUCHECK);
    const WindowBox box = GetWindowBox(hwnd);
    const CheckBoxLayout layout = CheckBoxLayoutOf(cx, cy, box.height, ScreenDpi());
    const bool enabled = IsEnabled(hwnd);
    const int frame = enabled ? (state >= 0 && state <= 2 ? state : 0) : 3;

    // Straight onto the control: the circle's keyed corners keep whatever
    // the control shows around it.
    WindowDC whole = WindowDC::Whole(hwnd);
    DrawImageNineGrid(whole.Get(), 0, layout.top, cx, cy, SkinImageId::OptionFrames,
                      skin_image::OptionFrame(frame), skin_image::kOptionFrameBorder, KeyColor);
    if (SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED) {
        DrawSkinGlyph(whole.Get(), layout.optionDot, SkinImageId::CheckGlyphs,
                      skin_image::OptionDot(enabled));
    }
}

void PaintHeaderItem(HWND hwnd, HDC dc, int index, int state) {
    if (index < 0) return;
    try {
        RECT r;
        if (!HeaderItemRect(hwnd, index, r)) return;
        const int w = r.right - r.left;
        const WindowBox box = GetWindowBox(hwnd);
        Surface surface = CreateSurface(w, box.height);
        if (!surface) return;
        HDC sdc = surface.Dc();
        SelectedObject fontSelection(sdc, FontOf(hwnd));
        SetBkMode(sdc, TRANSPARENT);
        DrawImageNineGrid(sdc, 0, 0, w, box.height, SkinImageId::HeaderFrames,
                          skin_image::HeaderFrame(state), skin_image::kHeaderFrameBorder);
        const std::wstring text = HeaderItemText(hwnd, index);
        if (!text.empty()) {
            SetTextColor(sdc, SkinBlack);
            DrawTextIn(sdc, text, 0, 0, w, box.height, kSkinTextFlags);
        }
        PaintSortArrow(hwnd, sdc, index, RECT{r.left, 0, r.right, box.height}, -r.left);
        if (dc) {
            BitBlt(dc, r.left, 0, w, r.bottom - r.top, sdc, 0, 0, SRCCOPY);
        } else {
            WindowDC whole = WindowDC::Whole(hwnd);
            BitBlt(whole.Get(), r.left, 0, w, r.bottom - r.top, sdc, 0, 0, SRCCOPY);
        }
    } catch (...) {
        // Out of memory for the item text: the item keeps what it showed.
    }
}

LRESULT PaintHeader(HWND hwnd) {
    const WindowBox box = GetWindowBox(hwnd);
    const int W = box.width, H = box.height;
    Surface surface = CreateSurface(W, H);
    if (surface) {
        HDC sdc = surface.Dc();
        HDC frames = SkinImageDC(SkinImageId::HeaderFrames);
        if (frames) {
            const SkinRect bg = skin_image::kHeaderBackground;
            StretchBlt(sdc, 0, 0, W, H, frames, bg.x, bg.y, bg.w, bg.h, SRCCOPY);
        } else {
            FillSolid(sdc, 0, 0, W, H, SkinWhite);
        }
        const int pressed = static_cast<int>(GetSkinProp(hwnd, skin_prop::kHdIndex));
        const int hot = static_cast<int>(GetSkinProp(hwnd, skin_prop::kHmIndex));
        const int count = static_cast<int>(SendMessageW(hwnd, HDM_GETITEMCOUNT, 0, 0));
        SelectedObject fontSelection(sdc, FontOf(hwnd));
        SetBkMode(sdc, TRANSPARENT);
        SetTextColor(sdc, SkinBlack);
        for (int i = 0; i < count; ++i) {
            RECT r;
            if (!HeaderItemRect(hwnd, i, r)) continue;
            DrawImageNineGrid(sdc, r.left, 0, r.right - r.left, H, SkinImageId::HeaderFrames,
                              skin_image::HeaderFrame(HeaderItemState(i, pressed, hot)),
                              skin_image::kHeaderFrameBorder);
            std::wstring text;
            try {
                text = HeaderItemText(hwnd, i);
            } catch (...) {
            }
            if (!text.empty())
                DrawTextIn(sdc, text, r.left, 0, r.right - r.left, r.bottom, kSkinTextFlags);
            PaintSortArrow(hwnd, sdc, i, RECT{r.left, 0, r.right, H}, 0);
        }
    }
    PaintContext paint(hwnd);
    if (surface) BitBlt(paint.Get(), 0, 0, W, H, surface.Dc(), 0, 0, SRCCOPY);
    return 0;
}

LRESULT PaintProgressBar(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int cw = client.right - client.left, ch = client.bottom - client.top;
    const float f = ProgressFraction(static_cast<int>(SendMessageW(hwnd, PBM_GETPOS, 0, 0)));
    const bool vertical = (GetWindowLongPtrW(hwnd, GWL_STYLE) & PBS_VERTICAL) != 0;
    Surface surface = CreateSurface(cw, ch);
    if (surface) FillAll(surface.Dc(), ProgressClientFills(f, cw, ch, vertical));
    PaintContext paint(hwnd);
    if (surface) BitBlt(paint.Get(), 0, 0, cw, ch, surface.Dc(), 0, 0, SRCCOPY);
    return 0;
}

LRESULT PaintProgressFrame(HWND hwnd) {
    const BorderSize border = GetBorderSize(hwnd);
    const WindowBox box = GetWindowBox(hwnd);
    RECT client{};
    GetClientRect(hwnd, &client);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    const float f = ProgressFraction(static_cast<int>(SendMessageW(hwnd, PBM_GETPOS, 0, 0)));
    Surface surface = CreateSurface(box.width, box.height);
    if (!surface) return 0;
    FillAll(surface.Dc(),
            ProgressFrameFills(f, box.width, box.height, border.bx, border.by,
                               client.right - client.left, client.bottom - client.top,
                               (style & PBS_VERTICAL) != 0, (style & PBS_SMOOTH) != 0));
    WindowDC whole = WindowDC::Whole(hwnd);
    BitBlt(whole.Get(), 0, 0, box.width, box.height, surface.Dc(), 0, 0, SRCCOPY);
    return 0;
}

void PaintFlatBorder(HWND hwnd) {
    const int bx = GetBorderSize(hwnd).bx;
    const WindowBox box = GetWindowBox(hwnd);
    WindowDC whole = WindowDC::Whole(hwnd);
    WindowDC client = WindowDC::Client(hwnd);
    if (!whole) return;
    // The inner rings take the colour the client area is drawn on, so the
    // sunken edge disappears into it.
    const COLORREF background = client ? GetBkColor(client.Get()) : SkinWhite;
    const FlatBorderPlan plan = FlatBorderFrames(box.width, box.height, bx);
    for (int i = 0; i < plan.count; ++i) {
        const SkinRect& f = plan.frames[i];
        FrameSolid(whole.Get(), f.x, f.y, f.w, f.h,
                   i == 0 ? FrameColorFor(IsEnabled(hwnd)) : background);
    }
}

LRESULT HandleSkinPaint(HWND hwnd, SkinControlKind kind, WNDPROC saved, WPARAM wParam,
                        LPARAM lParam) {
    try {
        switch (kind) {
            case SkinControlKind::PushButton: {
                if (!IsPushButtonStyle(hwnd)) break;
                StopFadeTimer(hwnd);
                SetSkinProp(hwnd, skin_prop::kAlphaLevel, 255);
                PaintContext paint(hwnd);
                PaintButton(hwnd, paint.Get());
                return 0;
            }
            case SkinControlKind::ComboBox: {
                if (IsEditableComboStyle(GetWindowLongPtrW(hwnd, GWL_STYLE))) {
                    // Editable: the edit child paints the text; the combo
                    // box itself is only frame and arrow button.
                    const WindowBox box = GetWindowBox(hwnd);
                    PaintContext paint(hwnd);
                    FillSolid(paint.Get(), 0, 0, box.width, box.height, SkinWhite);
                    FrameSolid(paint.Get(), 0, 0, box.width, box.height,
                               FrameColorFor(IsEnabled(hwnd)));
                    PaintComboButton(hwnd, paint.Get(),
                                     static_cast<int>(GetSkinProp(hwnd, skin_prop::kOldState)),
                                     true);
                    return 0;
                }
                const LRESULT result = PassOn(saved, hwnd, WM_PAINT, wParam, lParam);
                PaintComboTail(hwnd);
                return result;
            }
            case SkinControlKind::DriveList: {
                const LRESULT result = PassOn(saved, hwnd, WM_PAINT, wParam, lParam);
                PaintComboTail(hwnd);
                return result;
            }
            case SkinControlKind::CheckBox: {
                const LRESULT result = PassOn(saved, hwnd, WM_PAINT, wParam, lParam);
                PaintCheckBox(hwnd, 0, true);
                return result;
            }
            case SkinControlKind::OptionButton: {
                const LRESULT result = PassOn(saved, hwnd, WM_PAINT, wParam, lParam);
                PaintOptionButton(hwnd, 0, true);
                return result;
            }
            case SkinControlKind::Header:
                return PaintHeader(hwnd);
            case SkinControlKind::ProgressBar:
                return PaintProgressBar(hwnd);
            case SkinControlKind::DataList:
            case SkinControlKind::DropList: {
                const LRESULT result = PassOn(saved, hwnd, WM_PAINT, wParam, lParam);
                PaintListFrame(hwnd);
                return result;
            }
            case SkinControlKind::Grid: {
                const LRESULT result = PassOn(saved, hwnd, WM_PAINT, wParam, lParam);
                if (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_BORDER) {
                    const WindowBox box = GetWindowBox(hwnd);
                    WindowDC whole = WindowDC::Whole(hwnd);
                    FrameSolid(whole.Get(), 0, 0, box.width, box.height,
                               FrameColorFor(IsEnabled(hwnd)));
                }
                return result;
            }
            case SkinControlKind::Form:
            case SkinControlKind::Other:
                break;
        }
        return PassOn(saved, hwnd, WM_PAINT, wParam, lParam);
    } catch (...) {
        // Nothing may leave a window procedure; an unpainted window must
        // not ask for WM_PAINT for ever.
        ValidateRect(hwnd, nullptr);
        return 0;
    }
}

LRESULT HandleSkinNcPaint(HWND hwnd, SkinControlKind kind, WNDPROC saved, WPARAM wParam,
                          LPARAM lParam) {
    try {
        switch (kind) {
            case SkinControlKind::ProgressBar:
                return PaintProgressFrame(hwnd);
            case SkinControlKind::DataList:
                return PassOn(saved, hwnd, WM_NCPAINT, wParam, lParam);
            default: {
                const LRESULT result = PassOn(saved, hwnd, WM_NCPAINT, wParam, lParam);
                if (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) PaintFlatBorder(hwnd);
                return result;
            }
        }
    } catch (...) {
        return 0;
    }
}

}  // namespace tesmora
