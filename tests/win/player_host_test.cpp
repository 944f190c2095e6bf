// The player control host on real windows: the COM wrappers, a plain
// automation object driven by member name, creation failures, the presence
// check's message box, and, when tests/e2e/player_host.sh has registered the
// stand-in player (TESMORA_PLAYERSIM=registered), the stand-in created by the
// Qvod ProgID, sited, driven member by member, failing on script, and a whole
// batch run with the real pumping wait. With TESMORA_PLAYERSIM=absent the
// script checks that the ProgID is not found before registering it.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "list/LinkList.h"
#include "platform/Win32Text.h"
#include "player/BatchRun.h"
#include "player/BatchRun_win.h"
#include "player/PlayerControl.h"
#include "player/PlayerPresence.h"
#include "win_test_util.h"
#include "wingui/WinHandles.h"

namespace tesmora {
namespace {

using ::testing::ElementsAre;

constexpr wchar_t kNoSuchProgId[] = L"Tesmora.NoSuchControl";

// OLE on the test thread, as the program's start-up has it (the player
// host does not start it itself).
[[maybe_unused]] ::testing::Environment* const kOle =
    ::testing::AddGlobalTestEnvironment(new testing::OleForTheTests);

// An unset variable reads as an empty string, which equals neither "absent" nor "registered", so a
// plain run skips the tests that need either mode.
std::string StandInMode() {
    const char* mode = std::getenv("TESMORA_PLAYERSIM");
    return mode ? mode : "";
}

// The mode must be a string literal, because it is joined to the neighbouring literals of the
// message. GTEST_SKIP returns from the function it stands in, so this belongs in a test body or in
// SetUp, not in a helper that returns a value.
#define REQUIRE_STAND_IN(mode) \
    if (StandInMode() != mode) \
    GTEST_SKIP() << "needs TESMORA_PLAYERSIM=" mode " (run by tests/e2e/player_host.sh)"

// A hidden top-level window to host in; hidden windows are also destroyed
// at once under Wine.
class HostWindow {
  public:
    // From the second HostWindow on, RegisterClassW fails because the class is already registered
    // in this process. The result is ignored on purpose, since CreateWindowW then finds the class
    // from the first registration.
    HostWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PlayerHostTestParent";
        RegisterClassW(&wc);
        hwnd_ = CreateWindowW(wc.lpszClassName, L"host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                              nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~HostWindow() {
        // A test may have destroyed the window already, as the one that closes it during a run
        // does, so the handle is checked first.
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    }
    HWND Get() const { return hwnd_; }
    int ChildCount() const {
        int n = 0;
        testing::ForEachChildWindow(hwnd_, [&](HWND) { return ++n, true; });
        return n;
    }

  private:
    HWND hwnd_ = nullptr;
};

// Watches for message boxes of this process from another thread, notes what
// the first one shows (running whileShown meanwhile) and closes every one
// with OK, so that a box never hangs a test. Read the notes after Finish.
class MessageBoxWatcher {
  public:
    explicit MessageBoxWatcher(std::function<void()> whileShown = {})
        : whileShown_(std::move(whileShown)), thread_([this] { Watch(); }) {}
    ~MessageBoxWatcher() { Finish(); }
    // Safe to call twice: tests call it before they read the notes, and the destructor calls it
    // again, when the thread is no longer joinable. The join is also what makes the plain,
    // non-atomic note fields readable from the test thread.
    void Finish() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }

    int seen = 0;
    std::wstring text, title;
    bool errorIcon = false;
    HWND owner = nullptr;

