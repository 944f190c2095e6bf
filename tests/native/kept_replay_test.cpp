// The kept file read back: a changed byte is damage, never a different link;
// a number that does not fit is damage on every build; and removals and
// insertions by place replay to the list they made, at a cost in memory and
// time that follows the file, not the number of records times the rows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "keep/KeptFormat.h"
#include "keep/LineCheck.h"
#include "kept_rows.h"
#include "list/LinkList.h"

namespace tesmora {
namespace {

using Row = testing::Kept;
const auto Rows = testing::KeptRows;

kept::ReplayCounts Replay(std::string_view bytes, LinkList& list, std::size_t piece = 0) {
    kept::Replayer replayer(list);
    if (piece == 0) piece = bytes.size() ? bytes.size() : 1;
    for (std::size_t at = 0; at < bytes.size(); at += piece) replayer.Feed(bytes.substr(at, piece));
    replayer.Finish();
    return replayer.Counts();
}

// Every key is found at its own row: the index was made right.
void ExpectKeysIndexed(const LinkList& list) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        if (list.Key(i).empty()) continue;
        ASSERT_EQ(list.FindKey(list.Key(i)), static_cast<std::ptrdiff_t>(i)) << i;
    }
}

// A file with a record of every kind, as the program writes them.
std::string EveryKindOfRecord(std::vector<Row>& expected) {
    LinkList list;
    list.AddLinkEntry("电影第1集.rmvb", "qvod://100226|A1B2C3D4|电影第1集.rmvb|",
                      "qvod://100226|A1B2C3D4|电影第1集.rmvb|");
    list.AddLinkEntry("b.avi", "qvod://2|B|b.avi|", "");
    list.AddLinkEntry("其它", "qvod://3|C|c|", "own key");
    std::string bytes;
    kept::AppendHeader(bytes);
    for (std::size_t i = 0; i < list.Count(); ++i) kept::AppendRow(bytes, list, i);
    kept::AppendStatus(bytes, 0, LinkStatus::Success);
    kept::AppendTick(bytes, 1, true);
    kept::AppendTicks(bytes, TickCommand::Invert);
    kept::AppendRemove(bytes, {1});
    LinkList back;
    back.AddLinkEntry("b.avi", "qvod://2|B|b.avi|", "");
    back.SetStatus(0, LinkStatus::FailedReady);
    kept::AppendInsert(bytes, back, 0);
    expected = {
        {"b.avi", "qvod://2|B|b.avi|", "", LinkStatus::FailedReady, false},
        {"电影第1集.rmvb", "qvod://100226|A1B2C3D4|电影第1集.rmvb|",
         "qvod://100226|A1B2C3D4|电影第1集.rmvb|", LinkStatus::Success, true},
        {"其它", "qvod://3|C|c|", "own key", LinkStatus::None, true},
    };
    return bytes;
}

// The check is CRC-32C whichever way it is worked out: with the processor's
// instruction where it has it, in software elsewhere (a 32-bit Windows on an
// old processor), at every length and alignment.
TEST(KeptReplayTest, TheLineCheckIsCrc32cOnEveryPath) {
    std::string text(300, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 131 + 7);
    for (const bool software : {false, true}) {
        SCOPED_TRACE(software ? "software" : "instruction where there is one");
        kept::ForceSoftwareLineCheck(software);
        EXPECT_EQ(kept::LineCheck("123456789"), 0xE3069283u);
        EXPECT_EQ(kept::LineCheck(""), 0u);
        for (std::size_t from = 0; from < 9; ++from)
            for (std::size_t n = 0; n + from <= text.size(); n += 1 + n / 8) {
                kept::ForceSoftwareLineCheck(true);
                const std::uint32_t expected =
                    kept::LineCheck(std::string_view(text).substr(from, n));
                kept::ForceSoftwareLineCheck(software);
                ASSERT_EQ(kept::LineCheck(std::string_view(text).substr(from, n)), expected)
                    << from << " " << n;
            }
    }
    kept::ForceSoftwareLineCheck(false);
}

