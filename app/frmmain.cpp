#include "app/frmmain.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <climits>
#include <vector>

#include "app/AppState.h"
#include "app/ListExport_win.h"
#include "app/about/frmabout.h"
#include "app/frmmainParts.h"
#include "import/PasteLinks.h"
#include "import/frmAdd.h"
#include "list/LinkExport.h"
#include "list/LinkFile.h"
#include "list/NewLinks.h"
#include "platform/Clipboard_win.h"
#include "platform/IniFile.h"
#include "platform/SaveFile.h"
#include "platform/ShellText.h"
#include "platform/Win32Text.h"
#include "platform/clsCommonDialog.h"
#include "player/BatchRun_win.h"
#include "player/PlayerControl.h"
#include "player/PlayerPresence.h"
#include "skin/UnSkin.h"
#include "wingui/MessagePump.h"
#include "wingui/TextDropTarget.h"
#include "wingui/WindowClass.h"

namespace tesmora {

namespace {

constexpr wchar_t kPictureClassName[] = L"ThunderRT6PictureBoxDC";
constexpr wchar_t kWelcomeText[] = L"欢迎使用柘澜qvod批量下载器。";

constexpr COLORREF kStripColour = RGB(255, 255, 128);
// Posted to the window by its drop target: the drop is handled once the drag
// has ended, so that a long file import does not hold the dragging program.
constexpr UINT WM_APP_DROPPED = WM_APP + 20;
// Posted by the kept list's writer thread when a write failed (wParam 0) and
// when writing works again (wParam 1).
constexpr UINT WM_APP_KEPT_FAILED = WM_APP + 21;
// Posted as the window has painted first: OLE and the drop target, which
// the window needs only once a user can drag onto it.
constexpr UINT WM_APP_SHOWN = WM_APP + 23;

// %APPDATA%\Tesmora: the user's roaming application data, as the
// environment names it (the shell's folder when it does not).
std::string KeptListFolder() {
    wchar_t path[MAX_PATH * 4];
    DWORD len = GetEnvironmentVariableW(L"APPDATA", path, static_cast<DWORD>(std::size(path)));
    if (len == 0 || len >= std::size(path)) {
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path)))
            return {};
        len = static_cast<DWORD>(wcslen(path));
    }
    std::wstring folder(path, len);
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return WideToUtf8(folder + L"Tesmora");
}

// A rectangle in twips in pixels, its corner and its size each converted, as
// every placement of the controls has it.
RECT PixelRect(const TwipRect& t) {
    const int x = TwipsToPixelsX(t.left), y = TwipsToPixelsY(t.top);
    return RECT{x, y, x + TwipsToPixelsX(t.width), y + TwipsToPixelsY(t.height)};
}

// Dropped paths as the link-file reader takes them.
std::vector<std::string> Utf8Paths(const std::vector<std::wstring>& paths) {
    std::vector<std::string> utf8;
    for (const std::wstring& path : paths) utf8.push_back(WideToUtf8(path));
    return utf8;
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
    // major.minor.0.revision in the file version.
    caption += std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." +
               std::to_wstring(LOWORD(info->dwFileVersionMS)) + L"." +
               std::to_wstring(LOWORD(info->dwFileVersionLS));
    return caption;
}

frmmain::frmmain()
    : listCommands_(
          list_, [this] { return running_; },
          [this](const std::wstring& text) { ShowNote(text); }) {}

frmmain::~frmmain() {
    if (dropTarget_) {
        dropTarget_->Revoke();
        dropTarget_->Release();
        dropTarget_ = nullptr;
    }
    about_.reset();
    player_.reset();
    // Destroyed from here the window hears no WM_DESTROY: the viewer chain
    // is left now, while the window can still leave it.
    clipboardWatch_.Stop();
    DestroyStillOpen();
}

