// The program's manifest, and the windows at the screen's resolution: every
// control lies whole inside its window and its caption fits. The suite runs
// at 96 dpi in the ordinary test run and again at 144 dpi
// (tests/e2e/dpi_144.sh), like the program, which is DPI aware.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/about/frmabout.h"
#include "app/frmmain.h"
#include "hosted_main.h"
#include "import/frmAdd.h"
#include "import/frmUrl.h"
#include "win_test_util.h"
#include "wingui/FormWindow.h"

using tesmora::testing::Pump;

namespace tesmora {
namespace {

std::string ManifestOf(const std::wstring& exe) {
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return {};
    std::string text;
    if (HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        if (HGLOBAL data = LoadResource(module, res)) {
            const char* p = static_cast<const char*>(LockResource(data));
            if (p) text.assign(p, SizeofResource(module, res));
        }
    }
    FreeLibrary(module);
    return text;
}

TEST(ManifestTest, RunsAsInvokerDpiAwareOnWindowsUpToTenAndEleven) {
    const std::string manifest = ManifestOf(testing::BuildDir() + L"\\app\\tesmora.exe");
    ASSERT_FALSE(manifest.empty()) << "tesmora.exe carries no manifest";
    for (const char* part : {
             "level=\"asInvoker\"",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
             ">true</dpiAware>",
         }) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos)
        << "the skin paints the classic controls";
}

// What a control shows as text, as it would measure it with its own font.
SIZE TextExtent(HWND control, const std::wstring& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

int WrappedHeight(HWND control, const std::wstring& text, int width) {
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT r{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return r.bottom;
}

std::wstring ClassOf(HWND w) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    return cls;
}

// Every visible control of a form: whole inside its parent's client area,
// and its caption within it.
void ExpectControlsFit(HWND form) {
    std::vector<HWND> controls;
    testing::ForEachChildWindow(form, [&](HWND c) {
        if (IsWindowVisible(c)) controls.push_back(c);
        return true;
    });
    ASSERT_FALSE(controls.empty());
    for (HWND c : controls) {
        const std::wstring cls = ClassOf(c);
        const std::wstring text = testing::TextOf(c);
        SCOPED_TRACE(WideToUtf8(cls + L" \"" + text + L"\""));
        HWND parent = GetParent(c);
        RECT client{}, r{};
        GetClientRect(parent, &client);
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        if (cls != L"ComboLBox" && cls != L"Edit") {
            EXPECT_GE(r.left, 0);
            EXPECT_GE(r.top, 0);
            EXPECT_LE(r.right, client.right);
            EXPECT_LE(r.bottom, client.bottom);
        }
        if (text.empty()) continue;
        const int w = r.right - r.left, h = r.bottom - r.top;
        const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
        if (cls == L"Button" || cls == kCheckBoxClassName || cls == kOptionButtonClassName) {
            const LONG_PTR type = style & BS_TYPEMASK;
            const bool box = type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON;
            const SIZE size = TextExtent(c, text);
            // The face leaves two pixels each side; a check box its box.
            const int room = box ? w - GetSystemMetrics(SM_CXMENUCHECK) - 4 : w - 4;
            EXPECT_LE(size.cx, room) << "caption wider than its button";
            EXPECT_LE(size.cy, h) << "caption taller than its button";
        } else if (cls == L"Static") {
            if (text.size() > 20) {
                EXPECT_LE(WrappedHeight(c, text, w), h) << "wrapped text cut off at the bottom";
            } else {
                const SIZE size = TextExtent(c, text);
                EXPECT_LE(size.cx, w);
                EXPECT_LE(size.cy, h);
            }
        }
    }
}

class DpiLayoutTest : public testing::HostedWindowsTest {
  protected:
    void SetUp() override {
        // The program is DPI aware by its manifest; this test program says
        // so itself.
        SetProcessDPIAware();
        OpenMain();
    }
    static int Dpi() {
        HDC dc = GetDC(nullptr);
        const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
        return dpi;
    }
};

TEST_F(DpiLayoutTest, EveryControlOfEveryWindowIsWholeAndItsTextFits) {
    SCOPED_TRACE("at " + std::to_string(Dpi()) + " dpi");
    // The 144-dpi run says what the screen must be, so that a prefix that
    // did not take the setting cannot pass for it.
    if (const char* expected = std::getenv("TESMORA_EXPECT_DPI")) {
        EXPECT_EQ(Dpi(), std::atoi(expected));
    }
    // The main window scales with the screen: 11265 x 8100 twips of client.
    RECT client{};
    GetClientRect(main_->Hwnd(), &client);
    EXPECT_EQ(client.right, MulDiv(11265, Dpi(), 1440));
    ExpectControlsFit(main_->Hwnd());
    // The list's rows are as tall as their text.
    HWND list = main_->List().Hwnd();
    RECT header{};
    GetWindowRect(ListView_GetHeader(list), &header);
    EXPECT_GE(header.bottom - header.top, TextExtent(list, L"名称(0)").cy);

    SendMessageW(main_->Hwnd(), WM_COMMAND, IDM_ABOUT, 0);
    Pump();
    ASSERT_NE(main_->About(), nullptr);
    ExpectControlsFit(main_->About()->Hwnd());

    OpenAdd();
    ExpectControlsFit(add_->Hwnd());
    ExpectControlsFit(add_->Picture1());
    EXPECT_TRUE(IsWindowVisible(add_->Command6()));

    // 打开网址's window, with the longest text its status line shows.
    SendMessageW(add_->Hwnd(), WM_COMMAND, MAKEWPARAM(IDC_ADD_COMMAND6, BN_CLICKED),
                 reinterpret_cast<LPARAM>(add_->Command6()));
    Pump();
    ASSERT_NE(add_->UrlWindow(), nullptr);
    ASSERT_NE(add_->UrlWindow()->Hwnd(), nullptr);
    SetWindowTextW(add_->UrlWindow()->Status(), L"已读取67108864字节");
    ExpectControlsFit(add_->UrlWindow()->Hwnd());
}

}  // namespace
}  // namespace tesmora
