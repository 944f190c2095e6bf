/*
 * Decodes deflate data into a caller's string and checks the gzip or zlib wrapper around it.
 * Gunzip and InflateHttpDeflate step over the header, let InflateRaw run an Inflater over the
 * blocks, and use the consumed count to find the trailer with the check value. Inside the decoder,
 * errors travel as a thrown Failure, which InflateRaw turns into a status. Output is appended, so
 * each wrapper notes the old size of out and sums only what was added.
 */
#include "platform/Inflate.h"

#include <algorithm>
#include <array>

namespace tesmora {

namespace {

constexpr int kMaxBits = 15;

struct Failure {
    InflateStatus status;
};

// Reads the bit stream least significant bit first, as deflate packs it.
class BitReader {
  public:
    explicit BitReader(std::string_view in)
        : p_(reinterpret_cast<const unsigned char*>(in.data())), n_(in.size()) {}

    // Takes whole bytes only while too few bits are held, so fewer than eight are left over after
    // a call. With the byte 0xB5 (10110101), Bits(3) returns 5 and keeps the five bits 10110 for
    // the next call. Bits(0) returns 0 and reads nothing.
    unsigned Bits(int need) {
        std::uint64_t value = buffer_;
        while (count_ < need) {
            if (pos_ == n_) throw Failure{InflateStatus::Truncated};
            value |= static_cast<std::uint64_t>(p_[pos_++]) << count_;
            count_ += 8;
        }
        buffer_ = value >> need;
        count_ -= need;
        return static_cast<unsigned>(value & ((std::uint64_t{1} << need) - 1));
    }
    // Drops the bits left of the current byte (stored blocks start on a byte).
    void Align() {
        buffer_ = 0;
        count_ = 0;
    }
    std::size_t Pos() const { return pos_; }
    std::size_t Left() const { return n_ - pos_; }
    const unsigned char* Here() const { return p_ + pos_; }
    // Does not check the range: callers compare n with Left() first.
    void Skip(std::size_t n) { pos_ += n; }

  private:
    const unsigned char* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    std::uint64_t buffer_ = 0;
    int count_ = 0;
};

// A canonical Huffman code: how many codes of each length, and the symbols
// in code order.
struct Huffman {
    // count[0] is the number of symbols that have no code.
    std::array<std::uint16_t, kMaxBits + 1> count{};
    std::array<std::uint16_t, 288> symbol{};
};

// 0 for a complete code, above 0 for an incomplete one, below 0 for an
// over-subscribed one.
int Build(Huffman& h, const std::uint8_t* lengths, int n) {
    h.count.fill(0);
    for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
    if (h.count[0] == n) return 0;  // no codes: any use of it fails to decode
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        // left is the number of codes of this length still free. Lengths 1, 2, 2 give 2 - 1 = 1,
        // then 2 - 2 = 0: complete. A third code of length 2 would give -1.
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return left;
    }
    // offsets[len] is the place in symbol for the next symbol of that length. Lengths {2, 1, 2}
    // give offsets 0 and 1 for lengths 1 and 2, so symbol becomes 1, 0, 2: by length first, then
    // by value.
    std::array<std::uint16_t, kMaxBits + 1> offsets{};
    for (int len = 1; len < kMaxBits; ++len) offsets[len + 1] = offsets[len] + h.count[len];
    for (int s = 0; s < n; ++s)
        if (lengths[s] != 0) h.symbol[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
    return left;
}

int Decode(BitReader& in, const Huffman& h) {
    // first is the lowest code of the current length and index the place of its symbol. With
    // lengths {2, 1, 2}, the bits 1, 1 fail at length 1 (code 1, first 0, count 1); at length 2
    // code is 3, first 2 and index 1, which gives symbol[2] = 2.
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
        code |= static_cast<int>(in.Bits(1));
        const int count = h.count[len];
        if (code - count < first) return h.symbol[index + (code - first)];
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    // Reached when 15 bits match no code, which happens only with an incomplete or empty code.
    throw Failure{InflateStatus::Corrupt};
}

// The row is the length symbol less 257, and the extra bits are added to the base: symbol 265 is
// row 8, base 11 with one extra bit, so length 11 or 12.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol itself. The last row reaches 24577 + 8191 = 32768, the farthest
// distance back.
constexpr std::uint16_t kDistBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

class Inflater {
  public:
    Inflater(std::string_view in, std::string& out, std::size_t limit)
        : in_(in), out_(out), start_(out.size()), limit_(limit) {}

