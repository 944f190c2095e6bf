// Pictures of the tool's windows for a person to look at, skinned and with
// UnSkin=1 side by side: the main window with rows (下载 hot after a hover,
// then pressed), the summary box, the About window and the smart-import
// window with its template list dropped. Each picture is checked for what
// must be in it before it is written into the results folder. The
// smart-import window's check box is read pixel by pixel in every state.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/about/frmabout.h"
#include "app/frmmain.h"
#include "hosted_main.h"
#include "import/frmAdd.h"
#include "import/frmUrl.h"
#include "skin/MSkinner.h"
#include "skin/SkinImages.h"
#include "skin/SkinPainters.h"
#include "skin/SkinPainters_win.h"
#include "skin/SkinPrimitives_win.h"
#include "skin/UnSkin.h"
#include "win_test_util.h"

using tesmora::testing::InsideModal;
using tesmora::testing::Pump;

namespace tesmora {
namespace {

std::wstring ResultsDir() {
    wchar_t buffer[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TESMORA_RESULTS", buffer, MAX_PATH) == 0) return L".";
    std::wstring unix(buffer);
    // A Unix path from the scripts: through the Z: drive.
    if (!unix.empty() && unix[0] == L'/') {
        for (wchar_t& c : unix) c = c == L'/' ? L'\\' : c;
        return L"Z:" + unix;
    }
    return unix;
}

// The screen under a rectangle, as 24-bit rows.
struct Picture {
    int width = 0, height = 0;
    std::vector<BYTE> bits;  // bottom-up BGR rows, each padded to 4 bytes
    int Stride() const { return (width * 3 + 3) & ~3; }
    COLORREF At(int x, int y) const {
        const BYTE* p = &bits[static_cast<std::size_t>(height - 1 - y) * Stride() + x * 3];
        return RGB(p[2], p[1], p[0]);
    }
};

Picture Capture(RECT r) {
    Picture pic;
    pic.width = r.right - r.left;
    pic.height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, pic.width, pic.height);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, pic.width, pic.height, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pic.width;
    info.bmiHeader.biHeight = pic.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    pic.bits.resize(static_cast<std::size_t>(pic.Stride()) * pic.height);
    GetDIBits(mem, bmp, 0, pic.height, pic.bits.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return pic;
}

void Save(const Picture& pic, const std::wstring& name) {
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER head{};
    head.biSize = sizeof head;
    head.biWidth = pic.width;
    head.biHeight = pic.height;
    head.biPlanes = 1;
    head.biBitCount = 24;
    head.biCompression = BI_RGB;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof head;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pic.bits.size());
    const std::wstring path = ResultsDir() + L"\\" + name + L".bmp";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << WideToUtf8(path);
    DWORD n = 0;
    WriteFile(h, &file, sizeof file, &n, nullptr);
    WriteFile(h, &head, sizeof head, &n, nullptr);
    WriteFile(h, pic.bits.data(), static_cast<DWORD>(pic.bits.size()), &n, nullptr);
    CloseHandle(h);
}

RECT WindowRect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

// Points inside a button's face, away from its caption: near the left and
// right ends of its middle row and, in the skin (whose faces are drawn
// whole), the middle of its top and bottom rows too. The system's look has
// a focus rectangle a few pixels in.
std::vector<POINT> FacePoints(HWND button, bool skinned) {
    const RECT r = WindowRect(button);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (!skinned) return {POINT{6, h / 2}, POINT{w - 7, h / 2}};
    return {POINT{4, h / 2}, POINT{w - 5, h / 2}, POINT{w / 2, 3}, POINT{w / 2, h - 4}};
}

// Checks that a picture of the window at frame shows the button as the
// skin's face for the state (its state surface), or, in the system look,
// the system's button colour.
void ExpectFace(const Picture& pic, RECT frame, HWND button, bool skinned, int state,
                const char* what) {
    SCOPED_TRACE(what);
    const RECT b = WindowRect(button);
    HDC face = reinterpret_cast<HDC>(GetPropW(button, skin_prop::kStateSurface[state]));
    if (skinned) {
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(reinterpret_cast<std::intptr_t>(GetPropW(button, L"OLDSTATE")), state);
    }
    for (const POINT p : FacePoints(button, skinned)) {
        const COLORREF shown = pic.At(b.left - frame.left + p.x, b.top - frame.top + p.y);
        const COLORREF expected = skinned ? GetPixel(face, p.x, p.y) : GetSysColor(COLOR_BTNFACE);
        EXPECT_EQ(testing::Hex(shown), testing::Hex(expected)) << p.x << "," << p.y;
    }
}

class SkinScreensTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // As the program's manifest says of it.
        SetProcessDPIAware();
        skinned_ = GetParam();
        ini_ =
            std::make_unique<testing::SettingIniBesideProgram>(skinned_ ? "" : testing::kUnSkinIni);
        links_ = dir_.Write(
            "links.txt",
            "qvod://734003200|A1B2C3D4E5F60718293A4B5C6D7E8F9012345678|电影第1集.rmvb|\r\n"
            "qvod://367001600|0F1E2D3C4B5A69788796A5B4C3D2E1F000112233|movie02.avi|\r\n"
            "qvod://12|bad|高清版.mkv|\r\n");
        main_ = testing::HostMainWindow();
        ASSERT_NE(main_, nullptr);
        main_->ImportLinkFile(links_);
        SetForegroundWindow(main_->Hwnd());
        Pump();
    }
    void TearDown() override {
        add_.reset();
        main_.reset();
        Pump();
        ini_.reset();
        UnSkinValue.clear();
    }
    // skin-main-hot, unskin-about, ...; "-144dpi" and the like at another
    // resolution than 96 dpi.
    std::wstring Name(const wchar_t* what) const {
        HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        std::wstring name = std::wstring(skinned_ ? L"skin-" : L"unskin-") + what;
        if (dpi != 96) name += L"-" + std::to_wstring(dpi) + L"dpi";
        return name;
    }
    // Lets a push button's fade run to its end (at most a few seconds).
    static void FadeOut(HWND button) {
        for (int i = 0; i < 500 && GetPropW(button, L"TIMERID"); ++i) Settle(10);
        Settle(50);
    }
    // Lets fades run out and paints settle.
    static void Settle(DWORD ms) { testing::PumpFor(ms); }

