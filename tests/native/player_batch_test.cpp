// The batch run as a state machine: scripted players, a scripted wait that can
// act in the middle of a run (stop, close the window, reload the list), and
// the real link list model behind LinkListBatch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "list/LinkList.h"
#include "player/BatchRun.h"
#include "player/ModWait.h"

namespace tesmora {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Events = std::vector<std::string>;

// What the player answers in one poll. An empty reading stands for a read that failed.
struct Poll {
    PlayerReading rate;
    PlayerReading state;
};

// Answers by link like the real control: play starts a link, every Downrate
// read begins the next poll, PlayState answers for that poll, and the last
// poll repeats. A link without a script is taken at once (rate 1).
class ScriptedPlayer final : public BatchPlayer {
  public:
    explicit ScriptedPlayer(Events& events) : events_(events) {}

    // The key is the whole address as Link() builds it, not the short row name.
    std::map<std::string, std::vector<Poll>> scripts;
    bool released = false;  // the window let the control go: every call fails
    // Failed reads count too, because the counter moves before the released check.
    int stateReads = 0;
    // This is compared with the whole text of the event, so "Url=" plus one link throws for that
    // row alone, while "PlayState" throws at the first state read of any row.
    std::string throwAt;  // a call that runs out of memory

    void Stop() override { Record("Stop"); }
    void SetMute(bool mute) override { Record(mute ? "Mute=true" : "Mute=false"); }
    void SetQvodAdUrl(const std::string& url) override { Record("QvodAdUrl=" + url); }
    // A released control ignores the new address and keeps the old one, as a failed call would.
    // The address is also left alone if Record throws.
    void SetUrl(const std::string& url) override {
        Record("Url=" + url);
        if (!released) url_ = url;
    }
    // Starting the count again makes the script replay from its first poll, so a second run over
    // the same link gets the same answers.
    void Play() override {
        Record("play");
        reads_ = 0;
    }
    PlayerReading Downrate() override {
        Record("Downrate");
        if (released) return std::nullopt;
        const auto& polls = Polls();
        // The index is held at the last poll, so with two polls the reads use 0, 1, 1, 1 and so
        // on. The count moves on after the index is taken, which PlayState allows for.
        return polls[std::min(reads_++, polls.size() - 1)].rate;
    }
    PlayerReading PlayState() override {
        Record("PlayState");
        ++stateReads;
        if (released) return std::nullopt;
        const auto& polls = Polls();
        // Downrate has already moved the count on, so the poll in progress is one back. Before any
        // rate read the first poll answers, which also keeps the unsigned index from going below
        // zero.
        return polls[std::min(reads_ == 0 ? 0 : reads_ - 1, polls.size() - 1)].state;
    }

  private:
    // The event is logged before the throw, so a call that fails still shows in the log. The
    // comparison uses the text without the " (failed)" mark, so a throw can be scripted for a
    // released control as well.
    void Record(const std::string& what) {
        events_.push_back(released ? what + " (failed)" : what);
        if (what == throwAt) throw std::bad_alloc();
    }
    const std::vector<Poll>& Polls() {
        // The list is static because the function returns a reference, which must stay valid after
        // the call. Its state is empty since a rate of 1 decides the row before the state is asked
        // for.
        static const std::vector<Poll> taken{{1.0, std::nullopt}};
        auto it = scripts.find(url_);
        return it == scripts.end() ? taken : it->second;
    }

    // The player, the wait and the window write to one log, so a test can check the order of calls
    // between them and not just within each.
    Events& events_;
    std::string url_;
    // Counts the rate reads since the last Play; it selects the script entry for both readings.
    std::size_t reads_ = 0;
};

// Counts passes and waits and runs a scripted action inside the n-th one, as a
// window handler would run inside the real wait.
class ScriptedWait final : public BatchWait {
  public:
    explicit ScriptedWait(Events& events) : events_(events) {}

    std::map<int, std::function<void()>> duringPass;  // by pass number, from 1
    std::map<int, std::function<void()>> duringWait;  // by wait number, from 1
    // A wait fails if its number is present as a key; the bool itself is not looked at.
    std::map<int, bool> failingWaits;
    int passes = 0;
    int waits = 0;
    // The clock: each wait moves it on by its milliseconds, as the real one
    // would; a scripted action may move it further (a modal box held open).
    std::int64_t clock = 0;
    // Lets a test show that a run without a limit does not ask for the time.
    int clockReads = 0;

    void ProcessMessages() override {
        events_.push_back("pass");
        // The counter moves before the lookup, so the first pass is number 1. The action runs
        // after its event is logged, so whatever it records comes behind "pass".
        if (auto it = duringPass.find(++passes); it != duringPass.end()) it->second();
    }
    void Wait(std::int32_t ms) override {
        events_.push_back("wait " + std::to_string(ms));
        // The clock moves before the action runs and before a scripted failure is thrown. An
        // action that adds time therefore adds to the finished wait, and a failed wait has still
        // used up its milliseconds.
        clock += ms;
        if (auto it = duringWait.find(++waits); it != duringWait.end()) it->second();
        if (failingWaits.count(waits)) throw WaitError(6, "SetWaitableTimer", "handle is invalid");
    }
    std::int64_t NowMs() override {
        ++clockReads;
        return clock;
    }

  private:
    Events& events_;
};

// The window's calls go to the run's event log, except the progress, which
// has a log of its own (so the tables of calls stay as they were) unless a
// test asks for it in the one log.
class RecordingWindow final : public BatchWindow {
  public:
    // The log pointer starts at this object's own member, so a copy of the window would go on
    // writing its progress to the original's log.
    explicit RecordingWindow(Events& events) : events_(events), progressLog_(&progress) {}
    void DisableRunControls() override { events_.push_back("disable"); }
    void EnableRunControls() override { events_.push_back("enable"); }
    void ShowProgress(const BatchProgress& p) override {
        std::string line;
        // The prefix tells the stages apart in the log, since the texts for a hand-over and a
        // decision have the same form. The row index counts from 0 over the whole list, while the
        // place in the text counts ticked rows from 1.
        switch (p.stage) {
            case BatchProgress::Stage::HandOver:
                line = "hand over row " + std::to_string(p.row) + ": ";
                break;
            case BatchProgress::Stage::Decided:
                line = "decided: ";
                break;
            case BatchProgress::Stage::Ended:
                line = "ended: ";
                break;
        }
        progressLog_->push_back(line + BatchProgressText(p));
    }
    void ShowSummary(const std::string& text) override { events_.push_back("summary " + text); }
    // Call this before the run starts; progress logged earlier stays in the separate log.
    void ProgressInTheRunLog() { progressLog_ = &events_; }

