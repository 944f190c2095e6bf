// Taking rows out of the list and putting them back: removals, whole-list
// replacements, the snapshot the kept list's writer reads, the settled status
// and the changes the observer hears of; and the undo history over them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "list/LinkIdentity.h"
#include "list/LinkList.h"
#include "list/ListHistory.h"
#include "list/ListOrder.h"
#include "list/NewLinks.h"

namespace tesmora {
namespace {

// Everything a row holds, as one comparable value.
struct RowState {
    std::string name, address, key;
    LinkStatus status, settled;
    bool ticked;
    bool operator==(const RowState&) const = default;
};

std::vector<RowState> State(const LinkList& list) {
    std::vector<RowState> rows;
    for (std::size_t i = 0; i < list.Count(); ++i)
        rows.push_back({std::string(list.Name(i)), std::string(list.Address(i)),
                        std::string(list.Key(i)), list.Status(i), list.SettledStatus(i),
                        list.Ticked(i)});
    return rows;
}

std::string Link(int i) { return "qvod://" + std::to_string(i) + "|H" + std::to_string(i) + "|n|"; }

// Rows 0..n-1: every third without a key, every third keyed by its link, the
// rest by a key of their own; every other one ticked, every fifth 成功.
void Fill(LinkList& list, int n, int from = 0) {
    for (int i = from; i < from + n; ++i) {
        const std::string link = Link(i);
        const std::string key = i % 3 == 0 ? "" : i % 3 == 1 ? link : "own-" + std::to_string(i);
        ASSERT_TRUE(list.AddLinkEntry(i % 2 ? "n" : "名字" + std::to_string(i), link, key));
        const std::size_t row = list.Count() - 1;
        list.SetTicked(row, i % 2 == 0);
        if (i % 5 == 0) list.SetStatus(row, LinkStatus::Success);
    }
}

// Every key found at its row, and the rule against a key listed twice kept.
void ExpectKeysIndexed(const LinkList& list) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const std::string_view key = list.Key(i);
        if (!key.empty()) {
            EXPECT_EQ(list.FindKey(key), static_cast<std::ptrdiff_t>(i)) << i;
        }
    }
}

TEST(ListEditTest, RemovedRowsComeBackAtTheirPlacesWithEverythingTheyHeld) {
    // Rows in several chunks, removals spread over them, at both ends and
    // in runs, given in any order and with repeats and places past the end.
    struct Case {
        const char* what;
        int rows;
        std::vector<std::uint32_t> remove;
    } cases[] = {
        {"one row", 10, {4}},
        {"first and last", 10, {0, 9}},
        {"every row", 7, {6, 5, 4, 3, 2, 1, 0}},
        {"repeats and past the end", 12, {3, 3, 11, 40, 0}},
        {"every other row over chunks", 40000, {}},
        {"a run across a chunk's end", 40000, {}},
    };
    cases[4].remove.clear();
    for (std::uint32_t i = 1; i < 40000; i += 2) cases[4].remove.push_back(i);
    for (std::uint32_t i = 16000; i < 17000; ++i) cases[5].remove.push_back(i);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkList list;
        Fill(list, c.rows);
        const auto before = State(list);
        RemovedRows removed = list.RemoveRows(c.remove);
        std::vector<bool> gone(before.size(), false);
        for (const auto p : c.remove)
            if (p < gone.size()) gone[p] = true;
        std::vector<RowState> expected;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!gone[i]) expected.push_back(before[i]);
        EXPECT_EQ(State(list), expected);
        EXPECT_EQ(removed.Count(), before.size() - expected.size());
        ExpectKeysIndexed(list);
        // A removed row's key is free again.
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (gone[i] && !before[i].key.empty()) {
                EXPECT_EQ(list.FindKey(before[i].key), -1);
            }
        }
        EXPECT_EQ(list.HeaderText(), "名称(" + std::to_string(expected.size()) + ")");

        list.RestoreRows(std::move(removed));
        EXPECT_EQ(State(list), before);
        ExpectKeysIndexed(list);
    }
}