bool frmmain::Create(HINSTANCE instance, const std::wstring& arguments, int show, Options options) {
    instance_ = instance;
    arguments_ = arguments;
    options_ = options;
    runFlags_ = RunFlags();
    // Created centred with a client area of 11265 x 8100 twips below the
    // menu bar.
    HMENU bar = CreateMenus();
    if (!CreateForm(L"柘澜qvod批量下载器", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0,
                    TwipsToPixelsX(11265), TwipsToPixelsY(8100), nullptr, CW_USEDEFAULT,
                    CW_USEDEFAULT, bar)) {
        DestroyMenu(bar);
        return false;
    }
    taskbar_.Attach(hwnd_);
    startingUp_ = true;
    if (options_.created) options_.created(hwnd_);
    CreateControls();
    Load(show);
    // Files handed over meanwhile go in now, after the start-up's own.
    startingUp_ = false;
    if (hwnd_ && !handOvers_.empty()) PostMessageW(hwnd_, WM_APP_HANDED_OVER, 0, 0);
    return true;
}

HMENU frmmain::CreateMenus() {
    // 粘贴链接 has the keyboard shortcut Ctrl+V, in the File menu and the
    // popup alike, 撤销 Ctrl+Z, 移到最前 Alt+Home and 移到最后 Alt+End; Del
    // in the list is 删除所选, and Alt+Up and Alt+Down there move the selected
    // rows (the list's own keys, not shortcuts of the window).
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, IDM_OPEN, L"打开...");
    AppendMenuW(file, MF_STRING, IDM_SMART_IMPORT, L"智能导入(http转qvod)...");
    AppendMenuW(file, MF_STRING, IDM_EXPORT_LIST, L"导出列表...");
    AppendMenuW(file, MF_STRING, IDM_PASTE_LINKS, L"粘贴链接\tCtrl+V");
    AppendMenuW(file, MF_STRING, IDM_WATCH_CLIPBOARD, L"监视剪贴板");
    AppendMenuW(file, MF_STRING, IDM_CLEAR_TAKEN, L"清除下载记录");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, IDM_EXIT, L"退出软件");
    HMENU help = CreatePopupMenu();
    AppendMenuW(help, MF_STRING, IDM_ABOUT, L"关于");
    AppendMenuW(help, MF_STRING, IDM_HOME, L"访问软件主页");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"文件");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), L"帮助");
    // 列表操作: hidden from the bar, shown as the list's popup.
    listCommands_.CreatePopup();
    ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'V', IDM_PASTE_LINKS},
                    {FVIRTKEY | FCONTROL, 'Z', IDM_UNDO},
                    {FVIRTKEY | FALT, VK_HOME, IDM_MOVE_TOP},
                    {FVIRTKEY | FALT, VK_END, IDM_MOVE_BOTTOM},
                    {FVIRTKEY | FCONTROL, 'F', IDM_SELECT}};
    accelerators_.Reset(CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys))));
    return bar;
}

