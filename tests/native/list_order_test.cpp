// The list's order: sizes as the 大小 column shows them, each column's sort
// in both directions, new orders applied to the rows and taken back, and the
// moves of selected rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "list/LinkList.h"
#include "list/ListOrder.h"
#include "list/NameOrder.h"

namespace tesmora {
namespace {

using Order = std::vector<std::uint32_t>;

TEST(LinkSizeTest, TheSizeFieldIsShownIn1024BasedUnits) {
    const struct {
        const char* address;
        const char* text;
    } cases[] = {
        {"qvod://0|H|n|", "0 B"},
        {"qvod://512|H|n|", "512 B"},
        {"qvod://1023|H|n|", "1023 B"},
        {"qvod://1024|H|n|", "1.0 KB"},
        {"qvod://1279|H|n|", "1.2 KB"},
        {"qvod://1280|H|n|", "1.3 KB"},  // 1.25 exactly: half up
        {"qvod://1048575|H|n|", "1024.0 KB"},
        {"qvod://1048576|H|n|", "1.0 MB"},
        {"qvod://734003200|H|n|", "700.0 MB"},
        {"qvod://1503238553|H|n|", "1.4 GB"},
        {"qvod://1099511627775|H|n|", "1024.0 GB"},
        {"qvod://1099511627776|H|n|", "1.0 TB"},
        {"qvod://1125899906842624|H|n|", "1024.0 TB"},  // no unit above TB
        {"qvod://18446744073709551615|H|n|", "16777216.0 TB"},
        {"qvod://18446744073709551616|H|n|", "16777216.0 TB"},
        {"qvod://99999999999999999999|H|n|", "90949470.2 TB"},  // twenty digits
        {"qvod://00000000000000000512|H|n|", "512 B"},
        {"qvod://0000000000000000000001|H|n|", ""},  // 22 digits
        {"qvod://100000000000000000000|H|n|", ""},   // 21 digits
        {"qvod://|H|n|", ""},
        {"qvod://abc|H|n|", ""},
        {"qvod://12a|H|n|", ""},
        {"qvod://+12|H|n|", ""},
        {"qvod:// 12|H|n|", ""},
        {"qvod://-1|H|n|", ""},
        {"qvod://1.5|H|n|", ""},
        {"qvod://１２|H|n|", ""},  // full-width digits
        {"qvod://512", ""},        // no field ends
        {"http://512|H|n|", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(LinkSizeText(c.address), c.text);
        EXPECT_EQ(ParseLinkSize(c.address).shown, *c.text != '\0');
    }
}

TEST(LinkSizeTest, TheValueIsExactBeyond64Bits) {
    const struct {
        const char* address;
        std::uint64_t high, low;
    } cases[] = {
        {"qvod://0|H|n|", 0, 0},
        {"qvod://1503238553|H|n|", 0, 1503238553},
        {"qvod://18446744073709551615|H|n|", 0, 18446744073709551615ull},
        {"qvod://18446744073709551616|H|n|", 1, 0},
        // 10^20 - 1 = 5 * 2^64 + 7766279631452241919
        {"qvod://99999999999999999999|H|n|", 5, 7766279631452241919ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const LinkSize s = ParseLinkSize(c.address);
        EXPECT_TRUE(s.shown);
        EXPECT_EQ(s.high, c.high);
        EXPECT_EQ(s.low, c.low);
    }
}

// A list of (name, address) rows; every row keyed by its address.
void Fill(LinkList& list, const std::vector<std::pair<std::string, std::string>>& rows) {
    for (const auto& [name, address] : rows) ASSERT_TRUE(list.AddLinkEntry(name, address, address));
}

std::vector<std::string> Names(const LinkList& list, const Order& order) {
    std::vector<std::string> names;
    for (const std::uint32_t i : order) names.emplace_back(list.Name(i));
    return names;
}

TEST(SortOrderTest, EachColumnSortsAscendingAndDescendingKeepingEqualRowsInOrder) {
    LinkList list;
    // Equal by name: rows 1, 3 and 5 (case), 2 and 6 (the same value in
    // numerals); equal by size: rows 0 and 4; no size: 3 and 6.
    Fill(list, {{"第10集", "qvod://2048|A|第10集|"},
                {"abc", "qvod://512|B|abc|"},
                {"第二集", "qvod://1048576|C|第二集|"},
                {"ABC", "qvod://x|D|ABC|"},
                {"第2集", "qvod://2048|E|第2集|"},
                {"Abc", "qvod://99999999999999999999|F|Abc|"},
                {"第一十集", "qvod://|G|第一十集|"}});
    list.SetStatus(0, LinkStatus::FailedTimeout);
    list.SetStatus(1, LinkStatus::Success);
    list.SetStatus(2, LinkStatus::Failed);
    list.SetStatus(4, LinkStatus::FailedReady);
    list.SetStatus(5, LinkStatus::Success);
    const struct {
        SortColumn column;
        bool descending;
        Order order;
    } cases[] = {
        // The abcs (ASCII before GBK), then 2, 二, 10, 一十: the same values in
        // numerals after digits, which is no tie, so they trade places in
        // the descending order while the abcs do not.
        {SortColumn::Name, false, {1, 3, 5, 4, 2, 0, 6}},
        {SortColumn::Name, true, {6, 0, 2, 4, 1, 3, 5}},
        // qvod:// then the size field: numbers first (512, 2048|A, 2048|E,
        // 1048576, 99999999999999999999), then "x", then "|".
        {SortColumn::Address, false, {1, 0, 4, 2, 5, 3, 6}},
        {SortColumn::Address, true, {6, 3, 5, 2, 4, 0, 1}},
        // empty (3, 6), 成功 (1, 5), 失败 (2), 失败(就绪) (4), 失败(超时) (0)
        {SortColumn::Status, false, {3, 6, 1, 5, 2, 4, 0}},
        {SortColumn::Status, true, {0, 4, 2, 1, 5, 3, 6}},
        // 512, 2048 (0, 4), 1 MB, 20 digits, then none (3, 6)
        {SortColumn::Size, false, {1, 0, 4, 2, 5, 3, 6}},
        {SortColumn::Size, true, {3, 6, 5, 2, 0, 4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.column) * 2 + c.descending);
        EXPECT_EQ(SortOrder(list, c.column, c.descending), c.order);
    }
}

TEST(SortOrderTest, DescendingIsTheReversedComparisonNotTheReversedSequence) {
    // Three groups of equal names, each keeping its order both ways.
    LinkList list;
    Fill(list, {{"b", "qvod://1|1|b|"},
                {"A", "qvod://1|2|A|"},
                {"B", "qvod://1|3|B|"},
                {"a", "qvod://1|4|a|"},
                {"c", "qvod://1|5|c|"},
                {"C", "qvod://1|6|C|"}});
    EXPECT_EQ(Names(list, SortOrder(list, SortColumn::Name, false)),
              (std::vector<std::string>{"A", "a", "b", "B", "c", "C"}));
    EXPECT_EQ(Names(list, SortOrder(list, SortColumn::Name, true)),
              (std::vector<std::string>{"c", "C", "b", "B", "A", "a"}));
    // Sorting a sorted list again changes nothing.
    ASSERT_TRUE(list.ApplyOrder(SortOrder(list, SortColumn::Name, true)));
    EXPECT_TRUE(IsIdentityOrder(SortOrder(list, SortColumn::Name, true)));
}

TEST(SortOrderTest, LongNamesThatShareLongBeginningsSortByWhatFollows) {
    // The sort reads keys eight bytes at a time: names that agree for many
    // of them, that end inside a pass, or that end where another goes on
    // with bytes that are zero in the key (a number 0).
    const std::string common = "某某某某某某某电视剧全集高清版";
    LinkList list;
    const std::vector<std::string> names = {common + "第10集",
                                            common + "第2集",
                                            common,
                                            common + "0",
                                            common + "第二集",
                                            common + "00",
                                            common + "第1集",
                                            common + "第10集a",
                                            common + "第1集",
                                            "",
                                            common + "0a",
                                            common.substr(0, 3)};
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(list.AddLinkEntry(names[i], "qvod://1|" + std::to_string(i) + "|n|", ""));
    const std::vector<std::string> ascending = {"",
                                                common.substr(0, 3),
                                                common,
                                                common + "0",
                                                common + "00",
                                                common + "0a",
                                                common + "第1集",
                                                common + "第1集",
                                                common + "第2集",
                                                common + "第二集",
                                                common + "第10集",
                                                common + "第10集a"};
    EXPECT_EQ(Names(list, SortOrder(list, SortColumn::Name, false)), ascending);
    const Order up = SortOrder(list, SortColumn::Name, false);
    EXPECT_EQ(up[6], 6u) << "equal names in their order";
    EXPECT_EQ(up[7], 8u);
    const Order down = SortOrder(list, SortColumn::Name, true);
    EXPECT_EQ(down[4], 6u);
    EXPECT_EQ(down[5], 8u);
}

// The sort reads keys in passes of eight bytes; a plain stable sort by
// CompareNames is what it must give, on many names made of the pieces that
// make keys awkward: numbers of both kinds that end inside a pass, zeros,
// letters of both cases, characters of one, two and four key bytes, and
// names that are prefixes of others.
TEST(SortOrderTest, ThePassesGiveWhatAStableSortByCompareNamesGives) {
    const char* const pieces[] = {"0",  "7",    "07",       "12345678901", "第",   "集",
                                  "十", "二十", "一百零一", "〇七",        "a",    "A",
                                  "_",  "阿",   "中",       "😀",           "\xff", ""};
    std::uint64_t seed = 12345;
    auto next = [&](std::size_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>((seed >> 33) % n);
    };
    LinkList list;
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        std::string name;
        for (std::size_t k = next(12); k > 0; --k) name += pieces[next(std::size(pieces))];
        names.push_back(name);
        ASSERT_TRUE(list.AddLinkEntry(name, "qvod://1|" + std::to_string(i) + "|n|", ""));
    }
    for (const bool descending : {false, true}) {
        Order expected(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) expected[i] = static_cast<std::uint32_t>(i);
        std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int c = CompareNames(names[a], names[b]);
            return descending ? c > 0 : c < 0;
        });
        EXPECT_EQ(SortOrder(list, SortColumn::Name, descending), expected) << descending;
    }
}

// Rows with keys of all kinds, ticks and statuses, over three chunks.
void FillMixed(LinkList& list, std::size_t rows) {
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string address =
            "qvod://" + std::to_string(i) + "|H|n" + std::to_string(i) + "|";
        const std::string key = i % 3 == 0 ? address : i % 3 == 1 ? "key" + std::to_string(i) : "";
        ASSERT_TRUE(list.AddLinkEntry("name" + std::to_string(i), address, key));
        if (i % 4 == 1) list.SetTicked(i, true);
        if (i % 5 == 2) list.SetStatus(i, LinkStatus::FailedReady);
    }
}

