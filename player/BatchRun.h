// The batch download run behind the 下载 button, as a state machine over four
// small interfaces: the player, the list, the wait and the window. The core
// holds the whole decision logic; the Win32 layer supplies the player control
// (PlayerControlPort), the pumping wait (PumpingBatchWait, BatchRun_win.h) and the window's
// list binding and controls, and natively the tests supply scripted ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "list/LinkList.h"

namespace tesmora {

// A numeric member read from the player: the value as a real number, or
// nothing when the call failed or the value is not a number.
using PlayerReading = std::optional<double>;

// A reading as a 32-bit signed integer: whole numbers unchanged, fractions to
// the nearest integer with halves to the even neighbour (0.5 -> 0, 0.6 -> 1,
// 1.5 -> 2). Nothing, NaN and values outside the 32-bit range count as 0, as
// any reading the player could not give.
std::int32_t ReadingToInt32(PlayerReading reading);

// The player as the run drives it (the members of the Qvod control). Every
// call may fail; the run passes over failures, so the setters report none and
// a failed read gives nothing.
class BatchPlayer {
  public:
    virtual ~BatchPlayer() = default;
    virtual void Stop() = 0;
    virtual void SetMute(bool mute) = 0;
    virtual void SetQvodAdUrl(const std::string& url) = 0;
    virtual void SetUrl(const std::string& url) = 0;
    virtual void Play() = 0;
    virtual PlayerReading Downrate() = 0;
    virtual PlayerReading PlayState() = 0;
};

// The rows as the run sees them, indexed from 0. Rows may be appended while
// the run waits (a paste), which leaves every index the run knows naming the
// same row; anything that empties the list bumps Generation(), after which
// no index the run knows names its row any more. The run asks Count() again
// before every access and never keeps a row's text beyond the copy Address()
// returns.
class BatchList {
  public:
    virtual ~BatchList() = default;
    virtual std::size_t Count() const = 0;
    virtual std::uint64_t Generation() const = 0;
    virtual bool Ticked(std::size_t index) const = 0;
    virtual std::string Address(std::size_t index) const = 0;
    virtual void SetStatus(std::size_t index, LinkStatus status) = 0;
};

// The list model as a BatchList. rowChanged, when given, is called after
// every status write with the row's index, so that the window can redraw that
// row of its list view.
class LinkListBatch final : public BatchList {
  public:
    explicit LinkListBatch(LinkList& list, std::function<void(std::size_t)> rowChanged = {})
        : list_(list), rowChanged_(std::move(rowChanged)) {}
    std::size_t Count() const override { return list_.Count(); }
    std::uint64_t Generation() const override { return list_.Generation(); }
    bool Ticked(std::size_t index) const override { return list_.Ticked(index); }
    std::string Address(std::size_t index) const override {
        return std::string(list_.Address(index));
    }
    void SetStatus(std::size_t index, LinkStatus status) override;

