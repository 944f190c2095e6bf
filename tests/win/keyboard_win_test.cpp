// The tool's windows from the keyboard: real keystrokes through the system's
// input queue, handled by the same translation the program's message loops
// use.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/about/frmabout.h"
#include "app/frmmain.h"
#include "hosted_main.h"
#include "import/frmAdd.h"
#include "win_test_util.h"
#include "wingui/FormWindow.h"
#include "wingui/MessagePump.h"

namespace tesmora {
namespace {

// The program's loop, for a moment: keys go through TranslateFormKeys.
void PumpKeys(DWORD ms = 150) {
    testing::PumpFor(ms, [] { DispatchPendingMessages(); });
}

void Press(WORD vk, bool shift = false) {
    std::vector<INPUT> inputs;
    auto key = [&](WORD k, bool up) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = k;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(in);
    };
    if (shift) key(VK_SHIFT, false);
    key(vk, false);
    key(vk, true);
    if (shift) key(VK_SHIFT, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    PumpKeys();
}

std::wstring Describe(HWND w) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    return std::wstring(cls) + L" \"" + testing::TextOf(w) + L"\"";
}

class KeyboardTest : public testing::HostedWindowsTest {
  protected:
    void SetUp() override {
        links_ = dir_.Write(
            "links.txt",
            "qvod://1|AAAA|一.avi|\r\nqvod://2|BBBB|二.avi|\r\nqvod://3|CCCC|三.avi|\r\n");
        OpenMain();
        main_->ImportLinkFile(links_);
        Activate(main_->Hwnd());
    }
    static void Activate(HWND w) {
        SetForegroundWindow(w);
        SetActiveWindow(w);
        PumpKeys(300);
    }
    testing::TempDir dir_;
    std::string links_;
};

TEST_F(KeyboardTest, MainWindowTabsBetweenListAndDownloadAndSpaceTicksTheFocusedRow) {
    HWND list = main_->List().Hwnd();
    HWND download = main_->Command2();
    EXPECT_EQ(GetFocus(), list) << "the window opens with the focus in the list";
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), download) << Describe(GetFocus());
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), list) << Describe(GetFocus());
    Press(VK_TAB, true);
    EXPECT_EQ(GetFocus(), download) << Describe(GetFocus());
    Press(VK_TAB, true);
    ASSERT_EQ(GetFocus(), list);

    ListView_SetItemState(list, 1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    Press(VK_SPACE);
    EXPECT_FALSE(main_->List().Model().Ticked(0));
    EXPECT_TRUE(main_->List().Model().Ticked(1));
    Press(VK_SPACE);
    EXPECT_FALSE(main_->List().Model().Ticked(1));

    // Back from another window, the focus is where it was.
    SendMessageW(main_->Hwnd(), WM_COMMAND, IDM_ABOUT, 0);
    PumpKeys();
    Activate(main_->About()->Hwnd());
    SendMessageW(main_->About()->Hwnd(), WM_CLOSE, 0, 0);
    Activate(main_->Hwnd());
    EXPECT_EQ(GetFocus(), list) << Describe(GetFocus());
}

TEST_F(KeyboardTest, AboutWindowClosesOnEscAndOnEnterAtItsButton) {
    SendMessageW(main_->Hwnd(), WM_COMMAND, IDM_ABOUT, 0);
    Activate(main_->About()->Hwnd());
    EXPECT_EQ(GetFocus(), main_->About()->OkButton());
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), main_->About()->OkButton()) << "its one tab stop";
    Press(VK_ESCAPE);
    EXPECT_EQ(main_->About()->Hwnd(), nullptr) << "Esc closes it";

    SendMessageW(main_->Hwnd(), WM_COMMAND, IDM_ABOUT, 0);
    Activate(main_->About()->Hwnd());
    ASSERT_NE(main_->About()->Hwnd(), nullptr);
    Press(VK_RETURN);
    EXPECT_EQ(main_->About()->Hwnd(), nullptr) << "Enter presses 确定";
}

TEST_F(KeyboardTest, SmartImportWindowTabsThroughItsControlsInOrderAndEnterPresses) {
    add_ = std::make_unique<frmAdd>(main_->Hwnd(), main_->List());
    std::vector<std::string> opened;
    add_->SetShellOpener([&](const std::string& target) { opened.push_back(target); });
    add_->Show();
    Activate(add_->Hwnd());
    // Row by row, left to right: the buttons and the filter box, then the
    // template box and 预设, then the text box, and round again.
    const HWND order[] = {add_->Command1(), add_->Command3(), add_->Command4(),
                          add_->Check1(),   add_->Command6(), add_->Command5(),
                          add_->Combo1(),   add_->Command2(), add_->Text1()};
    auto focusIs = [&](HWND expected) {
        HWND f = GetFocus();
        // The editable template box keeps the focus in its edit field.
        return f == expected || GetParent(f) == expected;
    };
    ASSERT_TRUE(focusIs(order[0])) << Describe(GetFocus());
    for (std::size_t i = 1; i <= std::size(order); ++i) {
        Press(VK_TAB);
        EXPECT_TRUE(focusIs(order[i % std::size(order)]))
            << "after " << i << " tabs: " << WideToUtf8(Describe(GetFocus()));
    }
    // Shift+Tab goes back: from 打开文件 to the text box, then to 预设.
    Press(VK_TAB, true);
    EXPECT_TRUE(focusIs(add_->Text1())) << WideToUtf8(Describe(GetFocus()));
    Press(VK_TAB, true);
    EXPECT_TRUE(focusIs(add_->Command2())) << WideToUtf8(Describe(GetFocus()));

    // Enter on 帮助 presses it.
    SetFocus(add_->Command5());
    Press(VK_RETURN);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("help.chm"), std::string::npos);

    // In the text box Enter starts a new line.
    SetFocus(add_->Text1());
    Press('A');
    Press(VK_RETURN);
    Press('B');
    EXPECT_EQ(testing::TextOf(add_->Text1()), L"a\r\nb");
}

}  // namespace
}  // namespace tesmora