void frmmain::CreateControls() {
    // Made where the first resize would put them, so that showing the window
    // moves none of them.
    RECT outer{};
    if (GetWindowRect(hwnd_, &outer))
        LayoutMainWindow(PixelsToTwipsX(outer.right - outer.left),
                         PixelsToTwipsY(outer.bottom - outer.top), layout_);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    command2_ = CreateWindowExW(0, L"BUTTON", L"下载",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                                hwnd_, reinterpret_cast<HMENU>(IDC_COMMAND2), instance, nullptr);
    SendMessageW(command2_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);

    // Picture1: a plain panel in the strip colour; lblResult lies on it.
    stripBrush_.Reset(CreateSolidBrush(kStripColour));
    RegisterWindowClass(kPictureClassName, Picture1Proc, LoadCursorW(nullptr, IDC_ARROW), nullptr);
    picture1_ =
        CreateWindowExW(0, kPictureClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0,
                        0, hwnd_, reinterpret_cast<HMENU>(IDC_PICTURE1), instance, nullptr);
    SetWindowLongPtrW(picture1_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(stripBrush_.Get()));

    const std::wstring welcome = kWelcomeText;
    labelFont_.Reset(CreateSongFont(900));
    const SIZE size = MeasureText(picture1_, labelFont_.Get(), welcome);
    lblResult_ =
        CreateWindowExW(0, L"STATIC", welcome.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT,
                        TwipsToPixelsX(120), TwipsToPixelsY(75), size.cx, size.cy, picture1_,
                        reinterpret_cast<HMENU>(IDC_LBLRESULT), instance, nullptr);
    SendMessageW(lblResult_, WM_SETFONT, reinterpret_cast<WPARAM>(labelFont_.Get()), FALSE);

    list_.Create(hwnd_, PixelRect(layout_.list), listCommands_.Popup(), hwnd_);
    // The list first in the tab order: the window opens with the focus in
    // it, and Tab goes on to 下载.
    SetWindowPos(list_.Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // Placed where the layout puts them; the first resize finds them there.
    auto place = [&](HWND w, const TwipRect& t) {
        const RECT r = PixelRect(t);
        MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    };
    place(command2_, layout_.button);
    place(picture1_, layout_.strip);
    // Files dropped by programs that do not use OLE come as WM_DROPFILES;
    // OLE drops of text and of files go to the drop target. Both are taken
    // once the window shows (WM_APP_SHOWN).
    dropTarget_ = new TextDropTarget(
        [this](const std::wstring& text) {
            droppedText_ = text;
            droppedFiles_.clear();
            PostMessageW(hwnd_, WM_APP_DROPPED, 0, 0);
        },
        [this](const std::vector<std::wstring>& paths) {
            droppedFiles_ = paths;
            droppedText_.clear();
            PostMessageW(hwnd_, WM_APP_DROPPED, 0, 0);
        });
}

IDropTarget* frmmain::DropTarget() const { return dropTarget_; }

void frmmain::Load(int show) {
    // 1. The icon held by UIIcon.
    icon_.Reset(static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR)));
    if (icon_) {
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.Get()));
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.Get()));
    }
    // 2. The skin setting.
    UnSkinValue = ReadIniValue("Setting", "UnSkin", SettingIniPath());
    // The batch run's time limit per link, read with the other settings.
    linkTimeout_ = ParseLinkTimeout(ReadIniValue("Setting", "LinkTimeout", SettingIniPath()));
    // The clipboard watch starts ticked only when the settings ask for it.
    SetWatchClipboard(ReadIniValue("Setting", "WatchClipboard", SettingIniPath()) == "1");
    // 3. The skin, over the window and all its controls (not while
    // UnSkin is "1").
    skinner_.AttachSkin(hwnd_);
    // 4. The caption with the version.
    SetWindowTextW(hwnd_, VersionCaption(nullptr).c_str());
    // The kept list, unless the settings turn keeping off: the window shows
    // with the rows it had.
    if (ReadIniValue("Setting", "KeepList", SettingIniPath()) != "0") {
        OpenKeptList();
        // Beside the kept list, when it is kept: a folder that cannot be
        // written keeps no record either (held for this run alone). Opened
        // once the window shows, before any input, unless a file named on
        // the command line needs it first.
        takenPending_ = journal_ != nullptr;
        if (!arguments_.empty()) OpenTakenLinks();
    }
    // 5. Show.
    ShowWindow(hwnd_, show);
    UpdateWindow(hwnd_);
    // Posted messages come before input: nothing can be dropped before the
    // target is registered.
    PostMessageW(hwnd_, WM_APP_SHOWN, 0, 0);
    // 6. The one-shot player check, a second from now.
    if (options_.checkPlayer) SetTimer(hwnd_, IDT_TIMERQVOD, 1000, nullptr);
    // 7. A link file named on the command line, then every row ticked. A
    // path that opens nothing leaves the list empty and says why; one that
    // is empty once its quotes are gone ("") names nothing.
    std::string said = KeptStartText(keptStart_);
    // After a crash during a replacement (an import over the list, say):
    // the list it replaced is one Ctrl+Z away.
    if (arguments_.empty() && replacedAdopted_)
        said += std::string(said.empty() ? "" : "；") + "按Ctrl+Z可恢复被替换前的列表";
    if (!arguments_.empty() && hwnd_) {
        // The file's rows replace the kept list, which undo brings back.
        const bool keptReplaced = !list_.Model().Empty();
        ImportLinkFile(CommandLinePath(WideToUtf8(arguments_)));
        // Ticked as loaded, not a step of undo: Ctrl+Z brings back the list
        // the file replaced.
        if (hwnd_) list_.Model().TickAll();
        if (keptReplaced && list_.CanUndo())
            said += std::string(said.empty() ? "" : "；") + "已载入文件；按Ctrl+Z可恢复上次的列表";
    }
    if (!hwnd_ || said.empty()) return;
    // A note the import left (lines read in the other encoding) stays after it.
    const std::wstring note = TextOf(lblResult_);
    startNote_ = Utf8ToWide(said) + (note == kWelcomeText ? L"" : L"；" + note);
    ShowStripText(startNote_);
}

