/*
 * Tests the conversion of text into links by templates, from the parts up to the whole. A template
 * is compiled into literals and placeholders, the literals are searched in the source, and the
 * text between them fills the fields of a qvod link, which goes to a list or a receiver. Tables
 * fix the rules for parsing, capturing, filtering and ending. Random tests then compare the
 * literal search with the standard library and the conversion with a plain reimplementation of the
 * rules. The random generators have fixed seeds, so that a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "import/ModDown.h"
#include "import/mRegExp.h"
#include "list/LinkList.h"

namespace tesmora {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;  // name, address

// Copies the rows out as owned strings, which remain valid after Convert has destroyed its list.
// On the way it checks that each converted row is keyed by its address, which is how the list
// recognises a repeated link. The check has to be an EXPECT, because ASSERT can't be used in a
// function that returns a value.
Entries Rows(const LinkList& list) {
    Entries out;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        out.emplace_back(std::string(list.Name(i)), std::string(list.Address(i)));
        EXPECT_EQ(list.Key(i), list.Address(i));
    }
    return out;
}

// Each call starts with an empty list, so a result shows the duplicates dropped within one
// conversion and nothing left from an earlier one.
Entries Convert(std::string_view templ, std::string_view source, int filter) {
    LinkList list;
    ConvertByTemplate(templ, source, filter, list);
    return Rows(list);
}

std::vector<std::string> Addresses(const Entries& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.second);
    return out;
}

// One line for each built-in template: closed by a slash, closed by the line break, and already a
// qvod link. The last line has the shape of the first, but its hash is the single character 2, so
// it shows up only without the filter.
const std::string kWorkedSource =
    "http://host1/700/ABCDEF0123456789ABCD/movie01.rmvb/\r\n"
    "http://host2/800/0123456789ABCDEFABCD/clip02.avi\r\n"
    "qvod://900|FEDCBA9876543210FEDC|show03.rmvb|\r\n"
    "http://host3/1/2/3/\r\n";

struct WorkedCase {
    const char* templ;
    int filter;
    Entries expected;
};

TEST(ConvertByTemplateTest, WorkedExampleGivesEachTemplatesLinksInOrder) {
    const Entries movie = {{"movie01.rmvb", "qvod://700|ABCDEF0123456789ABCD|movie01.rmvb|"}};
    const std::pair<std::string, std::string> clip = {
        "clip02.avi", "qvod://800|0123456789ABCDEFABCD|clip02.avi|"};
    const std::pair<std::string, std::string> show = {
        "show03.rmvb", "qvod://900|FEDCBA9876543210FEDC|show03.rmvb|"};
    const WorkedCase cases[] = {
        {"http://[*]/[A]/[B]/[C]/", 1, movie},
        {"http://[*]/[A]/[B]/[C]/",
         0,
         {movie[0],
          {"clip02.avi\r\nqvod:", "qvod://800|0123456789ABCDEFABCD|clip02.avi\r\nqvod:|"},
          {"3", "qvod://1|2|3|"}}},
        {"http://[*]/[A]/[B]/[C][CL]", 1, {clip}},
        {"http://[*]/[A]/[B]/[C][CL]",
         0,
         {{"movie01.rmvb/", "qvod://700|ABCDEF0123456789ABCD|movie01.rmvb/|"},
          clip,
          {"3/", "qvod://1|2|3/|"}}},
        {"qvod://[A]|[B]|[C]|", 1, {show}},
        {"qvod://[A]|[B]|[C]|", 0, {show}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.templ) + " filter " + std::to_string(c.filter));
        EXPECT_EQ(Convert(c.templ, kWorkedSource, c.filter), c.expected);
    }
}

TEST(ConvertByTemplateTest, FullRecognitionOfWorkedExampleListsThreeNames) {
    LinkList list;
    list.ClearLinkList();
    ConvertByBuiltInTemplates(kWorkedSource, list);
    // Each template adds one row, so the order of the names is the order of the passes: movie,
    // clip, show.
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Name(0), "movie01.rmvb");
    EXPECT_EQ(list.Name(1), "clip02.avi");
    EXPECT_EQ(list.Name(2), "show03.rmvb");
    EXPECT_EQ(list.HeaderText(), "名称(3)");
}

TEST(ConvertByTemplateTest, LinkFoundByTwoPassesOrTwiceByOneIsListedOnce) {
    const std::string source =
        "<a href=\"http://h/9/HASH012345/x.avi/\">x</a>\r\n"
        "qvod://9|HASH012345|x.avi|\r\n"
        "qvod://9|HASH012345|x.avi|\r\n";
    LinkList list;
    ConvertByBuiltInTemplates(source, list);
    EXPECT_EQ(Addresses(Rows(list)), std::vector<std::string>{"qvod://9|HASH012345|x.avi|"});
    // The filter is off here, so the single row shows that repeated links are dropped by the list
    // and not by the filter.
    EXPECT_EQ(Convert("qvod://[A]|[B]|[C]|", source, 0).size(), 1u);
}

TEST(ConvertByTemplateTest, ReceiverGetsEveryAcceptedRecordAndTheListKeepsEachLinkOnce) {
    const std::string source =
        "<a href=\"http://h/9/HASH012345/x.avi/\">x</a>\r\n"
        "qvod://9|HASH012345|x.avi|\r\n"
        "qvod://8|short|y.avi|\r\n"
        "qvod://9|HASH012345|x.avi|\r\n";
    std::vector<std::pair<std::string, std::string>> received;
    ConvertByBuiltInTemplates(source, [&](std::string_view name, std::string_view link) {
        received.emplace_back(std::string(name), std::string(link));
        // Returning true asks for the next record.
        return true;
    });
    // The first pass and the third pass twice; the short hash is filtered out.
    const std::pair<std::string, std::string> x{"x.avi", "qvod://9|HASH012345|x.avi|"};
    EXPECT_EQ(received, (std::vector<std::pair<std::string, std::string>>{x, x, x}));
    LinkList list;
    ConvertByBuiltInTemplates(source, list);
    EXPECT_EQ(Addresses(Rows(list)), std::vector<std::string>{x.second});
}

TEST(ConvertByTemplateTest, AReceiverThatCanTakeNoMoreEndsTheConversionThere) {
    // Records for the http templates first, then three for the qvod one.
    const std::string source =
        "qvod://9|HASH012345|a.avi|\r\nqvod://9|HASH012345|b.avi|\r\n"
        "qvod://9|HASH012345|c.avi|\r\nhttp://h/9/HASH012345/d.avi/\r\n";
    // A first run that accepts everything gives the full sequence of records. The shortened runs
    // below must each be a beginning of it.
    std::vector<std::string> all;
    EXPECT_TRUE(ConvertByBuiltInTemplates(source, [&](std::string_view name, std::string_view) {
        all.emplace_back(name);
        return true;
    }));
    // The largest cut below takes the first four elements, so a shorter sequence would make the
    // iterator run past its end.
    ASSERT_GE(all.size(), 4u);
    ASSERT_EQ(all.back(), "c.avi");
    for (std::size_t takes : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(takes);
        std::vector<std::string> received;
        const auto add = [&](std::string_view name, std::string_view) {
            received.emplace_back(name);
            // The record is stored before the answer is given, so the refused one is in the vector
            // too. With takes 1 the first call returns true (1 <= 1), the second returns false (2
            // <= 1), and two names are left. That is why takes + 1 elements are expected.
            return received.size() <= takes;
        };
        // Nothing after the refused record, the later templates included.
        EXPECT_FALSE(ConvertByBuiltInTemplates(source, add));
        EXPECT_EQ(received, std::vector<std::string>(all.begin(), all.begin() + takes + 1));
        // The receiver counts by the size of this vector, so it has to be emptied before the same
        // receiver is used again.
        received.clear();
        // The qvod template alone yields a.avi, b.avi and c.avi. With takes 1 the refused record
        // is the second, b.avi, which is 'a' + 1. With takes 3 there is no fourth record to
        // refuse, so the conversion runs to its end and returns true.
        if (takes < 3) {
            EXPECT_FALSE(ConvertByTemplate("qvod://[A]|[B]|[C]|", source, 1, add));
            EXPECT_EQ(received.size(), takes + 1);
            EXPECT_EQ(received.back(), std::string(1, static_cast<char>('a' + takes)) + ".avi");
        } else {
            EXPECT_TRUE(ConvertByTemplate("qvod://[A]|[B]|[C]|", source, 1, add));
        }
    }
}

struct EdgeCase {
    const char* what;
    std::string templ;
    std::string source;
    int filter;
    // The addresses in list order; an empty vector means that no record is accepted.
    std::vector<std::string> expected;
};

TEST(ConvertByTemplateTest, EdgeCasesOfTemplatesAndTexts) {
    const std::string show = "qvod://900|FEDCBA9876543210FEDC|show03.rmvb|";
    // For the repeated placeholder the first record captures 1, H and 2; since 2 differs from 1 it
    // is abandoned, and the scan goes on behind it to 3, H, 3. For the empty tail the last capture
    // takes the rest of the text with its own final bar, and the link adds another, hence the two
    // bars at the end. A record whose closing literal is not found ends the conversion, so the
    // last line without a line break gives nothing.
    const EdgeCase cases[] = {
        {"empty source, template 1", "http://[*]/[A]/[B]/[C]/", "", 0, {}},
        {"empty source, template 2", "http://[*]/[A]/[B]/[C][CL]", "", 0, {}},
        {"empty source, template 3", "qvod://[A]|[B]|[C]|", "", 0, {}},
        {"last line without line break yields nothing",
         "http://[*]/[A]/[B]/[C][CL]",
         "http://h/1/HASH012345/a.avi\r\nhttp://h/2/HASH012345/b.avi",
         0,
         {"qvod://1|HASH012345|a.avi|"}},
        {"bare line feeds yield nothing",
         "http://[*]/[A]/[B]/[C][CL]",
         "http://h/1/HASH012345/a.avi\nhttp://h/2/HASH012345/b.avi\n",
         0,
         {}},
        {"lower-case [a] dropped with the literal before it",
         "qvod://[a]|[B]|[C]|",
         show,
         0,
         {"qvod://|FEDCBA9876543210FEDC|show03.rmvb|"}},
        {"... and the empty size then fails the filter", "qvod://[a]|[B]|[C]|", show, 1, {}},
        {"lower-case [cl] is no line break",
         "http://[*]/[A]/[B]/[C][cl]",
         "http://h/1/HASH012345/a.avi\r\n",
         0,
         {"qvod://1|HASH012345|a.avi\r\n|"}},
        {"unknown token dropped with its literal", "qvod://[A]|[X]|[B]|[C]|", show, 1, {show}},
        {"stray [ at the end leaves [C] unmatched",
         "qvod://[A]|[B]|[C]|[",
         show + "\r\nqvod://1|0123456789|b.avi|",
         1,
         {"qvod://900|FEDCBA9876543210FEDC||", "qvod://1|0123456789||"}},
        {"repeated placeholder must capture the same text",
         "qvod://[A]|[B]|[A]|",
         "qvod://1|H|2|qvod://3|H|3|",
         0,
         {"qvod://3|H||"}},
        {"missing [C] stays empty and passes",
         "qvod://[A]|[B]|",
         show,
         1,
         {"qvod://900|FEDCBA9876543210FEDC||"}},
        {"missing [A] fails the filter",
         "qvod://[B]|[C]|",
         "qvod://FEDCBA9876543210FEDC|a|",
         1,
         {}},
        {"missing [A] without filter",
         "qvod://[B]|[C]|",
         "qvod://FEDCBA9876543210FEDC|a|",
         0,
         {"qvod://|FEDCBA9876543210FEDC|a|"}},
        {"missing [B] fails the filter", "qvod://[A]|[C]|", "qvod://1|a|", 1, {}},
        {"empty tail: last capture runs to the end, one record",
         "qvod://[A]|[B]|[C]",
         "qvod://1|HASH012345|a.avi|\r\nqvod://2|HASH012345|b.avi|",
         0,
         {"qvod://1|HASH012345|a.avi|\r\nqvod://2|HASH012345|b.avi||"}},
        {"a capture may run across lines",
         "qvod://[A]|[B]|[C]|",
         "qvod://1|HASH\r\n012345|a.avi|",
         0,
         {"qvod://1|HASH\r\n012345|a.avi|"}},
        {"[*] is thrown away", "[*]qvod://[A]|[B]|[C]|", "xxqvod://1|2|3|", 0, {"qvod://1|2|3|"}},
        {"literal search is case-sensitive", "qvod://[A]|[B]|[C]|", "QVOD://1|2|3|", 0, {}},
        {"fields are kept as captured, Chinese and blanks included",
         "qvod://[A]|[B]|[C]|",
         "qvod:// 1 |哈希|电影 01.rmvb|",
         0,
         {"qvod:// 1 |哈希|电影 01.rmvb|"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Addresses(Convert(c.templ, c.source, c.filter)), c.expected);
    }
}

TEST(ConvertByTemplateTest, FilterValuesOtherThanOneMeanNoFiltering) {
    for (int filter : {0, 2, -1}) {
        // The count of 3 includes the two records that filter 1 would refuse, so it shows that
        // they pass.
        EXPECT_EQ(Convert("http://[*]/[A]/[B]/[C]/", kWorkedSource, filter).size(), 3u) << filter;
    }
}

// Templates that give the scan nothing to advance on, and templates whose
// rules alone would find their first record for ever. Each must end.
TEST(ConvertByTemplateTest, EveryTemplateEndsEvenWithNothingToAdvanceOn) {
    const std::string links = "qvod://1|HASH012345|a.avi|qvod://2|HASH012345|b.avi|";
    const EdgeCase cases[] = {
        {"empty template", "", links, 0, {}},
        {"no placeholder", "qvod://", links, 0, {}},
        {"no recognised placeholder", "qvod://[X]|[a]|", links, 0, {}},
        {"only placeholder has no closing literal", "qvod://[A][", links, 0, {}},
        {"first [ never closed", "qvod://[A", links, 0, {}},
        {"a lone [", "[", links, 0, {}},
        {"leading placeholder: every record once, from the scan position",
         "[A]|[B]|[C]|",
         "1|HASH012345|a.avi|2|HASH012345|b.avi|",
         1,
         {"qvod://1|HASH012345|a.avi|", "qvod://2|HASH012345|b.avi|"}},
        {"leading placeholder restarts past the closing literal of an abandoned record",
         "[A]|[B]|[A]|",
         "1|H|2|3|H|3|",
         0,
         {"qvod://3|H||"}},
        {"lone placeholder takes the whole text once", "[A]", "abc", 0, {"qvod://abc|||"}},
        {"lone placeholder over an empty text", "[A]", "", 0, {}},
        {"empty literal between placeholders goes back to the start once",
         "qvod://[A][B]|",
         "qvod://1|qvod://2|",
         0,
         {"qvod://1|qvod://2||qvod://1||"}},
        {"two placeholders and no literal at all", "[A][B]", "xyz", 0, {"qvod://xyz|xyz||"}},
        {"empty literal between placeholders, nothing found", "qvod://[A][B]|", "qvod://1", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Addresses(Convert(c.templ, c.source, c.filter)), c.expected);
    }
}

struct CompileCase {
    const char* templ;
    std::vector<std::string> literals;
    std::vector<Placeholder> placeholders;
};

TEST(CompileTemplateTest, LiteralsAndPlaceholdersAsParsed) {
    using P = Placeholder;
    const CompileCase cases[] = {
        {"http://[*]/[A]/[B]/[C]/", {"http://", "/", "/", "/", "/"}, {P::Any, P::A, P::B, P::C}},
        {"http://[*]/[A]/[B]/[C][CL]",
         {"http://", "/", "/", "/", "\r\n"},
         {P::Any, P::A, P::B, P::C}},
        {"qvod://[a]|[B]|[C]|", {"|", "|", "|"}, {P::B, P::C}},
        {"qvod://[A]|[X]|[B]|[C]|", {"qvod://", "|", "|", "|"}, {P::A, P::B, P::C}},
        {"qvod://[A]|[B]|[C]|[", {"qvod://", "|", "|"}, {P::A, P::B, P::C}},
        {"qvod://[A", {}, {}},
        {"", {""}, {}},
        {"[CL][A][CL]", {"\r\n", "\r\n"}, {P::A}},
        // The replacement runs once: a marker formed by it stays as it is.
        {"[C[CL]L]", {""}, {}},
        {"x[[A]y[B]", {"y", ""}, {P::B}},
        {"[A]]", {"", "]"}, {P::A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templ);
        const CompiledTemplate compiled = CompileTemplate(c.templ);
        EXPECT_EQ(compiled.literals, c.literals);
        EXPECT_EQ(compiled.placeholders, c.placeholders);
    }
    // A placeholder counts as matched only with a literal on both sides. Three literals enclose
    // two placeholders and four enclose three; with no literals the count must be 0 and not fall
    // below it.
    EXPECT_EQ(CompileTemplate("qvod://[A]|[B]|[C]|[").MatchedCount(), 2u);
    EXPECT_EQ(CompileTemplate("qvod://[A]|[B]|[C]|").MatchedCount(), 3u);
    EXPECT_EQ(CompileTemplate("qvod://[A").MatchedCount(), 0u);
}

struct BetweenCase {
    const char* text;
    const char* opening;
    const char* closing;
    // Signed, so that the table can also pass positions before the start of the text.
    std::ptrdiff_t from;
    const char* capture;
    // Tells a found empty capture from a failure: "XX" between X and X gives an empty capture with
    // next 2, while a literal that isn't found gives an empty capture with next -1.
    std::ptrdiff_t next;
};

TEST(TextBetweenTest, RulesOfOpeningClosingAndNextPosition) {
    // Positions count bytes, and next is the place behind the closing literal. In "abcXdefYg" the
    // X is at 3 and the Y at 7, so next is 8. In the Chinese case each character takes three
    // bytes: 6 + 1 + 6 + 1 = 14.
    const BetweenCase cases[] = {
        {"abcXdefYg", "X", "Y", 0, "def", 8},
        {"a1b2b", "a", "b", 0, "1", 3},   // leftmost closing
        {"XaYXbY", "X", "Y", 1, "b", 6},  // opening at or after from
        {"XaYXbY", "X", "Y", 3, "b", 6},
        {"abcabc", "", "c", 4, "ab", 3},  // empty opening: start, whatever from
        {"abcabc", "", "c", -7, "ab", 3},
        {"abcXdef", "X", "", 0, "def", 7},  // empty closing: to the end
        {"abc", "", "", 2, "abc", 3},
        {"", "", "", 0, "", 0},
        {"XX", "X", "X", 0, "", 2},  // closing searched behind the opening
        {"aaa", "aa", "a", 0, "", 3},
        {"名称:电影|x", ":", "|", 0, "电影", 14},
        {"abc", "X", "c", 0, "", -1},   // opening not found
        {"Xabc", "X", "Y", 0, "", -1},  // closing not found
        {"Xab", "X", "b", 3, "", -1},   // nothing at or after from
        {"Xab", "X", "b", 4, "", -1},   // from past the end
        {"Xab", "X", "b", -1, "", -1},  // from before the start
        {"ab", "b", "", 2, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.opening + " / " + c.closing + " / " +
                     std::to_string(c.from));
        const TextBetweenResult r = TextBetween(c.text, c.opening, c.closing, c.from);
        EXPECT_EQ(r.capture, c.capture);
        EXPECT_EQ(r.next, c.next);
    }
}

TEST(LiteralSearcherTest, FindsWhatStringFindFindsOnRandomTexts) {
    // Small alphabets make long partial matches and self-overlapping needles,
    // the cases where a border table goes wrong.
    std::mt19937 rng(20110612);
    for (const std::string alphabet : {"ab", "abc", "a|/:\r\n"}) {
        std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
        auto random = [&](std::size_t len) {
            std::string s;
            for (std::size_t i = 0; i < len; ++i) s.push_back(alphabet[pick(rng)]);
            return s;
        };
        for (int round = 0; round < 3000; ++round) {
            // Needles are 0 to 6 and texts 0 to 40 bytes long. As 7 and 41 have no common factor,
            // each pair of lengths comes up within 287 rounds, the empty needle and the empty text
            // included.
            const std::string needle = random(round % 7);
            const std::string text = random(round % 41);
            const LiteralSearcher searcher(needle);
            // Goes one past the end on purpose. An empty needle is found at the size of the text
            // but not behind it, and the searcher must follow std::string_view in both.
            for (std::size_t from = 0; from <= text.size() + 1; ++from) {
                ASSERT_EQ(searcher.Find(text, from), std::string_view(text).find(needle, from))
                    << "needle " << needle << " text " << text << " from " << from;
            }
        }
    }
}

TEST(LiteralSearcherTest, LongTextsOfTheNeedlesOwnBytesAsStringFind) {
    // Texts where the needle's rarest byte stands nearly everywhere, so that
    // the search leaves memchr and comparing for its automaton part way, with
    // matches before, at and after that point.
    std::mt19937 rng(7);
    for (const std::string alphabet : {"q", "qa", "ab", "http:/"}) {
        std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
        for (int round = 0; round < 60; ++round) {
            std::string needle;
            for (std::size_t i = 0, len = 2 + round % 33; i < len; ++i)
                needle.push_back(alphabet[pick(rng)]);
            // Filling with a single byte of the alphabet makes that byte nearly everywhere, and
            // the loop below changes only one place in every 1 to 200.
            std::string text(3000 + round * 97, alphabet[0]);
            // Now and then a different byte, and the needle somewhere late.
            for (std::size_t i = 0; i < text.size(); i += 1 + rng() % 200)
                text[i] = alphabet[pick(rng)];
            // Odd rounds plant the needle near the end, so that a long search has something to
            // find. Needle and offset take at most 34 + 59 bytes and the text has at least 3000,
            // so the position can't go below zero.
            if (round % 2) text.replace(text.size() - needle.size() - round, needle.size(), needle);
            const LiteralSearcher searcher(needle);
            // The last start is 40 bytes before the end. In round 1 the planted needle is still
            // ahead of it, 4 bytes before the end; in round 59 it lies behind it, 87 bytes before
            // the end.
            for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{700},
                                     text.size() / 2, text.size() - 40}) {
                ASSERT_EQ(searcher.Find(text, from), std::string_view(text).find(needle, from))
                    << "needle " << needle << ", " << text.size() << " bytes from " << from;
            }
        }
    }
}

TEST(ResultFilterTest, WordTestsLookAtEveryByteOfValuesOfEveryLength) {
    // The word pattern is tested eight bytes at a time; every byte value in
    // every place of values up to two words and a bit long decides.
    for (std::size_t len = 1; len <= 17; ++len) {
        // Moving the one varied byte through each place checks each position within an eight-byte
        // step and the bytes left over. Length 17 is two full steps and one more byte.
        for (std::size_t at = 0; at < len; ++at) {
            // The counter is wider than a byte, since an unsigned char would wrap from 255 to 0
            // and never end the loop.
            for (unsigned b = 0; b < 256; ++b) {
                std::string value(len, 'Z');
                value[at] = static_cast<char>(b);
                // Written as plain ASCII ranges, because the ctype functions depend on the locale
                // and could count bytes above 127 as letters.
                const bool word = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') ||
                                  (b >= 'A' && b <= 'Z') || b == '_';
                ASSERT_EQ(TestSizeField(value), word)
                    << len << " bytes, byte " << b << " at " << at;
                ASSERT_EQ(TestHashField(value), word && len >= 10)
                    << len << " bytes, byte " << b << " at " << at;
            }
        }
    }
}

// A naive conversion written straight from the rules with the string
// library's search, and the same two decisions about ending: the engine's
// searchers and short cuts must change nothing.
std::vector<std::string> NaiveConvert(std::string_view templ, std::string_view source) {
    // Parsing is shared with the tested code, so this comparison says nothing about parsing
    // errors; the table of compiled templates covers those.
    const CompiledTemplate t = CompileTemplate(templ);
    const std::size_t count = t.MatchedCount();
    std::vector<std::string> out;
    if (count == 0) return out;
    const std::size_t npos = std::string_view::npos;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = pos;
        std::string fields[3];
        bool abandoned = false;
        std::size_t closedAt = 0;
        for (std::size_t k = 0; k < count && !abandoned; ++k) {
            const std::string& opening = t.literals[k];
            const std::string& closing = t.literals[k + 1];
            std::size_t o = 0;
            if (k == 0) {
                // For the first placeholder an empty opening means the scan position. For a later
                // one o stays 0, so the capture starts again at the beginning of the text.
                o = opening.empty() ? pos : source.find(opening, pos);
            } else if (!opening.empty()) {
                // The opening of this placeholder is the closing literal of the one before. The
                // search must therefore start at that literal and not behind it, which is why
                // closedAt is kept apart from pos.
                o = source.find(opening, closedAt);
            }
            if (o == npos) return out;
            const std::size_t begin = o + opening.size();
            const std::size_t c = closing.empty() ? source.size() : source.find(closing, begin);
            if (c == npos) return out;
            // Set before the captures are compared, so that an abandoned record still moves the
            // scan behind its last closing literal. After a restart from an empty opening this can
            // also set the position back.
            pos = c + closing.size();
            closedAt = c;
            if (t.placeholders[k] == Placeholder::Any) continue;
            // Uses the enum value as an index, which needs A, B and C to be numbered 1 to 3 in the
            // order of the link's fields. The text of [*] is dropped before this point.
            std::string& f = fields[static_cast<int>(t.placeholders[k]) - 1];
            const std::string capture(source.substr(begin, c - begin));
            // An empty field counts as not yet captured. If [A] first captures nothing and then 5,
            // the field becomes 5 and the record is kept.
            if (f.empty()) {
                f = capture;
            } else if (f != capture) {
                abandoned = true;
            }
        }
        // Has to come before the test for an abandoned record. Otherwise a record that is
        // abandoned without moving forward would be found again without end.
        if (pos <= start) return out;
        if (abandoned) continue;
        const std::string link = "qvod://" + fields[0] + "|" + fields[1] + "|" + fields[2] + "|";
        bool seen = false;
        // Does the list's work of keeping each link once, at its first place, so that the result
        // can be compared with the rows directly.
        for (const auto& l : out) seen = seen || l == link;
        if (!seen) out.push_back(link);
    }
}

TEST(ConvertByTemplateTest, RandomTemplatesAgreeWithNaiveRulesAndFilterOnlyRemoves) {
    std::mt19937 rng(3121);
    // The single brackets build broken, nested and unclosed tokens by chance, and [X] brings in an
    // unknown one.
    const std::vector<std::string> templatePieces = {"[A]", "[B]", "[C]", "[*]", "[CL]", "[",
                                                     "]",   "|",   "/",   "a",   "ab",   "[X]"};
    // The text pieces share their characters with the template literals, so that matches are
    // frequent. The ten digits are just long enough to pass as a hash.
    const std::vector<std::string> textPieces = {"|", "/", "a",          "b",     "ab", "\r\n",
                                                 "[", "]", "0123456789", "x.avi", ":"};
    auto build = [&](const std::vector<std::string>& pieces, std::size_t maxCount) {
        std::uniform_int_distribution<std::size_t> count(0, maxCount);
        std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
        std::string s;
        for (std::size_t n = count(rng); n > 0; --n) s += pieces[pick(rng)];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string templ = build(templatePieces, 7);
        const std::string source = build(textPieces, 24);
        SCOPED_TRACE("template " + templ + " text " + source);
        const Entries all = Convert(templ, source, 0);
        ASSERT_EQ(Addresses(all), NaiveConvert(templ, source));
        // Each record moves the scan forward, so there are never more records
        // than characters.
        ASSERT_LE(all.size(), source.size());
        const Entries kept = Convert(templ, source, 1);
        // The index is kept from one filtered entry to the next, so the entries must appear in the
        // unfiltered result in the same order, not merely somewhere in it.
        std::size_t i = 0;
        for (const auto& e : kept) {
            while (i < all.size() && all[i] != e) ++i;
            // Reaching the end means that the filter changed an entry, moved it or made a new one,
            // where it may only leave entries out.
            ASSERT_LT(i, all.size())
                << "filtered entry not among the unfiltered ones: " << e.second;
            EXPECT_TRUE(TestNameField(e.first));
        }
    }
}

}  // namespace
}  // namespace tesmora
