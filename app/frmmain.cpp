#include "app/frmmain.h"

#include <vector>

namespace tesmora {

namespace {

// Twips to pixels at the screen's current resolution (15 twips a pixel at
// 96 dpi).
int TwipsToPixelsX(int twips) {
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return MulDiv(twips, dpi, 1440);
}

int TwipsToPixelsY(int twips) {
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return MulDiv(twips, dpi, 1440);
}

}  // namespace

std::wstring VersionCaption(HMODULE module) {
    std::wstring caption = L"Tesmora V";
    wchar_t path[MAX_PATH * 4];
    const DWORD len = GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
    if (len == 0 || len >= std::size(path)) return caption;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return caption;
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoLen = 0;
    if (!GetFileVersionInfoW(path, 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &infoLen) || !info ||
        infoLen < sizeof(VS_FIXEDFILEINFO)) {
        return caption;
    }
    caption += std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." +
               std::to_wstring(LOWORD(info->dwFileVersionMS)) + L"." +
               std::to_wstring(LOWORD(info->dwFileVersionLS));
    return caption;
}

frmmain::~frmmain() {
    if (hwnd_) DestroyWindow(hwnd_);
}

bool frmmain::Create(HINSTANCE instance, const std::wstring& commandLine, int show) {
    instance_ = instance;
    commandLine_ = commandLine;
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClassName;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

    // The created size is the client area: 11265 x 8100 twips.
    RECT r{0, 0, TwipsToPixelsX(11265), TwipsToPixelsY(8100)};
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    AdjustWindowRectEx(&r, style, FALSE, 0);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    hwnd_ = CreateWindowExW(0, kFormClassName, L"柘澜qvod批量下载器", style, x, y, w, h, nullptr,
                            nullptr, instance, this);
    if (!hwnd_) return false;
    Load(show);
    return true;
}

void frmmain::Load(int show) {
    SetWindowTextW(hwnd_, VersionCaption(nullptr).c_str());
    ShowWindow(hwnd_, show);
    UpdateWindow(hwnd_);
}

void frmmain::Unload() {}

LRESULT CALLBACK frmmain::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    frmmain* self = nullptr;
    if (msg == WM_NCCREATE) {
        self = static_cast<frmmain*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<frmmain*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    return self->HandleMessage(msg, wp, lp);
}

LRESULT frmmain::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CLOSE:
            Unload();
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace tesmora
