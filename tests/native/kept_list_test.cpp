// The kept list: its file format read back, damage costing only what is
// damaged, and the journal following the list so that the file at any moment
// replays to the list as it was then.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "keep/KeptFiles.h"
#include "keep/KeptFormat.h"
#include "keep/KeptJournal.h"
#include "kept_rows.h"
#include "list/LinkList.h"
#include "list/ListHistory.h"
#include "test_files.h"

namespace tesmora {
namespace {

using testing::Kept;
using testing::KeptRows;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Replays bytes fed in pieces of the given size (0: whole).
kept::ReplayCounts Replay(const std::string& bytes, LinkList& list, std::size_t piece = 0) {
    kept::Replayer replayer(list);
    if (piece == 0) piece = bytes.size() ? bytes.size() : 1;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        replayer.Feed(std::string_view(bytes).substr(at, piece));
    replayer.Finish();
    return replayer.Counts();
}

std::string Header() {
    std::string h;
    kept::AppendHeader(h);
    return h;
}

// The header of the first format, whose records carry no check: files of it
// are still read as they were written.
std::string HeaderV1() { return "\xEF\xBB\xBFTesmora kept list 1\n# 注释\n"; }

// Records of the first format, each line given its check as the program
// writes it now.
std::string Checked(const std::string& lines) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t end; (end = lines.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::size_t start = out.size();
        out.append(lines, from, end - from);
        kept::detail::EndRecord(out, start);
    }
    return out;
}

// Rows with every kind of text a row can hold.
void FillAwkward(LinkList& list) {
    const struct {
        const char* name;
        const char* address;
        const char* key;
        LinkStatus status;
        bool ticked;
    } rows[] = {
        {"电影第1集.rmvb", "qvod://734003200|A1B2|电影第1集.rmvb|", "", LinkStatus::None, true},
        {"tab\there", "qvod://1|T|tab\there|", "=", LinkStatus::Success, false},
        {"back\\slash", "qvod://2|B|back\\slash|\r\nnext", "key\\t\n", LinkStatus::Failed, true},
        {"", "qvod://3|E|", "qvod://3|E|", LinkStatus::FailedReady, false},
        {"其它名字", "qvod://4|F|x|", "own key", LinkStatus::FailedTimeout, true},
        {"=", "=", "\\=", LinkStatus::None, false},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(list.AddLinkEntry(r.name, r.address, r.key));
        list.SetTicked(list.Count() - 1, r.ticked);
        list.SetStatus(list.Count() - 1, r.status);
    }
}

TEST(KeptFormatTest, RowsReadBackExactlyWhateverTheyHoldAndWhereverThePiecesSplit) {
    LinkList list;
    FillAwkward(list);
    std::string bytes = Header();
    for (std::size_t i = 0; i < list.Count(); ++i) kept::AppendRow(bytes, list, i);
    // One line a row, readable: the escapes keep every row on its line.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2 + 6);
    // A name that is the address's last field is written "=".
    EXPECT_NE(bytes.find("row\t1\t\t=\tqvod://734003200|A1B2|电影第1集.rmvb|\t\t"),
              std::string::npos);
    EXPECT_NE(bytes.find("row\t0\t\t\\=\t=\t"), std::string::npos);
    EXPECT_NE(bytes.find("row\t0\t失败(就绪)\t\tqvod://3|E|\t=\t"), std::string::npos);
    for (const std::size_t piece : {0, 1, 2, 3, 7, 64}) {
        SCOPED_TRACE(piece);
        LinkList back;
        const auto counts = Replay(bytes, back, piece);
        EXPECT_EQ(counts.badLines, 0u);
        EXPECT_TRUE(counts.headerSeen);
        EXPECT_EQ(counts.version, kept::kFormatVersion);
        EXPECT_EQ(KeptRows(back), KeptRows(list));
    }
}

TEST(KeptFormatTest, DamageCostsOnlyTheLinesThatAreDamaged) {
    const std::string h = HeaderV1();
    const std::string a = "row\t1\t成功\ta\tqvod://1|A|a|\t=\n";
    const std::string b = "row\t0\t\tb\tqvod://2|B|b|\t\n";
    const std::string c = "row\t0\t失败\tc\tqvod://3|C|c|\t\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> addresses;  // the rows read
        std::size_t bad;
        bool torn;
    } cases[] = {
        {"whole", h + a + b + c, {"qvod://1|A|a|", "qvod://2|B|b|", "qvod://3|C|c|"}, 0, false},
        {"torn last record",
         h + a + b + c.substr(0, 20),
         {"qvod://1|A|a|", "qvod://2|B|b|"},
         1,
         true},
        {"torn at the start of its line", h + a + "r", {"qvod://1|A|a|"}, 1, true},
        {"garbage between",
         h + a + "\x01\x02garbage\xff\n" + b,
         {"qvod://1|A|a|", "qvod://2|B|b|"},
         1,
         false},
        {"unknown record",
         h + a + "move\t1\t2\n" + b,
         {"qvod://1|A|a|", "qvod://2|B|b|"},
         1,
         false},
        {"a field missing",
         h + "row\t1\t成功\ta\tqvod://1|A|a|\n" + b,
         {"qvod://2|B|b|"},
         1,
         false},
        {"a field too many",
         h + "row\t1\t\ta\tqvod://1|A|a|\t\tx\n" + b,
         {"qvod://2|B|b|"},
         1,
         false},
        {"bad escape", h + "row\t0\t\ta\\x\tqvod://1|A|a|\t\n" + b, {"qvod://2|B|b|"}, 1, false},
        {"not UTF-8", h + "row\t0\t\t\xc4\xe3\tqvod://1|A|a|\t\n" + b, {"qvod://2|B|b|"}, 1, false},
        {"a status never kept",
         h + "row\t0\t正在连接\ta\tqvod://1|A|a|\t\n" + b,
         {"qvod://2|B|b|"},
         1,
         false},
        {"tick neither 0 nor 1", h + a + "tick\t0\t2\n", {"qvod://1|A|a|"}, 1, false},
        {"status past the end", h + a + "status\t1\t成功\n", {"qvod://1|A|a|"}, 1, false},
        {"removal past the end",
         h + a + b + "remove\t1-2\n",
         {"qvod://1|A|a|", "qvod://2|B|b|"},
         1,
         false},
        {"removal not ascending",
         h + a + b + "remove\t1,0\n",
         {"qvod://1|A|a|", "qvod://2|B|b|"},
         1,
         false},
        {"insert past the end",
         h + a + "insert\t2\t0\t\tb\tqvod://2|B|b|\t\n",
         {"qvod://1|A|a|"},
         1,
         false},
        {"no header", a + b, {"qvod://1|A|a|", "qvod://2|B|b|"}, 0, false},
        {"a duplicate key", h + a + a, {"qvod://1|A|a|"}, 1, false},
        // What a text editor may leave: CR LF line ends, blank lines, a
        // comment of the person's own; none of it is damage.
        {"edited",
         "\xEF\xBB\xBFTesmora kept list 1\r\n\r\n# mine\r\nrow\t1\t\ta\tqvod://1|A|a|\t\r\n",
         {"qvod://1|A|a|"},
         0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkList list;
        const auto counts = Replay(c.bytes, list);
        std::vector<std::string> addresses;
        for (std::size_t i = 0; i < list.Count(); ++i) addresses.emplace_back(list.Address(i));
        EXPECT_EQ(addresses, c.addresses);
        EXPECT_EQ(counts.badLines, c.bad);
        EXPECT_EQ(counts.torn, c.torn);
    }
}

TEST(KeptFormatTest, EveryRecordReplaysTheChangeItNames) {
    const std::string h = HeaderV1();
    const std::string rows =
        "row\t0\t\ta\tqvod://1|A|a|\t=\n"
        "row\t0\t\tb\tqvod://2|B|b|\t\n"
        "row\t0\t\tc\tqvod://3|C|c|\t\n"
        "row\t0\t\td\tqvod://4|D|d|\t\n";
    struct Case {
        const char* what;
        std::string records;
        std::string expected;  // each row as name, tick and status
    } cases[] = {
        {"nothing more", "", "a0 b0 c0 d0"},
        {"status", "status\t2\t成功\nstatus\t0\t失败(超时)\n", "a0失败(超时) b0 c0成功 d0"},
        {"tick", "tick\t1\t1\ntick\t3\t1\ntick\t1\t0\n", "a0 b0 c0 d1"},
        {"ticks", "ticks\tall\n", "a1 b1 c1 d1"},
        {"ticks invert", "tick\t0\t1\nticks\tinvert\n", "a0 b1 c1 d1"},
        {"ticks failed", "status\t1\t失败\nstatus\t2\t失败(就绪)\nticks\tfailed\n",
         "a0 b1失败 c1失败(就绪) d0"},
        {"ticks none", "ticks\tall\nticks\tnone\n", "a0 b0 c0 d0"},
        {"remove", "remove\t0,2-3\n", "b0"},
        {"remove then add", "remove\t1\nrow\t1\t成功\te\tqvod://5|E|e|\t\n", "a0 c0 d0 e1成功"},
        {"insert back",
         "remove\t1-2\ninsert\t1\t1\t成功\tb\tqvod://2|B|b|\t\ninsert\t2\t0\t\tc\tqvod://"
         "3|C|c|\t\n",
         "a0 b1成功 c0 d0"},
        // Two undos in a row: the second run does not ascend from the first.
        {"two runs of inserts",
         "remove\t0\nremove\t2\ninsert\t2\t0\t\td\tqvod://4|D|d|\t\ninsert\t0\t0\t\ta\tqvod://"
         "1|A|a|\t=\n",
         "a0 b0 c0 d0"},
        {"clear", "clear\nrow\t0\t\tz\tqvod://9|Z|z|\t\n", "z0"},
    };
    for (const auto& c : cases) {
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (checked ? ", checked" : ", first format"));
            LinkList list;
            const auto counts =
                Replay(checked ? Header() + Checked(rows + c.records) : h + rows + c.records, list);
            EXPECT_EQ(counts.badLines, 0u);
            std::string shown;
            for (std::size_t i = 0; i < list.Count(); ++i) {
                if (i) shown += ' ';
                shown += std::string(list.Name(i)) + (list.Ticked(i) ? "1" : "0") +
                         std::string(StatusText(list.Status(i)));
            }
            EXPECT_EQ(shown, c.expected);
        }
    }
}

