// Finding the bytes a printed field may have to escape, sixteen at a time
// where the processor has SSE2. Inline: the spans are a line or a field long,
// where a call costs as much as the search.
//
// The 32-bit build is compiled for any i686 processor, so SSE2 may be missing
// there: its SSE2 loops are compiled for SSE2 alone (TESMORA_SSE2_TARGET) and
// run only where the processor says it has it (cpuid, asked once); the
// scalar loops do the same work everywhere else. The x86_64 build always has
// SSE2. The tests run both paths on every build (ForceScalarByteScan).
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define TESMORA_HAVE_SSE2_CODE 1
#include <emmintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif
#endif

#if defined(__GNUC__) || defined(__clang__)
#define TESMORA_SSE2_TARGET __attribute__((target("sse2")))
#else
#define TESMORA_SSE2_TARGET
#endif

namespace tesmora {

namespace bytescan_detail {
inline std::atomic<bool> forceScalar{false};
}

// Whether the processor running this has SSE2: known when the build assumes
// it, else asked of the processor once.
inline bool ProcessorHasSse2() {
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    return true;
#elif defined(TESMORA_HAVE_SSE2_CODE) && (defined(__GNUC__) || defined(__clang__))
    static const bool has = [] {
        __builtin_cpu_init();  // the answer may be wanted before libgcc's own constructor ran
        return __builtin_cpu_supports("sse2") != 0;
    }();
    return has;
#elif defined(TESMORA_HAVE_SSE2_CODE)
    static const bool has = [] {
        int r[4];
        __cpuid(r, 1);
        return ((r[3] >> 26) & 1) != 0;  // EDX bit 26: SSE2
    }();
    return has;
#else
    return false;
#endif
}

// For the tests and the benchmarks only: the scalar loops even where the
// processor has SSE2, so that the path a processor without it takes is
// checked, and timed, on every machine.
inline void ForceScalarByteScan(bool on) {
    bytescan_detail::forceScalar.store(on, std::memory_order_relaxed);
}

// Whether the searches take their SSE2 loops.
inline bool UseSse2ByteScan() {
#ifdef TESMORA_HAVE_SSE2_CODE
    return ProcessorHasSse2() && !bytescan_detail::forceScalar.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// Whether byte b may need escaping where one line holds one row: a control
// byte (below 0x20) or a backslash.
inline bool IsControlOrBackslash(unsigned char b) { return b < 0x20 || b == '\\'; }

#ifdef TESMORA_HAVE_SSE2_CODE
// A bit for each of the sixteen bytes of v that is a control byte or a
// backslash. max(v, 0x1F) == 0x1F exactly for the bytes 0 to 0x1F.
TESMORA_SSE2_TARGET inline unsigned ControlOrBackslash(__m128i v) {
    const __m128i ceiling = _mm_set1_epi8(0x1F), slash = _mm_set1_epi8('\\');
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, ceiling), ceiling), _mm_cmpeq_epi8(v, slash))));
}

// FindControlOrBackslash's SSE2 loop; only where the processor has SSE2.
TESMORA_SSE2_TARGET inline std::size_t FindControlOrBackslashSse2(const char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const unsigned mask =
            ControlOrBackslash(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        if (mask) return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
    if (i < n && n >= 16) {
        // The last bytes: the sixteen that end the span, less those seen.
        const unsigned mask =
            ControlOrBackslash(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16))) >>
            (i - (n - 16));
        return mask ? i + static_cast<std::size_t>(std::countr_zero(mask)) : n;
    }
    for (; i < n; ++i)
        if (IsControlOrBackslash(static_cast<unsigned char>(p[i]))) return i;
    return n;
}
#endif

// The scalar loops look at eight bytes at a time in a 64-bit word, its lowest
// byte the first in memory whatever the machine's byte order.
inline std::uint64_t LoadWord(const char* p) {
    std::uint64_t w;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, p, 8);
    } else {
        w = 0;
        for (int k = 7; k >= 0; --k) w = w << 8 | static_cast<unsigned char>(p[k]);
    }
    return w;
}

// The top bit of each byte of w set where that byte is a control byte (below
// 0x20) or one of Bytes (each below 0x80). A byte below 0x20 borrows in
// w - 0x20 in every byte, a byte equal to b (0 in w ^ b) in w ^ b - 1 in
// every byte; either sets the byte's top bit, which ~w keeps only for the
// bytes below 0x80 (the top bit of w ^ b being that of w). Exact up to the
// lowest byte marked, so that its index is the first of them; above it a
// borrow may mark a byte that is none of them too (the space, or one more
// than one of Bytes), but never leaves one out.
template <unsigned char... Bytes>
constexpr std::uint64_t MarkControlOr(std::uint64_t w) {
    static_assert(((Bytes < 0x80) && ...));
    constexpr std::uint64_t ones = 0x0101010101010101u, tops = 0x8080808080808080u;
    return ((w - ones * 0x20) | ... | ((w ^ (ones * Bytes)) - ones)) & ~w & tops;
}

