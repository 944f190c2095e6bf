// The control painters and the WM_PAINT / WM_NCPAINT handling per kind, on
// real controls under a real window. Each control is subclassed here the way
// the skin's window procedure will call the painters, its state is set
// through the window properties the painters read, and the result is read
// back with GetPixel from the window.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "skin/SkinImages.h"
#include "skin/SkinImages_win.h"
#include "skin/SkinPainters.h"
#include "skin/SkinPainters_win.h"
#include "skin/SkinPrimitives_win.h"
#include "win_test_util.h"

using tesmora::testing::CountGdiObjects;
using tesmora::testing::Hex;

namespace tesmora {
namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kFormColor = RGB(200, 120, 40);

COLORREF Table(SkinImageId id, int x, int y) { return SkinImagePixel(id, x, y); }

// Pixels of the whole window (non-client area included) and of the client.
COLORREF WindowPixel(HWND hwnd, int x, int y) {
    WindowDC dc = WindowDC::Whole(hwnd);
    return GetPixel(dc.Get(), x, y) & 0xFFFFFF;
}
COLORREF ClientPixel(HWND hwnd, int x, int y) {
    WindowDC dc = WindowDC::Client(hwnd);
    return GetPixel(dc.Get(), x, y) & 0xFFFFFF;
}
void PaintWindowWith(HWND hwnd, COLORREF color) {
    const WindowBox box = GetWindowBox(hwnd);
    WindowDC dc = WindowDC::Whole(hwnd);
    FillSolid(dc.Get(), 0, 0, box.width, box.height, color);
}

// The subclass that stands in for the skin's window procedure.
struct Skinned {
    SkinControlKind kind;
    WNDPROC saved;
};
std::map<HWND, Skinned> g_skinned;

LRESULT CALLBACK SkinnedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const Skinned s = g_skinned.at(hwnd);
    if (msg == WM_PAINT) return HandleSkinPaint(hwnd, s.kind, s.saved, wp, lp);
    if (msg == WM_NCPAINT) return HandleSkinNcPaint(hwnd, s.kind, s.saved, wp, lp);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.saved));
        g_skinned.erase(hwnd);
    }
    return CallWindowProcW(s.saved, hwnd, msg, wp, lp);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Frame and contents painted now, through the subclass.
void Redraw(HWND hwnd) {
    RedrawWindow(hwnd, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    static HBRUSH brush = CreateSolidBrush(kFormColor);
    switch (msg) {
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r, brush);
            return 1;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            SetBkColor(reinterpret_cast<HDC>(wp), kFormColor);
            return reinterpret_cast<LRESULT>(brush);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class SkinPaintersTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        BuildSkinImages();
        WNDCLASSW wc{};
        wc.lpfnWndProc = FormProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SkinPaintersTestForm";
        RegisterClassW(&wc);
        form_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                0, 0, 640, 400, nullptr, nullptr, wc.hInstance, nullptr);
        // Captions in plain pixels, so that text colours can be found exactly.
        font_ = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                            NONANTIALIASED_QUALITY, 0, L"Tahoma");
        SetForegroundWindow(form_);
    }
    static void TearDownTestSuite() {
        DestroyWindow(form_);
        DeleteObject(font_);
        ReleaseSkinImages();
    }
    void SetUp() override { ASSERT_NE(form_, nullptr) << "no window: is there a display?"; }
    void TearDown() override {
        for (HWND w : windows_) DestroyWindow(w);
        windows_.clear();
        faces_.clear();
        Pump();
    }

    HWND Make(const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int x, int y,
              int w, int h, SkinControlKind kind) {
        HWND hwnd = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                    form_, nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(hwnd, nullptr);
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        WNDPROC saved = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinnedProc)));
        g_skinned[hwnd] = {kind, saved};
        windows_.push_back(hwnd);
        return hwnd;
    }

    // A push button set up as the skin does it: four state surfaces of its
    // size, its style saved, owner-drawn.
    HWND MakePushButton(int x, int y, const wchar_t* text) {
        HWND b = Make(L"Button", text, BS_PUSHBUTTON, 0, x, y, 75, 25, SkinControlKind::PushButton);
        for (int i = 0; i < 4; ++i) {
            faces_.push_back(CreateSurface(75, 25));
            SetPropW(b, skin_prop::kStateSurface[i], faces_.back().Dc());
        }
        SetSkinProp(b, skin_prop::kOldStyle, GetWindowLongPtrW(b, GWL_STYLE));
        SendMessageW(b, BM_SETSTYLE, BS_OWNERDRAW, FALSE);
        return b;
    }

    static HWND form_;
    static HFONT font_;
    std::vector<HWND> windows_;
    std::vector<Surface> faces_;
};
HWND SkinPaintersTest::form_ = nullptr;
HFONT SkinPaintersTest::font_ = nullptr;

int CountColor(HDC dc, int x0, int y0, int x1, int y1, COLORREF color) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) n += (GetPixel(dc, x, y) & 0xFFFFFF) == color;
    }
    return n;
}

// ---- push buttons

TEST_F(SkinPaintersTest, ButtonFacesOfEveryState) {
    HWND b = MakePushButton(10, 10, L"下载");
    RenderButtonFaces(b);
    for (int i = 0; i < 4; ++i) {
        HDC face = StateSurfaceOf(b, i);
        ASSERT_NE(face, nullptr);
        // The frame's corner unchanged, its border column stretched down.
        EXPECT_EQ(Hex(GetPixel(face, 0, 0)), Hex(Table(SkinImageId::ButtonFrames, 0, 21 * i)));
        EXPECT_EQ(Hex(GetPixel(face, 74, 24)),
                  Hex(Table(SkinImageId::ButtonFrames, 6, 21 * i + 20)));
        EXPECT_EQ(Hex(GetPixel(face, 0, 12)),
                  Hex(Table(SkinImageId::ButtonFrames, 0, 21 * i + 10)));
        // Black captions, DisabledTextColor on the Disabled face only.
        const int black = CountColor(face, 2, 2, 73, 23, kBlack);
        const int grey = CountColor(face, 2, 2, 73, 23, DisabledTextColor);
        if (i == 3) {
            EXPECT_GT(grey, 10);
            EXPECT_EQ(black, 0);
        } else {
            EXPECT_GT(black, 10) << "face " << i;
            EXPECT_EQ(grey, 0) << "face " << i;
        }
    }
}