void ExpectRowsIn(const LinkList& list, const Order& order) {
    ASSERT_EQ(list.Count(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t was = order[i];
        ASSERT_EQ(list.Name(i), "name" + std::to_string(was)) << i;
        ASSERT_EQ(list.Ticked(i), was % 4 == 1) << i;
        ASSERT_EQ(list.Status(i), was % 5 == 2 ? LinkStatus::FailedReady : LinkStatus::None) << i;
        const std::string address =
            "qvod://" + std::to_string(was) + "|H|n" + std::to_string(was) + "|";
        ASSERT_EQ(list.Address(i), address) << i;
        const std::string key = was % 3 == 0   ? address
                                : was % 3 == 1 ? "key" + std::to_string(was)
                                               : "";
        ASSERT_EQ(list.Key(i), key) << i;
        if (!key.empty()) {
            ASSERT_EQ(list.FindKey(key), static_cast<std::ptrdiff_t>(i)) << i;
        }
    }
}

class OrderRecorder final : public LinkListObserver {
  public:
    std::vector<Order> orders;
    int others = 0;
    void RowAdded(std::size_t) noexcept override { ++others; }
    void RowsCleared() noexcept override { ++others; }
    void StatusSettled(std::size_t) noexcept override { ++others; }
    void TickChanged(std::size_t) noexcept override { ++others; }
    void TicksChanged(TickCommand) noexcept override { ++others; }
    void RowsRemoved(const std::vector<std::uint32_t>&) noexcept override { ++others; }
    void RowsRestored(const std::vector<std::uint32_t>&) noexcept override { ++others; }
    void RowsReplaced() noexcept override { ++others; }
    void RowsReordered(const std::vector<std::uint32_t>& order) noexcept override {
        orders.push_back(order);
    }
};

TEST(ApplyOrderTest, RowsTakeTheirTicksStatusesAndKeysAlongAndTheInverseBringsThemBack) {
    constexpr std::size_t rows = 16384 * 2 + 100;
    LinkList list;
    FillMixed(list, rows);
    OrderRecorder recorder;
    list.SetObserver(&recorder);
    const LinkListSnapshot before = list.Snapshot();
    Order order(rows);
    for (std::size_t i = 0; i < rows; ++i)
        order[i] = static_cast<std::uint32_t>((i * 7919 + 13) % rows);  // 7919 is prime
    ASSERT_TRUE(list.ApplyOrder(order));
    ExpectRowsIn(list, order);
    ASSERT_EQ(recorder.orders.size(), 1u);
    EXPECT_EQ(recorder.orders[0], order);
    EXPECT_EQ(recorder.others, 0);
    // The key rule holds at the new places; a row added goes at the end.
    EXPECT_FALSE(list.AddLinkEntry("again", "x", "key1"));
    EXPECT_FALSE(list.AddLinkEntry("again", "qvod://0|H|n0|", "qvod://0|H|n0|"));
    ASSERT_TRUE(list.AddLinkEntry("new", "qvod://new", "qvod://new"));
    EXPECT_EQ(list.FindKey("qvod://new"), static_cast<std::ptrdiff_t>(rows));
    list.SetObserver(nullptr);
    std::vector<std::uint32_t> last = {static_cast<std::uint32_t>(rows)};
    list.RemoveRows(last);
    list.SetObserver(&recorder);
    // A snapshot taken before reads the rows as they were.
    EXPECT_EQ(before.Name(0), "name0");
    EXPECT_EQ(before.Name(rows - 1), "name" + std::to_string(rows - 1));
    ASSERT_TRUE(list.ApplyOrder(InverseOrder(order)));
    Order identity(rows);
    for (std::size_t i = 0; i < rows; ++i) identity[i] = static_cast<std::uint32_t>(i);
    ExpectRowsIn(list, identity);
    ASSERT_EQ(recorder.orders.size(), 2u);
    EXPECT_EQ(recorder.orders[1], InverseOrder(order));
    list.SetObserver(nullptr);
}

TEST(ApplyOrderTest, AnOrderThatIsNoPermutationOrTheIdentityChangesNothingAndIsNotTold) {
    LinkList list;
    FillMixed(list, 5);
    OrderRecorder recorder;
    list.SetObserver(&recorder);
    const Order wrong[] = {
        {}, {0, 1, 2, 3}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 5}, {0, 1, 2, 2, 4}, {4, 4, 4, 4, 4}};
    for (const auto& order : wrong) EXPECT_FALSE(list.ApplyOrder(order));
    EXPECT_TRUE(list.ApplyOrder({0, 1, 2, 3, 4}));
    ExpectRowsIn(list, {0, 1, 2, 3, 4});
    EXPECT_TRUE(recorder.orders.empty());
    LinkList empty;
    EXPECT_TRUE(empty.ApplyOrder({}));
    EXPECT_FALSE(empty.ApplyOrder({0}));
    list.SetObserver(nullptr);
}

