// The forms own what they make: fonts, cursors and menus made at a form's
// load are freed when its window is gone, so opening and closing a window
// any number of times holds the process's object counts level.
#include <windows.h>
#include <gtest/gtest.h>

#include <memory>

#include "app/about/frmabout.h"
#include "app/frmmain.h"
#include "hosted_main.h"
#include "import/frmAdd.h"
#include "win_test_util.h"

using tesmora::testing::CountGdiObjects;
using tesmora::testing::Pump;

namespace tesmora {
namespace {

// Each test starts with the main window open; main_ and add_ come from the base class. The open
// and close helpers end with Pump, so that messages still queued are handled before anything is
// counted.
class FormsResourcesTest : public testing::HostedWindowsTest {
  protected:
    void SetUp() override { OpenMain(); }
    void OpenAbout() {
        SendMessageW(main_->Hwnd(), WM_COMMAND, IDM_ABOUT, 0);
        Pump();
    }
    void CloseAbout() {
        SendMessageW(main_->About()->Hwnd(), WM_CLOSE, 0, 0);
        Pump();
    }
    void CloseAdd() {
        SendMessageW(add_->Hwnd(), WM_CLOSE, 0, 0);
        Pump();
    }
    static DWORD UserObjects() { return GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS); }
};

TEST_F(FormsResourcesTest, AboutWindowFreesItsFontsAndCursorWhenClosed) {
    OpenAbout();
    ASSERT_NE(main_->About(), nullptr);
    // The handle value is kept past the closing: GetIconInfo succeeds while the cursor lives and
    // fails once it is destroyed, which is how the freeing is seen.
    const HCURSOR firstHand = main_->About()->HandCursor();
    ASSERT_NE(firstHand, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(firstHand, &info));
    // GetIconInfo makes new bitmaps that belong to the caller.
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    CloseAbout();
    EXPECT_FALSE(GetIconInfo(firstHand, &info)) << "the hand cursor went with the window";

    // Counted after one full round, so that objects made once and then kept do not read as a leak.
    const int gdi = CountGdiObjects();
    const DWORD user = UserObjects();
    // Over 50 rounds, one object left behind each time would raise a count by 50.
    for (int i = 0; i < 50; ++i) {
        OpenAbout();
        ASSERT_NE(main_->About()->Hwnd(), nullptr);
        CloseAbout();
        ASSERT_EQ(main_->About()->Hwnd(), nullptr);
    }
    EXPECT_EQ(CountGdiObjects(), gdi);
    EXPECT_EQ(UserObjects(), user);
}

TEST_F(FormsResourcesTest, SmartImportWindowFreesWhatItMadeWhenClosed) {
    OpenAdd();
    CloseAdd();
    const int gdi = CountGdiObjects();
    const DWORD user = UserObjects();
    for (int i = 0; i < 50; ++i) {
        OpenAdd();
        ASSERT_NE(add_->PresetMenu(), nullptr);
        CloseAdd();
        // The form object outlives its window and then reports null handles.
        ASSERT_EQ(add_->Hwnd(), nullptr);
        ASSERT_EQ(add_->PresetMenu(), nullptr);
    }
    EXPECT_EQ(CountGdiObjects(), gdi);
    EXPECT_EQ(UserObjects(), user);
}

}  // namespace
}  // namespace tesmora
