// Exporting the list as a link file: the bytes, which rows go out, and the
// round trip import -> export -> import, through the reader and through
// tesmora-cli import, which must both give back the same rows.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "list/LinkExport.h"
#include "list/LinkFile.h"
#include "list/LinkList.h"
#include "test_files.h"

namespace tesmora {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;  // name, address

// The UTF-8 byte-order mark, which the tests expect at the head of an export even when no row
// follows it. The expected bytes below are built on it, so a writer that drops the mark fails
// nearly all of them at once.
const std::string kBom = "\xEF\xBB\xBF";

// Opening the file as 打开... does: every link into a cleared list.
void Import(const std::string& path, LinkList& list) {
    // The list is cleared before the file is opened, so a path that cannot be opened leaves an
    // empty list and not the rows of an earlier import.
    list.ClearLinkList();
    LinkFileReader reader;
    if (!reader.Open(path)) return;
    // Steps other than Link and End are passed over, so the rows come out in file order with
    // nothing standing for the lines between.
    for (auto step = reader.Next(); step != LinkFileReader::Step::End; step = reader.Next())
        if (step == LinkFileReader::Step::Link)
            list.AddLinkEntry(reader.Name(), reader.Address(), "");
}

// Every row of the list, with what a row shows besides: its status and tick.
struct Shown {
    std::string name, address;
    LinkStatus status;
    bool ticked;
    // Compares all the fields in the order they are declared, so a field added to Shown takes part
    // in the round-trip check without further work.
    bool operator==(const Shown&) const = default;
};
// Copies each row into strings of its own, which lets the rows of two lists be compared whatever
// becomes of the lists.
std::vector<Shown> RowsOf(const LinkList& list) {
    std::vector<Shown> rows;
    for (std::size_t i = 0; i < list.Count(); ++i)
        rows.push_back({std::string(list.Name(i)), std::string(list.Address(i)), list.Status(i),
                        list.Ticked(i)});
    return rows;
}
// The part of a row that a link file carries. It is checked against the hand-written tables, which
// say nothing of status or tick.
Rows NamesAndAddresses(const LinkList& list) {
    Rows rows;
    for (std::size_t i = 0; i < list.Count(); ++i)
        rows.emplace_back(std::string(list.Name(i)), std::string(list.Address(i)));
    return rows;
}

// Standard output of "tesmora-cli import FILE", and its exit status.
std::string CliImport(const std::string& path, int& status) {
    // popen hands this text to a shell; the quotes keep a path with blanks in it one argument.
    const std::string cmd =
        std::string(TESMORA_BINARY_DIR) + "/cli/tesmora-cli import '" + path + "'";
    std::string out;
    // Stays -1 when the process cannot be started, so a caller expecting 0 fails instead of taking
    // empty output for a file without links.
    status = -1;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    // Appends by count and not as a C string, so a zero byte inside a name does not cut the output
    // short. Reading goes on to the end before pclose, so the child is not left blocked on a full
    // pipe.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // pclose waits for the child and returns a wait status, not the exit code. A child ended by a
    // signal has no exit code and is reported as -1.
    const int s = pclose(p);
    status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

// Takes each file through two imports with an export between. The first import is checked against
// the table, the second against the first, and then the command line tool must print the same for
// both files although one may be GBK or UTF-16 and the other is UTF-8 with a mark.
TEST(LinkExportTest, ImportExportImportGivesTheSameRows) {
    testing::TempDir dir;
    // Longer than three of the reader's pieces, so the line has to be put together from several
    // reads.
    const std::string longName(3 * LinkFileReader::kPieceSize + 17, 'n');
    const std::string longLink = "qvod://1|2|" + longName + "|";
    // Bytes holding zeros are given with their length, since a zero would end a C string. Some
    // literals are split before a digit because the escape in front would otherwise take the digit
    // in: \0 followed by 1 is one octal escape. In the bytes 81 7C the second is the trail byte of
    // a GBK character and must not count as a bar.
    struct C {
        const char* what;
        std::string bytes;  // the link file first imported
        Rows rows;          // what that import gives
    } cases[] = {
        {"gbk names",
         "qvod://1|2|\xb5\xe7\xd3\xb0.rmvb|\r\nqvod://3|4|\xb8\xdf\xc7\xe5\xb0\xe6.mkv|\r\n",
         {{"电影.rmvb", "qvod://1|2|电影.rmvb|"}, {"高清版.mkv", "qvod://3|4|高清版.mkv|"}}},
        {"gbk trail byte equal to a bar",
         "qvod://1|2|\x81\x7c\x81\x7c|\r\n",
         {{"亅亅", "qvod://1|2|亅亅|"}}},
        {"gbk name with blanks",
         "qvod://1|2|\xb5\xe7\xd3\xb0 \xb5\xda"
         "1\xbc\xaf .rmvb|\r\n",
         {{"电影 第1集 .rmvb", "qvod://1|2|电影 第1集 .rmvb|"}}},
        {"names with blanks, tabs and blanks after the link",
         "qvod://1|2| a b |\nqvod://3|4|c\td| \t\n",
         {{" a b ", "qvod://1|2| a b |"}, {"c\td", "qvod://3|4|c\td| \t"}}},
        {"long lines between noise",
         std::string(70000, '|') + "\n" + longLink + "\r\n" + std::string(70000, 'x'),
         {{longName, longLink}}},
        {"utf-8 without mark, lone cr",
         "qvod://1|2|电影.rmvb|\rqvod://3|4|b|",
         {{"电影.rmvb", "qvod://1|2|电影.rmvb|"}, {"b", "qvod://3|4|b|"}}},
        {"utf-16le",
         std::string("\xff\xfeq\0v\0o\0d\0:\0/\0/\0"
                     "1\0|\0"
                     "2\0|\0a\0|\0\r\0\n\0",
                     32),
         {{"a", "qvod://1|2|a|"}}},
        {"empty name, more fields, no closing bar",
         "qvod://1|2|\r\nqvod://1|2|a|b|c\r\nqvod://1|2|no closing bar\r\n",
         {{"", "qvod://1|2|"},
          {"a", "qvod://1|2|a|b|c"},
          {"no closing bar", "qvod://1|2|no closing bar"}}},
        {"identical lines all listed",
         "qvod://1|2|a|\nqvod://1|2|a|\n",
         {{"a", "qvod://1|2|a|"}, {"a", "qvod://1|2|a|"}}},
        {"a zero byte in a name",
         std::string("qvod://1|2|a\0b|\r\n", 18),
         {{std::string("a\0b", 3), std::string("qvod://1|2|a\0b|", 15)}}},
        {"no links", "http://x/\r\n\r\n", {}},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string original = dir.Write("in" + std::to_string(i) + ".txt", c.bytes);
        LinkList first;
        Import(original, first);
        // Ends the whole test when the first import is wrong, because the later checks take its
        // rows as their measure.
        ASSERT_EQ(NamesAndAddresses(first), c.rows) << c.what;

        ExportCounts counts;
        const std::string bytes = LinkFileBytes(first, ChooseExportRows(first), &counts);
        // Rows that came from a link file can all be written back, so the count equals the table's
        // and none is left out.
        EXPECT_EQ(counts.written, c.rows.size()) << c.what;
        EXPECT_EQ(counts.leftOut, 0u) << c.what;
        // The number goes up only here, after both files of the case have used it, so in3.txt and
        // out3.txt belong together.
        const std::string exported = dir.Write("out" + std::to_string(i++) + ".txt", bytes);
        LinkList second;
        Import(exported, second);
        // Compares status and tick as well as name and address.
        EXPECT_EQ(RowsOf(second), RowsOf(first)) << c.what;

        int statusIn = 0, statusOut = 0;
        const std::string cliIn = CliImport(original, statusIn);
        const std::string cliOut = CliImport(exported, statusOut);
        EXPECT_EQ(statusIn, 0) << c.what;
        EXPECT_EQ(statusOut, 0) << c.what;
        EXPECT_EQ(cliOut, cliIn) << c.what;
        // One line per row: the cli did read them.
        EXPECT_EQ(static_cast<std::size_t>(std::count(cliOut.begin(), cliOut.end(), '\n')),
                  c.rows.size())
            << c.what;
    }
}

TEST(LinkExportTest, BytesAreUtf8WithAMarkAndOneAddressPerCrLfLine) {
    struct C {
        const char* what;
        Rows rows;
        std::string bytes;
    } cases[] = {
        {"empty list", {}, kBom},
        {"two rows",
         {{"a", "qvod://1|2|a|"}, {"电影", "qvod://3|4|电影|"}},
         kBom + "qvod://1|2|a|\r\nqvod://3|4|\xe7\x94\xb5\xe5\xbd\xb1|\r\n"},
        {"address written as it is",
         {{"a", "qvod://1|2|a| \t"}, {"x", "qvod://1|2|x|y|z"}},
         kBom + "qvod://1|2|a| \t\r\nqvod://1|2|x|y|z\r\n"},
    };
    for (const auto& c : cases) {
        LinkList list;
        for (const auto& [name, address] : c.rows) list.AddLinkEntry(name, address, "");
        EXPECT_EQ(LinkFileBytes(list, ExportRows::All), c.bytes) << c.what;
    }
}

// All rows ticked and none ticked give the same bytes and count, but a different choice and dialog
// title, which is why the table states each of them.
TEST(LinkExportTest, TickedRowsWhenAnyIsTickedElseAll) {
    LinkList list;
    for (const char* n : {"a", "b", "c", "d"})
        list.AddLinkEntry(n, std::string("qvod://1|2|") + n + "|", "");
    struct C {
        std::vector<bool> ticks;
        ExportRows rows;
        std::size_t count;
        std::string title;
        std::string bytes;
    } cases[] = {
        {{false, false, false, false},
         ExportRows::All,
         4,
         "导出列表(全部4行)",
         kBom + "qvod://1|2|a|\r\nqvod://1|2|b|\r\nqvod://1|2|c|\r\nqvod://1|2|d|\r\n"},
        {{false, true, false, true},
         ExportRows::Ticked,
         2,
         "导出列表(勾选的2行)",
         kBom + "qvod://1|2|b|\r\nqvod://1|2|d|\r\n"},
        {{true, false, false, false},
         ExportRows::Ticked,
         1,
         "导出列表(勾选的1行)",
         kBom + "qvod://1|2|a|\r\n"},
        {{true, true, true, true},
         ExportRows::Ticked,
         4,
         "导出列表(勾选的4行)",
         kBom + "qvod://1|2|a|\r\nqvod://1|2|b|\r\nqvod://1|2|c|\r\nqvod://1|2|d|\r\n"},
    };
    for (const auto& c : cases) {
        // Sets each tick on or off, since the one list serves all the cases and would otherwise
        // keep the ticks of the case before.
        for (std::size_t i = 0; i < 4; ++i) list.SetTicked(i, c.ticks[i]);
        const ExportRows rows = ChooseExportRows(list);
        EXPECT_EQ(rows, c.rows) << c.title;
        EXPECT_EQ(CountExportRows(list, rows), c.count) << c.title;
        EXPECT_EQ(ExportDialogTitle(rows, CountExportRows(list, rows)), c.title);
        EXPECT_EQ(LinkFileBytes(list, rows), c.bytes) << c.title;
    }
    // With no rows nothing can be ticked, so the choice falls to All and the title shows 0.
    LinkList empty;
    EXPECT_EQ(ChooseExportRows(empty), ExportRows::All);
    EXPECT_EQ(ExportDialogTitle(ExportRows::All, 0), "导出列表(全部0行)");
}

// A smart import without its filter can make rows that no line of a link
// file reads back to: they are left out and counted, the others written.
TEST(LinkExportTest, RowsThatWouldNotReadBackAreLeftOutAndCounted) {
    struct C {
        const char* what;
        const char* name;
        const char* address;
        bool exportable;
    } cases[] = {
        {"plain", "a.rmvb", "qvod://1|2|a.rmvb|", true},
        {"name holding a bar", "a|b", "qvod://1|2|a|b|", false},
        {"line break in the name", "a\r\nb", "qvod://1|2|a\r\nb|", false},
        {"lone lf", "a\nb", "qvod://1|2|a\nb|", false},
        {"lone cr in the hash", "a", "qvod://1|2\r3|a|", false},
        {"name not the third field", "b", "qvod://1|2|a|", false},
        {"not a link line", "a", "QVOD://1|2|a|", false},
    };
    LinkList list;
    std::string expected = kBom;
    std::size_t good = 0, bad = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(ExportableRow(c.name, c.address), c.exportable) << c.what;
        // The key keeps rows with equal addresses apart, as a smart import's do.
        list.AddLinkEntry(c.name, c.address, c.what);
        if (c.exportable) {
            // The expected file grows only by the exportable rows, in list order, so a row left
            // out must leave no blank line behind.
            expected += std::string(c.address) + "\r\n";
            ++good;
        } else {
            ++bad;
        }
    }
    // The unexportable rows must really be in the list, or leaving them out would prove nothing:
    // here 1 row is written and 6 are left out.
    ASSERT_EQ(list.Count(), std::size(cases));
    ExportCounts counts;
    EXPECT_EQ(LinkFileBytes(list, ExportRows::All, &counts), expected);
    EXPECT_EQ(counts.written, good);
    EXPECT_EQ(counts.leftOut, bad);
}

// The piece size may change how often the sink is called but not what it receives in total.
TEST(LinkExportTest, PiecesOfAnySizeGiveTheSameBytesAndAFailingSinkStops) {
    LinkList list;
    const std::string longLink = "qvod://1|2|" + std::string(300, 'n') + "|";
    list.AddLinkEntry("a", "qvod://1|2|a|", "");
    list.AddLinkEntry(std::string(300, 'n'), longLink, "");
    list.AddLinkEntry("电影", "qvod://3|4|电影|", "");
    const std::string whole = kBom + "qvod://1|2|a|\r\n" + longLink + "\r\nqvod://3|4|电影|\r\n";
    // The whole file is 352 bytes: 3 for the mark, then lines of 15, 314 and 20. Sizes around 300
    // lie near the length of the long name; 4096 is the one size that holds everything.
    for (std::size_t piece : {1, 2, 7, 16, 64, 299, 300, 302, 4096}) {
        std::string bytes;
        std::size_t calls = 0;
        ExportCounts counts;
        EXPECT_TRUE(WriteLinkFile(
            list, ExportRows::All,
            [&](std::string_view p) {
                bytes.append(p);
                ++calls;
                return true;
            },
            counts, piece));
        EXPECT_EQ(bytes, whole) << "pieces of " << piece;
        EXPECT_EQ(counts.written, 3u);
        // A lower bound only: one call may do when the piece holds all 352 bytes, while a smaller
        // piece needs at least two.
        EXPECT_GE(calls, piece >= whole.size() ? 1u : 2u) << "pieces of " << piece;
    }
    // The sink refusing its second piece ends the export there.
    std::size_t calls = 0;
    ExportCounts counts;
    // The sink accepts its first piece and refuses the second. A count still at 2 afterwards shows
    // that no further call was made, and the false result passes the refusal on.
    EXPECT_FALSE(WriteLinkFile(
        list, ExportRows::All, [&](std::string_view) { return ++calls < 2; }, counts, 16));
    EXPECT_EQ(calls, 2u);
}

// 只选失败项: exactly the rows whose status begins with "失败" end up ticked.
TEST(TickFailedOnlyTest, TicksTheFailedRowsAndUnticksTheOthers) {
    struct C {
        LinkStatus status;
        bool tickedBefore;
        bool tickedAfter;
    } cases[] = {
        {LinkStatus::None, true, false},       {LinkStatus::None, false, false},
        {LinkStatus::Connecting, true, false}, {LinkStatus::Success, true, false},
        {LinkStatus::Success, false, false},   {LinkStatus::Failed, false, true},
        {LinkStatus::Failed, true, true},      {LinkStatus::FailedReady, false, true},
        {LinkStatus::FailedReady, true, true}, {LinkStatus::FailedTimeout, false, true},
    };
    LinkList list;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The rows are alike on purpose: only their index and status tell them apart, so the
        // ticking cannot depend on name or address.
        list.AddLinkEntry("n", "qvod://1|2|n|", "");
        list.SetStatus(i, cases[i].status);
        list.SetTicked(i, cases[i].tickedBefore);
    }
    list.TickFailedOnly();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(list.Ticked(i), cases[i].tickedAfter)
            << "row " << i << " " << StatusText(cases[i].status);
        // Ties the ticks to the text shown to the user, so a status whose text begins with that
        // word but is not treated as failed would show up here.
        EXPECT_EQ(list.Ticked(i), StatusText(list.Status(i)).starts_with("失败")) << "row " << i;
        EXPECT_EQ(list.Status(i), cases[i].status) << "row " << i;
    }
    // An empty list must be accepted and stay empty.
    LinkList empty;
    empty.TickFailedOnly();
    EXPECT_EQ(empty.Count(), 0u);
}

}  // namespace
}  // namespace tesmora