void frmmain::OpenTakenLinks() {
    if (!takenPending_) return;
    takenPending_ = false;
    listCommands_.OpenTakenLinks(KeptListFolder());
}

void frmmain::OpenKeptList() {
    const std::string folder = KeptListFolder();
    if (folder.empty()) {
        keptStart_.state = KeptStart::State::Unusable;
        keptStart_.error = "找不到%APPDATA%";
        return;
    }
    try {
        journal_ = KeptJournal::Open(folder, list_.Model(), keptStart_);
    } catch (const std::exception&) {
        // No memory for the rows or the writer: the window starts with what
        // was read, and keeps nothing this time.
        journal_.reset();
        keptStart_.state = KeptStart::State::Unusable;
        keptStart_.folder = folder;
        keptStart_.error = "内存不足";
    }
    list_.Sync();
    if (!journal_) return;
    // The rows a replacement took before a crash: Ctrl+Z brings them back.
    if (std::unique_ptr<LinkList> replaced = journal_->TakeReplaced()) {
        list_.AdoptReplaced(std::move(replaced));
        replacedAdopted_ = true;
    }
    const HWND window = hwnd_;
    journal_->SetFailureHandler(
        [window](const std::string&) { PostMessageW(window, WM_APP_KEPT_FAILED, 0, 0); });
    journal_->SetRecoveryHandler([window] { PostMessageW(window, WM_APP_KEPT_FAILED, 1, 0); });
    // Records gathered while rows stream in reach the writer within this.
    SetTimer(hwnd_, IDT_KEPT, 200, nullptr);
}

void frmmain::Unload() {
    // A batch run in progress ends at its next look at the flag.
    runFlags_.StopRequested = 1;
    if (player_) player_->Release();
    // The skin lets go of the window and its controls; the last window
    // released takes the skin's images with it.
    skinner_.DetachSkin(hwnd_);
}

void frmmain::OnTimerQvod() {
    // Fires once, a second after start-up.
    KillTimer(hwnd_, IDT_TIMERQVOD);
    if (!player_) player_ = std::make_unique<PlayerControl>(hwnd_);
    if (player_->Exists()) return;
    if (CheckPlayerPresence(*player_, hwnd_)) return;
    // No player: its download page, then the tool closes.
    ShellOpen(PlayerDownloadPage(SettingIniPath()));
    if (hwnd_) SendMessageW(hwnd_, WM_CLOSE, 0, 0);
}

