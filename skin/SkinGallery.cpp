// skin_gallery: shows every control the skin paints, in every state, beside
// the five built-in images enlarged, and saves the window as a BMP so that
// people can look at the skin without running the whole tool.
// Usage: skin_gallery.exe [output.bmp]   (default skin-gallery.bmp)
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "skin/MSkinner.h"
#include "skin/SkinImages_win.h"
#include "skin/SkinPainters_win.h"
#include "skin/SkinPrimitives_win.h"
#include "wingui/FormWindow.h"
#include "wingui/MessagePump.h"
#include "wingui/WindowClass.h"

using namespace tesmora;

namespace {

constexpr int kFormWidth = 1060;
constexpr int kFormHeight = 600;
constexpr int kImageScale = 6;
constexpr int kImagesLeft = 610;
constexpr COLORREF kFormColor = RGB(236, 233, 216);

struct Skinned {
    SkinControlKind kind;
    WNDPROC saved;
};
std::map<HWND, Skinned> g_skinned;
// The state surfaces of the push buttons, as the engine keeps them.
std::vector<Surface> g_faces;
// Check boxes and option buttons shown in a state their WM_PAINT does not
// draw (it always draws Normal); painted again once everything is shown.
std::vector<std::pair<HWND, int>> g_laterStates;

LRESULT CALLBACK SkinnedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto it = g_skinned.find(hwnd);
    if (it == g_skinned.end()) return DefWindowProcW(hwnd, msg, wp, lp);
    const Skinned s = it->second;
    switch (msg) {
        case WM_PAINT:
            return HandleSkinPaint(hwnd, s.kind, s.saved, wp, lp);
        case WM_NCPAINT:
            return HandleSkinNcPaint(hwnd, s.kind, s.saved, wp, lp);
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.saved));
            g_skinned.erase(it);
            break;
    }
    return CallWindowProcW(s.saved, hwnd, msg, wp, lp);
}

void Skin(HWND hwnd, SkinControlKind kind) {
    WNDPROC saved = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinnedProc)));
    g_skinned[hwnd] = {kind, saved};
}

UniqueFont g_font;
HWND g_form;
HWND g_focusButton;

HWND Make(const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int x, int y, int w,
          int h) {
    HWND hwnd = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                g_form, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(g_font.Get()), FALSE);
    return hwnd;
}

HWND MakeButton(int x, int y, const wchar_t* text, int state, bool enabled) {
    HWND b = Make(L"Button", text, BS_PUSHBUTTON, 0, x, y, 75, 25);
    const WindowBox box = GetWindowBox(b);
    for (int i = 0; i < 4; ++i) {
        g_faces.push_back(CreateSurface(box.width, box.height));
        SetPropW(b, skin_prop::kStateSurface[i], g_faces.back().Dc());
    }
    SetSkinProp(b, skin_prop::kOldStyle, GetWindowLongPtrW(b, GWL_STYLE));
    SetSkinProp(b, skin_prop::kOldState, state);
    SetSkinProp(b, skin_prop::kAlphaLevel, 255);
    if (!enabled) EnableWindow(b, FALSE);
    Skin(b, SkinControlKind::PushButton);
    SendMessageW(b, BM_SETSTYLE, BS_OWNERDRAW, TRUE);
    SetWindowRgn(b, CreateRoundRectRgn(0, 0, box.width + 1, box.height + 1, 3, 3), TRUE);
    RenderButtonFaces(b);
    return b;
}

void MakeCombo(int x, int y, DWORD type, int state, bool enabled) {
    HWND c = Make(L"ComboBox", L"", type | WS_VSCROLL, 0, x, y, 100, 200);
    SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"qvod://"));
    SendMessageW(c, CB_SETCURSEL, 0, 0);
    SetSkinProp(c, skin_prop::kOldState, state);
    if (!enabled) EnableWindow(c, FALSE);
    Skin(c, SkinControlKind::ComboBox);
}

// The check boxes and option buttons the forms make (wingui's helpers), with
// the kind the skin takes them for by their class, as the program gets them.
// The three-state box, which no form has, is of the same class.
void MakeCheck(int x, int y, bool option, int check, int state, bool enabled) {
    const wchar_t* text = option ? L"Option" : L"Check";
    HWND b =
        // Each option a group of its own, so that ticking one unticks no other.
        option ? CreateFormOptionButton(g_form, text, WS_GROUP, 0, 0, 1350, 330, 0, g_font.Get())
        : check == BST_INDETERMINATE
            ? CreateWindowExW(0, kCheckBoxClassName, text, WS_CHILD | WS_VISIBLE | BS_3STATE, 0, 0,
                              90, 22, g_form, nullptr, GetModuleHandleW(nullptr), nullptr)
            : CreateFormCheckBox(g_form, text, 0, 0, 0, 1350, 330, 0, g_font.Get());
    if (!b) return;
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(g_font.Get()), FALSE);
    // 22 high, so that the skin's box (centred, halves to even) lies exactly
    // over the one Wine's control draws first.
    SetWindowPos(b, nullptr, x, y, 90, 22, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(b, BM_SETCHECK, check, 0);
    if (!enabled) EnableWindow(b, FALSE);
    Skin(b, ClassifyWindow(b));
    if (state != 0) g_laterStates.push_back({b, state});
}