TEST(KeptReplayTest, AChangedByteIsDamageNotADifferentLink) {
    std::vector<Row> expected;
    const std::string bytes = EveryKindOfRecord(expected);
    {
        LinkList list;
        ASSERT_EQ(Replay(bytes, list).badLines, 0u);
        ASSERT_EQ(Rows(list), expected);
    }
    const std::size_t comment = bytes.find('\n') + 1;
    const std::size_t records = bytes.find('\n', comment) + 1;
    // Every bit of every byte flipped in turn: the file either replays to
    // the list it was written from, or counts the damage; no row is ever one
    // the file did not hold, and only the comment may change unnoticed.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = bytes;
            flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
            LinkList list;
            const auto counts = Replay(flipped, list);
            const auto rows = Rows(list);
            SCOPED_TRACE("byte " + std::to_string(at) + " bit " + std::to_string(bit));
            if (counts.badLines == 0 && !counts.torn) {
                ASSERT_EQ(rows, expected);
                // A newer version's header is itself damage to whoever reads it.
                if (counts.version == kept::kFormatVersion) {
                    ASSERT_TRUE(at >= comment && at < records);
                }
            }
            for (const auto& row : rows) {
                bool known = false;
                for (const auto& e : expected)
                    known = known || (row.name == e.name && row.address == e.address &&
                                      (row.key == e.key || row.key.empty()));
                ASSERT_TRUE(known) << row;
            }
        }
    }
}

TEST(KeptReplayTest, ANumberThatDoesNotFitIsALineThatDoesNotRead) {
    std::string head;
    kept::AppendHeader(head);
    LinkList one;
    one.AddLinkEntry("a", "qvod://1|A|a|", "");
    kept::AppendRow(head, one, 0);
    // Each record with its check, so that only its number is wrong.
    auto record = [](const std::string& line) {
        std::string out = line;
        kept::detail::EndRecord(out, 0);
        return out;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        // 2^32 and 2^32 + 1 wrap round to rows 0 and 1 in 32 bits.
        {"status past 2^32", head + record("status\t4294967296\t成功")},
        {"tick past 2^32", head + record("tick\t4294967296\t1")},
        {"removal past 2^32", head + record("remove\t4294967296")},
        {"range ending past 2^32", head + record("remove\t0-4294967296")},
        {"insert past 2^32", head + record("insert\t4294967297\t1\t\tb\tqvod://2|B|b|\t")},
        {"twenty digits", head + record("status\t18446744073709551616\t成功")},
        {"more digits", head + record("tick\t000000000000000000000000\t1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkList list;
        const auto counts = Replay(c.bytes, list);
        EXPECT_EQ(counts.badLines, 1u);
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.SettledStatus(0), LinkStatus::None);
        EXPECT_FALSE(list.Ticked(0));
    }
    // A version past the range of an int is no header (it read as 2, or as a
    // negative one, that is as no newer version).
    for (const char* version : {"4294967298", "2147483648", "99999999999999999999"}) {
        SCOPED_TRACE(version);
        std::string bytes = "\xEF\xBB\xBFTesmora kept list " + std::string(version) + "\n";
        bytes += head.substr(head.find('\n') + 1);
        LinkList list;
        const auto counts = Replay(bytes, list);
        EXPECT_FALSE(counts.headerSeen);
        EXPECT_EQ(counts.badLines, 1u);
        EXPECT_EQ(list.Count(), 1u);
    }
}

// The rows of a model list, with the records the program would write for
// each change; replayed whole and in pieces, the file gives the model's rows.
TEST(KeptReplayTest, RemovalsAndInsertionsByPlaceReplayToTheListTheyMade) {
    for (const unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](std::size_t n) {
            return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
        };
        std::vector<Row> model;
        std::string bytes;
        kept::AppendHeader(bytes);
        int serial = 0;
        LinkList all;  // every row ever made, to format a row's record from
        auto newRow = [&] {
            const int n = serial++;
            const std::string name = "第" + std::to_string(n) + "集";
            const std::string link = "qvod://" + std::to_string(n) + "|H|" + name + "|";
            Row row{name, link, n % 3 == 0 ? "" : n % 3 == 1 ? link : "k" + std::to_string(n)};
            all.AddLinkEntry(row.name, row.address, row.key);
            return row;
        };
        auto format = [&](const Row& row, bool insert, std::size_t at) {
            const auto id = static_cast<std::size_t>(std::stoi(row.name.substr(3)));
            all.SetTicked(id, row.ticked);
            all.SetStatus(id, row.status);
            std::string line;
            if (insert) {
                kept::AppendInsert(line, all, id);
                // The record's place is the row's place in the list.
                line = "insert\t" + std::to_string(at) + line.substr(line.find('\t', 7));
                line.resize(line.rfind('\t'));
                kept::detail::EndRecord(line, 0);
            } else {
                kept::AppendRow(line, all, id);
            }
            bytes += line;
        };
        std::vector<Row> removed;  // what undo may put back
        for (int step = 0; step < 2000; ++step) {
            const std::size_t n = model.size();
            const std::size_t what = pick(n < 100 ? 4 : 10);
            if (what < 2 || n == 0) {
                // Rows added, now and then enough of them for blocks to split.
                for (std::size_t k = pick(what == 0 && n < 3000 ? 600 : 3) + 1; k > 0; --k) {
                    model.push_back(newRow());
                    format(model.back(), false, 0);
                }
            } else if (what < 5) {
                // A removal of a few places and ranges.
                std::vector<std::uint32_t> positions;
                for (std::size_t k = pick(4) + 1; k > 0; --k) {
                    const std::size_t first = pick(n);
                    for (std::size_t p = first;
                         p < std::min(n, first + pick(what == 4 ? 900 : 3) + 1); ++p)
                        positions.push_back(static_cast<std::uint32_t>(p));
                }
                std::sort(positions.begin(), positions.end());
                positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
                kept::AppendRemove(bytes, positions);
                std::vector<Row> kept;
                for (std::size_t p = 0, next = 0; p < n; ++p) {
                    if (next < positions.size() && positions[next] == p) {
                        removed.push_back(model[p]);
                        ++next;
                    } else {
                        kept.push_back(std::move(model[p]));
                    }
                }
                model = std::move(kept);
            } else if (what < 7 && !removed.empty()) {
                // Undo puts a row back where it stood.
                Row row = removed.back();
                removed.pop_back();
                const std::size_t at = pick(n + 1);
                format(row, true, at);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), row);
            } else if (what == 7) {
                const std::size_t at = pick(n);
                model[at].status = pick(2) ? LinkStatus::Success : LinkStatus::Failed;
                kept::AppendStatus(bytes, at, model[at].status);
            } else if (what == 8) {
                const std::size_t at = pick(n);
                model[at].ticked = !model[at].ticked;
                kept::AppendTick(bytes, at, model[at].ticked);
            } else {
                const TickCommand command = pick(2) ? TickCommand::Invert : TickCommand::FailedOnly;
                for (auto& row : model)
                    row.ticked = command == TickCommand::Invert
                                     ? !row.ticked
                                     : StatusText(row.status).starts_with("失败");
                kept::AppendTicks(bytes, command);
            }
            if (step == 1000) {
                kept::AppendClear(bytes);
                model.clear();
            }
        }
        for (const std::size_t piece : {0, 4093}) {
            LinkList list;
            const auto counts = Replay(bytes, list, piece);
            EXPECT_EQ(counts.badLines, 0u);
            ASSERT_EQ(Rows(list), model);
            ExpectKeysIndexed(list);
        }
    }
}

