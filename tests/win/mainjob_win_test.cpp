// The tool's main job in its own window: a link file in, every ticked link
// handed to the player, each row marked, the totals shown. These need the
// stand-in player registered in the prefix (TESMORA_PLAYERSIM=registered) or
// known absent (TESMORA_PLAYERSIM=absent); tests/e2e/main_job.sh runs them
// both ways.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/TaskbarProgress_win.h"
#include "app/frmmain.h"
#include "hosted_main.h"
#include "import/frmAdd.h"
#include "platform/Win32Text.h"
#include "player/PlayerControl.h"
#include "win_test_util.h"

namespace tesmora {
namespace {

using testing::AnswerBox;
using testing::FindDialog;
using testing::InsideModal;
using testing::Pump;
using testing::SettingIniBesideProgram;
using testing::TextOf;

// OLE on the test thread, as the program's start-up has it (the player
// host does not start it itself).
[[maybe_unused]] ::testing::Environment* const kOle =
    ::testing::AddGlobalTestEnvironment(new testing::OleForTheTests);

bool Mode(const char* wanted) {
    const char* mode = std::getenv("TESMORA_PLAYERSIM");
    return mode && std::string(mode) == wanted;
}

std::wstring Cell(HWND list, int row, int column) {
    wchar_t text[256] = {};
    ListView_GetItemText(list, row, column, text, 256);
    return text;
}

// Every text set on a window while this lives, in order: a subclass over
// whatever procedure the window has (the skin's included), taken off again
// at the end.
class TextLog {
  public:
    explicit TextLog(HWND window) : window_(window) {
        SetPropW(window_, kProp, this);
        saved_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
    }
    ~TextLog() {
        if (!IsWindow(window_)) return;
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved_));
        RemovePropW(window_, kProp);
    }
    TextLog(const TextLog&) = delete;
    TextLog& operator=(const TextLog&) = delete;
    std::vector<std::wstring> texts;

  private:
    static constexpr wchar_t kProp[] = L"tesmora.test.TextLog";
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = static_cast<TextLog*>(GetPropW(w, kProp));
        if (msg == WM_SETTEXT && lp) self->texts.emplace_back(reinterpret_cast<const wchar_t*>(lp));
        return CallWindowProcW(self->saved_, w, msg, wp, lp);
    }
    HWND window_;
    WNDPROC saved_ = nullptr;
};

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The calls that hand one link to the stand-in, as its task log has them.
std::vector<std::string> HandOverLines(const std::string& link) {
    return {"Stop", "Mute=true", "QvodAdUrl=", "Url=" + link, "play"};
}

class MainJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Mode("registered"))
            GTEST_SKIP() << "needs the stand-in player (tests/e2e/main_job.sh)";
        log_ = dir_.Path() + "\\tasks.log";
        SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_LOG", Utf8ToWide(log_).c_str());
        SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_SCRIPT", nullptr);
    }
    void TearDown() override {
        form_.reset();
        Pump();
        SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_LOG", nullptr);
        SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_SCRIPT", nullptr);
    }
    // Starts the window on a link file and lets the start-up check create the
    // player control.
    void Start(const std::string& links) {
        form_ = std::make_unique<frmmain>();
        frmmain::Options options;
        options.quitOnDestroy = false;
        ASSERT_TRUE(form_->Create(GetModuleHandleW(nullptr),
                                  Utf8ToWide(dir_.Write("links.txt", links)), SW_SHOWNORMAL,
                                  options));
        ASSERT_TRUE(
            testing::PumpUntil([&] { return form_->Player() && form_->Player()->Exists(); }, 5000));
    }
    void UseScript(const std::string& text) {
        SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_SCRIPT",
                                Utf8ToWide(dir_.Write("script.txt", text)).c_str());
    }
    // Starts a run with 下载 and returns once its summary box has been
    // answered; during inside the run, every tick (100 ms) until it says
    // it is done, and the summary's text goes to summary.
    void RunWith(const std::function<bool()>& during, std::wstring* summary = nullptr) {
        bool duringDone = false;
        std::wstring text;
        int ticks = 0;
        InsideModal watch([&] {
            if (!duringDone) duringDone = during();
            HWND box = FindDialog(L"提示");
            wchar_t buffer[256] = {};
            if (box) GetDlgItemTextW(box, 0xFFFF, buffer, 256);
            if (box && std::wstring(buffer).rfind(L"已完成任务", 0) != 0) {
                // Another box of that title (the smart import's result) is
                // not the run's end.
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                box = nullptr;
            }
            if (!box) {
                // A run that would not end is ended the one way that needs
                // nothing of this change, so that the test fails rather than
                // waits for ever.
                if (++ticks == 95) PostMessageW(form_->Hwnd(), WM_CLOSE, 0, 0);
                return false;
            }
            text = buffer;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return true;
        });
        SendMessageW(form_->Hwnd(), WM_COMMAND, IDC_COMMAND2, 0);
        EXPECT_TRUE(watch.Done()) << "the run did not end with its summary";
        if (summary) *summary = text;
    }
    std::wstring Status(int row) { return Cell(form_->List().Hwnd(), row, 2); }
    std::string TaskLog() {
        std::ifstream in(Utf8ToWide(log_).c_str(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> TaskLines() {
        std::vector<std::string> lines;
        std::istringstream in(TaskLog());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    testing::TempDir dir_;
    std::string log_;
    std::unique_ptr<frmmain> form_;
};

TEST_F(MainJobTest, ThreeLinksGiveTwoSuccessesAndOneReadyFailure) {
    Start(
        "qvod://734003200|A1B2C3D4E5F60718293A|电影第1集.rmvb|\r\n"
        "qvod://367001600|0F1E2D3C4B5A69788796|movie02.avi|\r\n"
        "qvod://12|bad|broken.mkv|\r\n");
    std::wstring summary;
    // While the run goes on, the list is disabled and the button offers 停止.
    bool runningState = false;
    {
        InsideModal answer([&] {
            if (IsWindowEnabled(form_->Command2()) && TextOf(form_->Command2()) == L"停止" &&
                !IsWindowEnabled(form_->List().Hwnd()))
                runningState = true;
            HWND box = FindDialog(L"提示");
            if (!box) return false;
            wchar_t text[256] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 256);
            summary = text;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return true;
        });
        SendMessageW(form_->Hwnd(), WM_COMMAND, IDC_COMMAND2, 0);
    }
    EXPECT_TRUE(runningState);
    EXPECT_EQ(summary,
              L"已完成任务，共成功2个,失败1个，请在qvod快播里点击全部接收,以完成后续下载。");
    HWND list = form_->List().Hwnd();
    EXPECT_EQ(Cell(list, 0, 2), L"成功");
    EXPECT_EQ(Cell(list, 1, 2), L"成功");
    EXPECT_EQ(Cell(list, 2, 2), L"失败(就绪)");
    EXPECT_TRUE(IsWindowEnabled(form_->Command2()));
    EXPECT_TRUE(IsWindowEnabled(list));
    // What the player was told and asked, row by row, and the final Stop.
    struct Row {
        const char* link;
        const char* rate;
        const char* state;
    } rows[] = {
        {"qvod://734003200|A1B2C3D4E5F60718293A|电影第1集.rmvb|", "0", "3"},
        {"qvod://367001600|0F1E2D3C4B5A69788796|movie02.avi|", "0", "3"},
        {"qvod://12|bad|broken.mkv|", "0", "0"},
    };
    std::vector<std::string> expected = {"# created in the main single-threaded apartment"};
    for (const Row& r : rows) {
        for (const std::string& line :
             {std::string("Stop"), std::string("Mute=true"), std::string("QvodAdUrl="),
              "Url=" + std::string(r.link), std::string("play"), "Downrate: " + std::string(r.rate),
              "PlayState: " + std::string(r.state)})
            expected.push_back(line);
    }
    expected.push_back("Stop");
    EXPECT_EQ(TaskLines(), expected);
}

// The links a run took are remembered: the same page again a week later,
// with new links among them, and 只选新链接 leaves the next run only the new
// ones (and the one that failed).
TEST_F(MainJobTest, LinksTakenInARunAreToldApartAfterARestartAndOnlyNewOnesGoNext) {
    const std::string a = "qvod://734003200|A1B2C3D4E5F60718293A|电影第1集.rmvb|";
    const std::string b = "qvod://367001600|0F1E2D3C4B5A69788796|movie02.avi|";
    const std::string bad = "qvod://12|bad|broken.mkv|";
    Start(a + "\r\n" + b + "\r\n" + bad + "\r\n");
    RunWith([] { return true; });
    ASSERT_EQ(Status(0), L"成功");
    ASSERT_EQ(Status(1), L"成功");
    SendMessageW(form_->Hwnd(), WM_CLOSE, 0, 0);
    form_.reset();
    Pump();
    // The first under another name, its hash in lower case; two new links.
    const std::string c = "qvod://100|C0C0C0C0C0C0C0C0C0C0|第3集.rmvb|";
    const std::string d = "qvod://200|D0D0D0D0D0D0D0D0D0D0|第4集.rmvb|";
    Start("qvod://734003200|a1b2c3d4e5f60718293a|第1集.rmvb|\r\n" + c + "\r\n" + b + "\r\n" + bad +
          "\r\n" + d + "\r\n");
    const std::wstring strip = TextOf(form_->LblResult());
    EXPECT_NE(strip.find(L"有2个链接以前下载过，可用“只选新链接”只勾选其余的"), std::wstring::npos)
        << WideToUtf8(strip);
    SendMessageW(form_->Hwnd(), WM_COMMAND, IDM_TICK_NEW, 0);
    EXPECT_EQ(TextOf(form_->LblResult()), L"勾选了3个新链接，2个以前下载过");
    DeleteFileW(Utf8ToWide(log_).c_str());
    RunWith([] { return true; });
    std::vector<std::string> handed;
    for (const std::string& line : TaskLines())
        if (line.rfind("Url=", 0) == 0) handed.push_back(line.substr(4));
    EXPECT_EQ(handed, (std::vector<std::string>{c, bad, d}));
}

TEST_F(MainJobTest, UntickedRowsAreLeftAlone) {
    Start("qvod://1|ABCDEFGHIJ|a|\r\nqvod://2|ABCDEFGHIJ|b|\r\n");
    form_->List().Model().SetTicked(0, false);
    std::wstring summary;
    {
        InsideModal answer(AnswerBox(L"提示", summary));
        SendMessageW(form_->Hwnd(), WM_COMMAND, IDC_COMMAND2, 0);
    }
    EXPECT_EQ(summary,
              L"已完成任务，共成功1个,失败0个，请在qvod快播里点击全部接收,以完成后续下载。");
    EXPECT_EQ(Cell(form_->List().Hwnd(), 0, 2), L"");
    EXPECT_EQ(TaskLog().find("qvod://1|"), std::string::npos);
}

TEST_F(MainJobTest, ClosingTheWindowDuringAWaitEndsTheRun) {
    // The player never decides: the run waits and polls until the window goes.
    const std::string script = dir_.Write("script.txt", "link *\npoll 0 10\n");
    SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_SCRIPT", Utf8ToWide(script).c_str());
    Start("qvod://1|ABCDEFGHIJ|a|\r\nqvod://2|ABCDEFGHIJ|b|\r\n");
    bool summaryShown = false;
    int ticks = 0;
    {
        InsideModal closeSoon([&] {
            if (FindDialog(L"提示")) summaryShown = true;
            if (++ticks < 20) return false;  // about two seconds of watching
            PostMessageW(form_->Hwnd(), WM_CLOSE, 0, 0);
            return true;
        });
        SendMessageW(form_->Hwnd(), WM_COMMAND, IDC_COMMAND2, 0);
    }
    Pump();
    EXPECT_FALSE(summaryShown);
    EXPECT_EQ(form_->Hwnd(), nullptr);
    EXPECT_FALSE(form_->Running());
    EXPECT_EQ(form_->List().Model().Status(0), LinkStatus::Connecting);
    EXPECT_EQ(form_->List().Model().Status(1), LinkStatus::None);
}

TEST_F(MainJobTest, ClosingTheWindowWhileThePlayerDispatchesMessagesInsidePlay) {
    // The control runs a message loop inside play; the window is closed
    // there, which releases the control while play has not yet returned.
    const std::string script = dir_.Write("script.txt", "link *\npump 3000\npoll 0 10\n");
    SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_SCRIPT", Utf8ToWide(script).c_str());
    Start("qvod://1|ABCDEFGHIJ|a|\r\nqvod://2|ABCDEFGHIJ|b|\r\n");
    bool closedInsidePlay = false;
    {
        InsideModal closeInsidePlay([&] {
            // Url is the last call before play, and nothing between them
            // dispatches messages: a tick that sees it runs inside play.
            if (TaskLog().find("Url=") == std::string::npos) return false;
            closedInsidePlay = TaskLog().find("play") == std::string::npos;
            PostMessageW(form_->Hwnd(), WM_CLOSE, 0, 0);
            return true;
        });
        SendMessageW(form_->Hwnd(), WM_COMMAND, IDC_COMMAND2, 0);
    }
    Pump();
    EXPECT_TRUE(closedInsidePlay);
    EXPECT_EQ(form_->Hwnd(), nullptr);
    EXPECT_FALSE(form_->Running());
    // The control went only once play had returned, and the run took no
    // further row.
    EXPECT_EQ(TaskLines(),
              (std::vector<std::string>{"# created in the main single-threaded apartment", "Stop",
                                        "Mute=true", "QvodAdUrl=", "Url=qvod://1|ABCDEFGHIJ|a|",
                                        "play", "# destroyed"}));
}

TEST_F(MainJobTest, TheStripAndTheTaskbarButtonFollowTheRun) {
    // The first link is held undecided for three polls, then taken; the
    // second is taken at once.
    const std::string held = "qvod://1|ABCDEFGHIJ|held.avi|";
    const std::string next = "qvod://2|ABCDEFGHIJ|next.avi|";
    UseScript("link " + held + "\npoll 0 10\npoll 0 10\npoll 0 10\npoll 0 3\n");
    Start(held + "\r\n" + next + "\r\n");
    HWND strip = form_->LblResult();
    HWND button = form_->Command2();
    EXPECT_EQ(TextOf(strip), L"欢迎使用柘澜qvod批量下载器。");
    SetForegroundWindow(form_->Hwnd());
    Pump();
    TextLog stripTexts(strip), buttonTexts(button);
    std::wstring whileHeld, buttonWhileHeld, underTheBox, summary;
    bool buttonEnabled = false, listEnabled = true;
    std::int32_t shownDone = -1, shownTotal = -1;
    RunWith([&] {
        if (Occurrences(TaskLog(), "PlayState: 10") < 2) return false;
        whileHeld = TextOf(strip);
        buttonWhileHeld = TextOf(button);
        buttonEnabled = IsWindowEnabled(button);
        listEnabled = IsWindowEnabled(form_->List().Hwnd());
        shownDone = form_->Taskbar().ShownDone();
        shownTotal = form_->Taskbar().ShownTotal();
        return true;
    });
    underTheBox = TextOf(strip);
    ::testing::Test::RecordProperty("taskbar_list_available",
                                    form_->Taskbar().Available() ? "yes" : "no");

    EXPECT_EQ(whileHeld, L"正在下载：第1/2个，成功0个，失败0个");
    EXPECT_EQ(buttonWhileHeld, L"停止");
    EXPECT_TRUE(buttonEnabled);
    EXPECT_FALSE(listEnabled);
    EXPECT_EQ(shownDone, 1);
    EXPECT_EQ(shownTotal, 2);
    EXPECT_EQ(stripTexts.texts,
              (std::vector<std::wstring>{
                  L"正在下载：第1/2个，成功0个，失败0个", L"正在下载：第1/2个，成功1个，失败0个",
                  L"正在下载：第2/2个，成功1个，失败0个", L"正在下载：第2/2个，成功2个，失败0个",
                  L"上次下载：成功2个，失败0个"}));
    EXPECT_EQ(buttonTexts.texts, (std::vector<std::wstring>{L"停止", L"下载"}));
    // Shown before the summary, and kept after it.
    EXPECT_EQ(underTheBox, L"上次下载：成功2个，失败0个");
    Pump();
    EXPECT_EQ(TextOf(strip), L"上次下载：成功2个，失败0个");
    EXPECT_EQ(TextOf(button), L"下载");
    EXPECT_TRUE(IsWindowEnabled(button));
    EXPECT_TRUE(IsWindowEnabled(form_->List().Hwnd()));
    EXPECT_EQ(form_->Taskbar().ShownTotal(), 0) << "the button's bar is cleared";
    EXPECT_FALSE(form_->LastRunFlashed()) << "the window was in front";
    // The label is as wide as its text, which is not cut off.
    HDC dc = GetDC(strip);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(strip, WM_GETFONT, 0, 0)));
    SIZE extent{};
    const std::wstring last = TextOf(strip);
    GetTextExtentPoint32W(dc, last.c_str(), static_cast<int>(last.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(strip, dc);
    RECT r{};
    GetClientRect(strip, &r);
    EXPECT_EQ(r.right, extent.cx);
    // The calls to the player, row by row, are those of every run.
    std::vector<std::string> expected = {"# created in the main single-threaded apartment"};
    for (const auto& line : HandOverLines(held)) expected.push_back(line);
    for (int poll = 0; poll < 3; ++poll) {
        expected.push_back("Downrate: 0");
        expected.push_back("PlayState: 10");
    }
    expected.push_back("Downrate: 0");
    expected.push_back("PlayState: 3");
    for (const auto& line : HandOverLines(next)) expected.push_back(line);
    for (const auto& line : {"Downrate: 0", "PlayState: 3", "Stop"}) expected.push_back(line);
    EXPECT_EQ(TaskLines(), expected);
}

TEST_F(MainJobTest, TheCaptionChangeRepaintsTheSkinnedButton) {
    UseScript("link *\npoll 0 10\npoll 0 10\npoll 0 10\npoll 0 3\n");
    Start("qvod://1|ABCDEFGHIJ|a.avi|\r\n");
    HWND button = form_->Command2();
    ASSERT_NE(GetPropW(button, L"HDC0"), nullptr) << "the button is skinned";
    UpdateWindow(button);
    RECT r{};
    GetClientRect(button, &r);
    auto screen = [&] {
        std::vector<COLORREF> pixels;
        HDC dc = GetDC(button);
        for (int y = 3; y < r.bottom - 3; ++y)
            for (int x = 3; x < r.right - 3; ++x) pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(button, dc);
        return pixels;
    };
    auto face = [&](const wchar_t* prop) {
        std::vector<COLORREF> pixels;
        HDC dc = static_cast<HDC>(GetPropW(button, prop));
        for (int y = 3; y < r.bottom - 3; ++y)
            for (int x = 3; x < r.right - 3; ++x) pixels.push_back(GetPixel(dc, x, y));
        return pixels;
    };
    const std::vector<COLORREF> before = screen();
    std::vector<COLORREF> during, stopFace;
    RunWith([&] {
        if (Occurrences(TaskLog(), "PlayState: 10") < 2) return false;
        UpdateWindow(button);
        during = screen();
        stopFace = face(L"HDC0");
        return true;
    });
    ASSERT_FALSE(during.empty());
    // On the screen: the skin's face, drawn again with the new caption.
    EXPECT_NE(during, before);
    EXPECT_EQ(during, stopFace);
    UpdateWindow(button);
    const std::vector<COLORREF> after = screen();
    EXPECT_NE(after, during);
    EXPECT_EQ(after, face(L"HDC0")) << "下载 again, in the skin's face";
}

TEST_F(MainJobTest, TheRowHandedOverIsScrolledIntoView) {
    std::string links;
    for (int i = 0; i < 120; ++i)
        links += "qvod://" + std::to_string(i + 1) + "|ABCDEFGHIJ|r.avi|\r\n";
    Start(links);
    HWND list = form_->List().Hwnd();
    form_->List().TickNone();
    form_->List().Model().SetTicked(100, true);
    ASSERT_EQ(ListView_GetTopIndex(list), 0);
    ASSERT_LT(ListView_GetCountPerPage(list), 100);
    RunWith([] { return true; });
    const int top = ListView_GetTopIndex(list);
    EXPECT_LE(top, 100);
    EXPECT_GT(top + ListView_GetCountPerPage(list), 100);
    EXPECT_EQ(Status(100), L"成功");
}

// How a person stops a run: the button, or Esc in the main window.
struct StopWay {
    const char* what;
    std::function<void(frmmain&)> stop;
};

void ClickStop(frmmain& form) { PostMessageW(form.Command2(), BM_CLICK, 0, 0); }
void PressEsc(frmmain& form) {
    PostMessageW(form.Hwnd(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(form.Hwnd(), WM_KEYUP, VK_ESCAPE, 0xC0010001);
}

class MainJobStopTest : public MainJobTest, public ::testing::WithParamInterface<StopWay> {
  protected:
    // Runs the batch, stopping it the parameter's way once the player has
    // been polled; gives the summary box's text.
    std::wstring RunStoppedAtTheFirstPoll() {
        std::wstring summary;
        RunWith(
            [&] {
                if (Occurrences(TaskLog(), "PlayState: 10") < 1) return false;
                GetParam().stop(*form_);
                return true;
            },
            &summary);
        return summary;
    }
};

TEST_P(MainJobStopTest, DuringAWaitTheWatchedRowFailsAndTheRestAreLeft) {
    SCOPED_TRACE(GetParam().what);
    UseScript("link *\npoll 0 10\n");  // never decided
    const std::string a = "qvod://1|ABCDEFGHIJ|a.avi|";
    Start(a + "\r\nqvod://2|ABCDEFGHIJ|b.avi|\r\nqvod://3|ABCDEFGHIJ|c.avi|\r\n");
    const std::wstring summary = RunStoppedAtTheFirstPoll();
    EXPECT_EQ(summary,
              L"已完成任务，共成功0个,失败1个，请在qvod快播里点击全部接收,以完成后续下载。");
    EXPECT_EQ(Status(0), L"失败");
    EXPECT_EQ(Status(1), L"");
    EXPECT_EQ(Status(2), L"");
    EXPECT_EQ(form_->Run().StopRequested, 0);
    EXPECT_FALSE(form_->Running());
    EXPECT_EQ(TextOf(form_->Command2()), L"下载");
    EXPECT_TRUE(IsWindowEnabled(form_->Command2()));
    EXPECT_TRUE(IsWindowEnabled(form_->List().Hwnd()));
    EXPECT_EQ(TextOf(form_->LblResult()), L"上次下载：成功0个，失败1个");
    // The first row's calls, its polls until the stop, and the final Stop.
    const std::vector<std::string> lines = TaskLines();
    std::vector<std::string> expected = {"# created in the main single-threaded apartment"};
    for (const auto& line : HandOverLines(a)) expected.push_back(line);
    const std::size_t polls = Occurrences(TaskLog(), "PlayState: 10");
    EXPECT_GE(polls, 1u);
    for (std::size_t poll = 0; poll < polls; ++poll) {
        expected.push_back("Downrate: 0");
        expected.push_back("PlayState: 10");
    }
    expected.push_back("Stop");
    EXPECT_EQ(lines, expected);
}

TEST_P(MainJobStopTest, BetweenRowsTheDecidedRowKeepsItsOutcomeAndNoFurtherRowIsTaken) {
    SCOPED_TRACE(GetParam().what);
    const std::string a = "qvod://1|ABCDEFGHIJ|a.avi|";
    // Decided at the second poll: a stop raised during that poll's wait is
    // seen at the next position.
    UseScript("link " + a + "\npoll 0 10\npoll 0 4\n");
    Start(a + "\r\nqvod://2|ABCDEFGHIJ|b.avi|\r\n");
    const std::wstring summary = RunStoppedAtTheFirstPoll();
    EXPECT_EQ(summary,
              L"已完成任务，共成功1个,失败0个，请在qvod快播里点击全部接收,以完成后续下载。");
    EXPECT_EQ(Status(0), L"成功");
    EXPECT_EQ(Status(1), L"");
    EXPECT_EQ(form_->Run().StopRequested, 0);
    EXPECT_EQ(TextOf(form_->LblResult()), L"上次下载：成功1个，失败0个");
    std::vector<std::string> expected = {"# created in the main single-threaded apartment"};
    for (const auto& line : HandOverLines(a)) expected.push_back(line);
    for (const auto& line : {"Downrate: 0", "PlayState: 10", "Downrate: 0", "PlayState: 4", "Stop"})
        expected.push_back(line);
    EXPECT_EQ(TaskLines(), expected);
}

INSTANTIATE_TEST_SUITE_P(Ways, MainJobStopTest,
                         ::testing::Values(StopWay{"停止 clicked", ClickStop},
                                           StopWay{"Esc in the main window", PressEsc}));

TEST_F(MainJobTest, StopAndEscWithoutARunLeaveTheNextRunWhole) {
    Start("qvod://1|ABCDEFGHIJ|a.avi|\r\nqvod://2|ABCDEFGHIJ|b.avi|\r\n");
    PressEsc(*form_);
    Pump();
    EXPECT_EQ(form_->Run().StopRequested, 0);
    std::wstring summary;
    RunWith([] { return true; }, &summary);
    EXPECT_EQ(summary,
              L"已完成任务，共成功2个,失败0个，请在qvod快播里点击全部接收,以完成后续下载。");
}

TEST_F(MainJobTest, ARunEndingBehindAnotherWindowFlashesTheTaskbarButton) {
    UseScript("link *\npoll 0 10\npoll 0 3\n");
    Start("qvod://1|ABCDEFGHIJ|a.avi|\r\n");
    HWND other = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    bool otherInFront = false;
    RunWith([&] {
        SetForegroundWindow(other);
        Pump();
        otherInFront = GetForegroundWindow() == other;
        return true;
    });
    DestroyWindow(other);
    if (!otherInFront) GTEST_SKIP() << "this display cannot put another window in front";
    EXPECT_TRUE(form_->LastRunFlashed());
    EXPECT_EQ(Status(0), L"成功");
}

TEST_F(MainJobTest, LinkTimeoutGivesUpOnAHeldLinkAndTakesTheNext) {
    SettingIniBesideProgram ini("[Setting]\r\nLinkTimeout=1\r\n");
    const std::string held = "qvod://1|ABCDEFGHIJ|held.avi|";
    const std::string next = "qvod://2|ABCDEFGHIJ|next.avi|";
    UseScript("link " + held + "\npoll 0 10\n");  // never decided
    Start(held + "\r\n" + next + "\r\n");
    ASSERT_EQ(form_->LinkTimeout(), 1);
    std::wstring summary;
    int ticks = 0;
    RunWith(
        [&] {
            // Were the limit not kept, the run would watch for ever: it is
            // stopped after some seconds, and the row then reads "失败".
            if (++ticks < 60) return false;
            PressEsc(*form_);
            return true;
        },
        &summary);
    EXPECT_EQ(Status(0), L"失败(超时)");
    EXPECT_EQ(Status(1), L"成功");
    EXPECT_EQ(summary,
              L"已完成任务，共成功1个,失败1个，请在qvod快播里点击全部接收,以完成后续下载。");
    EXPECT_EQ(TextOf(form_->LblResult()), L"上次下载：成功1个，失败1个");
    // Polled as any row, until a reading of 10 found the second gone by.
    const std::size_t polls = Occurrences(TaskLog(), "PlayState: 10");
    EXPECT_GE(polls, 1u);
    std::vector<std::string> expected = {"# created in the main single-threaded apartment"};
    for (const auto& line : HandOverLines(held)) expected.push_back(line);
    for (std::size_t poll = 0; poll < polls; ++poll) {
        expected.push_back("Downrate: 0");
        expected.push_back("PlayState: 10");
    }
    for (const auto& line : HandOverLines(next)) expected.push_back(line);
    for (const auto& line : {"Downrate: 0", "PlayState: 3", "Stop"}) expected.push_back(line);
    EXPECT_EQ(TaskLines(), expected);
    // 只选失败项 picks it for the next try.
    SendMessageW(form_->Hwnd(), WM_COMMAND, IDM_TICK_FAILED, 0);
    EXPECT_TRUE(form_->List().Model().Ticked(0));
    EXPECT_FALSE(form_->List().Model().Ticked(1));
}

TEST_F(MainJobTest, ABadLinkTimeoutIsNoLimit) {
    SettingIniBesideProgram ini("[Setting]\r\nLinkTimeout=0.5\r\n");
    UseScript("link *\npoll 0 10\n");
    Start("qvod://1|ABCDEFGHIJ|a.avi|\r\n");
    EXPECT_EQ(form_->LinkTimeout(), 0);
    RunWith([&] {
        // Three polls, well past what 0.5 s would have allowed; then stopped.
        if (Occurrences(TaskLog(), "PlayState: 10") < 3) return false;
        ClickStop(*form_);
        return true;
    });
    EXPECT_EQ(Status(0), L"失败");
}

// Text put on the clipboard by no window of this program, as another
// program's copy arrives.
bool PutClipboardText(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    bool ok = false;
    if (void* p = GlobalLock(mem)) {
        std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(p));
        GlobalUnlock(mem);
        ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
    }
    if (!ok) GlobalFree(mem);
    CloseClipboard();
    return ok;
}

// An HDROP of one file, as the shell posts it with WM_DROPFILES.
HGLOBAL DropOf(const std::wstring& path) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                              sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(mem));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(path.begin(), path.end(), reinterpret_cast<wchar_t*>(drop + 1));
    GlobalUnlock(mem);
    return mem;
}

TEST_F(MainJobTest, DuringARunWhatWouldReplaceTheListIsRefused) {
    UseScript("link *\npoll 0 10\n");  // never decided: the run waits until stopped
    const std::string a = "qvod://1|ABCDEFGHIJ|a.avi|", b = "qvod://2|ABCDEFGHIJ|b.avi|";
    Start(a + "\r\n" + b + "\r\n");
    // The smart-import window, open with a page whose link an import would
    // put in place of the rows.
    SendMessageW(form_->Hwnd(), WM_COMMAND, IDM_SMART_IMPORT, 0);
    frmAdd* add = form_->SmartImport();
    ASSERT_NE(add, nullptr);
    SetWindowTextW(add->Text1(), L"see qvod://9|0123456789ABCDEF0123|other.avi| here");
    const std::wstring other = Utf8ToWide(dir_.Write("other.txt", "qvod://7|7|other.avi|\r\n"));
    HMENU file = GetSubMenu(GetMenu(form_->Hwnd()), 0);
    struct Attempt {
        const char* what;
        std::function<void()> post;
    };
    const Attempt attempts[] = {
        {"打开...", [&] { PostMessageW(form_->Hwnd(), WM_COMMAND, IDM_OPEN, 0); }},
        {"a dropped file",
         [&] {
             PostMessageW(form_->Hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(other)), 0);
         }},
        {"导入软件",
         [&] {
             PostMessageW(add->Hwnd(), WM_COMMAND, MAKEWPARAM(IDC_ADD_COMMAND3, BN_CLICKED),
                          reinterpret_cast<LPARAM>(add->Command3()));
         }},
        {"全智能识别",
         [&] {
             PostMessageW(add->Hwnd(), WM_COMMAND, MAKEWPARAM(IDC_ADD_COMMAND4, BN_CLICKED),
                          reinterpret_cast<LPARAM>(add->Command4()));
         }},
    };
    std::vector<std::wstring> answers;
    bool openGreyed = false;
    std::size_t next = 0;
    bool waiting = false;
    int ticks = 0;
    RunWith([&] {
        if (Occurrences(TaskLog(), "PlayState: 10") < 1) return false;
        if (!waiting) {
            if (next == 0)
                openGreyed = (GetMenuState(file, IDM_OPEN, MF_BYCOMMAND) & MF_GRAYED) != 0;
            if (next == std::size(attempts)) {
                ClickStop(*form_);
                return true;
            }
            attempts[next].post();
            waiting = true;
            ticks = 0;
            return false;
        }
        // The refusal, or what came instead of it.
        if (HWND box = FindDialog(L"Tesmora")) {
            wchar_t text[256] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 256);
            answers.emplace_back(text);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        } else if (HWND picker = FindDialog(L"请选择文件位置")) {
            answers.emplace_back(L"(the file dialog)");
            PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
        } else if (++ticks < 10) {
            return false;
        } else {
            answers.emplace_back(L"(nothing)");
        }
        waiting = false;
        ++next;
        return false;
    });
    EXPECT_TRUE(openGreyed) << "打开... is greyed while the run goes on";
    EXPECT_EQ(answers, std::vector<std::wstring>(std::size(attempts), L"正在下载，请先停止下载。"));
    // The rows are those the run started with; it marked its own.
    ASSERT_EQ(form_->List().Model().Count(), 2u);
    EXPECT_EQ(form_->List().Model().Address(0), a);
    EXPECT_EQ(form_->List().Model().Address(1), b);
    EXPECT_EQ(Status(0), L"失败");
    EXPECT_EQ(Status(1), L"");
    EXPECT_EQ(GetMenuState(file, IDM_OPEN, MF_BYCOMMAND) & MF_GRAYED, 0u) << "enabled again";
}

