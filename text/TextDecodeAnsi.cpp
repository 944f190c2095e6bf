// The ANSI code pages (GBK on a Chinese Windows): the tables of a code page
// as packed UTF-8, and the decoder that looks each character up in them.
#include <algorithm>
#include <cstring>

#include "text/TextDecode.h"
#include "text/TextDecodeBytes.h"

namespace tesmora {

using namespace textbytes;

namespace {

// U+FFFD packed as CodePage::Utf8Single has it.
constexpr std::uint32_t kPackedReplacement = 0x03BDBFEFu;

std::uint32_t PackUtf8(std::uint16_t u) {
    if (u < 0x80) return 0x01000000u | u;
    if (u < 0x800) return 0x02000000u | (0xC0u | (u >> 6)) | ((0x80u | (u & 0x3Fu)) << 8);
    return 0x03000000u | (0xE0u | (u >> 12)) | ((0x80u | ((u >> 6) & 0x3Fu)) << 8) |
           ((0x80u | (u & 0x3Fu)) << 16);
}

// Writes a packed character at dst (four bytes: the one after it is spare)
// and returns its length.
std::size_t PutPacked(char* dst, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(dst, &v, 4);
    } else {
        dst[0] = static_cast<char>(v);
        dst[1] = static_cast<char>(v >> 8);
        dst[2] = static_cast<char>(v >> 16);
    }
    return v >> 24;
}

// Room that DecodeAnsiBlock needs for n bytes of which high are above 0x7F:
// every byte gives at most three, an ASCII byte one, and the writes run up to
// sixteen bytes ahead of what they keep.
std::size_t AnsiRoom(std::size_t n, std::size_t high) { return n + 2 * high + 16; }

// Input bytes decoded at a time into the decoder's scratch buffer.
constexpr std::size_t kAnsiBlock = std::size_t{1} << 14;

// Decodes src[0, n) from page (or, without one, every byte above 0x7F as
// U+FFFD) into dst, which has AnsiRoom bytes, and returns the bytes used; a
// lead byte that is the last byte is left for the caller to carry. Runs of
// ASCII go sixteen bytes at a time and are copied whole; every other
// character is one look-up in the page's UTF-8 tables. The counts go to
// TextDecoder::Undecoded and BarTrails.
std::size_t DecodeAnsiBlock(CodePage* page, const unsigned char* src, std::size_t n, char* dst,
                            std::size_t& written, std::uint64_t& undecoded,
                            std::uint64_t& barTrails) {
    std::size_t i = 0, o = 0;
    for (;;) {
        bool high = false;
        while (i + 16 <= n) {
            const std::uint64_t a = Load8(src + i), b = Load8(src + i + 8);
            std::memcpy(dst + o, &a, 8);
            std::memcpy(dst + o + 8, &b, 8);
            const std::uint64_t ha = a & kHighBits, hb = b & kHighBits;
            if ((ha | hb) == 0) {
                i += 16;
                o += 16;
                continue;
            }
            const std::size_t k = ha ? FirstHighByte(ha) : 8 + FirstHighByte(hb);
            i += k;
            o += k;
            high = true;
            break;
        }
        if (!high) {
            while (i < n && src[i] < 0x80) dst[o++] = static_cast<char>(src[i++]);
            if (i == n) break;
        }
        // A stretch of characters above 0x7F, as in Chinese text.
        do {
            const unsigned char c = src[i];
            if (!page) {
                o += PutPacked(dst + o, kPackedReplacement);
                ++undecoded;
                i += 1;
            } else if (page->IsLead(c)) {
                if (i + 1 == n) {
                    written = o;
                    return i;
                }
                const std::uint32_t v = page->Utf8Row(c)[src[i + 1]];
                if (v) {
                    o += PutPacked(dst + o, v);
                    barTrails += src[i + 1] == '|';
                    i += 2;
                } else {
                    o += PutPacked(dst + o, kPackedReplacement);  // the trail byte is read again
                    ++undecoded;
                    i += 1;
                }
            } else {
                const std::uint32_t v = page->Utf8Single(c);
                o += PutPacked(dst + o, v ? v : kPackedReplacement);
                undecoded += v == 0;
                i += 1;
            }
        } while (i < n && src[i] >= 0x80);
    }
    written = o;
    return n;
}

}  // namespace

CodePage::~CodePage() {
    if (handle_) Platform::Release(*this);
}

const std::uint32_t* CodePage::FillRow(unsigned char lead) {
    if (!pairs_[lead]) {
        pairs_[lead] = std::make_unique<std::uint16_t[]>(256);
        Platform::FillPairs(*this, lead, pairs_[lead].get());
    }
    if (!utf8Rows_[lead]) {
        auto row = std::make_unique<std::uint32_t[]>(256);
        for (unsigned t = 0; t < 256; ++t) {
            const std::uint16_t u = pairs_[lead][t];
            row[t] = u == 0xFFFF ? 0 : PackUtf8(u);
        }
        utf8Rows_[lead] = std::move(row);
    }
    return utf8Rows_[lead].get();
}

std::unique_ptr<CodePage> CodePage::Open(unsigned codepage) {
    std::unique_ptr<CodePage> page(new CodePage());
    if (!Platform::Init(*page, codepage)) return nullptr;
    for (unsigned b = 0; b < 256; ++b) {
        const std::uint16_t u = page->single_[b];
        page->utf8Single_[b] = u == 0xFFFF ? 0 : PackUtf8(u);
    }
    return page;
}

void TextDecoder::FeedAnsi(const unsigned char* p, std::size_t n, std::string& out) {
    std::size_t i = 0;
    if (carryLen_ == 1 && n > 0 && page_) {
        const std::uint16_t u = page_->Pair(carry_[0], p[0]);
        carryLen_ = 0;
        if (u == 0xFFFF) {
            AppendUtf8(kReplacement, out);  // the trail byte is read again below
            ++undecoded_;
        } else {
            AppendUtf8(u, out);
            barTrails_ += p[0] == '|';
            i = 1;
        }
    }
    // Blocks are decoded into a scratch buffer that stays in the cache and
    // then appended: cheaper than making room in out first, which would fill
    // it with zeros.
    if (!scratch_) scratch_ = std::make_unique<char[]>(AnsiRoom(kAnsiBlock, kAnsiBlock));
    while (i < n) {
        const std::size_t block = std::min(n - i, kAnsiBlock);
        std::size_t written = 0;
        const std::size_t used =
            DecodeAnsiBlock(page_, p + i, block, scratch_.get(), written, undecoded_, barTrails_);
        out.append(scratch_.get(), written);
        i += used;
        if (used < block && i + 1 == n) {
            // A lead byte ends the piece: it waits for its trail byte. (One
            // that only ends a block starts the next one.)
            carry_[0] = p[i];
            carryLen_ = 1;
            return;
        }
    }
}

}  // namespace tesmora
