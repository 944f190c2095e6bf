#include "net/ContentCoding.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace tesmora {

namespace {

// zlib's windowBits for each wrapper.
constexpr int kRaw = -15, kZlib = 15, kGzip = 16 + 15;

// Output is produced into pieces of this size: what is held grows only by
// what the data really holds, never far ahead of the limit.
constexpr std::size_t kPiece = std::size_t{1} << 20;

struct StreamEnd {
    z_stream& z;
    ~StreamEnd() { inflateEnd(&z); }
};

// Inflates one stream in the wrapper of windowBits from the start of in,
// appending what it holds to out. used gets the input bytes up to the
// stream's end (its trailer included); what follows is the caller's. The
// output gathers in pieces and goes to out in one step at the end: out grown
// a piece at a time would, each time it moves to a larger block, hold the old
// block and one twice its size together.
InflateStatus InflateStream(std::string_view in, int windowBits, std::string& out,
                            std::size_t limit, std::size_t& used) {
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) return InflateStatus::Corrupt;
    StreamEnd end{z};
    std::vector<std::string> pieces;
    std::size_t total = 0;
    const auto* next = reinterpret_cast<const Bytef*>(in.data());
    std::size_t left = in.size();  // not yet handed to zlib, whose counts are 32 bits
    for (;;) {
        if (z.avail_in == 0 && left > 0) {
            const std::size_t take = std::min<std::size_t>(left, 1u << 30);
            z.next_in = const_cast<Bytef*>(next);
            z.avail_in = static_cast<uInt>(take);
            next += take;
            left -= take;
        }
        if (pieces.empty() || pieces.back().size() == kPiece) {
            pieces.emplace_back();
            pieces.back().reserve(kPiece);
        }
        std::string& piece = pieces.back();
        const std::size_t at = piece.size();
        piece.resize(kPiece);  // within its capacity: no new block
        z.next_out = reinterpret_cast<Bytef*>(piece.data() + at);
        z.avail_out = static_cast<uInt>(kPiece - at);
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = kPiece - at - z.avail_out;
        piece.resize(at + produced);
        total += produced;
        if (total > limit || out.size() > limit - total) return InflateStatus::TooLarge;
        if (rc == Z_STREAM_END) {
            used = in.size() - left - z.avail_in;
            out.reserve(out.size() + total);
            for (std::string& p : pieces) {
                out.append(p);
                std::string().swap(p);
            }
            return InflateStatus::Ok;
        }
        if (rc == Z_OK) continue;
        // No progress is possible: the input ran out before the stream's
        // end, or the data is not what the wrapper says.
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && left == 0) return InflateStatus::Truncated;
        return InflateStatus::Corrupt;
    }
}

}  // namespace

InflateStatus Gunzip(std::string_view in, std::string& out, std::size_t limit) {
    if (in.empty()) return InflateStatus::Corrupt;
    // Members follow each other; anything after the last one must be another,
    // or zero bytes that pad the body out.
    for (;;) {
        std::size_t used = 0;
        const InflateStatus s = InflateStream(in, kGzip, out, limit, used);
        if (s != InflateStatus::Ok) return s;
        in.remove_prefix(used);
        if (in.find_first_not_of('\0') == std::string_view::npos) return InflateStatus::Ok;
    }
}

InflateStatus InflateHttpDeflate(std::string_view in, std::string& out, std::size_t limit) {
    // The zlib wrapper is known by its first two bytes: deflate with a window
    // of at most 32 KiB, a check that divides by 31, and no preset
    // dictionary. Anything else is taken as raw deflate data.
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const bool wrapped = in.size() >= 2 && (p[0] & 0x0F) == 8 && (p[0] >> 4) <= 7 &&
                         ((p[0] << 8) | p[1]) % 31 == 0 && !(p[1] & 0x20);
    std::size_t used = 0;
    return InflateStream(in, wrapped ? kZlib : kRaw, out, limit, used);
}

}  // namespace tesmora
