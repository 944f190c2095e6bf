// Picking rows by pattern: the wildcard rules, the regular expressions people
// type, the reasons a bad one is refused, the bound on a too complex one,
// texts that make a backtracking engine explode or a long name, the stop
// flag, and the library's ECMAScript engine as the reference on small random
// patterns and texts (where its recursion is safe).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "list/LinkPattern.h"

namespace tesmora {
namespace {

struct Case {
    const char* pattern;
    const char* text;
    bool picked;
};

void ExpectTable(PatternKind kind, const std::vector<Case>& cases, std::size_t cache_bytes) {
    for (const Case& c : cases) {
        LinkPattern p = LinkPattern::Compile(c.pattern, kind, cache_bytes);
        ASSERT_EQ(p.Fault(), PatternFault::kNone) << c.pattern << ": " << p.FaultText();
        EXPECT_EQ(p.Matches(c.text), c.picked) << "pattern " << c.pattern << " text " << c.text;
    }
    // The same after the pattern has gone over every text of the table: what
    // it keeps from one text to the next changes no answer.
    for (const Case& c : cases) {
        LinkPattern p = LinkPattern::Compile(c.pattern, kind, cache_bytes);
        for (const Case& other : cases) p.Matches(other.text);
        EXPECT_EQ(p.Matches(c.text), c.picked) << "pattern " << c.pattern << " text " << c.text;
    }
}

const std::vector<Case> kWildcards = {
    // No `*` or `?`: contained anywhere, Latin letters in either case.
    {"mkv", "第1集.MKV", true},
    {"第1集", "某剧第1集.mkv", true},
    {"第2集", "某剧第1集.mkv", false},
    {"HD", "某剧 hd.rmvb", true},
    {"剧第1", "某剧第1集", true},
    {"集第", "第1集", false},
    // With them: the whole name.
    {"*.mkv", "a.mkv", true},
    {"*.mkv", "a.mkv.txt", false},
    {"*.MKV", "第1集.mkv", true},
    {"第??集*", "第12集 HD.mkv", true},
    {"第??集*", "第1集.mkv", false},
    {"第??集*", "某剧第12集", false},
    {"第??集", "第十二集", true},
    {"?", "中", true},
    {"?", "ab", false},
    {"??", "中", false},
    {"*", "", true},
    {"*", "任何名字", true},
    {"?*", "", false},
    {"*?", "x", true},
    {"a*b*c", "aXbYc", true},
    {"a*b*c", "acb", false},
    {"a*a", "a", false},
    {"a*a", "aa", true},
    {"*ab*ab", "abab", true},
    {"*ab*ab", "aab", false},
    {"**.mkv", "a.mkv", true},
    {"*a?c*", "xxAbCxx", true},
    {"*a?c*", "xxAcxx", false},
    {"*第*集*", "某剧第三集 HD", true},
    {"第*集", "第1集 HD", false},
    // Several patterns: any of them; blanks around each and empty ones
    // ignored, blanks inside kept.
    {"*.mkv;*.avi", "x.avi", true},
    {"*.mkv; *.avi", "x.rmvb", false},
    {" 第1集 ; ", "第1集", true},
    {";;mkv;;", "a.mkv", true},
    {"第 1集", "第1集", false},
    {"第 1集", "某剧第 1集", true},
    {"\t*.mkv\xE3\x80\x80;\xE3\x80\x80*.avi", "a.avi", true},
    {"*.rmvb;第?集*;HD", "第5集.mkv", true},
    {"*.rmvb;第?集*;HD", "第15集.mkv", false},
    // Only Latin letters fold: full-width letters are other characters.
    {"\xEF\xBC\xA1", "\xEF\xBD\x81", false},
    {"ä", "Ä", false},
};

TEST(LinkPatternTest, WildcardRules) {
    ExpectTable(PatternKind::kWildcard, kWildcards, kDefaultPatternCacheBytes);
}

TEST(LinkPatternTest, WildcardSegmentsLongerThanAMachineWord) {
    // The bit-parallel search spans several words for a segment of more
    // than 64 characters; the match ends exactly at the last one.
    const std::string seg(100, 'x');
    LinkPattern p = LinkPattern::Compile("*" + seg + "y*", PatternKind::kWildcard);
    EXPECT_TRUE(p.Matches("ab" + std::string(150, 'x') + "yz"));
    EXPECT_FALSE(p.Matches("ab" + std::string(99, 'x') + "y" + seg));
    EXPECT_TRUE(p.Matches(seg + "Y"));
    LinkPattern q = LinkPattern::Compile(
        "*" + std::string(63, '?') + "第?" + std::string(70, '?') + "*", PatternKind::kWildcard);
    EXPECT_TRUE(q.Matches(std::string(63, 'a') + "第" + std::string(71, 'b')));
    EXPECT_FALSE(q.Matches(std::string(62, 'a') + "第" + std::string(71, 'b')));
    EXPECT_FALSE(q.Matches(std::string(63, 'a') + "第" + std::string(69, 'b')));
}

const std::vector<Case> kRegexes = {
    // Literals and escapes, found anywhere, Latin letters in either case.
    {"mkv", "a.MKV", true},
    {"a.b", "axb", true},
    {"a\\.b", "axb", false},
    {"a\\.b", "A.B", true},
    {"\\/", "a/b", true},
    {"\\\\", "a\\b", true},
    {"\\t", "a\tb", true},
    {"\\u7B2C1", "第1集", true},
    {"\\u{7B2C}", "第1集", true},
    {"\\x41", "a", true},
    {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80", true},
    {"x{", "x{", true},
    {"a{,2}", "a{,2}", true},
    {"a}", "a}", true},
    {"]", "]", true},
    {"\\-\\:\\《", "-:《", true},
    // `.`: one code point, not a line break.
    {"^.$", "中", true},
    {"^..$", "中", false},
    {"a.b", "a\nb", false},
    {"a.b",
     "a\xE2\x80\xA8"
     "b",
     false},
    // Classes.
    {"[abc]", "xBx", true},
    {"^[A-Z]+$", "abc", true},
    {"[^A-Z]", "abc", false},
    {"\\u00C4", "\xC3\xA4", false},
    {"[^a-z]", "abc", false},
    {"[^a-z]", "abc1", true},
    {"^[^a]+$", "AAA", false},
    {"[a-]", "-", true},
    {"[\\d-z]", "-", true},
    {"[\\]]", "]", true},
    {"[\\s\\d]", "第\xE3\x80\x80集", true},
    {"[一-龥]", "abc集", true},
    {"^[一-龥]+$", "abc集", false},
    {"^[^一-龥]+$", "abc", true},
    {"[]", "a", false},
    {"[^]", "\n", true},
    {"[\\b]", "\b", true},
    // \d \w \s and their negations.
    {"\\d+集", "第12集", true},
    {"\\d+集", "第十集", false},
    {"^\\w+$", "abc_1", true},
    {"^\\w+$", "ab-c", false},
    {"^\\w+$", "第", false},
    {"\\s",
     "a\xE3\x80\x80"
     "b",
     true},
    {"\\D", "123", false},
    {"\\W", "abc", false},
    {"\\W", "ab集", true},
    {"\\S", " \t", false},
    // Quantifiers, greedy and lazy alike.
    {"^a{2}$", "aa", true},
    {"^a{2}$", "aaa", false},
    {"^a{2,}$", "aaaa", true},
    {"^a{2,}$", "a", false},
    {"^a{2,3}$", "aaaa", false},
    {"^a{2,3}?$", "aaa", true},
    {"^a{0}$", "", true},
    {"^ab*?c$", "abbc", true},
    {"^ab+c$", "ac", false},
    {"^ab+?c$", "abc", true},
    {"^colou?r$", "COLOR", true},
    {"^colou??r$", "colour", true},
    {"x*", "", true},
    {"^(a*)*$", "aaa", true},
    {"^(a*)*$", "aab", false},
    // Alternation and groups.
    {"^(mkv|avi)$", "AVI", true},
    {"^(mkv|avi)$", "mp4", false},
    {"\\.(mkv|avi)$", "第1集.mkv", true},
    {"^(?:ab)+$", "ababab", true},
    {"^(?:ab)+$", "ababa", false},
    {"^(a|b|)$", "", true},
    {"(?<ep>\\d+)集", "第3集", true},
    {"^((a|b)c)+$", "acbcac", true},
    {"^((a|b)c)+$", "acbb", false},
    // Anchors and word boundaries.
    {"^第", "第1集", true},
    {"^集", "第1集", false},
    {"mkv$", "a.mkv", true},
    {"mkv$", "a.mkv.txt", false},
    {"\\bHD\\b", "x HD.mkv", true},
    {"\\bHD\\b", "xHD", false},
    {"\\bHD", "第1集HD", true},
    {"\\Bd", "hd", true},
    {"\\Bd", "d", false},
    {"^$", "", true},
    {"^$", "a", false},
    {"a^", "a", false},
    {"$a", "a", false},
    // Chinese names.
    {"第[0-9]{2}集", "某剧第05集", true},
    {"第[0-9]{2}集", "某剧第5集", false},
    {"^第.{2}集", "第十二集", true},
    {"剧\\s*HD", "某剧 hd", true},
    {"(高清|超清)版", "某剧超清版.mkv", true},
};

TEST(LinkPatternTest, RegularExpressions) {
    ExpectTable(PatternKind::kRegex, kRegexes, kDefaultPatternCacheBytes);
}

TEST(LinkPatternTest, RegularExpressionsWithACacheTooSmallForTwoStates) {
    // The cache emptied at every new state: each character then costs a
    // step over the NFA, and the answers stay the same.
    ExpectTable(PatternKind::kRegex, kRegexes, 1);
}

TEST(LinkPatternTest, BadRegularExpressionsSayWhy) {
    const struct {
        const char* pattern;
        const char* reason;
    } cases[] = {
        {"(abc", "缺少右括号"},
        {"((a)|b", "缺少右括号"},
        {"abc)", "多了右括号"},
        {"[abc", "缺少右方括号"},
        {"[a\\]", "缺少右方括号"},
        {"*a", "量词前面没有可重复的内容"},
        {"a|+", "量词前面没有可重复的内容"},
        {"a**", "量词前面没有可重复的内容"},
        {"a{2}{3}", "量词前面没有可重复的内容"},
        {"^*", "量词前面没有可重复的内容"},
        {"\\b+", "量词前面没有可重复的内容"},
        {"{2}", "量词前面没有可重复的内容"},
        {"a{3,2}", "{m,n}中m大于n"},
        {"\\q", "无效的转义"},
        {"\\xZ1", "无效的转义"},
        {"\\u12", "无效的转义"},
        {"\\u{110000}", "无效的转义"},
        {"\\c1", "无效的转义"},
        {"\\p{L}", "无效的转义"},
        {"[\\B]", "无效的转义"},
        {"abc\\", "末尾的反斜杠后面缺少字符"},
        {"(a)\\1", "不支持反向引用"},
        {"(?<x>a)\\k<x>", "不支持反向引用"},
        {"a(?=b)", "不支持先行断言和后行断言"},
        {"a(?!b)", "不支持先行断言和后行断言"},
        {"(?<=a)b", "不支持先行断言和后行断言"},
        {"(?<!a)b", "不支持先行断言和后行断言"},
        {"(?x)", "无效的分组"},
        {"(?<>a)", "无效的分组"},
        {"[z-a]", "字符范围的起点大于终点"},
        {"[集-第]", "字符范围的起点大于终点"},
    };
    for (const auto& c : cases) {
        LinkPattern p = LinkPattern::Compile(c.pattern, PatternKind::kRegex);
        EXPECT_EQ(p.Fault(), PatternFault::kSyntax) << c.pattern;
        EXPECT_EQ(p.Reason(), c.reason) << c.pattern;
        EXPECT_EQ(p.FaultText(), std::string("正则表达式有误：") + c.reason) << c.pattern;
        EXPECT_TRUE(p.PicksNothing()) << c.pattern;
        EXPECT_FALSE(p.Matches(c.pattern)) << c.pattern;
    }
}

TEST(LinkPatternTest, TooComplexPatternsAreRefusedAsSuch) {
    std::string nested;
    for (int i = 0; i < 300; ++i) nested += "(";
    nested += "a";
    for (int i = 0; i < 300; ++i) nested += ")";
    const struct {
        std::string pattern;
        PatternKind kind;
    } cases[] = {
        {"a{10001}", PatternKind::kRegex},
        {"a{1000000000}", PatternKind::kRegex},
        {"(?:a{100}){101}", PatternKind::kRegex},
        {"[a-z]{5000}[0-9]{5000}", PatternKind::kRegex},
        {"(?:(?:(?:){1000}){1000}){1000}", PatternKind::kRegex},
        {nested, PatternKind::kRegex},
        {std::string(10001, 'a'), PatternKind::kRegex},
        {std::string(10001, '?'), PatternKind::kWildcard},
    };
    for (const auto& c : cases) {
        LinkPattern p = LinkPattern::Compile(c.pattern, c.kind);
        EXPECT_EQ(p.Fault(), PatternFault::kTooComplex) << c.pattern.substr(0, 40);
        EXPECT_EQ(p.FaultText(), "表达式太复杂");
        EXPECT_TRUE(p.PicksNothing());
    }
    // Just within the bound: compiles, and counts exactly.
    LinkPattern p = LinkPattern::Compile("^a{9000}$", PatternKind::kRegex);
    ASSERT_EQ(p.Fault(), PatternFault::kNone);
    EXPECT_TRUE(p.Matches(std::string(9000, 'a')));
    EXPECT_FALSE(p.Matches(std::string(8999, 'a')));
    EXPECT_FALSE(p.Matches(std::string(9001, 'a')));
    std::string deep;
    for (int i = 0; i < 150; ++i) deep += "(";
    deep += "a";
    for (int i = 0; i < 150; ++i) deep += ")";
    EXPECT_TRUE(LinkPattern::Compile(deep, PatternKind::kRegex).Matches("xa"));
    EXPECT_TRUE(LinkPattern::Compile(std::string(10000, '?'), PatternKind::kWildcard)
                    .Matches(std::string(10000, 'z')));
}

TEST(LinkPatternTest, AnEmptyPatternPicksNothing) {
    for (const auto& [pattern, kind] :
         {std::pair<std::string, PatternKind>{"", PatternKind::kWildcard},
          {" ; ;\t", PatternKind::kWildcard},
          {"\xE3\x80\x80", PatternKind::kWildcard},
          {"", PatternKind::kRegex}}) {
        LinkPattern p = LinkPattern::Compile(pattern, kind);
        EXPECT_EQ(p.Fault(), PatternFault::kNone);
        EXPECT_EQ(p.FaultText(), "");
        EXPECT_TRUE(p.PicksNothing());
        for (const char* text : {"", " ", "第1集.mkv"}) EXPECT_FALSE(p.Matches(text)) << pattern;
    }
    // A pattern of blanks is a regular expression like any other.
    LinkPattern blank = LinkPattern::Compile(" ", PatternKind::kRegex);
    EXPECT_FALSE(blank.PicksNothing());
    EXPECT_TRUE(blank.Matches("某剧 HD"));
    EXPECT_FALSE(LinkPattern::Compile("*", PatternKind::kWildcard).PicksNothing());
}

TEST(LinkPatternTest, MalformedUtf8CountsByteByByte) {
    // A byte that begins no well-formed sequence is one character, so `?`
    // and `.` take it alone; a cut sequence is as many characters as bytes.
    const std::string lone = "\xFF";
    const std::string cut = "\xE4\xB8";  // 中 without its last byte
    const std::string overlong = "\xC0\xAF";
    EXPECT_TRUE(LinkPattern::Compile("?", PatternKind::kWildcard).Matches(lone));
    EXPECT_TRUE(LinkPattern::Compile("??", PatternKind::kWildcard).Matches(cut));
    EXPECT_TRUE(LinkPattern::Compile("??", PatternKind::kWildcard).Matches(overlong));
    EXPECT_TRUE(LinkPattern::Compile("^.$", PatternKind::kRegex).Matches(lone));
    EXPECT_TRUE(LinkPattern::Compile("^..$", PatternKind::kRegex).Matches(cut));
    EXPECT_TRUE(LinkPattern::Compile("^a.集$", PatternKind::kRegex).Matches("a\x80集"));
    const std::string surrogate = "第\xED\xA0\x80集";  // an encoded surrogate: three bytes
    EXPECT_FALSE(LinkPattern::Compile("第?集", PatternKind::kWildcard).Matches(surrogate));
    EXPECT_TRUE(LinkPattern::Compile("第???集", PatternKind::kWildcard).Matches(surrogate));
}

TEST(LinkPatternTest, BacktrackingTrapsAreLinear) {
    // Each of these takes a backtracking engine exponential time (or its
    // stack) on such a text; here they are one pass.
    const std::string as(100000, 'a');
    const struct {
        const char* pattern;
        std::string text;
        bool picked;
    } cases[] = {
        {"(a+)+$", as + "!", false},
        {"^(a+)+$", as, true},
        {"(a|aa)*b", as, false},
        {"(a|aa)*b", as + "b", true},
        {"^(a|a?)+$", as + "c", false},
        {"(.*a){20}$", as + "x", false},
        {"(x+x+)+y", std::string(100000, 'x'), false},
    };
    for (const auto& c : cases) {
        // With the cache of states, and with one too small to keep any: the
        // text then goes through the NFA itself after its first characters.
        for (const std::size_t cache : {kDefaultPatternCacheBytes, std::size_t{1}}) {
            LinkPattern p = LinkPattern::Compile(c.pattern, PatternKind::kRegex, cache);
            ASSERT_EQ(p.Fault(), PatternFault::kNone) << c.pattern;
            EXPECT_EQ(p.Matches(c.text), c.picked) << c.pattern << " " << cache;
        }
    }
    LinkPattern w = LinkPattern::Compile("*a*a*a*a*a*a*b", PatternKind::kWildcard);
    EXPECT_FALSE(w.Matches(as));
    EXPECT_TRUE(w.Matches(as + "b"));
}

TEST(LinkPatternTest, ATextOfMoreStatesThanTheCacheHolds) {
    // a[ab]{16}c reaches a DFA state for every arrangement of the last 17
    // letters: on a long text of random ones the cache (kept small here)
    // fills, is emptied, and the rest of the text goes through the NFA
    // itself.
    std::mt19937 rng(7);
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "ab"[rng() & 1];
    const std::string tail = "a" + text.substr(0, 16) + "c";
    LinkPattern p = LinkPattern::Compile("a[ab]{16}c", PatternKind::kRegex, 1 << 16);
    ASSERT_EQ(p.Fault(), PatternFault::kNone);
    EXPECT_FALSE(p.Matches(text));
    EXPECT_TRUE(p.Matches(text + tail));
    EXPECT_FALSE(p.Matches(text + "b" + tail.substr(1)));
    EXPECT_TRUE(p.Matches(text + "xx" + tail + "x"));
    EXPECT_FALSE(p.Matches(text + tail.substr(0, 16) + "xc"));
}

TEST(LinkPatternTest, ANameOfEightMegabytes) {
    std::string name = "第1集 ";
    while (name.size() < (std::size_t{8} << 20)) name += "某某剧 HD abc ";
    name += "结局.mkv";
    const Case cases[] = {
        {"*.mkv", "", true},
        {"*.avi", "", false},
        {"第?集*", "", true},
        {"*结局?mkv", "", true},
        {"结局", "", true},
        {"大结局", "", false},
        {"第*某某剧*HD*.MKV", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkPattern::Compile(c.pattern, PatternKind::kWildcard).Matches(name), c.picked)
            << c.pattern;
    const Case regexes[] = {
        {"\\.mkv$", "", true},        {"^第\\d集", "", true}, {"^集", "", false},
        {"大结局", "", false},        {"(a+)+$", "", false},  {"abc\\s+结局\\.MKV$", "", true},
        {"(某|剧|\\s)+x", "", false},
    };
    for (const Case& c : regexes)
        EXPECT_EQ(LinkPattern::Compile(c.pattern, PatternKind::kRegex).Matches(name), c.picked)
            << c.pattern;
}

TEST(LinkPatternTest, AStopAskedForEndsAMatchingUnderWay) {
    // Long texts that no pattern here matches, through each way of
    // searching: a byte search, the search skipping to a letter, the
    // bit-parallel search, the tail counted, and the DFA.
    const std::string name(std::size_t{4} << 20, 'x');
    const std::pair<const char*, PatternKind> patterns[] = {
        {"第1集", PatternKind::kWildcard}, {"yz", PatternKind::kWildcard},
        {"*x?y*", PatternKind::kWildcard}, {"*?x?y*", PatternKind::kWildcard},
        {"x*y*z", PatternKind::kWildcard}, {"x*y?", PatternKind::kWildcard},
        {"y", PatternKind::kRegex},        {"[^x]|(x+)+y", PatternKind::kRegex}};
    for (const auto& [pattern, kind] : patterns) {
        LinkPattern p = LinkPattern::Compile(pattern, kind);
        std::size_t asked = 0;
        const std::function<bool()> never = [&] { return ++asked, false; };
        EXPECT_EQ(p.Matches(name, never), MatchResult::kNo) << pattern;
        EXPECT_GE(asked, 1u) << pattern;
        EXPECT_LE(asked, name.size() / kMatchStopInterval * 3) << pattern;
        asked = 0;
        const std::function<bool()> at_once = [&] { return ++asked, true; };
        EXPECT_EQ(p.Matches(name, at_once), MatchResult::kStopped) << pattern;
        EXPECT_EQ(asked, 1u) << pattern;
        std::atomic<bool> flag{true};
        EXPECT_EQ(p.Matches(name, flag), MatchResult::kStopped) << pattern;
        // A short text ends before the question comes up.
        EXPECT_EQ(p.Matches("xxxx", flag), MatchResult::kNo) << pattern;
        EXPECT_EQ(p.Matches("xxxx", at_once), MatchResult::kNo) << pattern;
        flag = false;
        EXPECT_EQ(p.Matches(name, flag), MatchResult::kNo) << pattern;
    }
}

// Random patterns of the syntax both engines read alike, over a small
// alphabet, against the library's engine.
class PatternGenerator {
  public:
    explicit PatternGenerator(unsigned seed) : rng_(seed) {}

    std::string Pattern(int depth = 0) {
        std::string out = Alternative(depth);
        if (depth < 2 && Pick(4) == 0) out += "|" + Alternative(depth);
        return out;
    }
    std::string Text() {
        static const char kAlphabet[] = "abcAB1 -_";
        std::string t;
        for (int n = Pick(17); n > 0; --n) t += kAlphabet[Pick(sizeof kAlphabet - 1)];
        return t;
    }

  private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string Alternative(int depth) {
        std::string out;
        for (int n = 1 + Pick(3); n > 0; --n) out += Term(depth);
        return out;
    }
    std::string Term(int depth) {
        static const char* const kAtoms[] = {
            "a",     "b",     "c",   "A",   "1",   " ",   "-",   ".",      "[ab]", "[^a]",
            "[a-c]", "[B-C]", "\\d", "\\w", "\\s", "\\W", "\\D", "[\\d_]", "\\-",  "[^\\w]"};
        static const char* const kAssertions[] = {"^", "$", "\\b", "\\B"};
        static const char* const kQuantifiers[] = {"*",    "+",  "?",  "{2}",   "{1,2}",
                                                   "{0,}", "*?", "+?", "{1,3}?"};
        const int kind = Pick(10);
        if (kind == 0) return kAssertions[Pick(4)];
        std::string atom;
        if (kind == 1 && depth < 2)
            atom = "(" + Pattern(depth + 1) + ")";
        else if (kind == 2 && depth < 2)
            atom = "(?:" + Pattern(depth + 1) + ")";
        else
            atom = kAtoms[Pick(sizeof kAtoms / sizeof *kAtoms)];
        if (Pick(3) == 0) atom += kQuantifiers[Pick(sizeof kQuantifiers / sizeof *kQuantifiers)];
        return atom;
    }

    std::mt19937 rng_;
};

TEST(LinkPatternTest, AgreesWithTheLibraryEngineOnSmallPatterns) {
    PatternGenerator gen(20270103);
    int compared = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string pattern = gen.Pattern();
        std::regex reference;
        try {
            reference.assign(pattern, std::regex::ECMAScript | std::regex::icase);
        } catch (const std::regex_error&) {
            continue;
        }
        LinkPattern p = LinkPattern::Compile(pattern, PatternKind::kRegex);
        LinkPattern small = LinkPattern::Compile(pattern, PatternKind::kRegex, 1);
        ASSERT_EQ(p.Fault(), PatternFault::kNone) << pattern << ": " << p.FaultText();
        for (int t = 0; t < 12; ++t) {
            const std::string text = gen.Text();
            const bool expected = std::regex_search(text, reference);
            EXPECT_EQ(p.Matches(text), expected)
                << "pattern " << pattern << " text '" << text << "'";
            EXPECT_EQ(small.Matches(text), expected)
                << "pattern " << pattern << " text '" << text << "'";
            ++compared;
        }
    }
    // Nearly every generated pattern is one the library reads.
    EXPECT_GT(compared, 1400 * 12);
}

}  // namespace
}  // namespace tesmora
