// Smart-import conversion over a large page source: decoding, full
// recognition (the three built-in templates, filtered, into the list model),
// each template on its own, and two worst cases for the searches and the name
// test.
//
//   convert_bench --make-page FILE [MB] [LINKS] [ascii|zh]   writes a page
//   convert_bench --make-text FILE [MB]                     writes Chinese prose
//   convert_bench --decode FILE [CODEPAGE]                  decoding figures
//   convert_bench --search FILE                             search figures
//   TESMORA_BENCH_FILE=FILE convert_bench                   Google Benchmark runs
//
// Pages and prose are written in UTF-8; bench/convert.sh turns them into GBK
// with iconv and compares with grep -o and iconv on the same files.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "import/ModDown.h"
#include "list/LinkList.h"
#include "text/InputFile.h"
#include "text/TextDecode.h"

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

// Common characters of Chinese prose (all of them in GB2312), for the text
// of a Chinese site between its links.
constexpr std::string_view kHanzi =
    "的一是不了人我在有他这为之大来以个中上们到说国和地也子时道出而要于就下得可你年生自会那后能"
    "对着事其里所去行过家十用发天如然作方成者多日都三小军二无同么经法当起与好看学进种将还分此心前"
    "面又定见只主没公从知使全已并性最但因很本机开些高意现动问外正力被头表它实老加部点月情次体战理"
    "手由再候路果向义民几长期给间电影片剧场集载资源网站更新今免费观完整版线播放导演地区类型份语言"
    "简介故事讲述一位年轻女孩城市生活爱情友谊梦想之间选择";

void AppendHanzi(Lcg& rng, std::size_t count, std::string& out) {
    const std::size_t chars = kHanzi.size() / 3;
    for (std::size_t i = 0; i < count; ++i)
        out.append(kHanzi.substr(3 * rng.Below(static_cast<std::uint32_t>(chars)), 3));
}

// Clauses of 4 to 15 characters with Chinese punctuation, ending a sentence.
void AppendSentence(Lcg& rng, std::string& out) {
    const std::uint32_t clauses = 1 + rng.Below(3);
    for (std::uint32_t c = 0; c < clauses; ++c) {
        AppendHanzi(rng, 4 + rng.Below(12), out);
        out +=
            c + 1 < clauses ? (rng.Below(4) == 0 ? "、" : "，") : (rng.Below(5) == 0 ? "！" : "。");
    }
}

// The page of a Chinese download site: every gap between two links holds
// Chinese prose, titles and link texts besides the markup.
void AppendChineseNoise(Lcg& rng, std::string& out) {
    switch (rng.Below(6)) {
        case 0:
            out += "<p>";
            for (std::uint32_t s = 1 + rng.Below(3); s > 0; --s) AppendSentence(rng, out);
            out += "</p>\r\n";
            break;
        case 1:
            out += "<li><a href=\"/html/2011/0612/" + std::to_string(rng.Below(99999)) +
                   ".html\" title=\"";
            AppendHanzi(rng, 4 + rng.Below(6), out);
            out += "\">";
            AppendHanzi(rng, 4 + rng.Below(6), out);
            out += "</a><span>2011-06-12</span></li>\r\n";
            break;
        case 2:
            out += "<div class=\"intro\"><b>剧情简介：</b>";
            AppendSentence(rng, out);
            out += "</div>\r\n";
            break;
        case 3:
            out += "<td>导演：";
            AppendHanzi(rng, 3, out);
            out += " 主演：";
            AppendHanzi(rng, 3, out);
            out += "、";
            AppendHanzi(rng, 2, out);
            out += "</td>\r\n";
            break;
        default:
            out += kFiller[rng.Below(sizeof kFiller / sizeof kFiller[0])];
    }
}

// Bytes the text takes in GBK: every non-ASCII character of these pages is a
// three-byte UTF-8 sequence and a two-byte GBK one.
std::size_t GbkSize(std::string_view utf8) {
    std::size_t leads = 0;
    for (unsigned char c : utf8) leads += c >= 0xE0;
    return utf8.size() - leads;
}

// ascii: the size is that of the UTF-8 page; zh: that of its GBK form.
bool MakePage(const char* path, std::size_t megabytes, std::size_t links, bool chinese) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const std::size_t target = megabytes << 20;
    Lcg rng{20110612};
    std::string page =
        "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>影视下载</title>\r\n"
        "<style>body{font:12px/1.5 宋体;color:#333}a:hover{color:red}</style></head><body>\r\n";
    std::size_t written = 0;  // in the measure of the target
    auto measure = [&](std::string_view s) { return chinese ? GbkSize(s) : s.size(); };
    std::size_t pending = measure(page);
    const std::size_t fillerCount = sizeof kFiller / sizeof kFiller[0];
    // Filler after each link keeps the page on course for its size.
    const std::size_t perLink = target / (links ? links : 1);
    std::string lastQvod;
    for (std::size_t n = 0; n < links; ++n) {
        const std::string size = std::to_string(100000000 + rng.Below(900000000));
        const std::string hash = Hash(rng);
        const std::string id = std::to_string(n);
        std::string piece;
        switch (n % 3) {
            case 0:  // an address with a trailing slash in a list item
                piece = "<li><a href=\"http://dl" + std::to_string(rng.Below(9)) + ".example.com/" +
                        size + "/" + hash + "/Movie." + id + ".rmvb/\" target=\"_blank\">电影" +
                        id + " 高清版</a></li>\r\n";
                break;
            case 1:  // one address per line in a pre block, no trailing slash
                piece = "<pre>\r\nhttp://down.example.net/" + size + "/" + hash + "/剧集" + id +
                        ".avi\r\n</pre>\r\n";
                break;
            default: {  // a qvod link in the text; now and then one seen before
                const std::string link =
                    (n % 60 == 2 && !lastQvod.empty())
                        ? lastQvod
                        : "qvod://" + size + "|" + hash + "|Show_" + id + ".rmvb|";
                piece = "<p>" + link + "</p>\r\n";
                lastQvod = link;
            }
        }
        for (;;) {
            page += piece;
            pending += measure(piece);
            if (written + pending >= (n + 1) * perLink) break;
            piece.clear();
            if (chinese) {
                AppendChineseNoise(rng, piece);
            } else {
                piece = kFiller[rng.Below(static_cast<std::uint32_t>(fillerCount))];
            }
        }
        if (page.size() >= (1u << 20)) {
            if (std::fwrite(page.data(), 1, page.size(), f) != page.size()) break;
            written += pending;
            pending = 0;
            page.clear();
        }
    }
    while (written + pending < target) {
        std::string piece;
        if (chinese) {
            AppendChineseNoise(rng, piece);
        } else {
            piece = kFiller[rng.Below(static_cast<std::uint32_t>(fillerCount))];
        }
        page += piece;
        pending += measure(piece);
    }
    page += "</body></html>\r\n";
    std::fwrite(page.data(), 1, page.size(), f);
    return std::fclose(f) == 0;
}

