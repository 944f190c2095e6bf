#include <gtest/gtest.h>

#include <string>

#include "platform/IniFile.h"
#include "test_files.h"

namespace tesmora {
namespace {

TEST(IniTest, ValuesByTheSystemReadersRules) {
    testing::TempDir dir;
    const std::string long1200(1200, 'v');
    struct C {
        const char* what;
        std::string file;
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"plain", "[Setting]\r\nUnSkin=1\r\n", "Setting", "UnSkin", "1"},
        {"other case in section and key", "[sETTING]\nunskin=1\n", "Setting", "UnSkin", "1"},
        {"blanks around = and value", "[Setting]\n  UnSkin  =   1  \n", "Setting", "UnSkin", "1"},
        {"double quotes", "[Setting]\nUnSkin=\"1\"\n", "Setting", "UnSkin", "1"},
        {"single quotes", "[Setting]\nUnSkin= '1' \n", "Setting", "UnSkin", "1"},
        {"unmatched quote kept", "[Setting]\nUnSkin=\"1\n", "Setting", "UnSkin", "\"1"},
        {"key in another section", "[Other]\nUnSkin=1\n[Setting]\nX=2\n", "Setting", "UnSkin", ""},
        {"no section", "UnSkin=1\n", "Setting", "UnSkin", ""},
        {"empty value", "[Setting]\nUnSkin=\n", "Setting", "UnSkin", ""},
        {"value with =", "[Setting]\nHomePage=http://a/?b=c\n", "Setting", "HomePage",
         "http://a/?b=c"},
        {"first of a key given twice", "[Setting]\nUnSkin=0\nUnSkin=1\n", "Setting", "UnSkin", "0"},
        {"long value cut at 999", "[Setting]\nUnSkin=" + long1200 + "\n", "Setting", "UnSkin",
         long1200.substr(0, 999)},
        {"gbk value", "[preinstall]\n1=\xb5\xe7\xd3\xb0|http://[*]/\r\n", "preinstall", "1",
         "电影|http://[*]/"},
        {"utf-16 file", std::string("\xff\xfe[\0S\0]\0\n\0k\0=\0v\0", 16), "S", "k", "v"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string path = dir.Write("s" + std::to_string(i++) + ".ini", c.file);
        EXPECT_EQ(ReadIniValue(c.section, c.key, path), c.value) << c.what;
    }
    EXPECT_EQ(ReadIniValue("Setting", "UnSkin", dir.Path() + "/missing.ini"), "");
    EXPECT_EQ(ReadIniValue("Setting", "UnSkin", dir.Path()), "");
}

TEST(IniTest, CutNeverSplitsACharacter) {
    // 998 ASCII bytes and then a two-byte character: the character would
    // end at byte 1000, so it is left out.
    const std::string text = "[S]\nk=" + std::string(998, 'a') + "电影\n";
    EXPECT_EQ(FindIniValue(text, "S", "k", 999, 2), std::string(998, 'a'));
    EXPECT_EQ(FindIniValue(text, "S", "k", 1000, 2), std::string(998, 'a') + "电");
}

}  // namespace
}  // namespace tesmora