TEST(ListEditTest, RowsAddedAfterARemovalStayAtTheEndWhenItIsUndoneAndAKeyTakenMeanwhileStays) {
    LinkList list;
    Fill(list, 6);
    const auto before = State(list);
    RemovedRows removed = list.RemoveRows({1, 4});  // row 1 is keyed by its link, row 4 too
    // The link of row 1 comes again (a paste) and takes its key.
    ASSERT_TRUE(list.AddLinkEntry("again", Link(1), Link(1)));
    list.RestoreRows(std::move(removed));
    ASSERT_EQ(list.Count(), 7u);
    auto now = State(list);
    EXPECT_EQ(now[6].name, "again");
    EXPECT_EQ(list.FindKey(Link(1)), 6);
    // The row that came back is listed, without the key.
    EXPECT_EQ(now[1].address, Link(1));
    EXPECT_EQ(now[1].key, "");
    now[1].key = before[1].key;
    now.pop_back();
    EXPECT_EQ(now, before);
    ExpectKeysIndexed(list);
}

TEST(ListEditTest, TakeAllAndPutBackSwapWholeListsAndTellReaders) {
    LinkList list;
    Fill(list, 30000);
    const auto before = State(list);
    const auto generation = list.Generation();
    std::unique_ptr<LinkList> taken = list.TakeAll();
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.HeaderText(), "名称(0)");
    EXPECT_NE(list.Generation(), generation);
    EXPECT_EQ(State(*taken), before);
    Fill(list, 5, 100000);
    const auto replaced = State(list);
    const auto generation2 = list.Generation();
    list.PutBack(*taken);
    EXPECT_NE(list.Generation(), generation2);
    EXPECT_EQ(State(list), before);
    ExpectKeysIndexed(list);
    EXPECT_EQ(State(*taken), replaced);
    // The list goes on as its own: adds, a key refused.
    EXPECT_FALSE(list.AddLinkEntry("x", Link(1), Link(1)));
    EXPECT_TRUE(list.AddLinkEntry("x", Link(1), ""));
}