class KeptJournalTest : public ::testing::Test {
  protected:
    void TearDown() override { kept::SetFaultHook(nullptr); }
    std::string Folder() const { return dir_.Path() + "/Tesmora"; }
    std::string File() const { return Folder() + "/KeptList.txt"; }
    std::unique_ptr<KeptJournal> Open(LinkList& list, KeptStart& start) {
        return KeptJournal::Open(Folder(), list, start);
    }
    // What a start reading the folder now would show.
    std::vector<Kept> Reopened(KeptStart& start) {
        LinkList list;
        auto journal = Open(list, start);
        if (journal) journal->WaitWritten();
        return KeptRows(list);
    }
    testing::TempDir dir_;
};

TEST_F(KeptJournalTest, AFolderIsMadeAndAClosedListComesBackWhole) {
    LinkList list;
    KeptStart start;
    auto journal = Open(list, start);
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(start.state, KeptStart::State::New);
    EXPECT_EQ(KeptStartText(start), "");
    FillAwkward(list);
    // The last row is with the player when the window closes: it comes back
    // as it stood before.
    list.SetStatus(4, LinkStatus::Connecting);
    const auto expected = KeptRows(list);
    journal.reset();
    const std::string bytes = ReadAll(File());
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.find("正在连接"), std::string::npos);

    KeptStart again;
    EXPECT_EQ(Reopened(again), expected);
    EXPECT_EQ(again.state, KeptStart::State::Restored);
    EXPECT_EQ(again.rows, expected.size());
    EXPECT_EQ(KeptStartText(again), "");
}

