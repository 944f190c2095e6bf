// The system's file dialogs, and the two shared shell operations.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tesmora {

// Wraps the open and save dialogs. The dialogs work in the system's ANSI code
// page with 260-character buffers, path and file title alike, the zero
// counted; text in and out is UTF-8.
class clsCommonDialog {
  public:
    struct Request {
        std::string filter;   // "description|pattern|..." (":" also separates)
        int filterIndex = 1;  // 1-based
        std::string title;
        HWND owner = nullptr;
        DWORD flags = 0;
        std::string initialDir;  // empty: the system's choice
        std::string fileName;    // empty: none
        std::string defaultExt;  // empty: none
    };

    // True with the chosen path; false on cancel or when the dialog fails
    // (a path longer than the buffer, for one).
    bool VBGetOpenFileName(const Request& request, std::string& path);
    bool VBGetSaveFileName(const Request& request, std::string& path);

    // The file title (name without folder) of the last choice.
    const std::string& FileTitle() const { return fileTitle_; }

  private:
    bool Run(const Request& request, bool save, std::string& path);
    std::string fileTitle_;
};

// Hands target to the shell with the "Open" verb; "file|parameters" passes
// parameters. Returns the shell's code (above 32 is success), 0 for an empty
// target. Errors are left to the shell.
INT_PTR ShellOpen(std::string_view target);

// Asks for one existing file; the empty text when nothing was chosen.
std::string PickFile(std::string_view filter, std::string_view title, HWND owner);

// The folder of the running program, without a trailing backslash.
std::string ApplicationFolder();
// Setting.ini in that folder.
inline std::string SettingIniPath() { return ApplicationFolder() + "\\Setting.ini"; }

}  // namespace tesmora
