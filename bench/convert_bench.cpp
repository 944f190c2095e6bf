// Smart-import conversion over a large page source: full recognition (the
// three built-in templates, filtered, into the list model), each template on
// its own, and two worst cases for the searches and the name test.
//
//   convert_bench --make-page FILE [MB] [LINKS]   writes a generated page
//   TESMORA_BENCH_FILE=FILE convert_bench         runs the benchmarks
//
// bench/convert.sh makes a page of 64 MB with about 200,000 links and
// compares with grep -o on the same file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/list/LinkList.h"
#include "import/ModDown.h"
#include "platform/InputFile.h"
#include "platform/TextDecode.h"

namespace {

// A small deterministic generator, so every run measures the same page.
struct Lcg {
    std::uint64_t state;
    std::uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};

std::string Hash(Lcg& rng) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string h;
    for (int i = 0; i < 40; ++i) h.push_back(kHex[rng.Below(16)]);
    return h;
}

// Ordinary page text between the links: navigation, pictures, paragraphs in
// Chinese and English, ordinary addresses, scripts and styles.
const char* const kFiller[] = {
    "<div class=\"nav\"><a href=\"/index.html\">首页</a> | <a href=\"/list/2.html\">电影</a> | "
    "<a href=\"/list/3.html\">电视剧</a> | <a href=\"/list/4.html\">动漫</a></div>\r\n",
    "<p>本站所有资源均来自网络，仅供学习交流，请在下载后二十四小时内删除。如有侵权请联系我们。</"
    "p>\r\n",
    "<img src=\"http://img.example.com/pic/2011/0612.jpg\" alt=\"海报\" width=\"120\"/>\r\n",
    "<p>The quick brown fox jumps over the lazy dog; updated daily with new releases.</p>\r\n",
    "<a href=\"http://www.example.com/news/2011/0612.html\">最新公告：服务器维护通知</a>\r\n",
    "<script type=\"text/javascript\">var hits = 0; function count(){ hits += 1; "
    "document.getElementById('c').innerHTML = hits; }</script>\r\n",
    "<td class=\"info\">类型：动作 / 地区：美国 / 年份：2011 / 语言：英语</td>\r\n",
    "<span style=\"color:#666;font-size:12px\">更新时间：2011-06-12 20:15:33</span>\r\n",
};

bool MakePage(const char* path, std::size_t megabytes, std::size_t links) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const std::size_t target = megabytes << 20;
    Lcg rng{20110612};
    std::string page =
        "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>影视下载</title>\r\n"
        "<style>body{font:12px/1.5 宋体;color:#333}a:hover{color:red}</style></head><body>\r\n";
    std::size_t written = 0;
    const std::size_t fillerCount = sizeof kFiller / sizeof kFiller[0];
    // Filler after each link keeps the page on course for its size.
    const std::size_t perLink = target / (links ? links : 1);
    std::string lastQvod;
    for (std::size_t n = 0; n < links; ++n) {
        const std::string size = std::to_string(100000000 + rng.Below(900000000));
        const std::string hash = Hash(rng);
        const std::string id = std::to_string(n);
        switch (n % 3) {
            case 0:  // an address with a trailing slash in a list item
                page += "<li><a href=\"http://dl" + std::to_string(rng.Below(9)) + ".example.com/" +
                        size + "/" + hash + "/Movie." + id + ".rmvb/\" target=\"_blank\">电影" +
                        id + " 高清版</a></li>\r\n";
                break;
            case 1:  // one address per line in a pre block, no trailing slash
                page += "<pre>\r\nhttp://down.example.net/" + size + "/" + hash + "/剧集" + id +
                        ".avi\r\n</pre>\r\n";
                break;
            default: {  // a qvod link in the text; now and then one seen before
                const std::string link =
                    (n % 60 == 2 && !lastQvod.empty())
                        ? lastQvod
                        : "qvod://" + size + "|" + hash + "|Show_" + id + ".rmvb|";
                page += "<p>" + link + "</p>\r\n";
                lastQvod = link;
            }
        }
        while (written + page.size() < (n + 1) * perLink) {
            page += kFiller[rng.Below(static_cast<std::uint32_t>(fillerCount))];
        }
        if (page.size() >= (1u << 20)) {
            written += std::fwrite(page.data(), 1, page.size(), f);
            page.clear();
        }
    }
    while (written + page.size() < target) {
        page += kFiller[rng.Below(static_cast<std::uint32_t>(fillerCount))];
    }
    page += "</body></html>\r\n";
    written += std::fwrite(page.data(), 1, page.size(), f);
    return std::fclose(f) == 0;
}

