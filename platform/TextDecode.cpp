#include "platform/TextDecode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>

namespace tesmora {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::size_t npos = static_cast<std::size_t>(-1);

std::uint64_t Load8(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Index of the first byte of a word whose high bit is set in h (h != 0), in
// memory order.
std::size_t FirstHighByte(std::uint64_t h) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(h)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(h)) / 8;
    }
}

// Length of the run of ASCII bytes at p, looking at 16 bytes at a time.
std::size_t AsciiRun(const unsigned char* p, std::size_t n) {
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
bool Utf8Lead(unsigned char c, int& need, unsigned char& lo, unsigned char& hi) {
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

// Decodes as much of p as forms whole sequences, replacing each maximal
// invalid piece with U+FFFD. Returns the bytes used; unless final, an
// incomplete sequence at the end is left unused for the next piece.
std::size_t DecodeUtf8Piece(const unsigned char* p, std::size_t n, bool final, std::string& out) {
    std::size_t i = 0;
    while (i < n) {
        const std::size_t run = AsciiRun(p + i, n - i);
        if (run) {
            out.append(reinterpret_cast<const char*>(p + i), run);
            i += run;
            continue;
        }
        // Take a stretch of valid multi-byte sequences in one append.
        const std::size_t start = i;
        while (i < n && p[i] >= 0x80) {
            int need;
            unsigned char lo, hi;
            if (!Utf8Lead(p[i], need, lo, hi)) break;
            std::size_t j = i + 1;
            int got = 0;
            while (got < need && j < n && p[j] >= lo && p[j] <= hi) {
                ++j;
                ++got;
                lo = 0x80;
                hi = 0xBF;
            }
            if (got < need) {
                if (j == n && !final) {
                    out.append(reinterpret_cast<const char*>(p + start), i - start);
                    return i;  // cut at the end of the piece: wait for more
                }
                break;
            }
            i = j;
        }
        out.append(reinterpret_cast<const char*>(p + start), i - start);
        if (i < n && p[i] >= 0x80) {
            // An invalid piece: a bad lead byte alone, or a lead byte with the
            // continuation bytes that were valid before the break.
            int need;
            unsigned char lo, hi;
            std::size_t j = i + 1;
            if (Utf8Lead(p[i], need, lo, hi)) {
                int got = 0;
                while (got < need && j < n && p[j] >= lo && p[j] <= hi) {
                    ++j;
                    ++got;
                    lo = 0x80;
                    hi = 0xBF;
                }
            }
            AppendUtf8(kReplacement, out);
            i = j;
        }
    }
    return i;
}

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
// character is one look-up in the page's UTF-8 tables.
std::size_t DecodeAnsiBlock(CodePage* page, const unsigned char* src, std::size_t n, char* dst,
                            std::size_t& written) {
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
                i += 1;
            } else if (page->IsLead(c)) {
                if (i + 1 == n) {
                    written = o;
                    return i;
                }
                const std::uint32_t v = page->Utf8Row(c)[src[i + 1]];
                if (v) {
                    o += PutPacked(dst + o, v);
                    i += 2;
                } else {
                    o += PutPacked(dst + o, kPackedReplacement);  // the trail byte is read again
                    i += 1;
                }
            } else {
                const std::uint32_t v = page->Utf8Single(c);
                o += PutPacked(dst + o, v ? v : kPackedReplacement);
                i += 1;
            }
        } while (i < n && src[i] >= 0x80);
    }
    written = o;
    return n;
}

}  // namespace

void AppendUtf8(std::uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        const char b[2] = {static_cast<char>(0xC0 | (cp >> 6)),
                           static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 2);
    } else if (cp < 0x10000) {
        const char b[3] = {static_cast<char>(0xE0 | (cp >> 12)),
                           static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 3);
    } else {
        const char b[4] = {
            static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 4);
    }
}

void Utf8Validator::Feed(const char* data, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (ok_ && i < size) {
        if (need_ == 0) {
            i += AsciiRun(p + i, size - i);
            // Whole sequences at once while four bytes are left: the bytes of
            // Chinese text go three at a time.
            while (i + 4 <= size && p[i] >= 0x80) {
                const unsigned c = p[i], c1 = p[i + 1], c2 = p[i + 2];
                if (c >= 0xE1 && c <= 0xEF && c != 0xED) {
                    if (((c1 & 0xC0) ^ 0x80) | ((c2 & 0xC0) ^ 0x80)) break;
                    i += 3;
                } else if (c >= 0xC2 && c <= 0xDF) {
                    if ((c1 & 0xC0) != 0x80) break;
                    i += 2;
                } else {
                    break;  // the rarer forms go byte by byte below
                }
            }
            if (i == size) break;
            if (p[i] < 0x80) continue;
            if (!Utf8Lead(p[i], need_, lo_, hi_)) {
                ok_ = false;
                break;
            }
            ++i;
            continue;
        }
        if (p[i] < lo_ || p[i] > hi_) {
            ok_ = false;
            break;
        }
        lo_ = 0x80;
        hi_ = 0xBF;
        --need_;
        ++i;
    }
}

