// The list's order on a list of a million rows of Chinese series names with
// episode numbers (in digits and in numerals), in a shuffled order: the sort
// orders of the four columns, the name keys alone, a sort applied to the rows
// and undone, and half a million selected rows moved to the top.
//
//   TESMORA_ORDER_ROWS=N list_order_bench   (1000000 rows by default)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "list/LinkList.h"
#include "list/ListOrder.h"
#include "list/NameOrder.h"

namespace tesmora {
namespace {

struct Lcg {
    std::uint64_t state;
    std::uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};

// Characters of series titles, common ones (no numerals).
const char32_t kTitleChars[] =
    U"爱情公寓家有儿女武林外传仙剑奇侠传还珠格格天龙部射雕英雄传神雕侠侣倚天屠龙记笑傲江湖鹿鼎"
    U"记西游红楼梦水浒传国演义宫锁心玉步步惊后甄嬛潜伏亮剑士兵突击我的团长团大宅门康熙王朝雍正乔"
    U"院新白娘子传奇封神榜春光灿烂猪戒乡村爱情故事名侦探柯南火影忍者海贼航";

void PutUtf8(std::string& s, char32_t u) {
    if (u < 0x800) {
        s += static_cast<char>(0xC0 | (u >> 6));
    } else {
        s += static_cast<char>(0xE0 | (u >> 12));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (u & 0x3F));
}

// 1 to 999 as numerals: 七, 十二, 一百零五, 三百二十.
std::string Numerals(unsigned n) {
    static const char* const kDigits[] = {"零", "一", "二", "三", "四",
                                          "五", "六", "七", "八", "九"};
    std::string s;
    const unsigned h = n / 100, t = n / 10 % 10, o = n % 10;
    if (h) s += std::string(kDigits[h]) + "百";
    if (t) {
        if (h || t > 1) s += kDigits[t];
        s += "十";
    } else if (h && o) {
        s += "零";
    }
    if (o) s += kDigits[o];
    return s;
}

const LinkList& Rows() {
    static const std::unique_ptr<LinkList> list = [] {
        const char* env = std::getenv("TESMORA_ORDER_ROWS");
        const std::size_t rows = env ? std::strtoull(env, nullptr, 10) : 1000000;
        Lcg rng{20130101};
        std::vector<std::string> titles;
        const std::size_t chars = sizeof kTitleChars / sizeof kTitleChars[0] - 1;
        for (int i = 0; i < 3000; ++i) {
            std::string t;
            const unsigned len = 2 + rng.Below(5);
            for (unsigned k = 0; k < len; ++k) PutUtf8(t, kTitleChars[rng.Below(chars)]);
            if (rng.Below(4) == 0) t += "第" + Numerals(1 + rng.Below(5)) + "季";
            titles.push_back(std::move(t));
        }
        static const char* const kEnds[] = {".rmvb", ".mkv", "高清版.rmvb", "[国语].avi"};
        auto list = std::make_unique<LinkList>();
        static const char kHex[] = "0123456789ABCDEF";
        for (std::size_t i = 0; i < rows; ++i) {
            const unsigned episode = 1 + rng.Below(600);
            std::string name = titles[rng.Below(static_cast<std::uint32_t>(titles.size()))];
            name += "第";
            name += rng.Below(10) < 7 ? std::to_string(episode) : Numerals(episode);
            name += "集";
            name += kEnds[rng.Below(4)];
            std::string address = "qvod://" + std::to_string(100000000ull + rng.Next()) + "|";
            for (int k = 0; k < 40; ++k) address += kHex[rng.Below(16)];
            address += "|" + name + "|";
            list->AddLinkEntry(name, address, address);
            const std::uint32_t s = rng.Below(8);
            if (s < 5) list->SetStatus(i, static_cast<LinkStatus>(s == 1 ? 0 : s));
        }
        return list;
    }();
    return *list;
}

void BM_SortOrder(benchmark::State& state) {
    const LinkList& list = Rows();
    const auto column = static_cast<SortColumn>(state.range(0));
    const bool descending = state.range(1) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(SortOrder(list, column, descending));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.Count()));
}
BENCHMARK(BM_SortOrder)
    ->ArgNames({"column", "descending"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Unit(benchmark::kMillisecond);

void BM_NameKeys(benchmark::State& state) {
    const LinkList& list = Rows();
    std::string keys;
    for (auto _ : state) {
        keys.clear();
        for (std::size_t i = 0; i < list.Count(); ++i) AppendNameKey(list.Name(i), keys);
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["key_bytes_per_row"] = static_cast<double>(keys.size()) / list.Count();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.Count()));
}
BENCHMARK(BM_NameKeys)->Unit(benchmark::kMillisecond);

// A list of its own, made anew from the shared one, for benchmarks that
// change it.
std::unique_ptr<LinkList> Copy() {
    const LinkList& rows = Rows();
    auto list = std::make_unique<LinkList>();
    for (std::size_t i = 0; i < rows.Count(); ++i)
        list->AddLinkEntry(rows.Name(i), rows.Address(i), rows.Key(i));
    return list;
}

// The window's sort by name: the order made and applied to the shuffled rows.
void BM_SortByNameApplied(benchmark::State& state) {
    auto list = Copy();
    for (auto _ : state) {
        const std::vector<std::uint32_t> order = SortOrder(*list, SortColumn::Name, false);
        list->ApplyOrder(order);
        state.PauseTiming();
        list->ApplyOrder(InverseOrder(order));  // shuffled again
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortByNameApplied)->Unit(benchmark::kMillisecond);

// Its undo: the inverse made and applied to the sorted rows.
void BM_SortUndone(benchmark::State& state) {
    auto list = Copy();
    const std::vector<std::uint32_t> order = SortOrder(*list, SortColumn::Name, false);
    for (auto _ : state) {
        state.PauseTiming();
        list->ApplyOrder(order);
        state.ResumeTiming();
        list->ApplyOrder(InverseOrder(order));
    }
}
BENCHMARK(BM_SortUndone)->Unit(benchmark::kMillisecond);

// Applying an order alone: a sort's, then its inverse, in turn.
void BM_ApplyOrder(benchmark::State& state) {
    auto list = Copy();
    const std::vector<std::uint32_t> order = SortOrder(*list, SortColumn::Name, false);
    const std::vector<std::uint32_t> inverse = InverseOrder(order);
    bool sorted = false;
    for (auto _ : state) {
        list->ApplyOrder(sorted ? inverse : order);
        sorted = !sorted;
    }
}
BENCHMARK(BM_ApplyOrder)->Unit(benchmark::kMillisecond);

// Every other row selected, moved to the top: the order made and applied.
void BM_MoveHalfToTop(benchmark::State& state) {
    auto list = Copy();
    std::vector<std::uint32_t> selected;
    for (std::uint32_t i = 1; i < list->Count(); i += 2) selected.push_back(i);
    for (auto _ : state) {
        const std::vector<std::uint32_t> order = MoveToTopOrder(list->Count(), selected);
        list->ApplyOrder(order);
        state.PauseTiming();
        list->ApplyOrder(InverseOrder(order));
        state.ResumeTiming();
    }
    state.counters["selected"] = static_cast<double>(selected.size());
}
BENCHMARK(BM_MoveHalfToTop)->Unit(benchmark::kMillisecond);

void BM_SizeText(benchmark::State& state) {
    const LinkList& list = Rows();
    std::size_t bytes = 0;
    for (auto _ : state)
        for (std::size_t i = 0; i < list.Count(); ++i)
            bytes += LinkSizeText(list.Address(i)).size();
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.Count()));
}
BENCHMARK(BM_SizeText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesmora

BENCHMARK_MAIN();