  private:
    // Polls about every 20 ms until Finish. A box is noted before it is told to close, and the
    // loop then stays with it until it is gone; otherwise the next pass would find the same box
    // still open and count it again.
    void Watch() {
        while (!done_) {
            HWND box = nullptr;
            // #32770 is the system's window class for dialogs, message boxes among them. The
            // process check keeps dialogs of other programs from being noted or closed. Returning
            // false ends the enumeration at the first match.
            testing::ForEachTopWindow([&](HWND w) {
                wchar_t cls[16];
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                if (pid == GetCurrentProcessId() && IsWindowVisible(w) &&
                    GetClassNameW(w, cls, 16) && std::wstring(cls) == L"#32770") {
                    box = w;
                    return false;
                }
                return true;
            });
            if (box) {
                // The old value is compared, so the first box (0) is noted and a second one (1) is
                // only counted and closed.
                if (seen++ == 0) Note(box);
                // Posted, not sent, so the watcher does not wait for the box's thread; the box's
                // own modal loop picks the command up as a click on OK.
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                while (!done_ && IsWindow(box) && IsWindowVisible(box)) Sleep(20);
            }
            Sleep(20);
        }
    }
    // Runs on the watcher thread. Reading a title or a control's text sends a message to the
    // thread that shows the box, which answers because its modal loop is running.
    void Note(HWND box) {
        wchar_t buffer[512];
        GetWindowTextW(box, buffer, 512);
        title = buffer;
        owner = GetWindow(box, GW_OWNER);
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            GetClassNameW(child, buffer, 512);
            if (std::wstring(buffer) != L"Static") continue;
            // The icon and the message are both Static controls, and only the style's type bits
            // tell them apart. LoadIconW returns a shared handle for a system icon, so comparing
            // handles is enough to recognise the error icon.
            if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
                errorIcon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0)) ==
                            LoadIconW(nullptr, IDI_HAND);
            } else if (GetWindowTextW(child, buffer, 512) > 0) {
                text = buffer;
            }
        }
        // Called before the close command is posted, so the callback sees the program's state
        // while the test thread is still held inside the box.
        if (whileShown_) whileShown_();
    }

    std::function<void()> whileShown_;
    std::atomic<bool> done_{false};
    // Declared last because members are initialised in this order: the thread starts running Watch
    // at once and needs done_, whileShown_ and the notes to exist already.
    std::thread thread_;
};

// A COM object that only counts its references.
class Counted final : public IUnknown {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = iid == IID_IUnknown ? this : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    // Starts at 1 for the test's own reference. Release never deletes, so the object can live on
    // the stack and a count that is off shows up as a wrong number instead of a crash.
    ULONG refs = 1;
};

TEST(ComWrappersTest, ComPtrReleasesEachReferenceOnce) {
    Counted object;  // one reference: the test's own
    {
        auto shared = ComPtr<IUnknown>::Share(&object);
        EXPECT_EQ(object.refs, 2u);
        // Moving hands the reference over without touching the count: it stays 2, and the source
        // is left empty.
        auto moved = std::move(shared);
        EXPECT_FALSE(shared);
        EXPECT_EQ(object.refs, 2u);
        ComPtr<IUnknown> queried;
        EXPECT_EQ(moved.As(&queried), S_OK);
        EXPECT_EQ(object.refs, 3u);
        queried.Reset();
        EXPECT_EQ(object.refs, 2u);
        // Adopt adds no reference of its own, so one is made by hand first: 2 becomes 3 here and
        // stays 3 after the adoption. Without this line, object would be released once too often.
        object.AddRef();
        queried = ComPtr<IUnknown>::Adopt(&object);  // takes that reference over
        EXPECT_EQ(object.refs, 3u);
        EXPECT_NE(queried.Put(), nullptr);  // gives the slot empty, released
        EXPECT_EQ(object.refs, 2u);
    }
    // queried was emptied by Put and shared by the move, so leaving the scope releases only what
    // moved held: 2 becomes 1.
    EXPECT_EQ(object.refs, 1u);
}

