// ListView1: the link list shown in a report-view list view with check
// boxes. The control is virtual (owner data): it holds no rows of its own and
// asks LinkList for what it draws, so a million rows cost the window nothing.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <string_view>

#include "list/ShownLinkList.h"

namespace tesmora {

class ListView1 : public ShownLinkList {
  public:
    ListView1() = default;
    ListView1(const ListView1&) = delete;
    ListView1& operator=(const ListView1&) = delete;
    ~ListView1();

    // Creates the control at the given pixel rectangle; popupOwner receives
    // the popup menu's commands.
    bool Create(HWND parent, const RECT& rect, HMENU popup, HWND popupOwner);
    HWND Hwnd() const { return hwnd_; }

    LinkList& Model() override { return model_; }
    const LinkList& Model() const { return model_; }

    // The two ways rows enter and leave the list. AddLinkEntry changes the
    // model only; Sync() brings the control (row count, header) up to date,
    // which callers do before they yield or return, so a long load does not
    // repaint the header a million times.
    bool AddLinkEntry(std::string_view name, std::string_view address, std::string_view key);
    void ClearLinkList() override;
    void Sync() override;

    // The popup's tick commands.
    void TickAll();
    void TickNone();
    void InvertTicks();
    void TickFailedOnly();  // 只选失败项

    // Row index of the selection, or -1.
    int SelectedRow() const;
    void RefreshRow(std::size_t row);

    // The row a find request of the control answers (LVN_ODFINDITEM, sent
    // when the user types in the list): the first row from find.iStart on
    // whose name is the text (LVFI_STRING) or begins with it (LVFI_PARTIAL),
    // letter case ignored, going on from the top with LVFI_WRAP; -1 when none.
    int FindRow(const NMLVFINDITEMW& find) const;

    // WM_NOTIFY from the control, forwarded by the parent. Sets handled.
    LRESULT OnNotify(const NMHDR* header, bool& handled);

  private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                         DWORD_PTR data);
    void OnRightButtonDown(LPARAM lp);
    void SetTicked(int row, bool ticked);

    HWND hwnd_ = nullptr;
    HMENU popup_ = nullptr;
    HWND popupOwner_ = nullptr;
    HFONT font_ = nullptr;
    LinkList model_;
    std::size_t shownCount_ = 0;
    std::string shownHeader_ = "名称";
    std::uint64_t shownGeneration_ = 0;
};

}  // namespace tesmora