TEST_F(SkinPaintersTest, FocusRectangleOnlyOnFacesRenderedWithTheFocus) {
    HWND b = MakePushButton(10, 10, L"OK");
    HWND other = MakePushButton(100, 10, L"Other");
    auto row2 = [&] {
        std::vector<COLORREF> row;
        for (int x = 0; x < 75; ++x) row.push_back(GetPixel(StateSurfaceOf(b, 0), x, 2));
        return row;
    };
    SetFocus(other);
    RenderButtonFaces(b);
    const auto unfocused = row2();
    SetFocus(b);
    ASSERT_EQ(GetFocus(), b);
    RenderButtonFaces(b);
    EXPECT_NE(row2(), unfocused);
    SetFocus(other);
    RenderButtonFaces(b);
    EXPECT_EQ(row2(), unfocused);
}

TEST_F(SkinPaintersTest, PaintButtonBlendsTheFaceAtTheFadeLevel) {
    HWND b = MakePushButton(10, 10, L"OK");
    RenderButtonFaces(b);
    const int x = 5, y = 12;  // in the face's fill, away from the caption
    const COLORREF normal = GetPixel(StateSurfaceOf(b, 0), x, y) & 0xFFFFFF;
    const COLORREF pressed = GetPixel(StateSurfaceOf(b, 2), x, y) & 0xFFFFFF;
    ASSERT_NE(normal, pressed);

    SetSkinProp(b, skin_prop::kOldState, 0);
    SetSkinProp(b, skin_prop::kAlphaLevel, 255);
    PaintButton(b);
    EXPECT_EQ(Hex(WindowPixel(b, x, y)), Hex(normal));

    // Level 0 leaves what is shown.
    SetSkinProp(b, skin_prop::kOldState, 2);
    SetSkinProp(b, skin_prop::kAlphaLevel, 0);
    PaintButton(b);
    EXPECT_EQ(Hex(WindowPixel(b, x, y)), Hex(normal));

    // Half way: every channel between the two faces.
    SetSkinProp(b, skin_prop::kAlphaLevel, 128);
    PaintButton(b);
    const COLORREF half = WindowPixel(b, x, y);
    for (int shift : {0, 8, 16}) {
        const int mid = ((normal >> shift & 0xFF) + (pressed >> shift & 0xFF)) / 2;
        EXPECT_LE(std::abs(static_cast<int>(half >> shift & 0xFF) - mid), 2) << Hex(half);
    }

    // Into a given context.
    Surface target = CreateSurface(75, 25);
    SetSkinProp(b, skin_prop::kAlphaLevel, 255);
    PaintButton(b, target.Dc());
    EXPECT_EQ(Hex(GetPixel(target.Dc(), x, y)), Hex(pressed));
}

TEST_F(SkinPaintersTest, DisabledButtonShowsTheDisabledFace) {
    HWND b = MakePushButton(10, 10, L"下载");
    EnableWindow(b, FALSE);
    RenderButtonFaces(b);
    SetSkinProp(b, skin_prop::kOldState, 0);
    SetSkinProp(b, skin_prop::kAlphaLevel, 255);
    PaintButton(b);
    EXPECT_EQ(GetSkinProp(b, skin_prop::kOldState), 3);
    WindowDC dc = WindowDC::Whole(b);
    EXPECT_EQ(Hex(GetPixel(dc.Get(), 0, 12)), Hex(ColorRefOfRgb(0x87C3E8)));
    EXPECT_GT(CountColor(dc.Get(), 2, 2, 73, 23, DisabledTextColor), 10);
    EXPECT_EQ(CountColor(dc.Get(), 2, 2, 73, 23, kBlack), 0);
}

TEST_F(SkinPaintersTest, OnlyPushButtonStylesGetAFace) {
    struct Case {
        LONG_PTR style;
        bool painted;
    };
    const Case cases[] = {{BS_PUSHBUTTON, true},   {BS_DEFPUSHBUTTON, true}, {BS_CHECKBOX, false},
                          {BS_RADIOBUTTON, false}, {BS_GROUPBOX, false},     {BS_OWNERDRAW, false}};
    HWND b = MakePushButton(10, 10, L"OK");
    RenderButtonFaces(b);
    SetSkinProp(b, skin_prop::kOldState, 0);
    for (const Case& c : cases) {
        SetSkinProp(b, skin_prop::kOldStyle, c.style);
        SetSkinProp(b, skin_prop::kAlphaLevel, 255);
        PaintWindowWith(b, kRed);
        PaintButton(b);
        EXPECT_EQ(WindowPixel(b, 5, 12) != kRed, c.painted) << "style " << c.style;
    }
}

TEST_F(SkinPaintersTest, ButtonPaintStopsTheFadeAndShowsTheWholeFace) {
    HWND b = MakePushButton(10, 10, L"OK");
    RenderButtonFaces(b);
    ASSERT_NE(SetTimer(b, 1, 100000, nullptr), 0u);
    SetSkinProp(b, skin_prop::kTimerId, 1);
    SetSkinProp(b, skin_prop::kOldState, 1);
    SetSkinProp(b, skin_prop::kAlphaLevel, 30);
    Redraw(b);
    EXPECT_EQ(GetSkinProp(b, skin_prop::kTimerId), 0);
    EXPECT_EQ(GetSkinProp(b, skin_prop::kAlphaLevel), 255);
    EXPECT_FALSE(KillTimer(b, 1)) << "the fade timer is still running";
    EXPECT_EQ(Hex(WindowPixel(b, 5, 12)), Hex(GetPixel(StateSurfaceOf(b, 1), 5, 12)));
}

// ---- combo boxes

