// The names' order on any bytes, as names: no crash, CompareNames a strict
// weak order on them (antisymmetric, transitive, equal names equal), and the
// sort of the list by name in passes over the keys the same as a plain stable
// sort by CompareNames, in both directions.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "list/LinkList.h"
#include "list/ListOrder.h"
#include "list/NameOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tesmora;
    // Names are the input's lines.
    std::vector<std::string> names(1);
    for (std::size_t i = 0; i < size && names.size() < 64; ++i) {
        if (data[i] == '\n') {
            names.emplace_back();
        } else {
            names.back() += static_cast<char>(data[i]);
        }
    }
    const std::size_t n = names.size();
    std::vector<int> c(n * n);
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) c[a * n + b] = CompareNames(names[a], names[b]);
    for (std::size_t a = 0; a < n; ++a) {
        if (c[a * n + a] != 0) __builtin_trap();
        for (std::size_t b = 0; b < n; ++b) {
            if (c[a * n + b] != -c[b * n + a]) __builtin_trap();
            if (names[a] == names[b] && c[a * n + b] != 0) __builtin_trap();
            for (std::size_t d = 0; d < n; ++d)
                if (c[a * n + b] <= 0 && c[b * n + d] <= 0 && c[a * n + d] > 0) __builtin_trap();
        }
    }
    LinkList list;
    for (std::size_t i = 0; i < n; ++i)
        list.AddLinkEntry(names[i], "qvod://1|" + std::to_string(i) + "|n|", "");
    for (const bool descending : {false, true}) {
        std::vector<std::uint32_t> expected(n);
        for (std::size_t i = 0; i < n; ++i) expected[i] = static_cast<std::uint32_t>(i);
        std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
            return descending ? c[a * n + b] > 0 : c[a * n + b] < 0;
        });
        if (SortOrder(list, SortColumn::Name, descending) != expected) __builtin_trap();
    }
    return 0;
}
