#include "app/frmSelect_win.h"

#include <string>
#include <utility>

#include "app/ListView1.h"
#include "platform/Win32Text.h"

namespace tesmora {

namespace {

// The list's rows looked at for changes nobody told (a run's paste, a
// hand-over): a few times a second, a comparison of two numbers.
constexpr UINT_PTR kListWatchTimer = 1;
constexpr UINT kListWatchMs = 250;

std::wstring WindowTextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

bool Checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

frmSelect::frmSelect(HWND owner, ListView1& list, std::function<void(const std::wstring&)> note)
    : owner_(owner), list_(list), note_(std::move(note)) {}

frmSelect::~frmSelect() {
    if (DestroyStillOpen()) OnDestroyed();
}

void frmSelect::Show() {
    if (hwnd_) {
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        SetForegroundWindow(hwnd_);
        BringWindowToTop(hwnd_);
        SetFocus(Control(IDC_SEL_PATTERN));
        return;
    }
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const int cw = TwipsToPixelsX(5700), ch = TwipsToPixelsY(2460);
    if (!CreateFormOnOwner(kSelectCaption, style, WS_EX_WINDOWEDGE, cw, ch, owner_)) return;
    CreateControls();
    if (HICON icon = reinterpret_cast<HICON>(SendMessageW(owner_, WM_GETICON, ICON_BIG, 0)))
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    if (HICON icon = reinterpret_cast<HICON>(SendMessageW(owner_, WM_GETICON, ICON_SMALL, 0)))
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    skinner_.AttachSkin(hwnd_);
    const HWND window = hwnd_;
    picker_ = std::make_unique<RowPicker>(
        [window] { PostMessageW(window, WM_APP_SELECT_COUNTED, 0, 0); });
    SetTimer(hwnd_, kListWatchTimer, kListWatchMs, nullptr);
    Recount();
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    SetFocus(Control(IDC_SEL_PATTERN));
}

void frmSelect::CreateControls() {
    font_.Reset(CreateSongFont(900));
    HFONT font = font_.Get();
    auto control = [&](const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int x,
                       int y, int w, int h, UINT id) {
        return CreateFormControl(hwnd_, cls, text, style, exStyle, x, y, w, h, id, font);
    };
    control(L"STATIC", L"查找：", SS_LEFT | SS_NOPREFIX, 0, 120, 165, 615, 255, IDC_SEL_LABEL);
    const HWND edit = control(L"EDIT", L"", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL,
                              WS_EX_CLIENTEDGE, 735, 120, 4845, 315, IDC_SEL_PATTERN);
    SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    CreateFormOptionButton(hwnd_, L"在名称中", WS_TABSTOP | WS_GROUP, 120, 540, 1335, 255,
                           IDC_SEL_IN_NAME, font);
    CreateFormOptionButton(hwnd_, L"在地址中", 0, 1560, 540, 1335, 255, IDC_SEL_IN_ADDRESS, font);
    CreateFormOptionButton(hwnd_, L"通配符", WS_TABSTOP | WS_GROUP, 120, 885, 1335, 255,
                           IDC_SEL_WILDCARD, font);
    CreateFormOptionButton(hwnd_, L"正则表达式", 0, 1560, 885, 1575, 255, IDC_SEL_REGEX, font);
    CreateFormCheckBox(hwnd_, L"选择不匹配的行", WS_TABSTOP | WS_GROUP, 120, 1230, 2535, 255,
                       IDC_SEL_INVERT, font);
    control(L"STATIC", L"", SS_LEFT | SS_NOPREFIX | WS_GROUP, 0, 120, 1575, 5460, 255,
            IDC_SEL_COUNT);
    struct Button {
        const wchar_t* text;
        UINT id;
    } buttons[] = {{L"勾选", IDC_SEL_TICK},
                   {L"取消勾选", IDC_SEL_UNTICK},
                   {L"只勾选这些", IDC_SEL_TICK_ONLY},
                   {L"选中", IDC_SEL_SELECT},
                   {L"关闭", IDCANCEL}};
    int x = 120;
    for (const Button& b : buttons) {
        control(L"BUTTON", b.text, WS_TABSTOP | BS_PUSHBUTTON, 0, x, 1935, 1035, 375, b.id);
        x += 1110;
    }
    SendMessageW(Control(IDC_SEL_IN_NAME), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(Control(IDC_SEL_WILDCARD), BM_SETCHECK, BST_CHECKED, 0);
}

PickOptions frmSelect::Options() const {
    PickOptions options;
    options.pattern = WideToUtf8(WindowTextOf(Control(IDC_SEL_PATTERN)));
    options.kind = Checked(Control(IDC_SEL_REGEX)) ? PatternKind::kRegex : PatternKind::kWildcard;
    options.inAddress = Checked(Control(IDC_SEL_IN_ADDRESS));
    options.invert = Checked(Control(IDC_SEL_INVERT));
    return options;
}

void frmSelect::Recount() {
    if (!hwnd_ || !picker_) return;
    asked_ = Options();
    fault_ = PickFault(asked_);
    ++ticket_;
    countedRevision_ = list_.Model().Revision();
    if (!fault_.empty()) {
        // Nothing to match: the reason in the count's place, and nothing
        // for the buttons to act on.
        shownTicket_ = ticket_;
        picked_ = Picked();
        SetWindowTextW(Control(IDC_SEL_COUNT), Utf8ToWide(fault_).c_str());
        EnableButtons(false);
        return;
    }
    EnableButtons(true);
    picker_->Pick(list_.Model().Snapshot(), asked_, ticket_);
}

void frmSelect::ListChanged() {
    if (hwnd_ && list_.Model().Revision() != countedRevision_) Recount();
}

void frmSelect::TakeCount() {
    Picked picked;
    std::uint64_t ticket = 0;
    if (!picker_ || !picker_->Take(picked, ticket) || ticket != ticket_) return;
    picked_ = std::move(picked);
    shownTicket_ = ticket;
    ShowCount();
}

void frmSelect::ShowCount() {
    SetWindowTextW(Control(IDC_SEL_COUNT),
                   (L"有" + std::to_wstring(picked_.count) + L"行符合").c_str());
}

bool frmSelect::CountCurrent() const {
    return hwnd_ && shownTicket_ == ticket_ && countedRevision_ == list_.Model().Revision();
}

void frmSelect::WaitCounted() {
    if (!hwnd_ || !picker_) return;
    if (countedRevision_ != list_.Model().Revision()) Recount();
    // Out of memory for the bits ends a request without a count: asked
    // again a few times, then the buttons act on nothing.
    for (int attempt = 0; shownTicket_ != ticket_ && attempt < 4; ++attempt) {
        picker_->Wait();
        TakeCount();
        if (shownTicket_ != ticket_) {
            // Taken already by a message handled meanwhile, or stopped by a
            // newer request: ask once more.
            picker_->Pick(list_.Model().Snapshot(), asked_, ticket_);
        }
    }
}

bool frmSelect::CurrentPick() {
    WaitCounted();
    return fault_.empty() && shownTicket_ == ticket_;
}

void frmSelect::EnableButtons(bool on) {
    for (const UINT id : {IDC_SEL_TICK, IDC_SEL_UNTICK, IDC_SEL_TICK_ONLY, IDC_SEL_SELECT})
        EnableWindow(Control(id), on ? TRUE : FALSE);
}

void frmSelect::Act(UINT id) {
    if (!CurrentPick()) return;
    const std::size_t k = picked_.count;
    if (id == IDC_SEL_SELECT) {
        list_.SelectRows(picked_.Rows());
        if (note_) note_(L"选中了" + std::to_wstring(k) + L"行");
        return;
    }
    // The ticks as they will be, a word at a time; one step of undo.
    std::vector<std::uint64_t> bits = list_.Model().TickBits();
    bits.resize(picked_.bits.size(), 0);
    for (std::size_t w = 0; w < bits.size(); ++w) {
        switch (id) {
            case IDC_SEL_TICK:
                bits[w] |= picked_.bits[w];
                break;
            case IDC_SEL_UNTICK:
                bits[w] &= ~picked_.bits[w];
                break;
            case IDC_SEL_TICK_ONLY:
                bits[w] = picked_.bits[w];
                break;
        }
    }
    list_.SetTicks(bits);
    if (!note_) return;
    switch (id) {
        case IDC_SEL_TICK:
            note_(L"勾选了" + std::to_wstring(k) + L"行");
            break;
        case IDC_SEL_UNTICK:
            note_(L"取消勾选了" + std::to_wstring(k) + L"行");
            break;
        case IDC_SEL_TICK_ONLY:
            note_(L"只勾选了" + std::to_wstring(k) + L"行");
            break;
    }
}

void frmSelect::OnDestroyed() {
    // The picker's thread lets go of its snapshot and ends; a match under
    // way stops within a few thousand characters.
    picker_.reset();
    picked_ = Picked();
    font_.Reset();
}

LRESULT frmSelect::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND: {
            const UINT id = LOWORD(wp);
            if (id == IDC_SEL_PATTERN && HIWORD(wp) == EN_CHANGE) {
                Recount();
                return 0;
            }
            if (HIWORD(wp) != BN_CLICKED) return 0;
            switch (id) {
                case IDC_SEL_IN_NAME:
                case IDC_SEL_IN_ADDRESS:
                case IDC_SEL_WILDCARD:
                case IDC_SEL_REGEX:
                case IDC_SEL_INVERT:
                    if (!(Options() == asked_)) Recount();
                    return 0;
                case IDC_SEL_TICK:
                case IDC_SEL_UNTICK:
                case IDC_SEL_TICK_ONLY:
                case IDC_SEL_SELECT:
                    Act(id);
                    return 0;
                case IDCANCEL:
                    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
                    return 0;
            }
            return 0;
        }
        case WM_APP_SELECT_COUNTED:
            TakeCount();
            return 0;
        case WM_TIMER:
            if (wp == kListWatchTimer) ListChanged();
            return 0;
        case WM_CTLCOLORSTATIC:
            return TransparentLabel(wp);
        case WM_CLOSE:
            KillTimer(hwnd_, kListWatchTimer);
            skinner_.DetachSkin(hwnd_);
            DestroyWindow(hwnd_);
            return 0;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace tesmora
