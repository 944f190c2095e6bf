// Start-up: create and load the main window, then run its message loop
// until it has unloaded.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "app/frmmain.h"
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

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    const OleApartment ole;
    tesmora::frmmain form;
    if (!form.Create(instance, ArgumentText(), show)) return 1;
    return tesmora::RunMessageLoop();
}
