// Choosing among a million rows in the portable core: the count of the
// 选择链接 window as its picker thread makes it (snapshot and matching),
// 只勾选这些 and its undo, 删除重复项 and its undo, 只选新链接 against a
// record of a million links, and the bytes one link taken adds to the
// record. Rows: TESMORA_BENCH_ROWS (a million by default), Chinese names of
// series episodes, every tenth a copy of an earlier file under another name.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "keep/TakenLinks.h"
#include "list/LinkIdentity.h"
#include "list/LinkList.h"
#include "list/ListHistory.h"
#include "list/RowPicker.h"

namespace {

std::size_t Rows() {
    const char* n = std::getenv("TESMORA_BENCH_ROWS");
    return n ? std::strtoul(n, nullptr, 10) : 1000000;
}

std::string Link(std::size_t file, const char* name) {
    char link[256];
    std::snprintf(link, sizeof link, "qvod://%zu|%040zX|%s|", 100000000 + file * 7919,
                  file * 2654435761u, name);
    return link;
}

void Fill(tesmora::LinkList& l) {
    static const char* const kShows[] = {"某某剧",   "射雕英雄传", "神雕侠侣", "天龙八部",
                                         "笑傲江湖", "倚天屠龙记", "鹿鼎记"};
    static const char* const kQualities[] = {"HD", "SD", "高清", "1080P", "超清版"};
    static const char* const kTypes[] = {"mkv", "rmvb", "avi", "mp4"};
    const std::size_t rows = Rows();
    char name[128];
    for (std::size_t i = 0; i < rows; ++i) {
        const unsigned episode = static_cast<unsigned>(i % 1000) + 1;
        std::snprintf(name, sizeof name, "%s第%02u集[%s].%s", kShows[i % 7], episode,
                      kQualities[(i / 7) % 5], kTypes[(i / 3) % 4]);
        // Every tenth row a copy of the file five rows up.
        const std::size_t file = i % 10 == 9 ? i - 5 : i;
        l.AddLinkEntry(name, Link(file, name), {});
    }
}

void Pick(benchmark::State& state, const char* pattern, tesmora::PatternKind kind) {
    tesmora::LinkList list;
    Fill(list);
    std::atomic<bool> stop{false};
    std::size_t picked = 0;
    for (auto _ : state) {
        const auto result = tesmora::PickRows(list.Snapshot(), {pattern, kind, false, false}, stop);
        picked = result ? result->count : 0;
    }
    state.counters["picked"] = static_cast<double>(picked);
}

void BM_CountWildcard(benchmark::State& s) {
    Pick(s, "*第1??集*高清*", tesmora::PatternKind::kWildcard);
}
void BM_CountRegex(benchmark::State& s) {
    Pick(s, "第(1\\d|2\\d)\\d?集\\[(HD|高清)\\]\\.(mkv|mp4)$", tesmora::PatternKind::kRegex);
}

// 只勾选这些: the picked rows' bits made the ticks, one step; then Ctrl+Z.
void BM_TickOnlyAndUndo(benchmark::State& state) {
    tesmora::LinkList list;
    Fill(list);
    tesmora::ListHistory history(list);
    std::atomic<bool> stop{false};
    const auto picked =
        tesmora::PickRows(list.Snapshot(), {"高清", tesmora::PatternKind::kWildcard}, stop);
    for (auto _ : state) {
        benchmark::DoNotOptimize(history.SetTicks(picked->bits));
        benchmark::DoNotOptimize(history.Undo());
    }
    state.counters["rows"] = static_cast<double>(picked->count);
}

void BM_TickOnly(benchmark::State& state) {
    tesmora::LinkList list;
    Fill(list);
    tesmora::ListHistory history(list);
    std::atomic<bool> stop{false};
    const auto picked =
        tesmora::PickRows(list.Snapshot(), {"高清", tesmora::PatternKind::kWildcard}, stop);
    for (auto _ : state) {
        state.PauseTiming();
        list.TickNone();
        state.ResumeTiming();
        benchmark::DoNotOptimize(history.SetTicks(picked->bits));
    }
}

void BM_UndoTickOnly(benchmark::State& state) {
    tesmora::LinkList list;
    Fill(list);
    tesmora::ListHistory history(list);
    std::atomic<bool> stop{false};
    const auto picked =
        tesmora::PickRows(list.Snapshot(), {"高清", tesmora::PatternKind::kWildcard}, stop);
    for (auto _ : state) {
        state.PauseTiming();
        list.TickNone();
        history.SetTicks(picked->bits);
        state.ResumeTiming();
        benchmark::DoNotOptimize(history.Undo());
    }
}

// 删除重复项: the duplicates found and removed as one step.
void BM_RemoveDuplicates(benchmark::State& state) {
    tesmora::LinkList list;
    Fill(list);
    tesmora::ListHistory history(list);
    std::size_t removed = 0;
    for (auto _ : state) {
        removed = history.RemoveRows(tesmora::DuplicateRows(list));
        state.PauseTiming();
        history.Undo();
        state.ResumeTiming();
    }
    state.counters["removed"] = static_cast<double>(removed);
}

void BM_UndoRemoveDuplicates(benchmark::State& state) {
    tesmora::LinkList list;
    Fill(list);
    tesmora::ListHistory history(list);
    for (auto _ : state) {
        state.PauseTiming();
        history.RemoveRows(tesmora::DuplicateRows(list));
        state.ResumeTiming();
        benchmark::DoNotOptimize(history.Undo());
    }
}

// 只选新链接 with a million links taken before (every other row's among them).
void BM_TickNew(benchmark::State& state) {
    tesmora::LinkList list;
    Fill(list);
    tesmora::ListHistory history(list);
    tesmora::TakenLinks taken;
    std::vector<std::string> links;
    for (std::size_t i = 0; i < Rows(); ++i) links.push_back(Link(i * 2, "x"));
    std::vector<std::string_view> views(links.begin(), links.end());
    taken.RememberAll(views);
    std::size_t fresh = 0;
    for (auto _ : state) {
        std::vector<std::uint64_t> bits((list.Count() + 63) / 64, 0);
        fresh = 0;
        for (std::size_t i = 0; i < list.Count(); ++i) {
            if (taken.Taken(list.Address(i))) continue;
            bits[i >> 6] |= std::uint64_t{1} << (i & 63);
            ++fresh;
        }
        history.SetTicks(bits);
        state.PauseTiming();
        history.Undo();
        state.ResumeTiming();
    }
    state.counters["record"] = static_cast<double>(taken.Count());
    state.counters["new"] = static_cast<double>(fresh);
}

// One link taken: the bytes it appends to the record (flushed to the disk).
void BM_RememberOneLink(benchmark::State& state) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("tesmora-bench-" + std::to_string(getpid())))
            .string();
    std::string error;
    auto taken = tesmora::TakenLinks::Open(folder, error);
    if (!taken) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::uint64_t start = taken->BytesWritten();
    std::size_t n = 0;
    for (auto _ : state) {
        const std::string link = Link(n++, "[www.example-movies.com]射雕英雄传第01集[超清版].rmvb");
        taken->Remember(link);
    }
    state.counters["bytes_per_link"] =
        static_cast<double>(taken->BytesWritten() - start) / static_cast<double>(n);
    taken.reset();
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_CountWildcard)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CountRegex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TickOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UndoTickOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TickOnlyAndUndo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RemoveDuplicates)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UndoRemoveDuplicates)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TickNew)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RememberOneLink)->Unit(benchmark::kMicrosecond)->Iterations(200);

BENCHMARK_MAIN();
