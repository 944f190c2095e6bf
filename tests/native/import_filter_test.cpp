#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "import/ModDown.h"
#include "import/mRegExp.h"
#include "list/LinkList.h"

namespace tesmora {
namespace {

struct FieldCase {
    std::string value;
    bool size;
    bool hash;
    bool name;
};

TEST(ResultFilterTest, FieldTestsTable) {
    const std::string hex40 = "0123456789abcdef0123456789ABCDEF01234567";
    const FieldCase cases[] = {
        // value                       size   hash   name
        {"700", true, false, true},
        {"abcXYZ_09", true, false, true},
        {"_", true, false, true},
        {"", false, false, true},
        {"7 0", false, false, true},
        {"7-0", false, false, true},
        {"7.0", false, false, true},
        {"70\r\n", false, false, false},
        {"70\n", false, false, false},
        {"７００", false, false, true},  // full-width digits are no word characters
        {"中文", false, false, true},
        {"é", false, false, true},
        {"123456789", true, false, true},  // 9 word characters: too short for a hash
        {"1234567890", true, true, true},  // 10: long enough
        {"__________", true, true, true},
        {hex40, true, true, true},
        {"ABCDEF-0123456789", false, false, true},
        {"0123456789 ", false, false, true},
        {"中文中文中", false, false, true},  // 15 bytes, 5 characters
        {"movie01.rmvb", false, false, true},
        {"电影01.rmvb", false, false, true},
        {"movie01.rmvb/", false, false, false},
        {"a/b.avi", false, false, false},
        {"/a", false, false, false},
        {":a", false, false, false},
        {"\\a", false, false, false},
        {"|a", false, false, false},
        {"?a", false, false, false},
        {"<a", false, false, false},
        {">a", false, false, false},
        {"a:b?c", false, false, true},  // these count only as the first character
        {"a|b\\c<d>", false, false, true},
        {"a\r\nb", false, false, false},
        {"a\nb", false, false, false},
        {"a\rb", false, false, false},
        {"a\u2028b", false, false, false},  // line separator
        {"a\u2029", false, false, false},   // paragraph separator
        {"a\u202Ab", false, false, true},   // a format character, no line break
        {"a b.avi", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("value \"" + c.value + "\"");
        EXPECT_EQ(TestSizeField(c.value), c.size);
        EXPECT_EQ(TestHashField(c.value), c.hash);
        EXPECT_EQ(TestNameField(c.value), c.name);
    }
}

TEST(ResultFilterTest, LetterCaseNeverMatters) {
    for (const std::string v : {"abcdefghijKLMNOP", "Movie01.RMVB", "x_Y"}) {
        std::string upper = v, lower = v;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(TestSizeField(upper), TestSizeField(lower)) << v;
        EXPECT_EQ(TestHashField(upper), TestHashField(lower)) << v;
        EXPECT_EQ(TestNameField(upper), TestNameField(lower)) << v;
    }
}

TEST(ResultFilterTest, RegExpTestServesOnlyTheToolsTwoPatterns) {
    EXPECT_TRUE(RegExpTest(kWordPattern, "abc"));
    EXPECT_FALSE(RegExpTest(kWordPattern, "a c"));
    EXPECT_TRUE(RegExpTest(kNamePattern, "a c"));
    EXPECT_FALSE(RegExpTest(kNamePattern, "a/c"));
    // Any other pattern is not compiled here and rejects every value.
    EXPECT_FALSE(RegExpTest(".*", "abc"));
    EXPECT_FALSE(RegExpTest("", ""));
}

TEST(ResultFilterTest, CapturesOfTenMegabytesAreTestedWithoutTrouble) {
    const std::size_t big = std::size_t{10} << 20;
    std::string value(big, 'a');
    EXPECT_TRUE(TestNameField(value));
    EXPECT_TRUE(TestSizeField(value));
    EXPECT_TRUE(TestHashField(value));
    value.back() = '/';
    EXPECT_FALSE(TestNameField(value));
    EXPECT_FALSE(TestSizeField(value));
    value.back() = '\n';
    EXPECT_FALSE(TestNameField(value));

    // A template that ends with a placeholder captures to the end of the text.
    const std::string source = "qvod://1|0123456789|" + std::string(big, 'x');
    LinkList list;
    ConvertByTemplate("qvod://[A]|[B]|[C]", source, 1, list);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Name(0).size(), big);
    EXPECT_EQ(list.Address(0).size(), source.size() + 1);
}

// The hand-written matchers against the library's ECMAScript engine with
// case ignored, on values short enough for its recursion. The engine sees
// bytes, so U+2028 and U+2029 (line breaks of the dialect, which it cannot
// see in UTF-8) are left out of the alphabet; the table above covers them.
TEST(ResultFilterTest, SameAnswersAsTheLibraryEngineOnShortValues) {
    const auto flags = std::regex::ECMAScript | std::regex::icase;
    const std::regex word(std::string(kWordPattern), flags);
    const std::regex name(std::string(kNamePattern), flags);
    const std::vector<std::string> alphabet = {"a",  "Z",  "0",  "_", "/",      ":", "\\",
                                               "|",  "?",  "<",  ">", " ",      "-", ".",
                                               "\r", "\n", "中", "é", "\u202A", "k"};
    auto check = [&](const std::string& v) {
        const bool w = std::regex_search(v, word);
        ASSERT_EQ(TestSizeField(v), w) << "size \"" << v << "\"";
        ASSERT_EQ(TestHashField(v), v.size() >= 10 && w) << "hash \"" << v << "\"";
        ASSERT_EQ(TestNameField(v), std::regex_search(v, name)) << "name \"" << v << "\"";
    };
    // Every value of up to three pieces...
    std::vector<std::string> values = {""};
    for (std::size_t len = 1, first = 0; len <= 3; ++len) {
        const std::size_t last = values.size();
        for (std::size_t i = first; i < last; ++i) {
            for (const auto& piece : alphabet) values.push_back(values[i] + piece);
        }
        first = last;
    }
    for (const auto& v : values) check(v);
    // ...and random longer ones.
    std::mt19937 rng(936);
    std::uniform_int_distribution<std::size_t> length(4, 16);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> wordOnly(0, 3);
    for (int round = 0; round < 40000; ++round) {
        std::string v;
        // A quarter of the values use word characters only, so that the word
        // pattern's passing side is exercised as often as its failing one.
        const bool onlyWord = wordOnly(rng) == 0;
        for (std::size_t n = length(rng); n > 0; --n) {
            const auto& piece = alphabet[onlyWord ? pick(rng) % 4 : pick(rng)];
            v += piece;
        }
        check(v);
    }
}

}  // namespace
}  // namespace tesmora
