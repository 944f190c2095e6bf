// frmSelect: the 选择链接 window. A pattern (wildcards or a regular
// expression) over the rows' names or addresses picks rows; the label says
// how many, following every change of the pattern, the options and the list;
// four buttons tick, untick, tick only, or select the rows picked. A single
// modeless window owned by the main window.
//
// The rows are matched on the picker's thread (RowPicker), over a snapshot
// of the list: typing on a million rows never waits for the count. A button
// pressed before the count of what is shown has come waits for it (a
// fraction of a second), so it acts on exactly the rows the pattern picks.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "list/RowPicker.h"
#include "skin/CSkinner.h"
#include "wingui/FormWindow.h"
#include "wingui/WinHandles.h"

namespace tesmora {

class ListView1;

inline constexpr wchar_t kSelectCaption[] = L"选择链接";

// Control identifiers of the window, also used by the tests. 关闭 is
// IDCANCEL, so that Esc closes the window as it presses Cancel.
enum SelectControl : UINT {
    IDC_SEL_LABEL = 1101,  // 查找：
    IDC_SEL_PATTERN,
    IDC_SEL_IN_NAME,     // 在名称中
    IDC_SEL_IN_ADDRESS,  // 在地址中
    IDC_SEL_WILDCARD,    // 通配符
    IDC_SEL_REGEX,       // 正则表达式
    IDC_SEL_INVERT,      // 选择不匹配的行
    IDC_SEL_COUNT,       // 有K行符合
    IDC_SEL_TICK,        // 勾选
    IDC_SEL_UNTICK,      // 取消勾选
    IDC_SEL_TICK_ONLY,   // 只勾选这些
    IDC_SEL_SELECT,      // 选中
};

// The window's messages: a count finished on the picker's thread.
inline constexpr UINT WM_APP_SELECT_COUNTED = WM_APP + 40;

class frmSelect : public FormWindow {
  public:
    // note: a word for the main window's status strip after a button.
    frmSelect(HWND owner, ListView1& list, std::function<void(const std::wstring&)> note = {});
    ~frmSelect() override;

    // Loads the window centred on its owner with the focus in the pattern
    // box, or brings the open one forward.
    void Show();

    // The list's rows changed: counted again (a timer looks too, a few
    // times a second, for changes nobody told).
    void ListChanged();

    HWND Control(UINT id) const {
        return hwnd_ ? GetDlgItem(hwnd_, static_cast<int>(id)) : nullptr;
    }
    // Whether the count shown is of the pattern and the rows as they are.
    bool CountCurrent() const;
    // Tests and benchmarks: blocks until the count of what is shown has come
    // and is shown.
    void WaitCounted();

  private:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnDestroyed() override;
    void CreateControls();
    PickOptions Options() const;
    // The pattern or an option changed, or the rows did: a new count.
    void Recount();
    void TakeCount();
    void ShowCount();
    void EnableButtons(bool on);
    // The picked rows of what is shown now, waiting for the count if it has
    // not come; false when the pattern is faulty.
    bool CurrentPick();
    void Act(UINT id);

    HWND owner_;
    ListView1& list_;
    std::function<void(const std::wstring&)> note_;
    CSkinner skinner_;
    UniqueFont font_;
    std::unique_ptr<RowPicker> picker_;
    // Each request's ticket; the count shown is of shownTicket_.
    std::uint64_t ticket_ = 0, shownTicket_ = 0;
    std::uint64_t countedRevision_ = 0;
    PickOptions asked_;
    std::string fault_;
    Picked picked_;
};

}  // namespace tesmora
