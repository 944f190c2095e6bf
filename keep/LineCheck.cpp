#include "keep/LineCheck.h"

#include <array>
#include <atomic>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define TESMORA_HAVE_CRC32C_CODE 1
#include <nmmintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif
#endif

#if defined(__GNUC__) || defined(__clang__)
#define TESMORA_SSE42_TARGET __attribute__((target("sse4.2")))
#else
#define TESMORA_SSE42_TARGET
#endif

namespace tesmora::kept {

namespace {

constexpr std::uint32_t kPolynomial = 0x82F63B78u;  // Castagnoli's, reflected

std::atomic<bool> forceSoftware{false};

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

const Tables& SlicingTables() {
    static const Tables tables = [] {
        Tables t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (kPolynomial & (0u - (c & 1)));
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    return tables;
}

std::uint32_t SoftwareCheck(const unsigned char* p, std::size_t n, std::uint32_t crc) {
    const Tables& t = SlicingTables();
    while (n >= 8) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        // Little-endian words, as on every processor Windows runs on.
        lo ^= crc;
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return crc;
}

#ifdef TESMORA_HAVE_CRC32C_CODE
bool ProcessorHasCrc32c() {
#if defined(__GNUC__) || defined(__clang__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.2") != 0;
    }();
#else
    static const bool has = [] {
        int r[4];
        __cpuid(r, 1);
        return ((r[2] >> 20) & 1) != 0;  // ECX bit 20: SSE4.2
    }();
#endif
    return has;
}

TESMORA_SSE42_TARGET std::uint32_t InstructionCheck(const unsigned char* p, std::size_t n,
                                                    std::uint32_t crc) {
#if defined(__x86_64__) || defined(_M_X64)
    std::uint64_t c = crc;
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        c = _mm_crc32_u64(c, w);
        p += 8;
        n -= 8;
    }
    crc = static_cast<std::uint32_t>(c);
#endif
    while (n >= 4) {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        crc = _mm_crc32_u32(crc, w);
        p += 4;
        n -= 4;
    }
    while (n--) crc = _mm_crc32_u8(crc, *p++);
    return crc;
}
#endif

}  // namespace

std::uint32_t LineCheck(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
#ifdef TESMORA_HAVE_CRC32C_CODE
    if (ProcessorHasCrc32c() && !forceSoftware.load(std::memory_order_relaxed))
        return ~InstructionCheck(p, bytes.size(), ~0u);
#endif
    return ~SoftwareCheck(p, bytes.size(), ~0u);
}

void ForceSoftwareLineCheck(bool on) { forceSoftware.store(on, std::memory_order_relaxed); }

}  // namespace tesmora::kept