    Events progress;

  private:
    Events& events_;
    Events* progressLog_;
};

// The result serves as the row's address, as the key of a player script and as the text after
// "Url=" in the log, so the three must be built here alike.
std::string Link(const std::string& name) { return "qvod://100|ABCDEFGHIJ|" + name + "|"; }

// One complete set of fakes around a real list. The members are built in the order they stand, so
// the log and the list must come before the parts that hold references to them. The status
// callback captures this, so a bed must not be copied or moved.
struct BatchBed {
    Events events;
    LinkList list;
    ScriptedPlayer player{events};
    ScriptedWait wait{events};
    RecordingWindow window{events};
    RunFlags flags;
    // The callback logs the status read back from the list, so an event shows what the row really
    // holds after the write.
    LinkListBatch rows{list, [this](std::size_t i) {
                           events.push_back("status " + std::to_string(i) + " " +
                                            std::string(StatusText(list.Status(i))));
                       }};

    // The empty key never counts as a duplicate, so the row is always appended and the last index
    // is the new one. That makes it possible to add the same name twice.
    void Add(const std::string& name, bool ticked) {
        list.AddLinkEntry(name, Link(name), "");
        list.SetTicked(list.Count() - 1, ticked);
    }
    BatchOptions options;
    // The flags, the player and the counters of the bed live on between calls, so a second Go sees
    // what the first one left behind.
    BatchRunResult Go() { return RunBatchDownload(player, rows, wait, window, flags, options); }
    std::vector<LinkStatus> Statuses() const {
        std::vector<LinkStatus> s;
        for (std::size_t i = 0; i < list.Count(); ++i) s.push_back(list.Status(i));
        return s;
    }
};

// The calls that hand one link to the player.
std::vector<std::string> HandOver(const std::string& name) {
    // These calls come between the status 正在连接 and the first wait. Messages are processed first,
    // so a stop, a reload or a close can arrive before the player is touched. A test that expects
    // another order must build its own list.
    return {"pass", "Stop", "Mute=true", "QvodAdUrl=", "Url=" + Link(name), "play"};
}

// The wanted counts are part of the case: waits is the number of polls until the row is decided,
// and stateReads is how many of them had to ask for the state.
struct DecisionCase {
    const char* what;
    std::vector<Poll> polls;
    LinkStatus expected;
    int waits;
    int stateReads;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class DecisionTest : public ::testing::TestWithParam<DecisionCase> {};

// Runs one ticked row through the given readings and compares the complete log, so an extra,
// missing or misplaced call fails the case even when the outcome is right.
TEST_P(DecisionTest, ReadingsDecideTheRow) {
    const DecisionCase& c = GetParam();
    SCOPED_TRACE(c.what);
    BatchBed run;
    run.Add("a.avi", true);
    run.player.scripts[Link("a.avi")] = c.polls;

    const BatchRunResult result = run.Go();

    EXPECT_EQ(run.list.Status(0), c.expected);
    // Every outcome other than success adds to the failed count, whichever failure text the row
    // shows.
    const bool taken = c.expected == LinkStatus::Success;
    EXPECT_EQ(result.succeeded, taken ? 1 : 0);
    EXPECT_EQ(result.failed, taken ? 0 : 1);
    EXPECT_EQ(run.wait.waits, c.waits);
    EXPECT_EQ(run.player.stateReads, c.stateReads);
    // Without a time limit the run never looks at the clock.
    EXPECT_EQ(run.wait.clockReads, 0);
    // Every poll waits first, then reads the rate, and the state only while
    // the rate is below 1.
    std::vector<std::string> expected = {"disable", "status 0 正在连接"};
    for (const auto& e : HandOver("a.avi")) expected.push_back(e);
    for (int poll = 0; poll < c.waits; ++poll) {
        expected.push_back("wait 800");
        expected.push_back("Downrate");
        // A rate of at least 1 ends the watch, so polls without a state read can only come last.
        // For "state 10 then rate 1" there are two waits and one state read: the first poll logs
        // PlayState and the second does not.
        if (poll < c.stateReads) expected.push_back("PlayState");
    }
    expected.push_back("status 0 " + std::string(StatusText(c.expected)));
    // The controls come back before the final Stop, and the summary comes last, when the window is
    // already usable again.
    expected.push_back("enable");
    expected.push_back("Stop");
    expected.push_back("summary " + BatchSummaryText(taken ? 1 : 0, taken ? 0 : 1));
    EXPECT_THAT(run.events, ElementsAreArray(expected));
}

// Both readings are rounded to integers first. A rate of 1 or more is success; otherwise state 0
// is 失败(就绪), 3 and 4 are success, 10 asks for another poll and the other states tested are plain
// failures. Halves go to the even neighbour, so 9.5 becomes 10 and polls again, while 2.5 becomes
// 2 and fails. A reading that is empty or cannot be converted counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, DecisionTest,
    ::testing::Values(
        DecisionCase{"rate 1 at once, state not read", {{1.0, 0.0}}, LinkStatus::Success, 1, 0},
        DecisionCase{"rate 250", {{250.0, 0.0}}, LinkStatus::Success, 1, 0},
        DecisionCase{"rate 0.6 rounds to 1", {{0.6, 0.0}}, LinkStatus::Success, 1, 0},
        DecisionCase{"rate 0.5 rounds to 0", {{0.5, 3.0}}, LinkStatus::Success, 1, 1},
        DecisionCase{"state 0", {{0.0, 0.0}}, LinkStatus::FailedReady, 1, 1},
        DecisionCase{"state 3", {{0.0, 3.0}}, LinkStatus::Success, 1, 1},
        DecisionCase{"state 4", {{0.0, 4.0}}, LinkStatus::Success, 1, 1},
        DecisionCase{
            "state 10 then 3", {{0.0, 10.0}, {0.0, 10.0}, {0.0, 3.0}}, LinkStatus::Success, 3, 3},
        DecisionCase{"state 10 then rate 1", {{0.0, 10.0}, {1.0, 10.0}}, LinkStatus::Success, 2, 1},
        DecisionCase{"state 10 then 0", {{0.0, 10.0}, {0.0, 0.0}}, LinkStatus::FailedReady, 2, 2},
        DecisionCase{"state 1", {{0.0, 1.0}}, LinkStatus::Failed, 1, 1},
        DecisionCase{"state 2", {{0.0, 2.0}}, LinkStatus::Failed, 1, 1},
        DecisionCase{"state 5", {{0.0, 5.0}}, LinkStatus::Failed, 1, 1},
        DecisionCase{"state -1", {{0.0, -1.0}}, LinkStatus::Failed, 1, 1},
        DecisionCase{"state 11", {{0.0, 11.0}}, LinkStatus::Failed, 1, 1},
        DecisionCase{
            "state 9.5 rounds to 10, 2.5 to 2", {{0.0, 9.5}, {0.0, 2.5}}, LinkStatus::Failed, 2, 2},
        DecisionCase{"state 3.5 rounds to 4", {{0.0, 3.5}}, LinkStatus::Success, 1, 1},
        DecisionCase{
            "both reads fail", {{std::nullopt, std::nullopt}}, LinkStatus::FailedReady, 1, 1},
        DecisionCase{"rate read fails, state 4", {{std::nullopt, 4.0}}, LinkStatus::Success, 1, 1},
        DecisionCase{"rate beyond 32 bits counts 0", {{1e10, 0.0}}, LinkStatus::FailedReady, 1, 1},
        DecisionCase{"state not a number counts 0", {{0.0, kNaN}}, LinkStatus::FailedReady, 1, 1}));

TEST(BatchRunTest, TickedRowsGoInListOrderAndUntickedRowsKeepTheirStatus) {
    BatchBed run;
    run.Add("a.avi", true);
    run.Add("b.avi", false);
    run.Add("c.avi", true);
    // The starting run must not reset rows it does not take, so this old status has to be there
    // still at the end.
    run.list.SetStatus(1, LinkStatus::Failed);  // left from an earlier run
    // Rate 0 with state 0 makes the third row fail, so the run has one of each outcome. The first
    // row has no script and succeeds at its first poll.
    run.player.scripts[Link("c.avi")] = {{0.0, 0.0}};

    const BatchRunResult result = run.Go();

    EXPECT_THAT(run.Statuses(),
                ElementsAre(LinkStatus::Success, LinkStatus::Failed, LinkStatus::FailedReady));
    std::vector<std::string> expected = {"disable", "status 0 正在连接"};
    for (const auto& e : HandOver("a.avi")) expected.push_back(e);
    for (const auto& e : {"wait 800", "Downrate", "status 0 成功", "status 2 正在连接"})
        expected.push_back(e);
    for (const auto& e : HandOver("c.avi")) expected.push_back(e);
    // Unlike the first row, this one needs a state read because its rate is 0. The controls are
    // enabled once, after the last row, and not between rows.
    for (const auto& e :
         {"wait 800", "Downrate", "PlayState", "status 2 失败(就绪)", "enable", "Stop"}) {
        expected.push_back(e);
    }
    expected.push_back(
        "summary 已完成任务，共成功1个,失败1个，请在qvod快播里点击全部接收,以完成后续下载。");
    EXPECT_THAT(run.events, ElementsAreArray(expected));
    EXPECT_EQ(result.succeeded, 1);
    EXPECT_EQ(result.failed, 1);
    EXPECT_FALSE(result.stopped);
    EXPECT_TRUE(result.summaryShown);
}

TEST(BatchRunTest, NothingTickedStopsThePlayerOnceAndReportsZero) {
    // An empty list and a list with nothing ticked must behave alike: no row is touched and no
    // wait takes place, but the run still goes through its whole ending.
    for (int rows : {0, 2}) {
        SCOPED_TRACE(rows);
        BatchBed run;
        for (int i = 0; i < rows; ++i) run.Add("x" + std::to_string(i), false);
        run.Go();
        EXPECT_THAT(run.events,
                    ElementsAre("disable", "enable", "Stop", "summary " + BatchSummaryText(0, 0)));
        EXPECT_THAT(run.Statuses(), ::testing::Each(LinkStatus::None));
    }
}

TEST(BatchRunTest, StopSeenAtAPositionLeavesTheRowAlone) {
    BatchBed run;
    for (const char* name : {"a", "b", "c"}) run.Add(name, true);
    // The first row is unscripted, so the rate read straight after this wait is 1 and decides it.
    // The flag is then found when the run moves on.
    run.wait.duringWait[1] = [&] { run.flags.StopRequested = 1; };

    const BatchRunResult result = run.Go();

    // Row 1 is decided by the reading after the wait; the stop is seen at
    // position 2 before anything happens to that row.
    EXPECT_THAT(run.Statuses(),
                ElementsAre(LinkStatus::Success, LinkStatus::None, LinkStatus::None));
    EXPECT_EQ(result.succeeded, 1);
    EXPECT_EQ(result.failed, 0);
    EXPECT_TRUE(result.stopped);
    // The run clears the flag itself, so the caller does not have to reset it before the next run.
    EXPECT_EQ(run.flags.StopRequested, 0);
    EXPECT_THAT(run.events, ::testing::Contains("summary " + BatchSummaryText(1, 0)));
    EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "play"), 1);
}

