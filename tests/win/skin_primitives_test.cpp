// The skin's GDI primitives on memory surfaces and real windows: the owners
// of GDI objects, fills and frames, the nine-grid and colour-keyed copies,
// and the measuring helpers. Pixels are read back with GetPixel.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "skin/SkinImages.h"
#include "skin/SkinImages_win.h"
#include "skin/SkinPrimitives_win.h"
#include "win_test_util.h"

using tesmora::testing::CountGdiObjects;
using tesmora::testing::Hex;

namespace tesmora {
namespace {

// GetPixel returns CLR_INVALID (0xFFFFFFFF) for a point outside the surface, and the mask would
// turn that into the value of kWhite. Callers therefore pass only coordinates that lie on the
// surface.
COLORREF Px(HDC dc, int x, int y) { return GetPixel(dc, x, y) & 0xFFFFFF; }

// Gives the expected colour straight from the image data, so drawn pixels read with Px are
// compared with a value that went through no GDI copy.
COLORREF Table(SkinImageId id, int x, int y) { return SkinImagePixel(id, x, y); }

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kGreen = RGB(0, 160, 0);

Surface FilledSurface(int w, int h, COLORREF color) {
    Surface s = CreateSurface(w, h);
    FillSolid(s.Dc(), 0, 0, w, h, color);
    return s;
}

// The leak tests below rely on CountGdiObjects noticing a single object, so this one checks that
// creating and deleting one brush moves the count by exactly one each way.
TEST(GdiLeakCheck, SeesOneBrush) {
    const int before = CountGdiObjects();
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(CountGdiObjects(), before + 1);
    DeleteObject(brush);
    EXPECT_EQ(CountGdiObjects(), before);
}

TEST(GdiWrappers, GdiObjectDeletesAndMoves) {
    // A copy of the bare handle is kept outside the block so that it can still be queried after
    // the owner is gone. GetObjectType returns 0 for a handle that no longer names an object.
    HBRUSH raw = nullptr;
    {
        UniqueBrush brush(CreateSolidBrush(RGB(1, 2, 3)));
        raw = brush.Get();
        EXPECT_EQ(GetObjectType(raw), static_cast<DWORD>(OBJ_BRUSH));
        // The move has to hand over the same handle and leave the source empty. If both kept it,
        // the brush would be deleted twice at the end of the block.
        UniqueBrush moved(std::move(brush));
        EXPECT_FALSE(brush);
        EXPECT_EQ(moved.Get(), raw);
        EXPECT_EQ(GetObjectType(raw), static_cast<DWORD>(OBJ_BRUSH));
    }
    EXPECT_EQ(GetObjectType(raw), 0u);
}

TEST(GdiWrappers, OwnedDCDeletes) {
    HDC raw = nullptr;
    {
        OwnedDC display = CreateDisplayDC();
        ASSERT_TRUE(display);
        // A memory context is made here because GetObjectType reports it as OBJ_MEMDC, which tells
        // it apart from the display context it is compatible with.
        OwnedDC memory(CreateCompatibleDC(display.Get()));
        raw = memory.Get();
        EXPECT_EQ(GetObjectType(raw), static_cast<DWORD>(OBJ_MEMDC));
    }
    EXPECT_EQ(GetObjectType(raw), 0u);
}

TEST(GdiWrappers, SurfaceOwnsContextAndBitmap) {
    // Both handles are remembered because deleting a memory context does not delete the bitmap
    // selected into it. Each needs its own check after the block.
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    {
        Surface s = CreateSurface(5, 4);
        ASSERT_TRUE(s);
        dc = s.Dc();
        bitmap = s.Bitmap();
        BITMAP info{};
        ASSERT_TRUE(GetObjectW(bitmap, sizeof info, &info));
        EXPECT_EQ(info.bmWidth, 5);
        EXPECT_EQ(info.bmHeight, 4);
        // The bitmap must be the one currently selected, otherwise drawing through Dc() would not
        // reach it.
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), bitmap);
        Surface moved = std::move(s);
        EXPECT_FALSE(s);
        EXPECT_EQ(moved.Dc(), dc);
    }
    EXPECT_EQ(GetObjectType(dc), 0u);
    EXPECT_EQ(GetObjectType(bitmap), 0u);
}

