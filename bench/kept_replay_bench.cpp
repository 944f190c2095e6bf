// Reading a kept list back, the core alone: a compacted file of a million
// rows (Chinese names with episode numbers) against the link-file import of
// the same rows into a list (the replay also with the scalar searches), and
// files that a long session of changes leaves before it is compacted: one
// row removed and put back 16,000 times on a 10-row list (Del and Ctrl+Z),
// and 30,000 rows removed one at a time.
//
//   kept_replay_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "keep/KeptFormat.h"
#include "list/LinkFile.h"
#include "list/LinkList.h"
#include "text/ByteScan.h"

namespace {

using tesmora::LinkList;

std::string Link(std::size_t i) {
    const char* names[] = {"电影", "纪录片", "动画", "我的连续剧"};
    const std::string name = std::string("[www.example-movies.com]") + names[i % 4] + "第" +
                             std::to_string(i % 500 + 1) + "集高清版.rmvb";
    char hash[41];
    for (int k = 0; k < 40; ++k) hash[k] = "0123456789ABCDEF"[(i * 7919 + k * 104729) % 16];
    hash[40] = 0;
    return "qvod://" + std::to_string(100000000 + i * 37) + "|" + hash + std::to_string(i) + "|" +
           name + "|";
}

const std::vector<std::string>& Links() {
    static const std::vector<std::string> links = [] {
        std::vector<std::string> v;
        for (std::size_t i = 0; i < 1000000; ++i) v.push_back(Link(i));
        return v;
    }();
    return links;
}

// The list as the window holds it after an import: name from the address,
// the address its own key.
void Fill(LinkList& list, std::size_t rows) {
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string& a = Links()[i];
        const std::size_t bar = a.rfind('|', a.size() - 2);
        list.AddLinkEntry(std::string_view(a).substr(bar + 1, a.size() - bar - 2), a, a);
    }
}

std::string Compacted(std::size_t rows) {
    LinkList list;
    Fill(list, rows);
    std::string bytes;
    tesmora::kept::AppendHeader(bytes);
    for (std::size_t i = 0; i < list.Count(); ++i) tesmora::kept::AppendRow(bytes, list, i);
    return bytes;
}

void Replay(benchmark::State& state, const std::string& bytes, std::size_t rows) {
    for (auto _ : state) {
        LinkList list;
        tesmora::kept::Replayer replayer(list);
        for (std::size_t at = 0; at < bytes.size(); at += std::size_t{1} << 20)
            replayer.Feed(std::string_view(bytes).substr(at, std::size_t{1} << 20));
        replayer.Finish();
        if (list.Count() != rows) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(list.Count());
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

const std::string& CompactedMillion() {
    static const std::string bytes = Compacted(1000000);
    return bytes;
}

void BM_ReplayCompactedMillion(benchmark::State& state) {
    Replay(state, CompactedMillion(), 1000000);
}
BENCHMARK(BM_ReplayCompactedMillion)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same with the scalar searches a 32-bit processor without SSE2 takes.
void BM_ReplayCompactedMillion_Scalar(benchmark::State& state) {
    tesmora::ForceScalarByteScan(true);
    Replay(state, CompactedMillion(), 1000000);
    tesmora::ForceScalarByteScan(false);
}
BENCHMARK(BM_ReplayCompactedMillion_Scalar)->Unit(benchmark::kMillisecond)->MinTime(2);

// What the window's import of the same rows costs in the core: the link
// file read from memory into a list, the name from the address, the address
// its own key.
class MemorySource : public tesmora::LinkFileSource {
  public:
    explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

  private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

void BM_ImportMillion(benchmark::State& state) {
    static const std::string file = [] {
        std::string f;
        for (const auto& link : Links()) f += link + "\r\n";
        return f;
    }();
    for (auto _ : state) {
        LinkList list;
        tesmora::LinkFileReader reader;
        reader.Open(std::make_unique<MemorySource>(file), 936);
        for (;;) {
            const auto step = reader.Next();
            if (step == tesmora::LinkFileReader::Step::End) break;
            if (step == tesmora::LinkFileReader::Step::Link)
                list.AddLinkEntry(reader.Name(), reader.Address(), reader.Address());
        }
        if (list.Count() != Links().size()) state.SkipWithError("rows lost");
    }
}
BENCHMARK(BM_ImportMillion)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ReplayRemovedAndPutBack16000Times(benchmark::State& state) {
    static const std::string bytes = [] {
        LinkList list;
        Fill(list, 10);
        std::string b;
        tesmora::kept::AppendHeader(b);
        for (std::size_t i = 0; i < list.Count(); ++i) tesmora::kept::AppendRow(b, list, i);
        for (int cycle = 0; cycle < 16000; ++cycle) {
            const std::size_t at = static_cast<std::size_t>(cycle) % 10;
            tesmora::kept::AppendRemove(b, {static_cast<std::uint32_t>(at)});
            tesmora::kept::AppendInsert(b, list, at);
        }
        return b;
    }();
    Replay(state, bytes, 10);
}
BENCHMARK(BM_ReplayRemovedAndPutBack16000Times)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_ReplayThirtyThousandRemovals(benchmark::State& state) {
    static const std::string bytes = [] {
        std::string b = Compacted(30000);
        for (std::uint32_t left = 30000; left > 0; --left)
            tesmora::kept::AppendRemove(b, {left / 2});
        return b;
    }();
    Replay(state, bytes, 0);
}
BENCHMARK(BM_ReplayThirtyThousandRemovals)->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace

BENCHMARK_MAIN();