class ComboTest : public SkinPaintersTest {
  protected:
    HWND MakeCombo(DWORD type, int height) {
        HWND c = Make(L"ComboBox", L"", type | WS_VSCROLL, 0, 10, 10, 120, 200,
                      SkinControlKind::ComboBox);
        SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"qvod"));
        SendMessageW(c, CB_SETCURSEL, 0, 0);
        // The selection field's height decides the window's: about 6 less
        // with the 3-D border, corrected until it fits.
        for (int field = height - 6, tries = 0; height > 0 && tries < 8; ++tries) {
            SendMessageW(c, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
            const int now = GetWindowBox(c).height;
            if (now == height) break;
            field += height - now;
        }
        return c;
    }
};

bool InArrow(int x, int y) { return y >= 0 && y <= 3 && x >= y && x <= 6 - y; }

TEST_F(ComboTest, ArrowButtonOfA21PixelComboBox) {
    ASSERT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
    HWND c = MakeCombo(CBS_DROPDOWNLIST, 21);
    const WindowBox box = GetWindowBox(c);
    ASSERT_EQ(box.height, 21);
    const int bx = box.width - 19, by = 1;  // the 18 x 19 button
    struct Case {
        int state;
        bool enabled;
        COLORREF separator;  // the button's first column
        COLORREF arrow;
    };
    const COLORREF line = ColorRefOfRgb(0x4EA0D1);
    const Case cases[] = {{0, true, kWhite, ColorRefOfRgb(0x19555F)},
                          {1, true, line, ColorRefOfRgb(0x19555F)},
                          {2, true, line, ColorRefOfRgb(0x19555F)},
                          {0, false, kWhite, ColorRefOfRgb(0x84A5AC)}};
    for (const Case& k : cases) {
        EnableWindow(c, k.enabled);
        PaintWindowWith(c, kRed);
        PaintComboButton(c, nullptr, k.state, true);
        EXPECT_EQ(GetSkinProp(c, skin_prop::kOldState), k.state);
        WindowDC dc = WindowDC::Whole(c);
        auto at = [&](int x, int y) { return GetPixel(dc.Get(), bx + x, by + y) & 0xFFFFFF; };
        // The button covers exactly 18 x 19 at (W - 19, 1).
        EXPECT_EQ(GetPixel(dc.Get(), bx - 1, 5) & 0xFFFFFF, kRed);
        EXPECT_EQ(GetPixel(dc.Get(), bx + 18, 5) & 0xFFFFFF, kRed);
        EXPECT_EQ(GetPixel(dc.Get(), bx + 5, 0) & 0xFFFFFF, kRed);
        EXPECT_EQ(GetPixel(dc.Get(), bx + 5, 20) & 0xFFFFFF, kRed);
        EXPECT_EQ(Hex(at(0, 5)), Hex(k.separator)) << "state " << k.state;
        if (k.state != 0) {
            // The middle column of the background stretched over the button.
            const int srcX = k.state == 1 ? 2 : 6;
            EXPECT_EQ(Hex(at(9, 1)), Hex(Table(SkinImageId::ComboButtonFrames, srcX, 1)));
        }
        // The arrow at (6, 8) inside the button; around it the background.
        for (int y = 6; y < 14; ++y) {
            for (int x = 4; x < 15; ++x) {
                if (InArrow(x - 6, y - 8)) {
                    EXPECT_EQ(Hex(at(x, y)), Hex(k.arrow)) << x << "," << y;
                } else if (k.state == 0) {
                    EXPECT_EQ(Hex(at(x, y)), Hex(kWhite)) << x << "," << y;
                }
            }
        }
    }
    EnableWindow(c, TRUE);
}

TEST_F(ComboTest, SameStateIsSkippedUnlessForced) {
    HWND c = MakeCombo(CBS_DROPDOWNLIST, 0);
    const WindowBox box = GetWindowBox(c);
    PaintComboButton(c, nullptr, 1, true);
    PaintWindowWith(c, kRed);
    PaintComboButton(c, nullptr, 1, false);
    EXPECT_EQ(WindowPixel(c, box.width - 10, box.height / 2), kRed);
    PaintComboButton(c, nullptr, 0, false);
    EXPECT_NE(WindowPixel(c, box.width - 10, box.height / 2), kRed);
    EXPECT_EQ(GetSkinProp(c, skin_prop::kOldState), 0);
}

TEST_F(ComboTest, SimpleComboBoxHasNoArrowButton) {
    HWND c = MakeCombo(CBS_SIMPLE, 0);
    PaintWindowWith(c, kRed);
    PaintComboButton(c, nullptr, 1, true);
    EXPECT_EQ(GetSkinProp(c, skin_prop::kOldState), 0);
    const WindowBox box = GetWindowBox(c);
    EXPECT_EQ(WindowPixel(c, box.width - 10, 5), kRed);
}