TEST(ApplyOrderTest, ASortIsUndoneByItsInverse) {
    LinkList list;
    Fill(list, {{"第10集", "qvod://3|A|第10集|"},
                {"第2集", "qvod://1|B|第2集|"},
                {"第1集", "qvod://2|C|第1集|"}});
    list.SetTicked(0, true);
    const Order sort = SortOrder(list, SortColumn::Name, false);
    ASSERT_EQ(sort, (Order{2, 1, 0}));
    ASSERT_TRUE(list.ApplyOrder(sort));
    EXPECT_EQ(list.Name(0), "第1集");
    EXPECT_TRUE(list.Ticked(2));
    EXPECT_EQ(list.FindKey("qvod://3|A|第10集|"), 2);
    ASSERT_TRUE(list.ApplyOrder(InverseOrder(sort)));
    EXPECT_EQ(list.Name(0), "第10集");
    EXPECT_TRUE(list.Ticked(0));
    EXPECT_EQ(list.FindKey("qvod://3|A|第10集|"), 0);
}

TEST(InverseOrderTest, AnOrderAndItsInverseMakeTheIdentityEitherWay) {
    const Order orders[] = {{}, {0}, {1, 0}, {2, 0, 1}, {3, 1, 4, 0, 2}};
    for (const auto& order : orders) {
        const Order inverse = InverseOrder(order);
        ASSERT_EQ(inverse.size(), order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(inverse[order[i]], i);
            EXPECT_EQ(order[inverse[i]], i);
        }
    }
    EXPECT_EQ(InverseOrder({2, 0, 1}), (Order{1, 2, 0}));
    EXPECT_TRUE(IsIdentityOrder({}));
    EXPECT_TRUE(IsIdentityOrder({0, 1, 2}));
    EXPECT_FALSE(IsIdentityOrder({0, 2, 1}));
}

