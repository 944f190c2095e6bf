// Picking rows by pattern in a list of Chinese names, as the 选择链接 window
// counts them after each key: the pattern compiled and every row's name (or
// address) matched, for wildcards and regular expressions, the trap of
// exponential backtracking among them; and one name of 8 MB. The rows are
// made here, TESMORA_BENCH_ROWS of them (a million by default;
// bench/pattern.sh sets it and sums up against the window's goals).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "list/LinkList.h"
#include "list/LinkPattern.h"

namespace {

std::size_t Rows() {
    const char* n = std::getenv("TESMORA_BENCH_ROWS");
    return n ? std::strtoul(n, nullptr, 10) : 1000000;
}

// Names such as "第123集 射雕英雄传 HD.mkv" and "神雕侠侣第45集[高清].rmvb",
// their links in the list's form.
const tesmora::LinkList& List() {
    static const tesmora::LinkList* list = [] {
        static const char* const kShows[] = {"某某剧",   "射雕英雄传", "神雕侠侣", "天龙八部",
                                             "笑傲江湖", "倚天屠龙记", "鹿鼎记"};
        static const char* const kQualities[] = {"HD", "SD", "高清", "1080P", "超清版"};
        static const char* const kTypes[] = {"mkv", "rmvb", "avi", "mp4"};
        auto* l = new tesmora::LinkList;
        const std::size_t rows = Rows();
        char name[128], link[256];
        for (std::size_t i = 0; i < rows; ++i) {
            const char* show = kShows[i % 7];
            const char* quality = kQualities[(i / 7) % 5];
            const char* type = kTypes[(i / 3) % 4];
            const unsigned episode = static_cast<unsigned>(i % 1000) + 1;
            if (i % 2)
                std::snprintf(name, sizeof name, "第%u集 %s %s.%s", episode, show, quality, type);
            else
                std::snprintf(name, sizeof name, "%s第%02u集[%s].%s", show, episode, quality, type);
            std::snprintf(link, sizeof link, "qvod://%zu|%040zX|%s|", 100000000 + i * 7919,
                          i * 2654435761u, name);
            l->AddLinkEntry(name, link, link);
        }
        return l;
    }();
    return *list;
}

// Compiling and counting, as one keystroke in the window costs.
void Count(benchmark::State& state, const char* pattern, tesmora::PatternKind kind, bool address) {
    const tesmora::LinkList& list = List();
    std::size_t picked = 0;
    for (auto _ : state) {
        tesmora::LinkPattern p = tesmora::LinkPattern::Compile(pattern, kind);
        if (p.Fault() != tesmora::PatternFault::kNone) {
            state.SkipWithError(p.FaultText().c_str());
            return;
        }
        picked = 0;
        for (std::size_t i = 0; i < list.Count(); ++i)
            picked += p.Matches(address ? list.Address(i) : list.Name(i));
        benchmark::DoNotOptimize(picked);
    }
    state.counters["rows"] = static_cast<double>(list.Count());
    state.counters["picked"] = static_cast<double>(picked);
}

using tesmora::PatternKind;
void BM_WildcardContains(benchmark::State& s) { Count(s, "HD", PatternKind::kWildcard, false); }
void BM_WildcardWhole(benchmark::State& s) { Count(s, "第1??集*", PatternKind::kWildcard, false); }
void BM_WildcardSeveral(benchmark::State& s) {
    Count(s, "*.mkv; *.avi ;*高清*", PatternKind::kWildcard, false);
}
void BM_WildcardStars(benchmark::State& s) {
    Count(s, "*射雕*第*集*.rmvb", PatternKind::kWildcard, false);
}
void BM_WildcardNone(benchmark::State& s) { Count(s, "*.wmv", PatternKind::kWildcard, false); }
void BM_WildcardAddress(benchmark::State& s) { Count(s, "*|*AB*|*", PatternKind::kWildcard, true); }
void BM_RegexLiteral(benchmark::State& s) { Count(s, "超清版", PatternKind::kRegex, false); }
void BM_RegexEpisode(benchmark::State& s) { Count(s, "第\\d{3}集", PatternKind::kRegex, false); }
void BM_RegexAlternatives(benchmark::State& s) {
    Count(s, "(射雕|神雕).*(HD|高清)\\W*\\.(mkv|rmvb)$", PatternKind::kRegex, false);
}
void BM_RegexAnchored(benchmark::State& s) {
    Count(s, "^第[1-3]\\d?集", PatternKind::kRegex, false);
}
void BM_RegexWordBoundary(benchmark::State& s) { Count(s, "\\bhd\\b", PatternKind::kRegex, false); }
void BM_RegexBacktrackingTrap(benchmark::State& s) {
    Count(s, "(.+)+\\.wmv$", PatternKind::kRegex, false);
}
void BM_RegexAddress(benchmark::State& s) {
    Count(s, "^qvod://\\d+\\|[0-9a-f]{40}\\|.*\\.mkv\\|$", PatternKind::kRegex, true);
}
BENCHMARK(BM_WildcardContains)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WildcardWhole)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WildcardSeveral)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WildcardStars)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WildcardNone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WildcardAddress)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegexLiteral)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegexEpisode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegexAlternatives)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegexAnchored)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegexWordBoundary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegexBacktrackingTrap)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegexAddress)->Unit(benchmark::kMillisecond)->Iterations(3);

// One name of 8 MB, no match in it, so that all of it is read: the worst a
// single row can cost. Its words in no order a DFA could settle into a few
// states for.
void LongName(benchmark::State& state, const char* pattern, PatternKind kind) {
    static const std::string name = [] {
        static const char* const kWords[] = {"某", "剧", " ", "HD", "abc", "第", "集", "1"};
        std::string n = "第1集 ";
        std::uint32_t seed = 12345;
        while (n.size() < (std::size_t{8} << 20)) {
            seed = seed * 1664525 + 1013904223;
            n += kWords[seed >> 29];
        }
        return n + "结局.mkv";
    }();
    for (auto _ : state) {
        tesmora::LinkPattern p = tesmora::LinkPattern::Compile(pattern, kind);
        benchmark::DoNotOptimize(p.Matches(name));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(name.size()) * state.iterations());
}
void BM_LongNameWildcard(benchmark::State& s) {
    LongName(s, "*某某剧*大结局*", PatternKind::kWildcard);
}
void BM_LongNameWildcardLong(benchmark::State& s) {
    LongName(s,
             "*某某剧 HD abc 某某剧 HD abc 某某剧 HD abc 某某剧 HD abc 某某剧 HD abc 某某剧 HD abc "
             "大结局*",
             PatternKind::kWildcard);
}
void BM_LongNameWildcardTail(benchmark::State& s) {
    LongName(s, "第*集*?结局", PatternKind::kWildcard);
}
void BM_LongNameRegex(benchmark::State& s) { LongName(s, "(某|剧|\\s)+x", PatternKind::kRegex); }
void BM_LongNameRegexTrap(benchmark::State& s) { LongName(s, "(a+)+$", PatternKind::kRegex); }
void BM_LongNameRegexManyStates(benchmark::State& s) {
    LongName(s, "[某剧](.){20}x", PatternKind::kRegex);
}
void BM_LongNameRegexManyMoreStates(benchmark::State& s) {
    LongName(s, "[某剧].{100}x", PatternKind::kRegex);
}
BENCHMARK(BM_LongNameWildcard)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongNameWildcardLong)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongNameWildcardTail)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongNameRegex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongNameRegexTrap)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongNameRegexManyStates)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongNameRegexManyMoreStates)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
