#include "list/NameOrder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "text/TextDecode.h"

namespace tesmora {

namespace {

// Code page 936's characters by code point, each with its code. Made once
// from the code page the decoder reads GBK files with, so that the order is
// the one of the bytes a Chinese Windows would write for the name. Where two
// codes give the same character, the lower one orders it. Without the code
// page (a system that lacks it) the table stays empty, and every character
// but ASCII orders by its code point.
class GbkOrder {
  public:
    GbkOrder() : code_(new std::uint16_t[0x10000]()) {
        for (unsigned c = 0; c < 0x80; ++c) code_[c] = static_cast<std::uint16_t>(c);
        const std::unique_ptr<CodePage> page = CodePage::Open(936);
        if (!page) return;
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            if (page->IsLead(byte)) continue;
            const std::uint16_t u = page->Single(byte);
            if (u != 0xFFFF && u >= 0x80 && code_[u] == 0) code_[u] = static_cast<std::uint16_t>(b);
        }
        for (unsigned lead = 0x81; lead < 0xFF; ++lead) {
            if (!page->IsLead(static_cast<unsigned char>(lead))) continue;
            for (unsigned trail = 0x40; trail < 0xFF; ++trail) {
                const std::uint16_t u =
                    page->Pair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
                if (u != 0xFFFF && u >= 0x80 && code_[u] == 0)
                    code_[u] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
    }
    std::uint16_t Code(char32_t u) const { return u < 0x10000 ? code_[u] : 0; }

  private:
    std::unique_ptr<std::uint16_t[]> code_;
};

const GbkOrder& Gbk() {
    static const GbkOrder order;
    return order;
}

// The key's bytes. A number is kNumber, its count of digits (one byte below
// 255, else 255 and eight bytes) and its digits, two to a byte. A character
// is one byte for printable ASCII, two for a control character, for the one
// single-byte code above 0x7F and for a double-byte GBK code (its lead byte
// moved down, then its trail byte), and four for a character outside GBK:
// the first byte alone keeps all these in the order wanted, and every item
// says where it ends, so that two keys compare item by item.
constexpr unsigned char kEnd = 0x00;  // between the items and the tie-breaks
constexpr unsigned char kNumber = 0x01;
constexpr unsigned char kControl = 0x02;
constexpr unsigned kPrintableBase = 0x03 - 0x20;  // 0x20..0x7F to 0x03..0x62
constexpr unsigned char kHighSingle = 0x63;
constexpr unsigned kLeadBase = 0x64 - 0x81;  // GBK lead bytes 0x81..0xFE to 0x64..0xE1
constexpr unsigned char kOutside = 0xE2;

// The numerals: 0 to 9, then 两 and the units.
constexpr signed char kNotNumeral = -1;
constexpr signed char kLiang = 10;
constexpr signed char kTen = 11, kHundred = 12, kThousand = 13, kTenThousand = 14;

signed char NumeralOf(char32_t u) {
    switch (u) {
        case U'〇':
        case U'零':
            return 0;
        case U'一':
            return 1;
        case U'二':
            return 2;
        case U'三':
            return 3;
        case U'四':
            return 4;
        case U'五':
            return 5;
        case U'六':
            return 6;
        case U'七':
            return 7;
        case U'八':
            return 8;
        case U'九':
            return 9;
        case U'两':
            return kLiang;
        case U'十':
            return kTen;
        case U'百':
            return kHundred;
        case U'千':
            return kThousand;
        case U'万':
            return kTenThousand;
        default:
            return kNotNumeral;
    }
}

// One character from s at i, i moved past it; a byte that starts no valid
// UTF-8 sequence is U+FFFD, one byte long.
char32_t NextChar(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    const std::size_t left = s.size() - i;
    auto cont = [&](std::size_t k) {
        return k < left && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto at = [&](std::size_t k) { return static_cast<char32_t>(s[i + k] & 0x3F); };
    if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
        const char32_t u = (char32_t{b0 & 0x1Fu} << 6) | at(1);
        i += 2;
        return u;
    }
    if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
        const char32_t u = (char32_t{b0 & 0x0Fu} << 12) | (at(1) << 6) | at(2);
        if (u >= 0x800 && (u < 0xD800 || u > 0xDFFF)) {
            i += 3;
            return u;
        }
    } else if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
        const char32_t u = (char32_t{b0 & 0x07u} << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
        if (u >= 0x10000 && u <= 0x10FFFF) {
            i += 4;
            return u;
        }
    }
    ++i;
    return 0xFFFD;
}

// Reads a run of numerals with 十百千万 as NameOrder.h describes; false when
// it does not read as a number.
bool ReadWithUnits(const signed char* s, std::size_t n, std::uint32_t& value) {
    constexpr int kNone = 5;  // nothing said yet
    static constexpr std::uint32_t kPow10[] = {1, 10, 100, 1000, 10000};
    std::uint32_t high = 0, section = 0;
    int last = kNone;   // the exponent last said: a unit of this section, or 4 for 万
    int digit = -1;     // a digit waiting for its unit
    bool zero = false;  // a 零 said before it
    bool wan = false;
    // The waiting digit as the section's ones; false where it cannot be.
    auto ones = [&](bool atEnd) {
        if (digit < 0) return !zero;
        if (digit == kLiang) {
            if (last != kNone || atEnd) return false;
            section += 2;  // 两万
        } else if (zero) {
            if (last < 2) return false;
            section += static_cast<std::uint32_t>(digit);
        } else if (last == kNone || last == 1) {
            section += static_cast<std::uint32_t>(digit);
        } else if (atEnd) {
            // 一百五, 三万五: the unit below the last one said.
            section += static_cast<std::uint32_t>(digit) * kPow10[last - 1];
        } else {
            return false;  // 一百五万
        }
        digit = -1;
        zero = false;
        return true;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const int c = s[i];
        if ((c >= 1 && c <= 9) || c == kLiang) {
            if (digit >= 0) return false;
            digit = c;
        } else if (c == 0) {
            if (digit >= 0 || zero || last == kNone) return false;
            zero = true;
        } else if (c == kTenThousand) {
            if (wan || !ones(false) || section == 0) return false;
            high = section * 10000;
            section = 0;
            last = 4;
            wan = true;
        } else {
            const int e = c - kTen + 1;
            int d = digit;
            if (d < 0) {
                if (e != 1 || i != 0) return false;
                d = 1;
            } else if (d == kLiang) {
                if (e == 1) return false;
                d = 2;
            }
            if (last != kNone && (e >= last || zero != (e < last - 1))) return false;
            section += static_cast<std::uint32_t>(d) * kPow10[e];
            last = e;
            digit = -1;
            zero = false;
        }
    }
    if (!ones(true)) return false;
    value = high + section;
    return true;
}

class KeyWriter {
  public:
    explicit KeyWriter(std::string& out) : out_(out) {}