    bool skinned_ = true;
    std::unique_ptr<testing::SettingIniBesideProgram> ini_;
    testing::TempDir dir_;
    std::string links_;
    std::unique_ptr<frmmain> main_;
    std::unique_ptr<frmAdd> add_;
};

TEST_P(SkinScreensTest, MainWindowWithRowsHotAndPressedButton) {
    EXPECT_EQ(MSkinner::ImagesBuilt(), skinned_);
    HWND button = main_->Command2();
    const RECT frame = WindowRect(main_->Hwnd());
    RECT b = WindowRect(button);
    SetCursorPos((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    FadeOut(button);
    const Picture hot = Capture(frame);
    Save(hot, Name(L"main-hot"));
    // Inside the button: the whole Hot face once the fade is over (the
    // system look has no hover).
    ExpectFace(hot, frame, button, skinned_, 1, "hot");

    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    Settle(100);
    const Picture pressed = Capture(frame);
    Save(pressed, Name(L"main-pressed"));
    if (skinned_) {
        ExpectFace(pressed, frame, button, true, 2, "pressed");
    } else {
        // The system's pressed button is drawn sunken: its edges change.
        int changed = 0;
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x)
                changed += hot.At(x - frame.left, y - frame.top) !=
                           pressed.At(x - frame.left, y - frame.top);
        EXPECT_GT(changed, 0);
    }
    // Released off the button, so that no run starts.
    SetCursorPos(b.left - 200, b.top + 200);
    SendMessageW(button, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-200, 200));
    SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(-200, 200));
    Settle(200);
    EXPECT_FALSE(main_->Running());
}

