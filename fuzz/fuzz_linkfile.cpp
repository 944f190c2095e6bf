// The link-file reader, read in tiny pieces, must give exactly the links of
// the whole text decoded at once and split by the reference rule, and never
// crash or hang on any bytes.
#include "fuzz_linkfile.h"

#include <cstdint>
#include <string>
#include <vector>

#include "list/LinkFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 13;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;

    std::vector<std::string> expected;
    tesmora::ForEachLine(tesmora::DecodeText(std::string_view(text, n), 936),
                         [&](std::string_view line) {
                             std::string_view name;
                             if (tesmora::ParseLinkLine(line, name)) expected.emplace_back(line);
                         });

    tesmora::LinkFileReader reader(piece);
    if (!reader.Open(FuzzScratchFile(text, n), 936)) __builtin_trap();
    std::vector<std::string> got;
    for (auto step = reader.Next(); step != tesmora::LinkFileReader::Step::End;
         step = reader.Next()) {
        if (step == tesmora::LinkFileReader::Step::Link) got.emplace_back(reader.Address());
    }
    if (got != expected) __builtin_trap();
    return 0;
}