TEST(ListEditTest, InsertRowsTakesRowsOfAnotherListAtAscendingPlacesOnly) {
    LinkList rows;
    Fill(rows, 3, 50);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> at;
        bool fits;
    } cases[] = {
        {"front, middle, end", {0, 3, 6}, true}, {"all at the end", {4, 5, 6}, true},
        {"not ascending", {0, 2, 1}, false},     {"twice the same place", {1, 1, 2}, false},
        {"past the end", {0, 1, 7}, false},      {"too few places", {0, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkList list;
        Fill(list, 4);
        const auto before = State(list);
        EXPECT_EQ(list.InsertRows(c.at, rows), c.fits);
        if (!c.fits) {
            EXPECT_EQ(State(list), before);
            continue;
        }
        const auto now = State(list);
        ASSERT_EQ(now.size(), 7u);
        const auto incoming = State(rows);
        std::size_t old = 0;
        for (std::size_t i = 0, j = 0; i < now.size(); ++i) {
            if (j < c.at.size() && c.at[j] == i) {
                EXPECT_EQ(now[i], incoming[j]) << i;
                ++j;
            } else {
                EXPECT_EQ(now[i], before[old++]) << i;
            }
        }
        ExpectKeysIndexed(list);
    }
}

TEST(ListEditTest, ASnapshotKeepsTheRowsAsTheyWereWhateverTheListDoesAfter) {
    LinkList list;
    Fill(list, 20000);
    const auto before = State(list);
    const LinkListSnapshot snapshot = list.Snapshot();
    auto snapshotState = [&] {
        std::vector<RowState> rows;
        for (std::size_t i = 0; i < snapshot.Count(); ++i)
            rows.push_back({std::string(snapshot.Name(i)), std::string(snapshot.Address(i)),
                            std::string(snapshot.Key(i)), snapshot.SettledStatus(i),
                            snapshot.SettledStatus(i), snapshot.Ticked(i)});
        return rows;
    };
    auto expected = before;
    for (auto& r : expected) r.status = r.settled;
    // Every way the list changes rows in place, then rows added, removed,
    // and the whole list replaced.
    list.SetStatus(3, LinkStatus::Failed);
    list.SetStatus(16384, LinkStatus::Connecting);
    list.SetTicked(19999, !list.Ticked(19999));
    list.InvertTicks();
    list.TickFailedOnly();
    Fill(list, 10, 900000);
    list.RemoveRows({0, 1, 2, 500});
    EXPECT_EQ(snapshotState(), expected);
    list.TakeAll();
    list.ClearLinkList();
    EXPECT_EQ(snapshotState(), expected);
}

TEST(ListEditTest, ConnectingIsShownButNotSettled) {
    LinkList list;
    Fill(list, 3);
    list.SetStatus(1, LinkStatus::Failed);
    list.SetStatus(1, LinkStatus::Connecting);
    EXPECT_EQ(list.Status(1), LinkStatus::Connecting);
    EXPECT_EQ(list.SettledStatus(1), LinkStatus::Failed);
    // 只选失败项 judges the row with the player by how it stood before.
    list.TickFailedOnly();
    EXPECT_TRUE(list.Ticked(1));
    list.SetStatus(1, LinkStatus::Success);
    EXPECT_EQ(list.SettledStatus(1), LinkStatus::Success);
}

// Every change as the observer hears it, one line each.
class Recorder final : public LinkListObserver {
  public:
    explicit Recorder(const LinkList& list) : list_(list) {}
    std::vector<std::string> heard;
    void RowAdded(std::size_t i) noexcept override {
        heard.push_back("add " + std::to_string(i) + " " + std::string(list_.Address(i)));
    }
    void RowsCleared() noexcept override { heard.push_back("clear"); }
    void StatusSettled(std::size_t i) noexcept override {
        heard.push_back("status " + std::to_string(i) + " " +
                        std::string(StatusText(list_.SettledStatus(i))));
    }
    void TickChanged(std::size_t i) noexcept override {
        heard.push_back("tick " + std::to_string(i) + (list_.Ticked(i) ? " 1" : " 0"));
    }
    void TicksChanged(TickCommand c) noexcept override {
        heard.push_back("ticks " + std::to_string(static_cast<int>(c)));
    }
    void RowsRemoved(const std::vector<std::uint32_t>& p) noexcept override {
        heard.push_back("remove" + Places(p));
    }
    void RowsRestored(const std::vector<std::uint32_t>& p) noexcept override {
        heard.push_back("restore" + Places(p));
    }
    void RowsReplaced() noexcept override {
        heard.push_back("replaced " + std::to_string(list_.Count()));
    }
    void RowsReordered(const std::vector<std::uint32_t>& order) noexcept override {
        heard.push_back("reorder" + Places(order));
    }
    void TicksRestored() noexcept override { heard.push_back("ticks restored"); }

  private:
    static std::string Places(const std::vector<std::uint32_t>& p) {
        std::string s;
        for (const auto i : p) s += " " + std::to_string(i);
        return s;
    }
    const LinkList& list_;
};

TEST(ListEditTest, TheObserverHearsEveryChangeOnceInOrderAndNothingThatChangesNothing) {
    LinkList list;
    Recorder recorder(list);
    list.SetObserver(&recorder);
    list.TickAll();  // an empty list: nothing
    list.AddLinkEntry("a", "qvod://1|A|a|", "qvod://1|A|a|");
    list.AddLinkEntry("a", "qvod://1|A|a|", "qvod://1|A|a|");  // refused: nothing
    list.AddLinkEntry("b", "qvod://2|B|b|", "");
    list.AddLinkEntry("c", "qvod://3|C|c|", "");
    list.SetTicked(0, true);
    list.SetTicked(0, true);  // no change
    list.SetStatus(1, LinkStatus::Connecting);
    list.SetStatus(1, LinkStatus::Success);
    list.SetStatus(1, LinkStatus::Connecting);
    list.SetStatus(1, LinkStatus::Success);  // settled as it was
    list.InvertTicks();
    RemovedRows removed = list.RemoveRows({2, 0});
    list.RestoreRows(std::move(removed));
    auto taken = list.TakeAll();
    list.PutBack(*taken);
    list.ClearLinkList();
    const std::vector<std::string> expected = {
        "add 0 qvod://1|A|a|",
        "add 1 qvod://2|B|b|",
        "add 2 qvod://3|C|c|",
        "tick 0 1",
        "status 1 成功",
        "ticks 2",
        "remove 0 2",
        "restore 0 2",
        "clear",
        "replaced 3",
        "clear",
    };
    EXPECT_EQ(recorder.heard, expected);
    list.SetObserver(nullptr);
}

TEST(ListHistoryTest, EachKindOfRemovalAndReplacementIsUndoneNewestFirst) {
    LinkList list;
    ListHistory history(list);
    Fill(list, 20);
    const auto start = State(list);
    EXPECT_FALSE(history.CanUndo());

    EXPECT_EQ(history.RemoveRows({0, 19, 7}), 3u);
    const auto afterSelected = State(list);
    EXPECT_EQ(history.RemoveSucceeded(), 3u);  // rows 5, 10, 15 (0 is gone)
    for (std::size_t i = 0; i < list.Count(); ++i) EXPECT_NE(list.Status(i), LinkStatus::Success);
    const auto afterSucceeded = State(list);
    ASSERT_TRUE(history.Replace());
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.HeaderText(), "名称(0)");
    Fill(list, 4, 500);  // the new list's rows
    const auto replaced = State(list);
    EXPECT_EQ(history.RemoveAll(), 4u);
    EXPECT_EQ(history.Steps(), 4u);

    auto undone = history.Undo();
    EXPECT_EQ(undone.kind, ListHistory::Undone::Kind::Removal);
    EXPECT_EQ(undone.rows, 4u);
    EXPECT_EQ(State(list), replaced);
    undone = history.Undo();
    EXPECT_EQ(undone.kind, ListHistory::Undone::Kind::Replacement);
    EXPECT_EQ(State(list), afterSucceeded);
    history.Undo();
    EXPECT_EQ(State(list), afterSelected);
    history.Undo();
    EXPECT_EQ(State(list), start);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(history.Undo().kind, ListHistory::Undone::Kind::Nothing);
    EXPECT_EQ(State(list), start);
}