void MakeHeader(int x, int y, int pressed, int hot) {
    HWND h = Make(WC_HEADERW, L"", HDS_HORZ | HDS_BUTTONS, 0, x, y, 440, 22);
    const wchar_t* names[] = {L"Name", L"Address", L"Status", L"Size"};
    for (int i = 0; i < 4; ++i) {
        HDITEMW item{};
        item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        item.pszText = const_cast<wchar_t*>(names[i]);
        item.cxy = 110;
        item.fmt = HDF_LEFT | HDF_STRING;
        SendMessageW(h, HDM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    SetSkinProp(h, skin_prop::kHdIndex, pressed);
    SetSkinProp(h, skin_prop::kHmIndex, hot);
    Skin(h, SkinControlKind::Header);
}

void MakeProgress(int x, int y, int w, int h, DWORD style, int position) {
    HWND p = Make(PROGRESS_CLASSW, L"", style | WS_BORDER, 0, x, y, w, h);
    SendMessageW(p, PBM_SETRANGE32, 0, 30000);
    SendMessageW(p, PBM_SETPOS, position, 0);
    Skin(p, SkinControlKind::ProgressBar);
}

struct Label {
    int x, y;
    const wchar_t* text;
};
const Label kLabels[] = {
    {110, 12, L"Normal"},       {220, 12, L"Hot"},         {330, 12, L"Pressed"},
    {440, 12, L"Disabled"},     {10, 44, L"PushButton"},   {10, 82, L"Combo edit"},
    {10, 114, L"Combo list"},   {10, 150, L"CheckBox"},    {10, 230, L"OptionButton"},
    {10, 296, L"Header"},       {10, 326, L"pressed+hot"}, {10, 370, L"ProgressBar"},
    {10, 490, L"Flat borders"}, {520, 44, L"Focused"},     {kImagesLeft, 12, L"Images x6"},
};

void PaintForm(HWND hwnd) {
    PaintContext paint(hwnd);
    HDC dc = paint.Get();
    RECT client;
    GetClientRect(hwnd, &client);
    FillSolid(dc, 0, 0, client.right, client.bottom, kFormColor);
    SelectedObject font(dc, g_font.Get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    for (const Label& l : kLabels) TextOutW(dc, l.x, l.y, l.text, lstrlenW(l.text));
    // The five images enlarged, magenta where they are transparent.
    int x = kImagesLeft;
    for (int i = 0; i < kSkinImageCount; ++i) {
        const SkinImageTable& t = SkinImageTableOf(static_cast<SkinImageId>(i));
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, x, 36, t.width * kImageScale, t.height * kImageScale,
                   SkinImageDC(static_cast<SkinImageId>(i)), 0, 0, t.width, t.height, SRCCOPY);
        x += t.width * kImageScale + 10;
    }
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT:
            PaintForm(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            static UniqueBrush brush(CreateSolidBrush(kFormColor));
            SetBkColor(reinterpret_cast<HDC>(wp), kFormColor);
            return reinterpret_cast<LRESULT>(brush.Get());
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void BuildControls() {
    const int col[] = {110, 220, 330, 440};
    for (int s = 0; s < 4; ++s) MakeButton(col[s], 40, L"下载", s, s != 3);
    g_focusButton = MakeButton(520, 40, L"&Focused", 0, true);
    for (int s = 0; s < 4; ++s) MakeCombo(col[s], 78, CBS_DROPDOWN, s == 3 ? 0 : s, s != 3);
    for (int s = 0; s < 4; ++s) MakeCombo(col[s], 110, CBS_DROPDOWNLIST, s == 3 ? 0 : s, s != 3);
    // Unchecked, checked and indeterminate check boxes; unchecked and checked options.
    for (int c = 0; c < 3; ++c) {
        for (int s = 0; s < 4; ++s)
            MakeCheck(col[s], 146 + 25 * c, false, c, s == 3 ? 0 : s, s != 3);
    }
    for (int c = 0; c < 2; ++c) {
        for (int s = 0; s < 4; ++s)
            MakeCheck(col[s], 226 + 25 * c, true, c, s == 3 ? 0 : s, s != 3);
    }
    MakeHeader(110, 292, 1, 2);
    MakeHeader(110, 322, 1, 1);
    MakeProgress(110, 360, 200, 18, 0, 0);
    MakeProgress(110, 385, 200, 18, 0, 15000);
    MakeProgress(110, 410, 200, 18, PBS_SMOOTH, 30000);
    MakeProgress(330, 360, 22, 44, PBS_VERTICAL, 7500);
    MakeProgress(370, 360, 22, 44, PBS_VERTICAL | PBS_SMOOTH, 22500);
    HWND edit =
        Make(L"Edit", L"qvod://123|ABC|name|", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 110, 480, 200, 24);
    Skin(edit, SkinControlKind::Other);
    HWND disabledEdit =
        Make(L"Edit", L"disabled", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 330, 480, 120, 24);
    EnableWindow(disabledEdit, FALSE);
    Skin(disabledEdit, SkinControlKind::Other);
    HWND list = Make(L"ListBox", L"", WS_VSCROLL, 0, 110, 515, 200, 60);
    for (const wchar_t* s : {L"first", L"second", L"third"}) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    Skin(list, SkinControlKind::DropList);
    HWND grid = Make(L"Static", L" Grid", WS_BORDER, 0, 330, 515, 120, 60);
    Skin(grid, SkinControlKind::Grid);
}

void Pump() { DispatchPendingMessages(); }

// Copies w x h of a window's client area into a 24-bit DIB and writes it as
// a BMP file. Read from the window rather than the screen: Wine hands a
// window's pixels to the X server a little later, so the screen can lack the
// last things drawn.
bool SaveWindowBmp(HWND hwnd, int w, int h, const std::wstring& path) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;  // bottom-up, as BMP files are
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap dib(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    OwnedDC memory(CreateCompatibleDC(nullptr));
    if (!dib || !memory || !bits) return false;
    {
        SelectedObject selection(memory.Get(), dib.Get());
        WindowDC client = WindowDC::Client(hwnd);
        if (!BitBlt(memory.Get(), 0, 0, w, h, client.Get(), 0, 0, SRCCOPY)) return false;
        GdiFlush();
    }
    const DWORD size = static_cast<DWORD>(((w * 3 + 3) & ~3) * h);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + size;
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out) return false;
    bool ok = fwrite(&file, sizeof file, 1, out) == 1 &&
              fwrite(&info.bmiHeader, sizeof(BITMAPINFOHEADER), 1, out) == 1 &&
              fwrite(bits, size, 1, out) == 1;
    ok = fclose(out) == 0 && ok;
    return ok;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    std::wstring out = commandLine && *commandLine ? commandLine : L"skin-gallery.bmp";
    if (out.size() >= 2 && out.front() == L'"' && out.back() == L'"')
        out = out.substr(1, out.size() - 2);

    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    if (!BuildSkinImages()) {
        fwprintf(stderr, L"skin_gallery: the skin images could not be built\n");
        return 2;
    }
    g_font.Reset(
        CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"宋体"));

    constexpr wchar_t kGalleryClassName[] = L"TesmoraSkinGallery";
    RegisterWindowClass(kGalleryClassName, FormProc, LoadCursorW(nullptr, IDC_ARROW), nullptr);
    g_form = CreateWindowExW(0, kGalleryClassName, L"Skin gallery", WS_POPUP | WS_CLIPCHILDREN, 0,
                             0, kFormWidth, kFormHeight, nullptr, nullptr, instance, nullptr);
    if (!g_form) {
        fwprintf(stderr, L"skin_gallery: no window (is there a display?)\n");
        return 3;
    }
    BuildControls();
    ShowWindow(g_form, SW_SHOWNORMAL);
    UpdateWindow(g_form);
    Pump();
    // The focused button: its faces carry the focus rectangle once rendered
    // while it has the focus.
    SetFocus(g_focusButton);
    RenderButtonFaces(g_focusButton);
    InvalidateRect(g_focusButton, nullptr, FALSE);
    Pump();
    UpdateWindow(g_form);
    for (auto [hwnd, state] : g_laterStates) {
        if (g_skinned[hwnd].kind == SkinControlKind::OptionButton) {
            PaintOptionButton(hwnd, state, true);
        } else {
            PaintCheckBox(hwnd, state, true);
        }
    }
    GdiFlush();

    const int status = SaveWindowBmp(g_form, kFormWidth, kFormHeight, out) ? 0 : 4;
    DestroyWindow(g_form);
    g_faces.clear();
    ReleaseSkinImages();
    g_font.Reset();
    if (status != 0) fwprintf(stderr, L"skin_gallery: could not capture or save the gallery\n");
    return status;
}