TEST(MoveOrderTest, SelectedRowsMoveKeepingTheirOrderAndNothingMovesAtTheEdge) {
    enum Move { Top, Bottom, Up, Down };
    const struct {
        Move move;
        std::size_t rows;
        Order selected;
        Order order;
    } cases[] = {
        {Top, 6, {4, 1}, {1, 4, 0, 2, 3, 5}},
        {Top, 6, {0, 1}, {0, 1, 2, 3, 4, 5}},     // there already
        {Top, 6, {5, 5, 9}, {5, 0, 1, 2, 3, 4}},  // repeats and places past the end
        {Top, 3, {}, {0, 1, 2}},
        {Top, 0, {0}, {}},
        {Bottom, 6, {4, 1}, {0, 2, 3, 5, 1, 4}},
        {Bottom, 6, {4, 5}, {0, 1, 2, 3, 4, 5}},
        {Bottom, 6, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {Up, 6, {3}, {0, 1, 3, 2, 4, 5}},
        {Up, 6, {3, 4, 5}, {0, 1, 3, 4, 5, 2}},  // a block moves together
        {Up, 6, {2, 4}, {0, 2, 1, 4, 3, 5}},
        {Up, 6, {2, 3, 5}, {0, 2, 3, 1, 5, 4}},
        {Up, 6, {0}, {0, 1, 2, 3, 4, 5}},     // at the top
        {Up, 6, {0, 3}, {0, 1, 2, 3, 4, 5}},  // one at the top holds them all
        {Up, 6, {1}, {1, 0, 2, 3, 4, 5}},
        {Up, 6, {9}, {0, 1, 2, 3, 4, 5}},
        {Up, 0, {}, {}},
        {Down, 6, {2}, {0, 1, 3, 2, 4, 5}},
        {Down, 6, {0, 1, 2}, {3, 0, 1, 2, 4, 5}},
        {Down, 6, {1, 3}, {0, 2, 1, 4, 3, 5}},
        {Down, 6, {5}, {0, 1, 2, 3, 4, 5}},  // at the bottom
        {Down, 6, {1, 5}, {0, 1, 2, 3, 4, 5}},
        {Down, 6, {4}, {0, 1, 2, 3, 5, 4}},
        {Down, 1, {0}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.move) + " of " + std::to_string(c.selected.size()));
        Order order;
        switch (c.move) {
            case Top:
                order = MoveToTopOrder(c.rows, c.selected);
                break;
            case Bottom:
                order = MoveToBottomOrder(c.rows, c.selected);
                break;
            case Up:
                order = MoveUpOrder(c.rows, c.selected);
                break;
            case Down:
                order = MoveDownOrder(c.rows, c.selected);
                break;
        }
        EXPECT_EQ(order, c.order);
    }
}

TEST(MoveOrderTest, AMoveAppliedKeepsEachRowWithItsTickAndKeyAndTheSelectionFollows) {
    LinkList list;
    FillMixed(list, 8);
    const Order selected = {6, 2, 3};
    const Order order = MoveToTopOrder(list.Count(), selected);
    ASSERT_TRUE(list.ApplyOrder(order));
    ExpectRowsIn(list, {2, 3, 6, 0, 1, 4, 5, 7});
    EXPECT_EQ(PlacesAfter(order, selected), (Order{0, 1, 2}));
    const Order down = MoveDownOrder(list.Count(), {0, 1, 2});
    ASSERT_TRUE(list.ApplyOrder(down));
    ExpectRowsIn(list, {0, 2, 3, 6, 1, 4, 5, 7});
    EXPECT_EQ(PlacesAfter(down, {0, 1, 2}), (Order{1, 2, 3}));
    ASSERT_TRUE(list.ApplyOrder(InverseOrder(down)));
    ASSERT_TRUE(list.ApplyOrder(InverseOrder(order)));
    ExpectRowsIn(list, {0, 1, 2, 3, 4, 5, 6, 7});
}

}  // namespace
}  // namespace tesmora