TEST_F(ComboTest, DroppedDownListShowsPressed) {
    HWND c = MakeCombo(CBS_DROPDOWNLIST, 0);
    SendMessageW(c, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
    PaintComboButton(c, nullptr, 0, false);
    EXPECT_EQ(GetSkinProp(c, skin_prop::kOldState), 2);
    const WindowBox box = GetWindowBox(c);
    EXPECT_EQ(Hex(WindowPixel(c, box.width - GetSystemMetrics(SM_CXVSCROLL) - 2, 5)),
              Hex(ColorRefOfRgb(0x4EA0D1)));
    SendMessageW(c, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(ComboTest, PaintOfEachStyleFramesTheControl) {
    for (DWORD type : {static_cast<DWORD>(CBS_DROPDOWN), static_cast<DWORD>(CBS_DROPDOWNLIST)}) {
        for (bool enabled : {true, false}) {
            HWND c = MakeCombo(type, 0);
            EnableWindow(c, enabled);
            SetSkinProp(c, skin_prop::kOldState, 1);
            Redraw(c);
            const WindowBox box = GetWindowBox(c);
            const COLORREF frame = enabled ? FrameColor : FrameColorDisabled;
            for (auto [x, y] : {std::pair{0, 0},
                                {box.width - 1, box.height - 1},
                                {0, box.height / 2},
                                {box.width / 2, 0}}) {
                EXPECT_EQ(Hex(WindowPixel(c, x, y)), Hex(frame))
                    << "style " << type << " enabled " << enabled << " at " << x << "," << y;
            }
            // The arrow button in the state last painted, forced.
            EXPECT_EQ(
                Hex(WindowPixel(c, box.width - GetSystemMetrics(SM_CXVSCROLL) - 2, box.height / 2)),
                Hex(ColorRefOfRgb(0x4EA0D1)));
            EXPECT_EQ(GetSkinProp(c, skin_prop::kOldState), 1);
        }
    }
}

// ---- check boxes and option buttons

struct GlyphCase {
    const char* what;
    LRESULT check;
    int state;
    bool enabled;
    COLORREF frame;
    bool whiteInside;  // the pixel inside the frame, (1, 1) of the box
    SkinRect glyph;    // in CheckGlyphs; w == 0 for none
    SkinPoint at;      // in the box
};

TEST_F(SkinPaintersTest, CheckBoxInEveryStateAndCheckState) {
    ASSERT_EQ(GetSystemMetrics(SM_CXMENUCHECK), 13);
    ASSERT_EQ(GetSystemMetrics(SM_CYMENUCHECK), 13);
    using namespace skin_image;
    const GlyphCase cases[] = {
        {"unchecked", BST_UNCHECKED, 0, true, FrameColor, true, {}, {}},
        {"checked", BST_CHECKED, 0, true, FrameColor, true, CheckMark(true), {2, 2}},
        {"indeterminate",
         BST_INDETERMINATE,
         0,
         true,
         FrameColor,
         true,
         IndeterminateSquare(true),
         {3, 3}},
        {"hot", BST_CHECKED, 1, true, FrameColor, false, CheckMark(true), {2, 2}},
        {"pressed", BST_UNCHECKED, 2, true, FrameColorPressed, false, {}, {}},
        {"disabled checked",
         BST_CHECKED,
         2,
         false,
         FrameColorDisabled,
         true,
         CheckMark(false),
         {2, 2}},
        {"disabled indeterminate",
         BST_INDETERMINATE,
         0,
         false,
         FrameColorDisabled,
         true,
         IndeterminateSquare(false),
         {3, 3}},
    };
    // 20 high: the box at top = (20 - 13) / 2 = 3.5, rounded to 4.
    HWND b =
        Make(L"Button", L"Check", BS_AUTO3STATE, 0, 10, 10, 100, 20, SkinControlKind::CheckBox);
    const int top = 4;
    for (const GlyphCase& c : cases) {
        EnableWindow(b, c.enabled);
        SendMessageW(b, BM_SETCHECK, c.check, 0);
        PaintCheckBox(b, c.state, true);
        EXPECT_EQ(GetSkinProp(b, skin_prop::kOldState), c.state);
        WindowDC dc = WindowDC::Whole(b);
        auto at = [&](int x, int y) { return GetPixel(dc.Get(), x, top + y) & 0xFFFFFF; };
        EXPECT_EQ(Hex(at(0, 0)), Hex(c.frame)) << c.what;
        EXPECT_EQ(Hex(at(12, 12)), Hex(c.frame)) << c.what;
        EXPECT_EQ(at(1, 1) == kWhite, c.whiteInside) << c.what << " " << Hex(at(1, 1));
        if (c.glyph.w == 0) continue;
        for (int y = 0; y < c.glyph.h; ++y) {
            for (int x = 0; x < c.glyph.w; ++x) {
                const COLORREF source =
                    Table(SkinImageId::CheckGlyphs, c.glyph.x + x, c.glyph.y + y);
                if (source != KeyColor) {
                    EXPECT_EQ(Hex(at(c.at.x + x, c.at.y + y)), Hex(source))
                        << c.what << " " << x << "," << y;
                } else if (c.whiteInside) {
                    EXPECT_EQ(Hex(at(c.at.x + x, c.at.y + y)), Hex(kWhite))
                        << c.what << " " << x << "," << y;
                }
            }
        }
    }
    EnableWindow(b, TRUE);
}

TEST_F(SkinPaintersTest, CheckBoxSameStateIsSkippedUnlessForced) {
    HWND b =
        Make(L"Button", L"Check", BS_AUTOCHECKBOX, 0, 10, 10, 100, 20, SkinControlKind::CheckBox);
    PaintCheckBox(b, 1, true);
    PaintWindowWith(b, kRed);
    PaintCheckBox(b, 1, false);
    EXPECT_EQ(WindowPixel(b, 0, 4), kRed);
    PaintCheckBox(b, 1, true);
    EXPECT_EQ(WindowPixel(b, 0, 4), FrameColor);
}

TEST_F(SkinPaintersTest, CheckBoxPaintPassesOnThenDrawsTheBoxNormal) {
    HWND b =
        Make(L"Button", L"Check", BS_AUTOCHECKBOX, 0, 10, 10, 100, 20, SkinControlKind::CheckBox);
    SendMessageW(b, BM_SETCHECK, BST_CHECKED, 0);
    SetSkinProp(b, skin_prop::kOldState, 2);
    Redraw(b);
    EXPECT_EQ(GetSkinProp(b, skin_prop::kOldState), 0);
    EXPECT_EQ(Hex(WindowPixel(b, 0, 4)), Hex(FrameColor));
    EXPECT_EQ(Hex(WindowPixel(b, 1, 5)), Hex(kWhite));
    EXPECT_EQ(Hex(WindowPixel(b, 2 + 8, 4 + 2)), Hex(Table(SkinImageId::CheckGlyphs, 8, 0)));
    // The caption is still the control's own.
    WindowDC dc = WindowDC::Whole(b);
    EXPECT_GT(CountColor(dc.Get(), 16, 0, 100, 20, kBlack), 5);
}

TEST_F(SkinPaintersTest, OptionButtonKeepsTheFormAroundItsCircle) {
    HWND b = Make(L"Button", L"Option", BS_AUTORADIOBUTTON, 0, 10, 10, 100, 20,
                  SkinControlKind::OptionButton);
    const int top = 4;
    struct Case {
        int state;
        bool enabled;
        bool checked;
        int frame;  // OptionFrames circle
    };
    const Case cases[] = {{0, true, false, 0},
                          {1, true, true, 1},
                          {2, true, true, 2},
                          {0, false, true, 3},
                          {2, false, false, 3}};
    for (const Case& c : cases) {
        EnableWindow(b, c.enabled);
        SendMessageW(b, BM_SETCHECK, c.checked ? BST_CHECKED : BST_UNCHECKED, 0);
        PaintWindowWith(b, kFormColor);
        PaintOptionButton(b, c.state, true);
        WindowDC dc = WindowDC::Whole(b);
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 13; ++x) {
                COLORREF expected = Table(SkinImageId::OptionFrames, x, 13 * c.frame + y);
                if (expected == KeyColor) expected = kFormColor;
                const SkinRect dot = skin_image::OptionDot(c.enabled);
                // The dot at (4, 4 + top) of the control.
                if (c.checked && x >= 4 && x < 9 && y >= 4 && y < 9) {
                    const COLORREF d =
                        Table(SkinImageId::CheckGlyphs, dot.x + x - 4, dot.y + y - 4);
                    if (d != KeyColor) expected = d;
                }
                ASSERT_EQ(Hex(GetPixel(dc.Get(), x, top + y) & 0xFFFFFF), Hex(expected))
                    << "state " << c.state << " enabled " << c.enabled << " at " << x << "," << y;
            }
        }
    }
    EnableWindow(b, TRUE);
}

TEST_F(SkinPaintersTest, OptionButtonPaintOnAColouredForm) {
    HWND b = Make(L"Button", L"Option", BS_AUTORADIOBUTTON, 0, 10, 10, 100, 20,
                  SkinControlKind::OptionButton);
    SendMessageW(b, BM_SETCHECK, BST_CHECKED, 0);
    SetSkinProp(b, skin_prop::kOldState, 1);
    Redraw(b);
    EXPECT_EQ(GetSkinProp(b, skin_prop::kOldState), 0);
    const int top = 4;
    EXPECT_EQ(Hex(WindowPixel(b, 0, top)), Hex(kFormColor));
    EXPECT_EQ(Hex(WindowPixel(b, 12, top + 12)), Hex(kFormColor));
    EXPECT_EQ(Hex(WindowPixel(b, 6, top)), Hex(Table(SkinImageId::OptionFrames, 6, 0)));
    EXPECT_EQ(Hex(WindowPixel(b, 6, top + 6)), Hex(Table(SkinImageId::CheckGlyphs, 4, 20)));
}

// ---- glyphs at the screen's resolution

// The glyphs' sizes on the screens the program meets most: 1, 1.5 and 2 times
// the bitmaps at 96, 144 and 192 dpi (tests/e2e/dpi_glyphs.sh runs these
// tests at the two higher ones).
struct GlyphSizes {
    int dpi;
    SkinRect mark, square, dot, arrow;  // w x h only
};
constexpr GlyphSizes kGlyphSizes[] = {
    {96, {0, 0, 9, 8}, {0, 0, 7, 7}, {0, 0, 5, 5}, {0, 0, 7, 4}},
    {144, {0, 0, 14, 12}, {0, 0, 10, 10}, {0, 0, 8, 8}, {0, 0, 10, 6}},
    {192, {0, 0, 18, 16}, {0, 0, 14, 14}, {0, 0, 10, 10}, {0, 0, 14, 8}},
};

class GlyphsAtTheScreensResolution : public SkinPaintersTest {
  protected:
    static void SetUpTestSuite() {
        // As the program's manifest says of it: the screen's own resolution.
        SetProcessDPIAware();
        SkinPaintersTest::SetUpTestSuite();
    }
    void SetUp() override {
        SkinPaintersTest::SetUp();
        dpi_ = ScreenDpi();
        if (const char* expected = std::getenv("TESMORA_EXPECT_DPI")) {
            ASSERT_EQ(dpi_.y, std::atoi(expected)) << "the prefix did not take the resolution";
        }
        ASSERT_EQ(dpi_.x, dpi_.y);
    }
    // The sizes the glyphs must have here, when this resolution is one of
    // the table's.
    void ExpectSize(SkinRect drawn, SkinRect GlyphSizes::*which, const char* what) const {
        for (const GlyphSizes& sizes : kGlyphSizes) {
            if (sizes.dpi != dpi_.y) continue;
            EXPECT_EQ(drawn.w, (sizes.*which).w) << what << " at " << dpi_.y << " dpi";
            EXPECT_EQ(drawn.h, (sizes.*which).h) << what << " at " << dpi_.y << " dpi";
        }
    }
    // Every pixel of a window's area at (ox, oy) of w x h: the glyph (drawn
    // at `at`, relative to the area) where it is not transparent, else the
    // background, or anything when the background is not given.
    static int CountWrong(HWND hwnd, int ox, int oy, int w, int h, SkinRect at, SkinImageId image,
                          SkinRect glyph, std::optional<COLORREF> background) {
        WindowDC dc = WindowDC::Whole(hwnd);
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const COLORREF shown = GetPixel(dc.Get(), ox + x, oy + y) & 0xFFFFFF;
                const COLORREF g = ScaledGlyphPixel(image, glyph, at.w, at.h, x - at.x, y - at.y);
                if (g != KeyColor) {
                    wrong += shown != g;
                } else if (background) {
                    wrong += shown != *background;
                }
            }
        }
        return wrong;
    }
    SkinDpi dpi_;
};

