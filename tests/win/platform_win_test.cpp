// The settings reader and the file decoding on Windows itself: the system's
// INI reader and the system's ANSI code page (936 in the test prefix).
#include <windows.h>
#include <dlgs.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "list/LinkFile.h"
#include "list/NameOrder.h"
#include "platform/IniFile.h"
#include "platform/clsCommonDialog.h"
#include "text/InputFile.h"
#include "text/TextDecode.h"
#include "win_test_util.h"

namespace tesmora {
namespace {

TEST(PlatformWinTest, AnsiCodePageIsChinese) { EXPECT_EQ(GetACP(), 936u); }

TEST(PlatformWinTest, ReadIniValueThroughTheSystemReader) {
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
        {"other case in section and key", "[sETTING]\r\nunskin=1\r\n", "Setting", "UnSkin", "1"},
        {"blanks around = and value", "[Setting]\r\n  UnSkin  =   1  \r\n", "Setting", "UnSkin",
         "1"},
        {"double quotes", "[Setting]\r\nUnSkin=\"1\"\r\n", "Setting", "UnSkin", "1"},
        {"single quotes", "[Setting]\r\nUnSkin='1'\r\n", "Setting", "UnSkin", "1"},
        {"key in another section", "[Other]\r\nUnSkin=1\r\n[Setting]\r\nX=2\r\n", "Setting",
         "UnSkin", ""},
        {"empty value", "[Setting]\r\nUnSkin=\r\n", "Setting", "UnSkin", ""},
        {"long value cut at 999", "[Setting]\r\nUnSkin=" + long1200 + "\r\n", "Setting", "UnSkin",
         long1200.substr(0, 999)},
        {"gbk value", "[preinstall]\r\n1=\xb5\xe7\xd3\xb0|http://[*]/\r\n", "preinstall", "1",
         "电影|http://[*]/"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string path =
            dir.Write(std::string("s").append(std::to_string(i++)).append(".ini"), c.file);
        EXPECT_EQ(ReadIniValue(c.section, c.key, path), c.value) << c.what;
        // The portable rules agree with the system's reader.
        EXPECT_EQ(FindIniValue(DecodeText(c.file), c.section, c.key), c.value) << c.what;
    }
    EXPECT_EQ(ReadIniValue("Setting", "UnSkin", dir.Path() + "\\missing.ini"), "");
}

TEST(PlatformWinTest, LinkFileInSystemCodePageAndChinesePath) {
    testing::TempDir dir;
    const std::string path =
        dir.Write("链接.txt", "qvod://1|2|\xb5\xe7\xd3\xb0.rmvb|\r\nqvod://3|4|\x81\x7c|\r\n");
    LinkFileReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::vector<std::string> names;
    for (auto s = reader.Next(); s != LinkFileReader::Step::End; s = reader.Next())
        if (s == LinkFileReader::Step::Link) names.emplace_back(reader.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"电影.rmvb", "亅"}));
    EXPECT_FALSE(reader.Open(dir.Path()));  // a folder
}

// A named pipe whose writer wrote its lines and closed its end: the reader
// gets every byte, and then the end of the input (Windows says so with
// ERROR_BROKEN_PIPE, which is no read failure), by each of the readers.
TEST(PlatformWinTest, APipeWhoseWriterHasClosedEndsTheInputThere) {
    const std::string lines = "qvod://1|2|\xb5\xe7\xd3\xb0.rmvb|\r\nqvod://3|4|b.avi|\r\n";
    struct Case {
        const char* what;
        std::function<bool(const std::string& path, std::string& got)> read;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"the bytes",
         [](const std::string& path, std::string& got) { return ReadFileBytes(path, got); }, lines},
        {"the text",
         [](const std::string& path, std::string& got) { return ReadWholeText(path, got, 936); },
         "qvod://1|2|电影.rmvb|\r\nqvod://3|4|b.avi|\r\n"},
        {"the link file's rows",
         [](const std::string& path, std::string& got) {
             LinkFileReader reader;
             if (!reader.Open(path)) return false;
             for (auto s = reader.Next(); s != LinkFileReader::Step::End; s = reader.Next())
                 if (s == LinkFileReader::Step::Link) got.append(reader.Name()).append(";");
             return !reader.ReadFailed();
         },
         "电影.rmvb;b.avi;"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = L"\\\\.\\pipe\\tesmora-test-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(n++);
        HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16, 1 << 16, 0, nullptr);
        ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
        // The writer: waits for the reader, writes, waits until all is read
        // and closes its end.
        std::thread writer([&] {
            if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
                DWORD written = 0;
                WriteFile(pipe, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
                FlushFileBuffers(pipe);
            }
            CloseHandle(pipe);
        });
        std::string got;
        const bool ok = c.read(WideToUtf8(name), got);
        writer.join();
        EXPECT_TRUE(ok) << "a read failure reported";
        EXPECT_EQ(got, c.want);
    }
}

