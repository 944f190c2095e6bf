// frmAdd: the smart-import window. The user fills its text box from a file
// (or by typing or pasting), picks or types a template, and loads the qvod
// links that the template engine finds into the main window's list. A single
// modeless window owned by the main window.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "skin/CSkinner.h"
#include "wingui/FormWindow.h"
#include "wingui/WinHandles.h"

namespace tesmora {

class ShownLinkList;
class frmUrl;

inline constexpr wchar_t kSmartImportCaption[] = L"智能导入";

// The filter offered by 打开文件.
inline constexpr char kSmartImportFilter[] =
    "所有支持的文件(*.txt;*.htm;*.html)|*.txt;*.htm;*.html|文本文件(*.txt)|*.txt|"
    "网页文件(*.htm;*.html)|*.htm;*.html";

// Control identifiers of the window, also used by the tests. Kept clear of
// IDOK and IDCANCEL.
enum AddControl : UINT {
    IDC_ADD_COMMAND1 = 1001,  // 打开文件
    IDC_ADD_COMMAND2,         // 预设
    IDC_ADD_COMMAND3,         // 导入软件
    IDC_ADD_COMMAND4,         // 全智能识别
    IDC_ADD_COMMAND5,         // 帮助
    IDC_ADD_CHECK1,
    IDC_ADD_COMBO1,
    IDC_ADD_TEXT1,
    IDC_ADD_PICTURE1,
    IDC_ADD_LABEL1,
    IDC_ADD_COMMAND6,  // 打开网址
};

// Shows the hourglass for as long as it lives, then puts back the cursor that
// was shown before. A conversion runs without giving way to the message loop,
// so nothing resets the cursor meanwhile: this is the only sign that the tool
// is busy rather than hung.
class WaitCursor {
  public:
    WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    HCURSOR previous_;
};

class frmAdd : public FormWindow {
  public:
    // One item of the preset menu menuys: its caption ("-" draws a separator
    // line, which cannot be chosen) and, in tag, its template.
    struct MenuItem {
        std::string caption;
        std::string tag;
    };
    // What 帮助 hands the help file's path to; the shell unless replaced.
    using ShellOpener = std::function<void(const std::string& target)>;

    // Asked before an import empties the list, with this window to own any
    // message box: true when the list must not be replaced now (a batch run
    // walks it), once the user has been told why.
    using ReplaceRefusal = std::function<bool(HWND window)>;

    // list is the main window's link list, which both imports refill.
    frmAdd(HWND owner, ShownLinkList& list, ReplaceRefusal refuseReplace = {});
    ~frmAdd() override;

    // Loads the window centred on its owner, or brings the open one forward.
    void Show();

    // Replaces the text box with the decoded file, as 打开文件 does once a
    // file is chosen; a file that cannot be read empties it.
    void LoadFile(const std::string& path);

    // Tests replace the shell so that no help viewer starts.
    void SetShellOpener(ShellOpener opener) { shellOpen_ = std::move(opener); }

    HWND Command1() const { return command1_; }
    HWND Command2() const { return command2_; }
    HWND Command3() const { return command3_; }
    HWND Command4() const { return command4_; }
    HWND Command5() const { return command5_; }
    HWND Command6() const { return command6_; }
    // The 打开网址 window, once 打开网址 has been pressed.
    frmUrl* UrlWindow() const { return url_.get(); }
    HWND Check1() const { return check1_; }
    HWND Combo1() const { return combo1_; }
    HWND Text1() const { return text1_; }
    HWND Picture1() const { return picture1_; }
    HWND Label1() const { return label1_; }
    // menu预设 as it pops up, and the items behind it in menu order.
    HMENU PresetMenu() const { return presetMenu_.Get(); }
    const std::vector<MenuItem>& Menuys() const { return menuys_; }

  private:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnDestroyed() override;
    void CreateControls();
    void Load();
    void LoadPresets();
    void OnCommand(UINT id);
    void OpenFile();
    void OpenUrl();
    void ShowPresetMenu();
    void ChoosePreset(std::size_t index);
    void ImportWithTemplate();
    void ImportWithBuiltIns();
    void ShowResult();
    void SetSourceText(std::string text);
    // Text1's text for an import: the kept text while it is current, else
    // read out of the box into scratch.
    std::string_view SourceText(std::string& scratch);

    HWND owner_;
    ShownLinkList& list_;
    ReplaceRefusal refuseReplace_;
    CSkinner skinner_;
    ShellOpener shellOpen_;
    HWND command1_ = nullptr, command2_ = nullptr, command3_ = nullptr, command4_ = nullptr,
         command5_ = nullptr, command6_ = nullptr;
    HWND check1_ = nullptr, combo1_ = nullptr, text1_ = nullptr, picture1_ = nullptr,
         label1_ = nullptr;
    // Made at each load and freed when the window is gone.
    UniqueFont font_;
    UniqueMenu presetMenu_;
    std::vector<MenuItem> menuys_;
    // The text 打开文件 put into Text1, kept as UTF-8 so that an import of a
    // large page need not copy it back out of the box and convert it again.
    // Valid until the box's text changes in any other way.
    std::string sourceText_;
    std::size_t sourceLength_ = 0;  // in UTF-16 units, as the box counts
    bool sourceValid_ = false;
    bool settingSource_ = false;
    std::unique_ptr<frmUrl> url_;  // made at the first 打开网址
};

}  // namespace tesmora
