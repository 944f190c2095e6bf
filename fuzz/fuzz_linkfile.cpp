// The link-file reader, read in tiny pieces, must give exactly the links of
// the whole text decoded by the reference rules (the encoding decided on the
// whole text; each line decoded on its own, in the other encoding where the
// chosen one garbles it and the other reads it whole) and split by the
// reference rule (address, name, and whether the line holds a control byte or
// a backslash), with either line search (SSE2 or scalar), and never crash or
// hang on any bytes.
#include "fuzz_linkfile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "list/LinkFile.h"
#include "text/ByteScan.h"

namespace {

// The text of a link file as a line-by-line reading gives it, decoded one
// line at a time by fresh decoders.
std::string ReferenceLinkText(std::string_view bytes, unsigned codepage) {
    tesmora::TextEncoding encoding = tesmora::TextEncoding::Utf8;
    const std::size_t mark = tesmora::DetectBom(bytes, encoding);
    if (mark == 0) {
        tesmora::EncodingSniffer sniffer(codepage);
        sniffer.Feed(bytes.data(), bytes.size());
        encoding = sniffer.Finish();
    }
    bytes.remove_prefix(mark);
    static const auto page = tesmora::CodePage::Open(codepage);
    std::string out;
    if (encoding != tesmora::TextEncoding::Utf8 && encoding != tesmora::TextEncoding::Ansi) {
        tesmora::TextDecoder d(encoding, nullptr);
        d.Feed(bytes.data(), bytes.size(), out);
        d.Finish(out);
        return out;
    }
    const auto read = [&](tesmora::TextEncoding e, std::string_view line, std::string& text) {
        tesmora::TextDecoder d(e, e == tesmora::TextEncoding::Ansi ? page.get() : nullptr);
        d.Feed(line.data(), line.size(), text);
        d.Finish(text);
        return std::make_pair(d.Undecoded(), d.BarTrails());
    };
    const tesmora::TextEncoding other = encoding == tesmora::TextEncoding::Utf8
                                            ? tesmora::TextEncoding::Ansi
                                            : tesmora::TextEncoding::Utf8;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        const std::string_view line = bytes.substr(start, end - start);
        std::string chosen, second;
        const auto [undecoded, bars] = read(encoding, line, chosen);
        const bool doubtful =
            undecoded > 0 || (encoding == tesmora::TextEncoding::Ansi && bars > 0);
        out += doubtful && page && read(other, line, second).first == 0 ? second : chosen;
        start = end;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 13;
    // Half the inputs with the scalar line search of a processor without SSE2.
    tesmora::ForceScalarByteScan(data[0] >= 0x80);
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;

    // Address, name, plain.
    using Link = std::tuple<std::string, std::string, bool>;
    std::vector<Link> expected;
    tesmora::ForEachLine(ReferenceLinkText(std::string_view(text, n), 936),
                         [&](std::string_view line) {
                             std::string_view name;
                             if (!tesmora::ParseLinkLine(line, name)) return;
                             const bool plain = std::none_of(line.begin(), line.end(), [](char c) {
                                 return static_cast<unsigned char>(c) < 0x20 || c == '\\';
                             });
                             expected.emplace_back(line, name, plain);
                         });

    tesmora::LinkFileReader reader(piece);
    if (!reader.Open(FuzzScratchFile(text, n), 936)) __builtin_trap();
    std::vector<Link> got;
    for (auto step = reader.Next(); step != tesmora::LinkFileReader::Step::End;
         step = reader.Next()) {
        if (step == tesmora::LinkFileReader::Step::Link)
            got.emplace_back(reader.Address(), reader.Name(), reader.Plain());
    }
    if (got != expected) __builtin_trap();
    return 0;
}
