/*
 * Feeds hand-made bytes through the link line rule and the link file reader and compares the
 * names, addresses and flags that come out with tables. ReadOnce drives one reader from Open
 * through Next to End, and ReadAll does so twice, once with each line search, and demands equal
 * rows. Many tests repeat their cases with pieces from one byte up to the reader's usual size,
 * because where a read ends must not change the result. Files come from a temporary directory,
 * except where a source that fails part-way stands in for the disk. The last test carries the rows
 * on into a list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "list/LinkFile.h"
#include "list/LinkList.h"
#include "test_files.h"
#include "text/ByteScan.h"

namespace tesmora {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;  // name, address

// The line search's scalar loop, which the 32-bit build takes on a processor
// without SSE2, for as long as this lives; the SSE2 loop where the processor
// has it otherwise.
class ScalarScan {
  public:
    explicit ScalarScan(bool on) { ForceScalarByteScan(on); }
    // Sets the switch to false rather than back to its earlier value, so these objects must not be
    // nested: the end of an inner one would also end the effect of the outer.
    ~ScalarScan() { ForceScalarByteScan(false); }
    // Not copyable, because the end of a copy would switch the scalar loop off while the first
    // object still lives.
    ScalarScan(const ScalarScan&) = delete;
    ScalarScan& operator=(const ScalarScan&) = delete;
};

// Reads a whole file with the line search now in force. A file that cannot be opened gives no rows
// and sets *failed, as a read error does; failed may be null.
Rows ReadOnce(const std::string& path, unsigned codepage, bool* failed, std::size_t pieceSize) {
    LinkFileReader reader(pieceSize);
    Rows rows;
    if (!reader.Open(path, codepage)) {
        if (failed) *failed = true;
        return rows;
    }
    for (;;) {
        const auto step = reader.Next();
        if (step == LinkFileReader::Step::End) break;
        if (step == LinkFileReader::Step::Link)
            rows.emplace_back(std::string(reader.Name()), std::string(reader.Address()));
    }
    // Asked after End, because End comes both at the real end of the file and where a read failed.
    // The rows read before the failure are still returned.
    if (failed) *failed = reader.ReadFailed();
    return rows;
}

// The rows of the file, read with either line search: both must give them.
Rows ReadAll(const std::string& path, unsigned codepage = kSystemCodePage, bool* failed = nullptr,
             std::size_t pieceSize = LinkFileReader::kPieceSize) {
    Rows rows;
    {
        // The inner block ends this object before the second read. Without it both reads would use
        // the scalar loop and the comparison would show nothing.
        ScalarScan scalar(true);
        bool scalarFailed = false;
        rows = ReadOnce(path, codepage, &scalarFailed, pieceSize);
        // Reports the scalar read's result; the second read is then held to the same value below.
        if (failed) *failed = scalarFailed;
    }
    bool sse2Failed = false;
    EXPECT_EQ(ReadOnce(path, codepage, &sse2Failed, pieceSize), rows)
        << "the SSE2 line search reads " << path << " otherwise than the scalar one";
    if (failed) {
        EXPECT_EQ(sse2Failed, *failed);
    }
    return rows;
}

TEST(ParseLinkLineTest, AcceptsExactlyThePattern) {
    struct C {
        const char* line;
        bool accepted;
        const char* name;
    } cases[] = {
        {"qvod://1|2|a.rmvb|", true, "a.rmvb"},
        {"qvod://1|2|", true, ""},
        {"qvod://1|2", false, ""},
        {"qvod://1|2|a|b|c", true, "a"},
        {"qvod://1|2|no closing bar", true, "no closing bar"},
        {"qvod://||", true, ""},
        {"QVOD://1|2|a|", false, ""},
        {" qvod://1|2|a|", false, ""},
        {"Qvod://1|2|a|", false, ""},
        {"qvod:/1|2|a|", false, ""},
        {"http://example.com/a|b|c", false, ""},
        {"", false, ""},
        {"qvod://", false, ""},
        {"qvod://1|2|电影 第1集.rmvb|", true, "电影 第1集.rmvb"},
    };
    for (const auto& c : cases) {
        std::string_view name = "unchanged";
        EXPECT_EQ(ParseLinkLine(c.line, name), c.accepted) << c.line;
        // The name is checked only for accepted lines; the table makes no promise about it for the
        // others.
        if (c.accepted) {
            EXPECT_EQ(name, c.name) << c.line;
        }
    }
}

// Each case is one whole file. CR, LF and CR LF all end a line, and mixed ends such as "\n\r\r\n"
// only add blank lines, which give no row. UTF-16 and GBK text comes out as UTF-8, and blanks
// after the closing bar stay in the address but not in the name.
TEST(LinkFileReaderTest, LineEndsAndEncodings) {
    testing::TempDir dir;
    // Shared by the cases that differ only in line ends or mark, which must all give these two
    // rows.
    const Rows ab = {{"a.rmvb", "qvod://1|2|a.rmvb|"}, {"b.avi", "qvod://3|4|b.avi|"}};
    const std::string gbkName = "\xb5\xe7\xd3\xb0.rmvb";
    struct C {
        const char* what;
        std::string bytes;
        Rows rows;
    } cases[] = {
        {"crlf with blank and web lines",
         "qvod://1|2|a.rmvb|\r\n\r\nhttp://x.com/\r\nqvod://3|4|b.avi|\r\n", ab},
        {"lone cr", "qvod://1|2|a.rmvb|\rhttp://x/\rqvod://3|4|b.avi|", ab},
        {"lone lf", "qvod://1|2|a.rmvb|\n\nqvod://3|4|b.avi|\n", ab},
        {"mixed ends", "qvod://1|2|a.rmvb|\n\r\r\nqvod://3|4|b.avi|\r", ab},
        {"utf-8 mark", "\xef\xbb\xbfqvod://1|2|a.rmvb|\r\nqvod://3|4|b.avi|", ab},
        {"utf-8 without mark", "qvod://1|2|电影.rmvb|\n", {{"电影.rmvb", "qvod://1|2|电影.rmvb|"}}},
        {"gbk", "qvod://1|2|" + gbkName + "|\r\n", {{"电影.rmvb", "qvod://1|2|电影.rmvb|"}}},
        {"gbk trail byte equal to a bar",
         "qvod://1|2|\x81\x7c\x81\x7c|\r\n",
         {{"亅亅", "qvod://1|2|亅亅|"}}},
        {"utf-16le",
         std::string("\xff\xfeq\0v\0o\0d\0:\0/\0/\0"
                     "1\0|\0"
                     "2\0|\0a\0|\0\r\0\n\0",
                     32),
         {{"a", "qvod://1|2|a|"}}},
        {"utf-16be",
         std::string("\xfe\xff\0q\0v\0o\0d\0:\0/\0/\0"
                     "1\0|\0"
                     "2\0|\0a\0|",
                     28),
         {{"a", "qvod://1|2|a|"}}},
        {"a mark and nothing else", "\xff\xfe", {}},
        {"address kept untrimmed", "qvod://1|2|a| \t\r\n", {{"a", "qvod://1|2|a| \t"}}},
        {"upper case and indented skipped",
         "QVOD://1|2|a|\r\n qvod://1|2|a|\r\nqvod://1|2\r\n",
         {}},
        {"identical lines all listed",
         "qvod://1|2|a|\nqvod://1|2|a|\n",
         {{"a", "qvod://1|2|a|"}, {"a", "qvod://1|2|a|"}}},
        {"empty file", "", {}},
        {"binary", std::string("\0\x01qvod://\xff\0|\xfe|\0\r\n", 16), {}},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A file of its own for each case, read again below with other piece sizes.
        const std::string path = dir.Write("f" + std::to_string(i++) + ".txt", c.bytes);
        EXPECT_EQ(ReadAll(path), c.rows) << c.what;
        // Pieces shorter than a byte-order mark give the same rows.
        for (std::size_t piece : {1, 2, 3})
            EXPECT_EQ(ReadAll(path, kSystemCodePage, nullptr, piece), c.rows)
                << c.what << ", pieces of " << piece;
    }
}

TEST(LinkFileReaderTest, LinesCrossingPieceBoundaries) {
    testing::TempDir dir;
    const std::size_t piece = LinkFileReader::kPieceSize;
    // A CR as the last byte of a piece with its LF first in the next; a link
    // and a GBK character cut by the boundary; a long noise line.
    for (std::size_t shift : {0, 1, 2, 5, 9}) {
        std::string bytes(piece - 1 - shift, 'x');
        bytes += "\r\nqvod://1|2|\xb5\xe7\xd3\xb0|\r\n";
        // A noise line as long as a piece, ended by a lone CR, so the second link is found only if
        // the reader carries on correctly over a line that fills its buffer.
        bytes += std::string(piece, 'y') + "\r";
        bytes += "qvod://3|4|b|";
        const Rows rows = ReadAll(dir.Write("b" + std::to_string(shift), bytes));
        const Rows expected = {{"电影", "qvod://1|2|电影|"}, {"b", "qvod://3|4|b|"}};
        EXPECT_EQ(rows, expected) << "shift " << shift;
    }
}

// A line pasted in from a file of the other encoding is read in that
// encoding when the file's own garbles it, whatever the pieces, and counted;
// the file's own lines stay as they were. 東 is 96 7C in GBK (a "|" as its
// trail byte) and E6 9D B1 in UTF-8 (whose last byte takes the "|" after it
// into a GBK character).
TEST(LinkFileReaderTest, ALineInTheOtherEncodingIsReadInIt) {
    testing::TempDir dir;
    // The first line settles the encoding of the file, so the line after it is the one that
    // disagrees.
    const std::string utf8Head = "qvod://1|2|東京タワー.txt|\r\n";       // not GBK: UTF-8 at once
    const std::string gbkHead = "qvod://1|2|\xb5\xe7\xd3\xb0.avi|\r\n";  // 电影: not UTF-8
    // other counts just the lines read in the encoding that is not the file's own, and note is
    // empty when that count is 0. A byte valid in neither encoding, such as FF, comes out as the
    // replacement character EF BF BD and is not counted.
    const struct {
        const char* what;
        std::string bytes;
        Rows rows;
        std::uint64_t other;
        const char* note;  // for the status strip
    } cases[] = {
        {"a GBK line in a UTF-8 file",
         utf8Head + "qvod://3|4|\x96\x7c.avi|\r\nqvod://5|6|é|",
         {{"東京タワー.txt", "qvod://1|2|東京タワー.txt|"},
          {"東.avi", "qvod://3|4|東.avi|"},
          {"é", "qvod://5|6|é|"}},
         1,
         "有1行按GBK读取，其余按UTF-8"},
        {"a UTF-8 line in a GBK file",
         gbkHead + "qvod://3|4|\xe6\x9d\xb1|\nqvod://5|6|\xb5\xe7|",
         {{"电影.avi", "qvod://1|2|电影.avi|"}, {"東", "qvod://3|4|東|"}, {"电", "qvod://5|6|电|"}},
         1,
         "有1行按UTF-8读取，其余按GBK"},
        {"the last line, without its end",
         gbkHead + "qvod://3|4|\xe6\x9d\xb1|",
         {{"电影.avi", "qvod://1|2|电影.avi|"}, {"東", "qvod://3|4|東|"}},
         1,
         "有1行按UTF-8读取，其余按GBK"},
        {"a line in neither keeps the file's reading",
         utf8Head + "qvod://3|4|\xff.avi|\r\n",
         {{"東京タワー.txt", "qvod://1|2|東京タワー.txt|"},
          {"\xef\xbf\xbd.avi", "qvod://3|4|\xef\xbf\xbd.avi|"}},
         0,
         ""},
        {"GBK whose trail byte is | stays GBK",
         gbkHead + "qvod://3|4|\xb5\xe7\x81\x7c.rmvb|",
         {{"电影.avi", "qvod://1|2|电影.avi|"}, {"电亅.rmvb", "qvod://3|4|电亅.rmvb|"}},
         0,
         ""},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Write("mixed", c.bytes);
        // The small sizes cut characters and lines between reads, so neither the choice of
        // encoding nor the count may depend on having a line whole in one piece.
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                  std::size_t{64}, LinkFileReader::kPieceSize}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            LinkFileReader reader(piece);
            // 936 is the code page number of GBK, given outright so that the result does not hang
            // on the system's own setting.
            ASSERT_TRUE(reader.Open(path, 936));
            Rows rows;
            while (true) {
                const auto step = reader.Next();
                if (step == LinkFileReader::Step::End) break;
                if (step == LinkFileReader::Step::Link)
                    rows.emplace_back(std::string(reader.Name()), std::string(reader.Address()));
            }
            EXPECT_EQ(rows, c.rows);
            // Read after End, when all lines have been counted.
            EXPECT_EQ(reader.OtherEncodingLines(), c.other);
            EXPECT_EQ(reader.OtherEncodingNote(), c.note);
        }
    }
}

TEST(LinkFileReaderTest, VeryLongLinkLineAndNoiseLine) {
    testing::TempDir dir;
    // With the rest of the link this is more than three pieces long, so its bytes come from at
    // least four reads.
    const std::string name(3 * LinkFileReader::kPieceSize + 17, 'n');
    const std::string link = "qvod://1|2|" + name + "|";
    // Made of bars alone, so a search that looks for bars before checking the prefix has plenty to
    // trip over. The second copy has no line end and closes the file.
    const std::string noise(3 * LinkFileReader::kPieceSize, '|');
    const Rows rows = ReadAll(dir.Write("long", noise + "\n" + link + "\r\n" + noise));
    // Stops here unless there is exactly one row, since the lines below index it.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, name);
    EXPECT_EQ(rows[0].second, link);
}

// Plain is a property of the whole link line, not of the name alone: a backslash in the first
// field or after the closing bar clears it too. Bytes above 0x7F, as in the GBK name, do not.
TEST(LinkFileReaderTest, PlainTellsLinksWithAControlByteOrBackslash) {
    testing::TempDir dir;
    const std::string filler(37, 'f');  // puts what follows across 16-byte blocks
    struct C {
        const char* what;
        std::string line;
        bool plain;
    } cases[] = {
        {"plain", "qvod://1|2|a.avi|", true},
        {"tab in the name", "qvod://1|2|a\tb.avi|", false},
        {"backslash before the name", "qvod://1\\x|2|a.avi|", false},
        {"backslash after the name", "qvod://1|2|a.avi|\\", false},
        {"other control byte", "qvod://1\x01|2|a.avi|", false},
        {"GBK name", "qvod://1|2|\xb5\xe7\xd3\xb0|", true},
        {"long plain", "qvod://1|" + filler + "|" + filler + "|" + filler, true},
        {"long, backslash late", "qvod://1|" + filler + "|" + filler + "|" + filler + "\\", false},
        {"long, tab early", "qvod://1\t|" + filler + "|" + filler + "|" + filler, false},
    };
    for (const auto& c : cases) {
        // The line between lines with a backslash and a tab, which must not
        // count for it; then a plain link, which the one before must not mark.
        const std::string bytes = "x\\\t\r\n" + c.line + "\r\n\\\t\nqvod://9|9|z|\n";
        const std::string path = dir.Write("p.txt", bytes);
        for (const bool scalar : {false, true}) {
            ScalarScan scan(scalar);
            // 16 and 17 bring pieces of just one search block and of one byte more, while 1 and 3
            // spread a single block over many reads.
            for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{16},
                                      std::size_t{17}, LinkFileReader::kPieceSize}) {
                LinkFileReader reader(piece);
                ASSERT_TRUE(reader.Open(path, 936));
                std::vector<bool> plain;
                for (auto step = reader.Next(); step != LinkFileReader::Step::End;
                     step = reader.Next())
                    if (step == LinkFileReader::Step::Link) plain.push_back(reader.Plain());
                EXPECT_EQ(plain, (std::vector<bool>{c.plain, true}))
                    << c.what << ", pieces of " << piece << (scalar ? ", scalar search" : "");
            }
        }
    }
}

// Links whose bars, control bytes and backslashes fall at every place of the
// line, across the searches' blocks of sixteen bytes, one after another with
// every kind of line end: each search finds the rule's name and address and
// tells the plain ones.
TEST(LinkFileReaderTest, BothLineSearchesSplitLinksOfEveryShape) {
    testing::TempDir dir;
    std::string bytes;
    using Link = std::tuple<std::string, std::string, bool>;  // address, name, plain
    std::vector<Link> expected;
    const char* const ends[] = {"\r\n", "\n", "\r"};
    int k = 0;
    for (std::size_t first = 7; first < 40; first += 3) {
        for (std::size_t gap = 0; gap < 20; gap += 3) {
            for (const char odd : {'\0', '\\', '\t', 'x'}) {
                // The first bar lands at index first, since the prefix takes 7 bytes; first 7
                // therefore means an empty first field. The second bar follows gap bytes later.
                std::string line = "qvod://" + std::string(first - 7, 'a');
                line += '|' + std::string(gap, 'b') + '|' + std::string(gap + 5, 'n') + '|';
                line += std::string(k % 23, 'c');
                if (odd != 'x') line.insert(7 + (k * 7) % (line.size() - 7), 1, odd);
                std::string_view name;
                if (ParseLinkLine(line, name)) {
                    // The length 3 is needed because the set begins with a zero byte, which would
                    // otherwise make it empty.
                    const bool plain =
                        line.find_first_of(std::string("\0\t\\", 3)) == std::string::npos;
                    expected.emplace_back(line, std::string(name), plain);
                }
                // k moves on only after the tail length and the place of the odd byte have used
                // it. A lone CR is followed by the "q" of the next line, so it cannot be taken for
                // half of a CR LF.
                bytes += line + ends[k++ % 3];
            }
        }
    }
    const std::string path = dir.Write("shapes.txt", bytes);
    for (const bool scalar : {false, true}) {
        ScalarScan scan(scalar);
        for (std::size_t piece : {std::size_t{5}, std::size_t{16}, LinkFileReader::kPieceSize}) {
            LinkFileReader reader(piece);
            ASSERT_TRUE(reader.Open(path, 936));
            std::vector<Link> got;
            for (auto step = reader.Next(); step != LinkFileReader::Step::End; step = reader.Next())
                if (step == LinkFileReader::Step::Link)
                    got.emplace_back(reader.Address(), reader.Name(), reader.Plain());
            EXPECT_EQ(got, expected)
                << (scalar ? "scalar" : "SSE2") << " search, pieces of " << piece;
        }
    }
}

// Bytes that read normally until a given pass over them reaches a given
// byte, where the read fails, as a disk or a network share can part-way.
class FailingSource final : public LinkFileSource {
  public:
    FailingSource(std::string bytes, std::size_t failAt)
        : bytes_(std::move(bytes)), failAt_(failAt) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        // Once the failing place is reached each further call fails as well, so a reader that
        // tries again gets no bytes.
        if (at_ >= failAt_) return -1;
        // Bytes before the failing place are still delivered, in a short read if need be. at_ is
        // below failAt_ here and never passes the size, so end - at_ cannot wrap. With npos the
        // end is the size, and the read there returns 0, the normal end of the data.
        const std::size_t end = std::min(bytes_.size(), failAt_);
        const std::size_t n = std::min(size, end - at_);
        bytes_.copy(buffer, n, at_);
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

  private:
    std::string bytes_;
    std::size_t failAt_;  // npos: never
    std::size_t at_ = 0;
};

TEST(LinkFileReaderTest, AReadFailureKeepsTheRowsBeforeItAndNoCutLine) {
    const std::string gbk =
        "qvod://1|2|a|\r\nqvod://3|4|\xb5\xe7\xd3\xb0.rmvb|\r\nqvod://5|6|c|\r\n";
    const std::string utf8 = "qvod://1|2|a|\nqvod://3|4|电影.rmvb|\nqvod://5|6|c|";
    const Rows a = {{"a", "qvod://1|2|a|"}};
    const Rows ab = {{"a", "qvod://1|2|a|"}, {"电影.rmvb", "qvod://3|4|电影.rmvb|"}};
    // Valid GBK and valid UTF-8 ("СѧУ"): the verdict waits for more.
    const std::string both = "qvod://1|2|\xd0\xa1\xd1\xa7\xd0\xa3.rmvb|\r\nqvod://5|6|c|\r\n";
    // The offsets add up from line starts. In gbk the first line takes 15 bytes and the second 21
    // before its line end, so 15 + 21 fails with no end seen and gives one row, while 15 + 22 has
    // read the CR and gives two. In utf8 the first line takes 14, and 14 + 12 stops one byte into
    // a three-byte character.
    struct C {
        const char* what;
        std::string bytes;
        std::size_t failAt;
        Rows rows;
    } cases[] = {
        {"right after the second link's closing bar", gbk, 15 + 21, a},
        {"right after the second link's second bar", gbk, 15 + 11, a},
        {"in the middle of a GBK character", gbk, 15 + 12, a},
        {"after the CR that ends the second link", gbk, 15 + 22, ab},
        {"after the second line's whole end", gbk, 15 + 23, ab},
        {"at the start", gbk, 0, {}},
        {"in the last line of UTF-8 text without a line end", utf8, utf8.size() - 1, ab},
        {"inside a UTF-8 character of a link", utf8, 14 + 12, a},
        {"before the first byte above 0x7F", gbk, 20, a},
        {"while the encoding waits for a verdict, which the bytes read give",
         both,
         both.size() - 3,
         {{"小学校.rmvb", "qvod://1|2|小学校.rmvb|"}}},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, LinkFileReader::kPieceSize}) {
            LinkFileReader reader(piece);
            // The reader takes over the source, so each piece size gets a new one that starts at
            // the first byte.
            reader.Open(std::make_unique<FailingSource>(c.bytes, c.failAt));
            Rows rows;
            for (auto step = reader.Next(); step != LinkFileReader::Step::End; step = reader.Next())
                if (step == LinkFileReader::Step::Link)
                    rows.emplace_back(std::string(reader.Name()), std::string(reader.Address()));
            EXPECT_EQ(rows, c.rows) << c.what << ", pieces of " << piece;
            EXPECT_TRUE(reader.ReadFailed()) << c.what;
            // Asking again after the end must give End once more and not restart or return the cut
            // line.
            EXPECT_EQ(reader.Next(), LinkFileReader::Step::End) << c.what;
        }
    }
    // The same bytes without a failure give every link.
    LinkFileReader reader;
    // The counterpart without a failure: it shows that the rows lost above were lost to the
    // failure and not to the bytes or the source.
    reader.Open(std::make_unique<FailingSource>(gbk, std::string::npos));
    std::size_t links = 0;
    for (auto step = reader.Next(); step != LinkFileReader::Step::End; step = reader.Next())
        links += step == LinkFileReader::Step::Link;
    EXPECT_EQ(links, 3u);
    EXPECT_FALSE(reader.ReadFailed());
}

// One reader is used for all the attempts, so a refused Open must leave it fit for the next.
TEST(LinkFileReaderTest, MissingFileOrFolderCannotBeOpened) {
    testing::TempDir dir;
    LinkFileReader reader;
    std::string error;
    EXPECT_FALSE(reader.Open(dir.Path() + "/missing.txt", kSystemCodePage, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(reader.Open(dir.Path()));
    EXPECT_FALSE(reader.Open(""));
    // The file exists, but the path is passed with quotation marks around it. They are taken as
    // part of the name, so the Open fails.
    EXPECT_FALSE(reader.Open("\"" + dir.Write("q.txt", "qvod://1|2|a|") + "\""));
    // A reader with nothing open answers End at once, which lets a loop over Next finish.
    EXPECT_EQ(reader.Next(), LinkFileReader::Step::End);
}

// The blank line and the web address give no row, so the second link becomes row 1 and the header
// shows a count of 2.
TEST(LinkFileReaderTest, ImportIntoListAddsOneRowPerLinkInOrder) {
    testing::TempDir dir;
    const std::string path = dir.Write(
        "l.txt", "qvod://1|2|a.rmvb|\r\n\r\nhttp://www.example.com/\r\nqvod://3|4|b.avi|\r\n");
    LinkList list;
    list.ClearLinkList();
    LinkFileReader reader;
    ASSERT_TRUE(reader.Open(path));
    for (auto step = reader.Next(); step != LinkFileReader::Step::End; step = reader.Next())
        if (step == LinkFileReader::Step::Link)
            list.AddLinkEntry(reader.Name(), reader.Address(), "");
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Name(0), "a.rmvb");
    EXPECT_EQ(list.Address(1), "qvod://3|4|b.avi|");
    EXPECT_EQ(list.HeaderText(), "名称(2)");
}

}  // namespace
}  // namespace tesmora