    void Char(char32_t u) {
        if (u < 0x80) {
            if (u >= 'A' && u <= 'Z') u += 'a' - 'A';
            if (u < 0x20) {
                out_ += static_cast<char>(kControl);
                out_ += static_cast<char>(u);
            } else {
                out_ += static_cast<char>(u + kPrintableBase);
            }
            return;
        }
        const std::uint16_t code = Gbk().Code(u);
        if (code == 0) {
            out_ += static_cast<char>(kOutside);
            out_ += static_cast<char>(u >> 16);
            out_ += static_cast<char>(u >> 8);
            out_ += static_cast<char>(u);
        } else if (code < 0x100) {
            out_ += static_cast<char>(kHighSingle);
            out_ += static_cast<char>(code);
        } else {
            out_ += static_cast<char>((code >> 8) + kLeadBase);
            out_ += static_cast<char>(code & 0xFF);
        }
    }

    // digits: '0'..'9' or 0..9, leading zeros included; numerals: written
    // in Chinese.
    void Number(const char* digits, std::size_t n, bool numerals, bool raw) {
        std::size_t zeros = 0;
        while (zeros < n && (raw ? digits[zeros] == 0 : digits[zeros] == '0')) ++zeros;
        digits += zeros;
        n -= zeros;
        out_ += static_cast<char>(kNumber);
        if (n < 0xFF) {
            out_ += static_cast<char>(n);
        } else {
            out_ += static_cast<char>(0xFF);
            for (int shift = 56; shift >= 0; shift -= 8)
                out_ += static_cast<char>(static_cast<std::uint64_t>(n) >> shift);
        }
        const int base = raw ? 0 : '0';
        for (std::size_t k = 0; k < n; k += 2) {
            const int hi = digits[k] - base;
            const int lo = k + 1 < n ? digits[k + 1] - base : 0;
            out_ += static_cast<char>(hi << 4 | lo);
        }
        ties_ += static_cast<char>((numerals ? 0x80 : 0) |
                                   static_cast<int>(std::min<std::size_t>(zeros, 0x7F)));
    }

    void Finish() {
        out_ += static_cast<char>(kEnd);
        out_ += ties_;
    }

  private:
    std::string& out_;
    std::string ties_;  // how each number is written, in order
};

}  // namespace

std::uint16_t GbkCodeOf(char32_t codePoint) { return Gbk().Code(codePoint); }

void AppendNameKey(std::string_view name, std::string& out) {
    KeyWriter key(out);
    std::string run;  // a run of numerals, each as NumeralOf gives it
    std::size_t i = 0;
    while (i < name.size()) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b >= '0' && b <= '9') {
            std::size_t end = i + 1;
            while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
            key.Number(name.data() + i, end - i, false, false);
            i = end;
            continue;
        }
        std::size_t next = i;
        const char32_t u = NextChar(name, next);
        const signed char first = u >= U'〇' ? NumeralOf(u) : kNotNumeral;
        if (first == kNotNumeral) {
            key.Char(u);
            i = next;
            continue;
        }
        // The whole run of numerals, read as one number or else as text.
        const std::size_t start = i;
        run.clear();
        bool units = false, liang = false;
        for (signed char numeral = first;;) {
            run += static_cast<char>(numeral);
            units = units || numeral >= kTen;
            liang = liang || numeral == kLiang;
            i = next;
            if (i >= name.size()) break;
            const char32_t v = NextChar(name, next);
            numeral = v >= U'〇' ? NumeralOf(v) : kNotNumeral;
            if (numeral == kNotNumeral) break;
        }
        const auto* syms = reinterpret_cast<const signed char*>(run.data());
        std::uint32_t value = 0;
        if (!units && !liang) {
            key.Number(run.data(), run.size(), true, true);
        } else if (units && ReadWithUnits(syms, run.size(), value)) {
            const std::string digits = std::to_string(value);
            key.Number(digits.data(), digits.size(), true, false);
        } else {
            for (std::size_t k = start; k < i;) key.Char(NextChar(name, k));
        }
    }
    key.Finish();
}

int CompareNames(std::string_view a, std::string_view b) {
    std::string ka, kb;
    AppendNameKey(a, ka);
    AppendNameKey(b, kb);
    const int c = ka.compare(kb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace tesmora