// A row removed and brought back again and again (Del and Ctrl+Z): each
// time a "remove" and an "insert" record. The rows put back share the
// list's text; once each record took a block of text of its own.
TEST(KeptReplayTest, ARowRemovedAndPutBackThousandsOfTimesCostsItsTextOnly) {
    LinkList list;
    for (int i = 0; i < 10; ++i)
        list.AddLinkEntry("n", "qvod://" + std::to_string(i) + "|HASH|n|",
                          "qvod://" + std::to_string(i) + "|HASH|n|");
    std::string bytes;
    kept::AppendHeader(bytes);
    for (std::size_t i = 0; i < list.Count(); ++i) kept::AppendRow(bytes, list, i);
    const std::size_t compact = bytes.size();
    for (int cycle = 0; cycle < 16000; ++cycle) {
        const std::size_t at = static_cast<std::size_t>(cycle) % 10;
        kept::AppendRemove(bytes, {static_cast<std::uint32_t>(at)});
        kept::AppendInsert(bytes, list, at);
    }
    LinkList back;
    const auto counts = Replay(bytes, back);
    EXPECT_EQ(counts.badLines, 0u);
    EXPECT_EQ(Rows(back), Rows(list));
    ExpectKeysIndexed(back);
    // The text of every record put back, and little more.
    EXPECT_LT(back.MemoryUsage(), 2 * bytes.size() + (std::size_t{4} << 20));
    EXPECT_GT(bytes.size(), 100 * compact);
}

}  // namespace
}  // namespace tesmora