TEST(GdiWrappers, SelectionsAreUndone) {
    Surface s = CreateSurface(4, 4);
    // The brush and palette are declared outside the inner block, so they outlive the selections.
    // The old objects are back in the context before these two are deleted.
    UniqueBrush brush(CreateSolidBrush(RGB(9, 9, 9)));
    UniquePalette palette(CreateHalftonePalette(s.Dc()));
    const HGDIOBJ oldBrush = GetCurrentObject(s.Dc(), OBJ_BRUSH);
    const HGDIOBJ oldPalette = GetCurrentObject(s.Dc(), OBJ_PAL);
    {
        SelectedObject selection(s.Dc(), brush.Get());
        SelectedPalette paletteSelection(s.Dc(), palette.Get(), true);
        EXPECT_EQ(GetCurrentObject(s.Dc(), OBJ_BRUSH), brush.Get());
        EXPECT_EQ(GetCurrentObject(s.Dc(), OBJ_PAL), palette.Get());
    }
    EXPECT_EQ(GetCurrentObject(s.Dc(), OBJ_BRUSH), oldBrush);
    EXPECT_EQ(GetCurrentObject(s.Dc(), OBJ_PAL), oldPalette);
}

// One visible window for the suite: showing and destroying top-level windows
// is slow under Wine without a window manager.
class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        hwnd_ = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    static void TearDownTestSuite() { DestroyWindow(hwnd_); }
    // The check sits here rather than in SetUpTestSuite because a fatal failure in SetUp keeps
    // that test's body from running with a null window.
    void SetUp() override { ASSERT_NE(hwnd_, nullptr) << "no window: is there a display?"; }
    // Static because googletest builds a new fixture object for each test, while the window has to
    // last for the whole suite.
    static HWND hwnd_;
};
HWND WindowTest::hwnd_ = nullptr;

TEST_F(WindowTest, WindowDCAndPaintContextAreGivenBack) {
    // Delivers any pending paint message now, before the starting count is taken.
    UpdateWindow(hwnd_);
    const int before = CountGdiObjects();
    // Both contexts are released at the end of each iteration, so a context that was not given
    // back would have twenty chances to show in the count.
    for (int i = 0; i < 20; ++i) {
        WindowDC whole = WindowDC::Whole(hwnd_);
        WindowDC client = WindowDC::Client(hwnd_);
        EXPECT_TRUE(whole);
        EXPECT_TRUE(client);
    }
    EXPECT_EQ(CountGdiObjects(), before);

    InvalidateRect(hwnd_, nullptr, FALSE);
    // The window must have an update region at this point, or the final check would pass without
    // PaintContext having done anything.
    ASSERT_TRUE(GetUpdateRect(hwnd_, nullptr, FALSE));
    {
        PaintContext paint(hwnd_);
        EXPECT_NE(paint.Get(), nullptr);
    }
    // EndPaint validated the window.
    EXPECT_FALSE(GetUpdateRect(hwnd_, nullptr, FALSE));
}

// Covers zero in either dimension and a negative width, with 1 x 1 as the smallest size that must
// still succeed.
TEST(CreateSurface, NonPositiveSizesGiveTheNullSurface) {
    EXPECT_FALSE(CreateSurface(0, 5));
    EXPECT_FALSE(CreateSurface(5, 0));
    EXPECT_FALSE(CreateSurface(-1, 5));
    EXPECT_TRUE(CreateSurface(1, 1));
}

