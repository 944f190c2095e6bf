#include "wingui/FormWindow.h"

#include <new>
#include <stdexcept>

#include "wingui/WinHandles.h"
#include "wingui/WindowClass.h"

namespace tesmora {

namespace {

struct Resolution {
    int x = 96;
    int y = 96;
};

// Each ask borrows the screen's device context, under Wine several round
// trips to its server, and every control placed in twips asks four times.
Resolution AskScreen() {
    Resolution r;
    const WindowDC screen = WindowDC::Client(nullptr);
    if (!screen) return r;
    const int x = GetDeviceCaps(screen.Get(), LOGPIXELSX);
    const int y = GetDeviceCaps(screen.Get(), LOGPIXELSY);
    if (x > 0) r.x = x;
    if (y > 0) r.y = y;
    return r;
}

// The system button's procedure, behind both of the forms' button classes.
WNDPROC g_buttonProc = nullptr;

LRESULT CALLBACK FormButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!g_buttonProc) return DefWindowProcW(hwnd, msg, wp, lp);
    return CallWindowProcW(g_buttonProc, hwnd, msg, wp, lp);
}

// Once for the process; the answer is kept, as the classes are.
bool FormButtonClassesRegistered() {
    static const bool registered =
        RegisterSuperclass(kCheckBoxClassName, L"Button", FormButtonProc, &g_buttonProc) &&
        RegisterSuperclass(kOptionButtonClassName, L"Button", FormButtonProc, &g_buttonProc);
    return registered;
}

HWND CreateFormButton(const wchar_t* cls, DWORD type, HWND parent, const wchar_t* text, DWORD style,
                      int x, int y, int w, int h, UINT id, HFONT font) {
    if (!FormButtonClassesRegistered()) return nullptr;
    return CreateFormControl(parent, cls, text, (style & ~static_cast<DWORD>(BS_TYPEMASK)) | type,
                             0, x, y, w, h, id, font);
}

}  // namespace

int ScreenDpi(int axis) {
    static const Resolution screen = AskScreen();
    return axis == LOGPIXELSX ? screen.x : screen.y;
}

int TwipsToPixelsX(int twips) { return MulDiv(twips, ScreenDpi(LOGPIXELSX), 1440); }
int TwipsToPixelsY(int twips) { return MulDiv(twips, ScreenDpi(LOGPIXELSY), 1440); }
int PixelsToTwipsX(int pixels) { return MulDiv(pixels, 1440, ScreenDpi(LOGPIXELSX)); }
int PixelsToTwipsY(int pixels) { return MulDiv(pixels, 1440, ScreenDpi(LOGPIXELSY)); }