// The window as the batch run sees it: while it runs, Command2 reads "停止"
// and stays usable for stopping, the list is disabled, and the status strip
// and the taskbar button follow the run.
class frmmain::RunView final : public BatchWindow {
  public:
    explicit RunView(frmmain& form) : form_(form) {}
    void DisableRunControls() override {
        if (IsWindow(form_.list_.Hwnd())) EnableWindow(form_.list_.Hwnd(), FALSE);
        // 打开... would replace the rows the run walks.
        if (IsWindow(form_.hwnd_))
            EnableMenuItem(GetMenu(form_.hwnd_), IDM_OPEN, MF_BYCOMMAND | MF_GRAYED);
        if (IsWindow(form_.command2_)) {
            SetWindowTextW(form_.command2_, L"停止");
            EnableWindow(form_.command2_, TRUE);
        }
        form_.stoppable_ = true;
    }
    void EnableRunControls() override {
        form_.stoppable_ = false;
        if (IsWindow(form_.command2_)) {
            SetWindowTextW(form_.command2_, L"下载");
            EnableWindow(form_.command2_, TRUE);
        }
        if (IsWindow(form_.list_.Hwnd())) EnableWindow(form_.list_.Hwnd(), TRUE);
        if (IsWindow(form_.hwnd_))
            EnableMenuItem(GetMenu(form_.hwnd_), IDM_OPEN, MF_BYCOMMAND | MF_ENABLED);
    }
    void ShowProgress(const BatchProgress& progress) override {
        if (!form_.hwnd_) return;
        // A paste's word made during the run stays beside the progress.
        form_.progressText_ = Utf8ToWide(BatchProgressText(progress));
        form_.ShowStripText(form_.runNote_.empty()
                                ? form_.progressText_
                                : form_.progressText_ + L"\x3000" + form_.runNote_);
        switch (progress.stage) {
            case BatchProgress::Stage::HandOver:
                if (progress.row <= static_cast<std::size_t>(INT_MAX))
                    ListView_EnsureVisible(form_.list_.Hwnd(), static_cast<int>(progress.row),
                                           FALSE);
                form_.taskbar_.Show(progress.place, progress.total);
                break;
            case BatchProgress::Stage::Decided:
                break;
            case BatchProgress::Stage::Ended:
                form_.taskbar_.Clear();
                form_.lastRunFlashed_ = form_.taskbar_.FlashIfBehind();
                break;
        }
    }
    void ShowSummary(const std::string& text) override {
        if (IsWindow(form_.hwnd_))
            MessageBoxW(form_.hwnd_, Utf8ToWide(text).c_str(), L"提示", MB_OK | MB_ICONEXCLAMATION);
    }

  private:
    frmmain& form_;
};

void frmmain::RunBatch() {
    if (running_) return;
    if (!player_) player_ = std::make_unique<PlayerControl>(hwnd_);
    // Whatever ends the run, the window is no longer running one after it.
    struct Running {
        bool& flag;
        bool& stoppable;
        Running(bool& f, bool& s) : flag(f), stoppable(s) { flag = true; }
        ~Running() { flag = stoppable = false; }
    } running(running_, stoppable_);
    lastRunFlashed_ = false;
    progressText_.clear();
    runNote_.clear();
    PlayerControlPort player(*player_);
    ListView1& view = list_;
    ListCommands& commands = listCommands_;
    LinkListBatch rows(list_.Model(), [&view, &commands](std::size_t row) {
        view.RefreshRow(row);
        commands.RowDecided(row);
    });
    PumpingBatchWait wait;
    RunView window(*this);
    BatchOptions options;
    options.linkTimeoutSeconds = linkTimeout_;
    // An error ends the run with its ending (final Stop, controls, summary)
    // and then reaches the window procedure's barrier, which tells the user.
    RunBatchDownload(player, rows, wait, window, runFlags_, options);
}

bool frmmain::RefuseWhileRunning(HWND boxOwner) {
    if (!running_) return false;
    MessageBoxW(IsWindow(boxOwner) ? boxOwner : hwnd_, L"正在下载，请先停止下载。", L"Tesmora",
                MB_OK | MB_ICONEXCLAMATION);
    return true;
}

void frmmain::ShowNote(const std::wstring& text) {
    if (running_) runNote_ = text;
    if (!running_ || progressText_.empty()) {
        ShowStripText(text);
        return;
    }
    ShowStripText(progressText_ + L"\x3000" + runNote_);
}

void frmmain::RequestStop() {
    // Only a run that can still act on it hears it: a request left over
    // would end the next run before its first row.
    if (stoppable_) runFlags_.StopRequested = 1;
}

