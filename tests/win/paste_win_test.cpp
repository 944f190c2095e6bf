// Links that arrive as loose text, on real windows: 粘贴链接 from the File
// menu, the list's popup and Ctrl+V, the clipboard watch with text put on
// the clipboard by another process, and drops of text and of a file.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/frmmain.h"
#include "hosted_main.h"
#include "import/frmAdd.h"
#include "import/frmUrl.h"
#include "platform/ClipboardWatch_win.h"
#include "platform/Clipboard_win.h"
#include "win_test_util.h"
#include "wingui/FormWindow.h"
#include "wingui/MessagePump.h"

namespace tesmora {
namespace {

using testing::Pump;
using testing::TextOf;

// OLE on the test thread, as the program's start-up has it: the window
// registers its drop target with it.
[[maybe_unused]] ::testing::Environment* const kOle =
    ::testing::AddGlobalTestEnvironment(new testing::OleForTheTests);

// In the PasteTest fixture kL1 and kL2 are the rows loaded at the start, so pasting them must add
// nothing, while kL3 and kL4 are new to the list.
const std::string kL1 = "qvod://700|ABCDEF0123456789ABCD|movie01.rmvb|";
const std::string kL2 = "qvod://800|0123456789ABCDEFABCD|clip02.avi|";
const std::string kL3 = "qvod://900|FEDCBA9876543210FEDC|show03.rmvb|";
// The one link with Chinese characters in its name: as ANSI text it comes through whole only if it
// is converted by the right code page.
const std::string kL4 = "qvod://1000|00112233445566778899|电影04.rmvb|";

// The program's pump: keys go through TranslateFormKeys.
void ProgramPump() { DispatchPendingMessages(); }

// For checks that nothing happens: there is no event to wait for, so a fixed time is pumped to let
// a late message arrive.
void PumpFor(DWORD ms) { testing::PumpFor(ms, ProgramPump); }

// For checks that something does happen: it ends as soon as done() holds, so the limit costs time
// only in a failing run.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000) {
    return testing::PumpUntil(done, ms, ProgramPump);
}

// Replaces the clipboard's whole content with one block in one format. With null data it only
// empties the clipboard and returns true, which is how the empty-clipboard case is set up. False
// means the clipboard could not be opened or did not take the block.
bool PutOnClipboard(UINT format, const void* data, std::size_t bytes) {
    // Opened without a window, so the data has no owner window in this program, unlike text copied
    // from one of its edit boxes.
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    bool ok = true;
    if (data) {
        // The clipboard takes movable global memory. Once SetClipboardData succeeds the block
        // belongs to the system, so it must not be freed or written to here.
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(GlobalLock(mem), data, bytes);
        GlobalUnlock(mem);
        ok = SetClipboardData(format, mem) != nullptr;
    }
    CloseClipboard();
    return ok;
}

bool PutText(const std::string& utf8) {
    const std::wstring w = Utf8ToWide(utf8);
    // CF_UNICODETEXT ends at a null character, so the terminator is counted in: "ab" is handed
    // over as 3 wide characters, 6 bytes.
    return PutOnClipboard(CF_UNICODETEXT, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
}

// Another process puts text on the clipboard: the build's driver.
bool PutTextFromAnotherProcess(const std::string& utf8) {
    // The text is passed as one quoted argument, so it must not hold a double quote itself. The
    // bars in the links are harmless, as no shell reads this command line.
    std::wstring cmd = L"\"" + testing::BuildDir() + L"\\tools\\driver\\tesmora-driver.exe\" " +
                       L"set-clipboard \"" + Utf8ToWide(utf8) + L"\"";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, hence a std::wstring's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    // The process's end is awaited while this thread keeps its windows
    // answering: the clipboard may ask them.
    DWORD code = 1;
    // A wait of 0 ms only asks whether the process has ended. If it is still running after 20
    // seconds, the exit code read next is STILL_ACTIVE (259), and the function returns false.
    PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 20000);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code == 0;
}

std::vector<std::string> Addresses(const LinkList& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.Count(); ++i) out.emplace_back(list.Address(i));
    return out;
}

// Index for index with Addresses, so the two vectors together describe the rows of the list in
// order.
std::vector<bool> Ticks(const LinkList& list) {
    std::vector<bool> out;
    for (std::size_t i = 0; i < list.Count(); ++i) out.push_back(list.Ticked(i));
    return out;
}

