// The Unicode forms: UTF-8 checked and repaired, UTF-16 in either byte
// order, and the byte-order marks that name them.
#include <cstring>

#include "text/TextDecode.h"
#include "text/TextDecodeBytes.h"

namespace tesmora {

using namespace textbytes;

namespace {

// Decodes as much of p as forms whole sequences, replacing each maximal
// invalid piece with U+FFFD. Returns the bytes used; unless final, an
// incomplete sequence at the end is left unused for the next piece.
std::size_t DecodeUtf8Piece(const unsigned char* p, std::size_t n, bool final, std::string& out,
                            std::uint64_t& undecoded) {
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
            ++undecoded;
            i = j;
        }
    }
    return i;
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
        const std::size_t used = DecodeUtf8Piece(tmp, len, false, out, undecoded_);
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
    const std::size_t used = DecodeUtf8Piece(p, n, false, out, undecoded_);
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
            ++undecoded_;
            highSurrogate_ = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            highSurrogate_ = u;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(kReplacement, out);
            ++undecoded_;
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

void TextDecoder::Finish(std::string& out) {
    if (carryLen_ > 0) {
        if (encoding_ == TextEncoding::Utf8) {
            DecodeUtf8Piece(carry_, carryLen_, true, out, undecoded_);
        } else {
            AppendUtf8(kReplacement, out);
            ++undecoded_;
        }
        carryLen_ = 0;
    }
    if (highSurrogate_) {
        AppendUtf8(kReplacement, out);
        ++undecoded_;
        highSurrogate_ = 0;
    }
}

}  // namespace tesmora