void frmmain::ShowStripText(const std::wstring& text) {
    if (!lblResult_) return;
    // lblResult is sized to its text; the strip is painted again under it,
    // or a shorter text would leave the end of the longer one showing.
    SetWindowTextW(lblResult_, text.c_str());
    const SIZE size = MeasureText(picture1_, labelFont_.Get(), text);
    SetWindowPos(lblResult_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(picture1_, nullptr, TRUE);
    InvalidateRect(lblResult_, nullptr, TRUE);
}

void frmmain::AfterFailedHandler() {
    // An import cut short: the list shows the rows the model holds, with the
    // count in the header; pastes that waited for it go in now.
    list_.Sync();
    if (importDepth_ == 0) AppendHeldPastes();
    // The run controls come back, unless a run is still going on under this
    // handler (its own ending brings them back).
    if (!running_) {
        if (command2_) {
            SetWindowTextW(command2_, L"下载");
            EnableWindow(command2_, TRUE);
        }
        if (list_.Hwnd()) EnableWindow(list_.Hwnd(), TRUE);
    }
}

void frmmain::Layout() {
    RECT r{};
    if (!GetWindowRect(hwnd_, &r)) return;
    LayoutMainWindow(PixelsToTwipsX(r.right - r.left), PixelsToTwipsY(r.bottom - r.top), layout_);
    auto place = [this](HWND w, const TwipRect& t) {
        if (!w) return;
        const RECT wanted = PixelRect(t);
        // Where it is already (the first show, a move of the window): a
        // move would still make the list lay itself out and the button draw
        // its faces again.
        RECT now{};
        GetWindowRect(w, &now);
        MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&now), 2);
        if (EqualRect(&now, &wanted)) return;
        MoveWindow(w, wanted.left, wanted.top, wanted.right - wanted.left,
                   wanted.bottom - wanted.top, TRUE);
    };
    place(list_.Hwnd(), layout_.list);
    place(picture1_, layout_.strip);
    place(command2_, layout_.button);
}

void frmmain::ShowAbout() {
    if (!about_) about_ = std::make_unique<frmabout>(hwnd_);
    about_->Show();
}

void frmmain::OnCommand(UINT id) {
    if (listCommands_.Handle(id)) return;
    switch (id) {
        case IDM_OPEN: {
            if (RefuseWhileRunning(hwnd_)) break;
            const std::string path = PickFile("文本文件(*.txt)|*.txt", "请选择文件位置", hwnd_);
            if (!path.empty()) ImportLinkFile(path);
            break;
        }
        case IDM_SMART_IMPORT:
            // One window, owned by this one; choosing the entry again brings it
            // forward. Its imports replace the list, which a run refuses.
            if (!smartImport_)
                smartImport_ = std::make_unique<frmAdd>(
                    hwnd_, list_, [this](HWND window) { return RefuseWhileRunning(window); });
            smartImport_->Show();
            break;
        case IDM_EXIT:
            SendMessageW(hwnd_, WM_CLOSE, 0, 0);
            break;
        case IDM_ABOUT:
        case IDM_ABOUT_POPUP:
            ShowAbout();
            break;
        case IDM_HOME:
            ShellOpen(HomePageAddress(SettingIniPath()));
            break;
        case IDM_COPY_ADDRESS:
            CopySelectedAddress(hwnd_, list_);
            break;
        case IDM_EXPORT_LIST:
            ExportList(hwnd_, list_);
            break;
        case IDM_PASTE_LINKS:
            PasteFromClipboard();
            break;
        case IDM_WATCH_CLIPBOARD:
            SetWatchClipboard(!clipboardWatch_.Watching());
            break;
        case IDC_COMMAND2:
            // 下载 starts a run; while one goes on the same button is 停止.
            if (running_) {
                RequestStop();
            } else {
                RunBatch();
            }
            break;
        case IDCANCEL:
            // Esc in the window.
            RequestStop();
            break;
    }
}

