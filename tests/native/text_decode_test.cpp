#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/ansi_reference.h"
#include "list/LinkFile.h"
#include "test_files.h"
#include "text/InputFile.h"
#include "text/TextDecode.h"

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
        {"utf-16 lone surrogate", std::string("\xff\xfe\x3d\xd8\x41\x00", 6),
         "\xef\xbf\xbd"
         "A"},
        {"utf-16 odd last byte", std::string("\xff\xfe\x41\x00\x42", 5), "A\xef\xbf\xbd"},
        {"gbk", "\xb5\xe7\xd3\xb0.rmvb", "电影.rmvb"},
        // In GBK a trail byte can be "|": it stays inside its character.
        {"gbk trail byte is a bar", "\x81\x7c|", "亅|"},
        {"gbk lead byte at the end", "a\xb5", "a\xef\xbf\xbd"},
        {"one non-utf-8 byte makes the whole text gbk", "\xe4\xb8\x80|\xb5\xe7", "涓€|电"},
        {"utf-8 mark with invalid bytes",
         "\xef\xbb\xbf"
         "a\xff"
         "b\xe7\x94",
         "a\xef\xbf\xbd"
         "b\xef\xbf\xbd"},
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
    const std::string gbk =
        "qvod://1|2|\xb5\xe7\xd3\xb0\x81\x7c\xb5\xda"
        "1\xbc\xaf.rmvb|\r\n";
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
        {"plain", true},
        {"电影", true},
        {"\xf4\x8f\xbf\xbf", true},
        {"\xf4\x90\x80\x80", false},
        {"\xed\xa0\x80", false},
        {"\xe0\x80\x80", false},
        {"\xe7\x94", false},
        {"\x80", false},
        {"\xc2\xa0", true},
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

std::string Ansi(std::string_view bytes, CodePage* page, std::size_t piece) {
    TextDecoder decoder(TextEncoding::Ansi, page);
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += piece)
        decoder.Feed(bytes.data() + i, std::min(piece, bytes.size() - i), out);
    decoder.Finish(out);
    return out;
}

TEST(TextDecodeTest, AnsiDecoderGivesTheSameBytesAsCharacterByCharacter) {
    auto gbk = CodePage::Open(936);
    auto sjis = CodePage::Open(932);
    auto latin = CodePage::Open(1252);
    ASSERT_TRUE(gbk && sjis && latin);
    // Long ASCII runs (the sixteen-byte path), runs ending at every offset,
    // Chinese text, a lead byte before ASCII, unmapped bytes and pairs, a lead
    // byte at the end, and blocks of more than the decoder's block size.
    std::string page;
    for (int k = 0; k < 40; ++k) page += std::string(k, 'a') + "\xb5\xe7\xd3\xb0" + "|\x81\x7c";
    const std::string cases[] = {
        "",
        std::string(100, 'x'),
        page,
        "\xb5\xe7\xd3\xb0\xca\xd3\xc6\xb5\xa3\xac",
        "a\xb5<\xb5",
        "\x80\xff\xa2\xa1\xfe\xfe",
        std::string(70000, 'q') + "\xb5\xe7" + std::string(70000, '\xd3'),
    };
    std::mt19937 rng(11);
    std::vector<std::string> all(std::begin(cases), std::end(cases));
    for (int round = 0; round < 300; ++round) {
        std::string bytes(rng() % 64, '\0');
        for (auto& b : bytes) b = static_cast<char>(rng() % 3 == 0 ? rng() % 0x80 : rng());
        all.push_back(bytes);
    }
    for (CodePage* cp : {gbk.get(), sjis.get(), latin.get(), static_cast<CodePage*>(nullptr)}) {
        for (const std::string& bytes : all) {
            const std::string expected = ReferenceAnsi(bytes, cp);
            for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                      std::size_t{17}, bytes.size() + 1})
                ASSERT_EQ(Ansi(bytes, cp, piece), expected)
                    << "code page " << (cp ? cp->Number() : 0u) << ", " << bytes.size()
                    << " bytes in pieces of " << piece;
        }
    }
}