// Whatever happens to the list, the file as it stands once the writer has
// caught up replays to the list as it is: the process killed at that moment
// would lose nothing. Every kind of change, and compactions among them.
TEST_F(KeptJournalTest, TheFileAtEveryMomentReplaysToTheListAsItWas) {
    LinkList list;
    KeptStart start;
    auto journal = Open(list, start);
    ASSERT_NE(journal, nullptr);
    ListHistory history(list);
    std::mt19937 random(7);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    int serial = 0;
    auto add = [&](int n) {
        for (int i = 0; i < n; ++i, ++serial) {
            const std::string link = "qvod://" + std::to_string(serial) + "|H|名" +
                                     std::to_string(serial) + (serial % 11 ? "" : "\t") + "|";
            list.AddLinkEntry("名" + std::to_string(serial), link, serial % 2 ? link : "");
        }
    };
    add(700);
    const LinkStatus statuses[] = {LinkStatus::Success, LinkStatus::Failed, LinkStatus::FailedReady,
                                   LinkStatus::Connecting, LinkStatus::FailedTimeout};
    for (int step = 0; step < 200; ++step) {
        const std::size_t n = list.Count();
        switch (pick(13)) {
            case 0:
                add(static_cast<int>(pick(40)) + 1);
                break;
            case 1:
            case 2:
                if (n) list.SetStatus(pick(n), statuses[pick(5)]);
                break;
            case 3:
                if (n) list.SetTicked(pick(n), pick(2) == 1);
                break;
            case 4: {
                // A tick command as the popup gives it: a step of undo,
                // told to the journal as the command.
                const TickCommand commands[] = {TickCommand::All, TickCommand::None,
                                                TickCommand::Invert, TickCommand::FailedOnly};
                history.Ticks(commands[pick(4)]);
                break;
            }
            case 12: {
                // Ticks set from bits (the select window, 只选新链接): a few
                // rows told one by one, or many told at once.
                std::vector<std::uint64_t> bits = list.TickBits();
                if (pick(2)) {
                    for (std::size_t k = pick(5) + 1; k > 0 && n; --k) {
                        const std::size_t row = pick(n);
                        bits[row / 64] ^= std::uint64_t{1} << (row % 64);
                    }
                } else {
                    for (auto& word : bits) word = ~word;
                }
                history.SetTicks(bits);
                break;
            }
            case 5: {
                std::vector<std::uint32_t> positions;
                for (std::size_t k = pick(30); k > 0 && n; --k)
                    positions.push_back(static_cast<std::uint32_t>(pick(n)));
                history.RemoveRows(positions);
                break;
            }
            case 6:
                history.RemoveSucceeded();
                break;
            case 7:
            case 8:
                history.Undo();
                break;
            case 9:
                if (pick(3) == 0) {
                    history.RemoveAll();
                } else {
                    history.Replace();
                    add(static_cast<int>(pick(200)));
                }
                break;
            case 10:
                journal->StartCompaction();
                break;
            case 11:
                // A compaction with changes made while it writes.
                journal->StartCompaction();
                add(5);
                if (list.Count()) list.SetStatus(pick(list.Count()), LinkStatus::Success);
                history.RemoveRows({0});
                break;
        }
        journal->WaitWritten();
        LinkList replayed;
        const auto counts = Replay(ReadAll(File()), replayed);
        ASSERT_EQ(counts.badLines, 0u) << "step " << step;
        ASSERT_EQ(KeptRows(replayed), KeptRows(list)) << "step " << step;
    }
    EXPECT_GT(journal->Compactions(), 0u);
}