TEST(BatchRunTest, StopSeenInsideTheWatchFailsTheRow) {
    struct Case {
        const char* what;
        bool duringPass;
        // Zero waits are expected for the stop during the pass: the request is noticed before the
        // first poll, so the row fails without being read.
        int atWait;
    };
    for (const Case& c :
         {Case{"during the hand-over pass", true, 0}, Case{"during the third wait", false, 3}}) {
        SCOPED_TRACE(c.what);
        BatchBed run;
        run.Add("a", true);
        run.Add("b", true);
        run.player.scripts[Link("a")] = {{0.0, 10.0}};  // never decides by itself
        auto stop = [&] { run.flags.StopRequested = 1; };
        if (c.duringPass) {
            run.wait.duringPass[1] = stop;
        } else {
            run.wait.duringWait[c.atWait] = stop;
        }

        const BatchRunResult result = run.Go();

        EXPECT_THAT(run.Statuses(), ElementsAre(LinkStatus::Failed, LinkStatus::None));
        EXPECT_EQ(result.failed, 1);
        EXPECT_EQ(result.succeeded, 0);
        // A stop in the third wait ends the watch with that poll; there is no fourth wait.
        EXPECT_EQ(run.wait.waits, c.atWait);
        EXPECT_EQ(run.flags.StopRequested, 0);
        EXPECT_THAT(run.events, ::testing::Contains("summary " + BatchSummaryText(0, 1)));
    }
}