TEST(ComWrappersTest, VariantReleasesWhatItHolds) {
    Counted object;
    {
        Variant v;
        V_VT(v.Get()) = VT_UNKNOWN;
        // Writing through the raw VARIANT counts nothing, so the AddRef that follows supplies the
        // reference the Variant will later release.
        V_UNKNOWN(v.Get()) = &object;
        object.AddRef();
        EXPECT_EQ(object.refs, 2u);
        V_VT(v.Put()) = VT_EMPTY;  // Put clears first
        EXPECT_EQ(object.refs, 1u);
        // Filled once more through Get, which clears nothing, so that this time the destructor has
        // a reference to release at the end of the scope.
        V_VT(v.Get()) = VT_UNKNOWN;
        V_UNKNOWN(v.Get()) = &object;
        object.AddRef();
    }
    EXPECT_EQ(object.refs, 1u);
}

TEST(PlayerControlTest, DrivesAPlainAutomationObjectByName) {
    // Scripting.Dictionary is no OLE object: it is used as it is, without a
    // site window.
    HostWindow parent;
    PlayerControl control(parent.Get());
    ASSERT_EQ(control.Create(L"Scripting.Dictionary"), S_OK);
    EXPECT_TRUE(control.Exists());
    EXPECT_EQ(control.SiteWindow(), nullptr);
    EXPECT_EQ(control.SetVisible(false), S_OK);

    Variant textCompare;
    V_VT(textCompare.Get()) = VT_I4;
    V_I4(textCompare.Get()) = 1;
    EXPECT_EQ(control.Put(L"CompareMode", *textCompare.Get()), S_OK);
    EXPECT_EQ(control.GetInt32(L"CompareMode"), 1);
    // This 0 is a real reading of an empty dictionary, unlike the 0 that GetInt32 gives below for
    // a member that does not exist. GetNumber tells the two apart by returning nullopt on failure.
    EXPECT_EQ(control.GetInt32(L"count"), 0);  // names are not case-sensitive
    EXPECT_EQ(control.Call(L"RemoveAll"), S_OK);

    EXPECT_TRUE(FAILED(control.Call(L"NoSuchMember")));
    EXPECT_EQ(control.GetNumber(L"NoSuchMember"), std::nullopt);
    EXPECT_EQ(control.GetInt32(L"NoSuchMember"), 0);

    control.Release();
    EXPECT_FALSE(control.Exists());
    EXPECT_TRUE(FAILED(control.Call(L"RemoveAll")));
    EXPECT_EQ(control.GetInt32(L"CompareMode"), 0);
}

TEST(PlayerControlTest, TheHostLeavesTheApartmentToTheProgram) {
    // On a thread that nobody initialised for COM the control cannot be
    // created, and the host starts no apartment of its own there; on this
    // one, initialised, creating and releasing a control leaves the
    // apartment as it was.
    HRESULT created = S_OK, afterwards = S_OK;
    std::thread bare([&] {
        PlayerControl control(nullptr);
        created = control.Create(L"Scripting.Dictionary");
        control.Release();
        // S_OK: this thread had no apartment yet.
        afterwards = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Every CoInitializeEx that succeeds needs its own CoUninitialize, S_FALSE included, which
        // is why SUCCEEDED is tested here and not equality with S_OK.
        if (SUCCEEDED(afterwards)) CoUninitialize();
    });
    bare.join();
    EXPECT_EQ(created, CO_E_NOTINITIALIZED);
    EXPECT_EQ(afterwards, S_OK);

    {
        PlayerControl control(nullptr);
        ASSERT_EQ(control.Create(L"Scripting.Dictionary"), S_OK);
        control.Release();
    }
    const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(again, S_FALSE);  // still initialised
    if (SUCCEEDED(again)) CoUninitialize();
}

TEST(PlayerControlTest, UnknownProgIdFailsAndLeavesNothing) {
    HostWindow parent;
    PlayerControl control(parent.Get());
    EXPECT_TRUE(FAILED(control.Create(kNoSuchProgId)));
    EXPECT_FALSE(control.Exists());
    EXPECT_EQ(parent.ChildCount(), 0);
    EXPECT_TRUE(FAILED(control.SetVisible(false)));
    EXPECT_EQ(control.GetInt32(L"Downrate"), 0);
}