TEST(FillAndFrame, RightAndBottomExclusive) {
    Surface s = FilledSurface(10, 8, kWhite);
    // Position 2,2 with size 3 x 2 covers x 2 to 4 and y 2 to 3. So 4,3 is the last filled pixel,
    // while 5,2 and 2,4 are the first ones past the right and bottom.
    FillSolid(s.Dc(), 2, 2, 3, 2, RGB(255, 0, 0));
    EXPECT_EQ(Px(s.Dc(), 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(Px(s.Dc(), 4, 3), RGB(255, 0, 0));
    EXPECT_EQ(Px(s.Dc(), 5, 2), kWhite);
    EXPECT_EQ(Px(s.Dc(), 2, 4), kWhite);

    // Position 1,1 with size 8 x 6 puts the frame on columns 1 and 8 and rows 1 and 6. The red
    // fill starts at 2,2, directly inside it, so a frame thicker than one pixel would overwrite
    // it.
    FrameSolid(s.Dc(), 1, 1, 8, 6, RGB(0, 0, 255));
    for (auto [x, y] : {std::pair{1, 1}, {8, 1}, {1, 6}, {8, 6}, {4, 1}, {1, 4}}) {
        EXPECT_EQ(Px(s.Dc(), x, y), RGB(0, 0, 255)) << x << "," << y;
    }
    EXPECT_EQ(Px(s.Dc(), 0, 0), kWhite);
    EXPECT_EQ(Px(s.Dc(), 9, 7), kWhite);
    EXPECT_EQ(Px(s.Dc(), 2, 2), RGB(255, 0, 0));  // inside untouched
    // A null context is simply nothing.
    FillSolid(nullptr, 0, 0, 5, 5, kWhite);
    FrameSolid(nullptr, 0, 0, 5, 5, kWhite);
}

TEST(DrawFocusFrame, DotsOnTheEdgeOnly) {
    Surface s = FilledSurface(20, 10, kWhite);
    DrawFocusFrame(s.Dc(), 2, 2, 16, 6);
    int changedOnEdge = 0;
    // The top edge is x 2 to 17, 16 pixels in row 2. Only some of them change in a dotted line, so
    // the test asks for more than 4 and does not fix the pattern.
    for (int x = 2; x < 18; ++x) changedOnEdge += Px(s.Dc(), x, 2) != kWhite;
    EXPECT_GT(changedOnEdge, 4);
    // Row 4 is inside the frame. Columns 2 and 17 are left out because they belong to the left and
    // right edges.
    for (int x = 3; x < 17; ++x) EXPECT_EQ(Px(s.Dc(), x, 4), kWhite) << x;
    EXPECT_EQ(Px(s.Dc(), 1, 1), kWhite);
}

TEST(DrawTextIn, CentredInsideItsRectangle) {
    Surface s = FilledSurface(120, 30, kWhite);
    SetBkMode(s.Dc(), TRANSPARENT);
    SetTextColor(s.Dc(), RGB(0, 0, 0));
    const int height = DrawTextIn(s.Dc(), L"下载 qvod", 10, 5, 100, 20, kSkinTextFlags);
    EXPECT_GT(height, 0);
    int inside = 0, outside = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 120; ++x) {
            // The rectangle at 10,5 with size 100 x 20 covers x 10 to 109 and y 5 to 24. Any pixel
            // that is not white counts as text, and none may fall outside.
            const bool in = x >= 10 && x < 110 && y >= 5 && y < 25;
            if (Px(s.Dc(), x, y) != kWhite) (in ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
}

// The Normal face (borders 3) into 75 x 25: corners unchanged, edges and
// centre stretched from the frame's middle column and rows 3 to 17.
TEST(DrawNineGrid, NormalButtonFrameInto75By25) {
    Surface frames = CreateSkinImageSurface(SkinImageId::ButtonFrames);
    Surface dest = FilledSurface(75, 25, kGreen);
    // With borders of 3, the 7 x 21 source leaves one middle column (3) and 15 middle rows (3 to
    // 17). They have to fill 69 columns (3 to 71) and 19 rows (3 to 21) of the destination.
    ASSERT_EQ(DrawNineGrid(dest.Dc(), 0, 0, 75, 25, frames.Dc(), 0, 0, 7, 21, 3, 3, 3, 3), 1);
    const SkinImageId B = SkinImageId::ButtonFrames;
    // Maps a destination column to its source column: 0 to 2 stay, 3 to 71 all come from column 3,
    // and 72 to 74 become 4 to 6.
    auto sourceColumn = [](int x) { return x < 3 ? x : x >= 72 ? x - 68 : 3; };
    // Rows 0-2 and 22-24 come unscaled from rows 0-2 and 18-20.
    for (int y : {0, 1, 2, 22, 23, 24}) {
        const int sy = y < 3 ? y : y - 4;
        for (int x = 0; x < 75; ++x) {
            EXPECT_EQ(Hex(Px(dest.Dc(), x, y)), Hex(Table(B, sourceColumn(x), sy)))
                << x << "," << y;
        }
    }
    // Rows 3-21 each repeat one of the source rows 3-17, in order, all of
    // them used, the first and last at the ends.
    int previous = 3;
    std::vector<bool> used(21, false);
    for (int y = 3; y <= 21; ++y) {
        int sy = -1;
        // Starting at the previous match keeps the rows in order. The search stays on a row while
        // its colour still matches, so two neighbouring source rows of equal colour would leave
        // the second marked unused.
        for (int candidate = previous; candidate <= 17 && sy < 0; ++candidate) {
            // Column 37 lies in the stretched middle, so it is compared with source column 3. The
            // loop further down then checks the full row against the source row found here.
            if (Px(dest.Dc(), 37, y) == Table(B, 3, candidate)) sy = candidate;
        }
        // Fatal, because sy is used as an index into used below and must not be -1.
        ASSERT_GE(sy, 0) << "row " << y << " is no source row";
        if (y == 3) {
            EXPECT_EQ(sy, 3);
        }
        if (y == 21) {
            EXPECT_EQ(sy, 17);
        }
        used[sy] = true;
        previous = sy;
        for (int x = 0; x < 75; ++x) {
            EXPECT_EQ(Hex(Px(dest.Dc(), x, y)), Hex(Table(B, sourceColumn(x), sy)))
                << x << "," << y;
        }
    }
    // 19 destination rows share 15 source rows, so some repeat. Which ones repeat is left open,
    // but none may be skipped.
    for (int sy = 3; sy <= 17; ++sy) EXPECT_TRUE(used[sy]) << "source row " << sy;
}

TEST(DrawNineGrid, KeyedCornersLeaveTheDestinationVisible) {
    Surface circles = CreateSkinImageSurface(SkinImageId::OptionFrames);
    const SkinImageId O = SkinImageId::OptionFrames;
    // Same size: every pixel is either the circle's or, where the circle is
    // KeyColor, the green underneath.
    {
        Surface dest = FilledSurface(13, 13, kGreen);
        // The source starts at row 13, so the expected colours are read from 13 + y. Source and
        // target are both 13 x 13, so no part is scaled and each pixel can be compared one to one.
        ASSERT_EQ(DrawNineGrid(dest.Dc(), 0, 0, 13, 13, circles.Dc(), 0, 13, 13, 13, 5, 5, 5, 5,
                               KeyColor),
                  1);
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 13; ++x) {
                const COLORREF source = Table(O, x, 13 + y);
                EXPECT_EQ(Hex(Px(dest.Dc(), x, y)), Hex(source == KeyColor ? kGreen : source))
                    << x << "," << y;
            }
        }
    }
    // Larger, at an offset: the corners stay transparent, the rest is drawn.
    Surface dest = FilledSurface(30, 30, kGreen);
    // The target covers 4 to 24 both ways. Corners of 5 take 4 to 8 and 20 to 24, and source
    // columns 5 to 7 are stretched over 9 to 19. The middle of that span, 14, therefore shows
    // source column 6.
    ASSERT_EQ(
        DrawNineGrid(dest.Dc(), 4, 4, 21, 21, circles.Dc(), 0, 0, 13, 13, 5, 5, 5, 5, KeyColor), 1);
    for (auto [x, y] : {std::pair{4, 4}, {6, 4}, {4, 6}, {24, 4}, {4, 24}, {24, 24}, {22, 24}}) {
        EXPECT_EQ(Px(dest.Dc(), x, y), kGreen) << x << "," << y;
    }
    EXPECT_EQ(Px(dest.Dc(), 14, 4), Table(O, 6, 0));   // top edge, the rim
    EXPECT_EQ(Px(dest.Dc(), 14, 14), Table(O, 6, 6));  // centre, white
    EXPECT_EQ(Px(dest.Dc(), 3, 3), kGreen);            // outside the target
}

TEST(DrawNineGrid, ZeroSizeDrawsNothing) {
    Surface frames = CreateSkinImageSurface(SkinImageId::ButtonFrames);
    struct Case {
        int w, h, sw, sh;
    };
    // Each case sets exactly one of the four sizes to zero. The call must then return 0, not the 1
    // of a successful draw, and leave the green untouched.
    const Case cases[] = {{0, 25, 7, 21}, {75, 0, 7, 21}, {75, 25, 0, 21}, {75, 25, 7, 0}};
    for (const Case& c : cases) {
        Surface dest = FilledSurface(75, 25, kGreen);
        EXPECT_EQ(
            DrawNineGrid(dest.Dc(), 0, 0, c.w, c.h, frames.Dc(), 0, 0, c.sw, c.sh, 3, 3, 3, 3), 0);
        // Every fourth pixel is sampled in each direction, which keeps the number of GetPixel
        // calls small.
        for (int y = 0; y < 25; y += 4) {
            for (int x = 0; x < 75; x += 4) ASSERT_EQ(Px(dest.Dc(), x, y), kGreen);
        }
    }
    // A null source or destination is drawn as nothing too.
    Surface dest = FilledSurface(10, 10, kGreen);
    EXPECT_EQ(DrawNineGrid(dest.Dc(), 0, 0, 10, 10, nullptr, 0, 0, 7, 21, 3, 3, 3, 3), 0);
    EXPECT_EQ(DrawNineGrid(nullptr, 0, 0, 10, 10, frames.Dc(), 0, 0, 7, 21, 3, 3, 3, 3), 0);
    EXPECT_EQ(Px(dest.Dc(), 5, 5), kGreen);
}

// Takes coordinates relative to the arrow's top left corner. Negative values are allowed and give
// false, since x must be at least y and y at least 0.
bool InArrow(int x, int y) {
    // Rows 0 to 3: x 0-6, 1-5, 2-4, 3.
    return y >= 0 && y <= 3 && x >= y && x <= 6 - y;
}

TEST(DrawMasked, ArrowOnWhiteLeavesTheRestWhite) {
    Surface glyphs = CreateSkinImageSurface(SkinImageId::ComboButtonFrames);
    UniquePalette palette(CreateHalftonePalette(glyphs.Dc()));
    // With the halftone palette made for the call, and with one passed in.
    for (HPALETTE given : {static_cast<HPALETTE>(nullptr), palette.Get()}) {
        for (bool enabled : {true, false}) {
            Surface dest = FilledSurface(11, 8, kWhite);
            const SkinRect arrow = skin_image::ComboArrow(enabled);
            // The 7 x 4 arrow lands on x 2 to 8 and y 3 to 6 of an 11 x 8 surface, which leaves a
            // margin on all sides where stray drawing would show.
            DrawMasked(dest.Dc(), 2, 3, 7, 4, glyphs.Dc(), arrow.x, arrow.y, KeyColor, given);
            const COLORREF ink = ColorRefOfRgb(enabled ? 0x19555F : 0x84A5AC);
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 11; ++x) {
                    EXPECT_EQ(Hex(Px(dest.Dc(), x, y)), Hex(InArrow(x - 2, y - 3) ? ink : kWhite))
                        << x << "," << y << (given ? " given palette" : "");
                }
            }
        }
    }
}

