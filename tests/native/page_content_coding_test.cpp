// The decompression of gzip and deflate bodies as servers send them: every
// wrapper, members one after another, padding, damage, cuts and the limit.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "net/ContentCoding.h"

namespace tesmora {
namespace {

// windowBits: 15 zlib, -15 raw, 31 gzip.
std::string Compress(const std::string& data, int level, int strategy, int windowBits) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<std::string> Samples() {
    std::mt19937 rng(20);
    std::string random(70000, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    std::string text;
    while (text.size() < 200000)
        text += "<a href=\"qvod://" + std::to_string(rng() % 100000) +
                "|ABCDEF0123456789ABCD|电影.rmvb|\">下载</a>\r\n";
    std::string runs(100000, 'a');  // distances of 1 and the longest lengths
    for (std::size_t i = 0; i < runs.size(); i += 997) runs[i] = 'b';
    return {"", "x", text, random, runs};
}

TEST(InflateTest, ReadsEveryWrapperWholeAcrossItsOutputPieces) {
    // The samples run from nothing to several pieces of output, so text is
    // appended across the pieces zlib fills.
    for (const std::string& data : Samples()) {
        for (int level : {0, 9}) {
            SCOPED_TRACE("size " + std::to_string(data.size()) + " level " + std::to_string(level));
            std::string out = "kept:";
            EXPECT_EQ(Gunzip(Compress(data, level, Z_DEFAULT_STRATEGY, 31), out, data.size() + 5),
                      InflateStatus::Ok);
            EXPECT_TRUE(out == "kept:" + data);
            for (int bits : {15, -15}) {  // HTTP deflate: wrapped, or raw as some send it
                out.clear();
                EXPECT_EQ(InflateHttpDeflate(Compress(data, level, Z_DEFAULT_STRATEGY, bits), out,
                                             data.size()),
                          InflateStatus::Ok);
                EXPECT_TRUE(out == data);
            }
        }
    }
}

TEST(InflateTest, GzipMembersFollowEachOtherAndHeaderFieldsAreSkipped) {
    // One member with a name, a comment, an extra field and a header CRC
    // (the low half of the header's CRC-32), then a plain one.
    const auto crc = [](const std::string& s) {
        return static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
    };
    std::string member("\x1f\x8b\x08\x1e\0\0\0\0\0\x03", 10);
    // The extra field (its length, 2, and two bytes), then the name and the
    // comment, each ending in a zero byte. Appended in one piece: GCC 12 at
    // -O1 -m32 takes a chain of string temporaries for an overflow.
    member.append(
        "\x02\0XY"
        "name.html\0"
        "comment\0",
        4 + 10 + 8);
    const std::uint32_t headerCrc = crc(member);
    member += static_cast<char>(headerCrc);
    member += static_cast<char>(headerCrc >> 8);
    std::string damagedHeader = member;
    damagedHeader.back() ^= 1;
    const std::string trailer = [&] {
        std::string t;
        for (int i = 0; i < 4; ++i) t.push_back(static_cast<char>(crc("abc") >> (8 * i)));
        return t + std::string("\x03\0\0\0", 4);
    }();
    const std::string body = Compress("abc", 6, Z_DEFAULT_STRATEGY, -15);
    std::string out;
    EXPECT_EQ(Gunzip(member + body + trailer + Compress("de", 9, Z_DEFAULT_STRATEGY, 31), out, 100),
              InflateStatus::Ok);
    EXPECT_EQ(out, "abcde");
    out.clear();
    EXPECT_EQ(Gunzip(damagedHeader + body + trailer, out, 100), InflateStatus::Corrupt);

    // Zero bytes after the last member pad the body out, as gzip reads them;
    // a member after them, or other bytes, are no padding.
    const std::string gz = Compress("fgh", 6, Z_DEFAULT_STRATEGY, 31);
    const struct {
        std::string body;
        InflateStatus want;
    } tails[] = {
        {gz + std::string(1, '\0'), InflateStatus::Ok},
        {gz + std::string(600, '\0'), InflateStatus::Ok},
        {gz + std::string(3, '\0') + gz, InflateStatus::Corrupt},
        {gz + std::string(3, '\0') + "x", InflateStatus::Corrupt},
        {gz + "\x1f", InflateStatus::Truncated},
    };
    for (const auto& t : tails) {
        SCOPED_TRACE(t.body.size());
        out.clear();
        EXPECT_EQ(Gunzip(t.body, out, 100), t.want);
        if (t.want == InflateStatus::Ok) {
            EXPECT_EQ(out, "fgh");
        }
    }
}

struct BadCase {
    const char* what;
    std::string data;
    InflateStatus want;
};

TEST(InflateTest, RefusesDamagedCutAndOversizedData) {
    const std::string text(5000, 'q');
    const std::string gz = Compress(text + "0123456789", 9, Z_DEFAULT_STRATEGY, 31);
    std::string badCrc = gz;
    badCrc[badCrc.size() - 6] ^= 1;
    std::string badLength = gz;
    badLength[badLength.size() - 1] ^= 1;
    const std::string zl = Compress(text, 6, Z_DEFAULT_STRATEGY, 15);
    std::string badAdler = zl;
    badAdler.back() ^= 1;
    const std::vector<BadCase> gzipCases = {
        {"no gzip magic", "PK\x03\x04 not gzip", InflateStatus::Corrupt},
        {"empty body", "", InflateStatus::Corrupt},
        {"cut in the header", gz.substr(0, 5), InflateStatus::Truncated},
        {"cut in the data", gz.substr(0, gz.size() / 2), InflateStatus::Truncated},
        {"cut in the trailer", gz.substr(0, gz.size() - 3), InflateStatus::Truncated},
        {"wrong CRC", badCrc, InflateStatus::Corrupt},
        {"wrong length", badLength, InflateStatus::Corrupt},
        {"trailing bytes that are no member", gz + "junk!junk!junk", InflateStatus::Corrupt},
    };
    for (const auto& c : gzipCases) {
        SCOPED_TRACE(c.what);
        std::string out;
        EXPECT_EQ(Gunzip(c.data, out, 1 << 20), c.want);
    }
    std::string out;
    EXPECT_EQ(InflateHttpDeflate(badAdler, out, 1 << 20), InflateStatus::Corrupt);
    out.clear();
    EXPECT_EQ(InflateHttpDeflate(zl.substr(0, zl.size() - 2), out, 1 << 20),
              InflateStatus::Truncated);
    // Raw data: block type 3 does not exist; a stored block's length must
    // match its complement.
    out.clear();
    EXPECT_EQ(InflateHttpDeflate(std::string("\x07", 1), out, 100), InflateStatus::Corrupt);
    out.clear();
    EXPECT_EQ(InflateHttpDeflate(std::string("\x01\x05\x00\xfa\xfe"
                                             "abcde",
                                             10),
                                 out, 100),
              InflateStatus::Corrupt);
    out.clear();
    EXPECT_EQ(InflateHttpDeflate(std::string("\x01\x05\x00\xfa\xff"
                                             "abcde",
                                             10),
                                 out, 100),
              InflateStatus::Ok);
    EXPECT_EQ(out, "abcde");
    // A match at the very start (fixed codes: length 3, distance 1) reaches
    // before the output; text the output held before does not count.
    out = "earlier";
    EXPECT_EQ(InflateHttpDeflate(std::string("\x03\x02\x00", 3), out, 100), InflateStatus::Corrupt);

    // The limit counts what is produced: a bomb stops at it.
    const std::string bomb = Compress(std::string(10 << 20, '\0'), 9, Z_DEFAULT_STRATEGY, 31);
    out.clear();
    EXPECT_EQ(Gunzip(bomb, out, 1 << 20), InflateStatus::TooLarge);
    EXPECT_LE(out.size(), std::size_t{1} << 20);
    out.clear();
    EXPECT_EQ(Gunzip(bomb, out, 10 << 20), InflateStatus::Ok);
}

}  // namespace
}  // namespace tesmora
