// Reading a link file into the list model, end to end: decoding, line
// splitting, parsing and storing. The file is named by TESMORA_BENCH_FILE
// (bench/linkfile.sh makes one of a million lines and compares with grep).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "list/LinkFile.h"
#include "list/LinkList.h"

namespace {

std::string FilePath() {
    const char* p = std::getenv("TESMORA_BENCH_FILE");
    return p ? p : "";
}

void BM_ReadLinkFileIntoModel(benchmark::State& state) {
    const std::string path = FilePath();
    std::size_t rows = 0, model = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        tesmora::LinkList list;
        tesmora::LinkFileReader reader;
        if (!reader.Open(path)) {
            state.SkipWithError("cannot open TESMORA_BENCH_FILE");
            return;
        }
        list.ClearLinkList();
        for (;;) {
            const auto step = reader.Next();
            if (step == tesmora::LinkFileReader::Step::End) break;
            if (step == tesmora::LinkFileReader::Step::Link)
                list.AddLinkEntry(reader.Name(), reader.Address(), {});
        }
        rows = list.Count();
        model = list.MemoryUsage();
        bytes = reader.BytesRead();
        benchmark::DoNotOptimize(list.Count());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["model_MB"] = static_cast<double>(model) / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1e3;
}
BENCHMARK(BM_ReadLinkFileIntoModel)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
