// The order in which names are read: numbers by value in digits and in
// Chinese numerals, case-blind Latin letters, GBK's (pinyin) order for the
// rest, characters outside GBK last, and the tie-breaks of how a number is
// written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list/NameOrder.h"

namespace tesmora {
namespace {

// Each group is a chain of names in ascending order: every name comes
// strictly before the next, and so before every later one.
TEST(NameOrderTest, NamesComeInTheOrderAPersonReadsThem) {
    const struct {
        const char* what;
        std::vector<std::string> names;
    } groups[] = {
        {"digits by value", {"第", "第1集", "第2集", "第9集", "第10集", "第11集", "第100集"}},
        {"long digit runs by value",
         {"x9", "x18446744073709551615", "x18446744073709551616", "x100000000000000000000000"}},
        {"leading zeros only break ties", {"7", "07", "007", "8", "08"}},
        {"the name before the zeros", {"07a", "7b", "a007b", "a7c"}},
        {"digits before numerals of the same value",
         {"第2集", "第二集", "第3集", "第三集", "第10集", "第十集", "第11集"}},
        {"numerals without units, digit by digit",
         {"二〇一一年", "2012年", "二〇一二年", "2013年"}},
        {"numerals with units by value",
         {"第九集", "第十集", "第十一集", "第十九集", "第二十集", "第九十九集", "第一百集",
          "第一百零一集", "第一百五集", "第一千集", "第两千集", "第一万集"}},
        {"a number before any character at its place",
         {"a", "a0", "a1", "a二", "a99999999", "a!", "a_", "aA"}},
        {"Latin letters without case", {"Apple", "banana", "Cherry", "date"}},
        {"ASCII before GBK's characters", {"z", "Ａ", "阿"}},
        {"characters of two UTF-8 bytes by their GBK codes",
         {"·", "α", "αa", "β", "а", "é", "ü", "阿"}},
        {"pinyin order of common characters", {"阿", "爸", "猫", "中"}},
        {"pinyin order of place names", {"安", "北京", "成都", "大连", "上海", "天津"}},
        {"GBK's rarer characters by their codes, even before its symbols",
         {"丂", "亐", "Ａ", "阿", "鼾", "齄", "龥"}},
        {"characters outside GBK after all GBK ones, by code point", {"龥", "ก", "😀", "𠀀"}},
        {"invalid UTF-8 as U+FFFD, outside GBK",
         {"中", "\xff",
          "\xff"
          "a",
          "𠀀"}},
    };
    for (const auto& g : groups) {
        SCOPED_TRACE(g.what);
        for (std::size_t i = 0; i < g.names.size(); ++i)
            for (std::size_t j = i + 1; j < g.names.size(); ++j) {
                EXPECT_LT(CompareNames(g.names[i], g.names[j]), 0)
                    << g.names[i] << " before " << g.names[j];
                EXPECT_GT(CompareNames(g.names[j], g.names[i]), 0)
                    << g.names[j] << " after " << g.names[i];
            }
    }
}

// A numeral run that reads as a number equals that value: after the same
// value in digits, before the next one, after the one before.
TEST(NameOrderTest, ChineseNumeralsReadAsTheirValue) {
    const struct {
        const char* numerals;
        unsigned long long value;
    } cases[] = {
        {"十", 10},
        {"一十", 10},
        {"十一", 11},
        {"二十", 20},
        {"二十五", 25},
        {"一百", 100},
        {"一百零一", 101},
        {"一百一十", 110},
        {"一百五", 150},
        {"三千二百五十一", 3251},
        {"一千零五", 1005},
        {"一千零五十", 1050},
        {"一千两百", 1200},
        {"两千", 2000},
        {"两千五", 2500},
        {"两百", 200},
        {"一万", 10000},
        {"两万", 20000},
        {"一万零五", 10005},
        {"一万零五百", 10500},
        {"一万五千", 15000},
        {"一万五", 15000},
        {"三万五", 35000},
        {"十万", 100000},
        {"十二万", 120000},
        {"二十五万", 250000},
        {"一百万", 1000000},
        {"一百零五万", 1050000},
        {"三千万", 30000000},
        {"九千九百九十九万九千九百九十九", 99999999},
        {"〇一二", 12},
        {"零", 0},
        {"〇", 0},
        {"七", 7},
        {"二〇一二", 2012},
        {"二零零八", 2008},
        {"一二三四五六七八九〇一二三四五六七八九〇", 12345678901234567890ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numerals);
        const std::string name = std::string("第") + c.numerals + "集";
        const std::string same = "第" + std::to_string(c.value) + "集";
        EXPECT_GT(CompareNames(name, same), 0) << "digits of the same value first";
        EXPECT_LT(CompareNames(name, "第" + std::to_string(c.value + 1) + "集"), 0);
        if (c.value > 0) {
            EXPECT_GT(CompareNames(name, "第" + std::to_string(c.value - 1) + "集"), 0);
        }
        EXPECT_LT(CompareNames(name, "第" + std::to_string(c.value) + "集a"), 0)
            << "the name goes on after the number";
    }
}

// A run that does not read as a number is its characters: after every
// number, and among other text by GBK codes.
TEST(NameOrderTest, ANumeralRunThatReadsAsNoNumberIsText) {
    const char* const runs[] = {
        "十十",   "一千十",   "一百零五十", "一百零", "零一百",     "一十零五", "一百十",
        "万",     "百",       "千",         "两",     "两十",       "十两",     "万万",
        "二三十", "一百五万", "一万十",     "零十",   "一百零零五", "二〇十",   "十一万万"};
    for (const char* run : runs) {
        SCOPED_TRACE(run);
        const std::string name = std::string("第") + run;
        EXPECT_GT(CompareNames(name, "第99999999999999999999999"), 0);
        EXPECT_GT(CompareNames(name, "第阿"), 0) << "一二...十百千万两 sort after 阿 in GBK";
    }
    // Words with numerals, by GBK codes: 百 B0D9, 千 C7A7, 万 CDF2.
    EXPECT_LT(CompareNames("百家讲坛", "千与千寻"), 0);
    EXPECT_LT(CompareNames("千与千寻", "万里长城"), 0);
    EXPECT_LT(CompareNames("爸", "百家讲坛"), 0);  // 爸 B0D6
    // 十万 reads as 100000 though, and comes before every word.
    EXPECT_LT(CompareNames("十万个为什么", "阿"), 0);
}

TEST(NameOrderTest, OnlyHowANumberIsWrittenOrCaseMakeNamesEqualOrTied) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"abc", "ABC", 0},
        {"MixedCase.AVI", "mixedcase.avi", 0},
        {"第十集", "第一十集", 0},
        {"第一万五千集", "第一万五集", 0},
        {"二〇一二年", "二零一二年", 0},
        {"第7集", "第07集", -1},
        {"第07集", "第7集", 1},
        {"第7集", "第七集", -1},
        {"第07集", "第七集", -1},   // digits first, whatever their zeros
        {"第〇七集", "第七集", 1},  // then the zeros, in numerals too
        {"a7b07", "a07b7", -1},     // the first number written otherwise decides
        {"", "", 0},
        {"", "a", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(CompareNames(c.a, c.b), c.order);
        EXPECT_EQ(CompareNames(c.b, c.a), -c.order);
    }
}