  private:
    LinkList& list_;
    std::function<void(std::size_t)> rowChanged_;
};

// The waiting. ProcessMessages is one pass over the pending window messages;
// Wait holds the run for ms milliseconds while messages go on being handled
// and raises WaitError (ModWait.h) when it fails, which the run passes over.
// Any window handler, including the main window's unload, may run inside
// either call.
// NowMs reads a steady clock in milliseconds; the run asks it only to hold a
// link to its time limit, so a scripted wait can keep the time itself.
class BatchWait {
  public:
    virtual ~BatchWait() = default;
    virtual void ProcessMessages() = 0;
    virtual void Wait(std::int32_t ms) = 0;
    virtual std::int64_t NowMs() = 0;
};

// How far a run has come. place is the 1-based place, among the rows that
// were ticked when the run started (total of them), of the row handed over
// last; row is that row's index in the list. The counts are those so far.
struct BatchProgress {
    enum class Stage {
        HandOver,  // a row was just handed to the player
        Decided,   // the row in hand was just decided
        Ended,     // the run is over; the counts are final
    };
    Stage stage = Stage::HandOver;
    std::int32_t place = 0;
    std::int32_t total = 0;
    std::int32_t succeeded = 0;
    std::int32_t failed = 0;
    std::size_t row = 0;
};

// The status strip's text for a run: "正在下载：第I/N个，成功S个，失败F个"
// while it goes on, "上次下载：成功S个，失败F个" once it has ended.
std::string BatchProgressText(const BatchProgress& progress);

// What the run does to the window: DisableRunControls and EnableRunControls
// put Command2 and ListView1 into and out of their running state;
// ShowProgress is told of every hand-over, every decision and the end (the
// last before the controls come back); ShowSummary shows the closing message
// box (exclamation icon, OK, title "提示") and returns when it is closed.
class BatchWindow {
  public:
    virtual ~BatchWindow() = default;
    virtual void DisableRunControls() = 0;
    virtual void EnableRunControls() = 0;
    virtual void ShowProgress(const BatchProgress& progress) = 0;
    virtual void ShowSummary(const std::string& text) = 0;
};

// How the rest of the program talks to a running batch. The main window's
// unload (and 停止) sets StopRequested to 1 and, once its window is being
// destroyed, WindowGone to true. The run resets StopRequested to 0 whenever
// it acts on it, and also as it starts and as it ends: a request that came
// too late for the run it was meant for (in the poll that decided the last
// row) must not end the next run before its first row. The flags must
// outlive the run (the window keeps them in an object that lives until its
// message loop has ended).
struct RunFlags {
    std::int32_t StopRequested = 0;
    bool WindowGone = false;
};

// What a run is asked to do beyond its fixed course. linkTimeoutSeconds: a
// row still undecided after that many seconds of watching gets "失败(超时)"
// and the run goes on; 0 watches a row for as long as the player leaves it
// undecided.
struct BatchOptions {
    std::int32_t linkTimeoutSeconds = 0;
};

// The highest LinkTimeout taken: a day.
inline constexpr std::int32_t kMaxLinkTimeoutSeconds = 86400;

// LinkTimeout as Setting.ini writes it (the INI reader has taken off the
// blanks and quotes around it): a whole number of seconds from 0 to 86400 in
// ASCII digits. Anything else, the empty text included, is 0: no limit.
std::int32_t ParseLinkTimeout(std::string_view text);

struct BatchRunResult {
    std::int32_t succeeded = 0;
    std::int32_t failed = 0;
    bool stopped = false;       // ended by a stop request, not after the last position
    bool listReplaced = false;  // ended because the list was emptied under it
    bool summaryShown = false;  // false only when the window was gone at the end
};

// "已完成任务，共成功" N "个,失败" M "个，请在qvod快播里点击全部接收,以完成后续下载。"
std::string BatchSummaryText(std::int32_t succeeded, std::int32_t failed);

// One run over the rows ticked at its start, top down. The number of rows is
// taken once at the start, so rows appended meanwhile (a paste, the
// clipboard watch) are not walked. The rows are known by their index in the
// list's generation of the start: once the list's Generation() has moved on
// (the list was emptied and perhaps refilled, which the window refuses
// during a run, so this is a net under that), the run writes no status and
// hands nothing more over; the link already with the player is still
// watched to its decision and counted, and the run ends. Each ticked row is marked
// "正在连接", handed to the player (Stop, Mute, QvodAdUrl, Url, play) and
// polled every 800 ms until its rate or state decides it, or until it has
// been watched for options.linkTimeoutSeconds when that is not 0. At the end
// the controls come back, the player is stopped and the summary is shown.
// The window hears of the progress along the way (ShowProgress).
//
// Once flags.WindowGone is set the run writes no status and takes no further
// row, and the ending neither enables the controls nor shows the summary: the
// window they belong to no longer exists. An exception other than WaitError
// from the interfaces ends the run as a stop does (the row in hand fails) and
// the ending above still runs; then the exception goes on to the caller, who
// keeps it from crossing its window procedure. A handler that fails while a
// wait dispatches its message does not end the run: the failure stays inside
// that window's own procedure, whose barrier reports it and puts the window
// right, and the wait and the run go on.
BatchRunResult RunBatchDownload(BatchPlayer& player, BatchList& list, BatchWait& wait,
                                BatchWindow& window, RunFlags& flags,
                                const BatchOptions& options = {});

}  // namespace tesmora
