// The rows the 选择链接 window picks: by name or by address, inverted, none
// for an empty pattern, none for a faulty one; and the picker's thread, which
// gives up a request a newer one replaces and never hands over a stale count.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "list/LinkList.h"
#include "list/RowPicker.h"

namespace tesmora {
namespace {

void Fill(LinkList& list) {
    const char* names[] = {"第01集.mkv", "第02集 高清.rmvb", "SAMPLE.MKV", "花絮.avi",
                           "第10集.mkv"};
    for (int i = 0; i < 5; ++i)
        list.AddLinkEntry(names[i],
                          "qvod://" + std::to_string(100 + i) + "|HASH" + std::to_string(i) + "|" +
                              names[i] + "|",
                          "");
}

TEST(RowPickerTest, RowsArePickedByNameOrAddressAndInvertedOnRequest) {
    LinkList list;
    Fill(list);
    const LinkListSnapshot rows = list.Snapshot();
    struct Case {
        PickOptions options;
        std::vector<std::uint32_t> rows;
    } cases[] = {
        {{"*.mkv", PatternKind::kWildcard, false, false}, {0, 2, 4}},
        {{"*.mkv", PatternKind::kWildcard, false, true}, {1, 3}},
        {{"第??集*", PatternKind::kWildcard, false, false}, {0, 1, 4}},
        {{"高清; 花絮", PatternKind::kWildcard, false, false}, {1, 3}},
        {{"hash3", PatternKind::kWildcard, true, false}, {3}},  // in the address
        {{"hash3", PatternKind::kWildcard, false, false}, {}},  // not in the name
        {{"^第0\\d集", PatternKind::kRegex, false, false}, {0, 1}},
        {{"\\|10[24]\\|", PatternKind::kRegex, true, false}, {}},
        {{"//10[24]\\|", PatternKind::kRegex, true, false}, {2, 4}},
        {{"", PatternKind::kWildcard, false, false}, {}},
        {{"", PatternKind::kWildcard, false, true}, {0, 1, 2, 3, 4}},
        {{" ; ", PatternKind::kRegex, false, false}, {}},  // a regex of blanks matches them
        {{"(", PatternKind::kRegex, false, false}, {}},    // faulty: nothing
        {{"(", PatternKind::kRegex, false, true}, {}},     // not even inverted
    };
    std::atomic<bool> stop{false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.pattern + (c.options.invert ? " inverted" : ""));
        const auto picked = PickRows(rows, c.options, stop);
        ASSERT_TRUE(picked.has_value());
        EXPECT_EQ(picked->Rows(), c.rows);
        EXPECT_EQ(picked->count, c.rows.size());
    }
    EXPECT_EQ(PickFault({"(", PatternKind::kRegex}).rfind("正则表达式有误：", 0), 0u);
    EXPECT_EQ(PickFault({"a{1,99999}", PatternKind::kRegex}), "表达式太复杂");
    EXPECT_EQ(PickFault({"(", PatternKind::kWildcard}), "");
}

TEST(RowPickerTest, ANewerRequestReplacesOneUnderWayAndOnlyTheNewestIsHandedOver) {
    // A list slow to match: long names against a pattern that must read
    // them whole.
    LinkList list;
    const std::string name(1 << 20, 'a');
    for (int i = 0; i < 40; ++i)
        list.AddLinkEntry(name, "qvod://" + std::to_string(i) + "|H|x|", "");
    list.AddLinkEntry("b", "qvod://99|H|b|", "");
    std::mutex m;
    int told = 0;
    RowPicker picker([&] {
        std::lock_guard lk(m);
        ++told;
    });
    picker.Pick(list.Snapshot(), {"(a+)+$", PatternKind::kRegex}, 1);
    picker.Pick(list.Snapshot(), {"(a|b)*b$", PatternKind::kRegex}, 2);
    picker.Wait();
    Picked picked;
    std::uint64_t ticket = 0;
    ASSERT_TRUE(picker.Take(picked, ticket));
    EXPECT_EQ(ticket, 2u);
    EXPECT_EQ(picked.Rows(), std::vector<std::uint32_t>{40});
    EXPECT_FALSE(picker.Take(picked, ticket));  // once
    {
        std::lock_guard lk(m);
        EXPECT_GE(told, 1);
        EXPECT_LE(told, 2);
    }
    // The list changes after its snapshot was handed over: the count is of
    // the rows as they were.
    picker.Pick(list.Snapshot(), {"b", PatternKind::kWildcard}, 3);
    list.ClearLinkList();
    picker.Wait();
    ASSERT_TRUE(picker.Take(picked, ticket));
    EXPECT_EQ(ticket, 3u);
    EXPECT_EQ(picked.count, 1u);
}

TEST(RowPickerTest, AStopEndsAMatchingOfALongNameSoon) {
    LinkList list;
    list.AddLinkEntry(std::string(8 << 20, 'a'), "qvod://1|H|x|", "");
    std::atomic<bool> stop{true};
    EXPECT_FALSE(PickRows(list.Snapshot(), {"(a+)+$", PatternKind::kRegex}, stop).has_value());
    stop = false;
    const auto picked = PickRows(list.Snapshot(), {"(a+)+$", PatternKind::kRegex}, stop);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->count, 1u);
}

}  // namespace
}  // namespace tesmora