TEST(NameOrderTest, GbkCodesComeFromTheCodePage) {
    EXPECT_EQ(GbkCodeOf(U'A'), 0x41);
    EXPECT_EQ(GbkCodeOf(U'阿'), 0xB0A2);
    EXPECT_EQ(GbkCodeOf(U'中'), 0xD6D0);
    EXPECT_EQ(GbkCodeOf(U'丂'), 0x8140);
    EXPECT_EQ(GbkCodeOf(U'龥'), 0xFD9B);
    EXPECT_EQ(GbkCodeOf(U'〇'), 0xA996);
    EXPECT_EQ(GbkCodeOf(U'é'), 0xA8A6);
    EXPECT_EQ(GbkCodeOf(U'ก'), 0);
    EXPECT_EQ(GbkCodeOf(U'😀'), 0);
}

TEST(NameOrderTest, KeysCompareAsTheNamesDoAndFollowEachOther) {
    // Keys appended one after another into one buffer, as the sort does.
    const std::vector<std::string> names = {"第10集", "第2集", "第二集", "Abc", "阿", ""};
    std::string all;
    std::vector<std::size_t> at;
    for (const auto& n : names) {
        at.push_back(all.size());
        AppendNameKey(n, all);
    }
    at.push_back(all.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = 0; j < names.size(); ++j) {
            const std::string ki = all.substr(at[i], at[i + 1] - at[i]);
            const std::string kj = all.substr(at[j], at[j + 1] - at[j]);
            const int c = ki.compare(kj);
            EXPECT_EQ((c > 0) - (c < 0), CompareNames(names[i], names[j]))
                << names[i] << " / " << names[j];
        }
}

}  // namespace
}  // namespace tesmora