SIZE MeasureText(HWND hwnd, HFONT font, const std::wstring& text) {
    SIZE size{};
    const WindowDC dc = WindowDC::Client(hwnd);
    if (!dc) return size;
    const SelectedObject selected(dc.Get(), font);
    GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

HFONT CreateSongFont(int hundredthsOfPoint, int weight, bool underline) {
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(hundredthsOfPoint, ScreenDpi(LOGPIXELSY), 7200);
    lf.lfWeight = weight;
    lf.lfUnderline = underline;
    lf.lfCharSet = GB2312_CHARSET;
    lstrcpynW(lf.lfFaceName, L"宋体", LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

FormWindow::~FormWindow() { DestroyStillOpen(); }

bool FormWindow::DestroyStillOpen() {
    if (!hwnd_) return false;
    // Still open (a test, or an owner that went first): stop routing to this
    // object before the window goes.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    return true;
}

bool FormWindow::CreateForm(const wchar_t* caption, DWORD style, DWORD exStyle, int clientWidth,
                            int clientHeight, HWND owner, int x, int y, HMENU menu) {
    if (!RegisterWindowClass(kFormClassName, FormProc, LoadCursorW(nullptr, IDC_ARROW),
                             reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)))
        return false;
    RECT r{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&r, style, menu != nullptr, exStyle);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (x == CW_USEDEFAULT) {
        x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    }
    return CreateWindowExW(exStyle, kFormClassName, caption, style, x, y, w, h, owner, menu,
                           GetModuleHandleW(nullptr), this) != nullptr;
}

bool FormWindow::CreateFormOnOwner(const wchar_t* caption, DWORD style, DWORD exStyle,
                                   int clientWidth, int clientHeight, HWND owner) {
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    RECT o{};
    if (owner && GetWindowRect(owner, &o)) {
        RECT r{0, 0, clientWidth, clientHeight};
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
        x = o.left + (o.right - o.left - (r.right - r.left)) / 2;
        y = o.top + (o.bottom - o.top - (r.bottom - r.top)) / 2;
    }
    return CreateForm(caption, style, exStyle, clientWidth, clientHeight, owner, x, y);
}

HWND CreateFormControl(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style,
                       DWORD exStyle, int x, int y, int w, int h, UINT id, HFONT font) {
    HWND c = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, TwipsToPixelsX(x),
                             TwipsToPixelsY(y), TwipsToPixelsX(w), TwipsToPixelsY(h), parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             GetModuleHandleW(nullptr), nullptr);
    if (c) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
}

HWND CreateFormCheckBox(HWND parent, const wchar_t* text, DWORD style, int x, int y, int w, int h,
                        UINT id, HFONT font) {
    return CreateFormButton(kCheckBoxClassName, BS_AUTOCHECKBOX, parent, text, style, x, y, w, h,
                            id, font);
}

HWND CreateFormOptionButton(HWND parent, const wchar_t* text, DWORD style, int x, int y, int w,
                            int h, UINT id, HFONT font) {
    return CreateFormButton(kOptionButtonClassName, BS_AUTORADIOBUTTON, parent, text, style, x, y,
                            w, h, id, font);
}

LRESULT FormWindow::TransparentLabel(WPARAM wp) {
    HDC dc = reinterpret_cast<HDC>(wp);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

namespace {

bool IsForm(HWND w) {
    wchar_t cls[32] = {};
    return w && GetClassNameW(w, cls, 32) && lstrcmpW(cls, kFormClassName) == 0;
}

// A push button, also one the skin draws itself (owner-drawn).
bool IsPushButton(HWND w) {
    wchar_t cls[16] = {};
    if (!w || !GetClassNameW(w, cls, 16) || lstrcmpiW(cls, L"Button") != 0) return false;
    const LONG_PTR type = GetWindowLongPtrW(w, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

}  // namespace

bool TranslateFormKeys(MSG& msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || !msg.hwnd) return false;
    HWND form = GetAncestor(msg.hwnd, GA_ROOT);
    if (!IsForm(form) || !IsWindowEnabled(form)) return false;
    if (const auto* self =
            reinterpret_cast<const FormWindow*>(GetWindowLongPtrW(form, GWLP_USERDATA))) {
        if (HACCEL keys = self->Accelerators(); keys && TranslateAcceleratorW(form, keys, &msg))
            return true;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && IsPushButton(msg.hwnd) &&
        IsWindowEnabled(msg.hwnd)) {
        // The dialog manager would press only a default button; here the
        // button with the focus is the one Enter means.
        SendMessageW(msg.hwnd, BM_CLICK, 0, 0);
        return true;
    }
    return IsDialogMessageW(form, &msg) != FALSE;
}

LRESULT CALLBACK FormWindow::FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    FormWindow* self;
    if (msg == WM_NCCREATE) {
        self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        if (self) {
            self->hwnd_ = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    } else {
        self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->OnDestroyed();
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    // Leaving: remember the control with the focus. Coming back (below):
    // give it the focus again, or the first tab stop, rather than leave it
    // with the window itself, where no key reaches a control.
    if (msg == WM_ACTIVATE && LOWORD(wp) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd, focus)) self->lastFocus_ = focus;
    }
    // The one barrier between the handlers and the system: no exception
    // crosses a window procedure. Out of memory during a large import is the
    // one to expect; the handler ends there, the window is put right and the
    // user is told once.
    LRESULT result = 0;
    try {
        result = self->HandleMessage(msg, wp, lp);
    } catch (...) {
        HandlerFailed(hwnd, self);
    }
    if (msg == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE && !HIWORD(wp) && IsWindow(hwnd) &&
        GetFocus() == hwnd) {
        HWND focus = self->lastFocus_;
        if (!focus || !IsWindow(focus) || !IsChild(hwnd, focus) || !IsWindowVisible(focus) ||
            !IsWindowEnabled(focus)) {
            focus = GetNextDlgTabItem(hwnd, nullptr, FALSE);
        }
        if (focus) SetFocus(focus);
    }
    return result;
}

void FormWindow::HandlerFailed(HWND hwnd, FormWindow* self) noexcept {
    const wchar_t* text = kUnexpectedErrorText;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        text = kOutOfMemoryText;
    } catch (const std::length_error&) {
        // A string or vector asked to grow past what the address space can
        // hold: a page of gigabytes in a 32-bit process.
        text = kOutOfMemoryText;
    } catch (...) {
    }
    // The object is asked only while it still belongs to the window; a form
    // owned by another (the smart-import window by the main one) may have
    // changed its owner's list too.
    auto recover = [](HWND w, FormWindow* form) {
        if (!form || !IsWindow(w) ||
            reinterpret_cast<FormWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA)) != form)
            return;
        try {
            form->AfterFailedHandler();
        } catch (...) {
        }
    };
    recover(hwnd, self);
    HWND owner = IsWindow(hwnd) ? GetWindow(hwnd, GW_OWNER) : nullptr;
    if (IsForm(owner))
        recover(owner, reinterpret_cast<FormWindow*>(GetWindowLongPtrW(owner, GWLP_USERDATA)));
    // One box at a time: a handler failing again while the box is up (its
    // own loop dispatches timers and paints) is not told on top of it.
    static bool telling = false;
    if (telling) return;
    telling = true;
    MessageBoxW(IsWindow(hwnd) ? hwnd : owner, text, L"Tesmora", MB_OK | MB_ICONERROR);
    telling = false;
}

}  // namespace tesmora