TEST(ListHistoryTest, NothingToTakeMakesNoStep) {
    LinkList list;
    ListHistory history(list);
    EXPECT_FALSE(history.Replace());  // an empty list replaced
    EXPECT_EQ(list.HeaderText(), "名称(0)");
    EXPECT_EQ(history.RemoveAll(), 0u);
    Fill(list, 3);
    list.SetStatus(0, LinkStatus::Failed);  // no row is 成功
    EXPECT_EQ(history.RemoveSucceeded(), 0u);
    EXPECT_EQ(history.RemoveRows({}), 0u);
    EXPECT_EQ(history.RemoveRows({9}), 0u);
    EXPECT_FALSE(history.CanUndo());
}

TEST(ListHistoryTest, TheLastTenStepsAlwaysStayAndOlderOnesWithinTheBudget) {
    // Small steps: far more than ten are kept. Large ones (ten of them hold
    // more than the budget): the newest ten stay whatever they hold, and
    // nothing older.
    constexpr std::size_t budget = 1000;
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large steps" : "small steps");
        LinkList list;
        ListHistory history(list, budget);
        const int rowsEach = large ? static_cast<int>(budget / 10 + 10) : 2;
        const int steps = 14;
        for (int s = 0; s < steps; ++s) {
            Fill(list, rowsEach, s * rowsEach);
            ASSERT_TRUE(history.Replace());
        }
        const std::size_t kept = large ? ListHistory::kKeptSteps : steps;
        EXPECT_EQ(history.Steps(), kept);
        for (std::size_t s = 0; s < kept; ++s) {
            history.Undo();
            // The list that step replaced: its first and last rows.
            const int first = (steps - 1 - static_cast<int>(s)) * rowsEach;
            ASSERT_EQ(list.Count(), static_cast<std::size_t>(rowsEach)) << s;
            EXPECT_EQ(list.Address(0), Link(first)) << s;
            EXPECT_EQ(list.Address(list.Count() - 1), Link(first + rowsEach - 1)) << s;
        }
        EXPECT_FALSE(history.CanUndo());
    }
}

