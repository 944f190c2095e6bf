#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/TextDecode.h"

namespace tesmora {
namespace {

struct DecodeCase {
    const char* what;
    std::string bytes;
    std::string utf8;
};

TEST(TextDecodeTest, DecodesByMarkValidityOrAnsiCodePage) {
    const DecodeCase cases[] = {
        {"ascii", "qvod://1|2|a|", "qvod://1|2|a|"},
        {"utf-8 without mark", "电影|\xe2\x82\xac", "电影|€"},
        {"utf-8 mark dropped", "\xef\xbb\xbf电影", "电影"},
        {"utf-16le mark", std::string("\xff\xfe\x35\x75\x71\x5f|\x00", 8), "电影|"},
        {"utf-16be mark", std::string("\xfe\xff\x75\x35\x5f\x71\x00|", 8), "电影|"},
        {"utf-16 surrogate pair", std::string("\xff\xfe\x3d\xd8\x00\xde", 6), "\xf0\x9f\x98\x80"},
        {"utf-16 lone surrogate", std::string("\xff\xfe\x3d\xd8\x41\x00", 6), "\xef\xbf\xbd" "A"},
        {"utf-16 odd last byte", std::string("\xff\xfe\x41\x00\x42", 5), "A\xef\xbf\xbd"},
        {"gbk", "\xb5\xe7\xd3\xb0.rmvb", "电影.rmvb"},
        // In GBK a trail byte can be "|": it stays inside its character.
        {"gbk trail byte is a bar", "\x81\x7c|", "亅|"},
        {"gbk lead byte at the end", "a\xb5", "a\xef\xbf\xbd"},
        {"one non-utf-8 byte makes the whole text gbk", "\xe4\xb8\x80|\xb5\xe7", "涓€|电"},
        {"utf-8 mark with invalid bytes", "\xef\xbb\xbf" "a\xff" "b\xe7\x94", "a\xef\xbf\xbd" "b\xef\xbf\xbd"},
        {"overlong utf-8 is not utf-8 but gbk", "\xc0\xaf", "蜡"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeText(c.bytes, kSystemCodePage), c.utf8) << c.what;
}

TEST(TextDecodeTest, OtherCodePages) {
    EXPECT_EQ(DecodeText("caf\xe9", 1252), "café");
    EXPECT_EQ(DecodeText("\x82\xa0", 932), "あ");
    EXPECT_EQ(CodePage::Open(65001), nullptr);  // not a table code page
    EXPECT_EQ(CodePage::Open(12345), nullptr);
}

TEST(TextDecodeTest, PiecesOfAnySizeDecodeLikeTheWhole) {
    // Cut points fall inside every kind of sequence.
    const std::string gbk = "qvod://1|2|\xb5\xe7\xd3\xb0\x81\x7c\xb5\xda" "1\xbc\xaf.rmvb|\r\n";
    const std::string utf8 = "\xef\xbb\xbf电影|\xf0\x9f\x98\x80|\xe7\x94|x";
    const std::string utf16 = std::string("\xff\xfe\x35\x75\x3d\xd8\x00\xde\x7c\x00", 10);
    for (const std::string* text : {&gbk, &utf8, &utf16}) {
        TextEncoding enc = TextEncoding::Ansi;
        const std::size_t skip = DetectBom(*text, enc);
        auto page = CodePage::Open(936);
        const std::string whole = DecodeText(*text, 936);
        for (std::size_t piece = 1; piece <= 4; ++piece) {
            TextDecoder decoder(enc, page.get());
            std::string out;
            for (std::size_t i = skip; i < text->size(); i += piece)
                decoder.Feed(text->data() + i, std::min(piece, text->size() - i), out);
            decoder.Finish(out);
            EXPECT_EQ(out, whole) << "piece " << piece;
        }
    }
}

TEST(TextDecodeTest, ValidatorAgreesAcrossSplitsAndRejectsBadForms) {
    struct V {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain", true},           {"电影", true},           {"\xf4\x8f\xbf\xbf", true},
        {"\xf4\x90\x80\x80", false}, {"\xed\xa0\x80", false}, {"\xe0\x80\x80", false},
        {"\xe7\x94", false},       {"\x80", false},          {"\xc2\xa0", true},
    };
    for (const auto& c : cases) {
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            Utf8Validator v;
            v.Feed(c.bytes.data(), cut);
            v.Feed(c.bytes.data() + cut, c.bytes.size() - cut);
            EXPECT_EQ(v.Valid(), c.valid) << c.bytes << " cut at " << cut;
        }
    }
}

TEST(TextDecodeTest, RandomBytesAlwaysGiveValidUtf8) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(rng() % 40, '\0');
        for (auto& b : bytes) b = static_cast<char>(rng());
        if (round % 3 == 0) bytes.insert(0, "\xff\xfe");
        const std::string out = DecodeText(bytes, 936);
        Utf8Validator v;
        v.Feed(out.data(), out.size());
        EXPECT_TRUE(v.Valid());
    }
}

}  // namespace
}  // namespace tesmora