TEST_F(KeptJournalTest, ADecidedStatusIsInTheFileBeforeSetStatusReturns) {
    LinkList list;
    KeptStart start;
    auto journal = Open(list, start);
    ASSERT_NE(journal, nullptr);
    for (int i = 0; i < 50; ++i)
        list.AddLinkEntry("n", "qvod://" + std::to_string(i) + "|H|n|", "");
    journal->WaitWritten();
    for (const int row : {3, 49, 0}) {
        list.SetStatus(static_cast<std::size_t>(row), LinkStatus::Success);
        // Read at once, as a process killed right now would leave it.
        LinkList replayed;
        Replay(ReadAll(File()), replayed);
        ASSERT_EQ(replayed.Count(), 50u);
        EXPECT_EQ(replayed.SettledStatus(static_cast<std::size_t>(row)), LinkStatus::Success)
            << row;
    }
}

TEST_F(KeptJournalTest, ADamagedFileGivesEveryReadableRowAndIsKeptAsideWhole) {
    // A list of a few rows and changes, written and closed.
    std::string whole;
    {
        LinkList list;
        KeptStart start;
        auto journal = Open(list, start);
        ASSERT_NE(journal, nullptr);
        for (int i = 0; i < 5; ++i)
            list.AddLinkEntry("n" + std::to_string(i), "qvod://" + std::to_string(i) + "|H|n|", "");
        list.SetStatus(1, LinkStatus::Success);
        list.SetStatus(2, LinkStatus::Failed);
    }
    whole = ReadAll(File());
    const std::size_t lastLine = whole.rfind('\n', whole.size() - 2) + 1;
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t bad;
        std::size_t rows;
        LinkStatus row2;
    } cases[] = {
        {"torn last record", whole.substr(0, lastLine + 5), 1, 5, LinkStatus::None},
        {"garbage in the middle",
         whole.substr(0, lastLine) + "%%garbage%%\n\x80\x81\n" + whole.substr(lastLine), 2, 5,
         LinkStatus::Failed},
        {"newer format",
         "\xEF\xBB\xBFTesmora kept list 9\nrow\t0\t\ta\tqvod://a|A|a|\t\n"
         "frobnicate\t1\n",
         2, 1, LinkStatus::None},
        {"not a kept list at all", "hello\nworld\n", 2, 0, LinkStatus::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        WriteAll(File(), c.bytes);
        LinkList list;
        KeptStart start;
        auto journal = Open(list, start);
        ASSERT_NE(journal, nullptr);
        EXPECT_EQ(start.state, KeptStart::State::Damaged);
        EXPECT_EQ(start.badLines, c.bad);
        ASSERT_EQ(list.Count(), c.rows);
        if (c.rows > 2) {
            EXPECT_EQ(list.SettledStatus(1), LinkStatus::Success);
            EXPECT_EQ(list.SettledStatus(2), c.row2);
        }
        // The damaged file as it was, beside the list, named in the strip.
        ASSERT_EQ(std::filesystem::path(start.asidePath).parent_path(), Folder());
        EXPECT_EQ(ReadAll(start.asidePath), c.bytes);
        EXPECT_EQ(KeptStartText(start), "上次的列表有" + std::to_string(c.bad) +
                                            "行无法读取，已另存为" + start.asidePath);
        // A row added now is kept, on a line of its own after a torn record.
        list.AddLinkEntry("new", "qvod://new|N|new|", "");
        const auto expected = KeptRows(list);
        journal.reset();
        // The kept list was rewritten without the damage.
        KeptStart again;
        EXPECT_EQ(Reopened(again), expected);
        EXPECT_EQ(again.state, KeptStart::State::Restored);
    }
}

TEST_F(KeptJournalTest, WhatCannotBeReadAtAllIsPutAsideAndTheListStartsAnew) {
    // A file where the folder belongs, and a folder where the file belongs.
    for (const bool folderIsFile : {true, false}) {
        SCOPED_TRACE(folderIsFile ? "file in the folder's place" : "folder in the file's place");
        std::filesystem::remove_all(dir_.Path() + "/x");
        std::filesystem::remove_all(Folder());
        if (folderIsFile) {
            WriteAll(Folder(), "not a folder");
        } else {
            std::filesystem::create_directories(File());
        }
        LinkList list;
        KeptStart start;
        auto journal = Open(list, start);
        ASSERT_NE(journal, nullptr);
        EXPECT_EQ(start.state, KeptStart::State::Unreadable);
        EXPECT_TRUE(std::filesystem::exists(start.asidePath));
        EXPECT_EQ(KeptStartText(start), "上次的列表无法读取，已另存为" + start.asidePath);
        list.AddLinkEntry("a", "qvod://1|A|a|", "");
        journal.reset();
        KeptStart again;
        EXPECT_EQ(Reopened(again).size(), 1u);
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
            std::filesystem::remove_all(entry.path());
    }
}