LRESULT CALLBACK frmmain::Picture1Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r,
                     reinterpret_cast<HBRUSH>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
            return 1;
        }
        case WM_CTLCOLORSTATIC:
            // lblResult is transparent on the strip.
            SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
            return GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT frmmain::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != 0 && msg == TaskbarProgress::ButtonCreatedMessage()) {
        taskbar_.ButtonCreated();
        return 0;
    }
    bool clipboardChanged = false;
    if (clipboardWatch_.OnMessage(msg, wp, lp, clipboardChanged)) {
        if (clipboardChanged) TakeWatchedClipboard(false);
        return 0;
    }
    switch (msg) {
        case WM_SIZE:
            Layout();
            return 0;
        case WM_COMMAND:
            OnCommand(LOWORD(wp));
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lp);
            if (header->hwndFrom == list_.Hwnd() && header->code == LVN_KEYDOWN &&
                reinterpret_cast<const NMLVKEYDOWN*>(lp)->wVKey == VK_DELETE) {
                listCommands_.Handle(IDM_REMOVE_SELECTED);
                return 0;
            }
            if (header->hwndFrom == list_.Hwnd() && header->code == LVN_COLUMNCLICK) {
                // A header is a sort button, as in every list of Windows.
                listCommands_.SortByColumn(reinterpret_cast<const NMLISTVIEW*>(lp)->iSubItem);
                return 0;
            }
            bool handled = false;
            const LRESULT r = list_.OnNotify(reinterpret_cast<const NMHDR*>(lp), handled);
            if (handled) return r;
            break;
        }
        case WM_TIMER:
            if (wp == IDT_TIMERQVOD) {
                OnTimerQvod();
                return 0;
            }
            if (wp == IDT_CLIPBOARD_RETRY) {
                TakeWatchedClipboard(true);
                return 0;
            }
            if (wp == IDT_KEPT) {
                if (journal_) journal_->Idle();
                return 0;
            }
            break;
        case WM_INITMENUPOPUP:
            if (reinterpret_cast<HMENU>(wp) == listCommands_.Popup()) listCommands_.UpdatePopup();
            break;
        case WM_COPYDATA: {
            // A second start of the program: this window comes to the front
            // and takes the file it names, once this message has returned.
            // Anything else any program sends (another size, a NUL inside)
            // is refused unread.
            std::wstring path;
            if (!HandedOverPath(reinterpret_cast<const COPYDATASTRUCT*>(lp), path)) break;
            if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
            SetForegroundWindow(hwnd_);
            handOvers_.push_back(std::move(path));
            PostMessageW(hwnd_, WM_APP_HANDED_OVER, 0, 0);
            return TRUE;
        }
        case WM_APP_HANDED_OVER:
            TakeHandOvers();
            return 0;
        case WM_APP_SHOWN:
            OpenTakenLinks();
            DragAcceptFiles(hwnd_, TRUE);
            if (options_.shown) options_.shown();
            if (dropTarget_) dropTarget_->Register(hwnd_);
            return 0;
        case WM_APP_KEPT_FAILED:
            if (!journal_) return 0;
            if (wp == 0) {
                // Empty: writing worked again before this came.
                const std::string error = journal_->LastError();
                if (error.empty()) return 0;
                keptFailureNote_ = Utf8ToWide("无法保存列表：" + error);
                ShowNote(keptFailureNote_);
            } else if (!keptFailureNote_.empty()) {
                // Writing works again: the failure goes from the strip,
                // unless something else was said since.
                const std::wstring failure = std::move(keptFailureNote_);
                keptFailureNote_.clear();
                if (running_ && runNote_ == failure) {
                    runNote_.clear();
                    ShowStripText(progressText_);
                } else if (!running_ && TextOf(lblResult_) == failure) {
                    ShowNote(L"列表已恢复保存");
                }
            }
            return 0;
        case WM_DROPFILES: {
            // Dropped files are read like one chosen with 打开..., one after
            // another into the list.
            HDROP drop = reinterpret_cast<HDROP>(wp);
            const std::vector<std::wstring> files = DroppedFiles(drop);
            DragFinish(drop);
            ImportLinkFiles(Utf8Paths(files));
            return 0;
        }
        case WM_APP_DROPPED: {
            // Dropped text is pasted; dropped files are opened as link files.
            const std::wstring text = std::move(droppedText_);
            const std::vector<std::wstring> files = std::move(droppedFiles_);
            droppedText_.clear();
            droppedFiles_.clear();
            if (!files.empty())
                ImportLinkFiles(Utf8Paths(files));
            else
                PasteLinks(WideToUtf8(text));
            return 0;
        }
        case WM_CLOSE:
            Unload();
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            // A batch run waiting on the stack must not touch this window
            // again.
            runFlags_.WindowGone = true;
            // What the kept list still has to write goes to its file now.
            journal_.reset();
            if (dropTarget_) dropTarget_->Revoke();
            SetWatchClipboard(false);
            if (options_.quitOnDestroy) PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace tesmora