TEST_P(SkinScreensTest, SummaryBox) {
    Picture shot;
    int seen = 0;
    InsideModal capture([&] {
        HWND box = testing::FindDialog(L"提示");
        // A few ticks after it shows, so that it has painted.
        if (!box || ++seen < 4) return false;
        RECT r = WindowRect(main_->Hwnd());
        const RECT b = WindowRect(box);
        UnionRect(&r, &r, &b);
        shot = Capture(r);
        EXPECT_EQ(IsWindow(box) && GetPropW(box, L"PROCADDR") != nullptr, skinned_);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    MessageBoxW(main_->Hwnd(),
                L"已完成任务，共成功2个,失败1个，请在qvod快播里点击全部接收,以完成后续下载。",
                L"提示", MB_OK | MB_ICONEXCLAMATION);
    ASSERT_TRUE(capture.Done());
    Save(shot, Name(L"summary"));
}

TEST_P(SkinScreensTest, AboutWindow) {
    SendMessageW(main_->Hwnd(), WM_COMMAND, IDM_ABOUT, 0);
    Settle(300);
    ASSERT_NE(main_->About(), nullptr);
    HWND ok = main_->About()->OkButton();
    FadeOut(ok);
    const RECT frame = WindowRect(main_->About()->Hwnd());
    const Picture shot = Capture(frame);
    Save(shot, Name(L"about"));
    // 确定 in the skin's Normal face, or in the system's look.
    ExpectFace(shot, frame, ok, skinned_, 0, "确定");
    SendMessageW(main_->About()->Hwnd(), WM_CLOSE, 0, 0);
    Pump();
}

TEST_P(SkinScreensTest, SmartImportWithItsTemplateListDropped) {
    add_ = std::make_unique<frmAdd>(main_->Hwnd(), main_->List());
    add_->Show();
    SetForegroundWindow(add_->Hwnd());
    SendMessageW(add_->Combo1(), CB_SHOWDROPDOWN, TRUE, 0);
    Settle(300);
    COMBOBOXINFO info{sizeof info};
    ASSERT_TRUE(GetComboBoxInfo(add_->Combo1(), &info));
    EXPECT_EQ(GetPropW(info.hwndList, L"PROCADDR") != nullptr, skinned_);
    RECT r = WindowRect(add_->Hwnd());
    const RECT list = WindowRect(info.hwndList);
    r.bottom = std::max(r.bottom, list.bottom);
    const Picture shot = Capture(r);
    Save(shot, Name(L"smart-import"));
    SendMessageW(add_->Combo1(), CB_SHOWDROPDOWN, FALSE, 0);
    SendMessageW(add_->Hwnd(), WM_CLOSE, 0, 0);
    Pump();
}

// The pixels of a check box's window: its box (the system's check-mark size
// at the left, centred down) and what lies around it.
struct BoxPixels {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool Has(COLORREF c) const {
        return std::find(pixels.begin(), pixels.end(), c) != pixels.end();
    }
};

BoxPixels ReadBox(HWND check) {
    BoxPixels box;
    const RECT r = WindowRect(check);
    box.width = GetSystemMetrics(SM_CXMENUCHECK);
    box.height = r.bottom - r.top;
    HDC dc = GetWindowDC(check);
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) box.pixels.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
    ReleaseDC(check, dc);
    return box;
}

// 自动过滤非法结果 as the user sees it in every state, checked and not: in
// the skin its box, frame, background and check mark (at the screen's
// resolution) are the skin's; with UnSkin=1 the system draws it, and no
// colour of the skin is in it.
TEST_P(SkinScreensTest, SmartImportCheckBoxInEveryState) {
    add_ = std::make_unique<frmAdd>(main_->Hwnd(), main_->List());
    add_->Show();
    SetForegroundWindow(add_->Hwnd());
    Settle(100);
    HWND check = add_->Check1();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(ClassifyWindow(check), SkinControlKind::CheckBox);
    EXPECT_EQ(GetPropW(check, L"PROCADDR") != nullptr, skinned_);

    const RECT r = WindowRect(check);
    const POINT inside{r.left + 5, (r.top + r.bottom) / 2};
    const POINT away{r.left - 300, r.bottom + 300};
    const int cx = GetSystemMetrics(SM_CXMENUCHECK), cy = GetSystemMetrics(SM_CYMENUCHECK);
    const CheckBoxLayout layout = CheckBoxLayoutOf(cx, cy, r.bottom - r.top, ScreenDpi());
    const int top = layout.top;

    enum State { kNormal, kHot, kPressed, kDisabled, kFocused };
    const char* names[] = {"normal", "hot", "pressed", "disabled", "focused by the keyboard"};
    // Leaves the box in a state, as the user puts it there.
    auto enter = [&](State state) {
        SetCursorPos(state == kHot || state == kPressed ? inside.x : away.x,
                     state == kHot || state == kPressed ? inside.y : away.y);
        // The system's own move for the new place first: it carries no
        // button, and would end a press shown afterwards.
        Settle(100);
        if (state == kHot || state == kPressed) {
            SendMessageW(check, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        }
        if (state == kPressed) SendMessageW(check, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        if (state == kDisabled) EnableWindow(check, FALSE);
        if (state == kFocused) {
            SetFocus(check);
            // What Tab sends: the focus rectangle shown from now on.
            SendMessageW(add_->Hwnd(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
        }
        Settle(50);
    };
    // Back to Normal: a press let go off the box does not tick it.
    auto leave = [&](State state) {
        if (state == kPressed) {
            SetCursorPos(away.x, away.y);
            SendMessageW(check, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-300, 300));
            SendMessageW(check, WM_LBUTTONUP, 0, MAKELPARAM(-300, 300));
        }
        if (state == kDisabled) EnableWindow(check, TRUE);
        if (state == kFocused) SetFocus(add_->Command1());
        SetCursorPos(away.x, away.y);
        Settle(50);
    };

    BoxPixels system[2][5];
    for (const int ticked : {BST_UNCHECKED, BST_CHECKED}) {
        // Set while the window shows, as a program does.
        SendMessageW(check, BM_SETCHECK, ticked, 0);
        for (const State state : {kNormal, kHot, kPressed, kDisabled, kFocused}) {
            SCOPED_TRACE(std::string(names[state]) + (ticked ? ", checked" : ", unchecked"));
            enter(state);
            const BoxPixels box = ReadBox(check);
            leave(state);
            EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), ticked);
            if (!skinned_) {
                for (COLORREF skin : {FrameColor, FrameColorPressed, FrameColorDisabled})
                    EXPECT_FALSE(box.Has(skin)) << testing::Hex(skin);
                // The system's sunken box: its shadow along the top left.
                EXPECT_TRUE(box.Has(GetSysColor(COLOR_BTNSHADOW)));
                system[ticked][state] = box;
                continue;
            }
            const bool enabled = state != kDisabled;
            const COLORREF frame = state == kPressed    ? FrameColorPressed
                                   : state == kDisabled ? FrameColorDisabled
                                                        : FrameColor;
            EXPECT_EQ(testing::Hex(box.At(0, top)), testing::Hex(frame));
            EXPECT_EQ(testing::Hex(box.At(cx - 1, top + cy - 1)), testing::Hex(frame));
            const SkinRect strip =
                state == kHot ? skin_image::kCheckStripHot : skin_image::kCheckStripPressed;
            const COLORREF background =
                state == kHot || state == kPressed
                    ? SkinImagePixel(SkinImageId::OptionFrames, strip.x, strip.y)
                    : RGB(255, 255, 255);
            EXPECT_EQ(testing::Hex(box.At(1, top + 1)), testing::Hex(background));
            // The check mark, every one of its pixels at the screen's
            // resolution, or none of them.
            const SkinRect mark = layout.checkMark;
            int shown = 0, pixels = 0;
            for (int y = 0; y < mark.h; ++y) {
                for (int x = 0; x < mark.w; ++x) {
                    const COLORREF glyph =
                        ScaledGlyphPixel(SkinImageId::CheckGlyphs, skin_image::CheckMark(enabled),
                                         mark.w, mark.h, x, y);
                    if (glyph == KeyColor) continue;
                    ++pixels;
                    shown += box.At(mark.x + x, top + mark.y + y) == glyph;
                }
            }
            EXPECT_GT(pixels, 0);
            EXPECT_EQ(shown, ticked ? pixels : 0);
        }
        if (skinned_) {
            // And Normal again once the focus has gone elsewhere.
            SCOPED_TRACE(ticked ? "after the focus, checked" : "after the focus, unchecked");
            const BoxPixels box = ReadBox(check);
            EXPECT_EQ(testing::Hex(box.At(0, top)), testing::Hex(FrameColor));
            EXPECT_EQ(testing::Hex(box.At(1, top + 1)), testing::Hex(RGB(255, 255, 255)));
        }
    }
    if (!skinned_) {
        // The system's look: a tick shows, a press and the disabled box
        // change the box; hovering does not.
        for (const State state : {kNormal, kPressed, kDisabled})
            EXPECT_NE(system[0][state].pixels, system[1][state].pixels) << names[state];
        EXPECT_EQ(system[0][kHot].pixels, system[0][kNormal].pixels);
        EXPECT_NE(system[0][kPressed].pixels, system[0][kNormal].pixels);
        EXPECT_NE(system[0][kDisabled].pixels, system[0][kNormal].pixels);
    }

    // A click ticks or unticks it and leaves the box Normal with its new mark.
    SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
    SetCursorPos(inside.x, inside.y);
    SendMessageW(check, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    SendMessageW(check, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(check, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    if (skinned_) {
        EXPECT_EQ(reinterpret_cast<std::intptr_t>(GetPropW(check, L"OLDSTATE")), 0);
        const BoxPixels box = ReadBox(check);
        EXPECT_EQ(testing::Hex(box.At(0, top)), testing::Hex(FrameColor));
        EXPECT_EQ(testing::Hex(box.At(1, top + 1)), testing::Hex(RGB(255, 255, 255)));
    }
    SetCursorPos(away.x, away.y);
    SendMessageW(add_->Hwnd(), WM_CLOSE, 0, 0);
    Pump();
}

TEST_P(SkinScreensTest, OpenUrlWindowOverTheSmartImportWindow) {
    add_ = std::make_unique<frmAdd>(main_->Hwnd(), main_->List());
    add_->Show();
    // The window takes an address from the clipboard: none, for the same
    // picture every time.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    frmUrl url(add_->Hwnd(), [](std::string) {});
    url.Show();
    ASSERT_NE(url.Hwnd(), nullptr);
    SetWindowTextW(url.Text(), L"http://www.example.com/movies/list.htm");
    SetForegroundWindow(url.Hwnd());
    FadeOut(url.OkButton());
    FadeOut(url.CancelButton());
    EXPECT_EQ(GetPropW(url.Hwnd(), L"PROCADDR") != nullptr, skinned_);
    const RECT frame = WindowRect(url.Hwnd());
    const Picture shot = Capture(frame);
    Save(shot, Name(L"open-url"));
    ExpectFace(shot, frame, url.OkButton(), skinned_, 0, "确定");
    ExpectFace(shot, frame, url.CancelButton(), skinned_, 0, "取消");
    SendMessageW(url.Hwnd(), WM_CLOSE, 0, 0);
    Pump();
    SendMessageW(add_->Hwnd(), WM_CLOSE, 0, 0);
    Pump();
}

INSTANTIATE_TEST_SUITE_P(SkinnedAndPlain, SkinScreensTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Skinned") : std::string("UnSkin1");
                         });

}  // namespace
}  // namespace tesmora