TEST_F(GlyphsAtTheScreensResolution, CheckMarkAndSquareFillTheirScaledPlaceInTheBox) {
    const int cx = GetSystemMetrics(SM_CXMENUCHECK), cy = GetSystemMetrics(SM_CYMENUCHECK);
    HWND b =
        Make(L"Button", L"Check", BS_AUTO3STATE, 0, 10, 10, 200, cy + 9, SkinControlKind::CheckBox);
    const CheckBoxLayout layout = CheckBoxLayoutOf(cx, cy, GetWindowBox(b).height, dpi_);
    ExpectSize(layout.checkMark, &GlyphSizes::mark, "check mark");
    ExpectSize(layout.indeterminate, &GlyphSizes::square, "square");
    for (const bool enabled : {true, false}) {
        for (const LRESULT check : {BST_CHECKED, BST_INDETERMINATE}) {
            SCOPED_TRACE(std::string(check == BST_CHECKED ? "check mark" : "square") +
                         (enabled ? "" : ", disabled"));
            EnableWindow(b, enabled);
            SendMessageW(b, BM_SETCHECK, check, 0);
            PaintCheckBox(b, 0, true);
            const SkinRect at = check == BST_CHECKED ? layout.checkMark : layout.indeterminate;
            const SkinRect glyph = check == BST_CHECKED ? skin_image::CheckMark(enabled)
                                                        : skin_image::IndeterminateSquare(enabled);
            // Inside the frame: the glyph, white around it.
            const SkinRect inner{at.x - 1, at.y - 1, at.w, at.h};
            EXPECT_EQ(CountWrong(b, 1, layout.top + 1, cx - 2, cy - 2, inner,
                                 SkinImageId::CheckGlyphs, glyph, kWhite),
                      0);
        }
    }
    EnableWindow(b, TRUE);
}

