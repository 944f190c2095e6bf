// A fetched page's text: its encoding from the server's header, else from
// its own declaration, else by the file reader's rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/PageText.h"

namespace tesmora {
namespace {

TEST(PageTextTest, CharsetOfContentType) {
    // The value comes back in lower case and without single or double quotes. Spaces around the
    // equals sign are skipped and a following parameter is cut off, so "Charset = 'Big5' ; q=1"
    // gives "big5". A missing or empty value gives an empty string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"text/html; charset=GBK", "gbk"},
        {"text/html;charset=\"utf-8\"", "utf-8"},
        {"text/html; Charset = 'Big5' ; q=1", "big5"},
        {"text/html", ""},
        {"text/html; charset=", ""},
        {"", ""},
    };
    for (const auto& [header, want] : cases)
        EXPECT_EQ(CharsetOfContentType(header), want) << header;
}

TEST(PageTextTest, CharsetOfMetaInTheFirstFourKilobytes) {
    // A tag that could be read as bytes of ASCII cannot stand in a UTF-16 page, so a declared
    // "utf-16" is taken as "utf-8". The tag after 4080 spaces is 20 bytes long and would end at
    // byte 4100, so the 4096-byte window cuts it and it counts as unclosed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<html><head><meta charset=\"utf-8\"></head>", "utf-8"},
        {"<META CHARSET=gb2312>", "gb2312"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">", "gbk"},
        {"<meta content='text/html; charset=big5' http-equiv='content-type'/>", "big5"},
        {"<meta name=\"keywords\" content=\"charset=gbk\">", ""},  // no http-equiv
        {"<!-- <meta charset=\"gbk\"> --><meta charset=\"utf-8\">", "utf-8"},
        {"<meta charset=\"utf-16\">", "utf-8"},
        {"<metadata charset=\"gbk\">", ""},
        {std::string(4096, ' ') + "<meta charset=\"gbk\">", ""},
        {"<meta charset=\"gbk", ""},
        {"<meta charset=\"gbk\"", ""},  // the tag never closes
        {std::string(4080, ' ') + "<meta charset=\"gbk\">", ""},
        {"plain text", ""},
    };
    // The failure message shows at most 80 bytes of the page, since the padded cases run to about
    // 4 KB.
    for (const auto& [page, want] : cases)
        EXPECT_EQ(CharsetOfMeta(page), want) << page.substr(0, 80);
}

TEST(PageTextTest, CodePageOfCharset) {
    // Zero stands for "no such code page". A label of the right form is not enough: "windows-9999"
    // gives 0 like an unknown name, while "iso-8859-1" maps to 1252, the superset that browsers
    // use for it.
    const std::vector<std::pair<std::string, unsigned>> cases = {
        {"utf-8", 65001},       {"UTF8", 65001},     {"gbk", 936},
        {"GB2312", 936},        {"gb18030", 936},    {"big5", 950},
        {"shift_jis", 932},     {"euc-kr", 949},     {"iso-8859-1", 1252},
        {"windows-1251", 1251}, {"cp1250", 1250},    {"utf-16le", 1200},
        {"x-unknown", 0},       {"windows-9999", 0}, {"", 0},
    };
    for (const auto& [label, want] : cases) EXPECT_EQ(CodePageOfCharset(label), want) << label;
}

// The bytes are the page as it came from the server, in its own encoding; the wanted text is
// always UTF-8.
struct DecodeCase {
    const char* what;
    std::string bytes;
    std::string contentType;
    std::string want;
};

TEST(PageTextTest, DecodesByHeaderThenMetaThenTheFileRules) {
    const std::string gbk = "\xB5\xE7\xD3\xB0";  // 电影 in GBK
    const std::string utf8 = "电影";
    const std::string big5 = "\xB9\x71\xBC\x76";  // 電影 in Big5
    // The cases follow the order of precedence: a byte-order mark, then a known charset in the
    // header, then the meta tag, then the file rules. Decoding does not strip the meta tag, so it
    // is still part of the wanted text, but a byte-order mark is removed.
    const std::vector<DecodeCase> cases = {
        {"GBK by the header", "<p>" + gbk + "</p>", "text/html; charset=gbk", "<p>电影</p>"},
        {"the header wins over the meta", "<meta charset=\"utf-8\">" + gbk,
         "text/html; charset=GB2312", "<meta charset=\"utf-8\">电影"},
        {"UTF-8 by the meta alone", "<meta charset=\"utf-8\">" + utf8, "text/html",
         "<meta charset=\"utf-8\">电影"},
        {"Big5 by an http-equiv",
         "<meta http-equiv=content-type content=\"text/html;charset=big5\">" + big5, "",
         "<meta http-equiv=content-type content=\"text/html;charset=big5\">電影"},
        {"an unknown header charset gives way to the meta", "<meta charset=\"gbk\">" + gbk,
         "text/html; charset=x-nonsense", "<meta charset=\"gbk\">电影"},
        {"nothing declared: the file rules (GBK)", gbk, "text/html", "电影"},
        {"nothing declared: the file rules (UTF-8)", utf8, "", "电影"},
        {"a byte-order mark wins over everything", "\xEF\xBB\xBF" + utf8, "text/html; charset=gbk",
         "电影"},
        {"UTF-16 by the header", std::string("\x35\x75\x71\x5F", 4), "text/plain; charset=utf-16le",
         "电影"},
        {"bytes the declared charset lacks become U+FFFD", "a\xFF", "text/html; charset=utf-8",
         "a\xEF\xBF\xBD"},
    };
    // The 936 is the GBK code page handed to the decoder; the undeclared GBK bytes are expected to
    // come out as 电影 with it.
    for (const auto& c : cases)
        EXPECT_EQ(DecodePage(c.bytes, c.contentType, 936), c.want) << c.what;
}

}  // namespace
}  // namespace tesmora