TEST_F(KeptJournalTest, AFolderThatCannotBeMadeKeepsNothingAndSaysSo) {
    const std::string blocked = dir_.Write("blocker", "a file") + "/Tesmora";
    LinkList list;
    KeptStart start;
    auto journal = KeptJournal::Open(blocked, list, start);
    EXPECT_EQ(journal, nullptr);
    EXPECT_EQ(start.state, KeptStart::State::Unusable);
    EXPECT_TRUE(list.Empty());
    const std::string text = KeptStartText(start);
    EXPECT_EQ(text.rfind("保存列表的文件夹无法使用（" + blocked + "：", 0), 0u) << text;
    EXPECT_NE(text.find("这次的列表不会保存"), std::string::npos);
}

TEST_F(KeptJournalTest, ACompactionCutShortLeavesTheOldFileWhole) {
    std::vector<Kept> expected;
    {
        LinkList list;
        KeptStart start;
        auto journal = Open(list, start);
        for (int i = 0; i < 100; ++i)
            list.AddLinkEntry("n", "qvod://" + std::to_string(i) + "|H|n|", "");
        list.SetStatus(7, LinkStatus::Success);
        expected = KeptRows(list);
    }
    // What a process killed while compacting leaves: a part of the new file.
    WriteAll(Folder() + "/KeptList.new", Header() + "row\t0\t\tx\tqvod://x|X|x|\t\nrow\t0");
    KeptStart start;
    EXPECT_EQ(Reopened(start), expected);
    EXPECT_EQ(start.state, KeptStart::State::Restored);
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/KeptList.new"));
}

TEST_F(KeptJournalTest, AFileGrownWellPastItsRowsIsCompactedWhileChangesGoOn) {
    LinkList list;
    KeptStart start;
    auto journal = Open(list, start);
    for (int i = 0; i < 20000; ++i)
        list.AddLinkEntry("n", "qvod://" + std::to_string(i) + "|HASH|n|", "");
    journal->WaitWritten();
    const auto compactedBefore = journal->Compactions();
    // Statuses back and forth, far more bytes than the rows take.
    for (int round = 0; round < 10; ++round)
        for (std::size_t i = 0; i < list.Count(); ++i)
            list.SetStatus(i, round % 2 ? LinkStatus::Success : LinkStatus::Failed);
    journal->WaitWritten();
    EXPECT_GT(journal->Compactions(), compactedBefore);
    // A compaction of these rows with changes made while it runs.
    ASSERT_TRUE(journal->StartCompaction());
    list.SetStatus(5, LinkStatus::FailedTimeout);
    list.AddLinkEntry("late", "qvod://late|L|late|", "qvod://late|L|late|");
    list.RemoveRows({0, 19999});
    journal->WaitWritten();
    const auto expected = KeptRows(list);
    const auto size = std::filesystem::file_size(File());
    journal.reset();
    KeptStart again;
    EXPECT_EQ(Reopened(again), expected);
    // One row record each and little more.
    EXPECT_LT(size, 20000u * 50u);
}

TEST_F(KeptJournalTest, OneDecidedRowOrOnePastedLinkWritesAFewBytesWhateverTheListHolds) {
    LinkList list;
    KeptStart start;
    auto journal = Open(list, start);
    for (int i = 0; i < 100000; ++i)
        list.AddLinkEntry("n", "qvod://" + std::to_string(i) + "|HASH|n|", "");
    journal->WaitWritten();
    auto appended = journal->BytesAppended();
    list.SetStatus(99999, LinkStatus::Success);
    journal->WaitWritten();
    EXPECT_LT(journal->BytesAppended() - appended, 64u);
    appended = journal->BytesAppended();
    const std::string link = "qvod://734003200|A1B2C3D4E5F60718293A4B5C6D7E8F9012345678|新的.rmvb|";
    list.AddLinkEntry("新的.rmvb", link, link);
    list.SetTicked(list.Count() - 1, true);
    journal->WaitWritten();
    EXPECT_LT(journal->BytesAppended() - appended, 1024u);
}

// The files of a kept folder as a process killed now would leave them: copied
// while the journal is still open.
void CopyFolder(const std::string& from, const std::string& to) {
    std::filesystem::remove_all(to);
    std::filesystem::copy(from, to);
}

