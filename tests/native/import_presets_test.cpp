/*
 * Writes small preinstall.dat files and checks the list of presets loaded from them, then checks
 * how a whole file is read and decoded. The fixture gives each test its own temporary directory
 * and removes it afterwards. Within the table each case replaces the file of the case before, so
 * no case depends on what an earlier one wrote.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "import/ModDown.h"
#include "import/Presets.h"

namespace tesmora {

// This operator and PrintTo stand in the namespace of Preset, outside the unnamed one, because
// GoogleTest and std::vector find them by argument-dependent lookup. Moved into the unnamed
// namespace they would not be found.
bool operator==(const Preset& a, const Preset& b) {
    return a.caption == b.caption && a.templ == b.templ;
}

void PrintTo(const Preset& p, std::ostream* os) {
    *os << "{" << p.caption << ", " << p.templ << "}";
}

namespace {

namespace fs = std::filesystem;

class PresetFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test name in the path keeps the tests of this fixture apart when they run at the
        // same time.
        dir_ = fs::temp_directory_path() /
               ("tesmora-presets-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The path of preinstall.dat, written with content unless there is none.
    std::string File(const std::optional<std::string>& content) {
        const fs::path path = dir_ / "preinstall.dat";
        // Removing first is what makes the nullopt case mean a missing file even after another
        // case wrote one. Removing a file that is not there is no error.
        fs::remove(path);
        // Binary mode keeps the line breaks and GBK bytes exactly as given. The temporary stream
        // is closed at the end of the statement, so the content is on disk before the path is
        // returned.
        if (content) std::ofstream(path, std::ios::binary) << *content;
        return path.string();
    }

    fs::path dir_;
};

struct PresetCase {
    const char* what;
    std::optional<std::string> content;
    std::vector<Preset> expected;
};

TEST_F(PresetFileTest, LoadingRulesTable) {
    const std::vector<Preset> builtIns = {
        {"常见http地址", "http://[*]/[A]/[B]/[C]/"},
        {"每行一个http地址,结尾无斜杠号", "http://[*]/[A]/[B]/[C][CL]"},
        {"正规qvod地址", "qvod://[A]|[B]|[C]|"},
    };
    // Takes the user presets by value and puts them behind the built-in ones, the order the loader
    // must give.
    auto withBuiltIns = [&](std::vector<Preset> user) {
        std::vector<Preset> all = builtIns;
        all.insert(all.end(), user.begin(), user.end());
        return all;
    };
    // User presets are read from number 0 upwards until a caption is missing or empty. With keys
    // 0, 1 and 3 the reading ends at 2, so 3 is not reached. A missing template does not end it:
    // the preset is kept with an empty one.
    const PresetCase cases[] = {
        {"no file: the built-in three", std::nullopt, builtIns},
        {"built-ins hidden, no user preset: nothing", "[Setting]\r\nunloadpreinstall=1\r\n", {}},
        {"built-ins hidden: user preset 0 comes first",
         "[Setting]\r\nunloadpreinstall=1\r\n[preinstall]\r\n0=mine\r\n0cmd=x[A]|[B]|[C]|\r\n",
         {{"mine", "x[A]|[B]|[C]|"}}},
        {"built-ins shown: user preset 0 is the fourth",
         "[preinstall]\r\n0=mine\r\n0cmd=x[A]|[B]|[C]|\r\n",
         withBuiltIns({{"mine", "x[A]|[B]|[C]|"}})},
        {"any value but 1 shows the built-ins",
         "[Setting]\r\nunloadpreinstall=0\r\n[preinstall]\r\n0=a\r\n0cmd=t\r\n",
         withBuiltIns({{"a", "t"}})},
        {"11 is not 1", "[Setting]\r\nunloadpreinstall=11\r\n", builtIns},
        {"keys 0, 1 and 3: preset 3 is never read",
         "[Setting]\r\nunloadpreinstall=1\r\n[preinstall]\r\n0=p0\r\n0cmd=t0\r\n1=p1\r\n1cmd=t1\r\n"
         "3=p3\r\n3cmd=t3\r\n",
         {{"p0", "t0"}, {"p1", "t1"}}},
        {"numbers are decimal without leading zeros",
         "[Setting]\r\nunloadpreinstall=1\r\n[preinstall]\r\n00=p0\r\n",
         {}},
        {"a caption without template gets the empty one",
         "[Setting]\r\nunloadpreinstall=1\r\n[preinstall]\r\n0=p0\r\n1=p1\r\n1cmd=t1\r\n",
         {{"p0", ""}, {"p1", "t1"}}},
        {"an empty caption counts as a missing one",
         "[Setting]\r\nunloadpreinstall=1\r\n[preinstall]\r\n0=\r\n0cmd=t0\r\n1=p1\r\n",
         {}},
        {"more than ten presets, Chinese captions",
         "[Setting]\r\nunloadpreinstall=1\r\n[preinstall]\r\n0=零\r\n1=一\r\n2=二\r\n3=三\r\n"
         "4=四\r\n5=五\r\n6=六\r\n7=七\r\n8=八\r\n9=九\r\n10=十\r\n10cmd=[A]|[B]|[C][CL]\r\n",
         {{"零", ""},
          {"一", ""},
          {"二", ""},
          {"三", ""},
          {"四", ""},
          {"五", ""},
          {"六", ""},
          {"七", ""},
          {"八", ""},
          {"九", ""},
          {"十", "[A]|[B]|[C][CL]"}}},
        {"a file in the ANSI code page (GBK)",
         "[Setting]\r\nunloadpreinstall=1\r\n[preinstall]\r\n0=\xB5\xE7\xD3\xB0\r\n",
         {{"电影", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadPresets(File(c.content)), c.expected);
    }
}

TEST_F(PresetFileTest, ReadWholeFileDecodesOrGivesEmptyText) {
    EXPECT_EQ(ReadWholeFile((dir_ / "missing.htm").string()), "");
    // A directory can't be read as a file and gives empty text, just like a missing path.
    EXPECT_EQ(ReadWholeFile(dir_.string()), "");
    EXPECT_EQ(ReadWholeFile(File(std::string("qvod://1|2|\xB5\xE7\xD3\xB0|\r\n"))),
              "qvod://1|2|电影|\r\n");
    // The three bytes in front are the UTF-8 byte order mark. It must not stay in the text, where
    // it would stand before the first link.
    EXPECT_EQ(ReadWholeFile(File(std::string("\xEF\xBB\xBFqvod://1|2|电影|"))), "qvod://1|2|电影|");
}

}  // namespace
}  // namespace tesmora