std::size_t DetectBom(std::string_view data, TextEncoding& encoding) {
    if (data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xEF &&
        static_cast<unsigned char>(data[1]) == 0xBB &&
        static_cast<unsigned char>(data[2]) == 0xBF) {
        encoding = TextEncoding::Utf8;
        return 3;
    }
    if (data.size() >= 2) {
        const auto a = static_cast<unsigned char>(data[0]);
        const auto b = static_cast<unsigned char>(data[1]);
        if (a == 0xFF && b == 0xFE) {
            encoding = TextEncoding::Utf16LE;
            return 2;
        }
        if (a == 0xFE && b == 0xFF) {
            encoding = TextEncoding::Utf16BE;
            return 2;
        }
    }
    return 0;
}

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

void TextDecoder::Feed(const char* data, std::size_t size, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    if (carryLen_ > 0 && encoding_ == TextEncoding::Utf8) {
        // Finish the sequence cut at the end of the last piece: decode the
        // carried bytes with the first few new ones, then go on from where
        // that left off.
        unsigned char tmp[8];
        std::memcpy(tmp, carry_, carryLen_);
        const std::size_t take = size < 3 ? size : 3;
        std::memcpy(tmp + carryLen_, p, take);
        const std::size_t len = carryLen_ + take;
        const std::size_t used = DecodeUtf8Piece(tmp, len, false, out);
        if (used < carryLen_) {
            // Still incomplete: everything new went into the carry.
            std::memmove(carry_, tmp + used, len - used);
            carryLen_ = len - used;
            return;
        }
        p += used - carryLen_;
        size -= used - carryLen_;
        carryLen_ = 0;
    }
    switch (encoding_) {
        case TextEncoding::Utf8:
            FeedUtf8(p, size, out);
            break;
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            FeedUtf16(p, size, out);
            break;
        case TextEncoding::Ansi:
            FeedAnsi(p, size, out);
            break;
    }
}

void TextDecoder::FeedUtf8(const unsigned char* p, std::size_t n, std::string& out) {
    const std::size_t used = DecodeUtf8Piece(p, n, false, out);
    carryLen_ = n - used;
    std::memcpy(carry_, p + used, carryLen_);
}

void TextDecoder::FeedUtf16(const unsigned char* p, std::size_t n, std::string& out) {
    const bool little = encoding_ == TextEncoding::Utf16LE;
    std::size_t i = 0;
    auto unit = [&](unsigned char a, unsigned char b) -> std::uint32_t {
        return little ? (a | (b << 8)) : ((a << 8) | b);
    };
    auto put = [&](std::uint32_t u) {
        if (highSurrogate_) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                AppendUtf8(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (u - 0xDC00), out);
                highSurrogate_ = 0;
                return;
            }
            AppendUtf8(kReplacement, out);
            highSurrogate_ = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            highSurrogate_ = u;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(kReplacement, out);
        } else {
            AppendUtf8(u, out);
        }
    };
    if (carryLen_ == 1 && n > 0) {
        put(unit(carry_[0], p[0]));
        carryLen_ = 0;
        i = 1;
    }
    for (; i + 2 <= n; i += 2) put(unit(p[i], p[i + 1]));
    if (i < n) {
        carry_[0] = p[i];
        carryLen_ = 1;
    }
}

