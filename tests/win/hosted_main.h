// The main window hosted in a test process, and a Setting.ini beside the
// test program for the tests of what it turns on and off.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/frmmain.h"
#include "import/frmAdd.h"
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
        HANDLE h =
            CreateFileW(Path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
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

// Tests of the main window and the smart-import window it owns, hosted in
// the test program; both go, the owned one first, after each test.
class HostedWindowsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        add_.reset();
        main_.reset();
        Pump();
    }
    void OpenMain() {
        main_ = HostMainWindow();
        ASSERT_NE(main_, nullptr);
    }
    // Shows the smart-import window, made at its first showing.
    void OpenAdd() {
        if (!add_) add_ = std::make_unique<frmAdd>(main_->Hwnd(), main_->List());
        add_->Show();
        Pump();
    }
    std::unique_ptr<frmmain> main_;
    std::unique_ptr<frmAdd> add_;
};

inline constexpr char kUnSkinIni[] = "[Setting]\r\nUnSkin=1\r\n";

}  // namespace tesmora::testing