std::size_t Lines(const std::string& bytes) {
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// Changes that each write a short record, over and over on a few rows, come
// to few bytes but many records: the file is compacted for their number too,
// so that no such file makes a start replay more than a bounded number of
// records a row.
TEST_F(KeptJournalTest, AFileOfManyShortRecordsIsCompactedByTheirNumber) {
    const struct {
        const char* what;
        int rows, times;
        std::function<void(LinkList&, ListHistory&, int)> change;
    } cases[] = {
        {"Del and Ctrl+Z", 10, 16000,
         [](LinkList&, ListHistory& history, int i) {
             history.RemoveRows({static_cast<std::uint32_t>(i % 10)});
             history.Undo();
         }},
        {"a tick on and off", 10, 40000,
         [](LinkList& list, ListHistory&, int i) { list.SetTicked(3, i % 2 == 0); }},
        // Each replayed over every row.
        {"全选 and 全不选 over many rows", 100000, 3000,
         [](LinkList& list, ListHistory&, int i) {
             if (i % 2) {
                 list.TickAll();
             } else {
                 list.TickNone();
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder());
        LinkList list;
        KeptStart start;
        auto journal = Open(list, start);
        ASSERT_NE(journal, nullptr);
        ListHistory history(list);
        for (int i = 0; i < c.rows; ++i)
            list.AddLinkEntry("n" + std::to_string(i), "qvod://" + std::to_string(i) + "|H|n|", "");
        journal->WaitWritten();
        for (int i = 0; i < c.times; ++i) c.change(list, history, i);
        journal->Idle();
        journal->WaitWritten();
        const std::string bytes = ReadAll(File());
        // Well under a mebibyte more than the rows: bytes alone would never
        // have compacted it.
        EXPECT_LT(bytes.size(), (std::size_t{1} << 20) + 64u * static_cast<std::size_t>(c.rows));
        EXPECT_GT(journal->Compactions(), 0u);
        EXPECT_LT(Lines(bytes), 20000u + static_cast<std::size_t>(c.rows));
    }
}

// A kept file that can be read but not written (read-only, on a folder that
// cannot be written, held by a program that lets others only read) is shown
// as it is and left where it is; nothing is kept this time, and the strip
// says why.
TEST_F(KeptJournalTest, AFileThatCanOnlyBeReadIsShownAndLeftWhereItIs) {
    std::vector<Kept> rows;
    {
        LinkList list;
        KeptStart start;
        auto journal = Open(list, start);
        ASSERT_NE(journal, nullptr);
        FillAwkward(list);
        rows = KeptRows(list);
    }
    const std::string whole = ReadAll(File());
    const std::string damaged = whole + "%%garbage%%\n";
    const struct {
        const char* what;
        kept::FileOp op;
        bool folder;
        const std::string& bytes;
        const char* said;
    } cases[] = {
        {"a read-only file", kept::FileOp::OpenForWriting, false, whole, "上次的列表已载入"},
        {"a folder that cannot be written", kept::FileOp::FolderWrite, true, whole,
         "上次的列表已载入"},
        {"a read-only file with damage", kept::FileOp::OpenForWriting, false, damaged,
         "上次的列表已载入（有1行无法读取）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        WriteAll(File(), c.bytes);
        const std::string locked = c.folder ? Folder() : File();
        kept::SetFaultHook([&](kept::FileOp op, const std::string& path) -> std::string {
            return op == c.op && path == locked ? "Permission denied" : "";
        });
        LinkList list;
        KeptStart start;
        auto journal = Open(list, start);
        EXPECT_EQ(journal, nullptr);
        EXPECT_EQ(start.state, KeptStart::State::ReadOnly);
        EXPECT_EQ(KeptRows(list), rows);
        EXPECT_EQ(KeptStartText(start), std::string(c.said) + "，但这次的改动不会保存（" + locked +
                                            "：Permission denied）");
        kept::SetFaultHook(nullptr);
        // Nothing moved, copied or written.
        EXPECT_EQ(ReadAll(File()), c.bytes);
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 1u);
    }
}

// Without a whole copy of a damaged file, the compaction that would drop its
// damaged lines does not start: the file stays as it was, a copy cut short
// goes, and the strip says so.
TEST_F(KeptJournalTest, ADamagedFileThatCannotBeCopiedAsideStaysAsItIs) {
    std::filesystem::create_directories(Folder());
    const std::string bytes =
        HeaderV1() +
        "row\t1\t成功\ta\tqvod://1|A|a|\t=\n%%garbage%%\nrow\t0\t\tb\tqvod://2|B|b|\t\n";
    WriteAll(File(), bytes);
    kept::SetFaultHook([](kept::FileOp op, const std::string&) -> std::string {
        return op == kept::FileOp::Copy ? "No space left on device" : "";
    });
    LinkList list;
    KeptStart start;
    auto journal = Open(list, start);
    EXPECT_EQ(journal, nullptr);
    EXPECT_EQ(start.state, KeptStart::State::Damaged);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(KeptStartText(start),
              "上次的列表有1行无法读取，也无法另存（" + start.asidePath +
                  "：No space left on device），文件保持原样，这次的改动不会保存");
    kept::SetFaultHook(nullptr);
    EXPECT_EQ(ReadAll(File()), bytes);
    EXPECT_FALSE(std::filesystem::exists(start.asidePath));
    // The next start, with room on the disk, copies it and goes on.
    KeptStart again;
    EXPECT_EQ(Reopened(again).size(), 2u);
    EXPECT_EQ(again.state, KeptStart::State::Damaged);
    EXPECT_EQ(ReadAll(again.asidePath), bytes);
}

// What the writer wrote reaches the disk within the second promised, even
// while records keep it busy, and a flush that fails is a failed write.
TEST_F(KeptJournalTest, WhatIsWrittenIsFlushedWhileTheWriterIsBusyAndAFailedFlushIsAFailure) {
    std::mutex m;
    std::string ops;  // A for an append, F for a flush, in order
    bool failFlush = false;
    std::string told;
    LinkList list;
    KeptStart start;
    auto journal = Open(list, start);
    ASSERT_NE(journal, nullptr);
    for (int i = 0; i < 40; ++i)
        list.AddLinkEntry("n", "qvod://" + std::to_string(i) + "|H|n|", "");
    journal->WaitWritten();
    const std::string file = File();
    kept::SetFaultHook([&](kept::FileOp op, const std::string& path) -> std::string {
        if (path != file) return "";
        std::lock_guard<std::mutex> lk(m);
        if (op == kept::FileOp::Append) {
            ops += 'A';
            // A slow disk: 20 removals keep the writer busy for 2 s.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (op == kept::FileOp::Flush) {
            ops += 'F';
            if (failFlush) return "Input/output error";
        }
        return "";
    });
    // Each removal is a record of its own, all handed over at once.
    for (int i = 0; i < 20; ++i) list.RemoveRows({0});
    journal->WaitWritten();
    {
        std::lock_guard<std::mutex> lk(m);
        ASSERT_EQ(std::count(ops.begin(), ops.end(), 'A'), 20) << ops;
        EXPECT_LT(ops.find('F'), ops.rfind('A')) << ops;
        failFlush = true;
    }
    journal->SetFailureHandler([&](const std::string& why) { told = why; });
    list.AddLinkEntry("last", "qvod://last|L|last|", "");
    // Closing flushes what is still to be flushed, and hears the failure.
    journal.reset();
    EXPECT_EQ(told, "无法写入" + File() + "：Input/output error");
}

// A decided status is in the file when SetStatus returns, even when the
// writer has records in hand at that moment and takes the status after them.
TEST_F(KeptJournalTest, ADecidedStatusIsWaitedForWhenTheWriterIsBusy) {
    std::mutex m;
    std::condition_variable cv;
    bool held = false, open = false;
    LinkList list;
    KeptStart start;
    auto journal = Open(list, start);
    ASSERT_NE(journal, nullptr);
    for (int i = 0; i < 5; ++i) list.AddLinkEntry("n", "qvod://" + std::to_string(i) + "|H|n|", "");
    journal->WaitWritten();
    const std::string file = File();
    kept::SetFaultHook([&](kept::FileOp op, const std::string& path) -> std::string {
        if (op != kept::FileOp::Append || path != file) return "";
        std::unique_lock<std::mutex> lk(m);
        if (!held) {
            // The first append after this: the writer holds it until let go.
            held = true;
            cv.notify_all();
            cv.wait(lk, [&] { return open; });
        }
        return "";
    });
    auto letGo = [&] {
        std::lock_guard<std::mutex> lk(m);
        open = true;
        cv.notify_all();
    };
    journal->SetStatusWaitHook(letGo);
    list.AddLinkEntry("busy", "qvod://busy|B|busy|", "");
    journal->Idle();  // handed over: the writer takes it and is held
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return held; });
    }
    list.SetStatus(2, LinkStatus::Success);
    LinkList replayed;
    Replay(ReadAll(File()), replayed);
    letGo();
    ASSERT_EQ(replayed.Count(), 6u);
    EXPECT_EQ(replayed.SettledStatus(2), LinkStatus::Success);
}