TEST(DrawMasked, KeepsWhateverTheDestinationShows) {
    Surface glyphs = CreateSkinImageSurface(SkinImageId::CheckGlyphs);
    Surface dest = FilledSurface(9, 8, kGreen);
    // The lower half gets a second colour, so the keyed pixels must show what was really
    // underneath in each place and not one assumed background.
    FillSolid(dest.Dc(), 0, 4, 9, 4, RGB(200, 0, 0));
    DrawMasked(dest.Dc(), 0, 0, 9, 8, glyphs.Dc(), 0, 0, KeyColor);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 9; ++x) {
            const COLORREF source = Table(SkinImageId::CheckGlyphs, x, y);
            const COLORREF under = y < 4 ? kGreen : RGB(200, 0, 0);
            EXPECT_EQ(Hex(Px(dest.Dc(), x, y)), Hex(source == KeyColor ? under : source))
                << x << "," << y;
        }
    }
}

// Windows whose non-client area is exactly the insets in their "INSETS"
// property.
LRESULT CALLBACK InsetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCALCSIZE) {
        // When wp is true, lp points to NCCALCSIZE_PARAMS, whose first rectangle is the proposed
        // window rectangle. Otherwise lp points to a single RECT. In both cases the rectangle is
        // shrunk in place to become the client area.
        RECT* r =
            wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
        const RECT insets = *reinterpret_cast<RECT*>(GetPropW(hwnd, L"INSETS"));
        r->left += insets.left;
        r->top += insets.top;
        r->right -= insets.right;
        r->bottom -= insets.bottom;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST_F(WindowTest, BorderSizeOfRealWindows) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = InsetProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SkinInsetTest";
    RegisterClassW(&wc);

    struct Case {
        RECT insets;
        BorderSize expected;
        const char* what;
    };
    // The border is half the difference between window and client size, taken separately for width
    // and height. The cases fix the rounding of halves to the even number: 1.5 and 2.5 both give
    // 2, while 0.5 gives 0.
    const Case cases[] = {
        {{1, 1, 2, 2}, {2, 2}, "3 pixels between window and client: 1.5 rounds to 2"},
        {{2, 2, 3, 3}, {2, 2}, "5 pixels: 2.5 rounds to 2"},
        {{3, 0, 4, 1}, {4, 0}, "7 and 1: 3.5 rounds to 4, 0.5 to 0"},
        {{0, 0, 0, 0}, {0, 0}, "none"},
    };
    for (const Case& c : cases) {
        // The property stores this copy's address, not its contents. The copy must stay alive
        // until the property is removed at the end of the iteration.
        RECT insets = c.insets;
        HWND w = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD, 0, 0, 60, 30, hwnd_, nullptr,
                                 wc.hInstance, nullptr);
        ASSERT_NE(w, nullptr);
        SetPropW(w, L"INSETS", &insets);
        // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE although position and size stay the
        // same, so the insets just attached take effect before the border is measured.
        SetWindowPos(w, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        EXPECT_EQ(GetBorderSize(w), c.expected) << c.what;
        RemovePropW(w, L"INSETS");
        DestroyWindow(w);
    }

    // A text box with a sunken client edge, with and without scroll bars.
    for (DWORD scroll : {0ul, static_cast<unsigned long>(WS_VSCROLL | WS_HSCROLL | ES_MULTILINE)}) {
        HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"text", WS_CHILD | scroll, 0, 0,
                                    120, 60, hwnd_, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(GetBorderSize(edit), (BorderSize{2, 2})) << "scroll style " << scroll;
        DestroyWindow(edit);
    }
}