TEST(BatchRunTest, UndecidedRowIsWatchedUntilStopped) {
    BatchBed run;
    run.Add("a", true);
    run.player.scripts[Link("a")] = {{0.0, 10.0}};
    // A stop does not cut off the poll it falls in. The reading after the 50th wait is still
    // taken, which is why 50 state reads are expected; it says 10, and then the row is given up as
    // failed.
    run.wait.duringWait[50] = [&] { run.flags.StopRequested = 1; };
    // Looks at the row in the middle of the watch: polls that decide nothing must leave the status
    // as it was set at the hand-over.
    run.wait.duringWait[10] = [&] { EXPECT_EQ(run.list.Status(0), LinkStatus::Connecting); };
    run.Go();
    EXPECT_EQ(run.wait.waits, 50);
    EXPECT_EQ(run.player.stateReads, 50);
    EXPECT_EQ(run.list.Status(0), LinkStatus::Failed);
}

TEST(BatchRunTest, WindowClosedDuringTheRunTouchesNoWindowAndShowsNoSummary) {
    struct Case {
        const char* what;
        bool duringPass;
    };
    for (const Case& c :
         {Case{"closed during a wait", false}, Case{"closed during the pass", true}}) {
        SCOPED_TRACE(c.what);
        BatchBed run;
        run.Add("a", true);
        run.Add("b", true);
        run.player.scripts[Link("a")] = {{0.0, 10.0}};
        // What the main window's unload does: raise the flag, release the
        // control; its destruction follows.
        auto close = [&] {
            // The stop flag ends the watch, and WindowGone additionally keeps the ending away from
            // the window. With StopRequested alone the row would be marked failed and a summary
            // shown.
            run.flags.StopRequested = 1;
            run.player.released = true;
            run.flags.WindowGone = true;
        };
        if (c.duringPass) {
            run.wait.duringPass[1] = close;
        } else {
            run.wait.duringWait[2] = close;
        }
        const BatchRunResult result = run.Go();

        EXPECT_FALSE(result.summaryShown);
        // The row is counted as failed in the result although its status is not written.
        EXPECT_EQ(result.failed, 1);
        EXPECT_EQ(result.succeeded, 0);
        // The row keeps what it showed when the window went; the next row is
        // never taken; the ending enables nothing and shows nothing, and the
        // player's Stop just fails.
        EXPECT_THAT(run.Statuses(), ElementsAre(LinkStatus::Connecting, LinkStatus::None));
        const Events& events = run.events;
        EXPECT_THAT(events, ::testing::Not(::testing::Contains("enable")));
        EXPECT_EQ(events.back(), "Stop (failed)");
        // The prefix match also counts "play (failed)". When the window closes during the pass,
        // the hand-over still runs to its end against the released control, so its one play
        // carries that mark.
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const std::string& e) { return e.rfind("play", 0) == 0; }),
                  1);
    }
}

