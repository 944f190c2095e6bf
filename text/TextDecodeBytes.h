// What the decoders of this folder share: the byte tests they run over the
// same text, sixteen bytes at a time where they can. Inline: each is called
// once for a run of bytes, where a call costs as much as the test.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tesmora::textbytes {

inline constexpr std::uint32_t kReplacement = 0xFFFD;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

inline std::uint64_t Load8(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Index of the first byte of a word whose high bit is set in h (h != 0), in
// memory order.
inline std::size_t FirstHighByte(std::uint64_t h) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(h)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(h)) / 8;
    }
}

// Length of the run of ASCII bytes at p, looking at 16 bytes at a time.
inline std::size_t AsciiRun(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const std::uint64_t a = Load8(p + i) & kHighBits;
        const std::uint64_t b = Load8(p + i + 8) & kHighBits;
        if (a | b) return i + (a ? FirstHighByte(a) : 8 + FirstHighByte(b));
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

// For a UTF-8 lead byte: the number of continuation bytes and the allowed
// range of the first one. Returns false for a byte that cannot start a
// sequence.
inline bool Utf8Lead(unsigned char c, int& need, unsigned char& lo, unsigned char& hi) {
    lo = 0x80;
    hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return false;
    }
    return true;
}

}  // namespace tesmora::textbytes