TEST_F(WindowTest, WindowBoxAndText) {
    HWND child = CreateWindowExW(0, L"Static", L"下载 qvod", WS_CHILD | WS_VISIBLE, 10, 20, 30, 40,
                                 hwnd_, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The child is placed relative to its parent's client area, while the box is in screen
    // coordinates, so the expected corner is converted first.
    POINT origin{10, 20};
    ClientToScreen(hwnd_, &origin);
    const WindowBox box = GetWindowBox(child);
    EXPECT_EQ(box.left, origin.x);
    EXPECT_EQ(box.top, origin.y);
    EXPECT_EQ(box.right, origin.x + 30);
    EXPECT_EQ(box.bottom, origin.y + 40);
    EXPECT_EQ(box.width, 30);
    EXPECT_EQ(box.height, 40);
    EXPECT_EQ(GetWindowTextString(child), L"下载 qvod");
    // An empty title must come back as an empty string, the case where the text length is zero.
    SetWindowTextW(child, L"");
    EXPECT_EQ(GetWindowTextString(child), L"");
    DestroyWindow(child);
}

TEST_F(WindowTest, PrimitivesLeaveNoGdiObjectBehind) {
    // These two surfaces are created before the starting count and live to the end of the test, so
    // they do not affect the comparison.
    Surface frames = CreateSkinImageSurface(SkinImageId::ButtonFrames);
    Surface circles = CreateSkinImageSurface(SkinImageId::OptionFrames);
    auto everything = [&] {
        Surface s = CreateSurface(40, 30);
        FillSolid(s.Dc(), 0, 0, 40, 30, kWhite);
        FrameSolid(s.Dc(), 0, 0, 40, 30, kGreen);
        DrawFocusFrame(s.Dc(), 2, 2, 30, 20);
        DrawTextIn(s.Dc(), L"text", 0, 0, 40, 30, kSkinTextFlags);
        DrawNineGrid(s.Dc(), 0, 0, 40, 30, frames.Dc(), 0, 0, 7, 21, 3, 3, 3, 3);
        DrawNineGrid(s.Dc(), 0, 0, 20, 20, circles.Dc(), 0, 0, 13, 13, 5, 5, 5, 5, KeyColor);
        DrawMasked(s.Dc(), 0, 0, 13, 13, circles.Dc(), 0, 13, KeyColor);
        GetBorderSize(hwnd_);
        GetWindowTextString(hwnd_);
        // Also draws on a real window's context, since the calls above only use memory surfaces.
        // The context is given back when the lambda returns.
        WindowDC whole = WindowDC::Whole(hwnd_);
        DrawNineGrid(whole.Get(), 0, 0, 30, 30, circles.Dc(), 0, 26, 13, 13, 5, 5, 5, 5, KeyColor);
    };
    everything();  // first use creates what GDI keeps for the process
    const int before = CountGdiObjects();
    // The count must match exactly after ten more rounds, so even one object left behind per round
    // would fail the test.
    for (int i = 0; i < 10; ++i) everything();
    EXPECT_EQ(CountGdiObjects(), before);
}

}  // namespace
}  // namespace tesmora