TEST(BatchRunTest, ARunKnowsItsRowsAcrossAReloadAndAnAppend) {
    // The window refuses to replace the list during a run; this is the run's
    // own net under that. Appending (a paste) is allowed and changes no row
    // the run knows.
    struct Case {
        const char* what;
        std::function<void(BatchBed&)> arrange;
        std::vector<LinkStatus> statuses;
        std::vector<std::string> urls;  // handed to the player, in order
        std::int32_t succeeded;
        bool listReplaced;
    };
    using S = LinkStatus;
    // Emptied and refilled with ticked rows, as a paste into an emptied list
    // would leave it.
    auto reload = [](BatchBed& b) {
        // The new rows take positions 0 and 1 and are ticked. A run that trusted positions alone
        // would write the result of "a" onto "x" and then download "y".
        b.list.ClearLinkList();
        b.Add("x", true);
        b.Add("y", true);
    };
    // Rows without a script need one wait each, so wait 1 belongs to "a" and wait 2 to "b". In the
    // third case both were handed over before the reload, which gives two successes, although
    // neither result is written to a row.
    const Case cases[] = {
        {"reloaded during the first row's wait",
         [&](BatchBed& b) { b.wait.duringWait[1] = [&b, &reload] { reload(b); }; },
         // The outcome of "a" is counted but lands on no row, and no new row
         // is handed over.
         {S::None, S::None},
         {Link("a")},
         1,
         true},
        {"reloaded during the first row's hand-over pass",
         [&](BatchBed& b) { b.wait.duringPass[1] = [&b, &reload] { reload(b); }; },
         // "a" was gone before the player had it.
         {S::None, S::None},
         {},
         0,
         true},
        {"reloaded between the rows by a row's decision",
         [&](BatchBed& b) { b.wait.duringWait[2] = [&b, &reload] { reload(b); }; },
         {S::None, S::None},
         {Link("a"), Link("b")},
         2,
         true},
        {"rows appended during a wait",
         [](BatchBed& b) {
             // The new rows are ticked, yet they stay at no status and are not handed over: the
             // run keeps to the rows that were there when it began.
             b.wait.duringWait[1] = [&b] {
                 b.Add("p", true);
                 b.Add("q", true);
             };
         },
         // The rows ticked at the start, and only those.
         {S::Success, S::Success, S::Success, S::Success, S::None, S::None},
         {Link("a"), Link("b"), Link("c"), Link("d")},
         4,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchBed run;
        for (const char* name : {"a", "b", "c", "d"}) run.Add(name, true);
        // The arrangement comes after the four rows are added, so the changes it scripts meet a
        // filled list.
        c.arrange(run);

        const BatchRunResult result = run.Go();

        EXPECT_THAT(run.Statuses(), ElementsAreArray(c.statuses));
        std::vector<std::string> urls;
        // Cutting off the four characters of "Url=" leaves the plain address, in the order in
        // which the player got it.
        for (const std::string& e : run.events)
            if (e.rfind("Url=", 0) == 0) urls.push_back(e.substr(4));
        EXPECT_THAT(urls, ElementsAreArray(c.urls));
        EXPECT_EQ(result.succeeded, c.succeeded);
        // A row that disappears before its hand-over is finished is counted neither way: the
        // second case ends with no success and no failure.
        EXPECT_EQ(result.failed, 0);
        EXPECT_EQ(result.listReplaced, c.listReplaced);
        EXPECT_FALSE(result.stopped);
        // A replaced list ends the run early but is not a stop, and the summary still shows with
        // the counts reached so far.
        EXPECT_THAT(run.events, ::testing::Contains("summary " + BatchSummaryText(c.succeeded, 0)));
    }
}

TEST(BatchRunTest, AStopRequestNeverOutlivesItsRun) {
    struct Case {
        const char* what;
        std::function<void(BatchBed&)> arrange;
    };
    // Each row takes one wait, so wait 2 is the only poll of the last row. A request raised there
    // is cleared at the end, and one left from before is cleared at the start, so both rows run
    // and stopped stays false.
    const Case cases[] = {
        // 停止 pressed while the last ticked row's deciding poll waits: the
        // run ends after that row anyway and never looks at the flag again.
        {"in the poll that decides the last row",
         [](BatchBed& b) { b.wait.duringWait[2] = [&b] { b.flags.StopRequested = 1; }; }},
        // However a request came to be left over before a run.
        {"left over before the run", [](BatchBed& b) { b.flags.StopRequested = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchBed run;
        run.Add("a", true);
        run.Add("b", true);
        c.arrange(run);

        const BatchRunResult first = run.Go();

        EXPECT_EQ(first.succeeded, 2);
        EXPECT_FALSE(first.stopped);
        EXPECT_EQ(run.flags.StopRequested, 0);
        // The next 下载 hands its rows over.
        run.events.clear();
        // The wait counter is not reset between runs, so the second run's waits are numbers 3 and
        // 4.
        run.wait.duringWait.clear();
        const BatchRunResult second = run.Go();
        // A run does not untick the rows it finished, so the same two are handed over again. The
        // log was emptied, so the two plays counted below belong to the second run.
        EXPECT_EQ(second.succeeded, 2);
        EXPECT_FALSE(second.stopped);
        EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "play"), 2);
        EXPECT_THAT(run.events, ::testing::Contains("summary " + BatchSummaryText(2, 0)));
    }
}

TEST(BatchRunTest, OutcomeForARowThatIsGoneIsCountedButNotWritten) {
    BatchBed run;
    run.Add("a", true);
    run.Add("b", true);
    run.player.scripts[Link("a")] = {{0.0, 5.0}};
    // The list is empty when the failing state is read, so there is no row 0 to write to and no
    // second row to take. The failure must still reach the counts and the summary.
    run.wait.duringWait[1] = [&] { run.list.ClearLinkList(); };

    const BatchRunResult result = run.Go();

    EXPECT_EQ(run.list.Count(), 0u);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "play"), 1);
    EXPECT_THAT(run.events, ::testing::Contains("summary " + BatchSummaryText(0, 1)));
}

TEST(BatchRunTest, FailedWaitIsPassedOverAndThePollGoesOn) {
    BatchBed run;
    run.Add("a", true);
    run.player.scripts[Link("a")] = {{0.0, 10.0}, {0.0, 4.0}};
    // The failed wait does not skip its reading: the first poll still reads state 10 and the
    // second reads 4, which makes two state reads for two waits.
    run.wait.failingWaits[1] = true;

    const BatchRunResult result = run.Go();

    EXPECT_EQ(run.list.Status(0), LinkStatus::Success);
    EXPECT_EQ(result.succeeded, 1);
    EXPECT_EQ(run.wait.waits, 2);
    EXPECT_EQ(run.player.stateReads, 2);
}

