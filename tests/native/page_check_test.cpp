// Whether a fetched page is text the smart-import window takes: its media
// type from the server's Content-Type, and what its decoded text holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/PageCheck.h"

namespace tesmora {
namespace {

// The type ends at the first semicolon, loses the spaces on both sides and is lower-cased, so "
// Image/PNG " gives "image/png". A header with nothing before its semicolon gives the empty type,
// just as an empty header does.
TEST(PageCheckTest, MediaTypeIsTheContentTypeWithoutParametersInLowerCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"text/html; charset=GBK", "text/html"},
        {" Image/PNG ", "image/png"},
        {"application/xhtml+xml;charset=utf-8", "application/xhtml+xml"},
        {"text/plain ; format=flowed", "text/plain"},
        {"", ""},
        {"; charset=utf-8", ""},
    };
    for (const auto& [header, want] : cases) EXPECT_EQ(MediaTypeOf(header), want) << header;
}

TEST(PageCheckTest, TextTypesAreTakenOthersAreNot) {
    struct Case {
        const char* type;
        bool text;
    };
    // The table pins the edges of the match. The slash belongs to the "text/" prefix, so
    // "texts/html" is refused, and "xml" must be the whole subtype or a "+xml" ending, so
    // "application/xml-dtd-like" is refused too.
    const Case cases[] = {
        {"text/html", true},
        {"text/plain", true},
        {"text/xml", true},
        {"text/css", true},
        {"application/xhtml+xml", true},
        {"application/rss+xml", true},
        {"application/xml", true},
        {"application/json", true},
        {"application/javascript", true},
        {"", true},  // the body decides
        {"image/png", false},
        {"image/svg", false},
        {"application/octet-stream", false},
        {"application/pdf", false},
        {"application/zip", false},
        {"video/mp4", false},
        {"application/xml-dtd-like", false},
        {"texts/html", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTextMediaType(c.type), c.text) << c.type;
}

TEST(PageCheckTest, EmptyTextAndNulsInTheFirstFourKilobytesAreProblems) {
    // 4096 letters put the NUL at index 4096, one byte past the part that is checked. The next
    // string has 4095 letters, so its NUL is the last byte checked.
    const std::string nulLate = std::string(4096, 'a') + '\0' + "b";
    const std::string nulLast = std::string(4095, 'a') + '\0';
    struct Case {
        const char* what;
        std::string type;
        std::string text;
        std::string problem;
    };
    // Strings with a NUL inside are built with an explicit length, because a plain literal would
    // end at its first NUL and the case would lose the byte it is about.
    const std::vector<Case> cases = {
        {"a page", "text/html", "<p>qvod://1|2|a|</p>", ""},
        {"nothing", "text/html", "", "网页是空的"},
        {"nothing, no type", "", "", "网页是空的"},
        {"a NUL early", "text/html", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "不是文本网页（text/html）"},
        {"a NUL at the 4096th byte", "text/plain", nulLast, "不是文本网页（text/plain）"},
        {"a NUL after 4 KB is the page's own business", "text/plain", nulLate, ""},
        {"no type named", "", std::string("a\0b", 3), "不是文本网页"},
    };
    for (const Case& c : cases) EXPECT_EQ(PageTextProblem(c.type, c.text), c.problem) << c.what;
    // The type goes in full-width brackets; the "no type named" case above shows that they are
    // dropped when the type is empty.
    EXPECT_EQ(NotTextReason("image/png"), "不是文本网页（image/png）");
}

}  // namespace
}  // namespace tesmora
