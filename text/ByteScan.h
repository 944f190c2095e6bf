// Finding the bytes a printed field may have to escape, sixteen at a time
// where the processor has SSE2. Inline: the spans are a line or a field long,
// where a call costs as much as the search.
#pragma once

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tesmora {

#ifdef __SSE2__
// A bit for each of the sixteen bytes of v that is a control byte (below
// 0x20) or a backslash: the bytes that may need escaping where one line
// holds one row. max(v, 0x1F) == 0x1F exactly for the bytes 0 to 0x1F.
inline unsigned ControlOrBackslash(__m128i v) {
    const __m128i ceiling = _mm_set1_epi8(0x1F), slash = _mm_set1_epi8('\\');
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, ceiling), ceiling), _mm_cmpeq_epi8(v, slash))));
}
#endif

// Index of the first control byte or backslash in p[0, n), or n.
inline std::size_t FindControlOrBackslash(const char* p, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
        const unsigned mask =
            ControlOrBackslash(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    if (i < n && n >= 16) {
        // The last bytes: the sixteen that end the span, less those seen.
        const unsigned mask =
            ControlOrBackslash(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16))) >>
            (i - (n - 16));
        return mask ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : n;
    }
#endif
    for (; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if (b < 0x20 || b == '\\') return i;
    }
    return n;
}

}  // namespace tesmora