// Texts valid both as UTF-8 and as GBK, read as a person would: names saved
// as UTF-8 whose GBK reading is a string of rare characters, and GBK names
// whose UTF-8 reading is a jumble of letters.
const DecodeCase kBothWays[] = {
    // UTF-8 names: accented letters inside Latin words, a word in one
    // alphabet, the symbols and emoji names carry.
    {"accent inside a Latin word", "Amélie.avi", "Amélie.avi"},  // Am茅lie
    {"capital accent starting a word", "Ça va", "Ça va"},        // 脟a va
    {"umlaut starting a word", "Öl.avi", "Öl.avi"},              // 脰l
    {"multiplication sign", "Ep×10", "Ep×10"},                   // Ep脳10
    {"degree sign", "25°C", "25°C"},                             // 25掳C
    {"a Russian word", "Да.mp4", "Да.mp4"},                      // 袛邪
    {"a star between words", "Star★Wars", "Star★Wars"},          // Star鈽匴ars
    {"Chinese and an emoji", "电影😀.mp4", "电影😀.mp4"},          // 鐢靛奖馃榾
    {"Chinese in brackets", "[风景区].mp4", "[风景区].mp4"},     // [椋庢櫙鍖篯
    {"Chinese before a release tag", "毛泽东BD1280.rmvb", "毛泽东BD1280.rmvb"},
    {"UTF-8 Chinese", "电影.rmvb", "电影.rmvb"},              // 鐢靛奖
    {"UTF-8 Japanese kana", "ひらがな.txt", "ひらがな.txt"},  // 銇层倝銇屻仾
    {"Latin-1 accents", "café crème", "café crème"},          // caf茅 cr猫me
    {"Cyrillic words", "привет мир", "привет мир"},
    {"Chinese and accents", "电影 Amélie.rmvb", "电影 Amélie.rmvb"},
    {"copyright sign", "© 2024 Pixar", "© 2024 Pixar"},
    {"a lone Greek capital", "Λ.avi", "Λ.avi"},  // 螞.avi
    {"a lone Greek capital and a number", "Λ 07.wmv", "Λ 07.wmv"},
    {"a lone Cyrillic capital", "Ж.mkv", "Ж.mkv"},
    // GBK names that are UTF-8 by accident.
    {"GBK read as Cyrillic with an archaic letter", "\xd0\xa1\xd1\xa7\xd0\xa3.rmvb",
     "小学校.rmvb"},                                           // СѧУ
    {"short GBK name", "\xce\xb4\xc9\xbe.rmvb", "未删.rmvb"},  // δɾ
    {"GBK name read as a Latin-1 sign and a Greek letter", "\xc2\xab\xce\xad.avi",
     "芦苇.avi"},                                                                      // «έ
    {"GBK name of two Cyrillic-looking letters", "\xd0\xbb\xd0\xbb.txt", "谢谢.txt"},  // лл
    {"long GBK name", "\xd2\xbd\xd4\xba\xca\xb5\xcf\xb0\xd0\xa1\xcb\xb5.txt", "医院实习小说.txt"},
    {"GBK name between ASCII", "[\xd0\xa1\xcb\xb5]\xd1\xa7\xcf\xb0 01.rmvb", "[小说]学习 01.rmvb"},
    {"ASCII only", "qvod://1|2|a.rmvb|", "qvod://1|2|a.rmvb|"},
};

TEST(TextDecodeTest, ValidBothWaysTheReadingAPersonWouldTakeWins) {
    auto gbk = CodePage::Open(936);
    ASSERT_TRUE(gbk);
    for (const auto& c : kBothWays) {
        // The case is what it claims: valid UTF-8 and valid GBK.
        Utf8Validator utf8;
        utf8.Feed(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(utf8.Valid()) << c.what;
        ASSERT_EQ(Ansi(c.bytes, gbk.get(), c.bytes.size() + 1).find("\xef\xbf\xbd"),
                  std::string::npos)
            << c.what;

        const TextEncoding expected = c.bytes == c.utf8 ? TextEncoding::Utf8 : TextEncoding::Ansi;
        for (std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, c.bytes.size() + 1}) {
            EncodingSniffer sniffer(936);
            for (std::size_t i = 0; i < c.bytes.size(); i += piece)
                sniffer.Feed(c.bytes.data() + i, std::min(piece, c.bytes.size() - i));
            EXPECT_FALSE(sniffer.Decided()) << c.what;
            EXPECT_EQ(sniffer.Choose(), expected)
                << c.what << ", pieces of " << piece << ": costs UTF-8 " << sniffer.Utf8Cost()
                << ", GBK " << sniffer.AnsiCost();
        }
        EXPECT_EQ(DecodeText(c.bytes, 936), c.utf8) << c.what;
        // As a one-link file, the way a user meets it.
        EXPECT_EQ(DecodeText("qvod://123|ABC|" + c.bytes + "|\r\n", 936),
                  "qvod://123|ABC|" + c.utf8 + "|\r\n")
            << c.what;
    }
}

