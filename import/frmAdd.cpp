#include "import/frmAdd.h"

#include <commctrl.h>

#include <climits>
#include <new>
#include <string>
#include <utility>

#include "import/ModDown.h"
#include "import/Presets.h"
#include "import/frmUrl.h"
#include "list/ShownLinkList.h"
#include "platform/Win32Text.h"
#include "platform/clsCommonDialog.h"
#include "wingui/Win32Sizes.h"
#include "wingui/WindowClass.h"

namespace tesmora {

namespace {

// Picture1's class. The panel passes its children's notifications on to the
// form, so 预设 and the template box are handled where the other controls
// are; the main window's strip has its own class and needs none of that.
constexpr wchar_t kPanelClassName[] = L"TesmoraAddPanel";

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX:
            if (HWND form = GetParent(hwnd)) return SendMessageW(form, msg, wp, lp);
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Text1's watch for text set from outside: a multi-line edit box reports no
// EN_CHANGE for WM_SETTEXT, so the kept text would go unnoticed stale.
constexpr UINT_PTR kTextWatchId = 1;

LRESULT CALLBACK TextWatchProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_SETTEXT || msg == EM_REPLACESEL || msg == EM_SETHANDLE)
        SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(IDC_ADD_TEXT1, EN_CHANGE),
                     reinterpret_cast<LPARAM>(hwnd));
    if (msg == WM_GETDLGCODE) {
        // Tab leaves the text box for the next control, as everywhere else
        // in the window; a page's text needs no tab typed into it. Enter
        // still starts a new line.
        LRESULT code = DefSubclassProc(hwnd, msg, wp, lp);
        const MSG* key = reinterpret_cast<const MSG*>(lp);
        if (key && key->message == WM_KEYDOWN && key->wParam == VK_TAB)
            code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
        return code;
    }
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, TextWatchProc, kTextWatchId);
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// The whole text of a window, as UTF-8.
std::string WindowTextUtf8(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return WideToUtf8(text);
}

// The UTF-16 form of utf8 in a movable local block, NUL-ended, as a
// multi-line edit box keeps its text (EM_SETHANDLE takes such a block over).
// Made there directly rather than through a string that the box would copy
// (WM_SETTEXT): a page of tens of megabytes is held in UTF-16 once, not
// twice. length gets the characters; out of memory throws, as a string's
// allocation would.
HLOCAL WideTextBlock(std::string_view utf8, std::size_t& length) {
    if (utf8.size() > INT_MAX) throw std::bad_alloc();
    const int n = utf8.empty() ? 0
                               : MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                                     static_cast<int>(utf8.size()), nullptr, 0);
    const std::size_t chars = n > 0 ? static_cast<std::size_t>(n) : 0;
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE, (chars + 1) * sizeof(wchar_t));
    if (!block) throw std::bad_alloc();
    auto* text = static_cast<wchar_t*>(LocalLock(block));
    if (!text) {
        LocalFree(block);
        throw std::bad_alloc();
    }
    if (chars > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text, n);
    text[chars] = L'\0';
    LocalUnlock(block);
    length = chars;
    return block;
}

}  // namespace

frmAdd::frmAdd(HWND owner, ShownLinkList& list, ReplaceRefusal refuseReplace)
    : owner_(owner),
      list_(list),
      refuseReplace_(std::move(refuseReplace)),
      shellOpen_([](const std::string& target) { ShellOpen(target); }) {}

frmAdd::~frmAdd() {
    // Still open: release what its destruction would have released.
    if (DestroyStillOpen()) OnDestroyed();
}

void frmAdd::Show() {
    if (hwnd_) {
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        SetForegroundWindow(hwnd_);
        BringWindowToTop(hwnd_);
        return;
    }
    // Fixed single border, no minimise or maximise box, centred on the owner.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_WINDOWEDGE;
    const int cw = TwipsToPixelsX(10485), ch = TwipsToPixelsY(7320);
    if (!CreateFormOnOwner(kSmartImportCaption, style, exStyle, cw, ch, owner_)) return;
    CreateControls();
    Load();
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
}

