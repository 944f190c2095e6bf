/*
 * Checks what pasting text into a link list does to the rows, their ticks, the header and the
 * message shown afterwards. Each case fills a list as a link file or a smart import would, hands
 * the text to AppendPastedLinks, and compares the whole list and the text of PasteResultText with
 * written-out expectations. Rows already there must keep their place and tick, while new links
 * follow them ticked. Whether the earlier rows carry keys must make no difference to finding
 * duplicates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/PasteLinks.h"
#include "list/LinkList.h"

namespace tesmora {
namespace {

// The three links are in the form in which the list stores an address, so they serve both as
// pasted text and as expected rows. Each hash has 20 word characters, well over the ten the filter
// asks for.
const std::string kL1 = "qvod://700|ABCDEF0123456789ABCD|movie01.rmvb|";
const std::string kL2 = "qvod://800|0123456789ABCDEFABCD|clip02.avi|";
const std::string kL3 = "qvod://900|FEDCBA9876543210FEDC|show03.rmvb|";

struct Row {
    std::string address;
    bool ticked;
    // Lets EXPECT_EQ compare whole vectors of rows, so a wrong order or a wrong tick fails just as
    // a wrong address does.
    bool operator==(const Row&) const = default;
};

std::vector<Row> Rows(const LinkList& list) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < list.Count(); ++i)
        rows.push_back({std::string(list.Address(i)), list.Ticked(i)});
    return rows;
}

struct PasteCase {
    const char* what;
    std::vector<std::string> before;  // rows from a link file: no key, unticked
    bool keyedBefore;                 // or from a smart import: keyed by the link
    std::string text;
    std::vector<Row> after;
    std::string strip;
};

class PasteTest : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteTest, AppendsNewLinksTickedAfterTheRowsThereAndSaysHowMany) {
    const PasteCase& c = GetParam();
    LinkList list;
    for (const auto& a : c.before) {
        const std::string name = a.substr(a.rfind('|', a.size() - 2) + 1);
        // An empty key stands for a row of a link file. A comparison by key alone would miss such
        // a row and add its link again.
        list.AddLinkEntry(name, a, c.keyedBefore ? a : std::string());
    }
    const PasteResult result = AppendPastedLinks(c.text, list);
    EXPECT_EQ(Rows(list), c.after);
    // The strip counts links added, not links found. A text whose links are all in the list gives
    // a count of 0, while a text without an accepted link gets the other message.
    EXPECT_EQ(PasteResultText(result), c.strip);
    // Nothing added to a list never filled leaves the header as created.
    EXPECT_EQ(list.HeaderText(),
              c.after.empty() ? "名称" : "名称(" + std::to_string(c.after.size()) + ")");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteTest,
    ::testing::Values(PasteCase{"into an empty list, by all three templates in their order",
                                {},
                                false,
                                "a http://h/800/0123456789ABCDEFABCD/clip02.avi\r\n" + kL3 + " " +
                                    "http://h/700/ABCDEF0123456789ABCD/movie01.rmvb/ end",
                                {{"qvod://700|ABCDEF0123456789ABCD|movie01.rmvb|", true},
                                 {kL2, true},
                                 {kL3, true}},
                                "粘贴了3个链接"},
                      PasteCase{"rows from a link file (no key) are not added again",
                                {kL1, kL2},
                                false,
                                kL2 + "\r\n" + kL3 + "\r\n" + kL1,
                                {{kL1, false}, {kL2, false}, {kL3, true}},
                                "粘贴了1个链接"},
                      PasteCase{"nor rows of a smart import (keyed)",
                                {kL3},
                                true,
                                kL3 + kL1,
                                {{kL3, false}, {kL1, true}},
                                "粘贴了1个链接"},
                      PasteCase{"a link twice in the text is added once",
                                {},
                                false,
                                kL1 + " " + kL1 + " " + kL1,
                                {{kL1, true}},
                                "粘贴了1个链接"},
                      PasteCase{"every link there already: none added, but there were links",
                                {kL1},
                                false,
                                kL1,
                                {{kL1, false}},
                                "粘贴了0个链接"},
                      PasteCase{"the filter holds: a short hash is no link",
                                {kL1},
                                false,
                                "qvod://12|bad|x.mkv| http://example.com/page",
                                {{kL1, false}},
                                "剪贴板里没有qvod链接"},
                      PasteCase{"empty text", {}, false, "", {}, "剪贴板里没有qvod链接"}),
    [](const ::testing::TestParamInfo<PasteCase>& info) {
        // The descriptions hold blanks and punctuation, which GoogleTest does not accept in test
        // names, so the names come from the index.
        return "Case" + std::to_string(info.index);
    });

TEST(PasteTest, RowsOfALinkFileThatRepeatAnAddressStayAsTheyAre) {
    // A link file may list the same link twice (no keys); a paste of it adds
    // nothing and removes nothing.
    LinkList list;
    list.AddLinkEntry("movie01.rmvb", kL1, "");
    list.AddLinkEntry("movie01.rmvb", kL1, "");
    // The two equal rows count as one known link, so only kL2 is added. No separator is needed
    // between the links, as the scan goes on right behind the closing bar.
    EXPECT_EQ(AppendPastedLinks(kL1 + kL2, list).added, 1u);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Address(2), kL2);
    // A pasted row is keyed by its own link, unlike the rows above it.
    EXPECT_EQ(list.Key(2), kL2);
}

}  // namespace
}  // namespace tesmora
