// The list's commands: its popup menu (列表操作, hidden from the menu bar)
// and what its items do to the rows: the ticks, the removals, undo, the
// moves of the selected rows and the sorts. The
// main window owns one, hands it every command, and says whether a run goes
// on (none of the removals and no undo then) and how to show a word in the
// status strip. The items that are the window's own (复制该网址, 粘贴链接,
// 关于本软件) stay the window's to carry out.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "app/ListView1.h"
#include "keep/TakenLinks.h"
#include "wingui/WinHandles.h"

namespace tesmora {

class frmSelect;

class ListCommands {
  public:
    ListCommands(ListView1& list, std::function<bool()> running,
                 std::function<void(const std::wstring&)> note);
    ~ListCommands();
    ListCommands(const ListCommands&) = delete;
    ListCommands& operator=(const ListCommands&) = delete;

    // Makes the popup; the menu is owned here and freed with this.
    HMENU CreatePopup();
    HMENU Popup() const { return popup_.Get(); }
    // Each item enabled when it has something to do, as the popup opens.
    void UpdatePopup();
    // Carries out a command of the list's; false when id is none of them.
    bool Handle(UINT id);
    // A click on a column's header: the list sorted by it, as 排序 does.
    void SortByColumn(int column);

    // The record of links downloaded before, read from folder (held in
    // memory alone when folder is empty: KeepList=0, or when it cannot be
    // used). At its first start the rows already 成功 count as taken.
    void OpenTakenLinks(const std::string& folder);
    TakenLinks& Taken() { return *taken_; }
    // A row the batch run just decided: remembered when it is 成功.
    void RowDecided(std::size_t row);
    // After rows came in (an import, a hand-over): "有M个链接以前下载过，
    // 可用“只选新链接”只勾选其余的" for the rows from first on that were taken
    // before, empty when none was.
    std::string TakenNote(std::size_t first = 0) const;
    // The 选择链接 window, once opened.
    frmSelect* SelectWindow() const { return select_.get(); }

  private:
    // 删除所选, 清除成功项, 清空列表; none during a run.
    void RemoveRows(UINT command);
    void Undo();
    // 移到最前, 移到最后, Alt+Up, Alt+Down and the 排序 items; none during a
    // run, which walks the rows in their order.
    void MoveRows(UINT command);
    void TickNew();           // 只选新链接
    void RemoveDuplicates();  // 删除重复项
    void ClearTaken();        // 清除下载记录
    void ShowSelect();        // 选择...

    ListView1& list_;
    std::function<bool()> running_;
    std::function<void(const std::wstring&)> note_;
    UniqueMenu popup_;
    HMENU sortMenu_ = nullptr;  // 排序, owned by the popup
    std::unique_ptr<TakenLinks> taken_ = std::make_unique<TakenLinks>();
    std::unique_ptr<frmSelect> select_;  // made at its first opening
};

}  // namespace tesmora