// After a failed write the reason is told in full, and once writing works
// again (a rewrite, tried again a few seconds later) that is told too.
TEST_F(KeptJournalTest, AFailedWriteSaysWhyAndWritingThatWorksAgainIsTold) {
    const std::string newFile = Folder() + "/KeptList.new";
    const struct {
        const char* what;
        std::string path;  // the file that finds the disk full
        std::function<void(LinkList&, ListHistory&)> change;
    } cases[] = {
        // A decided status, written at once on this thread.
        {"a record", File(),
         [](LinkList& list, ListHistory&) { list.SetStatus(1, LinkStatus::Failed); }},
        // Undo of a replacement rewrites the file: its header cannot be
        // written.
        {"a rewrite's header", newFile,
         [](LinkList& list, ListHistory& history) {
             history.Replace();
             list.AddLinkEntry("x", "qvod://x|X|x|", "");
             history.Undo();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder());
        std::mutex m;
        bool full = false;
        std::vector<std::string> told;
        int recovered = 0;
        kept::SetFaultHook([&](kept::FileOp op, const std::string& path) -> std::string {
            std::lock_guard<std::mutex> lk(m);
            return full && op == kept::FileOp::Append && path == c.path ? "No space left on device"
                                                                        : "";
        });
        LinkList list;
        KeptStart start;
        auto journal = Open(list, start);
        ASSERT_NE(journal, nullptr);
        ListHistory history(list);
        for (int i = 0; i < 5; ++i)
            list.AddLinkEntry("n", "qvod://" + std::to_string(i) + "|H|n|", "");
        journal->WaitWritten();
        journal->SetFailureHandler([&](const std::string& why) {
            std::lock_guard<std::mutex> lk(m);
            told.push_back(why);
        });
        journal->SetRecoveryHandler([&] {
            std::lock_guard<std::mutex> lk(m);
            ++recovered;
        });
        {
            std::lock_guard<std::mutex> lk(m);
            full = true;
        }
        c.change(list, history);
        journal->WaitWritten();
        {
            std::lock_guard<std::mutex> lk(m);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], "无法写入" + c.path + "：No space left on device");
            EXPECT_EQ(recovered, 0);
            full = false;
        }
        EXPECT_EQ(journal->LastError(), told[0]);
        // Room again: the rewrite, when it is tried again, puts in what was
        // missed, and says so.
        list.SetTicked(0, true);
        for (int waited = 0;; waited += 50) {
            {
                std::lock_guard<std::mutex> lk(m);
                if (recovered) break;
            }
            ASSERT_LT(waited, 60000) << "never tried again";
            journal->Idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        journal->WaitWritten();
        EXPECT_EQ(journal->LastError(), "");
        LinkList replayed;
        Replay(ReadAll(File()), replayed);
        EXPECT_EQ(KeptRows(replayed), KeptRows(list));
        journal.reset();
        kept::SetFaultHook(nullptr);
        std::lock_guard<std::mutex> lk(m);
        EXPECT_EQ(told.size(), 1u);
        EXPECT_EQ(recovered, 1);
    }
}