TEST(BatchRunTest, AnUnexpectedErrorEndsTheRunWithItsEndingAndGoesOn) {
    struct Case {
        const char* what;
        std::function<void(BatchBed&)> arrange;
        bool windowGone;
    };
    auto outOfMemory = [] { throw std::bad_alloc(); };
    // Each case strikes while "b" is in hand. "a" uses up one pass and one wait, so number 2 of
    // either belongs to "b", and "a" never asks for the state, so the first PlayState is also that
    // of "b".
    const Case cases[] = {
        {"a handler inside the wait", [&](BatchBed& b) { b.wait.duringWait[2] = outOfMemory; },
         false},
        {"a handler in the message pass", [&](BatchBed& b) { b.wait.duringPass[2] = outOfMemory; },
         false},
        {"the player's Url", [](BatchBed& b) { b.player.throwAt = "Url=" + Link("b"); }, false},
        {"the player's PlayState", [](BatchBed& b) { b.player.throwAt = "PlayState"; }, false},
        {"a handler inside the wait that closed the window first",
         [&](BatchBed& b) {
             b.wait.duringWait[2] = [&b] {
                 b.flags.WindowGone = true;
                 throw std::bad_alloc();
             };
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchBed run;
        run.Add("a", true);
        run.Add("b", true);
        run.Add("c", true);
        run.player.scripts[Link("a")] = {{1.0, std::nullopt}};  // taken without a state read
        run.player.scripts[Link("b")] = {{0.0, 10.0}};
        c.arrange(run);

        // The error must reach the caller, but only after the run has gone through its ending. No
        // result is returned here, so the checks below use the list and the log.
        EXPECT_THROW(run.Go(), std::bad_alloc);

        // The row in hand failed, the row after it was never taken, and the
        // player got its final Stop; the controls came back and the summary
        // showed, unless the window was gone.
        const bool rowBWritten = !c.windowGone;
        EXPECT_EQ(run.list.Status(0), LinkStatus::Success);
        // With the window gone the row keeps 正在连接, because a status write would reach a list view
        // that is no longer there.
        EXPECT_EQ(run.list.Status(1), rowBWritten ? LinkStatus::Failed : LinkStatus::Connecting);
        EXPECT_EQ(run.list.Status(2), LinkStatus::None);
        Events ending;
        if (!c.windowGone) ending.push_back("enable");
        ending.push_back("Stop");
        // One success is "a" and one failure is the row the error interrupted; "c" was not reached
        // and is in neither count.
        if (!c.windowGone) ending.push_back("summary " + BatchSummaryText(1, 1));
        // Guards the subtraction below, which would step before the start of the log if it were
        // shorter than the ending.
        ASSERT_GE(run.events.size(), ending.size());
        // Only the tail of the log is compared, since the calls before it depend on where the
        // error struck.
        EXPECT_THAT(
            Events(run.events.end() - static_cast<std::ptrdiff_t>(ending.size()), run.events.end()),
            ElementsAreArray(ending));
        EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "Url=" + Link("c")), 0);
    }
}

TEST(BatchProgressTest, TextsWhileRunningAndAfterwards) {
    struct Case {
        BatchProgress::Stage stage;
        std::int32_t place, total, succeeded, failed;
        const char* expected;
    };
    using Stage = BatchProgress::Stage;
    // A hand-over and a decision give the same sentence, with place and total. The text for the
    // end leaves both out and carries the two counts alone.
    const Case cases[] = {
        {Stage::HandOver, 1, 3, 0, 0, "正在下载：第1/3个，成功0个，失败0个"},
        {Stage::Decided, 2, 3, 1, 1, "正在下载：第2/3个，成功1个，失败1个"},
        {Stage::HandOver, 120, 305, 100, 19, "正在下载：第120/305个，成功100个，失败19个"},
        {Stage::Ended, 3, 3, 2, 1, "上次下载：成功2个，失败1个"},
        {Stage::Ended, 0, 0, 0, 0, "上次下载：成功0个，失败0个"},
    };
    for (const Case& c : cases) {
        BatchProgress p;
        p.stage = c.stage;
        p.place = c.place;
        p.total = c.total;
        p.succeeded = c.succeeded;
        p.failed = c.failed;
        EXPECT_EQ(BatchProgressText(p), c.expected);
    }
}

TEST(BatchRunTest, ProgressFollowsEachHandOverAndDecisionThenTheEnd) {
    BatchBed run;
    run.Add("a", true);
    run.Add("b", false);
    run.Add("c", true);
    run.Add("d", true);
    run.player.scripts[Link("c")] = {{0.0, 10.0}, {0.0, 10.0}, {0.0, 0.0}};
    run.player.scripts[Link("d")] = {{0.0, 5.0}};
    // With progress in the common log, its order against the status writes and the player calls
    // can be checked.
    run.window.ProgressInTheRunLog();

    run.Go();

    // N counts the rows ticked at the start; I counts the hand-overs; the
    // strip changes when a row is handed over (after "正在连接", before the
    // message pass paints it) and when it is decided (after its status).
    std::vector<std::string> expected = {"disable", "status 0 正在连接",
                                         "hand over row 0: 正在下载：第1/3个，成功0个，失败0个"};
    for (const auto& e : HandOver("a")) expected.push_back(e);
    for (const auto& e :
         {"wait 800", "Downrate", "status 0 成功", "decided: 正在下载：第1/3个，成功1个，失败0个",
          "status 2 正在连接", "hand over row 2: 正在下载：第2/3个，成功1个，失败0个"}) {
        expected.push_back(e);
    }
    for (const auto& e : HandOver("c")) expected.push_back(e);
    // The script of "c" reads 10, 10 and 0, so it takes three polls, and the progress does not
    // change during the first two.
    for (int poll = 0; poll < 3; ++poll)
        for (const auto& e : {"wait 800", "Downrate", "PlayState"}) expected.push_back(e);
    for (const auto& e :
         {"status 2 失败(就绪)", "decided: 正在下载：第2/3个，成功1个，失败1个",
          "status 3 正在连接", "hand over row 3: 正在下载：第3/3个，成功1个，失败1个"}) {
        expected.push_back(e);
    }
    for (const auto& e : HandOver("d")) expected.push_back(e);
    // The last row's decision is shown before the end text replaces it, and the end text comes
    // before the controls are enabled and the player stopped.
    for (const auto& e : {"wait 800", "Downrate", "PlayState", "status 3 失败",
                          "decided: 正在下载：第3/3个，成功1个，失败2个",
                          "ended: 上次下载：成功1个，失败2个", "enable", "Stop"}) {
        expected.push_back(e);
    }
    expected.push_back("summary " + BatchSummaryText(1, 2));
    EXPECT_THAT(run.events, ElementsAreArray(expected));
}

