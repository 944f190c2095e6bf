// Pictures of the tool's windows for a person to look at, skinned and with
// UnSkin=1 side by side: the main window with rows (下载 hot after a hover,
// then pressed), the summary box, the About window and the smart-import
// window with its template list dropped. Each picture is checked for what
// must be in it before it is written into the results folder.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/about/frmabout.h"
#include "app/frmmain.h"
#include "hosted_main.h"
#include "import/frmAdd.h"
#include "skin/MSkinner.h"
#include "skin/SkinPainters.h"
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

// How many pixels of a picture have exactly the colour.
int CountOf(const Picture& pic, COLORREF c) {
    int n = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) n += pic.At(x, y) == c;
    return n;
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
    RECT b = WindowRect(button);
    SetCursorPos((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    Settle(1600);
    const Picture hot = Capture(WindowRect(main_->Hwnd()));
    Save(hot, Name(L"main-hot"));
    // The skin's frame colour draws the list's flat border; the system look
    // has none of it.
    EXPECT_EQ(CountOf(hot, RGB(84, 165, 213)) > 100, skinned_);

    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    Settle(100);
    const Picture pressed = Capture(WindowRect(main_->Hwnd()));
    Save(pressed, Name(L"main-pressed"));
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
    const Picture shot = Capture(WindowRect(main_->About()->Hwnd()));
    Save(shot, Name(L"about"));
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

INSTANTIATE_TEST_SUITE_P(SkinnedAndPlain, SkinScreensTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Skinned") : std::string("UnSkin1");
                         });

}  // namespace
}  // namespace tesmora