// The rows a replacement took are on disk until a later replacement, their
// undo or a clean close lets them go: a process killed after the replacement
// starts with them in undo.
TEST_F(KeptJournalTest, TheRowsAReplacementTookSurviveACrashForUndo) {
    const std::string replaced = Folder() + "/" + KeptJournal::kReplacedName;
    const std::string crashed = dir_.Path() + "/crashed";
    const struct {
        const char* what;
        std::function<void(LinkList&, ListHistory&)> replace;
    } cases[] = {
        {"a file opened over the list",
         [](LinkList& list, ListHistory& history) {
             ASSERT_TRUE(history.Replace());
             for (int i = 0; i < 7; ++i)
                 list.AddLinkEntry("f", "qvod://f" + std::to_string(i) + "|F|f|", "");
         }},
        {"清空列表", [](LinkList&, ListHistory& history) { ASSERT_GT(history.RemoveAll(), 0u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder());
        LinkList list;
        KeptStart start;
        auto journal = Open(list, start);
        ASSERT_NE(journal, nullptr);
        ListHistory history(list);
        FillAwkward(list);
        list.SetStatus(4, LinkStatus::Connecting);
        const auto before = KeptRows(list);
        c.replace(list, history);
        const auto after = KeptRows(list);
        journal->WaitWritten();
        CopyFolder(Folder(), crashed);
        {
            // The start after the crash: the new rows shown, the replaced
            // ones in undo, and the file follows the undo.
            LinkList back;
            KeptStart again;
            auto reopened = KeptJournal::Open(crashed, back, again);
            ASSERT_NE(reopened, nullptr);
            EXPECT_EQ(KeptRows(back), after);
            ListHistory backHistory(back);
            backHistory.AdoptReplaced(reopened->TakeReplaced());
            ASSERT_TRUE(backHistory.CanUndo());
            EXPECT_EQ(backHistory.Undo().kind, ListHistory::Undone::Kind::Replacement);
            EXPECT_EQ(KeptRows(back), before);
            reopened->WaitWritten();
            LinkList replayed;
            Replay(ReadAll(crashed + "/KeptList.txt"), replayed);
            EXPECT_EQ(KeptRows(replayed), before);
            // Back in the list, they are no longer kept apart.
            EXPECT_FALSE(std::filesystem::exists(crashed + "/" + KeptJournal::kReplacedName));
        }
        // A later replacement keeps its own rows instead.
        EXPECT_TRUE(std::filesystem::exists(replaced));
        list.AddLinkEntry("h", "qvod://h|H|h|", "");
        const auto current = KeptRows(list);
        ASSERT_TRUE(history.Replace());
        for (int i = 0; i < 3; ++i)
            list.AddLinkEntry("g", "qvod://g" + std::to_string(i) + "|G|g|", "");
        journal->WaitWritten();
        {
            LinkList rows;
            Replay(ReadAll(replaced), rows);
            EXPECT_EQ(KeptRows(rows), current);
        }
        // A clean close lets them go.
        journal.reset();
        EXPECT_FALSE(std::filesystem::exists(replaced));
        KeptStart again;
        EXPECT_EQ(Reopened(again).size(), 3u);
    }
}

}  // namespace
}  // namespace tesmora