// The index in its word of the lowest byte marked in marks (not 0).
inline std::size_t LowestMarkedByte(std::uint64_t marks) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// FindControlOrBackslash's scalar loop, for processors without SSE2: two
// words a turn, one test and branch for sixteen bytes, and the first byte
// found from the word's marks; the last bytes in the eight that end the span,
// less those seen, as the SSE2 loop does; a span shorter than a word in one
// padded with spaces.
inline std::size_t FindControlOrBackslashScalar(const char* p, std::size_t n) {
    const auto marks = [](std::uint64_t w) { return MarkControlOr<'\\'>(w); };
    if (n < 8) {
        char padded[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        if (n) std::memcpy(padded, p, n);
        const std::uint64_t m = marks(LoadWord(padded));
        return m ? LowestMarkedByte(m) : n;
    }
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const std::uint64_t a = marks(LoadWord(p + i)), b = marks(LoadWord(p + i + 8));
        if (a | b) return a ? i + LowestMarkedByte(a) : i + 8 + LowestMarkedByte(b);
    }
    if (i + 8 <= n) {
        if (const std::uint64_t a = marks(LoadWord(p + i))) return i + LowestMarkedByte(a);
        i += 8;
    }
    if (i < n) {
        const std::uint64_t a = marks(LoadWord(p + n - 8)) >> (8 * (i - (n - 8)));
        if (a) return i + LowestMarkedByte(a);
    }
    return n;
}

// Index of the first control byte or backslash in p[0, n), or n.
inline std::size_t FindControlOrBackslash(const char* p, std::size_t n) {
#ifdef TESMORA_HAVE_SSE2_CODE
    if (UseSse2ByteScan()) return FindControlOrBackslashSse2(p, n);
#endif
    return FindControlOrBackslashScalar(p, n);
}

#ifdef TESMORA_HAVE_SSE2_CODE
// A bit for each of the sixteen bytes at p that equals the byte in every
// byte of wanted.
TESMORA_SSE2_TARGET inline unsigned ByteMatches(const char* p, __m128i wanted) {
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted)));
}

// FindByte's SSE2 loop; only where the processor has SSE2.
TESMORA_SSE2_TARGET inline std::size_t FindByteSse2(const char* p, std::size_t n, char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (const unsigned mask = ByteMatches(p + i, wanted))
            return i + static_cast<std::size_t>(std::countr_zero(mask));
    if (i < n && n >= 16) {
        // The last bytes: the sixteen that end the span, less those seen.
        const unsigned mask = ByteMatches(p + n - 16, wanted) >> (i - (n - 16));
        return mask ? i + static_cast<std::size_t>(std::countr_zero(mask)) : n;
    }
    for (; i < n; ++i)
        if (p[i] == c) return i;
    return n;
}
#endif

// The top bit of each byte of w set where that byte is c: exact up to the
// lowest byte marked, as in MarkControlOr.
inline std::uint64_t MarkByte(std::uint64_t w, char c) {
    constexpr std::uint64_t ones = 0x0101010101010101u, tops = 0x8080808080808080u;
    const std::uint64_t x = w ^ (ones * static_cast<unsigned char>(c));
    return (x - ones) & ~x & tops;
}

// FindByte's scalar loop, for processors without SSE2, in the shape of
// FindControlOrBackslashScalar's.
inline std::size_t FindByteScalar(const char* p, std::size_t n, char c) {
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] == c) return i;
        return n;
    }
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const std::uint64_t a = MarkByte(LoadWord(p + i), c), b = MarkByte(LoadWord(p + i + 8), c);
        if (a | b) return a ? i + LowestMarkedByte(a) : i + 8 + LowestMarkedByte(b);
    }
    if (i + 8 <= n) {
        if (const std::uint64_t a = MarkByte(LoadWord(p + i), c)) return i + LowestMarkedByte(a);
        i += 8;
    }
    if (i < n) {
        const std::uint64_t a = MarkByte(LoadWord(p + n - 8), c) >> (8 * (i - (n - 8)));
        if (a) return i + LowestMarkedByte(a);
    }
    return n;
}

// Index of the first byte c in p[0, n), or n: memchr, which in the C
// runtime MinGW links (msvcrt, under Wine and on older Windows) goes a byte
// at a time.
inline std::size_t FindByte(const char* p, std::size_t n, char c) {
#ifdef TESMORA_HAVE_SSE2_CODE
    if (UseSse2ByteScan()) return FindByteSse2(p, n, c);
#endif
    return FindByteScalar(p, n, c);
}

}  // namespace tesmora