void frmAdd::CreateControls() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // 宋体 9 points, the forms' font on a Chinese system.
    font_.Reset(CreateSongFont(900));
    auto control = [&](HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style,
                       DWORD exStyle, int x, int y, int w, int h, UINT id) {
        return CreateFormControl(parent, cls, text, style, exStyle, x, y, w, h, id, font_.Get());
    };
    const DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
    command1_ =
        control(hwnd_, L"BUTTON", L"打开文件", button, 0, 120, 120, 1215, 495, IDC_ADD_COMMAND1);
    command3_ =
        control(hwnd_, L"BUTTON", L"导入软件", button, 0, 1440, 120, 1215, 495, IDC_ADD_COMMAND3);
    command4_ =
        control(hwnd_, L"BUTTON", L"全智能识别", button, 0, 2760, 120, 1215, 495, IDC_ADD_COMMAND4);
    check1_ = CreateFormCheckBox(hwnd_, L"自动过滤非法结果", WS_TABSTOP, 4200, 240, 1815, 255,
                                 IDC_ADD_CHECK1, font_.Get());
    command6_ =
        control(hwnd_, L"BUTTON", L"打开网址", button, 0, 7680, 120, 1215, 495, IDC_ADD_COMMAND6);
    command5_ =
        control(hwnd_, L"BUTTON", L"帮助", button, 0, 9120, 120, 1215, 495, IDC_ADD_COMMAND5);

    RegisterWindowClass(kPanelClassName, PanelProc, LoadCursorW(nullptr, IDC_ARROW),
                        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // A control parent: Tab goes on into the template box and 预设 on it.
    picture1_ = control(hwnd_, kPanelClassName, L"", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 120, 720,
                        10215, 735, IDC_ADD_PICTURE1);
    // Label1 is sized to its text.
    label1_ = control(picture1_, L"STATIC", L"过滤字符串", SS_LEFT | SS_NOPREFIX, 0, 120, 80, 900,
                      180, IDC_ADD_LABEL1);
    if (const SIZE size = MeasureText(label1_, font_.Get(), L"过滤字符串"); size.cx || size.cy)
        SetWindowPos(label1_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    // A combo box is created with the height of its drop-down list; the
    // closed box's height is then set through its selection field.
    combo1_ = CreateWindowExW(
        0, L"COMBOBOX", L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
        TwipsToPixelsX(120), TwipsToPixelsY(320), TwipsToPixelsX(9255), TwipsToPixelsY(300) + 150,
        picture1_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ADD_COMBO1)), instance,
        nullptr);
    SendMessageW(combo1_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    // Systems differ in what they add around the field, so the height is
    // measured after each setting and corrected by what is still missing.
    LRESULT field = SendMessageW(combo1_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    for (int attempt = 0; attempt < 4 && field != CB_ERR; ++attempt) {
        RECT box{};
        if (!GetWindowRect(combo1_, &box)) break;
        const LRESULT missing = TwipsToPixelsY(300) - (box.bottom - box.top);
        if (missing == 0 || field + missing <= 0) break;
        field += missing;
        SendMessageW(combo1_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    }
    for (std::string_view templ : kBuiltInTemplates)
        SendMessageW(combo1_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(templ).c_str()));
    command2_ =
        control(picture1_, L"BUTTON", L"预设", button, 0, 9480, 320, 615, 300, IDC_ADD_COMMAND2);

    text1_ = control(hwnd_, L"EDIT", L"",
                     WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL |
                         ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                     WS_EX_CLIENTEDGE, 120, 1560, 10215, 5655, IDC_ADD_TEXT1);
    // Page sources run to megabytes; the typing limit would otherwise stop
    // the user from pasting one.
    SendMessageW(text1_, EM_SETLIMITTEXT, 0, 0);
    SetWindowSubclass(text1_, TextWatchProc, kTextWatchId, 0);

    // menu预设 starts with its single separator line, item 0.
    menuys_.assign(1, MenuItem{"-", ""});
    presetMenu_.Reset(CreatePopupMenu());
    MENUINFO info{sizeof info};
    info.fMask = MIM_STYLE;
    info.dwStyle = MNS_NOTIFYBYPOS;  // choices arrive by position: no limit on the item count
    SetMenuInfo(presetMenu_.Get(), &info);
}

void frmAdd::Load() {
    // 1. The main window's icon.
    if (HICON icon = reinterpret_cast<HICON>(SendMessageW(owner_, WM_GETICON, ICON_BIG, 0)))
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    if (HICON icon = reinterpret_cast<HICON>(SendMessageW(owner_, WM_GETICON, ICON_SMALL, 0)))
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    // 2. The skin, over the window and every control on it.
    skinner_.AttachSkin(hwnd_);
    // 3. The template box shows the third built-in template.
    SendMessageW(combo1_, CB_SETCURSEL, 2, 0);
    // Nothing here is remembered between openings: the filter starts ticked.
    SendMessageW(check1_, BM_SETCHECK, BST_CHECKED, 0);
    // 4. The presets.
    LoadPresets();
}

void frmAdd::LoadPresets() {
    if (menuys_.size() > 1) return;
    const std::vector<Preset> presets =
        tesmora::LoadPresets(ApplicationFolder() + "\\preinstall.dat");
    // Item 0 exists already and is reused by the first preset; the others are
    // appended in order, so the numbering has no gaps.
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (i == 0)
            menuys_[0] = MenuItem{presets[0].caption, presets[0].templ};
        else
            menuys_.push_back(MenuItem{presets[i].caption, presets[i].templ});
    }
    while (GetMenuItemCount(presetMenu_.Get()) > 0) DeleteMenu(presetMenu_.Get(), 0, MF_BYPOSITION);
    for (const MenuItem& item : menuys_) {
        // A caption of "-" is a separator line, as the first item starts.
        if (item.caption == "-")
            AppendMenuW(presetMenu_.Get(), MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(presetMenu_.Get(), MF_STRING, 0, Utf8ToWide(item.caption).c_str());
    }
}

void frmAdd::ShowPresetMenu() {
    POINT at{};
    GetCursorPos(&at);
    // The choice comes back as WM_MENUCOMMAND with the item's position.
    TrackPopupMenu(presetMenu_.Get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, at.x, at.y, 0,
                   hwnd_, nullptr);
}

void frmAdd::ChoosePreset(std::size_t index) {
    if (index >= menuys_.size() || menuys_[index].caption == "-") return;
    SetWindowTextW(combo1_, Utf8ToWide(menuys_[index].tag).c_str());
}

void frmAdd::OpenFile() {
    const std::string path = PickFile(kSmartImportFilter, "请选择文件位置", hwnd_);
    // The window can have gone with its owner while the dialog was up.
    if (path.empty() || !hwnd_) return;
    LoadFile(path);
}

void frmAdd::OpenUrl() {
    // One window, owned by this one; the page's text replaces the text box's
    // as an opened file's does.
    if (!url_)
        url_ = std::make_unique<frmUrl>(hwnd_, [this](std::string text) {
            if (!hwnd_) return;
            WaitCursor wait;
            SetSourceText(std::move(text));
        });
    url_->Show();
}

void frmAdd::LoadFile(const std::string& path) {
    if (!hwnd_) return;
    WaitCursor wait;
    SetSourceText(ReadWholeFile(path));
}

void frmAdd::SetSourceText(std::string text) {
    // The box holds text only up to a NUL character; so does what is kept.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    // The kept text of the page before is only a copy of what the box shows:
    // it goes before the new page is made ready.
    sourceValid_ = false;
    std::string().swap(sourceText_);
    // The decoder reserves room for text that grows as it is decoded (GBK
    // takes half as much again in UTF-8); kept as long as the window shows
    // it, the text gives back what it did not use.
    if (text.capacity() - text.size() > text.size() / 16) text.shrink_to_fit();
    std::size_t length = 0;
    HLOCAL block = WideTextBlock(text, length);
    // The box takes the block as its own (a multi-line edit control keeps its
    // text in such a block), and the one it had is freed.
    const HLOCAL before = reinterpret_cast<HLOCAL>(SendMessageW(text1_, EM_GETHANDLE, 0, 0));
    settingSource_ = true;
    SendMessageW(text1_, EM_SETHANDLE, reinterpret_cast<WPARAM>(block), 0);
    settingSource_ = false;
    if (before && before != block) LocalFree(before);
    SendMessageW(text1_, EM_SETMODIFY, FALSE, 0);
    sourceText_ = std::move(text);
    sourceLength_ = length;
    sourceValid_ = true;
}

std::string_view frmAdd::SourceText(std::string& scratch) {
    // What 打开文件 put there, unless the user or anyone else has changed it
    // since (each change clears the kept text; the checks are a second guard).
    if (sourceValid_ && SendMessageW(text1_, EM_GETMODIFY, 0, 0) == 0 &&
        static_cast<std::size_t>(GetWindowTextLengthW(text1_)) == sourceLength_)
        return sourceText_;
    scratch = WindowTextUtf8(text1_);
    return scratch;
}

// Both imports take the text and the template before they empty the list:
// a text too large to copy (out of memory in a 32-bit process) then ends the
// import with the list as it was. Neither replaces a list a run is walking.
void frmAdd::ImportWithTemplate() {
    if (refuseReplace_ && refuseReplace_(hwnd_)) return;
    {
        WaitCursor wait;
        const int filter = SendMessageW(check1_, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
        const std::string templ = WindowTextUtf8(combo1_);
        std::string scratch;
        const std::string_view source = SourceText(scratch);
        list_.ClearLinkList();
        ConvertByTemplate(templ, source, filter, list_.Model());
        list_.Sync();
    }
    list_.Imported();
    ShowResult();
}

void frmAdd::ImportWithBuiltIns() {
    if (refuseReplace_ && refuseReplace_(hwnd_)) return;
    {
        WaitCursor wait;
        std::string scratch;
        const std::string_view source = SourceText(scratch);
        list_.ClearLinkList();
        // Always filtered, whatever the template box and the check box say.
        ConvertByBuiltInTemplates(source, list_.Model());
        list_.Sync();
    }
    list_.Imported();
    ShowResult();
}

void frmAdd::ShowResult() {
    // The list was emptied first, so its count is what this import accepted.
    const std::wstring text = L"分析完成！已经载入主界面列表！识别【" +
                              std::to_wstring(list_.Model().Count()) + L"】条地址。";
    MessageBoxW(hwnd_, text.c_str(), L"提示", MB_OK | MB_ICONEXCLAMATION);
}

void frmAdd::OnCommand(UINT id) {
    switch (id) {
        case IDC_ADD_COMMAND1:
            OpenFile();
            break;
        case IDC_ADD_COMMAND2:
            ShowPresetMenu();
            break;
        case IDC_ADD_COMMAND3:
            ImportWithTemplate();
            break;
        case IDC_ADD_COMMAND4:
            ImportWithBuiltIns();
            break;
        case IDC_ADD_COMMAND6:
            OpenUrl();
            break;
        case IDC_ADD_COMMAND5:
            // No check and no message: a missing help file is the shell's to report.
            shellOpen_(ApplicationFolder() + "\\help.chm");
            break;
    }
}

void frmAdd::OnDestroyed() {
    command1_ = command2_ = command3_ = command4_ = command5_ = command6_ = nullptr;
    check1_ = combo1_ = text1_ = picture1_ = label1_ = nullptr;
    presetMenu_.Reset();
    menuys_.clear();
    sourceText_ = std::string();
    sourceValid_ = false;
    font_.Reset();
}

LRESULT frmAdd::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            // Buttons only on a click; the template box's notifications pass.
            if (HIWORD(wp) == BN_CLICKED) OnCommand(LOWORD(wp));
            // Any change to the text box but 打开文件's own drops the kept text.
            if (LOWORD(wp) == IDC_ADD_TEXT1 && HIWORD(wp) == EN_CHANGE && !settingSource_) {
                sourceValid_ = false;
                sourceText_ = std::string();
            }
            return 0;
        case WM_MENUCOMMAND:
            if (reinterpret_cast<HMENU>(lp) == presetMenu_.Get())
                ChoosePreset(static_cast<std::size_t>(wp));
            return 0;
        case WM_CTLCOLORSTATIC:
            // Label1 and the check box lie transparently on the form's colour.
            return TransparentLabel(wp);
        case WM_CLOSE:
            // Unload: the skin lets go of the window and its controls first.
            skinner_.DetachSkin(hwnd_);
            DestroyWindow(hwnd_);
            return 0;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace tesmora
