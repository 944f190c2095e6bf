// One window a user: a second start of tesmora.exe hands its command line to
// the window already running and ends, so that the list the user builds over
// hours is never split or replaced by a double-click on a link file. Per
// user: the names of the objects that find the running window carry the
// user's SID, and only that user may open them, so two users on one machine
// each have their own window and neither can take the other's starts.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "wingui/WinHandles.h"

namespace tesmora {

// "Local\Tesmora-WHAT-SID", SID being the user's in its text form.
std::wstring OneWindowName(std::wstring_view what);

// WM_COPYDATA's dwData when a second start of the program hands its command
// line to the running window; lpData holds the full path of the file named,
// in UTF-16 without its end, or nothing when no file was named.
inline constexpr ULONG_PTR kHandOverData = 0x54534D31;  // "TSM1"

// The longest path Windows has: what a hand-over may carry at most.
inline constexpr std::size_t kLongestPath = 32767;

// The path a hand-over (WM_COPYDATA) carries: true, with path set, when data
// is one (kHandOverData, whole UTF-16 characters, at most kLongestPath of
// them, none of them NUL); false for anything else, which is refused unread.
bool HandedOverPath(const COPYDATASTRUCT* data, std::wstring& path);

// Whether path opens onto something other than a file on a disk: a pipe, a
// device (CON, NUL, COM1, anything under \\.\), which a reader could wait on
// for ever. False for a disk file, and for a path that does not open at all
// (the reader then says why).
bool NamesPipeOrDevice(const std::wstring& path);

// The program file a process runs, empty when it cannot be had. Best:
// QueryFullProcessImageNameW where Windows has it (Vista on), which needs the
// least rights, else psapi's GetModuleFileNameExW, which Windows XP has and
// which Psapi asks for alone.
enum class ImageQuery { Best, Psapi };
std::wstring ProcessImage(DWORD pid, ImageQuery how = ImageQuery::Best);

// Whose window it is: a main window of this program (its class is the
// forms' and its process runs this very executable), one of another copy of
// it (the same class and program file name, another file), or another
// program's. image: the program file of the window's process, when known.
enum class WindowOwner { ThisProgram, OtherCopy, Other };
WindowOwner OwnerOf(HWND window, std::wstring* image = nullptr);

class OneWindow {
  public:
    // What a second start's hand-over came to.
    enum class Outcome {
        Taken,      // the running window took the command line: this start ends
        Claimed,    // the running program ended meanwhile: the claim is this one's
        Elsewhere,  // the names are held by another program: this start goes on alone
        NotTaken,   // a window of this program runs but never took it
        OtherCopy,  // another copy of this program runs: OtherCopyImage() names it
    };

    // Claims the user's one window, unless a running program has it.
    OneWindow();
    // Lets the claim go once the window and its kept list are gone.
    ~OneWindow();
    OneWindow(const OneWindow&) = delete;
    OneWindow& operator=(const OneWindow&) = delete;

    // True when this start opens a window: it has the claim, or the claim's
    // objects could not be had at all.
    bool Claimed() const { return claimed_; }
    // Not claimed: hands path (a full path, or empty when no file was named)
    // to the running window, waiting up to waitMs for one that takes it.
    Outcome HandOver(const std::wstring& path, DWORD waitMs);
    // Claimed: the window that takes the hand-overs of later starts. Called
    // as soon as the window exists: a start meanwhile waits for it.
    void Publish(HWND window);
    // After OtherCopy: the program file of the copy that runs.
    const std::wstring& OtherCopyImage() const { return otherCopy_; }

  private:
    enum class Found { None, Ours, OtherCopy, Foreign };
    Found RunningWindow(HWND& window);

    UniqueKernelHandle mutex_;
    UniqueKernelHandle mapping_;
    bool claimed_ = false;
    std::wstring otherCopy_;
};

}  // namespace tesmora
