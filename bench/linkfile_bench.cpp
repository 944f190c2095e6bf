// Reading a link file into the list model, end to end: decoding, line
// splitting, parsing and storing; the reader alone, where the line search is
// a larger share; and the escape search of the printed rows. Each with the
// SSE2 searches and with the scalar ones (_Scalar), which the 32-bit build
// takes on a processor without SSE2. The file is named by TESMORA_BENCH_FILE
// (bench/linkfile.sh makes one of a million lines and compares with grep).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "list/LinkFile.h"
#include "list/LinkList.h"
#include "text/ByteScan.h"

namespace {

std::string FilePath() {
    const char* p = std::getenv("TESMORA_BENCH_FILE");
    return p ? p : "";
}

// The reader filling the list (fill) or only counting the links it finds,
// with the line search the processor allows (SSE2), or with the scalar one a
// processor without SSE2 takes.
void ReadLinkFile(benchmark::State& state, bool scalar, bool fill) {
    tesmora::ForceScalarByteScan(scalar);
    const std::string path = FilePath();
    std::size_t rows = 0, model = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        rows = 0;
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
            if (step == tesmora::LinkFileReader::Step::Link) {
                if (fill)
                    list.AddLinkEntry(reader.Name(), reader.Address(), {});
                else
                    ++rows;
            }
        }
        if (fill) rows = list.Count();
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
    tesmora::ForceScalarByteScan(false);
}
void BM_ReadLinkFileIntoModel(benchmark::State& state) { ReadLinkFile(state, false, true); }
void BM_ReadLinkFileIntoModel_Scalar(benchmark::State& state) { ReadLinkFile(state, true, true); }
void BM_ReadLinkFile(benchmark::State& state) { ReadLinkFile(state, false, false); }
void BM_ReadLinkFile_Scalar(benchmark::State& state) { ReadLinkFile(state, true, false); }
BENCHMARK(BM_ReadLinkFileIntoModel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadLinkFileIntoModel_Scalar)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadLinkFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadLinkFile_Scalar)->Unit(benchmark::kMillisecond)->Iterations(3);

// The escape search tesmora-cli runs over every name and address it prints,
// over each line of the file, both ways.
void EscapeSearch(benchmark::State& state, bool scalar) {
    std::ifstream in(FilePath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) {
        state.SkipWithError("cannot read TESMORA_BENCH_FILE");
        return;
    }
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Without the line's own CR, as the cli hands over its fields.
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.emplace_back(text.data() + start, stop - start);
        start = end + 1;
    }
    tesmora::ForceScalarByteScan(scalar);
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const auto line : lines)
            found += tesmora::FindControlOrBackslash(line.data(), line.size()) < line.size();
        benchmark::DoNotOptimize(found);
    }
    tesmora::ForceScalarByteScan(false);
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}
void BM_EscapeSearch(benchmark::State& state) { EscapeSearch(state, false); }
void BM_EscapeSearch_Scalar(benchmark::State& state) { EscapeSearch(state, true); }
BENCHMARK(BM_EscapeSearch)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EscapeSearch_Scalar)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
