#include <gtest/gtest.h>

#include <string>

#include "list/LinkList.h"

namespace tesmora {
namespace {

TEST(LinkListTest, HeaderReadsNameUntilFirstAddOrClearThenCount) {
    LinkList list;
    EXPECT_EQ(list.HeaderText(), "名称");
    list.ClearLinkList();
    EXPECT_EQ(list.HeaderText(), "名称(0)");
    list.AddLinkEntry("a", "qvod://1|2|a|", "");
    list.AddLinkEntry("b", "qvod://1|2|b|", "");
    list.AddLinkEntry("c", "qvod://1|2|c|", "");
    EXPECT_EQ(list.HeaderText(), "名称(3)");

    LinkList fresh;
    fresh.AddLinkEntry("x", "qvod://1|2|x|", "k");
    EXPECT_EQ(fresh.HeaderText(), "名称(1)");
}

TEST(LinkListTest, RowsKeepTextOrderAndStartUntickedWithoutStatus) {
    LinkList list;
    const std::string line = "qvod://123|ABC|电影.rmvb|";
    // The name as a slice of the address, and as a separate string.
    list.AddLinkEntry(std::string_view(line).substr(15, 11), line, "");
    list.AddLinkEntry("其它名字", "qvod://9|Z|x|", "");
    list.AddLinkEntry("", "qvod://1|2|", "");
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Name(0), "电影.rmvb");
    EXPECT_EQ(list.Address(0), line);
    EXPECT_EQ(list.Name(1), "其它名字");
    EXPECT_EQ(list.Address(1), "qvod://9|Z|x|");
    EXPECT_EQ(list.Name(2), "");
    for (std::size_t i = 0; i < list.Count(); ++i) {
        EXPECT_FALSE(list.Ticked(i));
        EXPECT_EQ(list.Status(i), LinkStatus::None);
        EXPECT_EQ(list.Key(i), "");
    }
}

TEST(LinkListTest, DuplicateNonEmptyKeyIsRefusedAndCountUnchanged) {
    LinkList list;
    EXPECT_TRUE(list.AddLinkEntry("a", "qvod://1|2|a|", "qvod://1|2|a|"));
    EXPECT_TRUE(list.AddLinkEntry("b", "qvod://1|2|b|", "other-key"));
    EXPECT_FALSE(list.AddLinkEntry("a", "qvod://1|2|a|", "qvod://1|2|a|"));
    EXPECT_FALSE(list.AddLinkEntry("c", "qvod://1|2|c|", "other-key"));
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.HeaderText(), "名称(2)");
    EXPECT_EQ(list.Key(0), "qvod://1|2|a|");
    EXPECT_EQ(list.Key(1), "other-key");
    EXPECT_EQ(list.FindKey("other-key"), 1);
    EXPECT_EQ(list.FindKey("missing"), -1);
    // Empty keys never collide: identical links from a file are all listed.
    EXPECT_TRUE(list.AddLinkEntry("a", "qvod://1|2|a|", ""));
    EXPECT_TRUE(list.AddLinkEntry("a", "qvod://1|2|a|", ""));
    EXPECT_EQ(list.Count(), 4u);
}

TEST(LinkListTest, KeyIndexSurvivesGrowthAndClear) {
    LinkList list;
    for (int i = 0; i < 5000; ++i) {
        const std::string link = "qvod://" + std::to_string(i) + "|H|n|";
        ASSERT_TRUE(list.AddLinkEntry("n", link, link));
    }
    for (int i = 0; i < 5000; i += 7) {
        const std::string link = "qvod://" + std::to_string(i) + "|H|n|";
        EXPECT_EQ(list.FindKey(link), i);
        EXPECT_FALSE(list.AddLinkEntry("n", link, link));
    }
    EXPECT_EQ(list.Count(), 5000u);
    const auto generation = list.Generation();
    list.ClearLinkList();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_NE(list.Generation(), generation);
    EXPECT_EQ(list.FindKey("qvod://1|H|n|"), -1);
    EXPECT_TRUE(list.AddLinkEntry("n", "qvod://1|H|n|", "qvod://1|H|n|"));
}