// The weighing does not depend on where the pieces are cut: the same text
// read in one piece, in pieces of every size and cut once at every byte
// costs the same both ways. ASCII between accented letters is where a cut
// once changed the verdict (import and convert read in pieces of different
// sizes and came to different readings of one file).
TEST(TextDecodeTest, CostsDoNotDependOnWhereThePiecesAreCut) {
    const std::string texts[] = {
        "ñüé1a1·",      "é1B",       "éa1bé",
        "Amélie 2.avi", "ñ-x_y.Z·é", "\xce\xb4\xc9\xbe 1a.rmvb",
        "Ça1Va·ñ9",     "Λ 07.wmv",  "«έ.avi z é",
        "ü\tA·",
    };
    for (const std::string& text : texts) {
        EncodingSniffer whole(936);
        whole.Feed(text.data(), text.size());
        auto expectSame = [&](const EncodingSniffer& cut, const std::string& how) {
            EXPECT_EQ(cut.Utf8Cost(), whole.Utf8Cost()) << text << ", " << how;
            EXPECT_EQ(cut.AnsiCost(), whole.AnsiCost()) << text << ", " << how;
            EXPECT_EQ(cut.Choose(), whole.Choose()) << text << ", " << how;
        };
        for (std::size_t at = 1; at < text.size(); ++at) {
            EncodingSniffer cut(936);
            cut.Feed(text.data(), at);
            cut.Feed(text.data() + at, text.size() - at);
            expectSame(cut, "cut at " + std::to_string(at));
        }
        for (std::size_t piece = 1; piece < text.size(); ++piece) {
            EncodingSniffer cut(936);
            for (std::size_t i = 0; i < text.size(); i += piece)
                cut.Feed(text.data() + i, std::min(piece, text.size() - i));
            expectSame(cut, "pieces of " + std::to_string(piece));
        }
    }
}

TEST(TextDecodeTest, OnlyTextValidBothWaysIsWeighed) {
    const DecodeCase cases[] = {
        // Not valid GBK (a lead byte before "." or at the end): UTF-8 as ever.
        {"UTF-8 Japanese, a GBK lead byte before ASCII", "東京タワー.txt", "東京タワー.txt"},
        {"UTF-8 euro sign ends on a GBK lead byte", "5\xe2\x82\xac", "5€"},
        // Not valid UTF-8: GBK as ever, also what came before the byte that
        // settled it.
        {"GBK after a stretch of valid UTF-8",
         std::string(5000, 'a') + "\xce\xb4\xc9\xbe" + std::string(5000, 'b') + "\xb5\xe7",
         std::string(5000, 'a') + "未删" + std::string(5000, 'b') + "电"},
        {"UTF-8 Chinese then a GBK character", "电影\xb5\xe7", "鐢靛奖电"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeText(c.bytes, 936), c.utf8) << c.what;
}

// Every whole-text reader takes the same decision: DecodeText, the piecewise
// whole-text decoder (pieces of any size), the whole-file reader and the
// link-file reader.
TEST(TextDecodeTest, WholeTextAndLinkFileReadersChooseAlike) {
    testing::TempDir dir;
    int n = 0;
    auto check = [&](const std::string& what, const std::string& bytes) {
        const std::string expected = DecodeText(bytes, 936);
        for (std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, bytes.size() + 1}) {
            std::string out;
            WholeTextDecoder decoder(out, 936);
            for (std::size_t i = 0; i < bytes.size(); i += piece)
                decoder.Feed(bytes.data() + i, std::min(piece, bytes.size() - i));
            decoder.Finish();
            EXPECT_EQ(out, expected) << what << ", pieces of " << piece;
        }
        const std::string path = dir.Write("case" + std::to_string(n++) + ".txt", bytes);
        std::string text;
        EXPECT_TRUE(ReadWholeText(path, text, 936));
        EXPECT_EQ(text, expected) << what;
        // As a link file: one line, whose name is the text; marks only stand
        // at the start of a file.
        if (bytes.substr(0, 2) == "\xef\xbb" || bytes.substr(0, 2) == "\xff\xfe") return;
        const std::string file = "qvod://1|2|" + bytes + "|\r\n";
        std::string expectedName;
        ForEachLine(DecodeText(file, 936), [&](std::string_view line) {
            std::string_view name;
            if (ParseLinkLine(line, name)) expectedName = name;
        });
        const std::string link = dir.Write("link" + std::to_string(n++) + ".txt", file);
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, LinkFileReader::kPieceSize}) {
            LinkFileReader reader(piece);
            ASSERT_TRUE(reader.Open(link, 936));
            std::string name;
            for (auto step = reader.Next(); step != LinkFileReader::Step::End; step = reader.Next())
                if (step == LinkFileReader::Step::Link) name = reader.Name();
            EXPECT_EQ(name, expectedName) << what << " as a link file, pieces of " << piece;
        }
    };
    for (const auto& c : kBothWays) check(c.what, c.bytes);
    check("GBK", "\xb5\xe7\xd3\xb0.rmvb");
    check("UTF-8 with a mark", "\xef\xbb\xbf电影");
    check("UTF-16 with a mark", std::string("\xff\xfe\x35\x75\x71\x5f", 6));
    check("two bytes", "\xb5\xe7");
    check("one byte", "\xb5");
    check("empty", "");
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
