/*
 * Builds and runs a small modeless window with a statement, an e-mail label, a clickable home-page
 * label and an OK button. Show creates the window and calls Load, which makes the fonts, the
 * cursor and the controls, subclasses the link label and attaches the skin last. HandleMessage
 * then colours the labels, opens the home page and closes the window, detaching the skin before
 * the window is destroyed. OnDestroyed frees the fonts and the cursor, which the next Load makes
 * again.
 */
#include "app/about/frmabout.h"

#include <string>

#include "app/AppState.h"
#include "platform/IniFile.h"
#include "platform/Win32Text.h"
#include "platform/clsCommonDialog.h"

namespace tesmora {

namespace {

constexpr int kOk = 1;
constexpr int kLink = 4;

int Twips(int twips, int axis) {
    return axis == LOGPIXELSX ? TwipsToPixelsX(twips) : TwipsToPixelsY(twips);
}

// The host name of a web address: between "//" and the next "/".
std::wstring HostOf(const std::string& address) {
    std::size_t start = address.find("//");
    start = start == std::string::npos ? 0 : start + 2;
    const std::size_t end = address.find_first_of("/?#", start);
    return Utf8ToWide(
        address.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

// A label sized to its text.
HWND CreateLabel(HWND parent, const std::wstring& text, HFONT font, int xTwips, int yTwips,
                 DWORD extra, int id) {
    // Measured in the font that is set below, and already in pixels; only the position is given in
    // twips.
    const SIZE size = MeasureText(parent, font, text);
    HWND label = CreateWindowExW(
        0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | extra,
        Twips(xTwips, LOGPIXELSX), Twips(yTwips, LOGPIXELSY), size.cx, size.cy, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return label;
}

}  // namespace

HCURSOR CreateHandCursor() {
    // A hand with the index finger up; "X" is black, "." white, the rest
    // transparent. The finger tip is at column 5 of row 0, the hot spot.
    static const char* const kRows[] = {
        "    .XX.",           "    .XX.",           "    .XX.",           "    .XX.",
        "    .XX.XX.",        "    .XX.XX.XX.",     "    .XX.XX.XX.XX.",  " .X..XX.XX.XX.XX.",
        " .XX.XX......XX.X.", " .XXXXX........XX.", "  .XXXX........XX.", "  .XXX.........XX.",
        "   .XX.........X.",  "   .XX........XX.",  "    .XX.......X.",   "     .X.......X.",
        "     .XX.....XX.",   "      .XXXXXXX.",    "      .XXXXXXX.",
    };
    BYTE andMask[32 * 4];
    BYTE xorMask[32 * 4] = {};
    // An AND bit of 1 with an XOR bit of 0 leaves the screen as it is, so the whole cursor starts
    // transparent and only drawn pixels clear their AND bit.
    std::fill(std::begin(andMask), std::end(andMask), 0xFF);
    for (int y = 0; y < static_cast<int>(std::size(kRows)); ++y) {
        const std::string row = kRows[y];
        for (int x = 0; x < static_cast<int>(row.size()) && x < 32; ++x) {
            if (row[x] == ' ') continue;
            // Each row takes 4 bytes, with the leftmost pixel in the high bit. Row 0 draws columns
            // 4 to 7: its first AND byte goes from 0xFF to 0xF0, and the white edges at 4 and 7
            // make its first XOR byte 0x09.
            const int byte = y * 4 + x / 8;
            const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
            andMask[byte] &= static_cast<BYTE>(~bit);
            if (row[x] == '.') xorMask[byte] |= bit;
        }
    }
    return CreateCursor(GetModuleHandleW(nullptr), 5, 0, 32, 32, andMask, xorMask);
}

// Closed here, not left to the base destructor, while this class's overrides can still be reached
// and its fonts, cursor and skinner still exist.
frmabout::~frmabout() { DestroyStillOpen(); }

void frmabout::Show() {
    if (hwnd_) {
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        SetForegroundWindow(hwnd_);
        BringWindowToTop(hwnd_);
        return;
    }
    // Fixed single border, no minimize or maximize box, centred on the owner.
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_BORDER | WS_CLIPCHILDREN | WS_POPUP;
    const int cw = TwipsToPixelsX(4740), ch = TwipsToPixelsY(2760);
    RECT r{0, 0, cw, ch};
    // Grows the client rectangle by caption and borders. Left and top turn negative, so the outer
    // size has to be taken as a difference.
    AdjustWindowRectEx(&r, style, FALSE, WS_EX_DLGMODALFRAME);
    const int w = r.right - r.left, h = r.bottom - r.top;
    RECT owner{};
    GetWindowRect(owner_, &owner);
    // An owner from 100 to 900 and a width of 320 give 100 + (800 - 320) / 2 = 340.
    const int x = owner.left + (owner.right - owner.left - w) / 2;
    const int y = owner.top + (owner.bottom - owner.top - h) / 2;
    if (!CreateForm(kAboutCaption, style, WS_EX_DLGMODALFRAME, cw, ch, owner_, x, y)) return;
    Load();
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
}

void frmabout::Load() {
    // The main window's icon.
    if (HICON icon = reinterpret_cast<HICON>(SendMessageW(owner_, WM_GETICON, ICON_BIG, 0)))
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    // 宋体 10.5 points: the statement plain, the e-mail bold, the link bold
    // and underlined.
    plain_.Reset(CreateSongFont(1050));
    bold_.Reset(CreateSongFont(1050, FW_BOLD));
    link_.Reset(CreateSongFont(1050, FW_BOLD, true));
    hand_.Reset(CreateHandCursor());

    label1_ =
        CreateWindowExW(0, L"STATIC",
                        L"柘澜qvod批量下载器：把成批的qvod链接一次交给Qvod播放器下载，"
                        L"支持链接文件导入和网页地址智能转换。本软件免费使用。",
                        WS_CHILD | WS_VISIBLE | SS_LEFT, Twips(120, LOGPIXELSX),
                        Twips(120, LOGPIXELSY), Twips(4455, LOGPIXELSX), Twips(855, LOGPIXELSY),
                        hwnd_, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(label1_, WM_SETFONT, reinterpret_cast<WPARAM>(plain_.Get()), FALSE);
    label3_ = CreateLabel(hwnd_, L"邮箱:support@tesmora.example.com", bold_.Get(), 240, 1440, 0, 3);
    // SS_NOTIFY makes the label take the mouse: without it a static control sends no STN_CLICKED
    // and is passed over in hit testing, so the hand would not show either.
    label4_ = CreateLabel(hwnd_, L"官方主页:" + HostOf(HomePageAddress(SettingIniPath())),
                          link_.Get(), 240, 1800, SS_NOTIFY, kLink);
    // The call returns the procedure it replaces, which LinkProc needs for passing messages on and
    // OnDestroyed for putting it back.
    linkProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(label4_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LinkProc)));
    SetWindowLongPtrW(label4_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    command1_ =
        CreateWindowExW(0, L"BUTTON", L"确定", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                        Twips(3360, LOGPIXELSX), Twips(2160, LOGPIXELSY), Twips(1215, LOGPIXELSX),
                        Twips(495, LOGPIXELSY), hwnd_, reinterpret_cast<HMENU>(kOk),
                        GetModuleHandleW(nullptr), nullptr);
    SendMessageW(command1_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    // The skin, once every control is there to take it.
    skinner_.AttachSkin(hwnd_);
}

// Subclass procedure of the link label. It is static, so it finds its object in the label's user
// data; until Load has stored that, messages go to DefWindowProcW.
LRESULT CALLBACK frmabout::LinkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<frmabout*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_SETCURSOR && self && self->hand_) {
        SetCursor(self->hand_.Get());
        // TRUE ends the cursor handling; passed on, the message would let the label's class cursor
        // replace the hand.
        return TRUE;
    }
    return CallWindowProcW(self ? self->linkProc_ : DefWindowProcW, hwnd, msg, wp, lp);
}

void frmabout::OnDestroyed() {
    // A label that still exists gets its own procedure back, so that its last messages no longer
    // pass through this object.
    if (label4_ && IsWindow(label4_))
        SetWindowLongPtrW(label4_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(linkProc_));
    // Cleared so that HomeLink and OkButton do not hand out handles of destroyed windows.
    label1_ = label3_ = label4_ = command1_ = nullptr;
    // The labels that used the fonts and the cursor are gone with the window.
    plain_.Reset();
    bold_.Reset();
    link_.Reset();
    hand_.Reset();
}

LRESULT frmabout::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            // IDCANCEL is what dialog keyboard handling sends for Esc, so that closes the window
            // just as the button does.
            if (LOWORD(wp) == kOk || LOWORD(wp) == IDCANCEL) {
                skinner_.DetachSkin(hwnd_);
                DestroyWindow(hwnd_);
                return 0;
            }
            if (LOWORD(wp) == kLink && HIWORD(wp) == STN_CLICKED) {
                // The address is read from the settings again at the click, so a change made since
                // Load is followed even though the label still shows the earlier host.
                ShellOpen(HomePageAddress(SettingIniPath()));
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC: {
            // Transparent labels; the e-mail and the link in red.
            HDC dc = reinterpret_cast<HDC>(wp);
            SetBkMode(dc, TRANSPARENT);
            const HWND label = reinterpret_cast<HWND>(lp);
            SetTextColor(dc, label == label3_ || label == label4_ ? RGB(255, 0, 0)
                                                                  : GetSysColor(COLOR_BTNTEXT));
            // The brush fills the label's background in the window's face colour. It belongs to
            // the system and must not be deleted.
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_CLOSE:
            // Unload by the close box: the skin lets go first.
            skinner_.DetachSkin(hwnd_);
            DestroyWindow(hwnd_);
            return 0;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace tesmora