TEST(ListHistoryTest, ASortOrAMoveIsOneStepThatUndoTakesBackAmongTheOthers) {
    LinkList list;
    ListHistory history(list);
    Fill(list, 40);
    const auto start = State(list);

    // A sort descending by address, then a move of two rows to the top, a
    // removal between, each undone newest first back to the state before.
    ASSERT_TRUE(history.Reorder(SortOrder(list, SortColumn::Address, true), true));
    EXPECT_NE(State(list), start);
    const auto sorted = State(list);
    ASSERT_TRUE(history.Reorder(MoveToTopOrder(list.Count(), {30, 12})));
    EXPECT_EQ(list.Address(0), sorted[12].address);
    EXPECT_EQ(list.Address(1), sorted[30].address);
    const auto moved = State(list);
    EXPECT_EQ(history.RemoveRows({0, 5}), 2u);
    EXPECT_EQ(history.Steps(), 3u);

    EXPECT_EQ(history.Undo().kind, ListHistory::Undone::Kind::Removal);
    EXPECT_EQ(State(list), moved);
    auto undone = history.Undo();
    EXPECT_EQ(undone.kind, ListHistory::Undone::Kind::Reorder);
    EXPECT_FALSE(undone.sort);  // the move
    EXPECT_EQ(undone.rows, 40u);
    EXPECT_EQ(State(list), sorted);
    ExpectKeysIndexed(list);
    undone = history.Undo();
    EXPECT_EQ(undone.kind, ListHistory::Undone::Kind::Reorder);
    EXPECT_TRUE(undone.sort);
    EXPECT_EQ(State(list), start);
    ExpectKeysIndexed(list);
    EXPECT_FALSE(history.CanUndo());

    // An order that changes nothing, or that does not fit the list, is no
    // step and leaves the rows where they are.
    EXPECT_FALSE(history.Reorder(MoveToTopOrder(list.Count(), {0, 1})));
    EXPECT_FALSE(history.Reorder({1, 0}));
    EXPECT_FALSE(history.Reorder(MoveUpOrder(list.Count(), {0, 9})));
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(State(list), start);
}

TEST(ListHistoryTest, RowsPastedAfterASortStayAtTheEndWhenTheSortIsUndone) {
    LinkList list;
    ListHistory history(list);
    Fill(list, 10);
    const auto start = State(list);
    ASSERT_TRUE(history.Reorder(SortOrder(list, SortColumn::Address, true)));
    Fill(list, 3, 100);  // a paste: no step of its own
    const auto pasted = State(list);
    EXPECT_EQ(history.Undo().kind, ListHistory::Undone::Kind::Reorder);
    auto expected = start;
    expected.insert(expected.end(), pasted.end() - 3, pasted.end());
    EXPECT_EQ(State(list), expected);
    ExpectKeysIndexed(list);
}

// Ticks as bits: row r is bit r % 64 of word r / 64.
std::vector<std::uint64_t> BitsOf(std::size_t rows, const std::vector<std::size_t>& ticked) {
    std::vector<std::uint64_t> bits((rows + 63) / 64, 0);
    for (const std::size_t r : ticked) bits[r / 64] |= std::uint64_t{1} << (r % 64);
    return bits;
}

std::vector<bool> Ticks(const LinkList& list) {
    std::vector<bool> ticks;
    for (std::size_t i = 0; i < list.Count(); ++i) ticks.push_back(list.Ticked(i));
    return ticks;
}