// The caption of a menu's item at a position.
std::wstring ItemText(HMENU menu, int pos) {
    // Zeroed first, so a position without an item gives an empty string. At most 127 characters of
    // a caption fit beside the terminator.
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(pos), text, 128, MF_BYPOSITION);
    return text;
}

// Searches the top level of the menu only; an item that opens a submenu has no command id and is
// passed over. Callers check for -1 before they use the result as a position.
int PositionOf(HMENU menu, UINT id) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        if (GetMenuItemID(menu, i) == id) return i;
    return -1;
}

// A data object holding one HGLOBAL of one format, as a drag source hands
// it over.
class OneFormatData final : public IDataObject {
  public:
    // The bytes must be complete as the format defines them, terminators included, because GetData
    // hands them out unchanged.
    OneFormatData(CLIPFORMAT format, std::string bytes)
        : format_(format), bytes_(std::move(bytes)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *out = this;
            // No reference is counted here: the tests keep these objects on the stack, and their
            // scope alone ends them.
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // AddRef and Release return fixed numbers and never delete. The object must therefore outlive
    // any use the drop target makes of its pointer.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
        if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
        // A fresh copy for each call, since the receiver frees what it gets; a block kept in the
        // object would be gone after the first call.
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
        std::memcpy(GlobalLock(mem), bytes_.data(), bytes_.size());
        GlobalUnlock(mem);
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = mem;
        // Null tells ReleaseStgMedium to free the global memory itself instead of releasing some
        // owner object.
        m->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
        // tymed is a set of bits: a caller that accepts several media is served as long as global
        // memory is among them.
        return f && f->cfFormat == format_ && (f->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // The interface asks for a null target device even when the call is not implemented.
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

  private:
    CLIPFORMAT format_;
    std::string bytes_;
};

std::string UnicodeBytes(const std::string& utf8) {
    const std::wstring w = Utf8ToWide(utf8);
    // Built with an explicit length, because UTF-16 text is full of zero bytes and a plain
    // C-string copy would stop at the first one.
    return std::string(reinterpret_cast<const char*>(w.c_str()), (w.size() + 1) * sizeof(wchar_t));
}

// Lays out what CF_HDROP carries: a DROPFILES header, each path with its terminator, and an empty
// string as the end of the list. For the paths a and b that is header, "a\0", "b\0", "\0" in wide
// characters.
std::string DropFilesBytes(const std::vector<std::string>& paths) {
    DROPFILES head{};
    // The offset from the start of the block to the first path, which follows directly on the
    // header.
    head.pFiles = sizeof head;
    head.fWide = TRUE;
    std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
    for (const std::string& path : paths) {
        const std::wstring w = Utf8ToWide(path);
        bytes.append(reinterpret_cast<const char*>(w.c_str()), (w.size() + 1) * sizeof(wchar_t));
    }
    // Two zero bytes make one wide null character, the empty string that ends the list.
    bytes.append(2, '\0');
    return bytes;
}

// Another thread puts text on the clipboard and keeps the clipboard open
// until Release, as a program that is slow to close it does.
class ClipboardHolder {
  public:
    explicit ClipboardHolder(const std::string& text) {
        thread_ = std::thread([this, text] {
            // PutText closes the clipboard again, so it is opened a second time to be held.
            // Windows ties an open clipboard to the thread that opened it, so this same thread
            // also closes it.
            put_ = PutText(text);
            held_ = OpenClipboard(nullptr) != FALSE;
            // Set after put_ and held_ are written, and the constructor waits for it, so Holding
            // can read both without a lock.
            SetEvent(heldEvent_);
            // The limit lets the clipboard go after 30 seconds even if Release is never reached.
            WaitForSingleObject(releaseEvent_, 30000);
            if (held_) CloseClipboard();
        });
        // Not pumped meanwhile: the window hears of the new text only once
        // the clipboard is held again.
        WaitForSingleObject(heldEvent_, 10000);
    }
    ~ClipboardHolder() {
        // The thread must be joined before the handles are closed, since it may still be waiting
        // on one of them.
        Release();
        CloseHandle(heldEvent_);
        CloseHandle(releaseEvent_);
    }
    void Release() {
        SetEvent(releaseEvent_);
        // The join makes sure the clipboard is closed when Release returns, so a test may paste at
        // once. A second call, such as the destructor's after a test's own, finds nothing to join.
        if (thread_.joinable()) thread_.join();
    }
    // Tests assert this first: without the text in place and the clipboard held, their later
    // checks would prove nothing.
    bool Holding() const { return put_ && held_; }

  private:
    // Both events are manual-reset and start unset, so a signal given before the other side begins
    // to wait is not lost.
    HANDLE heldEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE releaseEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool put_ = false, held_ = false;
    std::thread thread_;
};

class PasteTest : public testing::HostedWindowsTest {
  protected:
    void SetUp() override {
        // Two of the links there already, loaded from a link file (no key).
        links_ = dir_.Write("links.txt", kL1 + "\r\n" + kL2 + "\r\n");
        OpenMain();
        main_->ImportLinkFile(links_);
    }
    std::wstring Strip() const { return TextOf(main_->LblResult()); }
    void Command(UINT id) {
        // The high word of wParam is 0, as for a choice from a menu. SendMessageW returns after
        // the window has handled it, and Pump then deals with whatever that posted.
        SendMessageW(main_->Hwnd(), WM_COMMAND, id, 0);
        Pump();
    }
    testing::TempDir dir_;
    std::string links_;
};

TEST_F(PasteTest, MenusOfferPasteAfterExportAndCopyWithCtrlVAndTheWatchAfterIt) {
    HMENU file = GetSubMenu(GetMenu(main_->Hwnd()), 0);
    const int exportAt = PositionOf(file, IDM_EXPORT_LIST);
    ASSERT_GE(exportAt, 0);
    EXPECT_EQ(PositionOf(file, IDM_PASTE_LINKS), exportAt + 1);
    EXPECT_EQ(ItemText(file, exportAt + 1), L"粘贴链接\tCtrl+V");
    EXPECT_EQ(PositionOf(file, IDM_WATCH_CLIPBOARD), exportAt + 2);
    EXPECT_EQ(ItemText(file, exportAt + 2), L"监视剪贴板");
    EXPECT_EQ(GetMenuState(file, IDM_WATCH_CLIPBOARD, MF_BYCOMMAND) & MF_CHECKED, 0u)
        << "off at start without WatchClipboard=1";

    HMENU popup = main_->PopupMenu();
    const int copyAt = PositionOf(popup, IDM_COPY_ADDRESS);
    ASSERT_GE(copyAt, 0);
    EXPECT_EQ(PositionOf(popup, IDM_PASTE_LINKS), copyAt + 1);
    EXPECT_EQ(ItemText(popup, copyAt + 1), L"粘贴链接\tCtrl+V");
}

// after, ticks and strip describe the state once the paste is done: the whole list with its ticks,
// not just the rows that were added.
struct ClipboardCase {
    const char* what;
    UINT format;  // 0: an empty clipboard
    std::string bytes;
    std::vector<std::string> after;
    std::vector<bool> ticks;
    const wchar_t* strip;
};

TEST_F(PasteTest, FileMenuPasteAddsOnlyNewLinksTickedAndTellsInTheStrip) {
    const std::string gbk = Utf8ToAnsi(kL4 + " " + kL1);  // CF_TEXT alone, in code page 936
    // The cases run in order on one list, so each starts from the rows the one before left. In the
    // first, kL1 and kL2 are known and the http address gives kL3 from its parts 900,
    // FEDCBA9876543210FEDC and show03.rmvb: one link added.
    const std::vector<ClipboardCase> cases = {
        {"links, two of them in the list already",
         CF_UNICODETEXT,
         UnicodeBytes("see " + kL2 + "\r\nhttp://h/900/FEDCBA9876543210FEDC/show03.rmvb/ " + kL1),
         {kL1, kL2, kL3},
         {false, false, true},
         L"粘贴了1个链接"},
        {"ANSI text only",
         CF_TEXT,
         gbk + std::string(1, '\0'),
         {kL1, kL2, kL3, kL4},
         {false, false, true, true},
         L"粘贴了1个链接"},
        {"all there already",
         CF_UNICODETEXT,
         UnicodeBytes(kL4),
         {kL1, kL2, kL3, kL4},
         {false, false, true, true},
         L"粘贴了0个链接"},
        {"text without links",
         CF_UNICODETEXT,
         UnicodeBytes("http://example.com/ hello"),
         {kL1, kL2, kL3, kL4},
         {false, false, true, true},
         L"剪贴板里没有qvod链接"},
        {"an empty clipboard",
         0,
         "",
         {kL1, kL2, kL3, kL4},
         {false, false, true, true},
         L"剪贴板里没有qvod链接"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PutOnClipboard(c.format, c.format ? c.bytes.data() : nullptr, c.bytes.size()));
        Command(IDM_PASTE_LINKS);
        EXPECT_EQ(Addresses(main_->List().Model()), c.after);
        EXPECT_EQ(Ticks(main_->List().Model()), c.ticks);
        EXPECT_EQ(Strip(), c.strip);
        EXPECT_EQ(testing::HeaderText(main_->List().Hwnd()),
                  L"名称(" + std::to_wstring(c.after.size()) + L")");
        // The window's own row count is compared as well, so that the control and the model cannot
        // drift apart unnoticed.
        EXPECT_EQ(ListView_GetItemCount(main_->List().Hwnd()), static_cast<int>(c.after.size()));
        EXPECT_EQ(testing::FindDialog(L"Tesmora"), nullptr) << "no message box";
    }
}

TEST_F(PasteTest, PopupItemAndCtrlVPaste) {
    ASSERT_TRUE(PutText(kL3));
    // The popup's item, chosen as the menu sends it.
    HMENU popup = main_->PopupMenu();
    ASSERT_GE(PositionOf(popup, IDM_PASTE_LINKS), 0);
    // The id is read back from the menu and not taken from the constant, so what is sent is what
    // the item really carries.
    Command(GetMenuItemID(popup, PositionOf(popup, IDM_PASTE_LINKS)));
    EXPECT_EQ(Addresses(main_->List().Model()), (std::vector<std::string>{kL1, kL2, kL3}));

    // Ctrl+V typed into the list, through the program's key translation.
    ASSERT_TRUE(PutText(kL4));
    // SendInput types into whatever window has the keyboard, so the list needs the foreground and
    // the focus first, and the pumping lets both changes settle.
    SetForegroundWindow(main_->Hwnd());
    SetFocus(main_->List().Hwnd());
    PumpFor(200);
    std::vector<INPUT> in(4);
    const WORD keys[4] = {VK_CONTROL, 'V', 'V', VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wVk = keys[i];
        // Ctrl down, V down, V up, Ctrl up: the events at index 2 and 3 are the releases.
        in[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, in.data(), sizeof(INPUT));
    // The keys arrive later through the message queue, so the fourth row is waited for and not
    // expected at once.
    EXPECT_TRUE(PumpUntil([&] { return main_->List().Model().Count() == 4; }));
    EXPECT_EQ(Addresses(main_->List().Model()), (std::vector<std::string>{kL1, kL2, kL3, kL4}));
    EXPECT_EQ(Strip(), L"粘贴了1个链接");
}

TEST_F(PasteTest, WatchTakesTextAnotherProgramCopiesUntilUnticked) {
    HMENU file = GetSubMenu(GetMenu(main_->Hwnd()), 0);
    Command(IDM_WATCH_CLIPBOARD);
    ASSERT_TRUE(main_->WatchingClipboard());
    EXPECT_NE(GetMenuState(file, IDM_WATCH_CLIPBOARD, MF_BYCOMMAND) & MF_CHECKED, 0u);

    // Of the two links only kL3 is new, so the count goes from 2 to 3 and the strip speaks of one
    // link.
    ASSERT_TRUE(PutTextFromAnotherProcess("found " + kL3 + " and " + kL1));
    EXPECT_TRUE(PumpUntil([&] { return main_->List().Model().Count() == 3; }));
    EXPECT_EQ(Addresses(main_->List().Model()), (std::vector<std::string>{kL1, kL2, kL3}));
    EXPECT_EQ(Strip(), L"粘贴了1个链接");
    EXPECT_EQ(testing::FindDialog(L"Tesmora"), nullptr) << "no message box";

    // Text without links says so; it adds nothing.
    ASSERT_TRUE(PutTextFromAnotherProcess("just words"));
    EXPECT_TRUE(PumpUntil([&] { return Strip() == L"剪贴板里没有qvod链接"; }));

    // The same command switches the watch off again.
    Command(IDM_WATCH_CLIPBOARD);
    EXPECT_FALSE(main_->WatchingClipboard());
    EXPECT_EQ(GetMenuState(file, IDM_WATCH_CLIPBOARD, MF_BYCOMMAND) & MF_CHECKED, 0u);
    ASSERT_TRUE(PutTextFromAnotherProcess(kL4));
    PumpFor(1000);
    EXPECT_EQ(main_->List().Model().Count(), 3u) << "unticked: nothing is taken";
    // The strip still shows the message from the text before, so the last copy was not even looked
    // at.
    EXPECT_EQ(Strip(), L"剪贴板里没有qvod链接");
}

// A plain clipboard viewer of another program, one link of the chain: it
// counts the notices it gets and passes them on.
struct PlainViewer {
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_DRAWCLIPBOARD) {
            ++heard;
            if (next) SendMessageW(next, msg, wp, lp);
            return 0;
        }
        if (msg == WM_CHANGECBCHAIN) {
            if (reinterpret_cast<HWND>(wp) == next)
                next = reinterpret_cast<HWND>(lp);
            else if (next)
                SendMessageW(next, msg, wp, lp);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    static inline int heard = 0;
    static inline HWND next = nullptr;
};

// A Windows without the clipboard listener (XP): the watch is one link of
// the viewer chain, and pastes as the listener does.
TEST_F(PasteTest, WithoutTheListenerTheWatchPastesThroughTheViewerChainAndLeavesItWhole) {
    struct Pretend {
        Pretend() { ClipboardWatch::PretendListenerMissing(true); }
        ~Pretend() { ClipboardWatch::PretendListenerMissing(false); }
    } pretend;
    // Another viewer, there before the watch: the chain goes on to it.
    WNDCLASSW wc{};
    wc.lpfnWndProc = &PlainViewer::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TesmoraPasteTestViewer";
    RegisterClassW(&wc);
    HWND viewer = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    ASSERT_NE(viewer, nullptr);
    PlainViewer::next = SetClipboardViewer(viewer);
    Pump();

    Command(IDM_WATCH_CLIPBOARD);
    ASSERT_TRUE(main_->WatchingClipboard());
    EXPECT_EQ(GetClipboardViewer(), main_->Hwnd()) << "the watch is the chain's first link";
    Pump();
    PlainViewer::heard = 0;

    ASSERT_TRUE(PutTextFromAnotherProcess("found " + kL3 + " and " + kL1));
    EXPECT_TRUE(PumpUntil([&] { return main_->List().Model().Count() == 3; }));
    EXPECT_EQ(Addresses(main_->List().Model()), (std::vector<std::string>{kL1, kL2, kL3}));
    EXPECT_EQ(Strip(), L"粘贴了1个链接");
    EXPECT_TRUE(PumpUntil([&] { return PlainViewer::heard == 1; }))
        << "passed on to the next viewer";

    // Unticked: the window leaves the chain, the viewer after it still hears,
    // and nothing more is pasted.
    Command(IDM_WATCH_CLIPBOARD);
    EXPECT_FALSE(main_->WatchingClipboard());
    EXPECT_EQ(GetClipboardViewer(), viewer);
    ASSERT_TRUE(PutTextFromAnotherProcess(kL4));
    EXPECT_TRUE(PumpUntil([&] { return PlainViewer::heard == 2; }));
    PumpFor(500);
    EXPECT_EQ(main_->List().Model().Count(), 3u);

    // Ticked again, and the window closed while watching, as the user
    // closes it, or destroyed with its object still open: it leaves the
    // chain on its way out.
    const std::function<void()> closings[] = {
        [&] { SendMessageW(main_->Hwnd(), WM_CLOSE, 0, 0); },
        [&] { main_.reset(); },
    };
    int heard = PlainViewer::heard;
    for (const auto& close : closings) {
        if (!main_) OpenMain();
        Command(IDM_WATCH_CLIPBOARD);
        ASSERT_TRUE(main_->WatchingClipboard());
        EXPECT_EQ(GetClipboardViewer(), main_->Hwnd());
        close();
        main_.reset();
        Pump();
        EXPECT_EQ(GetClipboardViewer(), viewer);
        ASSERT_TRUE(PutTextFromAnotherProcess(kL2));
        ++heard;
        EXPECT_TRUE(PumpUntil([&] { return PlainViewer::heard == heard; }));
    }

    ChangeClipboardChain(viewer, PlainViewer::next);
    DestroyWindow(viewer);
}

TEST(PasteSettingTest, WatchClipboardOneInSettingIniTicksTheWatchAtStart) {
    for (const auto& [ini, on] :
         std::vector<std::pair<std::string, bool>>{{"[Setting]\r\nWatchClipboard=1\r\n", true},
                                                   {"[Setting]\r\nWatchClipboard=0\r\n", false},
                                                   {"", false}}) {
        SCOPED_TRACE(ini);
        // The settings must be in place before the main window is made, as the watch is expected
        // to be on from the start. Declared before the window, they also outlast it.
        testing::SettingIniBesideProgram setting(ini);
        auto main = testing::HostMainWindow();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->WatchingClipboard(), on);
        EXPECT_EQ(
            (GetMenuState(GetSubMenu(GetMenu(main->Hwnd()), 0), IDM_WATCH_CLIPBOARD, MF_BYCOMMAND) &
             MF_CHECKED) != 0,
            on);
        if (on) {
            ASSERT_TRUE(PutTextFromAnotherProcess(kL2));
            // No link file is loaded here, so the single link makes a count of 1.
            EXPECT_TRUE(PumpUntil([&] { return main->List().Model().Count() == 1; }));
        }
        // The window goes before the settings do and before the next round makes its own; Pump
        // clears the messages left behind.
        main.reset();
        Pump();
    }
}

TEST_F(PasteTest, DroppedTextIsPastedAndADroppedFileIsOpened) {
    IDropTarget* target = main_->DropTarget();
    ASSERT_NE(target, nullptr);
    POINTL at{10, 10};

    OneFormatData text(CF_UNICODETEXT, UnicodeBytes(kL2 + " " + kL4));
    // On the way in effect lists what the source allows, on the way out what the target chose.
    // Each call overwrites it, so it is set again before the next.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(&text, MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->Drop(&text, 0, at, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    Pump();
    EXPECT_EQ(Addresses(main_->List().Model()), (std::vector<std::string>{kL1, kL2, kL4}));
    EXPECT_EQ(Ticks(main_->List().Model()), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(Strip(), L"粘贴了1个链接");

    // Something that is neither text nor files is refused.
    OneFormatData bitmap(CF_DIB, std::string(64, '\0'));
    effect = DROPEFFECT_COPY;
    // A refusal is not an error: the call succeeds and the effect it gives back is
    // DROPEFFECT_NONE.
    EXPECT_EQ(target->DragEnter(&bitmap, MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    target->DragLeave();

    // Files replace the list with their links, one after another, as 打开...
    // does with one.
    const std::string other = dir_.Write("other.txt", kL3 + "\r\n");
    const std::string another = dir_.Write("another.txt", kL4 + "\r\n" + kL1 + "\r\n");
    OneFormatData files(CF_HDROP, DropFilesBytes({other, another}));
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target->DragEnter(&files, MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(target->Drop(&files, 0, at, &effect), S_OK);
    Pump();
    // kL2 is gone, so the old rows were replaced; kL3 stands before kL4 and kL1, so the second
    // file was added after the first and did not replace it.
    EXPECT_EQ(Addresses(main_->List().Model()), (std::vector<std::string>{kL3, kL4, kL1}));
    EXPECT_EQ(testing::HeaderText(main_->List().Hwnd()), L"名称(3)");
}

// The window's own OLE drop target, registered once the start-up has shown
// and painted the window (OLE waits until then): from that first message on,
// what is dragged onto the window reaches it. The start-up's callback for
// what can wait comes once, with the window shown, before the registration.
TEST_F(PasteTest, TheWindowTakesDropsFromItsFirstMessageOnAndTheWaitingWorkComesOnceItShows) {
    main_.reset();
    Pump();
    frmmain form;
    frmmain::Options options;
    options.quitOnDestroy = false;
    options.checkPlayer = false;
    int calls = 0;
    bool visible = false, registeredBefore = true;
    options.shown = [&] {
        ++calls;
        visible = IsWindowVisible(form.Hwnd()) != FALSE;
        // Not yet registered: a target of the test's own is refused only
        // once the window's is.
        registeredBefore = RegisterDragDrop(form.Hwnd(), form.DropTarget()) != S_OK;
        if (!registeredBefore) RevokeDragDrop(form.Hwnd());
    };
    ASSERT_TRUE(form.Create(GetModuleHandleW(nullptr), L"", SW_SHOWNORMAL, options));
    EXPECT_EQ(calls, 0);
    Pump();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(visible);
    EXPECT_FALSE(registeredBefore);
    // The window's target is in place: another registration is refused.
    EXPECT_EQ(RegisterDragDrop(form.Hwnd(), form.DropTarget()), DRAGDROP_E_ALREADYREGISTERED);
    // Files dropped by programs that do not use OLE (WM_DROPFILES) are
    // taken from then on too.
    EXPECT_NE(GetWindowLongPtrW(form.Hwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    Pump();
    EXPECT_EQ(calls, 1);
}

TEST_F(PasteTest, PastesDuringALinkFileReadWaitForItsEndAndGoAfterItsRows) {
    // A long file whose last link is also in the pasted text: it must be
    // listed once, where the file has it.
    constexpr std::size_t kLines = 100000;
    std::string big;
    // Writes rows 0 to 99998, one fewer than kLines, so that kL1 becomes the last row, at index
    // 99999.
    for (std::size_t i = 0; i + 1 < kLines; ++i)
        big += "qvod://" + std::to_string(i) + "|00112233445566778899|n" + std::to_string(i) +
               ".avi|\r\n";
    big += kL1 + "\r\n";
    const std::string bigPath = dir_.Write("big.txt", big);
    const std::string pasted = "see " + kL3 + " and " + kL1;
    struct Way {
        const char* what;
        // The window is passed in because each way gets a new one.
        std::function<void(frmmain&)> paste;
    };
    const Way ways[] = {
        {"粘贴链接",
         [&](frmmain& form) {
             PutText(pasted);
             SendMessageW(form.Hwnd(), WM_COMMAND, IDM_PASTE_LINKS, 0);
         }},
        {"dropped text",
         [&](frmmain& form) {
             OneFormatData text(CF_UNICODETEXT, UnicodeBytes(pasted));
             DWORD effect = DROPEFFECT_COPY;
             POINTL at{10, 10};
             form.DropTarget()->DragEnter(&text, MK_LBUTTON, at, &effect);
             form.DropTarget()->Drop(&text, 0, at, &effect);
         }},
        {"the clipboard watch",
         [&](frmmain& form) {
             SendMessageW(form.Hwnd(), WM_COMMAND, IDM_WATCH_CLIPBOARD, 0);
             PutTextFromAnotherProcess(pasted);
         }},
    };
    const std::wstring waiting = L"正在读取链接文件，粘贴的链接读完后再加入";
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // A new window for each way: the list starts empty, so a count above 0 means the read has
        // begun, and the watch command switches the watch on and not off.
        main_.reset();
        OpenMain();
        std::size_t rowsAtThePaste = 0;
        std::wstring stripAfterThePaste;
        bool pasting = false;
        {
            // The callback runs while ImportLinkFile below is still at work. It returns false to
            // be asked again and true once the paste is made.
            testing::InsideModal paste(
                [&] {
                    // Once the read is under way, not before its first row;
                    // and once: the pumping below meets this timer again.
                    if (pasting || main_->List().Model().Count() == 0) return false;
                    pasting = true;
                    rowsAtThePaste = main_->List().Model().Count();
                    way.paste(*main_);
                    // What comes through the message loop is handled inside
                    // the read's own yield.
                    PumpUntil([&] { return Strip() == waiting; }, 5000);
                    // Kept for the check below, because the strip shows something else by the time
                    // the read has ended.
                    stripAfterThePaste = Strip();
                    return true;
                },
                10);
            main_->ImportLinkFile(bigPath);
        }
        EXPECT_GT(rowsAtThePaste, 0u);
        EXPECT_LT(rowsAtThePaste, kLines) << "the paste came in the middle of the read";
        EXPECT_EQ(stripAfterThePaste, waiting);
        // The file's rows in its order, then the one new link, ticked.
        const LinkList& list = main_->List().Model();
        // kL1 was not yet listed when the paste came, so it can be recognised as a duplicate only
        // after the read: 100000 rows from the file and kL3 make 100001.
        ASSERT_EQ(list.Count(), kLines + 1);
        EXPECT_EQ(list.Address(kLines - 1), kL1);
        EXPECT_FALSE(list.Ticked(kLines - 1));
        EXPECT_EQ(list.Address(kLines), kL3);
        EXPECT_TRUE(list.Ticked(kLines));
        // The row that was next in line at the paste. With 500 rows read by then, row 500 must
        // still be the file's n500.avi, which shows that nothing was slipped in between.
        EXPECT_EQ(list.Address(rowsAtThePaste), "qvod://" + std::to_string(rowsAtThePaste) +
                                                    "|00112233445566778899|n" +
                                                    std::to_string(rowsAtThePaste) + ".avi|");
        EXPECT_EQ(Strip(), L"粘贴了1个链接");
        EXPECT_EQ(testing::HeaderText(main_->List().Hwnd()),
                  L"名称(" + std::to_wstring(kLines + 1) + L")");
    }
}

TEST_F(PasteTest, TheWatchIgnoresCopiesMadeInThisProgram) {
    Command(IDM_WATCH_CLIPBOARD);
    ASSERT_TRUE(main_->WatchingClipboard());
    OpenAdd();
    // Sends what a click on the button sends to its parent; the 网址 window checked next comes from
    // it.
    SendMessageW(add_->Hwnd(), WM_COMMAND, MAKEWPARAM(IDC_ADD_COMMAND6, BN_CLICKED),
                 reinterpret_cast<LPARAM>(add_->Command6()));
    Pump();
    ASSERT_NE(add_->UrlWindow(), nullptr);
    struct Box {
        const char* what;
        HWND box;
    };
    const Box boxes[] = {
        {"the smart-import window's text box", add_->Text1()},
        {"the 网址 box", add_->UrlWindow()->Text()},
    };
    const std::wstring before = Strip();
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.what);
        // Ctrl+C in the box: the box itself owns what it copies.
        SetWindowTextW(b.box, Utf8ToWide("copied " + kL3).c_str());
        // From 0 to -1 selects the whole text; WM_COPY copies only what is selected.
        SendMessageW(b.box, EM_SETSEL, 0, -1);
        SendMessageW(b.box, WM_COPY, 0, 0);
        PumpFor(500);
        std::string copied;
        // Without this check an unchanged list could also mean that the box had copied nothing.
        ASSERT_TRUE(ReadClipboardText(nullptr, copied));
        EXPECT_EQ(copied, "copied " + kL3) << "the box copied its text";
        EXPECT_EQ(main_->List().Model().Count(), 2u) << "not pasted into the list";
        EXPECT_EQ(Strip(), before);
    }
    // The same text copied by another program is taken.
    ASSERT_TRUE(PutTextFromAnotherProcess("copied " + kL3));
    EXPECT_TRUE(PumpUntil([&] { return main_->List().Model().Count() == 3; }));
}

TEST_F(PasteTest, ABusyClipboardIsSaidAndTheWatchTriesAgain) {
    const std::wstring busy = L"剪贴板正被其他程序占用";
    {
        // 粘贴链接 while another program holds the clipboard: said, nothing added.
        ClipboardHolder holder(kL3);
        ASSERT_TRUE(holder.Holding());
        Command(IDM_PASTE_LINKS);
        EXPECT_EQ(Strip(), busy);
        EXPECT_EQ(main_->List().Model().Count(), 2u);
        holder.Release();
        // The text is still on the clipboard from the holder, so the same command now succeeds and
        // brings the list to 3 rows.
        Command(IDM_PASTE_LINKS);
        EXPECT_EQ(Strip(), L"粘贴了1个链接");
        EXPECT_EQ(main_->List().Model().Count(), 3u);
    }
    Command(IDM_WATCH_CLIPBOARD);
    ASSERT_TRUE(main_->WatchingClipboard());
    {
        // The watch hears of a copy while the clipboard is still held: it
        // says so, and takes the text once the clipboard is free.
        ClipboardHolder holder("new " + kL4);
        ASSERT_TRUE(holder.Holding());
        EXPECT_TRUE(PumpUntil([&] { return Strip() == busy; }, 3000));
        // Time for further attempts while the clipboard is still held; none of them may add a row.
        PumpFor(600);
        EXPECT_EQ(main_->List().Model().Count(), 3u);
        holder.Release();
        // Nothing is copied again after the release, so the fourth row can come only from the
        // watch trying once more by itself.
        EXPECT_TRUE(PumpUntil([&] { return main_->List().Model().Count() == 4; }, 5000));
        EXPECT_EQ(main_->List().Model().Address(3), kL4);
        EXPECT_EQ(Strip(), L"粘贴了1个链接");
    }
}

}  // namespace
}  // namespace tesmora