TEST(LinkListTest, KeysStoredApartAndRowsWithoutKeysMixAcrossGrowth) {
    // A first chunk of rows without keys, then keys equal to the address and
    // keys of their own in turn, far past several doublings of the index.
    LinkList list;
    const auto link = [](int i) { return "qvod://" + std::to_string(i) + "|H|n|"; };
    const auto own = [](int i) { return "key-" + std::to_string(i); };
    const int plain = 20000, keyed = 30000;
    for (int i = 0; i < plain; ++i) ASSERT_TRUE(list.AddLinkEntry("n", link(i), ""));
    for (int i = plain; i < plain + keyed; ++i) {
        const std::string address = link(i);
        ASSERT_TRUE(list.AddLinkEntry("n", address, i % 2 ? address : own(i)));
    }
    for (int i = plain; i < plain + keyed; i += 3) {
        const std::string key = i % 2 ? link(i) : own(i);
        EXPECT_EQ(list.FindKey(key), i) << key;
        EXPECT_EQ(list.Key(static_cast<std::size_t>(i)), key);
        EXPECT_FALSE(list.AddLinkEntry("m", link(i + 1000000), key)) << key;
    }
    // The rows without keys were never indexed, and the key of one row is not
    // found under the other form.
    EXPECT_EQ(list.FindKey(link(5)), -1);
    EXPECT_EQ(list.FindKey(own(plain + 1)), -1);
    EXPECT_EQ(list.FindKey(link(plain)), -1);
    EXPECT_TRUE(list.AddLinkEntry("n", link(5), link(5)));
    EXPECT_EQ(list.Count(), static_cast<std::size_t>(plain + keyed + 1));
}

TEST(LinkListTest, TickCommands) {
    LinkList list;
    list.TickAll();  // an empty list is left alone
    for (const char* n : {"a", "b", "c"})
        list.AddLinkEntry(n, std::string("qvod://1|2|") + n + "|", "");
    list.SetTicked(0, true);
    list.SetTicked(2, true);
    list.InvertTicks();
    EXPECT_FALSE(list.Ticked(0));
    EXPECT_TRUE(list.Ticked(1));
    EXPECT_FALSE(list.Ticked(2));
    list.TickAll();
    EXPECT_TRUE(list.Ticked(0) && list.Ticked(1) && list.Ticked(2));
    list.TickNone();
    EXPECT_FALSE(list.Ticked(0) || list.Ticked(1) || list.Ticked(2));
    list.SetStatus(1, LinkStatus::FailedReady);
    EXPECT_EQ(StatusText(list.Status(1)), "失败(就绪)");
}

TEST(LinkListTest, StatusTexts) {
    EXPECT_EQ(StatusText(LinkStatus::None), "");
    EXPECT_EQ(StatusText(LinkStatus::Connecting), "正在连接");
    EXPECT_EQ(StatusText(LinkStatus::Success), "成功");
    EXPECT_EQ(StatusText(LinkStatus::Failed), "失败");
    EXPECT_EQ(StatusText(LinkStatus::FailedReady), "失败(就绪)");
    EXPECT_EQ(StatusText(LinkStatus::FailedTimeout), "失败(超时)");
}

TEST(LinkListTest, RowsStayCompact) {
    // Links of about 100 bytes, as link files hold them, must cost well under
    // 1.5 times their size in the file; a key equal to the address is not
    // stored a second time.
    for (bool keyed : {false, true}) {
        LinkList list;
        std::size_t fileBytes = 0;
        std::string line;
        for (int i = 0; i < 200000; ++i) {
            line = "qvod://" + std::to_string(100000000 + i * 37) +
                   "|0123456789ABCDEF0123456789ABCDEF01234567|season_2_episode_" +
                   std::to_string(i) + "_trailer.rmvb|";
            const std::size_t bar = line.rfind('|', line.size() - 2);
            const std::string name = line.substr(bar + 1, line.size() - bar - 2);
            list.AddLinkEntry(name, line, keyed ? std::string_view(line) : std::string_view());
            fileBytes += line.size() + 2;  // with its CR LF
        }
        // The key index adds a few bytes a row on top.
        EXPECT_LT(list.MemoryUsage(), fileBytes * (keyed ? 145 : 135) / 100)
            << (keyed ? "keyed" : "unkeyed");
    }
}

}  // namespace
}  // namespace tesmora