TEST(BatchRunTest, ProgressWhenTheRunStopsOrTheWindowGoes) {
    struct Case {
        const char* what;
        std::function<void(BatchBed&)> arrange;
        Events progress;
    };
    // The end text appears even when nothing was ticked. Only a window that has gone stops the
    // progress: then neither the decision nor the end is shown after the hand-over.
    const Case cases[] = {
        {"nothing ticked",
         [](BatchBed& b) {
             b.list.SetTicked(0, false);
             b.list.SetTicked(1, false);
         },
         {"ended: 上次下载：成功0个，失败0个"}},
        {"stop during the first row's wait",
         [](BatchBed& b) { b.wait.duringWait[2] = [&b] { b.flags.StopRequested = 1; }; },
         {"hand over row 0: 正在下载：第1/2个，成功0个，失败0个",
          "decided: 正在下载：第1/2个，成功0个，失败1个", "ended: 上次下载：成功0个，失败1个"}},
        {"stop between the rows",
         [](BatchBed& b) {
             // The rate in the second poll decides the row although the stop came during the wait
             // just before it. The row counts as a success, and the stop then keeps "b" from being
             // taken.
             b.player.scripts[Link("a")] = {{0.0, 10.0}, {1.0, 10.0}};
             b.wait.duringWait[2] = [&b] { b.flags.StopRequested = 1; };
         },
         {"hand over row 0: 正在下载：第1/2个，成功0个，失败0个",
          "decided: 正在下载：第1/2个，成功1个，失败0个", "ended: 上次下载：成功1个，失败0个"}},
        {"window closed during a wait",
         [](BatchBed& b) {
             b.wait.duringWait[2] = [&b] {
                 b.flags.StopRequested = 1;
                 b.player.released = true;
                 b.flags.WindowGone = true;
             };
         },
         {"hand over row 0: 正在下载：第1/2个，成功0个，失败0个"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchBed run;
        run.Add("a", true);
        run.Add("b", true);
        run.player.scripts[Link("a")] = {{0.0, 10.0}};
        // Runs after the default script for "a" is set, so a case can replace it or untick the
        // rows.
        c.arrange(run);
        run.Go();
        EXPECT_THAT(run.window.progress, ElementsAreArray(c.progress));
    }
}

TEST(BatchRunTest, PlaceNeverShowsBeyondTheTotal) {
    // A row ticked behind the run's back (nothing in the window can, while
    // the list is disabled) is handed over all the same; the total grows
    // with it rather than read "第2/1个".
    BatchBed run;
    run.Add("a", true);
    run.Add("b", false);
    // This happens in the only wait of "a", before the run reaches row 1. That row was in the list
    // from the start, unlike rows appended during a run, which are not taken.
    run.wait.duringWait[1] = [&] { run.list.SetTicked(1, true); };
    run.Go();
    EXPECT_THAT(run.window.progress,
                ElementsAre("hand over row 0: 正在下载：第1/1个，成功0个，失败0个",
                            "decided: 正在下载：第1/1个，成功1个，失败0个",
                            "hand over row 1: 正在下载：第2/2个，成功1个，失败0个",
                            "decided: 正在下载：第2/2个，成功2个，失败0个",
                            "ended: 上次下载：成功2个，失败0个"));
}

struct TimeoutCase {
    const char* what;
    std::int32_t seconds;
    std::vector<Poll> polls;               // the first row's readings; the second is taken at once
    std::function<void(BatchBed&)> extra;  // something else going on meanwhile
    LinkStatus expected;
    int waits;  // the first row's polls
};

// Each case puts a slow row before one that succeeds at once, so it also shows that giving up on a
// row does not end the run.
class TimeoutTest : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutTest, AnUndecidedRowGivesUpAfterTheLimitAndTheRunGoesOn) {
    const TimeoutCase& c = GetParam();
    SCOPED_TRACE(c.what);
    BatchBed run;
    run.Add("held", true);
    run.Add("next", true);
    run.player.scripts[Link("held")] = c.polls;
    run.options.linkTimeoutSeconds = c.seconds;
    // An empty function means nothing else goes on; calling it without this check would throw
    // std::bad_function_call.
    if (c.extra) c.extra(run);

    const BatchRunResult result = run.Go();

    EXPECT_EQ(run.list.Status(0), c.expected);
    EXPECT_EQ(run.list.Status(1), LinkStatus::Success);
    const bool taken = c.expected == LinkStatus::Success;
    EXPECT_EQ(result.succeeded, taken ? 2 : 1);
    EXPECT_EQ(result.failed, taken ? 0 : 1);
    // Giving up on a row is a failure of that row, not a stop of the run.
    EXPECT_FALSE(result.stopped);
    // The held row's calls are those of any row; only its outcome differs.
    std::vector<std::string> expected = {"disable", "status 0 正在连接"};
    for (const auto& e : HandOver("held")) expected.push_back(e);
    for (int poll = 0; poll < c.waits; ++poll) {
        // Repeats the last poll just as ScriptedPlayer does, so a case with one poll can expect
        // any number of waits.
        const Poll& p = c.polls[std::min<std::size_t>(poll, c.polls.size() - 1)];
        expected.push_back("wait 800");
        expected.push_back("Downrate");
        // Uses the run's own conversion, so an expected PlayState depends on the rounded rate: the
        // state is read while that is below 1.
        if (ReadingToInt32(p.rate) < 1) expected.push_back("PlayState");
    }
    expected.push_back("status 0 " + std::string(StatusText(c.expected)));
    expected.push_back("status 1 正在连接");
    for (const auto& e : HandOver("next")) expected.push_back(e);
    for (const auto& e : {"wait 800", "Downrate", "status 1 成功", "enable", "Stop"})
        expected.push_back(e);
    expected.push_back("summary " + BatchSummaryText(taken ? 2 : 1, taken ? 0 : 1));
    EXPECT_THAT(run.events, ElementsAreArray(expected));
}

// State 10 leaves the row undecided, and the last poll repeats, so a row with this script ends
// only by a limit or a stop.
const std::vector<Poll> kHeld = {{0.0, 10.0}};

// The limit is checked after the readings of a poll and is met when the time is equal to it. For 1
// s, 800 ms is short of it and 1600 ms is past it, so two polls; for 4 s, the fifth poll falls on
// 4000 ms exactly. The box adds a minute to the first wait, which gives 60800 ms and one poll. The
// same minute before play is not counted, so that row still gets two.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeoutTest,
    ::testing::Values(
        // Polls come at 800, 1600, 2400 ms after play.
        TimeoutCase{"1 s: the second poll is past it", 1, kHeld, {}, LinkStatus::FailedTimeout, 2},
        TimeoutCase{"2 s", 2, kHeld, {}, LinkStatus::FailedTimeout, 3},
        TimeoutCase{"4 s: exactly at the fifth poll", 4, kHeld, {}, LinkStatus::FailedTimeout, 5},
        TimeoutCase{"a decision past the limit still counts",
                    1,
                    {{0.0, 10.0}, {0.0, 4.0}},
                    {},
                    LinkStatus::Success,
                    2},
        TimeoutCase{"a rate past the limit still counts",
                    1,
                    {{0.0, 10.0}, {2.0, 10.0}},
                    {},
                    LinkStatus::Success,
                    2},
        TimeoutCase{"state 0 past the limit is still 失败(就绪)",
                    1,
                    {{0.0, 10.0}, {0.0, 0.0}},
                    {},
                    LinkStatus::FailedReady,
                    2},
        TimeoutCase{"a box held open in the first wait", 30, kHeld,
                    [](BatchBed& b) { b.wait.duringWait[1] = [&b] { b.wait.clock += 60000; }; },
                    LinkStatus::FailedTimeout, 1},
        TimeoutCase{"time before play is not watching", 1, kHeld,
                    [](BatchBed& b) { b.wait.duringPass[1] = [&b] { b.wait.clock += 60000; }; },
                    LinkStatus::FailedTimeout, 2}));

