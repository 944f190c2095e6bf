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

// OLE for the user-interface thread, from start-up to exit: the shell
// (home page, vendor page, help), drag and drop and the player control all
// run in this apartment. Undone after the window and everything in it are gone.
class OleApartment {
  public:
    OleApartment() : initialized_(SUCCEEDED(OleInitialize(nullptr))) {}
    ~OleApartment() {
        if (initialized_) OleUninitialize();
    }
    OleApartment(const OleApartment&) = delete;
    OleApartment& operator=(const OleApartment&) = delete;

  private:
    bool initialized_;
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

// How long a second start waits for the running program's window to show
// (it may be reading a kept list of millions of rows).
constexpr DWORD kHandOverWaitMs = 60000;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    const std::wstring arguments = ArgumentText();
    // A second start hands its file to the running window and ends; if that
    // window does not take it, this start opens a window of its own.
    tesmora::OneWindow one;
    if (!one.Claimed() && one.HandOver(NamedFile(arguments), kHandOverWaitMs)) return 0;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    const OleApartment ole;
    tesmora::frmmain form;
    if (!form.Create(instance, arguments, show)) return 1;
    one.Publish(form.Hwnd());
    return tesmora::RunMessageLoop();
}