TEST_F(GlyphsAtTheScreensResolution, OptionDotFillsItsScaledPlaceInTheCircle) {
    const int cx = GetSystemMetrics(SM_CXMENUCHECK), cy = GetSystemMetrics(SM_CYMENUCHECK);
    HWND b = Make(L"Button", L"Option", BS_AUTORADIOBUTTON, 0, 10, 10, 200, cy + 9,
                  SkinControlKind::OptionButton);
    const CheckBoxLayout layout = CheckBoxLayoutOf(cx, cy, GetWindowBox(b).height, dpi_);
    ExpectSize(layout.optionDot, &GlyphSizes::dot, "option dot");
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        EnableWindow(b, enabled);
        auto paint = [&](LRESULT check) {
            SendMessageW(b, BM_SETCHECK, check, 0);
            PaintWindowWith(b, kFormColor);
            PaintOptionButton(b, 0, true);
            std::vector<COLORREF> pixels;
            WindowDC dc = WindowDC::Whole(b);
            for (int y = 0; y < cy; ++y)
                for (int x = 0; x < cx; ++x)
                    pixels.push_back(GetPixel(dc.Get(), x, layout.top + y) & 0xFFFFFF);
            return pixels;
        };
        const std::vector<COLORREF> empty = paint(BST_UNCHECKED);
        const std::vector<COLORREF> dotted = paint(BST_CHECKED);
        // The dot, whole, where the layout puts it; nothing else changes.
        const SkinRect dot = layout.optionDot;
        EXPECT_EQ(
            CountWrong(b, dot.x, dot.y, dot.w, dot.h, {0, 0, dot.w, dot.h},
                       SkinImageId::CheckGlyphs, skin_image::OptionDot(enabled), std::nullopt),
            0);
        for (int y = 0; y < cy; ++y) {
            for (int x = 0; x < cx; ++x) {
                const bool inDot = x >= dot.x && x < dot.x + dot.w && y + layout.top >= dot.y &&
                                   y + layout.top < dot.y + dot.h;
                if (!inDot) {
                    EXPECT_EQ(empty[y * cx + x], dotted[y * cx + x]) << x << "," << y;
                }
            }
        }
    }
    EnableWindow(b, TRUE);
}

TEST_F(GlyphsAtTheScreensResolution, ComboArrowFillsItsScaledPlaceInTheButton) {
    HWND c = Make(L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL, 0, 10, 10, 240, 200,
                  SkinControlKind::ComboBox);
    const WindowBox box = GetWindowBox(c);
    const ComboButtonLayout layout =
        ComboButtonLayoutOf(box.width, box.height, GetSystemMetrics(SM_CXVSCROLL), dpi_);
    ExpectSize(layout.arrow, &GlyphSizes::arrow, "arrow");
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        EnableWindow(c, enabled);
        PaintComboButton(c, nullptr, 0, true);
        // The Normal button is white around the arrow.
        EXPECT_EQ(CountWrong(c, layout.button.x, layout.button.y, layout.button.w, layout.button.h,
                             layout.arrow, SkinImageId::ComboButtonFrames,
                             skin_image::ComboArrow(enabled), kWhite),
                  0);
    }
    EnableWindow(c, TRUE);
}

// ---- headers

