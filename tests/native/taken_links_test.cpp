// The record of links downloaded before: what is remembered comes back at the
// next start, damage costs only its line, a record is short, and clearing
// forgets everything for good.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "keep/TakenLinks.h"
#include "test_files.h"

namespace tesmora {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TakenLinksTest : public ::testing::Test {
  protected:
    std::string Folder() const { return dir_.Path() + "/Tesmora"; }
    std::string File() const { return Folder() + "/TakenLinks.txt"; }
    std::unique_ptr<TakenLinks> Open() {
        std::string error;
        auto taken = TakenLinks::Open(Folder(), error);
        EXPECT_NE(taken, nullptr) << error;
        return taken;
    }
    testing::TempDir dir_;
};

TEST_F(TakenLinksTest, LinksRememberedComeBackAtTheNextStartByTheirFileNotTheirName) {
    {
        auto taken = Open();
        ASSERT_NE(taken, nullptr);
        EXPECT_TRUE(taken->Fresh());
        EXPECT_TRUE(taken->Remember("qvod://100|ABCDEF|第01集.rmvb|"));
        EXPECT_FALSE(taken->Remember("qvod://100|abcdef|another name|"));  // known
        EXPECT_FALSE(taken->Remember("http://example.com/a"));             // no qvod link
        EXPECT_EQ(taken->RememberAll({"qvod://2|B|b|", "qvod://3|C|c|", "qvod://2|b|x|"}), 2u);
        EXPECT_EQ(taken->Count(), 3u);
    }
    auto again = Open();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->Fresh());
    EXPECT_EQ(again->Count(), 3u);
    EXPECT_EQ(again->BadLines(), 0u);
    struct Case {
        const char* link;
        bool taken;
    } cases[] = {{"qvod://100|AbCdEf|新名字.rmvb|", true},
                 {"qvod://101|ABCDEF|第01集.rmvb|", false},
                 {"qvod://3|c|c|", true},
                 {"qvod://4|C|c|", false},
                 {"qvod://2|B|b|", true}};
    for (const auto& c : cases) EXPECT_EQ(again->Taken(c.link), c.taken) << c.link;
}

TEST_F(TakenLinksTest, ALinkTakenWritesOneShortRecordAtOnce) {
    auto taken = Open();
    ASSERT_NE(taken, nullptr);
    const std::uint64_t start = taken->BytesWritten();
    const std::string before = ReadAll(File());
    // A link of a long name and a forty-digit hash: the name is not kept.
    const std::string link =
        "qvod://734003200|" + std::string(40, 'F') + "|" + std::string(300, 'x') + ".rmvb|";
    ASSERT_TRUE(taken->Remember(link));
    const std::uint64_t bytes = taken->BytesWritten() - start;
    EXPECT_LT(bytes, 100u);
    // In the file before Remember returned.
    const std::string after = ReadAll(File());
    EXPECT_EQ(after.size(), before.size() + bytes);
    EXPECT_EQ(after.substr(before.size()), TakenRecord(link));
    EXPECT_NE(after.find("734003200|" + std::string(40, 'f')), std::string::npos);
}

TEST_F(TakenLinksTest, ADamagedOrTornLineCostsOnlyItselfAndTheNextRecordStartsALine) {
    {
        auto taken = Open();
        ASSERT_NE(taken, nullptr);
        taken->RememberAll({"qvod://1|A|a|", "qvod://2|B|b|", "qvod://3|C|c|"});
    }
    std::string bytes = ReadAll(File());
    // A byte of the second record changed, and half a record torn at the end.
    const std::size_t second = bytes.find("2|b");
    ASSERT_NE(second, std::string::npos);
    bytes[second] = '7';
    bytes += TakenRecord("qvod://4|D|d|").substr(0, 9);
    dir_.Write("Tesmora/TakenLinks.txt", bytes);
    {
        auto taken = Open();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->BadLines(), 2u);
        EXPECT_EQ(taken->Count(), 2u);
        EXPECT_TRUE(taken->Taken("qvod://1|A|a|"));
        EXPECT_FALSE(taken->Taken("qvod://2|B|b|"));
        EXPECT_FALSE(taken->Taken("qvod://72|B|b|"));
        EXPECT_TRUE(taken->Taken("qvod://3|C|c|"));
        EXPECT_TRUE(taken->Remember("qvod://5|E|e|"));
    }
    auto again = Open();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Taken("qvod://5|E|e|"));
    EXPECT_EQ(again->BadLines(), 2u);
}

TEST_F(TakenLinksTest, ClearingForgetsEveryLinkForGoodAndTheNextStartIsNoFirstStart) {
    {
        auto taken = Open();
        ASSERT_NE(taken, nullptr);
        std::vector<std::string> links;
        for (int i = 0; i < 5000; ++i) links.push_back("qvod://" + std::to_string(i) + "|H|n|");
        std::vector<std::string_view> views(links.begin(), links.end());
        EXPECT_EQ(taken->RememberAll(views), 5000u);
        EXPECT_TRUE(taken->Taken("qvod://4999|h|n|"));
        ASSERT_TRUE(taken->Clear());
        EXPECT_EQ(taken->Count(), 0u);
        EXPECT_FALSE(taken->Taken("qvod://4999|h|n|"));
        EXPECT_TRUE(taken->Remember("qvod://9|Z|z|"));
    }
    auto again = Open();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->Fresh());
    EXPECT_EQ(again->Count(), 1u);
    EXPECT_FALSE(again->Taken("qvod://0|H|n|"));
    EXPECT_TRUE(again->Taken("qvod://9|Z|z|"));
}

TEST(TakenLinksMemoryTest, ARecordInMemoryAloneWritesNothing) {
    TakenLinks taken;
    EXPECT_TRUE(taken.Remember("qvod://1|A|a|"));
    EXPECT_TRUE(taken.Taken("qvod://1|a|b|"));
    EXPECT_EQ(taken.BytesWritten(), 0u);
    EXPECT_TRUE(taken.Path().empty());
}

}  // namespace
}  // namespace tesmora
