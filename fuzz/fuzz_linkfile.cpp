// The link-file reader, read in tiny pieces, must give exactly the links of
// the whole text decoded at once and split by the reference rule (address,
// name, and whether the line holds a control byte or a backslash), and never
// crash or hang on any bytes.
#include "fuzz_linkfile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "list/LinkFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 13;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;

    // Address, name, plain.
    using Link = std::tuple<std::string, std::string, bool>;
    std::vector<Link> expected;
    tesmora::ForEachLine(tesmora::DecodeText(std::string_view(text, n), 936),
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