TEST(ListHistoryTest, EveryBulkTickChangeIsOneStepThatUndoTakesBack) {
    // Over rows in several chunks, with failed rows for 只选失败项.
    struct Case {
        const char* what;
        std::function<std::size_t(ListHistory&, LinkList&)> change;
    } cases[] = {
        {"全选", [](ListHistory& h, LinkList&) { return h.Ticks(TickCommand::All); }},
        {"全不选", [](ListHistory& h, LinkList&) { return h.Ticks(TickCommand::None); }},
        {"反选", [](ListHistory& h, LinkList&) { return h.Ticks(TickCommand::Invert); }},
        {"只选失败项", [](ListHistory& h, LinkList&) { return h.Ticks(TickCommand::FailedOnly); }},
        {"bits, a few rows",
         [](ListHistory& h, LinkList& l) {
             auto bits = l.TickBits();
             bits[0] ^= 0b1011;
             bits.back() ^= 1;
             return h.SetTicks(bits);
         }},
        {"bits, every row", [](ListHistory& h, LinkList& l) {
             auto bits = l.TickBits();
             for (auto& w : bits) w = ~w;
             return h.SetTicks(bits);
         }}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkList list;
        ListHistory history(list);
        Fill(list, 40000);
        for (std::size_t i = 3; i < list.Count(); i += 7) list.SetStatus(i, LinkStatus::Failed);
        const auto before = Ticks(list);
        EXPECT_GT(c.change(history, list), 0u);
        ASSERT_NE(Ticks(list), before);
        const auto after = State(list);
        EXPECT_EQ(history.Steps(), 1u);
        // Rows added since keep their own ticks.
        list.AddLinkEntry("late", "qvod://9|L|late|", "");
        list.SetTicked(list.Count() - 1, true);
        const auto undone = history.Undo();
        EXPECT_EQ(undone.kind, ListHistory::Undone::Kind::Ticks);
        EXPECT_GT(undone.rows, 0u);
        auto expected = before;
        expected.push_back(true);
        EXPECT_EQ(Ticks(list), expected);
        EXPECT_FALSE(history.CanUndo());
    }
}

TEST(ListHistoryTest, ATickCommandThatChangesNoTickAndOneRowsClickMakeNoStep) {
    LinkList list;
    ListHistory history(list);
    EXPECT_EQ(history.Ticks(TickCommand::All), 0u);  // an empty list
    Fill(list, 5);
    history.Ticks(TickCommand::All);
    EXPECT_EQ(history.Steps(), 1u);
    EXPECT_EQ(history.Ticks(TickCommand::All), 0u);  // every row ticked already
    EXPECT_EQ(history.SetTicks(list.TickBits()), 0u);
    list.SetTicked(2, false);  // one row's box
    EXPECT_EQ(history.Steps(), 1u);
    // Steps of ticks and removals undone newest first.
    ASSERT_EQ(history.RemoveRows({0}), 1u);
    history.Ticks(TickCommand::None);
    EXPECT_EQ(history.Undo().kind, ListHistory::Undone::Kind::Ticks);
    EXPECT_EQ(history.Undo().kind, ListHistory::Undone::Kind::Removal);
    EXPECT_EQ(Ticks(list), (std::vector<bool>{true, true, false, true, true}));
    EXPECT_EQ(history.Undo().kind, ListHistory::Undone::Kind::Ticks);
    EXPECT_EQ(Ticks(list), (std::vector<bool>{true, false, true, false, true}));
}

TEST(ListEditTest, TicksSetFromBitsTellFewRowsOneByOneAndManyAtOnce) {
    LinkList list;
    Fill(list, 1000);
    list.TickNone();
    Recorder recorder(list);
    list.SetObserver(&recorder);
    EXPECT_EQ(list.SetTicks(BitsOf(1000, {1, 64, 999})), 3u);
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"tick 1 1", "tick 64 1", "tick 999 1"}));
    recorder.heard.clear();
    // Bits for fewer rows than the list: the rows past them keep theirs.
    std::vector<std::size_t> many;
    for (std::size_t r = 0; r < LinkList::kFewTicks + 1; ++r) many.push_back(r + 100);
    EXPECT_EQ(list.SetTicks(BitsOf(640, many)), LinkList::kFewTicks + 1 + 2);
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"ticks restored"}));
    EXPECT_TRUE(list.Ticked(999));
    EXPECT_FALSE(list.Ticked(1));
    EXPECT_TRUE(list.Ticked(100 + LinkList::kFewTicks));
    list.SetObserver(nullptr);
}

