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

// Index of the lowest bit set in mask (not 0).
inline unsigned LowestBit(unsigned mask) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long at;
    _BitScanForward(&at, mask);
    return static_cast<unsigned>(at);
#else
    return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

// FindControlOrBackslash's SSE2 loop; only where the processor has SSE2.
TESMORA_SSE2_TARGET inline std::size_t FindControlOrBackslashSse2(const char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const unsigned mask =
            ControlOrBackslash(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        if (mask) return i + LowestBit(mask);
    }
    if (i < n && n >= 16) {
        // The last bytes: the sixteen that end the span, less those seen.
        const unsigned mask =
            ControlOrBackslash(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16))) >>
            (i - (n - 16));
        return mask ? i + LowestBit(mask) : n;
    }
    for (; i < n; ++i)
        if (IsControlOrBackslash(static_cast<unsigned char>(p[i]))) return i;
    return n;
}
#endif

// FindControlOrBackslash's scalar loop, for processors without SSE2: eight
// bytes at a time in a 64-bit word, looked at byte by byte only from the
// word that holds one of them. (w - 0x20 in every byte) & ~w has a byte's top bit
// set, in at least one byte, exactly when a byte of w is below 0x20; the same
// of w ^ '\\' against 0x01 finds a backslash.
inline std::size_t FindControlOrBackslashScalar(const char* p, std::size_t n) {
    constexpr std::uint64_t ones = 0x0101010101010101u, tops = 0x8080808080808080u;
    const auto marks = [](const char* at) {
        std::uint64_t w;
        std::memcpy(&w, at, 8);
        const std::uint64_t slash = w ^ (ones * '\\');
        return ((w - ones * 0x20) & ~w) | ((slash - ones) & ~slash);
    };
    std::size_t i = 0;
    // Two words a turn: one test and branch for sixteen bytes.
    for (; i + 16 <= n; i += 16)
        if ((marks(p + i) | marks(p + i + 8)) & tops) break;
    for (; i + 8 <= n; i += 8)
        if (marks(p + i) & tops) break;
    for (; i < n; ++i)
        if (IsControlOrBackslash(static_cast<unsigned char>(p[i]))) return i;
    return n;
}

// Index of the first control byte or backslash in p[0, n), or n.
inline std::size_t FindControlOrBackslash(const char* p, std::size_t n) {
#ifdef TESMORA_HAVE_SSE2_CODE
    if (UseSse2ByteScan()) return FindControlOrBackslashSse2(p, n);
#endif
    return FindControlOrBackslashScalar(p, n);
}

}  // namespace tesmora
