#include <gtest/gtest.h>

#include <string>

#include "app/Layout.h"
#include "platform/ShellText.h"

namespace tesmora {
namespace {

TEST(ShellTextTest, TargetAndParameters) {
    struct C {
        const char* target;
        const char* file;
        const char* parameters;
    } cases[] = {
        {"http://a.example/", "http://a.example/", ""},
        {"notepad.exe|readme.txt", "notepad.exe", "readme.txt"},
        {"prog.exe|one|two|three", "prog.exe", "one"},
        {"prog.exe|", "prog.exe", ""},
        {"|x", "", "x"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string file = "?", parameters = "?";
        SplitShellTarget(c.target, file, parameters);
        EXPECT_EQ(file, c.file) << c.target;
        EXPECT_EQ(parameters, c.parameters) << c.target;
    }
}

TEST(ShellTextTest, DialogFilterSeparators) {
    using namespace std::string_literals;
    EXPECT_EQ(DialogFilterText("文本文件(*.txt)|*.txt"), "文本文件(*.txt)\0*.txt\0\0"s);
    EXPECT_EQ(DialogFilterText("a:b|c"), "a\0b\0c\0\0"s);
    EXPECT_EQ(
        DialogFilterText(
            "所有支持的文件(*.txt;*.htm;*.html)|*.txt;*.htm;*.html|文本文件(*.txt)|*.txt"),
        "所有支持的文件(*.txt;*.htm;*.html)\0*.txt;*.htm;*.html\0文本文件(*.txt)\0*.txt\0\0"s);
}

TEST(ShellTextTest, CommandLinePathLosesOnePairOfQuotes) {
    struct C {
        const char* arguments;
        const char* path;
    } cases[] = {
        {"C:\\links.txt", "C:\\links.txt"},
        {"\"C:\\My Documents\\links.txt\"", "C:\\My Documents\\links.txt"},
        {"C:\\My Documents\\links.txt", "C:\\My Documents\\links.txt"},
        {"\"\"a\"\"", "\"a\""},
        {"\"", "\""},
        {"\"a", "\"a"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLinePath(c.arguments), c.path) << c.arguments;
}

TEST(LayoutTest, FormulasOnResize) {
    struct C {
        int width, height;
        TwipRect list, strip, button;
    } cases[] = {
        // Widened: list and strip grow, the button keeps 10 twips to the right.
        {15000, 10000, {120, 600, 14520, 8400}, {120, 120, 13805, 375}, {13935, 120, 735, 375}},
        // Too small for the list: that step alone is skipped.
        {2000, 1000, {120, 600, 11055, 7335}, {120, 120, 805, 375}, {935, 120, 735, 375}},
        // Too narrow for the strip as well: only the button moves.
        {400, 400, {120, 600, 11055, 7335}, {120, 120, 10215, 375}, {10345, 120, 735, 375}},
    };
    for (const auto& c : cases) {
        MainControls controls;
        LayoutMainWindow(c.width, c.height, controls);
        EXPECT_EQ(controls.list, c.list) << c.width << "x" << c.height;
        EXPECT_EQ(controls.strip, c.strip) << c.width << "x" << c.height;
        EXPECT_EQ(controls.button, c.button) << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace tesmora

#include "net/WebAddress.h"

namespace tesmora {
namespace {

TEST(SettingsTest, WebAddressFromSettingsOnlyWhenItIsOne) {
    const std::string fallback = "https://default.example/";
    struct C {
        const char* configured;
        const char* used;
    } cases[] = {
        {"http://www.example.com/", "http://www.example.com/"},
        {"HTTPS://www.example.com/x?y=1", "HTTPS://www.example.com/x?y=1"},
        {"", "https://default.example/"},
        {"http://", "https://default.example/"},
        {"C:\\Windows\\System32\\calc.exe", "https://default.example/"},
        {"file:///C:/x.exe", "https://default.example/"},
        {"calc.exe|http://x", "https://default.example/"},
        {"www.example.com", "https://default.example/"},
        {"http://a\r\nb", "https://default.example/"},
        {"http://x/|--new-window", "https://default.example/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseWebAddress(c.configured, fallback), c.used) << c.configured;
}

}  // namespace
}  // namespace tesmora