TEST(PlatformWinTest, PickFileOffersFilterDescriptionsWithABarAsGbkTrailByte) {
    // 東 and 億 end in the byte 0x7C ("|") in GBK.
    std::vector<std::wstring> offered;
    bool dialogShown = false;
    {
        testing::InsideModal readAndCancel([&] {
            HWND dialog = testing::FindDialog(L"请选择文件位置");
            if (!dialog) return false;
            dialogShown = true;
            HWND types = GetDlgItem(dialog, cmb1);
            const int count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                wchar_t text[128] = {};
                SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                offered.emplace_back(text);
            }
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        EXPECT_EQ(PickFile("東方影片(*.txt)|*.txt|億(*.htm;*.html)|*.htm;*.html", "请选择文件位置",
                           nullptr),
                  "");
    }
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"東方影片(*.txt)", L"億(*.htm;*.html)"}));
}

TEST(PlatformWinTest, ShellOpenPassesTheTextBetweenTheFirstTwoBarsAsParameters) {
    EXPECT_EQ(ShellOpen(""), 0);
    testing::TempDir dir;
    const std::string out = dir.Path() + "\\out.txt";
    // cmd writes its parameters to a file; the part after the second bar is
    // not passed.
    const INT_PTR code = ShellOpen("cmd.exe|/c echo passed> \"" + out + "\"|echo not passed");
    EXPECT_GT(code, 32);
    // cmd creates the file before it writes to it: wait for the text, then a
    // little longer in case more were to follow.
    std::string bytes;
    for (int i = 0; i < 150; ++i) {
        if (ReadFileBytes(out, bytes) && bytes.find('\n') != std::string::npos) break;
        Sleep(100);
    }
    Sleep(300);
    ReadFileBytes(out, bytes);
    EXPECT_EQ(bytes.substr(0, 6), "passed");
    EXPECT_EQ(bytes.find("not"), std::string::npos);
    DeleteFileW(Utf8ToWide(out).c_str());
}

// The names' order takes GBK's codes from the system's code page 936 here:
// every character a pair of it decodes to is ordered by a code that decodes
// to that character again (the lowest, where two do).
TEST(PlatformWinTest, NamesOrderByTheCodesOfTheSystemsCodePage936) {
    std::size_t characters = 0;
    for (unsigned lead = 0x81; lead < 0xFF; ++lead) {
        for (unsigned trail = 0x40; trail < 0xFF; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            wchar_t u[2] = {};
            if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, pair, 2, u, 2) != 1) continue;
            ++characters;
            const std::uint16_t code = GbkCodeOf(u[0]);
            ASSERT_NE(code, 0) << std::hex << lead << trail;
            ASSERT_LE(code, lead << 8 | trail) << std::hex << lead << trail;
            const char back[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            wchar_t again[2] = {};
            ASSERT_EQ(MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, back, 2, again, 2), 1);
            ASSERT_EQ(again[0], u[0]) << std::hex << lead << trail;
        }
    }
    EXPECT_GT(characters, 21000u);
    EXPECT_EQ(GbkCodeOf(U'阿'), 0xB0A2);
    EXPECT_EQ(GbkCodeOf(U'龥'), 0xFD9B);
    EXPECT_LT(CompareNames("阿", "爸"), 0);
    EXPECT_LT(CompareNames("猫", "中"), 0);
    EXPECT_LT(CompareNames("中", "😀"), 0);
}

}  // namespace
}  // namespace tesmora