TEST_F(MainJobTest, TheRunWalksTheTickedRowsInTheOrderShown) {
    Start(
        "qvod://3|ABCDEFGHIJ|第10集.avi|\r\nqvod://1|ABCDEFGHIJ|第2集.avi|\r\n"
        "qvod://2|ABCDEFGHIJ|第1集.avi|\r\n");
    SendMessageW(form_->Hwnd(), WM_COMMAND, IDM_SORT_NAME, 0);
    // The first row moved to the bottom as well.
    ListView_SetItemState(form_->List().Hwnd(), 0, LVIS_SELECTED, LVIS_SELECTED);
    SendMessageW(form_->Hwnd(), WM_COMMAND, IDM_MOVE_BOTTOM, 0);
    RunWith([] { return true; });
    std::vector<std::string> handed;
    for (const std::string& line : TaskLines())
        if (line.rfind("Url=", 0) == 0) handed.push_back(line.substr(4));
    EXPECT_EQ(handed, (std::vector<std::string>{"qvod://1|ABCDEFGHIJ|第2集.avi|",
                                                "qvod://3|ABCDEFGHIJ|第10集.avi|",
                                                "qvod://2|ABCDEFGHIJ|第1集.avi|"}));
}

TEST_F(MainJobTest, DuringARunTheHeadersDoNotSortAndNoRowMoves) {
    UseScript("link *\npoll 0 10\n");  // never decided: the run waits until stopped
    const std::string a = "qvod://2|ABCDEFGHIJ|b.avi|", b = "qvod://1|ABCDEFGHIJ|a.avi|";
    Start(a + "\r\n" + b + "\r\n");
    HWND list = form_->List().Hwnd();
    ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
    HMENU popup = form_->PopupMenu();
    std::vector<UINT> greyed;
    RunWith([&] {
        if (Occurrences(TaskLog(), "PlayState: 10") < 1) return false;
        SendMessageW(form_->Hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        for (const UINT id : {IDM_SORT_NAME, IDM_SORT_ADDRESS, IDM_SORT_STATUS, IDM_SORT_SIZE,
                              IDM_MOVE_TOP, IDM_MOVE_BOTTOM})
            if (GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED) greyed.push_back(id);
        // Sent straight to the header, past the disabled list, and as
        // commands: each refused.
        HWND header = ListView_GetHeader(list);
        RECT r{};
        Header_GetItemRect(header, 0, &r);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(header, WM_LBUTTONUP, 0, at);
        for (const UINT id : {IDM_SORT_NAME, IDM_MOVE_TOP, IDM_MOVE_UP})
            SendMessageW(form_->Hwnd(), WM_COMMAND, id, 0);
        SendMessageW(list, WM_SYSKEYDOWN, VK_UP, 0);
        ClickStop(*form_);
        return true;
    });
    EXPECT_EQ(greyed.size(), 6u);
    ASSERT_EQ(form_->List().Model().Count(), 2u);
    EXPECT_EQ(form_->List().Model().Address(0), a);
    EXPECT_EQ(form_->List().Model().Address(1), b);
    EXPECT_EQ(form_->List().SortedColumn(), -1);
    // After the run, the same click sorts.
    SendMessageW(form_->Hwnd(), WM_COMMAND, IDM_SORT_NAME, 0);
    EXPECT_EQ(form_->List().Model().Address(0), b);
}

TEST_F(MainJobTest, APasteDuringARunStaysBesideTheProgressAndIsNotHandedOver) {
    const std::string held = "qvod://1|ABCDEFGHIJ|held.avi|";
    const std::string next = "qvod://2|ABCDEFGHIJ|next.avi|";
    const std::string pasted = "qvod://700|ABCDEF0123456789ABCD|movie01.rmvb|";
    struct Way {
        const char* what;
        bool watch;
    };
    for (const Way way : {Way{"粘贴链接", false}, Way{"the clipboard watch", true}}) {
        SCOPED_TRACE(way.what);
        UseScript("link " + held + "\npoll 0 10\npoll 0 10\npoll 0 10\npoll 0 3\n");
        Start(held + "\r\n" + next + "\r\n");
        if (way.watch) SendMessageW(form_->Hwnd(), WM_COMMAND, IDM_WATCH_CLIPBOARD, 0);
        const std::wstring progress = L"正在下载：第1/2个，成功0个，失败0个";
        std::wstring during;
        bool pastedYet = false;
        std::wstring summary;
        RunWith(
            [&] {
                if (Occurrences(TaskLog(), "PlayState: 10") < 1) return false;
                if (!pastedYet) {
                    pastedYet = true;
                    PutClipboardText(L"copied " + Utf8ToWide(pasted));
                    if (!way.watch) SendMessageW(form_->Hwnd(), WM_COMMAND, IDM_PASTE_LINKS, 0);
                    return false;
                }
                // The watch hears of the copy in the run's wait.
                if (form_->List().Model().Count() < 3) return false;
                during = TextOf(form_->LblResult());
                return true;
            },
            &summary);
        // The progress stays; the paste's word is beside it.
        EXPECT_EQ(during, progress + L"\x3000粘贴了1个链接");
        EXPECT_EQ(summary,
                  L"已完成任务，共成功2个,失败0个，请在qvod快播里点击全部接收,以完成后续下载。");
        EXPECT_EQ(TextOf(form_->LblResult()), L"上次下载：成功2个，失败0个\x3000粘贴了1个链接");
        // The pasted row came after the run's rows, which it did not walk.
        ASSERT_EQ(form_->List().Model().Count(), 3u);
        EXPECT_EQ(form_->List().Model().Address(2), pasted);
        EXPECT_EQ(Status(2), L"");
        EXPECT_EQ(TaskLog().find(pasted), std::string::npos);
        form_.reset();
        Pump();
    }
}

// What the load makes of the setting; no player needed.
TEST(LinkTimeoutSettingTest, WholeSecondsUpToADayElseNoLimit) {
    struct Case {
        const char* value;
        std::int32_t seconds;
    };
    const Case cases[] = {
        {nullptr, 0},  // no key
        {" 45 ", 45}, {"\"60\"", 60}, {"86400", 86400},
        {"86401", 0}, {"1.5", 0},     {"30 ; seconds", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(no key)");
        SettingIniBesideProgram ini(c.value ? std::string("[Setting]\r\nLinkTimeout=") + c.value +
                                                  "\r\n"
                                            : std::string("[Setting]\r\nUnSkin=0\r\n"));
        auto form = testing::HostMainWindow();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->LinkTimeout(), c.seconds);
    }
}

// The taskbar's list is the shell's to give: where there is none (here, a
// thread that never started COM), showing progress and flashing change
// nothing and fail nothing.
TEST(TaskbarProgressTest, WithoutTheShellsListEveryCallIsHarmless) {
    bool available = true;
    std::int32_t done = -1;
    std::thread([&] {
        HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                      nullptr, nullptr, nullptr, nullptr);
        if (!window) return;
        TaskbarProgress bar(window);
        bar.Show(1, 3);
        available = bar.Available();
        done = bar.ShownDone();
        bar.Clear();
        bar.FlashIfBehind();
        DestroyWindow(window);
    }).join();
    EXPECT_FALSE(available);
    EXPECT_EQ(done, 1);
}

TEST(MainJobAbsentTest, WithoutThePlayerTheUserIsToldAndTheToolCloses) {
    if (!Mode("absent")) GTEST_SKIP() << "needs the player known absent (tests/e2e/main_job.sh)";
    auto form = std::make_unique<frmmain>();
    frmmain::Options options;
    options.quitOnDestroy = false;
    std::wstring message;
    {
        InsideModal answer(AnswerBox(L"提示", message));
        ASSERT_TRUE(form->Create(GetModuleHandleW(nullptr), L"", SW_SHOWNORMAL, options));
        testing::PumpUntil([&] { return form->Hwnd() == nullptr; }, 5000);
    }
    EXPECT_EQ(message, L"您可能没有安装Qvod播放器。软件将自动打开qvod下载页面引导您下载。");
    EXPECT_EQ(form->Hwnd(), nullptr);
    EXPECT_EQ(form->Run().StopRequested, 1);
}

}  // namespace
}  // namespace tesmora
