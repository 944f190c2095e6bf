// The settings reader and the file decoding on Windows itself: the system's
// INI reader and the system's ANSI code page (936 in the test prefix); the
// 64-bit tick and the clipboard watch, in both the ways Windows offers.
#include <windows.h>
#include <dlgs.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "list/LinkFile.h"
#include "list/NameOrder.h"
#include "platform/ClipboardWatch_win.h"
#include "platform/IniFile.h"
#include "platform/Tick_win.h"
#include "platform/Win32Text.h"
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

TEST(PlatformWinTest, TickCount64IsTheSystemsCountAndTheWrappingTickFollowsGetTickCount) {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const auto system = reinterpret_cast<ULONGLONG(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "GetTickCount64")));
    ASSERT_NE(system, nullptr) << "Wine has GetTickCount64";
    const ULONGLONG before = system();
    const std::uint64_t ours = TickCount64();
    // Called by name, GetTickCount64 goes through the import slot that
    // Tick_win.cpp fills, as the thread library's calls do.
    const ULONGLONG byName = GetTickCount64();
    const ULONGLONG after = system();
    EXPECT_LE(before, ours);
    EXPECT_LE(ours, byName);
    EXPECT_LE(byName, after);
    EXPECT_NE(reinterpret_cast<void*>(&GetTickCount64), reinterpret_cast<void*>(system))
        << "the import slot is the program's own";

    // Without GetTickCount64: GetTickCount's count, moving as it does.
    const DWORD low0 = GetTickCount();
    const std::uint64_t wrapping0 = TickCount64FromWrappingTick();
    const DWORD low1 = GetTickCount();
    EXPECT_LE(low0, static_cast<DWORD>(wrapping0));
    EXPECT_LE(static_cast<DWORD>(wrapping0), low1);
    Sleep(200);
    const std::uint64_t wrapping1 = TickCount64FromWrappingTick();
    EXPECT_GE(wrapping1 - wrapping0, 150u);
    EXPECT_LT(wrapping1 - wrapping0, 10000u);
}

// Wine's own stand-ins for the fonts every Windows has, which the pictures
// of the windows show: Marlett draws the caption buttons' glyphs (without it
// they read 0, 1 and r), and Tahoma is the system's dialog font.
TEST(PlatformWinTest, WinesMarlettAndTahomaAreThereForThePicturesOfTheWindows) {
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    for (const wchar_t* face : {L"Marlett", L"Tahoma"}) {
        SCOPED_TRACE(WideToUtf8(face));
        LOGFONTW wanted{};
        wanted.lfHeight = -12;
        wanted.lfCharSet = std::wstring(face) == L"Marlett" ? SYMBOL_CHARSET : DEFAULT_CHARSET;
        wcscpy(wanted.lfFaceName, face);
        HFONT font = CreateFontIndirectW(&wanted);
        ASSERT_NE(font, nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        wchar_t chosen[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, chosen);
        SelectObject(dc, old);
        DeleteObject(font);
        EXPECT_STREQ(chosen, face) << "the font the system chose in its place";
    }
    ReleaseDC(nullptr, dc);
}

// A top-level window that is one link of the clipboard viewer chain, or a
// watcher through ClipboardWatch, and counts what it hears.
class ClipboardWindow {
  public:
    enum class Kind { Watch, PlainViewer };
    explicit ClipboardWindow(Kind kind) : kind_(kind) {
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &ClipboardWindow::Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"TesmoraClipboardWindow";
            return RegisterClassW(&wc);
        }();
        hwnd_ = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(atom)), L"",
                                WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), this);
    }
    ~ClipboardWindow() {
        Leave();
        DestroyWindow(hwnd_);
    }
    HWND Hwnd() const { return hwnd_; }
    // A plain viewer's joining and leaving, as any program does them.
    void Join() {
        joining_ = true;
        next_ = SetClipboardViewer(hwnd_);
        joining_ = false;
        joined_ = true;
    }
    void Leave() {
        if (kind_ == Kind::Watch) watch_.Stop();
        if (joined_) ChangeClipboardChain(hwnd_, next_);
        joined_ = false;
    }
    ClipboardWatch& Watch() { return watch_; }
    int heard = 0;  // changes heard of

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_NCCREATE)
            SetWindowLongPtrW(
                hwnd, GWLP_USERDATA,
                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        auto* self = reinterpret_cast<ClipboardWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
        if (self->kind_ == Kind::Watch) {
            bool changed = false;
            if (self->watch_.OnMessage(msg, wp, lp, changed)) {
                if (changed) ++self->heard;
                return 0;
            }
        } else if (msg == WM_DRAWCLIPBOARD) {
            if (!self->joining_) ++self->heard;
            if (self->next_) SendMessageW(self->next_, msg, wp, lp);
            return 0;
        } else if (msg == WM_CHANGECBCHAIN) {
            if (reinterpret_cast<HWND>(wp) == self->next_)
                self->next_ = reinterpret_cast<HWND>(lp);
            else if (self->next_)
                SendMessageW(self->next_, msg, wp, lp);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    Kind kind_;
    HWND hwnd_ = nullptr;
    ClipboardWatch watch_;
    HWND next_ = nullptr;
    bool joining_ = false, joined_ = false;
};

// New text on the clipboard, put there by another thread while this one
// keeps its windows answering.
bool CopyFromAnotherThread(const std::string& text) {
    std::atomic<int> result{-1};
    std::thread copier([&] {
        const std::wstring w = Utf8ToWide(text);
        bool ok = false;
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            const std::size_t bytes = (w.size() + 1) * sizeof(wchar_t);
            HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
            std::memcpy(GlobalLock(mem), w.c_str(), bytes);
            GlobalUnlock(mem);
            ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
            CloseClipboard();
        }
        result.store(ok ? 1 : 0);
    });
    testing::PumpUntil([&] { return result.load() >= 0; }, 10000);
    copier.join();
    return result.load() == 1;
}