    void Run() {
        bool last = false;
        while (!last) {
            last = in_.Bits(1) != 0;
            switch (in_.Bits(2)) {
                case 0:
                    Stored();
                    break;
                case 1:
                    Fixed();
                    break;
                case 2:
                    Dynamic();
                    break;
                default:
                    throw Failure{InflateStatus::Corrupt};
            }
        }
    }
    // A byte of which only some bits were used counts as consumed, so the wrapper's trailer starts
    // exactly here.
    std::size_t Consumed() const { return in_.Pos(); }

  private:
    void Room(std::size_t more) {
        // The second test catches a sum that wraps around. Calling this before each write keeps
        // out_ from growing past the limit.
        if (out_.size() + more > limit_ || out_.size() + more < out_.size())
            throw Failure{InflateStatus::TooLarge};
    }

    void Stored() {
        in_.Align();
        if (in_.Left() < 4) throw Failure{InflateStatus::Truncated};
        const unsigned char* h = in_.Here();
        const unsigned len = h[0] | (h[1] << 8);
        const unsigned nlen = h[2] | (h[3] << 8);
        // The length is followed by its complement, both low byte first: a block of 5 bytes begins
        // 05 00 FA FF.
        if (len != (~nlen & 0xFFFFu)) throw Failure{InflateStatus::Corrupt};
        in_.Skip(4);
        if (in_.Left() < len) throw Failure{InflateStatus::Truncated};
        Room(len);
        out_.append(reinterpret_cast<const char*>(in_.Here()), len);
        in_.Skip(len);
    }

    void Fixed() {
        // Built once, on the first fixed block, and shared by later ones; C++ makes this
        // initialization thread-safe.
        static const auto codes = [] {
            std::array<Huffman, 2> c;
            std::uint8_t lengths[288];
            int s = 0;
            for (; s < 144; ++s) lengths[s] = 8;
            for (; s < 256; ++s) lengths[s] = 9;
            for (; s < 280; ++s) lengths[s] = 7;
            for (; s < 288; ++s) lengths[s] = 8;
            Build(c[0], lengths, 288);
            for (s = 0; s < 30; ++s) lengths[s] = 5;
            // Only 30 of the 32 five-bit codes are given out, so Build reports an incomplete code.
            // That is expected here: the two spare codes find no symbol in Decode.
            Build(c[1], lengths, 30);
            return c;
        }();
        Codes(codes[0], codes[1]);
    }

