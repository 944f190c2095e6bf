/*
 * Runs the ANSI open and save dialogs, starts shell targets and finds the program's folder, with
 * UTF-8 text at every entry and exit. Both dialog methods and PickFile end up in Run, which
 * converts the request, shows the dialog and converts the choice back. The shell and module path
 * calls use the wide API instead, so they do not depend on the ANSI code page.
 */
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include "platform/ShellText.h"
#include "platform/Win32Text.h"
#include "platform/clsCommonDialog.h"

namespace tesmora {

namespace {

// The dialog's filter in the ANSI code page. The text is split while it is
// still UTF-8 and each piece converted on its own: in GBK a trail byte can
// be "|" (0x7C), so splitting the converted bytes would cut characters.
std::string AnsiFilterText(std::string_view filter) {
    const std::string split = DialogFilterText(filter);
    std::string out;
    std::size_t start = 0;
    // Each piece keeps its closing zero, and text after the last zero is not copied. For "Text",
    // zero, "*.txt", zero, the loop appends two pieces; the terminator that c_str() adds is then
    // the second zero that ends the list.
    for (std::size_t zero = split.find('\0'); zero != std::string::npos;
         start = zero + 1, zero = split.find('\0', start)) {
        out += Utf8ToAnsi(std::string_view(split).substr(start, zero - start));
        out.push_back('\0');
    }
    return out;
}

}  // namespace

bool clsCommonDialog::Run(const Request& request, bool save, std::string& path) {
    path.clear();
    constexpr DWORD kBuffer = 260;
    char file[kBuffer] = {};
    char title[kBuffer] = {};
    const std::string fileName = Utf8ToAnsi(request.fileName);
    // The limit is in ANSI bytes, not characters: 259 bytes fit and leave the last one zero. The
    // copy below writes no terminator and relies on the zeroed buffer.
    if (fileName.size() >= kBuffer) return false;
    fileName.copy(file, fileName.size());
    // These strings are named locals because ofn keeps bare pointers into them until the dialog
    // returns.
    const std::string filterText = AnsiFilterText(request.filter);
    const std::string dialogTitle = Utf8ToAnsi(request.title);
    const std::string initialDir = Utf8ToAnsi(request.initialDir);
    const std::string defaultExt = Utf8ToAnsi(request.defaultExt);

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = request.owner;
    ofn.lpstrFilter = filterText.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(request.filterIndex);
    ofn.lpstrFile = file;
    ofn.nMaxFile = kBuffer;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = kBuffer;
    ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
    ofn.lpstrTitle = dialogTitle.empty() ? nullptr : dialogTitle.c_str();
    ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    ofn.Flags = request.flags | OFN_EXPLORER;
    const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    // On this path the caller's path is already empty, but fileTitle_ still holds the title of the
    // previous successful choice.
    if (!ok) return false;
    path = AnsiToUtf8(std::string_view(file));
    fileTitle_ = AnsiToUtf8(std::string_view(title));
    return !path.empty();
}

bool clsCommonDialog::VBGetOpenFileName(const Request& request, std::string& path) {
    return Run(request, false, path);
}

bool clsCommonDialog::VBGetSaveFileName(const Request& request, std::string& path) {
    return Run(request, true, path);
}

INT_PTR ShellOpen(std::string_view target) {
    if (target.empty()) return 0;
    std::string file, parameters;
    SplitShellTarget(target, file, parameters);
    const std::wstring wFile = Utf8ToWide(file);
    const std::wstring wParameters = Utf8ToWide(parameters);
    // The HINSTANCE is really a status number, hence the cast to INT_PTR below.
    HINSTANCE result =
        ShellExecuteW(GetDesktopWindow(), L"Open", wFile.c_str(),
                      wParameters.empty() ? nullptr : wParameters.c_str(), L"C:\\", SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result);
}

std::string PickFile(std::string_view filter, std::string_view title, HWND owner) {
    clsCommonDialog dialog;
    clsCommonDialog::Request request;
    request.filter = std::string(filter);
    request.title = std::string(title);
    request.owner = owner;
    // Must exist, one file only, the read-only box shown and not ticked.
    request.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    std::string path;
    if (!dialog.VBGetOpenFileName(request, path)) return {};
    return path;
}

std::string ApplicationFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A result that fills the buffer means the path was cut off, so the size doubles (260,
        // 520, 1040) and the call is repeated. A complete path gives a length without the zero,
        // which is less than the size.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    // Cuts the separator too: "C:\Tools\a.exe" becomes "C:\Tools", and SettingIniPath adds its own
    // backslash.
    if (slash != std::wstring::npos) path.resize(slash);
    return WideToUtf8(path);
}

}  // namespace tesmora