const std::string& Page() {
    static const std::string page = [] {
        const char* path = std::getenv("TESMORA_BENCH_FILE");
        std::string bytes;
        if (!path || !tesmora::ReadFileBytes(path, bytes)) return std::string();
        return tesmora::DecodeText(bytes);
    }();
    return page;
}

void SetCounters(benchmark::State& state, std::size_t bytes, std::size_t entries) {
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["page_MB"] = static_cast<double>(bytes) / 1e6;
}

// What 全智能识别 does after the file is in the text box.
void BM_FullRecognition(benchmark::State& state) {
    const std::string& page = Page();
    if (page.empty()) return state.SkipWithError("set TESMORA_BENCH_FILE to a page (--make-page)");
    std::size_t entries = 0;
    for (auto _ : state) {
        tesmora::LinkList list;
        list.ClearLinkList();
        tesmora::ConvertByBuiltInTemplates(page, list);
        entries = list.Count();
    }
    SetCounters(state, page.size(), entries);
}
BENCHMARK(BM_FullRecognition)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same with reading and decoding the file, as tesmora-cli convert --smart.
void BM_ReadDecodeAndFullRecognition(benchmark::State& state) {
    const char* path = std::getenv("TESMORA_BENCH_FILE");
    if (!path) return state.SkipWithError("set TESMORA_BENCH_FILE");
    std::size_t entries = 0, bytes = 0;
    for (auto _ : state) {
        const std::string page = tesmora::ReadWholeFile(path);
        tesmora::LinkList list;
        list.ClearLinkList();
        tesmora::ConvertByBuiltInTemplates(page, list);
        entries = list.Count();
        bytes = page.size();
    }
    SetCounters(state, bytes, entries);
}
BENCHMARK(BM_ReadDecodeAndFullRecognition)->Unit(benchmark::kMillisecond)->MinTime(2);

// One built-in template at a time, filter off, for the comparison with grep -o.
void BM_OneTemplate(benchmark::State& state) {
    const std::string& page = Page();
    if (page.empty()) return state.SkipWithError("set TESMORA_BENCH_FILE");
    const auto templ = tesmora::kBuiltInTemplates[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(templ));
    std::size_t entries = 0;
    for (auto _ : state) {
        tesmora::LinkList list;
        tesmora::ConvertByTemplate(templ, page, 0, list);
        entries = list.Count();
    }
    SetCounters(state, page.size(), entries);
}
BENCHMARK(BM_OneTemplate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1);

// Worst case for a search that checks every place where a byte fits: the
// page is made of the literal's rarest byte, and the literal almost matches
// at every position.
void BM_AlmostMatchingLiteral(benchmark::State& state) {
    const std::string text(std::size_t{64} << 20, 'q');
    const std::string templ = std::string(31, 'q') + "a[A]c";
    std::size_t entries = 0;
    for (auto _ : state) {
        tesmora::LinkList list;
        tesmora::ConvertByTemplate(templ, text, 0, list);
        entries = list.Count();
    }
    SetCounters(state, text.size(), entries);
}
BENCHMARK(BM_AlmostMatchingLiteral)->Unit(benchmark::kMillisecond);

// Worst case for the name test: the last placeholder captures the whole page.
void BM_WholePageCapture(benchmark::State& state) {
    const std::string text = "qvod://1|0123456789|" + std::string(std::size_t{64} << 20, 'x');
    std::size_t entries = 0;
    for (auto _ : state) {
        tesmora::LinkList list;
        tesmora::ConvertByTemplate("qvod://[A]|[B]|[C]", text, 1, list);
        entries = list.Count();
    }
    SetCounters(state, text.size(), entries);
}
BENCHMARK(BM_WholePageCapture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--make-page") == 0) {
        const std::size_t mb = argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 64;
        const std::size_t links = argc >= 5 ? std::strtoul(argv[4], nullptr, 10) : 200000;
        if (!MakePage(argv[2], mb, links)) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
