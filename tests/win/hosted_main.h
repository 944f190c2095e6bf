// The main window hosted in a test process, and a Setting.ini beside the
// test program for the tests of what it turns on and off.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/frmmain.h"
#include "win_test_util.h"

namespace tesmora::testing {

// Shown and loaded, with no player check a second later; closing it does not
// end the test program. Null when it could not be created.
inline std::unique_ptr<frmmain> HostMainWindow(const std::wstring& arguments = L"") {
    auto form = std::make_unique<frmmain>();
    frmmain::Options options;
    options.quitOnDestroy = false;
    options.checkPlayer = false;
    if (!form->Create(GetModuleHandleW(nullptr), arguments, SW_SHOWNORMAL, options)) return nullptr;
    Pump();
    return form;
}

// Setting.ini in the test program's folder, where the program reads it,
// for as long as this lives; none before and none after.
class SettingIniBesideProgram {
public:
    explicit SettingIniBesideProgram(const std::string& text) {
        DeleteFileW(Path().c_str());
        if (text.empty()) return;
        HANDLE h = CreateFileW(Path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        if (h != INVALID_HANDLE_VALUE) {
            WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(h);
        }
    }
    ~SettingIniBesideProgram() { DeleteFileW(Path().c_str()); }
    SettingIniBesideProgram(const SettingIniBesideProgram&) = delete;
    SettingIniBesideProgram& operator=(const SettingIniBesideProgram&) = delete;

    static std::wstring Path() {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring p(path);
        return p.substr(0, p.find_last_of(L'\\')) + L"\\Setting.ini";
    }
};

inline constexpr char kUnSkinIni[] = "[Setting]\r\nUnSkin=1\r\n";

}  // namespace tesmora::testing
