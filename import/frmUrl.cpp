#include "import/frmUrl.h"

#include <cwctype>
#include <utility>

#include "platform/Clipboard_win.h"
#include "platform/Win32Text.h"

namespace tesmora {

namespace {

constexpr UINT WM_APP_FETCH = WM_APP + 30;

// The window's client area and controls, in twips.
constexpr int kClientWidth = 6015, kClientHeight = 1155;

}  // namespace

std::wstring ClipboardWebAddress(HWND owner) {
    std::string utf8;
    if (!ReadClipboardText(owner, utf8)) return {};
    std::wstring text = Utf8ToWide(utf8);
    while (!text.empty() && std::iswspace(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::iswspace(text[start])) ++start;
    text.erase(0, start);
    for (wchar_t c : text)
        if (std::iswspace(c) || c < 0x20) return {};
    auto starts = [&](const wchar_t* prefix) {
        const std::size_t n = wcslen(prefix);
        return text.size() > n && _wcsnicmp(text.c_str(), prefix, n) == 0;
    };
    return starts(L"http://") || starts(L"https://") ? text : std::wstring();
}

frmUrl::frmUrl(HWND owner, TextHandler onText) : owner_(owner), onText_(std::move(onText)) {}

frmUrl::~frmUrl() {
    fetch_.Cancel();
    if (DestroyStillOpen()) OnDestroyed();
}

void frmUrl::Show() {
    if (hwnd_) {
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        SetForegroundWindow(hwnd_);
        return;
    }
    // Like the smart-import window: a fixed border, no minimise or maximise
    // box, centred on its owner.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_WINDOWEDGE;
    const int cw = TwipsToPixelsX(kClientWidth), ch = TwipsToPixelsY(kClientHeight);
    if (!CreateFormOnOwner(kOpenUrlCaption, style, exStyle, cw, ch, owner_)) return;
    CreateControls();
    if (HICON icon = reinterpret_cast<HICON>(SendMessageW(owner_, WM_GETICON, ICON_SMALL, 0)))
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    skinner_.AttachSkin(hwnd_);
    const std::wstring address = ClipboardWebAddress(hwnd_);
    SetWindowTextW(text_, address.c_str());
    SendMessageW(text_, EM_SETSEL, 0, -1);
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    SetFocus(text_);
}

void frmUrl::CreateControls() {
    font_.Reset(CreateSongFont(900));  // as the smart-import window
    auto control = [&](const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int x,
                       int y, int w, int h, UINT id) {
        return CreateFormControl(hwnd_, cls, text, style, exStyle, x, y, w, h, id, font_.Get());
    };
    label_ =
        control(L"STATIC", L"网址：", SS_LEFT | SS_NOPREFIX, 0, 120, 180, 720, 255, IDC_URL_LABEL);
    text_ = control(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 840, 120, 5055,
                    330, IDC_URL_TEXT);
    status_ =
        control(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 0, 120, 720, 3120, 255, IDC_URL_STATUS);
    ok_ = control(L"BUTTON", L"确定", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 3360, 600, 1215, 435, IDOK);
    cancel_ =
        control(L"BUTTON", L"取消", WS_TABSTOP | BS_PUSHBUTTON, 0, 4680, 600, 1215, 435, IDCANCEL);
}

void frmUrl::SetFetching(bool on) {
    // While the page comes, only 取消 is there to press.
    EnableWindow(text_, !on);
    EnableWindow(ok_, !on);
    if (on) SetFocus(cancel_);
    SetWindowTextW(status_, on ? L"正在连接..." : L"");
}

void frmUrl::StartFetch() {
    const int length = GetWindowTextLengthW(text_);
    std::wstring url(static_cast<std::size_t>(length) + 1, L'\0');
    url.resize(static_cast<std::size_t>(GetWindowTextW(text_, url.data(), length + 1)));
    while (!url.empty() && std::iswspace(url.back())) url.pop_back();
    while (!url.empty() && std::iswspace(url.front())) url.erase(0, 1);
    SetFetching(true);
    fetch_.Start(url, hwnd_, WM_APP_FETCH, limits_);
}

void frmUrl::CancelFetch() {
    // A fetch that ended just now is told by its own notice instead.
    if (fetch_.Cancel()) EndFetch(fetch_.TakeResult());
}

void frmUrl::OnFetchNotice(WPARAM kind) {
    if (kind == HttpFetch::kProgress) {
        if (!fetch_.Running()) return;
        const std::wstring text = L"已读取" + std::to_wstring(fetch_.BytesRead()) + L"字节";
        SetWindowTextW(status_, text.c_str());
        return;
    }
    EndFetch(fetch_.TakeResult());
}

void frmUrl::EndFetch(HttpFetchResult result) {
    SetFetching(false);
    if (result.ok) {
        // The text goes to the smart-import window, and this one closes. It
        // is moved there: a page of tens of megabytes is not copied on its
        // way, nor kept here once the box shows it.
        if (onText_) onText_(std::move(result.text));
        if (hwnd_) SendMessageW(hwnd_, WM_CLOSE, 0, 0);
        return;
    }
    // The text box of the smart-import window stays as it was; this window
    // stays open for another try.
    MessageBoxW(hwnd_, Utf8ToWide("无法打开网址：" + result.error).c_str(), L"提示",
                MB_OK | MB_ICONEXCLAMATION);
    if (hwnd_) SetFocus(text_);
}

void frmUrl::OnDestroyed() {
    // Gone with its owner while the page came.
    fetch_.Cancel();
    label_ = text_ = status_ = ok_ = cancel_ = nullptr;
    font_.Reset();
}

LRESULT frmUrl::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            if (HIWORD(wp) != BN_CLICKED && HIWORD(wp) != 1) break;
            if (LOWORD(wp) == IDOK && !fetch_.Running()) {
                StartFetch();
                return 0;
            }
            if (LOWORD(wp) == IDCANCEL) {
                if (fetch_.Running())
                    CancelFetch();
                else
                    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
                return 0;
            }
            break;
        case WM_APP_FETCH:
            OnFetchNotice(wp);
            return 0;
        case WM_CTLCOLORSTATIC:
            return TransparentLabel(wp);
        case WM_CLOSE:
            // Closing while the page comes stops the fetch without a box.
            fetch_.Cancel();
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            // Also when the smart-import window takes this one with it: the
            // skin lets go while the controls are still there.
            skinner_.DetachSkin(hwnd_);
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace tesmora