TEST(ClipboardWatchTest, TheListenerIsTakenWhereTheSystemHasItAndTheChainWhenPretendedMissing) {
    EXPECT_EQ(ClipboardWatch::Available(), ClipboardWatch::Way::Listener) << "Wine has it";
    ClipboardWatch::PretendListenerMissing(true);
    EXPECT_EQ(ClipboardWatch::Available(), ClipboardWatch::Way::ViewerChain);
    ClipboardWatch::PretendListenerMissing(false);
    EXPECT_EQ(ClipboardWatch::Available(), ClipboardWatch::Way::Listener);
}

TEST(ClipboardWatchTest, EachWayHearsOfEveryNewTextOnlyWhileWatching) {
    for (const ClipboardWatch::Way way :
         {ClipboardWatch::Way::Listener, ClipboardWatch::Way::ViewerChain}) {
        SCOPED_TRACE(way == ClipboardWatch::Way::Listener ? "listener" : "viewer chain");
        ASSERT_TRUE(CopyFromAnotherThread("before the watch"));
        ClipboardWindow window(ClipboardWindow::Kind::Watch);
        ASSERT_TRUE(window.Watch().Start(window.Hwnd(), way));
        EXPECT_TRUE(window.Watch().Watching());
        EXPECT_EQ(window.Watch().WayTaken(), way);
        testing::PumpFor(300);
        EXPECT_EQ(window.heard, 0) << "what was there before is not new";

        for (int i = 1; i <= 3; ++i) {
            ASSERT_TRUE(CopyFromAnotherThread("copy " + std::to_string(i)));
            EXPECT_TRUE(testing::PumpUntil([&] { return window.heard == i; }, 5000));
        }
        testing::PumpFor(300);
        EXPECT_EQ(window.heard, 3) << "each copy once";

        window.Watch().Stop();
        EXPECT_FALSE(window.Watch().Watching());
        ASSERT_TRUE(CopyFromAnotherThread("after the watch"));
        testing::PumpFor(500);
        EXPECT_EQ(window.heard, 3) << "stopped: nothing heard";
    }
}

TEST(ClipboardWatchTest, TheViewerChainStaysWholeAroundTheWatch) {
    // first joined before the watch, so it comes after it in the chain;
    // last joins after the watch and comes before it.
    ClipboardWindow first(ClipboardWindow::Kind::PlainViewer);
    first.Join();
    ClipboardWindow watcher(ClipboardWindow::Kind::Watch);
    ASSERT_TRUE(watcher.Watch().Start(watcher.Hwnd(), ClipboardWatch::Way::ViewerChain));
    ClipboardWindow last(ClipboardWindow::Kind::PlainViewer);
    last.Join();
    testing::PumpFor(300);
    first.heard = watcher.heard = last.heard = 0;

    ASSERT_TRUE(CopyFromAnotherThread("one"));
    EXPECT_TRUE(testing::PumpUntil([&] { return first.heard == 1; }, 5000))
        << "the watch passes the notice on";
    EXPECT_EQ(watcher.heard, 1);
    EXPECT_EQ(last.heard, 1);

    // The viewer before the watch leaves: the chain is mended in front of
    // it, and the watch and the viewer after it still hear.
    last.Leave();
    ASSERT_TRUE(CopyFromAnotherThread("two"));
    EXPECT_TRUE(testing::PumpUntil([&] { return first.heard == 2; }, 5000));
    EXPECT_EQ(watcher.heard, 2);
    EXPECT_EQ(last.heard, 1);

    // The watch leaves: the viewer after it still hears.
    watcher.Watch().Stop();
    ASSERT_TRUE(CopyFromAnotherThread("three"));
    EXPECT_TRUE(testing::PumpUntil([&] { return first.heard == 3; }, 5000))
        << "the watch left the chain whole";
    EXPECT_EQ(watcher.heard, 2);
    first.Leave();

    // A viewer after the watch leaves: the watch takes the one after it as
    // its next, and no longer passes anything to the one that left.
    ClipboardWindow after(ClipboardWindow::Kind::PlainViewer);
    after.Join();
    ClipboardWindow watcher2(ClipboardWindow::Kind::Watch);
    ASSERT_TRUE(watcher2.Watch().Start(watcher2.Hwnd(), ClipboardWatch::Way::ViewerChain));
    testing::PumpFor(300);
    after.heard = watcher2.heard = 0;
    after.Leave();
    ASSERT_TRUE(CopyFromAnotherThread("four"));
    EXPECT_TRUE(testing::PumpUntil([&] { return watcher2.heard == 1; }, 5000));
    testing::PumpFor(300);
    EXPECT_EQ(after.heard, 0) << "nothing passed to a viewer that left";
}

}  // namespace
}  // namespace tesmora