TEST(LinkIdentityTest, TheSameFileIsTheSameSizeAndHashWhateverTheNameAndTheHashsCase) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"qvod://100|ABCDEF|一.rmvb|", "qvod://100|abcdef|二.rmvb|", true},
        {"QVOD://100|ABC|x|", "qvod://100|aBc|y|", true},
        {"qvod://100|ABC|x|", "qvod://101|ABC|x|", false},
        {"qvod://100|ABC|x|", "qvod://100|ABD|x|", false},
        {"qvod://100|ABC|x|", "qvod://0100|ABC|x|", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        LinkIdentity a, b;
        ASSERT_TRUE(ParseLinkIdentity(c.a, a));
        ASSERT_TRUE(ParseLinkIdentity(c.b, b));
        EXPECT_EQ(SameFile(a, b), c.same);
        EXPECT_EQ(IdentityFingerprint(a) == IdentityFingerprint(b), c.same);
    }
    for (const char* no :
         {"http://1|A|a|", "qvod://|A|a|", "qvod://1||a|", "qvod://1|A", "qvod:/"}) {
        LinkIdentity id;
        EXPECT_FALSE(ParseLinkIdentity(no, id)) << no;
    }
}

TEST(LinkIdentityTest, DuplicatesAreTheRowsAfterTheFirstOfEachFile) {
    LinkList list;
    const char* links[] = {
        "qvod://1|AA|第01集.rmvb|",
        "qvod://2|BB|第02集.rmvb|",
        "qvod://1|aa|第01集 高清.rmvb|",
        "not a link",
        "not a link ",
        "qvod://3|CC|c|",
        "qvod://2|BB|again|",
        "qvod://1|AA|第01集.rmvb|",
    };
    for (const char* l : links) list.AddLinkEntry("n", l, "");
    EXPECT_EQ(DuplicateRows(list), (std::vector<std::uint32_t>{2, 6, 7}));
    // Many rows: every file three times over, the copies found and only they.
    LinkList big;
    for (int i = 0; i < 30000; ++i)
        big.AddLinkEntry(
            "n", "qvod://" + std::to_string(i % 10000) + "|H" + std::to_string(i % 10000) + "|x|",
            "");
    const auto dup = DuplicateRows(big);
    ASSERT_EQ(dup.size(), 20000u);
    EXPECT_EQ(dup.front(), 10000u);
    EXPECT_EQ(dup.back(), 29999u);
    ListHistory history(big);
    EXPECT_EQ(history.RemoveRows(dup), 20000u);
    EXPECT_TRUE(DuplicateRows(big).empty());
    EXPECT_EQ(history.Undo().rows, 20000u);
    EXPECT_EQ(big.Count(), 30000u);
}

TEST(NewLinksTest, OnlyLinksTheListDoesNotHoldGoToItsEndTickedOnceEach) {
    LinkList to;
    to.AddLinkEntry("a", "qvod://1|A|a|", "");               // from a link file: no key
    to.AddLinkEntry("b", "qvod://2|B|b|", "qvod://2|B|b|");  // pasted: keyed
    to.SetStatus(0, LinkStatus::Success);
    LinkList from;
    for (const char* link :
         {"qvod://3|C|c|", "qvod://1|A|a|", "qvod://4|D|d|", "qvod://3|C|c|", "qvod://2|B|b|"}) {
        const std::string_view l(link);
        from.AddLinkEntry(l.substr(l.size() - 2, 1), l, "");
    }
    EXPECT_EQ(AppendLinksNotHeld(from, to), 2u);
    ASSERT_EQ(to.Count(), 4u);
    EXPECT_EQ(to.Address(2), "qvod://3|C|c|");
    EXPECT_EQ(to.Address(3), "qvod://4|D|d|");
    EXPECT_EQ(to.Name(3), "d");
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_TRUE(to.Ticked(i));
        EXPECT_EQ(to.Key(i), to.Address(i));
    }
    // The rows held are left as they were.
    EXPECT_FALSE(to.Ticked(0));
    EXPECT_EQ(to.Status(0), LinkStatus::Success);
    EXPECT_EQ(AppendLinksNotHeld(from, to), 0u);
    EXPECT_EQ(to.Count(), 4u);
}

}  // namespace
}  // namespace tesmora