class HeaderTest : public SkinPaintersTest {
  protected:
    HWND MakeHeader() {
        HWND h = Make(WC_HEADERW, L"", HDS_HORZ | HDS_BUTTONS, 0, 10, 10, 400, 24,
                      SkinControlKind::Header);
        const wchar_t* names[] = {L"名称", L"地址", L"状态"};
        for (int i = 0; i < 3; ++i) {
            HDITEMW item{};
            item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
            item.pszText = const_cast<wchar_t*>(names[i]);
            item.cxy = 100;
            item.fmt = HDF_LEFT | HDF_STRING;
            SendMessageW(h, HDM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        }
        return h;
    }
};

TEST_F(HeaderTest, EachItemInItsStatePressedWinningOverHot) {
    HWND h = MakeHeader();
    const int H = GetWindowBox(h).height;
    // Each item as PaintHeaderItem draws it alone in each state.
    Surface states[3];
    for (int s = 0; s < 3; ++s) {
        states[s] = CreateSurface(400, H);
        for (int i = 0; i < 3; ++i) PaintHeaderItem(h, states[s].Dc(), i, s);
    }
    struct Case {
        int pressed, hot;
        int expected[3];
    };
    const Case cases[] = {
        {1, 1, {0, 2, 0}}, {0, 2, {2, 0, 1}}, {-1, -1, {0, 0, 0}}, {-1, 2, {0, 0, 1}}};
    for (const Case& c : cases) {
        SetSkinProp(h, skin_prop::kHdIndex, c.pressed);
        SetSkinProp(h, skin_prop::kHmIndex, c.hot);
        Redraw(h);
        WindowDC dc = WindowDC::Whole(h);
        for (int i = 0; i < 3; ++i) {
            int differing = 0;
            for (int y = 0; y < H; ++y) {
                for (int x = 100 * i; x < 100 * (i + 1); ++x) {
                    differing += (GetPixel(dc.Get(), x, y) & 0xFFFFFF) !=
                                 (GetPixel(states[c.expected[i]].Dc(), x, y) & 0xFFFFFF);
                }
            }
            EXPECT_EQ(differing, 0) << "pressed " << c.pressed << " hot " << c.hot << " item " << i;
        }
        // Past the last item, the Normal item's middle column.
        EXPECT_EQ(Hex(GetPixel(dc.Get(), 350, 0) & 0xFFFFFF),
                  Hex(Table(SkinImageId::HeaderFrames, 1, 0)));
    }
    // The three looks differ from one another.
    EXPECT_NE(GetPixel(states[0].Dc(), 100, 10), GetPixel(states[1].Dc(), 100, 10));
    EXPECT_NE(GetPixel(states[1].Dc(), 100, 10), GetPixel(states[2].Dc(), 100, 10));
    // Item text in black.
    EXPECT_GT(CountColor(states[0].Dc(), 0, 0, 100, H, kBlack), 10);
}

TEST_F(HeaderTest, ItemPainterIgnoresIndexesThatAreNotItems) {
    HWND h = MakeHeader();
    for (int index : {-1, 3, 50}) {
        PaintWindowWith(h, kRed);
        PaintHeaderItem(h, nullptr, index, 1);
        WindowDC dc = WindowDC::Whole(h);
        EXPECT_EQ(CountColor(dc.Get(), 0, 0, 400, 24, kRed), 400 * 24) << index;
    }
    PaintHeaderItem(h, nullptr, 1, 1);
    EXPECT_EQ(Hex(WindowPixel(h, 100, 10)), Hex(Table(SkinImageId::HeaderFrames, 3, 10)));
}

// ---- progress bars

TEST_F(SkinPaintersTest, ProgressBarFills) {
    struct Case {
        DWORD style;
        int cw, ch, position;
        int filledFrom, filledTo;  // along the bar, client coordinates; from == to: none
        const char* what;
    };
    const Case cases[] = {
        {0, 200, 16, 15000, 0, 100, "15000 of 200 wide"},
        {PBS_SMOOTH, 200, 16, 15000, 0, 100, "smooth"},
        {0, 200, 16, 0, 0, 0, "nothing at 0"},
        {PBS_VERTICAL, 20, 40, 7500, 30, 40, "vertical 7500 of 40 high: the bottom 10"},
        {PBS_VERTICAL | PBS_SMOOTH, 20, 40, 7500, 30, 40, "vertical smooth"},
    };
    for (const Case& c : cases) {
        HWND p = Make(PROGRESS_CLASSW, L"", c.style | WS_BORDER, 0, 10, 10, c.cw + 2, c.ch + 2,
                      SkinControlKind::ProgressBar);
        SendMessageW(p, PBM_SETRANGE32, 0, 30000);
        SendMessageW(p, PBM_SETPOS, c.position, 0);
        Redraw(p);
        RECT client;
        GetClientRect(p, &client);
        ASSERT_EQ(client.right, c.cw);
        ASSERT_EQ(client.bottom, c.ch);
        const bool vertical = c.style & PBS_VERTICAL;
        const int length = vertical ? c.ch : c.cw;
        for (int i = 0; i < length; ++i) {
            const bool filled = i >= c.filledFrom && i < c.filledTo;
            const int x = vertical ? c.cw / 2 : i, y = vertical ? i : c.ch / 2;
            ASSERT_EQ(Hex(ClientPixel(p, x, y)), Hex(filled ? ProgressColor : kWhite))
                << c.what << " at " << i;
        }
        // The frame in FrameColor around it.
        EXPECT_EQ(Hex(WindowPixel(p, 0, 0)), Hex(FrameColor)) << c.what;
        EXPECT_EQ(Hex(WindowPixel(p, c.cw + 1, c.ch + 1)), Hex(FrameColor)) << c.what;
        DestroyWindow(p);
        windows_.pop_back();
    }
}

TEST_F(SkinPaintersTest, ProgressFrameAloneAgreesWithTheFill) {
    HWND p =
        Make(PROGRESS_CLASSW, L"", WS_BORDER, 0, 10, 10, 202, 18, SkinControlKind::ProgressBar);
    SendMessageW(p, PBM_SETRANGE32, 0, 30000);
    SendMessageW(p, PBM_SETPOS, 15000, 0);
    Redraw(p);
    PaintWindowWith(p, kRed);
    EXPECT_EQ(SendMessageW(p, WM_NCPAINT, 1, 0), 0);
    EXPECT_EQ(Hex(WindowPixel(p, 0, 0)), Hex(FrameColor));
    EXPECT_EQ(Hex(WindowPixel(p, 1 + 99, 9)), Hex(ProgressColor));
    EXPECT_EQ(Hex(WindowPixel(p, 1 + 100, 9)), Hex(kWhite));
}

// ---- flat borders and frames

TEST_F(SkinPaintersTest, TextBoxSunkenEdgeBecomesFlat) {
    for (bool enabled : {true, false}) {
        HWND e = Make(L"Edit", L"qvod", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 10, 10, 150, 24,
                      SkinControlKind::Other);
        EnableWindow(e, enabled);
        ASSERT_EQ(GetBorderSize(e), (BorderSize{2, 2}));
        Redraw(e);
        // The client paint, which follows, covers the client's first column
        // and row with its own background: look at the frame alone.
        SendMessageW(e, WM_NCPAINT, 1, 0);
        const int W = 150, H = 24;
        const COLORREF outer = enabled ? FrameColor : FrameColorDisabled;
        WindowDC dc = WindowDC::Whole(e);
        auto at = [&](int x, int y) { return GetPixel(dc.Get(), x, y) & 0xFFFFFF; };
        // The outer ring.
        for (int x = 0; x < W; ++x) {
            ASSERT_EQ(Hex(at(x, 0)), Hex(outer)) << x;
            ASSERT_EQ(Hex(at(x, H - 1)), Hex(outer)) << x;
        }
        for (int y = 0; y < H; ++y) {
            ASSERT_EQ(Hex(at(0, y)), Hex(outer)) << y;
            ASSERT_EQ(Hex(at(W - 1, y)), Hex(outer)) << y;
        }
        // The first inner frame: the rest of the border on all four sides,
        // in the client's background colour (white for a fresh context).
        for (int x = 1; x < W - 1; ++x) {
            ASSERT_EQ(Hex(at(x, 1)), Hex(kWhite)) << x;
            ASSERT_EQ(Hex(at(x, H - 2)), Hex(kWhite)) << x;
        }
        for (int y = 1; y < H - 1; ++y) {
            ASSERT_EQ(Hex(at(1, y)), Hex(kWhite)) << y;
            ASSERT_EQ(Hex(at(W - 2, y)), Hex(kWhite)) << y;
        }
        // The second: left and top on the client's first column and row.
        for (int y = 2; y < H - 2; ++y) ASSERT_EQ(Hex(at(2, y)), Hex(kWhite)) << y;
        for (int x = 2; x < W - 2; x += 7) ASSERT_EQ(Hex(at(x, 2)), Hex(kWhite)) << x;
        DestroyWindow(e);
        windows_.pop_back();
    }
}

TEST_F(SkinPaintersTest, FramesByKind) {
    struct Case {
        const wchar_t* cls;
        DWORD style, exStyle;
        SkinControlKind kind;
        bool framed;      // FrameColor at (0, 0)
        bool whiteInner;  // white at (1, 1)
        const char* what;
    };
    const Case cases[] = {
        {L"ListBox", 0, 0, SkinControlKind::DropList, true, true, "drop list"},
        {L"ListBox", 0, WS_EX_CLIENTEDGE, SkinControlKind::DataList, true, true, "data list"},
        {L"Static", WS_BORDER, 0, SkinControlKind::Grid, true, false, "grid with a border"},
        {L"Static", 0, 0, SkinControlKind::Grid, false, false, "grid without"},
        {L"Static", WS_BORDER, 0, SkinControlKind::Other, false, false, "other"},
        {L"Static", WS_BORDER, 0, SkinControlKind::Form, false, false, "form"},
        {L"ListBox", 0, WS_EX_CLIENTEDGE, SkinControlKind::Other, true, true, "client edge"},
    };
    for (const Case& c : cases) {
        HWND w = Make(c.cls, L"x", c.style, c.exStyle, 10, 10, 120, 60, c.kind);
        Redraw(w);
        EXPECT_EQ(WindowPixel(w, 0, 0) == FrameColor, c.framed) << c.what;
        const WindowBox box = GetWindowBox(w);
        EXPECT_EQ(WindowPixel(w, box.width - 1, box.height - 1) == FrameColor, c.framed) << c.what;
        if (c.whiteInner) {
            EXPECT_EQ(Hex(WindowPixel(w, 1, 1)), Hex(kWhite)) << c.what;
        }
        DestroyWindow(w);
        windows_.pop_back();
    }
}

TEST_F(SkinPaintersTest, DataListNonClientPaintIsTheControlsOwn) {
    HWND data =
        Make(L"ListBox", L"", 0, WS_EX_CLIENTEDGE, 10, 10, 120, 60, SkinControlKind::DataList);
    HWND other =
        Make(L"ListBox", L"", 0, WS_EX_CLIENTEDGE, 150, 10, 120, 60, SkinControlKind::Other);
    Redraw(data);
    Redraw(other);
    SendMessageW(data, WM_NCPAINT, 1, 0);
    SendMessageW(other, WM_NCPAINT, 1, 0);
    // The sunken edge stays on the data list, the other list gets the flat one.
    EXPECT_NE(WindowPixel(data, 1, 1), kWhite);
    EXPECT_EQ(WindowPixel(other, 1, 1), kWhite);
}

// ---- nothing left behind

TEST_F(SkinPaintersTest, PaintersLeaveNoGdiObjectBehind) {
    HWND button = MakePushButton(10, 10, L"下载");
    HWND combo = Make(L"ComboBox", L"", CBS_DROPDOWN | WS_VSCROLL, 0, 100, 10, 120, 200,
                      SkinControlKind::ComboBox);
    HWND list = Make(L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL, 0, 230, 10, 120, 200,
                     SkinControlKind::DriveList);
    HWND check =
        Make(L"Button", L"Check", BS_AUTOCHECKBOX, 0, 10, 50, 100, 20, SkinControlKind::CheckBox);
    HWND option = Make(L"Button", L"Option", BS_AUTORADIOBUTTON, 0, 120, 50, 100, 20,
                       SkinControlKind::OptionButton);
    HWND header = Make(WC_HEADERW, L"", HDS_HORZ, 0, 10, 80, 300, 24, SkinControlKind::Header);
    HDITEMW item{};
    item.mask = HDI_TEXT | HDI_WIDTH;
    item.pszText = const_cast<wchar_t*>(L"名称");
    item.cxy = 100;
    SendMessageW(header, HDM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    HWND progress =
        Make(PROGRESS_CLASSW, L"", WS_BORDER, 0, 10, 110, 200, 18, SkinControlKind::ProgressBar);
    SendMessageW(progress, PBM_SETRANGE32, 0, 30000);
    SendMessageW(progress, PBM_SETPOS, 12000, 0);
    HWND edit = Make(L"Edit", L"x", 0, WS_EX_CLIENTEDGE, 10, 140, 100, 24, SkinControlKind::Other);
    HWND drop = Make(L"ListBox", L"", 0, 0, 120, 140, 100, 40, SkinControlKind::DropList);

    auto everything = [&] {
        RenderButtonFaces(button);
        for (int s = 0; s < 4; ++s) {
            SetSkinProp(button, skin_prop::kOldState, s);
            SetSkinProp(button, skin_prop::kAlphaLevel, 100);
            PaintButton(button);
            PaintComboButton(combo, nullptr, s, true);
            PaintComboButton(list, nullptr, s, true);
            PaintCheckBox(check, s, true);
            PaintOptionButton(option, s, true);
            PaintHeaderItem(header, nullptr, 0, s);
        }
        PaintFlatBorder(edit);
        for (HWND w : windows_) Redraw(w);
        (void)drop;
    };
    everything();  // first use creates what GDI keeps for the process
    const int before = CountGdiObjects();
    for (int i = 0; i < 5; ++i) everything();
    EXPECT_EQ(CountGdiObjects(), before);
}

}  // namespace
}  // namespace tesmora