TEST(BatchRunTest, WithoutALimitAnUndecidedRowIsWatchedOn) {
    // Zero, negative values and values above the maximum all mean no limit. Taken literally, 0 or
    // -1 would give the row up at its first poll; 200 waits come to 160 seconds of the scripted
    // clock.
    for (std::int32_t seconds : {0, -1, kMaxLinkTimeoutSeconds + 1}) {
        SCOPED_TRACE(seconds);
        BatchBed run;
        run.Add("a", true);
        run.player.scripts[Link("a")] = kHeld;
        run.options.linkTimeoutSeconds = seconds;
        run.wait.duringWait[200] = [&] { run.flags.StopRequested = 1; };
        run.Go();
        EXPECT_EQ(run.wait.waits, 200);
        EXPECT_EQ(run.list.Status(0), LinkStatus::Failed);
    }
}

TEST(BatchRunTest, TheLimitCountsForEachRowAfresh) {
    BatchBed run;
    run.Add("a", true);
    run.Add("b", true);
    run.player.scripts[Link("a")] = {{0.0, 10.0}, {0.0, 3.0}};
    run.player.scripts[Link("b")] = kHeld;
    run.options.linkTimeoutSeconds = 2;
    run.Go();
    // "a" took 1.6 s of the 2; "b" still gets its full 2 s: three polls.
    EXPECT_EQ(run.list.Status(0), LinkStatus::Success);
    EXPECT_EQ(run.list.Status(1), LinkStatus::FailedTimeout);
    // If the limit ran from the start of the whole run, "b" would already be over it at its first
    // poll, 2400 ms in, and there would be three waits instead of five.
    EXPECT_EQ(run.wait.waits, 5);
}

TEST(ParseLinkTimeoutTest, WholeSecondsUpToADayAndEverythingElseIsNoLimit) {
    struct Case {
        const char* text;
        std::int32_t seconds;
    };
    // The text must be digits from end to end; spaces, signs, fractions, exponents and units are
    // refused rather than read up to the first odd character. A number over the maximum gives 0
    // and is not lowered to 86400, and one too long for an integer gives 0 instead of wrapping
    // round. Leading zeros do no harm.
    const Case cases[] = {
        {"", 0},
        {"0", 0},
        {"1", 1},
        {"30", 30},
        {"86400", 86400},
        {"086400", 86400},
        {"0030", 30},
        {"86401", 0},
        {"100000", 0},
        {"99999999999999999999", 0},
        {"-1", 0},
        {"+5", 0},
        {"1.5", 0},
        {"1.0", 0},
        {"5s", 0},
        {"5 ", 0},
        {" 5", 0},
        {"abc", 0},
        {"0x10", 0},
        {"1e3", 0},
        {"\xEF\xBC\x95", 0},  // a full-width 5
        {"5;seconds", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseLinkTimeout(c.text), c.seconds);
    }
}

TEST(BatchRunTest, SummaryTextWritesTheCountsInPlainDecimal) {
    // The counts stand without padding or digit grouping.
    EXPECT_EQ(BatchSummaryText(12, 305),
              "已完成任务，共成功12个,失败305个，请在qvod快播里点击全部接收,以完成后续下载。");
}

TEST(ReadingToInt32Test, RoundsHalvesToEvenAndCountsTheUnconvertibleAsZero) {
    struct Case {
        PlayerReading reading;
        std::int32_t expected;
    };
    // The range is checked after rounding. 2147483647.4 rounds down and fits, while 2147483647.5
    // goes to the even neighbour 2147483648 and becomes 0. At the lower end -2147483648.5 rounds
    // to -2147483648, which still fits, but -2147483648.6 rounds to one less and becomes 0.
    const Case cases[] = {
        {0.0, 0},
        {7.0, 7},
        {-3.0, -3},
        {0.5, 0},
        {0.6, 1},
        {1.5, 2},
        {2.5, 2},
        {0.4999999, 0},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {-2.6, -3},
        {2147483647.0, 2147483647},
        {2147483647.4, 2147483647},
        {2147483647.5, 0},  // rounds to 2^31: beyond the range
        {-2147483648.0, -2147483647 - 1},
        {-2147483648.5, -2147483647 - 1},  // halfway, the even neighbour is in range
        {-2147483648.6, 0},
        {1e300, 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {kNaN, 0},
        {std::nullopt, 0},
    };
    for (const Case& c : cases) {
        // The reading may be empty, so it is dereferenced only after the check.
        SCOPED_TRACE(c.reading ? std::to_string(*c.reading) : "nothing");
        EXPECT_EQ(ReadingToInt32(c.reading), c.expected);
    }
}

}  // namespace
}  // namespace tesmora