// Dense Chinese prose: paragraphs of sentences, one per line.
bool MakeText(const char* path, std::size_t megabytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const std::size_t target = megabytes << 20;
    Lcg rng{19491001};
    std::size_t written = 0;
    std::string text;
    while (written < target) {
        text.clear();
        text += "　　";
        for (std::uint32_t s = 2 + rng.Below(5); s > 0; --s) AppendSentence(rng, text);
        text += "\r\n";
        written += GbkSize(text);
        std::fwrite(text.data(), 1, text.size(), f);
    }
    return std::fclose(f) == 0;
}

using Clock = std::chrono::steady_clock;

template <typename F>
double BestMs(int rounds, F f) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto a = Clock::now();
        f();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
        if (ms < best) best = ms;
    }
    return best;
}

// Decoding a file already in memory, as the text box and the converter see it.
int DecodeFigures(const char* path, unsigned codepage) {
    std::string bytes;
    if (!tesmora::ReadFileBytes(path, bytes)) return 1;
    std::size_t out = 0;
    const double ms = BestMs(5, [&] { out = tesmora::DecodeText(bytes, codepage).size(); });
    std::printf("decode %.1f ms %.0f MB/s %zu bytes in %zu bytes out\n", ms,
                static_cast<double>(bytes.size()) / 1e3 / ms, bytes.size(), out);
    return 0;
}

std::size_t CountSlashes(std::string_view text) {
    std::size_t count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '/', static_cast<std::size_t>(end - p))))) {
        ++count;
        ++p;
    }
    return count;
}

// The three passes of full recognition against one memchr count of "/" over
// the same decoded text: the engine's own work (searches, records, filters)
// handing the links to a counter, and the same into the list model, as
// 全智能识别 does (the list adds its key index and its copies).
int SearchFigures(const char* path) {
    const std::string text = tesmora::ReadWholeFile(path);
    if (text.empty()) return 1;
    std::size_t slashes = 0, records = 0, entries = 0;
    const double memchrMs = BestMs(5, [&] { slashes = CountSlashes(text); });
    const double engineMs = BestMs(5, [&] {
        records = 0;
        tesmora::ConvertByBuiltInTemplates(text, [&](std::string_view, std::string_view) {
            ++records;
            return true;
        });
    });
    const double listMs = BestMs(5, [&] {
        tesmora::LinkList list;
        list.ClearLinkList();
        tesmora::ConvertByBuiltInTemplates(text, list);
        entries = list.Count();
    });
    std::printf(
        "memchr %.1f ms %zu slashes engine %.1f ms %zu records list %.1f ms %zu entries text %zu "
        "bytes\n",
        memchrMs, slashes, engineMs, records, listMs, entries, text.size());
    return 0;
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

// Decoding the page's bytes as a whole-file read does.
void BM_Decode(benchmark::State& state) {
    const char* path = std::getenv("TESMORA_BENCH_FILE");
    std::string bytes;
    if (!path || !tesmora::ReadFileBytes(path, bytes))
        return state.SkipWithError("set TESMORA_BENCH_FILE");
    for (auto _ : state) benchmark::DoNotOptimize(tesmora::DecodeText(bytes));
    SetCounters(state, bytes.size(), 0);
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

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

// The same with reading and decoding the file, as tesmora-cli convert --full.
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

std::size_t Arg(int argc, char** argv, int i, std::size_t fallback) {
    return argc > i ? std::strtoul(argv[i], nullptr, 10) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--make-page") == 0) {
        const bool chinese = argc >= 6 && std::strcmp(argv[5], "zh") == 0;
        if (!MakePage(argv[2], Arg(argc, argv, 3, 64), Arg(argc, argv, 4, 200000), chinese)) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--make-text") == 0) {
        if (!MakeText(argv[2], Arg(argc, argv, 3, 16))) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--decode") == 0) {
        return DecodeFigures(argv[2],
                             static_cast<unsigned>(Arg(argc, argv, 3, tesmora::kSystemCodePage)));
    }
    if (argc >= 3 && std::strcmp(argv[1], "--search") == 0) return SearchFigures(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
