// The ANSI decoding as it was done one character at a time before the
// decoder went by blocks and tables. The fast decoder must give the same
// bytes: the decoder's tests and its fuzz target compare with this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/TextDecode.h"

namespace tesmora {

inline std::string ReferenceAnsi(std::string_view bytes, CodePage* page) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            i += 1;
        } else if (!page) {
            AppendUtf8(0xFFFD, out);
            i += 1;
        } else if (page->IsLead(c)) {
            const std::uint16_t u = i + 1 < n ? page->Pair(c, p[i + 1]) : 0xFFFF;
            AppendUtf8(u == 0xFFFF ? 0xFFFD : u, out);
            i += u == 0xFFFF ? 1 : 2;
        } else {
            const std::uint16_t u = page->Single(c);
            AppendUtf8(u == 0xFFFF ? 0xFFFD : u, out);
            i += 1;
        }
    }
    return out;
}

}  // namespace tesmora
