// Start-up: create and load the main window, then run its message loop
// until it has unloaded.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "app/OneWindow_win.h"
#include "app/frmmain.h"
#include "platform/ShellText.h"
#include "platform/Win32Text.h"
#include "wingui/MessagePump.h"

namespace {

// The command line after the program's own path and the blanks after it.
std::wstring ArgumentText() {
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

// OLE for the user-interface thread, from the window's first paint to exit:
// the shell (home page, vendor page, help), drag and drop and the player
// control all run in this apartment, and none of them before the window is
// up, so the start-up does not wait for it. Undone after the window and
// everything in it are gone.
class OleApartment {
  public:
    OleApartment() = default;
    ~OleApartment() {
        if (initialized_) OleUninitialize();
    }
    OleApartment(const OleApartment&) = delete;
    OleApartment& operator=(const OleApartment&) = delete;
    void Enter() {
        if (!initialized_) initialized_ = SUCCEEDED(OleInitialize(nullptr));
    }

  private:
    bool initialized_ = false;
};

// The file the command line names, as a full path from this process's
// current folder (the running window has its own); empty when none is named.
std::wstring NamedFile(const std::wstring& arguments) {
    if (arguments.empty()) return {};
    const std::wstring named =
        tesmora::Utf8ToWide(tesmora::CommandLinePath(tesmora::WideToUtf8(arguments)));
    if (named.empty()) return {};
    const DWORD len = GetFullPathNameW(named.c_str(), 0, nullptr, nullptr);
    if (len == 0) return named;
    std::wstring full(len, L'\0');
    const DWORD got = GetFullPathNameW(named.c_str(), len, full.data(), nullptr);
    if (got == 0 || got >= len) return named;
    full.resize(got);
    return full;
}

// How long a second start waits for the running window to take its file:
// the window is published as soon as it exists and answers between the rows
// its start-up reads, so only a window stuck for this long fails it.
constexpr DWORD kHandOverWaitMs = 30000;

// A second start whose file no window took: it says so and ends, rather than
// open a window of its own beside the running one, whose list that one
// keeps. path is empty when no file was named.
void SayNotTaken(const std::wstring& path) {
    std::wstring text = L"Tesmora已在运行，但没有响应，无法把文件交给它。";
    if (path.empty())
        text = L"Tesmora已在运行，但没有响应。";
    else
        text += L"\n\n" + path;
    MessageBoxW(nullptr, text.c_str(), L"Tesmora", MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
}

// A second start while another copy of the program (from another folder)
// runs, holding the user's kept list: it names that copy and ends.
void SayOtherCopy(const std::wstring& path, const std::wstring& image) {
    const std::wstring text = (path.empty() ? std::wstring(L"另一份Tesmora正在运行：")
                                            : L"另一份Tesmora正在运行，无法把文件交给它：") +
                              L"\n" + image + L"\n\n请关闭它后再试。";
    MessageBoxW(nullptr, text.c_str(), L"Tesmora", MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    const std::wstring arguments = ArgumentText();
    // A second start hands its file to the running window and ends. It opens
    // a window of its own only when the running program ended meanwhile, or
    // when what holds the names is not this program.
    tesmora::OneWindow one;
    if (!one.Claimed()) {
        const std::wstring file = NamedFile(arguments);
        switch (one.HandOver(file, kHandOverWaitMs)) {
            case tesmora::OneWindow::Outcome::Taken:
                return 0;
            case tesmora::OneWindow::Outcome::NotTaken:
                SayNotTaken(file);
                return 1;
            case tesmora::OneWindow::Outcome::OtherCopy:
                SayOtherCopy(file, one.OtherCopyImage());
                return 1;
            case tesmora::OneWindow::Outcome::Claimed:
            case tesmora::OneWindow::Outcome::Elsewhere:
                break;
        }
    }
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    OleApartment ole;
    tesmora::frmmain form;
    tesmora::frmmain::Options options;
    // Published before the kept list and the command line are read, which
    // can take long: a start meanwhile hands its file over, and the window
    // reads it once its own start-up is done.
    options.created = [&one](HWND window) { one.Publish(window); };
    options.shown = [&ole] { ole.Enter(); };
    if (!form.Create(instance, arguments, show, options)) return 1;
    return tesmora::RunMessageLoop();
}
