// The tool's main job in its own window: a link file in, every ticked link
// handed to the player, each row marked, the totals shown. These need the
// stand-in player registered in the prefix (TESMORA_PLAYERSIM=registered) or
// known absent (TESMORA_PLAYERSIM=absent); tests/e2e/main_job.sh runs them
// both ways.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/frmmain.h"
#include "platform/Win32Text.h"
#include "player/PlayerControl.h"
#include "win_test_util.h"

namespace tesmora {
namespace {

using testing::AnswerBox;
using testing::FindDialog;
using testing::InsideModal;
using testing::Pump;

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
    bool disabledDuringRun = false;
    {
        InsideModal answer([&] {
            if (!IsWindowEnabled(form_->Command2()) && !IsWindowEnabled(form_->List().Hwnd()))
                disabledDuringRun = true;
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
    EXPECT_TRUE(disabledDuringRun);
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
