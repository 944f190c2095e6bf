// The main window: its life is the life of the process.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Layout.h"
#include "app/ListCommands_win.h"
#include "app/ListView1.h"
#include "app/MainCommands.h"
#include "app/OneWindow_win.h"
#include "app/TaskbarProgress_win.h"
#include "keep/KeptJournal.h"
#include "platform/ClipboardWatch_win.h"
#include "platform/Clipboard_win.h"
#include "player/BatchRun.h"
#include "skin/CSkinner.h"
#include "wingui/FormWindow.h"
#include "wingui/WinHandles.h"

namespace tesmora {

class frmabout;
class frmAdd;
class PlayerControl;

// "Tesmora V" + major.minor.revision of the given module's version resource
// ("Tesmora V1.0.0" for 1.0.0); "Tesmora V" alone when it has none.
std::wstring VersionCaption(HMODULE module);

class TextDropTarget;

class frmmain : public FormWindow {
  public:
    struct Options {
        // The application's own window posts WM_QUIT when destroyed; tests
        // that host one in their process turn that off.
        bool quitOnDestroy = true;
        // The player check a second after start-up; tests of other things
        // turn it off so that no box appears in the middle of them.
        bool checkPlayer = true;
        // Called with the window as soon as it exists, before its start-up
        // reads anything: the program publishes it there for later starts,
        // whose files wait in the window until its start-up has ended.
        std::function<void(HWND)> created;
        // Called once the window has shown and painted, from its messages:
        // what the start-up leaves until the window is up (the program's
        // OLE apartment) is done there, and then the drop target registered.
        std::function<void()> shown;
    };

    frmmain();
    ~frmmain() override;

    // Creates and loads the window; arguments is the command-line argument
    // text. False only when the window could not be created: a window the
    // user closed while its start-up import was loading is gone again
    // already, which is an ordinary end.
    bool Create(HINSTANCE instance, const std::wstring& arguments, int show, Options options);
    bool Create(HINSTANCE instance, const std::wstring& arguments, int show) {
        return Create(instance, arguments, show, Options());
    }
    ListView1& List() { return list_; }
    HWND Command2() const { return command2_; }
    HWND Picture1() const { return picture1_; }
    HWND LblResult() const { return lblResult_; }
    HMENU PopupMenu() const { return listCommands_.Popup(); }
    // The list's commands: the 选择链接 window, the links taken before.
    ListCommands& Commands() { return listCommands_; }
    frmabout* About() const { return about_.get(); }
    // The smart-import window, once 智能导入 has been chosen.
    frmAdd* SmartImport() const { return smartImport_.get(); }
    // PlayerControl: empty until the start-up check has created the control.
    PlayerControl* Player() const { return player_.get(); }
    // StopRequested and the window's end, as a batch run sees them.
    const RunFlags& Run() const { return runFlags_; }
    bool Running() const { return running_; }
    // LinkTimeout from Setting.ini as the load read it: 0 is no limit.
    std::int32_t LinkTimeout() const { return linkTimeout_; }
    // The run's progress on the taskbar button, and whether the last run
    // ended with the window behind others, so that the button flashed.
    const TaskbarProgress& Taskbar() const { return taskbar_; }
    bool LastRunFlashed() const { return lastRunFlashed_; }

    // Replaces the list with the links of a file, yielding to the message
    // loop as it reads. Refused while a batch run goes on. A file that cannot
    // be opened leaves the list as it was; a box names it and says why, as it
    // names a file that could be read only in part (its links read so far
    // stay). An empty path names no file: nothing happens.
    void ImportLinkFile(const std::string& path);
    // The same for several files (a drop of several), read one after
    // another into the list emptied once, as the first of them opens.
    void ImportLinkFiles(const std::vector<std::string>& paths);

    // 粘贴链接 with the given text: the links in it that the list does not
    // hold yet go to its end, ticked, and the strip says how many (beside a
    // run's progress while one goes on). While a link file is being read the
    // text waits, and goes in once the reading has ended.
    void PasteLinks(const std::string& text);
    // A link file handed over by a second start: its links that the list does
    // not hold yet go to its end, ticked, as 粘贴链接 adds them ("添加了K个
    // 链接"); the list is never replaced. The file is read yielding to the
    // message loop.
    void AddLinksFromFile(const std::string& path);