void TextDecoder::FeedAnsi(const unsigned char* p, std::size_t n, std::string& out) {
    std::size_t i = 0;
    if (carryLen_ == 1 && n > 0 && page_) {
        const std::uint16_t u = page_->Pair(carry_[0], p[0]);
        carryLen_ = 0;
        if (u == 0xFFFF) {
            AppendUtf8(kReplacement, out);  // the trail byte is read again below
        } else {
            AppendUtf8(u, out);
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
        const std::size_t used = DecodeAnsiBlock(page_, p + i, block, scratch_.get(), written);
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

void TextDecoder::Finish(std::string& out) {
    if (carryLen_ > 0) {
        if (encoding_ == TextEncoding::Utf8) {
            DecodeUtf8Piece(carry_, carryLen_, true, out);
        } else {
            AppendUtf8(kReplacement, out);
        }
        carryLen_ = 0;
    }
    if (highSurrogate_) {
        AppendUtf8(kReplacement, out);
        highSurrogate_ = 0;
    }
}

EncodingSniffer::EncodingSniffer(unsigned codepage) : codepage_(codepage) {}
EncodingSniffer::~EncodingSniffer() = default;
EncodingSniffer::EncodingSniffer(EncodingSniffer&&) noexcept = default;
EncodingSniffer& EncodingSniffer::operator=(EncodingSniffer&&) noexcept = default;

void EncodingSniffer::Decide(TextEncoding encoding) {
    decided_ = true;
    verdict_ = encoding;
}

void EncodingSniffer::Feed(const char* data, std::size_t size) {
    if (decided_ || size == 0) return;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    if (!sawHigh_) {
        i = AsciiRun(p, size);
        utf8Cost_.Ascii(p, i);
        ansiCost_.Ascii(p, i);
        if (i == size) return;
        sawHigh_ = true;
    }
    // Only so much is weighed: past it the readings are judged by what they
    // have shown, so that what waits for a verdict stays bounded.
    const std::size_t n = std::min(size - i, kUndecidedLimit - undecided_);
    const std::size_t utf8Fail = ReadUtf8(p + i, n);
    const std::size_t ansiFail = ReadAnsi(p + i, n);
    undecided_ += n;
    // The reading that fails first is the wrong one; where both fail at the
    // same byte the text is not UTF-8, and ANSI decodes it.
    if (utf8Fail != npos && utf8Fail <= ansiFail) {
        Decide(TextEncoding::Ansi);
    } else if (ansiFail != npos) {
        Decide(TextEncoding::Utf8);
    } else if (undecided_ == kUndecidedLimit) {
        Decide(Cheaper());
    }
}

TextEncoding EncodingSniffer::Cheaper() const {
    return ansiCost_.Total() < utf8Cost_.Total() ? TextEncoding::Ansi : TextEncoding::Utf8;
}

TextEncoding EncodingSniffer::Choose() const {
    if (decided_) return verdict_;
    if (utf8CarryLen_ > 0) return TextEncoding::Ansi;  // a sequence cut off at the end
    if (ansiLead_ >= 0) return TextEncoding::Utf8;     // a lead byte at the end
    return Cheaper();
}

TextEncoding EncodingSniffer::Finish() {
    if (!decided_) Decide(Choose());
    return verdict_;
}

// Reads p[0, n) as UTF-8 into the UTF-8 reading's cost. Returns the index of
// the first byte that cannot be UTF-8, or npos.
std::size_t EncodingSniffer::ReadUtf8(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (utf8CarryLen_ == 0) {
            const std::size_t run = AsciiRun(p + i, n - i);
            if (run) {
                utf8Cost_.Ascii(p + i, run);
                i += run;
                continue;
            }
            int need;
            if (!Utf8Lead(p[i], need, utf8Lo_, utf8Hi_)) return i;
            utf8Need_ = need;
            utf8Cp_ = p[i] & (0x3Fu >> need);
            utf8CarryLen_ = 1;
            ++i;
            continue;
        }
        if (p[i] < utf8Lo_ || p[i] > utf8Hi_) return i;
        utf8Lo_ = 0x80;
        utf8Hi_ = 0xBF;
        utf8Cp_ = (utf8Cp_ << 6) | (p[i] & 0x3Fu);
        ++i;
        if (++utf8CarryLen_ == static_cast<std::size_t>(utf8Need_) + 1) {
            utf8Cost_.Char(utf8Cp_);
            utf8CarryLen_ = 0;
        }
    }
    return npos;
}

// Reads p[0, n) in the code page into the ANSI reading's cost. Returns the
// index of the first byte that cannot be read so (an unmapped byte, or the
// trail byte of an unmapped pair), or npos.
std::size_t EncodingSniffer::ReadAnsi(const unsigned char* p, std::size_t n) {
    if (!pageOpened_) {
        page_ = CodePage::Open(codepage_);
        pageOpened_ = true;
    }
    if (!page_) return 0;  // no code page to read it in: every byte above 0x7F fails
    // In GBK the rare forms are known by their bytes: a pair outside GB2312
    // (a lead below A1 or a trail below A1) and, rarer still, a trail byte
    // that is printable ASCII.
    const bool gbk = page_->Number() == 936;
    std::size_t i = 0;
    while (i < n) {
        unsigned lead, trail;
        std::size_t at;
        if (ansiLead_ >= 0) {
            lead = static_cast<unsigned>(ansiLead_);
            trail = p[i];
            at = i;
            ansiLead_ = -1;
            i += 1;
        } else {
            const std::size_t run = AsciiRun(p + i, n - i);
            if (run) {
                ansiCost_.Ascii(p + i, run);
                i += run;
                continue;
            }
            const unsigned char c = p[i];
            if (!page_->IsLead(c)) {
                const std::uint16_t u = page_->Single(c);
                if (u == 0xFFFF) return i;
                ansiCost_.Char(u);
                ansiCost_.Add(gbk ? 12 : 0);  // a single byte above 0x7F in GBK
                ++i;
                continue;
            }
            if (i + 1 == n) {
                ansiLead_ = c;
                return npos;
            }
            lead = c;
            trail = p[i + 1];
            at = i + 1;
            i += 2;
        }
        const std::uint16_t u =
            page_->Pair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
        if (u == 0xFFFF) return at;
        ansiCost_.Char(u);
        if (gbk) {
            if (lead < 0xA1 || trail < 0xA1) ansiCost_.Add(6);
            if (trail < 0x80) ansiCost_.Add(8);
        }
    }
    return npos;
}

TextStreamDecoder::TextStreamDecoder(unsigned codepage) : codepage_(codepage), sniffer_(codepage) {}
TextStreamDecoder::~TextStreamDecoder() = default;

void TextStreamDecoder::Feed(const char* data, std::size_t size, std::string& out) {
    if (size == 0) return;
    switch (mode_) {
        case Mode::Head: {
            // A mark is at most three bytes long, and a piece can be shorter.
            const std::size_t take = std::min(sizeof head_ - headLen_, size);
            std::memcpy(head_ + headLen_, data, take);
            headLen_ += take;
            if (headLen_ < sizeof head_) return;
            Start(out);
            Feed(data + take, size - take, out);
            return;
        }
        case Mode::Sniff: {
            sniffer_.Feed(data, size);
            std::size_t run = 0;
            if (!sawHigh_) {
                // ASCII reads the same either way: it goes out at once.
                run = AsciiRun(reinterpret_cast<const unsigned char*>(data), size);
                out.append(data, run);
                if (run == size) return;
                sawHigh_ = true;
            }
            if (!sniffer_.Decided()) {
                pending_.append(data + run, size - run);
                return;
            }
            Decode(out);
            decoder_->Feed(data + run, size - run, out);
            return;
        }
        case Mode::Decode:
            decoder_->Feed(data, size, out);
            return;
    }
}

void TextStreamDecoder::Start(std::string& out) {
    TextEncoding marked = TextEncoding::Ansi;
    const std::size_t mark = DetectBom(std::string_view(head_, headLen_), marked);
    if (mark > 0) {
        encoding_ = marked;
        mode_ = Mode::Decode;
        decoder_ = std::make_unique<TextDecoder>(marked, nullptr);
        decoder_->Feed(head_ + mark, headLen_ - mark, out);
    } else {
        mode_ = Mode::Sniff;
        Feed(head_, headLen_, out);
    }
}

// The verdict is in: what waited for it is decoded, and from now on every
// piece is decoded as it comes.
void TextStreamDecoder::Decode(std::string& out) {
    encoding_ = sniffer_.Finish();
    if (encoding_ == TextEncoding::Ansi) page_ = CodePage::Open(codepage_);
    decoder_ = std::make_unique<TextDecoder>(encoding_, page_.get());
    mode_ = Mode::Decode;
    decoder_->Feed(pending_.data(), pending_.size(), out);
    std::string().swap(pending_);
}

void TextStreamDecoder::Finish(std::string& out) {
    if (mode_ == Mode::Head) {
        if (headLen_ == 0) return;
        Start(out);  // a text shorter than the longest mark
    }
    if (mode_ == Mode::Sniff) Decode(out);
    decoder_->Finish(out);
}

void ReserveText(std::string& text, std::uint64_t bytes) {
    // GBK text takes at most half as much again in UTF-8. Where the address
    // space is too small for that much, the bytes' own size has to do. Sizes
    // are held at what a string can hold, not cut to 32 bits: a page larger
    // than a 32-bit process can hold then fails here, at once.
    const auto size = [&text](std::uint64_t n) {
        return static_cast<std::size_t>(n < text.max_size() ? n : text.max_size());
    };
    try {
        text.reserve(size(bytes + bytes / 2 + 64));
    } catch (const std::bad_alloc&) {
        text.reserve(size(bytes));
    } catch (const std::length_error&) {
        text.reserve(size(bytes));
    }
    if (text.capacity() >= (std::size_t{4} << 20)) AdviseLargeBuffer(text.data(), text.capacity());
}

std::string DecodeText(std::string_view bytes, unsigned codepage) {
    std::string out;
    // As ReadWholeText does: room enough that the text never moves.
    ReserveText(out, bytes.size());
    WholeTextDecoder decoder(out, codepage);
    decoder.Feed(bytes.data(), bytes.size());
    decoder.Finish();
    return out;
}

}  // namespace tesmora