TEST(PlayerPresenceTest, MissingPlayerIsToldWithTheErrorBox) {
    HostWindow parent;
    PlayerControl control(parent.Get());
    // Starts as true, so the later EXPECT_FALSE holds only if the callback really ran while the
    // box was up and found no control.
    bool existedWhileShown = true;
    // The watcher has to be running before the check, because the check does not return until its
    // box is closed.
    MessageBoxWatcher watcher([&] { existedWhileShown = control.Exists(); });

    EXPECT_FALSE(CheckPlayerPresence(control, parent.Get(), kNoSuchProgId));

    watcher.Finish();
    EXPECT_EQ(watcher.seen, 1);
    EXPECT_EQ(watcher.text, Utf8ToWide(kPlayerMissingMessage));
    EXPECT_EQ(watcher.title, L"提示");
    EXPECT_TRUE(watcher.errorIcon);
    EXPECT_EQ(watcher.owner, parent.Get());
    EXPECT_FALSE(existedWhileShown);
    EXPECT_FALSE(control.Exists());
}

TEST(StandInAbsentTest, QvodProgIdIsNotFound) {
    REQUIRE_STAND_IN("absent");
    HostWindow parent;
    PlayerControl control(parent.Get());
    EXPECT_TRUE(FAILED(control.Create()));
    EXPECT_FALSE(control.Exists());
}