    // The kept list (null when KeepList=0 or its folder cannot be used), and
    // what the start found of it.
    KeptJournal* Journal() const { return journal_.get(); }
    const KeptStart& KeptAtStart() const { return keptStart_; }
    // 监视剪贴板: whether new clipboard text is pasted as it comes.
    bool WatchingClipboard() const { return clipboardWatch_.Watching(); }
    // The drop target over the window (for tests, which drop in-process).
    IDropTarget* DropTarget() const;
    HACCEL Accelerators() const override { return accelerators_.Get(); }

  private:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void AfterFailedHandler() override;
    static LRESULT CALLBACK Picture1Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void Load(int show);
    void Unload();
    void CreateControls();
    HMENU CreateMenus();  // the menu bar; the popup is listCommands_'s
    void Layout();
    void OnCommand(UINT id);
    void ShowAbout();
    // attempts: how many times a clipboard another program holds is tried.
    ClipboardRead PasteFromClipboard(int attempts = 10);
    // A change the watch heard of, and the retries after a busy clipboard.
    void TakeWatchedClipboard(bool retry);
    void SetWatchClipboard(bool on);
    // The box that refuses to replace the list while a run walks it; true
    // when refused.
    bool RefuseWhileRunning(HWND boxOwner);
    void ReadLinkFiles(const std::vector<std::string>& paths);
    void AppendHeldPastes();
    // A short word in the status strip: beside the progress during a run,
    // in its place otherwise.
    void ShowNote(const std::wstring& text);
    void OpenKeptList();
    // The record of links taken, beside the kept list, once.
    void OpenTakenLinks();
    void TakeHandOvers();
    void OnTimerQvod();
    void RunBatch();
    // 停止 and Esc during a run: a stop request, as closing raises one.
    void RequestStop();
    void ShowStripText(const std::wstring& text);
    // The run's view of this window, defined beside RunBatch.
    class RunView;
    bool YieldToMessages();

    HINSTANCE instance_ = nullptr;
    Options options_;
    std::wstring arguments_;
    HWND command2_ = nullptr;
    HWND picture1_ = nullptr;
    HWND lblResult_ = nullptr;
    // Owned by the window object and freed after its window: the icon
    // (UIIcon, also shown by the owned windows), the strip's brush and the
    // label's font.
    UniqueIcon icon_;
    UniqueBrush stripBrush_;
    UniqueFont labelFont_;
    ListView1 list_;
    // The popup (menu列表操作) and what its items do to the list.
    ListCommands listCommands_;
    // After list_: it lets go of the list before the list goes. Closed when
    // the window is destroyed.
    std::unique_ptr<KeptJournal> journal_;
    KeptStart keptStart_;
    // What the strip said at start, and of the kept list's last failure:
    // a later word stays beside the first, and the second goes once writing
    // works again.
    std::wstring startNote_;
    std::wstring keptFailureNote_;
    bool takenPending_ = false;     // the record still to be opened
    bool replacedAdopted_ = false;  // undo holds rows a replacement took before a crash
    CSkinner skinner_;
    MainControls layout_;
    std::unique_ptr<frmabout> about_;
    std::unique_ptr<frmAdd> smartImport_;  // created on first use, like about_
    std::unique_ptr<PlayerControl> player_;
    // Kept by the window object, which outlives both its window and any batch
    // run on the stack.
    RunFlags runFlags_;
    bool running_ = false;
    // From the controls' going into their running state until they come
    // back: only then does 停止 (or Esc) mean a stop.
    bool stoppable_ = false;
    std::int32_t linkTimeout_ = 0;
    TaskbarProgress taskbar_;
    bool lastRunFlashed_ = false;
    std::uint64_t importSerial_ = 0;
    // Link-file reads under way (one inside another's yield counts twice),
    // and the pasted texts waiting for them to end.
    int importDepth_ = 0;
    std::vector<std::string> heldPastes_;
    // The run's progress text as last shown, and the note shown beside it.
    std::wstring progressText_, runNote_;
    bool quitSeen_ = false;
    ClipboardWatch clipboardWatch_;
    int clipboardRetries_ = 0;
    // Ctrl+V; and the OLE drop target, released after it is revoked. A drop
    // is handled after the drag has ended (WM_APP_DROPPED), not inside it.
    UniqueAccel accelerators_;
    TextDropTarget* dropTarget_ = nullptr;
    std::wstring droppedText_;
    std::vector<std::wstring> droppedFiles_;
    // Files handed over by second starts, taken after WM_COPYDATA returns
    // and after the start-up (its kept list and its command line) has ended.
    std::vector<std::wstring> handOvers_;
    bool startingUp_ = false;
};

}  // namespace tesmora
