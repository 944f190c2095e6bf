// The vendor download page that the start-up check opens when the player is
// missing: built in, or taken from Setting.ini when it is a plain web address.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "player/PlayerPresence.h"

namespace tesmora {
namespace {

TEST(PlayerDownloadPageTest, ConfiguredAddressIsUsedOnlyWhenItIsAPlainWebAddress) {
    struct Case {
        const char* configured;
        const char* expected;  // nullptr: the built-in default
    };
    const Case cases[] = {
        {"", nullptr},
        {"http://example.com/qvod", "http://example.com/qvod"},
        {"https://example.com/a?b=1&c=2", "https://example.com/a?b=1&c=2"},
        {"HTTP://EXAMPLE.COM/", "HTTP://EXAMPLE.COM/"},
        {"http://下载.example/页面", "http://下载.example/页面"},
        {"http://", nullptr},
        {"https://", nullptr},
        {"www.example.com", nullptr},
        {"ftp://example.com/", nullptr},
        {"file:///C:/Windows/System32/calc.exe", nullptr},
        {"C:\\Windows\\System32\\calc.exe", nullptr},
        {"javascript:alert(1)", nullptr},
        {"http:/example.com", nullptr},
        {"http://example.com|C:\\evil.exe", nullptr},  // the launcher would split it
        {"http://example.com/\tx", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        EXPECT_EQ(ChoosePlayerDownloadPage(c.configured),
                  c.expected ? c.expected : kDefaultPlayerDownloadPage);
    }
}

TEST(PlayerDownloadPageTest, ReadFromTheSettingSectionOfSettingIni) {
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("tesmora-presence-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    const std::string ini = (dir / "Setting.ini").string();
    struct Case {
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {"[Setting]\r\nUnSkin=0\r\nPlayerDownloadPage=https://example.org/get\r\n",
         "https://example.org/get"},
        {"[Other]\r\nPlayerDownloadPage=https://example.org/get\r\n", kDefaultPlayerDownloadPage},
        {"[Setting]\r\nPlayerDownloadPage=notepad.exe\r\n", kDefaultPlayerDownloadPage},
        {"[Setting]\r\nUnSkin=1\r\n", kDefaultPlayerDownloadPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(PlayerDownloadPage(ini), c.expected);
    }
    std::filesystem::remove_all(dir);
    EXPECT_EQ(PlayerDownloadPage(ini), kDefaultPlayerDownloadPage);  // no file at all
}

}  // namespace
}  // namespace tesmora
