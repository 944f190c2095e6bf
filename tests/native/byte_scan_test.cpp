// The escape search of printed fields and the search for one byte, both
// ways: the SSE2 loop, where this processor has it, and the scalar loop that
// the 32-bit build takes on a processor without SSE2; and the choice between
// them.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "text/ByteScan.h"

namespace tesmora {
namespace {

std::size_t Forced(const char* p, std::size_t n) {
    ForceScalarByteScan(true);
    const std::size_t at = FindControlOrBackslash(p, n);
    ForceScalarByteScan(false);
    return at;
}

struct Search {
    const char* name;
    std::size_t (*find)(const char*, std::size_t);
};

std::vector<Search> Searches() {
    std::vector<Search> searches = {{"chosen", FindControlOrBackslash},
                                    {"scalar", FindControlOrBackslashScalar},
                                    {"chosen, scalar forced", Forced}};
#ifdef TESMORA_HAVE_SSE2_CODE
    if (ProcessorHasSse2()) searches.push_back({"sse2", FindControlOrBackslashSse2});
#endif
    return searches;
}

// Every span length up to past four blocks of sixteen, at every alignment,
// with the byte to find at every place (or nowhere) among bytes on either
// side of the ones it looks for: the space, the neighbours of the backslash,
// DEL, and bytes above 0x7F, which a signed comparison would take for
// controls.
TEST(ByteScanTest, EverySearchFindsTheFirstControlByteOrBackslashAnywhere) {
    const std::string ordinary = " |A[]\x7f\x80\xb5\xff~0";
    const std::string wanted = std::string("\0\x01\t\n\r\x1f\\", 7);
    for (const Search& search : Searches()) {
        int wrong = 0;
        for (std::size_t n = 0; n <= 70 && wrong < 5; ++n) {
            for (std::size_t align = 0; align < 16; ++align) {
                std::string buffer(align + n + 16, '\\');  // wanted bytes beyond the span too
                for (std::size_t i = 0; i < n; ++i)
                    buffer[align + i] = ordinary[(i + align) % ordinary.size()];
                for (std::size_t at = 0; at <= n; ++at) {
                    const char w = wanted[(at + n) % wanted.size()];
                    std::string b = buffer;
                    if (at < n) {
                        b[align + at] = w;
                        // A second one later must not be found instead.
                        if (at + 5 < n) b[align + at + 5] = '\\';
                    }
                    const std::size_t got = search.find(b.data() + align, n);
                    if (got != at && ++wrong <= 5)
                        ADD_FAILURE() << search.name << ": length " << n << ", alignment " << align
                                      << ", byte " << int(static_cast<unsigned char>(w)) << " at "
                                      << at << ": found at " << got;
                }
            }
        }
    }
}

std::size_t ForcedByte(const char* p, std::size_t n, char c) {
    ForceScalarByteScan(true);
    const std::size_t at = FindByte(p, n, c);
    ForceScalarByteScan(false);
    return at;
}

struct ByteSearch {
    const char* name;
    std::size_t (*find)(const char*, std::size_t, char);
};

std::vector<ByteSearch> ByteSearches() {
    std::vector<ByteSearch> searches = {
        {"chosen", FindByte}, {"scalar", FindByteScalar}, {"chosen, scalar forced", ForcedByte}};
#ifdef TESMORA_HAVE_SSE2_CODE
    if (ProcessorHasSse2()) searches.push_back({"sse2", FindByteSse2});
#endif
    return searches;
}

// The same for one byte, for each byte the kept file is split at and for
// the ends of the byte range, among bytes near it: one less and one more, the
// one differing in the lowest bit (which a borrow from the byte before may
// mark in a word), the one with its top bit flipped, and the bytes a search
// for another would stop at; the byte itself beyond the span.
TEST(ByteScanTest, EveryByteSearchFindsTheFirstOfItsByteAnywhere) {
    for (const char wanted : {'\n', '\t', '\\', '|', '\0', '\xff', '\x80'}) {
        const auto c = static_cast<unsigned char>(wanted);
        std::string ordinary = {static_cast<char>(c - 1), static_cast<char>(c + 1),
                                static_cast<char>(c ^ 1), static_cast<char>(c ^ 0x80)};
        ordinary += std::string("\n\t\\|a\0\xff\x80", 8);
        for (const ByteSearch& search : ByteSearches()) {
            int wrong = 0;
            for (std::size_t n = 0; n <= 70 && wrong < 5; ++n) {
                for (std::size_t align = 0; align < 16; ++align) {
                    std::string buffer(align + n + 16, wanted);
                    for (std::size_t i = 0; i < n; ++i) {
                        const char o = ordinary[(i * 7 + align) % ordinary.size()];
                        buffer[align + i] = o == wanted ? static_cast<char>(c - 1) : o;
                    }
                    for (std::size_t at = 0; at <= n; ++at) {
                        std::string b = buffer;
                        if (at < n) {
                            b[align + at] = wanted;
                            // A second one later must not be found instead.
                            if (at + 5 < n) b[align + at + 5] = wanted;
                        }
                        const std::size_t got = search.find(b.data() + align, n, wanted);
                        if (got != at && ++wrong <= 5)
                            ADD_FAILURE()
                                << search.name << ": length " << n << ", alignment " << align
                                << ", byte " << int(c) << " at " << at << ": found at " << got;
                    }
                }
            }
        }
    }
}

// The SSE2 loops run exactly where the processor says it has SSE2, and the
// tests and benchmarks can make them give way to the scalar ones.
TEST(ByteScanTest, Sse2WhereTheProcessorHasItUnlessTheScalarLoopIsForced) {
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(__get_cpuid(1, &a, &b, &c, &d));
    EXPECT_EQ(ProcessorHasSse2(), (d & bit_SSE2) != 0);
#endif
    EXPECT_EQ(UseSse2ByteScan(), ProcessorHasSse2());
    ForceScalarByteScan(true);
    EXPECT_FALSE(UseSse2ByteScan());
    ForceScalarByteScan(false);
    EXPECT_EQ(UseSse2ByteScan(), ProcessorHasSse2());
}

}  // namespace
}  // namespace tesmora