    void Dynamic() {
        static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
        const int nlen = static_cast<int>(in_.Bits(5)) + 257;
        const int ndist = static_cast<int>(in_.Bits(5)) + 1;
        const int ncode = static_cast<int>(in_.Bits(4)) + 4;
        // The five-bit fields can reach 288 and 32, more than lengths has room for, so this must
        // come before it is filled.
        if (nlen > 286 || ndist > 30) throw Failure{InflateStatus::Corrupt};
        std::uint8_t lengths[286 + 30] = {};
        // Lengths that are not sent stay 0 from the initializer, meaning no code.
        for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<std::uint8_t>(in_.Bits(3));
        Huffman lencode, distcode;
        if (Build(lencode, lengths, 19) != 0) throw Failure{InflateStatus::Corrupt};
        // Literal and distance lengths form one sequence, and a repeat may run across the border
        // between them. Writing over the code-length lengths does no harm, since lencode is
        // already built and keeps no pointer to them.
        int index = 0;
        while (index < nlen + ndist) {
            int symbol = Decode(in_, lencode);
            if (symbol < 16) {
                lengths[index++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t len = 0;
            int repeat;
            if (symbol == 16) {
                // Symbol 16 repeats the previous length, and at the start there is none.
                if (index == 0) throw Failure{InflateStatus::Corrupt};
                len = lengths[index - 1];
                repeat = 3 + static_cast<int>(in_.Bits(2));
            } else if (symbol == 17) {
                repeat = 3 + static_cast<int>(in_.Bits(3));
            } else {
                repeat = 11 + static_cast<int>(in_.Bits(7));
            }
            // Keeps the repeat inside the lengths announced, and so inside the array: symbol 18
            // alone can ask for 11 + 127 = 138 zeros.
            if (index + repeat > nlen + ndist) throw Failure{InflateStatus::Corrupt};
            while (repeat--) lengths[index++] = len;
        }
        if (lengths[256] == 0) throw Failure{InflateStatus::Corrupt};  // no end of block
        // An incomplete code is allowed only when it has a single code.
        int err = Build(lencode, lengths, nlen);
        if (err < 0 || (err > 0 && nlen - lencode.count[0] != 1))
            throw Failure{InflateStatus::Corrupt};
        // A block of literals only may have no distance codes at all. Build returns 0 for that,
        // and only a length symbol in the data would then fail, when its distance is decoded.
        err = Build(distcode, lengths + nlen, ndist);
        if (err < 0 || (err > 0 && ndist - distcode.count[0] != 1))
            throw Failure{InflateStatus::Corrupt};
        Codes(lencode, distcode);
    }

    void Codes(const Huffman& lencode, const Huffman& distcode) {
        for (;;) {
            int symbol = Decode(in_, lencode);
            if (symbol < 256) {
                Room(1);
                out_.push_back(static_cast<char>(symbol));
                continue;
            }
            if (symbol == 256) return;
            symbol -= 257;
            // The fixed code also gives codes to symbols 286 and 287, which would index past the
            // 29 rows.
            if (symbol >= 29) throw Failure{InflateStatus::Corrupt};
            const std::size_t len = kLengthBase[symbol] + in_.Bits(kLengthExtra[symbol]);
            symbol = Decode(in_, distcode);
            if (symbol >= 30) throw Failure{InflateStatus::Corrupt};
            const std::size_t dist = kDistBase[symbol] + in_.Bits(kDistExtra[symbol]);
            // Distances reach back only to what this call produced, so neither the caller's
            // earlier text nor a previous gzip member can be copied from.
            if (dist > out_.size() - start_) throw Failure{InflateStatus::Corrupt};
            Room(len);
            // After "ab", distance 2 and length 5 append "ababa": from the third byte on, the copy
            // reads what it has just written.
            std::size_t from = out_.size() - dist;
            // The copy may overlap what it writes (a run): byte by byte.
            for (std::size_t i = 0; i < len; ++i) out_.push_back(out_[from + i]);
        }
    }

    BitReader in_;
    std::string& out_;
    std::size_t start_;
    std::size_t limit_;
};

// The top byte is widened first because shifting it by 24 as an int could reach the sign bit.
std::uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::uint32_t Crc32(std::string_view data, std::uint32_t crc) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The value is inverted on entry and on return, so the result for one piece can be passed as
    // crc with the next piece.
    crc = ~crc;
    for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t Adler32(std::string_view data, std::uint32_t adler) {
    // a sums the bytes and b sums the values of a. Starting from 1, the single byte 97 makes both
    // 98, which gives 0x00620062.
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    std::size_t i = 0;
    while (i < data.size()) {
        // 5552 bytes keep the sums inside 32 bits between reductions.
        const std::size_t end = std::min(data.size(), i + 5552);
        for (; i < end; ++i) {
            a += static_cast<unsigned char>(data[i]);
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return (b << 16) | a;
}

InflateStatus InflateRaw(std::string_view in, std::string& out, std::size_t limit,
                         std::size_t* consumed) {
    Inflater inflater(in, out, limit);
    try {
        inflater.Run();
    } catch (const Failure& f) {
        // out keeps what was decoded before the failure, and consumed is left unset. Other
        // exceptions, such as a failed allocation, pass through.
        return f.status;
    }
    if (consumed) *consumed = inflater.Consumed();
    return InflateStatus::Ok;
}

InflateStatus Gunzip(std::string_view in, std::string& out, std::size_t limit) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    std::size_t pos = 0;
    bool first = true;
    // Members follow each other; anything after the last one must be another.
    while (first || pos < in.size()) {
        first = false;
        const std::size_t n = in.size() - pos;
        // n can be 0 only on the first pass, so empty input is Corrupt, while a partial header is
        // Truncated.
        if (n < 10) return n == 0 ? InflateStatus::Corrupt : InflateStatus::Truncated;
        const unsigned char* h = p + pos;
        if (h[0] != 0x1F || h[1] != 0x8B || h[2] != 8 || (h[3] & 0xE0))
            return InflateStatus::Corrupt;
        const unsigned flags = h[3];
        std::size_t at = pos + 10;
        // at never passes in.size(), so the subtraction cannot wrap; each step forward is checked
        // first to keep it so.
        auto need = [&](std::size_t k) { return in.size() - at >= k; };
        if (flags & 4) {  // FEXTRA
            if (!need(2)) return InflateStatus::Truncated;
            const std::size_t xlen = p[at] | (p[at + 1] << 8);
            at += 2;
            if (!need(xlen)) return InflateStatus::Truncated;
            at += xlen;
        }
        // The order matters: when both strings are present, the name comes before the comment.
        for (unsigned bit : {8u, 16u}) {  // FNAME, FCOMMENT: NUL-terminated
            if (!(flags & bit)) continue;
            while (at < in.size() && p[at] != 0) ++at;
            if (at == in.size()) return InflateStatus::Truncated;
            ++at;
        }
        if (flags & 2) {  // FHCRC
            if (!need(2)) return InflateStatus::Truncated;
            at += 2;
        }
        // The check values cover this member alone, while limit applies to all members together
        // because out keeps growing.
        const std::size_t before = out.size();
        std::size_t used = 0;
        const InflateStatus s = InflateRaw(in.substr(at), out, limit, &used);
        if (s != InflateStatus::Ok) return s;
        at += used;
        if (!need(8)) return InflateStatus::Truncated;
        const std::string_view member(out.data() + before, out.size() - before);
        if (Le32(p + at) != Crc32(member) ||
            Le32(p + at + 4) != static_cast<std::uint32_t>(member.size()))
            return InflateStatus::Corrupt;
        pos = at + 8;
    }
    return InflateStatus::Ok;
}

InflateStatus InflateHttpDeflate(std::string_view in, std::string& out, std::size_t limit) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    // The header's two bytes, read high byte first, must divide by 31: 78 9C is 30876 = 31 * 996.
    // Data that needs a preset dictionary (bit 0x20) is not taken as zlib.
    const bool zlib = in.size() >= 2 && (p[0] & 0x0F) == 8 && (p[0] >> 4) <= 7 &&
                      ((p[0] << 8) | p[1]) % 31 == 0 && !(p[1] & 0x20);
    if (!zlib) return InflateRaw(in, out, limit);
    const std::size_t before = out.size();
    std::size_t used = 0;
    const InflateStatus s = InflateRaw(in.substr(2), out, limit, &used);
    if (s != InflateStatus::Ok) return s;
    // used is at most in.size() - 2, so this cannot wrap. Unlike in Gunzip, bytes after the
    // trailer are ignored.
    if (in.size() - 2 - used < 4) return InflateStatus::Truncated;
    const unsigned char* t = p + 2 + used;
    // Adler-32 is stored high byte first, the opposite of gzip's trailer.
    const std::uint32_t want =
        (static_cast<std::uint32_t>(t[0]) << 24) | (t[1] << 16) | (t[2] << 8) | t[3];
    if (want != Adler32(std::string_view(out.data() + before, out.size() - before)))
        return InflateStatus::Corrupt;
    return InflateStatus::Ok;
}

}  // namespace tesmora