// The stand-in reads its script and log paths from the environment when an
// instance is created; each test gets files of its own.
class StandInTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running; TearDown still runs and merely
        // clears the variables.
        REQUIRE_STAND_IN("registered");
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The folder is named after the process and the log after the test, so runs side by side
        // keep apart. Creating the folder fails harmlessly from the second test on, when it
        // already exists.
        dir_ = std::wstring(temp) + L"tesmora-player-host-" +
               std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(dir_.c_str(), nullptr);
        log_ = dir_ + Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               L".log";
        DeleteFileW(log_.c_str());
        SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_LOG", log_.c_str());
        // A null value removes the variable, so a test has no script unless it calls UseScript.
        SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_SCRIPT", nullptr);
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_LOG", nullptr);
        SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_SCRIPT", nullptr);
    }

    // Call this before Create, since an instance reads the path when it is created. The stream is
    // a temporary that closes at the end of its statement, so the file is complete before its path
    // is published.
    void UseScript(const std::string& text) {
        const std::wstring path = dir_ + L"script.txt";
        std::ofstream(path.c_str(), std::ios::binary | std::ios::trunc) << text;
        SetEnvironmentVariableW(L"TESMORA_PLAYERSIM_SCRIPT", path.c_str());
    }
    // A log that does not exist gives an empty list. The file is opened in binary mode, so the
    // carriage return of a CRLF line end is removed here.
    std::vector<std::string> TaskLog() const {
        std::vector<std::string> lines;
        std::ifstream in(log_.c_str(), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // The links the stand-in was handed, from the Url lines of its log.
    std::vector<std::string> Urls() const {
        std::vector<std::string> urls;
        // Only puts count: "Url=" must stand at the very start, which leaves out reads ("Url:
        // ...") and the "QvodAdUrl=" lines.
        for (const std::string& line : TaskLog())
            if (line.rfind("Url=", 0) == 0) urls.push_back(line.substr(4));
        return urls;
    }

    std::wstring dir_, log_;
};

// The Chinese characters in the name make the link a check of the text conversions too: it must
// come back from the control and out of the log byte for byte.
const std::string kGood = "qvod://123456|0123456789ABCDEF|电影 第1集.rmvb|";

TEST_F(StandInTest, CreatedByTheQvodProgIdInAHiddenSite) {
    HostWindow parent;
    PlayerControl control(parent.Get());
    ASSERT_EQ(control.Create(), S_OK);
    // Kept in a variable because the window must still be checked by handle after Release has
    // destroyed it.
    const HWND site = control.SiteWindow();
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(GetParent(site), parent.Get());
    EXPECT_FALSE(IsWindowVisible(site));
    // The control was activated in place and got that window from its site.
    const PlayerReading given = control.GetNumber(L"SiteWindow");
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(static_cast<std::uintptr_t>(*given), reinterpret_cast<std::uintptr_t>(site));
    EXPECT_EQ(control.SetVisible(false), S_OK);
    EXPECT_FALSE(IsWindowVisible(site));

    control.Release();
    EXPECT_FALSE(IsWindow(site));
    EXPECT_EQ(parent.ChildCount(), 0);
}

TEST_F(StandInTest, MembersArePutAndReadByName) {
    HostWindow parent;
    PlayerControl control(parent.Get());
    ASSERT_EQ(control.Create(), S_OK);

    EXPECT_EQ(control.Call(L"Stop"), S_OK);
    EXPECT_EQ(control.PutBool(L"Mute", true), S_OK);
    EXPECT_EQ(control.GetInt32(L"Mute"), -1);  // VARIANT_TRUE
    EXPECT_EQ(control.PutText(L"QvodAdUrl", ""), S_OK);
    Variant adUrl;
    ASSERT_EQ(control.Get(L"QvodAdUrl", &adUrl), S_OK);
    ASSERT_EQ(V_VT(adUrl.Get()), VT_BSTR);
    // SysStringLen gives 0 for a null BSTR as well, so either form of empty text passes.
    EXPECT_EQ(SysStringLen(V_BSTR(adUrl.Get())), 0u);
    EXPECT_EQ(control.PutText(L"Url", kGood), S_OK);
    Variant url;
    ASSERT_EQ(control.Get(L"Url", &url), S_OK);
    EXPECT_EQ(WideToUtf8(V_BSTR(url.Get())), kGood);
    EXPECT_EQ(control.Call(L"play"), S_OK);
    // A well-formed link is taken at the first reading.
    EXPECT_EQ(control.GetInt32(L"Downrate"), 0);
    EXPECT_EQ(control.GetInt32(L"PlayState"), 3);
    EXPECT_TRUE(FAILED(control.Call(L"Url")));  // a property is no method
    // Released before the log is read, so that the closing "# destroyed" line is already in it.
    control.Release();

    // Every access, in order, with the values put and given.
    EXPECT_THAT(TaskLog(), ElementsAre("# created in the main single-threaded apartment", "Stop",
                                       "Mute=true", "Mute: true", "QvodAdUrl=", "QvodAdUrl: ",
                                       "Url=" + kGood, "Url: " + kGood, "play", "Downrate: 0",
                                       "PlayState: 3", "Url: (failed)", "# destroyed"));
}

TEST_F(StandInTest, FailingCallsAndUnconvertibleValuesCountZero) {
    // The lines after "link *" apply while no link has been put, so Stop and Mute fail at first.
    // Each poll line gives Downrate and then PlayState, and quoted values arrive as text.
    UseScript(
        "# outcomes for this test\n"
        "link *\n"
        "fail Stop Mute\n"
        "link qvod://1|ABCDEFGHIJ|text.avi|\n"
        "poll \"abc\" \"0.6\"\n"
        "link qvod://1|ABCDEFGHIJ|fail.avi|\n"
        "fail Downrate PlayState play\n"
        "link qvod://1|ABCDEFGHIJ|big.avi|\n"
        "poll 1e10 -2.5\n");
    HostWindow parent;
    PlayerControl control(parent.Get());
    ASSERT_EQ(control.Create(), S_OK);

    EXPECT_EQ(control.Call(L"Stop"), DISP_E_EXCEPTION);
    EXPECT_EQ(control.PutBool(L"Mute", true), DISP_E_EXCEPTION);
    EXPECT_EQ(control.Call(L"NoSuchMember"), DISP_E_UNKNOWNNAME);

    struct Case {
        const char* link;
        HRESULT play;
        PlayerReading rate;
        std::int32_t rateAsInt, stateAsInt;
    };
    // How readings convert: "abc" is no number, so it gives nullopt and 0; "0.6" gives 1 and -2.5
    // gives -2, so fractions are rounded, not cut off; 1e10 is a valid number but does not fit 32
    // bits, so GetInt32 gives 0.
    for (const Case& c :
         {Case{"qvod://1|ABCDEFGHIJ|text.avi|", S_OK, std::nullopt, 0, 1},
          Case{"qvod://1|ABCDEFGHIJ|fail.avi|", DISP_E_EXCEPTION, std::nullopt, 0, 0},
          Case{"qvod://1|ABCDEFGHIJ|big.avi|", S_OK, 1e10, 0, -2}}) {
        SCOPED_TRACE(c.link);
        ASSERT_EQ(control.PutText(L"Url", c.link), S_OK);
        EXPECT_EQ(control.Call(L"play"), c.play);
        EXPECT_EQ(control.GetNumber(L"Downrate"), c.rate);
        EXPECT_EQ(control.GetInt32(L"Downrate"), c.rateAsInt);
        EXPECT_EQ(control.GetInt32(L"PlayState"), c.stateAsInt);
    }
}

TEST_F(StandInTest, PresenceCheckKeepsTheControlWithoutAMessage) {
    HostWindow parent;
    PlayerControl control(parent.Get());
    // Here the watcher is a safeguard: should a box appear after all, it is closed and counted,
    // and the test fails instead of hanging.
    MessageBoxWatcher watcher;
    EXPECT_TRUE(CheckPlayerPresence(control, parent.Get()));
    EXPECT_TRUE(control.Exists());
    watcher.Finish();
    EXPECT_EQ(watcher.seen, 0);
}

class RecordingWindow final : public BatchWindow {
  public:
    void DisableRunControls() override { events.push_back("disable"); }
    void EnableRunControls() override { events.push_back("enable"); }
    void ShowProgress(const BatchProgress& progress) override {
        events.push_back(BatchProgressText(progress));
    }
    void ShowSummary(const std::string& text) override { events.push_back("summary " + text); }
    // One list for all calls, so a test checks their order across the different methods, not just
    // that each was made.
    std::vector<std::string> events;
};

const std::string kRate = "qvod://7|ABCDEFGHIJKL|rate.mkv|";
const std::string kLate = "qvod://8|ABCDEFGHIJKL|late.mkv|";
const std::string kMalformed = "qvod://abc|short|x|";

TEST_F(StandInTest, BatchRunHandsTheTickedLinksOverAndDecidesEach) {
    UseScript("link " + kRate + "\npoll 0.6 0\nlink " + kLate +
              "\npoll 0 10\npoll 0 10\npoll 0 5\n");
    LinkList list;
    for (const std::string& link : {kGood, kMalformed, kRate, kLate, kGood + "x"}) {
        list.AddLinkEntry("name", link, "");
        // Count() already includes the entry just added, so its row is Count() - 1, and only the
        // fifth link stays unticked. That is why the progress texts below count to 4 and row 4
        // keeps the status None.
        list.SetTicked(list.Count() - 1, list.Count() != 5);
    }
    HostWindow parent;
    PlayerControl control(parent.Get());
    ASSERT_EQ(control.Create(), S_OK);
    PlayerControlPort player(control);
    PumpingBatchWait wait;
    RecordingWindow window;
    RunFlags flags;
    std::vector<std::size_t> redrawn;
    LinkListBatch rows(list, [&](std::size_t i) { redrawn.push_back(i); });

    const BatchRunResult result = RunBatchDownload(player, rows, wait, window, flags);

    EXPECT_EQ(list.Status(0), LinkStatus::Success);
    EXPECT_EQ(list.Status(1), LinkStatus::FailedReady);
    // kRate's script gives a rate of 0.6 and a play state of 0, so a rate is enough for success.
    // kLate never shows a rate and ends as Failed.
    EXPECT_EQ(list.Status(2), LinkStatus::Success);
    EXPECT_EQ(list.Status(3), LinkStatus::Failed);
    EXPECT_EQ(list.Status(4), LinkStatus::None);
    EXPECT_EQ(result.succeeded, 2);
    EXPECT_EQ(result.failed, 2);
    // Each ticked row is redrawn twice before the next one starts, and the unticked row 4 not at
    // all.
    EXPECT_THAT(redrawn, ElementsAre(0, 0, 1, 1, 2, 2, 3, 3));
    EXPECT_THAT(
        window.events,
        ElementsAre("disable", "正在下载：第1/4个，成功0个，失败0个",
                    "正在下载：第1/4个，成功1个，失败0个", "正在下载：第2/4个，成功1个，失败0个",
                    "正在下载：第2/4个，成功1个，失败1个", "正在下载：第3/4个，成功1个，失败1个",
                    "正在下载：第3/4个，成功2个，失败1个", "正在下载：第4/4个，成功2个，失败1个",
                    "正在下载：第4/4个，成功2个，失败2个", "上次下载：成功2个，失败2个", "enable",
                    "summary 已完成任务，共成功2个,失败2个，请在qvod快播里点击全部接收,"
                    "以完成后续下载。"));
    // The malformed link is handed to the player like the others; its failure is decided
    // afterwards.
    EXPECT_THAT(Urls(), ElementsAre(kGood, kMalformed, kRate, kLate));
}

// The main window's unload as a timer handler that runs inside a wait.
std::function<void()> g_unload;
void CALLBACK UnloadTimer(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    // A window timer repeats, so it is stopped before the handler runs: g_unload destroys the
    // window, after which the handle is no longer valid, and it must not run twice.
    KillTimer(hwnd, id);
    g_unload();
}

TEST_F(StandInTest, ClosingTheWindowDuringARunEndsItQuietly) {
    UseScript("link *\npoll 0 10\n");  // no link is ever decided
    LinkList list;
    list.AddLinkEntry("a", kGood, "");
    list.AddLinkEntry("b", kRate, "");
    list.TickAll();
    auto parent = std::make_unique<HostWindow>();
    PlayerControl control(parent->Get());
    ASSERT_EQ(control.Create(), S_OK);
    PlayerControlPort player(control);
    PumpingBatchWait wait;
    RecordingWindow window;
    RunFlags flags;
    LinkListBatch rows(list);
    // The order matters: the stop is requested first, the control is released while its parent
    // window still exists, and only then is the window destroyed and reported gone.
    g_unload = [&] {
        flags.StopRequested = 1;
        control.Release();
        DestroyWindow(parent->Get());
        flags.WindowGone = true;
    };
    // No link is decided under this script, so after two seconds the run is still waiting on the
    // first one, and its pumping wait is what dispatches this timer.
    SetTimer(parent->Get(), 1, 2000, UnloadTimer);

    const BatchRunResult result = RunBatchDownload(player, rows, wait, window, flags);

    EXPECT_FALSE(IsWindow(parent->Get()));
    EXPECT_FALSE(result.summaryShown);
    // The interrupted first link is counted as failed, yet its row stays at Connecting, because
    // nothing more is written to the list or the window once the window is gone.
    EXPECT_EQ(result.failed, 1);
    // Only the handler above sets this to 1, so a 0 here shows that the run took the request back
    // before returning.
    EXPECT_EQ(flags.StopRequested, 0);
    EXPECT_THAT(window.events, ElementsAre("disable", "正在下载：第1/2个，成功0个，失败0个"));
    EXPECT_EQ(list.Status(0), LinkStatus::Connecting);
    EXPECT_EQ(list.Status(1), LinkStatus::None);
    EXPECT_THAT(Urls(), ElementsAre(kGood));
}

}  // namespace
}  // namespace tesmora
