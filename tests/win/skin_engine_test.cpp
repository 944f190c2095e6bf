// The skin engine on real windows: attaching and releasing, the state kept
// in window properties, what the replaced procedures still receive, and how
// push buttons, combo boxes and headers react to the mouse and keyboard.
// Messages are sent the way the system would send them, with the cursor put
// where the message says it is.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/about/frmabout.h"
#include "app/frmmain.h"
#include "hosted_main.h"
#include "import/frmAdd.h"
#include "skin/CSkinner.h"
#include "skin/MSkinner.h"
#include "skin/SkinImages_win.h"
#include "skin/SkinPainters_win.h"
#include "skin/SkinPrimitives.h"
#include "skin/UnSkin.h"
#include "win_test_util.h"
#include "wingui/FormWindow.h"

using tesmora::testing::CountGdiObjects;
using tesmora::testing::FindDialog;
using tesmora::testing::Hex;
using tesmora::testing::InsideModal;
using tesmora::testing::Pump;

namespace tesmora {
namespace {

// Every property name of the skin's per-window state.
const std::vector<std::wstring> kSkinProps = {L"PROCADDR", L"OLDSTATE",   L"MOUSEFLAG", L"OLDSTYLE",
                                              L"TIMERID",  L"ALPHALEVEL", L"HDC0",      L"HDC1",
                                              L"HDC2",     L"HDC3",       L"BMP0",      L"BMP1",
                                              L"BMP2",     L"BMP3",       L"HDINDEX",   L"HMINDEX"};

std::intptr_t Prop(HWND w, const wchar_t* name) {
    return reinterpret_cast<std::intptr_t>(GetPropW(w, name));
}

// The skin's property names a window carries, by enumeration (a property
// set to 0 is still there).
std::vector<std::wstring> SkinPropsOn(HWND w) {
    std::vector<std::wstring> found;
    struct Each {
        static BOOL CALLBACK Prop(HWND, LPWSTR name, HANDLE, ULONG_PTR lp) {
            if (reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF) return TRUE;  // an atom, not a name
            auto* out = reinterpret_cast<std::vector<std::wstring>*>(lp);
            for (const auto& p : kSkinProps) {
                if (p == name) out->push_back(name);
            }
            return TRUE;
        }
    };
    EnumPropsExW(w, Each::Prop, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<HWND> WindowAndDescendants(HWND w) {
    std::vector<HWND> all{w};
    testing::ForEachChildWindow(w, [&](HWND c) {
        all.push_back(c);
        return true;
    });
    return all;
}

bool IsAttached(HWND w) { return GetPropW(w, L"PROCADDR") != nullptr; }

// The windows of this thread, top-level and child, and the properties they
// carry, whatever their names.
struct UserSide {
    int windows = 0;
    int properties = 0;
};
UserSide CountUserSide() {
    struct Each {
        static BOOL CALLBACK Prop(HWND, LPWSTR, HANDLE, ULONG_PTR lp) {
            ++*reinterpret_cast<int*>(lp);
            return TRUE;
        }
    };
    UserSide count;
    std::vector<HWND> all;
    testing::ForEachThreadWindow([&](HWND w) {
        all.push_back(w);
        testing::ForEachChildWindow(w, [&](HWND c) {
            all.push_back(c);
            return true;
        });
        return true;
    });
    for (HWND w : all) {
        ++count.windows;
        EnumPropsExW(w, Each::Prop, reinterpret_cast<LPARAM>(&count.properties));
    }
    return count;
}

LONG_PTR ProcOf(HWND w) { return GetWindowLongPtrW(w, GWLP_WNDPROC); }

// Records what a window procedure receives, then hands it on. Installed on a
// control before the skin, it is the procedure the skin saves and passes on
// to.
class Recorder {
  public:
    struct Entry {
        UINT msg;
        WPARAM wp;
        bool attachedThen;  // whether "PROCADDR" was on the window at that moment
    };
    explicit Recorder(HWND w) : hwnd_(w) {
        next_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
        all_[w] = this;
    }
    ~Recorder() {
        all_.erase(hwnd_);
        if (IsWindow(hwnd_) &&
            GetWindowLongPtrW(hwnd_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(Proc))
            SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next_));
    }
    std::vector<Entry> entries;
    std::vector<UINT> Messages(std::initializer_list<UINT> of) const {
        std::vector<UINT> out;
        for (const Entry& e : entries) {
            for (UINT m : of) {
                if (e.msg == m) out.push_back(m);
            }
        }
        return out;
    }
    int Count(UINT msg) const {
        int n = 0;
        for (const Entry& e : entries) n += e.msg == msg;
        return n;
    }
    WNDPROC Next() const { return next_; }

  private:
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        auto it = all_.find(w);
        if (it == all_.end()) return DefWindowProcW(w, msg, wp, lp);
        Recorder* self = it->second;
        self->entries.push_back({msg, wp, IsAttached(w)});
        return CallWindowProcW(self->next_, w, msg, wp, lp);
    }
    static inline std::map<HWND, Recorder*> all_;
    HWND hwnd_;
    WNDPROC next_;
};

// Message sequences as data, as Wine's conformance tests write them
// (dlls/comctl32/tests/msg.h): each entry names a message and what else must
// hold when it arrives; an optional one may be missing.
enum MsgFlags : unsigned {
    kMsg = 0,
    kWParam = 1,    // wp must be as given
    kOptional = 2,  // may be missing
    kAttached = 4,  // "PROCADDR" on the window when it arrives
    kDetached = 8,  // no "PROCADDR" then
};
struct ExpectedMsg {
    UINT msg;
    unsigned flags;
    WPARAM wp = 0;
};

std::string DescribeSequence(const std::vector<Recorder::Entry>& got) {
    std::string text;
    char item[64];
    for (const Recorder::Entry& e : got) {
        std::snprintf(item, sizeof item, " %04X(wp %llX%s)", e.msg,
                      static_cast<unsigned long long>(e.wp), e.attachedThen ? ", attached" : "");
        text += item;
    }
    return text;
}

// The whole recorded sequence against the table, in order: every message
// recorded must be the next entry of the table, or follow optional entries
// that did not come.
void ExpectSequence(const std::vector<Recorder::Entry>& got,
                    std::initializer_list<ExpectedMsg> want, const char* what) {
    auto fits = [](const Recorder::Entry& e, const ExpectedMsg& x) {
        return e.msg == x.msg && (!(x.flags & kWParam) || e.wp == x.wp) &&
               (!(x.flags & kAttached) || e.attachedThen) &&
               (!(x.flags & kDetached) || !e.attachedThen);
    };
    auto next = want.begin();
    for (std::size_t i = 0; i < got.size(); ++i) {
        while (next != want.end() && !fits(got[i], *next) && (next->flags & kOptional)) ++next;
        if (next == want.end() || !fits(got[i], *next)) {
            ADD_FAILURE() << what << ": message " << i << " unexpected; got"
                          << DescribeSequence(got);
            return;
        }
        ++next;
    }
    for (; next != want.end(); ++next) {
        if (!(next->flags & kOptional)) {
            ADD_FAILURE() << what << ": " << std::hex << next->msg << " missing; got"
                          << DescribeSequence(got);
            return;
        }
    }
}

// A comctl32 subclass that counts the messages it sees.
LRESULT CALLBACK CountingSubclass(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                  DWORD_PTR data) {
    ++*reinterpret_cast<int*>(data);
    return DefSubclassProc(w, msg, wp, lp);
}

class SkinEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UnSkinValue.clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = L"Form";  // a class name the skin takes for a form
        RegisterClassW(&wc);
        form_ =
            CreateWindowExW(0, L"Form", L"skin test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                            500, 360, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(form_, nullptr);
        SetForegroundWindow(form_);
        Pump();
    }
    void TearDown() override {
        if (IsWindow(form_)) DestroyWindow(form_);
        Pump();
        // Every window the tests attached has been let go with its form.
        EXPECT_EQ(MSkinner::AttachedCount(), 0);
        EXPECT_FALSE(MSkinner::ImagesBuilt());
        UnSkinValue.clear();
    }
    HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h,
               DWORD exStyle = 0) {
        HWND c = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                 form_, nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                     FALSE);
        return c;
    }
    // Puts the cursor on a point of a window's client area and says where,
    // as a mouse message's lParam.
    static LPARAM CursorAt(HWND w, int x, int y) {
        POINT p{x, y};
        ClientToScreen(w, &p);
        SetCursorPos(p.x, p.y);
        return MAKELPARAM(x, y);
    }
    static COLORREF PixelOf(HWND w, int x, int y) {
        HDC dc = GetWindowDC(w);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(w, dc);
        return c;
    }
    HWND form_ = nullptr;
    CSkinner skinner_;
};

TEST_F(SkinEngineTest, OnlyUnSkinExactlyOneKeepsTheSkinOff) {
    HWND button = Child(L"BUTTON", L"OK", BS_PUSHBUTTON, 10, 10, 75, 25);
    const LONG_PTR formProc = ProcOf(form_), buttonProc = ProcOf(button);
    const struct {
        const char* value;
        bool skinned;
    } cases[] = {{"1", false}, {"", true}, {"0", true}, {" 1", true}, {"1 ", true}, {"yes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("UnSkin=\"") + c.value + "\"");
        UnSkinValue = c.value;
        EXPECT_EQ(skinner_.AttachSkin(form_), c.skinned ? 1 : 0);
        EXPECT_EQ(IsAttached(form_), c.skinned);
        EXPECT_EQ(IsAttached(button), c.skinned);
        EXPECT_EQ(MSkinner::AttachedCount(), c.skinned ? 2 : 0);
        EXPECT_EQ(MSkinner::ImagesBuilt(), c.skinned);
        if (!c.skinned) {
            EXPECT_EQ(ProcOf(form_), formProc);
            EXPECT_EQ(ProcOf(button), buttonProc);
            EXPECT_TRUE(SkinPropsOn(button).empty());
        }
        EXPECT_EQ(skinner_.DetachSkin(form_), c.skinned ? 1 : 0);
        EXPECT_EQ(MSkinner::AttachedCount(), 0);
        EXPECT_EQ(ProcOf(form_), formProc);
        EXPECT_EQ(ProcOf(button), buttonProc);
    }
    // "1" also keeps a skinned form as it is: the detach does nothing either.
    UnSkinValue = "";
    ASSERT_EQ(skinner_.AttachSkin(form_), 1);
    UnSkinValue = "1";
    EXPECT_EQ(skinner_.DetachSkin(form_), 0);
    EXPECT_TRUE(IsAttached(form_));
    UnSkinValue = "";
    EXPECT_EQ(skinner_.DetachSkin(form_), 1);
}

TEST_F(SkinEngineTest, WindowsAreClassifiedByTheirClass) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ApexGrid.Test";
    RegisterClassW(&wc);
    HWND combo = Child(L"COMBOBOX", L"", CBS_DROPDOWNLIST, 10, 10, 120, 200);
    COMBOBOXINFO info{sizeof info};
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    HWND list = Child(WC_LISTVIEWW, L"", LVS_REPORT, 0, 0, 100, 100);
    HWND gone = Child(L"BUTTON", L"", 0, 0, 0, 10, 10);
    DestroyWindow(gone);

    const struct {
        HWND w;
        SkinControlKind kind;
    } cases[] = {
        {form_, SkinControlKind::Form},
        {Child(L"BUTTON", L"", BS_PUSHBUTTON, 0, 0, 10, 10), SkinControlKind::PushButton},
        {Child(L"BUTTON", L"", BS_AUTORADIOBUTTON, 0, 0, 10, 10), SkinControlKind::PushButton},
        {combo, SkinControlKind::ComboBox},
        {info.hwndList, SkinControlKind::DropList},
        {ListView_GetHeader(list), SkinControlKind::Header},
        {list, SkinControlKind::Other},
        {Child(L"EDIT", L"", 0, 0, 0, 10, 10), SkinControlKind::Other},
        {Child(L"ApexGrid.Test", L"", 0, 0, 0, 10, 10), SkinControlKind::Grid},
        {gone, SkinControlKind::Other},
        {nullptr, SkinControlKind::Other},
    };
    for (const auto& c : cases) {
        wchar_t cls[64] = {};
        GetClassNameW(c.w, cls, 64);
        EXPECT_EQ(ClassifyWindow(c.w), c.kind) << WideToUtf8(cls);
    }
}

TEST_F(SkinEngineTest, AttachOnceDetachOnceNoWindowNoChange) {
    HWND label = Child(L"STATIC", L"x", 0, 10, 10, 50, 20);
    EXPECT_EQ(AttachWindow(nullptr), 0);
    EXPECT_EQ(DetachWindow(nullptr), 0);
    EXPECT_EQ(DetachWindow(label), 0);
    EXPECT_EQ(SkinWindow(nullptr), 0);
    EXPECT_FALSE(MSkinner::ImagesBuilt()) << "nothing attached, nothing kept";

    ASSERT_EQ(skinner_.AttachSkin(form_), 1);
    const long count = MSkinner::AttachedCount();
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ProcOf(form_), reinterpret_cast<LONG_PTR>(SkinWndProc));
    EXPECT_EQ(ProcOf(label), reinterpret_cast<LONG_PTR>(SkinWndProc));
    EXPECT_EQ(skinner_.AttachSkin(form_), 0);
    EXPECT_EQ(AttachWindow(label), 0);
    EXPECT_EQ(MSkinner::AttachedCount(), count);
    EXPECT_TRUE(MSkinner::UseUserTrackMouseEvent());

    EXPECT_EQ(DetachWindow(label), 1);
    EXPECT_EQ(DetachWindow(label), 0);
    EXPECT_EQ(MSkinner::AttachedCount(), 1);
    EXPECT_TRUE(MSkinner::ImagesBuilt());
    EXPECT_EQ(skinner_.DetachSkin(form_), 1);
    EXPECT_FALSE(MSkinner::ImagesBuilt());
    EXPECT_EQ(SkinImageDC(SkinImageId::ButtonFrames), nullptr);
}

TEST_F(SkinEngineTest, ExportExistsLoadsAndFreesOnlyWhatItLoaded) {
    EXPECT_TRUE(ExportExists("TrackMouseEvent", "User32"));
    EXPECT_FALSE(ExportExists("NoSuchFunction", "User32"));
    EXPECT_FALSE(ExportExists("TrackMouseEvent", "no-such-library.dll"));
    EXPECT_NE(GetModuleHandleA("User32"), nullptr) << "a library in use stays loaded";
    ASSERT_EQ(GetModuleHandleA("msacm32.dll"), nullptr);
    EXPECT_TRUE(ExportExists("acmGetVersion", "msacm32.dll"));
    EXPECT_EQ(GetModuleHandleA("msacm32.dll"), nullptr) << "loaded for the check, freed after";
}

TEST_F(SkinEngineTest, PushButtonGetsFourFacesARoundedRegionAndOwnerDrawUntilDetached) {
    HWND button = Child(L"BUTTON", L"下载", BS_PUSHBUTTON, 20, 20, 75, 25);
    HWND disabled = Child(L"BUTTON", L"no", BS_DEFPUSHBUTTON | WS_DISABLED, 120, 20, 75, 25);
    HWND check = Child(L"BUTTON", L"check", BS_AUTOCHECKBOX, 20, 60, 100, 20);
    const LONG_PTR buttonStyle = GetWindowLongPtrW(button, GWL_STYLE);
    const LONG_PTR checkStyle = GetWindowLongPtrW(check, GWL_STYLE);
    ASSERT_EQ(skinner_.AttachSkin(form_), 1);

    for (HWND b : {button, disabled, check}) {
        for (int i = 0; i < 4; ++i) {
            HDC dc = reinterpret_cast<HDC>(Prop(b, skin_prop::kStateSurface[i]));
            HBITMAP bitmap = reinterpret_cast<HBITMAP>(Prop(b, skin_prop::kStateBitmap[i]));
            ASSERT_NE(dc, nullptr);
            EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), bitmap);
            BITMAP bm{};
            ASSERT_TRUE(GetObjectW(bitmap, sizeof bm, &bm));
            EXPECT_EQ(bm.bmWidth, 75 + 25 * (b == check));
            EXPECT_EQ(bm.bmHeight, 25 - 5 * (b == check));
        }
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(GetWindowRgn(b, region), ERROR);
        RECT r{};
        GetWindowRect(b, &r);
        HRGN expected = CreateRoundRectRgn(0, 0, r.right - r.left + 1, r.bottom - r.top + 1, 3, 3);
        EXPECT_TRUE(EqualRgn(region, expected));
        DeleteObject(region);
        DeleteObject(expected);
        EXPECT_EQ(Prop(b, L"MOUSEFLAG"), 0);
        EXPECT_EQ(Prop(b, L"TIMERID"), 0);
        EXPECT_EQ(Prop(b, L"ALPHALEVEL"), 0);
        EXPECT_EQ(SkinPropsOn(b).size(), 14u);  // PROCADDR, five states, four HDC, four BMP
    }
    EXPECT_EQ(Prop(button, L"OLDSTATE"), 0);
    EXPECT_EQ(Prop(disabled, L"OLDSTATE"), 3);
    EXPECT_EQ(Prop(button, L"OLDSTYLE"), buttonStyle);
    EXPECT_EQ(Prop(check, L"OLDSTYLE"), checkStyle);
    EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_EQ(GetWindowLongPtrW(disabled, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_EQ(GetWindowLongPtrW(check, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX)
        << "a check-box style keeps painting itself";

    // What shows is the face: the Normal one, and the Disabled one.
    Pump();
    UpdateWindow(form_);
    HDC normal = reinterpret_cast<HDC>(Prop(button, L"HDC0"));
    HDC disabledFace = reinterpret_cast<HDC>(Prop(disabled, L"HDC3"));
    for (POINT p : {POINT{37, 3}, POINT{37, 20}, POINT{5, 12}}) {
        EXPECT_EQ(Hex(PixelOf(button, p.x, p.y)), Hex(GetPixel(normal, p.x, p.y)));
        EXPECT_EQ(Hex(PixelOf(disabled, p.x, p.y)), Hex(GetPixel(disabledFace, p.x, p.y)));
    }

    // A dialog making it the default button keeps it owner-drawn; the
    // detach gives it the type last asked for.
    SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    // Disabled meanwhile: the detach puts back the button type only.
    EnableWindow(button, FALSE);
    ASSERT_EQ(skinner_.DetachSkin(form_), 1);
    for (HWND b : {button, disabled, check}) {
        EXPECT_TRUE(SkinPropsOn(b).empty());
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(GetWindowRgn(b, region), ERROR) << "no region after detach";
        DeleteObject(region);
    }
    EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE),
              (buttonStyle & ~BS_TYPEMASK) | BS_DEFPUSHBUTTON | WS_DISABLED);
    EXPECT_EQ(GetWindowLongPtrW(check, GWL_STYLE), checkStyle);
    EXPECT_TRUE(IsWindowVisible(button));
}

TEST_F(SkinEngineTest, AttachAndDetachRepaintAndTheSavedProcedureSeesTheRest) {
    HWND edit = Child(L"EDIT", L"text", 0, 10, 10, 120, 24, WS_EX_CLIENTEDGE);
    HWND button = Child(L"BUTTON", L"OK", BS_PUSHBUTTON, 10, 50, 75, 25);
    Pump();
    Recorder editLog(edit), buttonLog(button);
    const LONG_PTR editProcBeforeSkin = ProcOf(edit);
    // The form's own procedure is replaced only after its controls: a
    // control being attached still sees the form's old procedure.
    LONG_PTR formProcSeenByButton = 0;
    struct Peek {
        static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                     DWORD_PTR data) {
            if (msg == WM_NCPAINT)
                *reinterpret_cast<LONG_PTR*>(data) = GetWindowLongPtrW(GetParent(w), GWLP_WNDPROC);
            return DefSubclassProc(w, msg, wp, lp);
        }
    };
    SetWindowSubclass(button, Peek::Proc, 1, reinterpret_cast<DWORD_PTR>(&formProcSeenByButton));

    ASSERT_EQ(skinner_.AttachSkin(form_), 1);
    EXPECT_NE(formProcSeenByButton, 0);
    EXPECT_NE(formProcSeenByButton, reinterpret_cast<LONG_PTR>(SkinWndProc));
    // The frame is asked for at once (whole window), once attached; the
    // contents follow. A push button is made owner-drawn first; reading its
    // caption and font and the frame change of its round region may come
    // before.
    ExpectSequence(editLog.entries, {{WM_NCPAINT, kWParam | kAttached, 1}}, "edit at attach");
    ExpectSequence(buttonLog.entries,
                   {{WM_GETTEXTLENGTH, kOptional},
                    {WM_GETTEXT, kOptional},
                    {WM_GETFONT, kOptional},
                    {BM_SETSTYLE, kWParam | kDetached, BS_OWNERDRAW},
                    {WM_WINDOWPOSCHANGING, kOptional},
                    {WM_NCCALCSIZE, kOptional},
                    {WM_WINDOWPOSCHANGED, kOptional},
                    {WM_NCPAINT, kWParam | kAttached, 1}},
                   "push button at attach");
    editLog.entries.clear();
    buttonLog.entries.clear();
    Pump();
    EXPECT_GE(editLog.Count(WM_PAINT), 1) << "a control of another kind paints itself";
    EXPECT_EQ(buttonLog.Count(WM_PAINT), 0) << "the skin paints a push button's face";

    // An ordinary message reaches the saved procedure unchanged.
    SetWindowTextW(edit, L"new");
    EXPECT_EQ(editLog.Count(WM_SETTEXT), 1);
    EXPECT_EQ(testing::TextOf(edit), L"new");

    // The flat frame replaces the sunken edge: FrameColor all round.
    RECT r{};
    GetWindowRect(edit, &r);
    EXPECT_EQ(Hex(PixelOf(edit, 0, 0)), Hex(FrameColor));
    EXPECT_EQ(Hex(PixelOf(edit, r.right - r.left - 1, 5)), Hex(FrameColor));

    editLog.entries.clear();
    ASSERT_EQ(skinner_.DetachSkin(form_), 1);
    ExpectSequence(editLog.entries, {{WM_NCPAINT, kWParam | kDetached, 1}}, "edit at detach");
    EXPECT_EQ(ProcOf(edit), editProcBeforeSkin);
    Pump();
    EXPECT_NE(Hex(PixelOf(edit, 0, 0)), Hex(FrameColor)) << "the system's edge is back";
    RemoveWindowSubclass(button, Peek::Proc, 1);
}

TEST_F(SkinEngineTest, DestroyReleasesTheWindowBeforeItsProcedureSeesIt) {
    HWND label = Child(L"STATIC", L"x", 0, 10, 10, 50, 20);
    HWND button = Child(L"BUTTON", L"OK", BS_PUSHBUTTON, 10, 50, 75, 25);
    auto labelLog = std::make_unique<Recorder>(label);
    ASSERT_EQ(skinner_.AttachSkin(form_), 1);
    const long count = MSkinner::AttachedCount();
    const int gdiBefore = CountGdiObjects();

    // A fade is running on the button when it goes.
    CursorAt(button, 30, 12);
    SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(30, 12));
    ASSERT_NE(Prop(button, L"TIMERID"), 0);
    DestroyWindow(button);
    EXPECT_EQ(MSkinner::AttachedCount(), count - 1);
    Sleep(50);
    Pump();
    EXPECT_LT(CountGdiObjects(), gdiBefore) << "its four faces went with it";

    labelLog->entries.clear();
    DestroyWindow(label);
    // Hidden while still attached, then released before WM_DESTROY.
    ExpectSequence(labelLog->entries,
                   {{WM_SHOWWINDOW, kOptional},
                    {WM_WINDOWPOSCHANGING, kOptional},
                    {WM_WINDOWPOSCHANGED, kOptional},
                    {WM_NCPAINT, kOptional | kDetached},
                    {WM_DESTROY, kDetached},
                    {WM_NCDESTROY, kDetached}},
                   "label destroyed");
    EXPECT_EQ(MSkinner::AttachedCount(), count - 2);
}

TEST_F(SkinEngineTest, MessagesForAReleasedWindowStillRoutedHereGoToTheDefault) {
    HWND label = Child(L"STATIC", L"abc", 0, 10, 10, 50, 20);
    Recorder log(label);
    ASSERT_EQ(AttachWindow(label), 1);
    ASSERT_EQ(DetachWindow(label), 1);
    log.entries.clear();
    EXPECT_EQ(CallWindowProcW(SkinWndProc, label, WM_USER + 5, 0, 0), 0);
    EXPECT_EQ(CallWindowProcW(SkinWndProc, label, WM_GETTEXTLENGTH, 0, 0), 3)
        << "DefWindowProc answers";
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(SkinWndProc(nullptr, WM_PAINT, 0, 0), 0);
}

// One step of a push button's life: what happens, then what its properties
// must say.
struct FadeStep {
    const char* what;
    int oldState;
    int alpha;
    bool timer;
    int mouseFlag;
};

TEST_F(SkinEngineTest, PushButtonFadesFollowHoverPressSpaceAndEnable) {
    HWND button = Child(L"BUTTON", L"下载", BS_PUSHBUTTON | WS_TABSTOP, 20, 20, 75, 25);
    HWND elsewhere = Child(L"STATIC", L"", 0, 200, 200, 50, 50);
    Recorder log(button);
    ASSERT_EQ(skinner_.AttachSkin(form_), 1);
    Pump();
    const LPARAM inside = CursorAt(button, 30, 12);
    auto send = [&](UINT msg, WPARAM wp = 0, LPARAM lp = 0) { SendMessageW(button, msg, wp, lp); };
    auto ticks = [&](int n, WPARAM id = 1) {
        for (int i = 0; i < n; ++i) send(WM_TIMER, id);
    };
    auto check = [&](const FadeStep& s) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(Prop(button, L"OLDSTATE"), s.oldState);
        EXPECT_EQ(Prop(button, L"ALPHALEVEL"), s.alpha);
        EXPECT_EQ(Prop(button, L"TIMERID") != 0, s.timer);
        EXPECT_EQ(Prop(button, L"MOUSEFLAG"), s.mouseFlag);
    };

    send(WM_MOUSEMOVE, 0, inside);
    check({"enter: Hot fades in from 0", 1, 0, true, 1});
    ticks(5);
    check({"five ticks", 1, 15, true, 1});
    send(WM_MOUSELEAVE);
    check({"leave mid-fade: Normal from 0, timer goes on", 0, 0, true, 0});
    ticks(1, 77);
    check({"a foreign timer id advances the fade", 0, 3, true, 0});
    ticks(84);
    check({"84 more ticks reach 255", 0, 255, true, 0});
    ticks(1);
    check({"the tick at 255 stops the timer", 0, 0, false, 0});

    send(WM_MOUSEMOVE, 0, inside);
    send(WM_LBUTTONDOWN, MK_LBUTTON, inside);
    check({"press: Pressed at once", 2, 0, false, 1});
    CursorAt(elsewhere, 10, 10);
    send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 200));
    check({"dragged off while captured: face at full strength", 2, 255, false, 1});
    send(WM_LBUTTONUP, 0, MAKELPARAM(200, 200));
    check({"release: Normal from 60", 0, 60, true, 0});
    ticks(65);
    check({"65 ticks from 60", 0, 255, true, 0});
    ticks(1);
    check({"the 66th ends it", 0, 0, false, 0});

    send(WM_KEYDOWN, VK_SPACE);
    check({"space down: Pressed", 2, 0, false, 0});
    send(WM_KEYUP, VK_SPACE);
    check({"space up: Normal from 0", 0, 0, true, 0});
    send(WM_KEYDOWN, 'A');
    check({"another key changes nothing", 0, 0, true, 0});
    ticks(86);
    check({"a fade from 0 lasts 86 ticks", 0, 0, false, 0});

    // Focus elsewhere first (losing it starts a fade of its own).
    SetFocus(form_);
    ticks(86);
    check({"focus lost and faded", 0, 0, false, 0});

    // Disabled while showing nothing being faded: nothing visible changes
    // until the next paint, which shows the Disabled face.
    HDC disabledFace = reinterpret_cast<HDC>(Prop(button, L"HDC3"));
    const COLORREF before = PixelOf(button, 37, 12);
    EnableWindow(button, FALSE);
    check({"disabled at level 0", 3, 0, false, 0});
    EXPECT_EQ(Hex(PixelOf(button, 37, 12)), Hex(before));
    InvalidateRect(button, nullptr, FALSE);
    UpdateWindow(button);
    check({"painted whole", 3, 255, false, 0});
    EXPECT_EQ(Hex(PixelOf(button, 37, 12)), Hex(GetPixel(disabledFace, 37, 12)));
    EnableWindow(button, TRUE);
    check({"enabled again", 0, 255, false, 0});

    // The button's own procedure saw every timer tick and none of the paints.
    EXPECT_GE(log.Count(WM_TIMER), 5 + 1 + 85 + 66 + 86 + 86);
    EXPECT_EQ(log.Count(WM_PAINT), 0);
}

TEST_F(SkinEngineTest, AHoverFadeEndsOnTheHotFaceAndFocusRedrawsTheFaces) {
    HWND button = Child(L"BUTTON", L"OK", BS_PUSHBUTTON | WS_TABSTOP, 20, 20, 75, 25);
    ASSERT_EQ(skinner_.AttachSkin(form_), 1);
    Pump();
    HDC hot = reinterpret_cast<HDC>(Prop(button, L"HDC1"));
    const LPARAM inside = CursorAt(button, 30, 12);
    SendMessageW(button, WM_MOUSEMOVE, 0, inside);
    for (int i = 0; i < 86; ++i) SendMessageW(button, WM_TIMER, 1, 0);
    for (POINT p : {POINT{37, 2}, POINT{37, 22}, POINT{3, 12}})
        EXPECT_EQ(Hex(PixelOf(button, p.x, p.y)), Hex(GetPixel(hot, p.x, p.y)));

    // Focus: the faces are drawn again with the focus rectangle, which the
    // Normal face had not before.
    HDC normal = reinterpret_cast<HDC>(Prop(button, L"HDC0"));
    std::vector<COLORREF> edge;
    for (int x = 2; x < 73; ++x) edge.push_back(GetPixel(normal, x, 2));
    SetFocus(button);
    bool changed = false;
    for (int x = 2; x < 73; ++x) changed |= GetPixel(normal, x, 2) != edge[x - 2];
    EXPECT_TRUE(changed) << "the focus rectangle is part of the faces";
    EXPECT_NE(Prop(button, L"TIMERID"), 0);
    EXPECT_EQ(Prop(button, L"ALPHALEVEL"), 0);
}

TEST_F(SkinEngineTest, AButtonTooLargeForItsFacesStillWorksWithoutThem) {
    HWND button = Child(L"BUTTON", L"huge", BS_PUSHBUTTON, 0, 0, 30000, 30000);
    ASSERT_EQ(skinner_.AttachSkin(form_), 1);
    EXPECT_EQ(Prop(button, L"HDC0"), 0) << "no surface of 30000 x 30000";
    const LPARAM inside = CursorAt(button, 30, 12);
    SendMessageW(button, WM_MOUSEMOVE, 0, inside);
    SendMessageW(button, WM_TIMER, 1, 0);
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, inside);
    SendMessageW(button, WM_LBUTTONUP, 0, inside);
    InvalidateRect(button, nullptr, FALSE);
    UpdateWindow(button);
    EXPECT_EQ(Prop(button, L"ALPHALEVEL"), 255);
    EXPECT_EQ(skinner_.DetachSkin(form_), 1);
}

TEST_F(SkinEngineTest, EditableComboArrowFollowsTheMouseAndTheDroppedList) {
    HWND combo = Child(L"COMBOBOX", L"", CBS_DROPDOWN | WS_VSCROLL, 20, 20, 160, 200);
    for (const wchar_t* item : {L"qvod://[A]|[B]|[C]|", L"http://[*]/[A]/[B]/[C]/"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    ASSERT_EQ(skinner_.AttachSkin(form_), 1);
    Pump();
    RECT r{};
    GetWindowRect(combo, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int s = GetSystemMetrics(SM_CXVSCROLL);
    const POINT arrowPixel{w - s - 2 + 2, h / 2};  // inside the arrow button, off the arrow
    const COLORREF normalBackground = PixelOf(combo, arrowPixel.x, arrowPixel.y);
    EXPECT_EQ(Hex(normalBackground), Hex(RGB(255, 255, 255)));

    const struct {
        const char* what;
        int x, y;
        WPARAM keys;
        int state;
    } moves[] = {
        {"over the text", 10, h / 2, 0, 0},
        {"over the arrow", w - s / 2 - 2, h / 2, 0, 1},
        {"arrow, button held", w - s / 2 - 2, h / 2, MK_LBUTTON, 2},
        {"back over the text", 10, h / 2, 0, 0},
        {"left of the arrow area", w - s - 3, h / 2, 0, 0},
        {"top edge", w - s / 2 - 2, 1, 0, 0},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.what);
        const LPARAM at = CursorAt(combo, m.x, m.y);
        SendMessageW(combo, WM_MOUSEMOVE, m.keys, at);
        EXPECT_EQ(Prop(combo, L"OLDSTATE"), m.state);
        EXPECT_EQ(Prop(combo, L"MOUSEFLAG"), 1);
        const COLORREF shown = PixelOf(combo, arrowPixel.x, arrowPixel.y);
        if (m.state == 0) {
            EXPECT_EQ(Hex(shown), Hex(normalBackground));
        } else {
            EXPECT_NE(Hex(shown), Hex(normalBackground));
        }
    }

    // While the list is down the arrow stays pressed; its list is skinned.
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    SendMessageW(combo, WM_MOUSEMOVE, 0, CursorAt(combo, 10, h / 2));
    EXPECT_EQ(Prop(combo, L"OLDSTATE"), 2);
    COMBOBOXINFO info{sizeof info};
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    EXPECT_TRUE(IsAttached(info.hwndList)) << "attached when it was first drawn";
    EXPECT_EQ(ClassifyWindow(info.hwndList), SkinControlKind::DropList);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    Pump();

    // Released outside the control: Normal.
    CursorAt(form_, 400, 300);
    SendMessageW(combo, WM_LBUTTONUP, 0, MAKELPARAM(380, 280));
    EXPECT_EQ(Prop(combo, L"OLDSTATE"), 0);
    SendMessageW(combo, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(Prop(combo, L"MOUSEFLAG"), 0);

    // The drop list goes with its combo box.
    ASSERT_EQ(skinner_.DetachSkin(form_), 1);
    EXPECT_TRUE(SkinPropsOn(info.hwndList).empty());
    EXPECT_TRUE(SkinPropsOn(combo).empty());
}

// Check boxes and option buttons of the forms runtime: the standard button
// under the runtime's class names.
void RegisterRuntimeButtonClass(const wchar_t* name) {
    WNDCLASSW wc{};
    GetClassInfoW(nullptr, L"BUTTON", &wc);
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

// The option buttons and the check box of one group, made as a form makes
// them: the runtime's classes, or this program's forms' own (wingui's
// helpers, placed in twips and moved to the same pixels here).
struct CheckGroup {
    HWND first, second, check;
};
using CheckGroupMaker = CheckGroup (*)(HWND form);

CheckGroup RuntimeGroup(HWND form) {
    RegisterRuntimeButtonClass(L"ThunderRT6OptionButton");
    RegisterRuntimeButtonClass(L"ThunderRT6CheckBox");
    auto make = [form](const wchar_t* cls, const wchar_t* text, DWORD style, int y) {
        HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 20, y, 120, 20, form,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                     FALSE);
        return c;
    };
    return {make(L"ThunderRT6OptionButton", L"一", BS_AUTORADIOBUTTON | WS_GROUP, 20),
            make(L"ThunderRT6OptionButton", L"二", BS_AUTORADIOBUTTON, 50),
            make(L"ThunderRT6CheckBox", L"三", BS_AUTOCHECKBOX, 80)};
}

CheckGroup FormsOwnGroup(HWND form) {
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    CheckGroup group{
        CreateFormOptionButton(form, L"一", WS_GROUP | WS_TABSTOP, 300, 300, 1800, 300, 1, font),
        CreateFormOptionButton(form, L"二", 0, 300, 750, 1800, 300, 2, font),
        CreateFormCheckBox(form, L"三", WS_TABSTOP, 300, 1200, 1800, 300, 3, font)};
    int y = 20;
    for (HWND w : {group.first, group.second, group.check}) {
        SetWindowPos(w, nullptr, 20, y, 120, 20, SWP_NOZORDER);
        y += 30;
    }
    return group;
}

class SkinCheckGroupTest : public SkinEngineTest,
                           public ::testing::WithParamInterface<CheckGroupMaker> {};

TEST_P(SkinCheckGroupTest, ClickingAnOptionRepaintsEveryCheckAndOptionUnderTheSameParent) {
    const CheckGroup group = GetParam()(form_);
    HWND first = group.first, second = group.second, check = group.check;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(check, nullptr);
    SendMessageW(first, BM_SETCHECK, BST_CHECKED, 0);
    ASSERT_EQ(skinner_.AttachSkin(form_), 1);
    Pump();
    EXPECT_EQ(ClassifyWindow(first), SkinControlKind::OptionButton);
    EXPECT_EQ(ClassifyWindow(check), SkinControlKind::CheckBox);

    // Hover paints Hot on every move; the left button held paints Pressed.
    const LPARAM at = CursorAt(check, 5, 10);
    SendMessageW(check, WM_MOUSEMOVE, 0, at);
    EXPECT_EQ(Prop(check, L"OLDSTATE"), 1);
    EXPECT_EQ(Prop(check, L"MOUSEFLAG"), 1);
    SendMessageW(check, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(Prop(check, L"OLDSTATE"), 0);

    const int cx = GetSystemMetrics(SM_CXMENUCHECK), cy = GetSystemMetrics(SM_CYMENUCHECK);
    RECT r{};
    GetWindowRect(second, &r);
    const int top = RoundHalfEven((r.bottom - r.top - cy) / 2.0);
    const POINT dot{cx / 2, top + cy / 2};  // the middle of the option dot
    const COLORREF unchecked = PixelOf(second, dot.x, dot.y);
    const COLORREF checked = PixelOf(first, dot.x, dot.y);
    EXPECT_NE(Hex(checked), Hex(unchecked));

    // Marks of the others in a state other than Normal, then a click on the
    // second option: all are painted Normal with their new marks.
    SetSkinProp(first, skin_prop::kOldState, 1);
    SetSkinProp(check, skin_prop::kOldState, 2);
    const LPARAM on = CursorAt(second, 5, 10);
    SendMessageW(second, WM_LBUTTONDOWN, MK_LBUTTON, on);
    EXPECT_EQ(Prop(second, L"OLDSTATE"), 2);
    SendMessageW(second, WM_LBUTTONUP, 0, on);
    EXPECT_EQ(SendMessageW(second, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(first, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    for (HWND w : {first, second, check}) EXPECT_EQ(Prop(w, L"OLDSTATE"), 0);
    // What shows once the messages the click left (the system's repaints of
    // the buttons it unchecked among them) have been handled.
    Pump();
    EXPECT_EQ(Hex(PixelOf(second, dot.x, dot.y)), Hex(checked));
    EXPECT_EQ(Hex(PixelOf(first, dot.x, dot.y)), Hex(unchecked));
}

INSTANTIATE_TEST_SUITE_P(RuntimeAndFormsOwnClasses, SkinCheckGroupTest,
                         ::testing::Values(&RuntimeGroup, &FormsOwnGroup),
                         [](const ::testing::TestParamInfo<CheckGroupMaker>& info) {
                             return info.param == &RuntimeGroup ? std::string("Runtime")
                                                                : std::string("FormsOwn");
                         });

// The forms' own check boxes and option buttons are the system's button
// under names of their own: its behaviour (an option ticks and the others of
// its group untick, the arrow keys move the tick through the group, Space
// ticks a check box), each its type whatever type the caller passed, the
// classes registered once for every window.
TEST_F(SkinEngineTest, FormsOwnCheckBoxesAndOptionButtonsBehaveAsTheSystemsButton) {
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HWND a = CreateFormOptionButton(form_, L"在名称中", WS_GROUP | WS_TABSTOP, 150, 150, 1500, 300,
                                    11, font);
    HWND b = CreateFormOptionButton(form_, L"在地址中", 0, 150, 600, 1500, 300, 12, font);
    // A type in the style is the helper's to choose.
    HWND box = CreateFormCheckBox(form_, L"区分大小写", WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON,
                                  150, 1050, 1500, 300, 13, font);
    ASSERT_TRUE(a && b && box);
    wchar_t cls[64] = {};
    GetClassNameW(a, cls, 64);
    EXPECT_STREQ(cls, L"TesmoraOptionButton");
    GetClassNameW(box, cls, 64);
    EXPECT_STREQ(cls, L"TesmoraCheckBox");
    EXPECT_EQ(GetWindowLongPtrW(a, GWL_STYLE) & BS_TYPEMASK, BS_AUTORADIOBUTTON);
    EXPECT_EQ(GetWindowLongPtrW(box, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    EXPECT_EQ(SendMessageW(box, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON, DLGC_BUTTON);
    EXPECT_EQ(SendMessageW(a, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON, DLGC_RADIOBUTTON);
    // Placed in twips, in the font given.
    RECT r{};
    GetWindowRect(b, &r);
    EXPECT_EQ(r.right - r.left, TwipsToPixelsX(1500));
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(b, WM_GETFONT, 0, 0)), font);

    ASSERT_EQ(skinner_.AttachSkin(form_), 1);
    Pump();
    SendMessageW(a, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageW(b, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // The keyboard, as the forms' message loops hand it to the dialog
    // manager: Up moves the tick back to the first option, Space ticks the
    // check box.
    auto key = [&](HWND focus, WPARAM vk) {
        SetFocus(focus);
        for (UINT m : {WM_KEYDOWN, WM_KEYUP}) {
            MSG msg{focus, m, vk, 0};
            if (!IsDialogMessageW(form_, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        Pump();
    };
    key(b, VK_UP);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    key(box, VK_SPACE);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);

    // A second window's controls of the same classes.
    HWND again = CreateFormCheckBox(form_, L"再一个", 0, 150, 1500, 1500, 300, 14, font);
    EXPECT_NE(again, nullptr);
    ASSERT_EQ(skinner_.DetachSkin(form_), 1);
}

TEST_F(SkinEngineTest, HeaderHighlightsOneHotItemAndKeepsItWhileTheButtonIsHeld) {
    HWND list = Child(WC_LISTVIEWW, L"", LVS_REPORT, 10, 10, 400, 200, WS_EX_CLIENTEDGE);
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 100;
        wchar_t text[] = L"列";
        col.pszText = text;
        ListView_InsertColumn(list, i, &col);
    }
    HWND header = ListView_GetHeader(list);
    ASSERT_EQ(skinner_.AttachSkin(form_), 1);
    EXPECT_TRUE(IsAttached(header));
    EXPECT_EQ(Prop(header, L"HDINDEX"), -1);
    EXPECT_EQ(Prop(header, L"HMINDEX"), -1);
    Pump();
    RECT hr{};
    GetClientRect(header, &hr);
    const int y = hr.bottom / 2;
    auto edgeOf = [&](int item) { return PixelOf(header, item * 100 + 1, y); };
    const COLORREF normal0 = edgeOf(0), normal1 = edgeOf(1), normal2 = edgeOf(2);
    auto move = [&](int x, WPARAM keys) {
        SendMessageW(header, WM_MOUSEMOVE, keys, CursorAt(header, x, y));
    };

    move(50, 0);
    EXPECT_EQ(Prop(header, L"HMINDEX"), 0);
    EXPECT_EQ(Prop(header, L"MOUSEFLAG"), 1);
    const COLORREF hot0 = edgeOf(0);
    EXPECT_NE(Hex(hot0), Hex(normal0));
    move(150, 0);
    EXPECT_EQ(Prop(header, L"HMINDEX"), 1);
    EXPECT_EQ(Hex(edgeOf(0)), Hex(normal0)) << "the previous hot item is normal again";
    EXPECT_EQ(Hex(edgeOf(1)), Hex(hot0));

    // Held: the pressed item is remembered and the hot one stays.
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, CursorAt(header, 150, y));
    EXPECT_EQ(Prop(header, L"HDINDEX"), 1);
    move(250, MK_LBUTTON);
    EXPECT_EQ(Prop(header, L"HMINDEX"), 1);
    EXPECT_EQ(Hex(edgeOf(2)), Hex(normal2)) << "no hot item while the button is held";
    SendMessageW(header, WM_LBUTTONUP, 0, CursorAt(header, 250, y));
    EXPECT_EQ(Prop(header, L"HDINDEX"), -1);

    SendMessageW(header, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(Prop(header, L"HMINDEX"), -1);
    EXPECT_EQ(Prop(header, L"HDINDEX"), -1);
    EXPECT_EQ(Prop(header, L"MOUSEFLAG"), 0);
    EXPECT_EQ(Hex(edgeOf(1)), Hex(normal1));
}

TEST_F(SkinEngineTest, ToolSubclassesAndTheSkinComposeInEitherOrder) {
    HWND edit = Child(L"EDIT", L"", 0, 10, 10, 120, 24);
    const LONG_PTR original = ProcOf(edit);
    int seen = 0;
    auto works = [&](const wchar_t* text) {
        const int before = seen;
        SetWindowTextW(edit, text);
        return testing::TextOf(edit) == text && seen > before;
    };

    // The tool's subclass first, the skin over it.
    ASSERT_TRUE(SetWindowSubclass(edit, CountingSubclass, 7, reinterpret_cast<DWORD_PTR>(&seen)));
    const LONG_PTR withTool = ProcOf(edit);
    ASSERT_EQ(AttachWindow(edit), 1);
    EXPECT_TRUE(works(L"a"));
    ASSERT_EQ(DetachWindow(edit), 1);
    EXPECT_EQ(ProcOf(edit), withTool);
    EXPECT_TRUE(works(L"b"));
    RemoveWindowSubclass(edit, CountingSubclass, 7);
    EXPECT_EQ(ProcOf(edit), original);

    // The skin first, the tool's subclass over it, the skin released first:
    // the subclass stays in the chain and the control still works.
    ASSERT_EQ(AttachWindow(edit), 1);
    ASSERT_TRUE(SetWindowSubclass(edit, CountingSubclass, 7, reinterpret_cast<DWORD_PTR>(&seen)));
    ASSERT_EQ(DetachWindow(edit), 1);
    EXPECT_EQ(MSkinner::AttachedCount(), 0);
    EXPECT_TRUE(SkinPropsOn(edit).empty());
    EXPECT_TRUE(works(L"c"));
    // Attached and released again while the subclass is still there.
    ASSERT_EQ(AttachWindow(edit), 1);
    EXPECT_TRUE(works(L"d"));
    ASSERT_EQ(DetachWindow(edit), 1);
    EXPECT_TRUE(works(L"e"));
    RemoveWindowSubclass(edit, CountingSubclass, 7);
    seen = 0;
    SetWindowTextW(edit, L"f");
    EXPECT_EQ(testing::TextOf(edit), L"f");
    // Once more attached and released with nothing above: the original.
    ASSERT_EQ(AttachWindow(edit), 1);
    ASSERT_EQ(DetachWindow(edit), 1);
    EXPECT_EQ(ProcOf(edit), original);

    // A plain procedure replacement above the skin, released in the other order.
    ASSERT_EQ(AttachWindow(edit), 1);
    Recorder above(edit);
    ASSERT_EQ(DetachWindow(edit), 1);
    SetWindowTextW(edit, L"g");
    EXPECT_EQ(above.Count(WM_SETTEXT), 1);
    EXPECT_EQ(testing::TextOf(edit), L"g");
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(above.Next()));
    SetWindowTextW(edit, L"h");
    EXPECT_EQ(testing::TextOf(edit), L"h");
    ASSERT_EQ(AttachWindow(edit), 1);
    ASSERT_EQ(DetachWindow(edit), 1);
    EXPECT_EQ(ProcOf(edit), original);
}

TEST_F(SkinEngineTest, AMessageBoxOfASkinnedFormIsSkinnedWhileShown) {
    ASSERT_EQ(skinner_.AttachSkin(form_), 1);
    SetForegroundWindow(form_);
    const long count = MSkinner::AttachedCount();
    bool boxSkinned = false, buttonSkinned = false;
    long whileShown = 0;
    InsideModal look([&] {
        HWND box = FindDialog(L"提示");
        if (!box) return false;
        boxSkinned = IsAttached(box);
        HWND ok = GetDlgItem(box, IDOK);
        buttonSkinned =
            IsAttached(ok) && (GetWindowLongPtrW(ok, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
        whileShown = MSkinner::AttachedCount();
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    MessageBoxW(form_, L"已完成任务", L"提示", MB_OK | MB_ICONEXCLAMATION);
    EXPECT_TRUE(look.Done());
    EXPECT_TRUE(boxSkinned);
    EXPECT_TRUE(buttonSkinned);
    EXPECT_GT(whileShown, count);
    Pump();
    EXPECT_EQ(MSkinner::AttachedCount(), count);
}

TEST_F(SkinEngineTest, EnterOnTheFocusedCancelOfABoxCancelsItSkinnedOrNot) {
    for (const bool skinned : {true, false}) {
        SCOPED_TRACE(skinned ? "skinned" : "system look");
        if (skinned) {
            ASSERT_EQ(skinner_.AttachSkin(form_), 1);
        }
        SetForegroundWindow(form_);
        Pump();
        // Real keys, as a user presses them: Tab from 确定 to 取消, then Enter.
        bool cancelSkinned = false, tabbed = false, forced = false;
        int waited = 0;
        InsideModal keys([&] {
            HWND box = FindDialog(L"提示");
            if (!box) return false;
            HWND cancel = GetDlgItem(box, IDCANCEL);
            if (!tabbed) {
                cancelSkinned = IsAttached(cancel) && (GetWindowLongPtrW(cancel, GWL_STYLE) &
                                                       BS_TYPEMASK) == BS_OWNERDRAW;
                testing::TypeKey(VK_TAB);
                tabbed = true;
                return false;
            }
            if (GetFocus() == cancel) {
                testing::TypeKey(VK_RETURN);
                return true;
            }
            if (++waited > 20) {
                // The keys never arrived: close it rather than hang.
                forced = true;
                PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
                return true;
            }
            return false;
        });
        const int answer = MessageBoxW(form_, L"继续吗？", L"提示", MB_OKCANCEL | MB_ICONQUESTION);
        EXPECT_TRUE(keys.Done());
        EXPECT_FALSE(forced) << "取消 never had the focus";
        EXPECT_EQ(answer, IDCANCEL);
        EXPECT_EQ(cancelSkinned, skinned);
        if (skinned) {
            ASSERT_EQ(skinner_.DetachSkin(form_), 1);
        }
    }
}

TEST_F(SkinEngineTest, TheDialogManagerMovesTheDefaultAmongSkinnedButtonsByTheirType) {
    HWND ok = Child(L"BUTTON", L"确定", BS_DEFPUSHBUTTON, 20, 20, 75, 25);
    HWND cancel = Child(L"BUTTON", L"取消", BS_PUSHBUTTON, 120, 20, 75, 25);
    HWND check = Child(L"BUTTON", L"勾", BS_AUTOCHECKBOX, 20, 60, 100, 20);
    ASSERT_EQ(skinner_.AttachSkin(form_), 1);
    const struct {
        HWND w;
        LRESULT code;
    } before[] = {{ok, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
                  {cancel, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
                  {check, DLGC_BUTTON}};
    for (const auto& c : before) EXPECT_EQ(SendMessageW(c.w, WM_GETDLGCODE, 0, 0), c.code);
    // As the dialog manager does when the focus moves to 取消.
    SendMessageW(ok, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendMessageW(cancel, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(SendMessageW(ok, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    EXPECT_EQ(SendMessageW(cancel, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    for (HWND b : {ok, cancel})
        EXPECT_EQ(GetWindowLongPtrW(b, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    ASSERT_EQ(skinner_.DetachSkin(form_), 1);
    EXPECT_EQ(GetWindowLongPtrW(cancel, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(SendMessageW(cancel, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
}

TEST_F(SkinEngineTest, ADoubleClickOnAPushButtonIsTwoClicksWithThePressedFace) {
    for (const bool skinned : {false, true}) {
        SCOPED_TRACE(skinned ? "skinned" : "system look");
        HWND button = Child(L"BUTTON", L"下载", BS_PUSHBUTTON, 20, 20, 75, 25);
        {
            Recorder formLog(form_);  // under the skin: what the form's own procedure gets
            if (skinned) {
                ASSERT_EQ(skinner_.AttachSkin(form_), 1);
            }
            Pump();
            const LPARAM at = CursorAt(button, 30, 12);
            // What the system sends for a quick second click on a button
            // whose class asks for double-clicks.
            SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageW(button, WM_LBUTTONUP, 0, at);
            SendMessageW(button, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            if (skinned) {
                EXPECT_EQ(Prop(button, L"OLDSTATE"), 2);
                HDC pressed = reinterpret_cast<HDC>(Prop(button, L"HDC2"));
                for (POINT p : {POINT{37, 3}, POINT{5, 12}})
                    EXPECT_EQ(Hex(PixelOf(button, p.x, p.y)), Hex(GetPixel(pressed, p.x, p.y)));
            }
            SendMessageW(button, WM_LBUTTONUP, 0, at);
            int clicked = 0, doubleClicked = 0;
            for (const auto& e : formLog.entries) {
                if (e.msg != WM_COMMAND) continue;
                clicked += HIWORD(e.wp) == BN_CLICKED;
                doubleClicked += HIWORD(e.wp) == BN_DOUBLECLICKED;
            }
            EXPECT_EQ(clicked, 2);
            EXPECT_EQ(doubleClicked, 0);
            if (skinned) {
                ASSERT_EQ(skinner_.DetachSkin(form_), 1);
            }
        }
        DestroyWindow(button);
    }
}

// The form hands its buttons a brush of a colour nothing else here has.
constexpr COLORREF kParentBrushColor = RGB(255, 0, 255);
LRESULT CALLBACK ButtonBrushSubclass(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                     DWORD_PTR brush) {
    if (msg == WM_CTLCOLORBTN) return static_cast<LRESULT>(brush);
    return DefSubclassProc(w, msg, wp, lp);
}

TEST_F(SkinEngineTest, ErasingASkinnedPushButtonLeavesItsFaceNotTheParentsBrush) {
    HBRUSH brush = CreateSolidBrush(kParentBrushColor);
    ASSERT_TRUE(
        SetWindowSubclass(form_, ButtonBrushSubclass, 3, reinterpret_cast<DWORD_PTR>(brush)));
    HWND button = Child(L"BUTTON", L"下载", BS_PUSHBUTTON, 20, 20, 75, 25);
    // An owner-drawn button the skin leaves alone fills itself with the
    // parent's brush when erased: the picture this test would see.
    HWND witness = Child(L"BUTTON", L"", BS_OWNERDRAW, 120, 20, 75, 25);
    ASSERT_EQ(SkinWindow(button), 1);
    Pump();
    UpdateWindow(form_);
    HDC face = reinterpret_cast<HDC>(Prop(button, L"HDC0"));
    // Erased now, painted only later: the moment between the two.
    for (HWND w : {button, witness})
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW);
    EXPECT_EQ(Hex(PixelOf(witness, 37, 12)), Hex(kParentBrushColor));
    for (POINT p : {POINT{37, 3}, POINT{5, 12}, POINT{37, 20}, POINT{70, 12}}) {
        const COLORREF shown = PixelOf(button, p.x, p.y);
        EXPECT_NE(Hex(shown), Hex(kParentBrushColor));
        EXPECT_EQ(Hex(shown), Hex(GetPixel(face, p.x, p.y)));
    }
    Pump();
    EXPECT_EQ(DetachWindow(button), 1);
    RemoveWindowSubclass(form_, ButtonBrushSubclass, 3);
    DeleteObject(brush);
}

// The tool's own forms, as they attach at load and detach at unload.
class SkinnedFormsTest : public testing::HostedWindowsTest {
  protected:
    void SetUp() override { UnSkinValue.clear(); }
    void TearDown() override {
        HostedWindowsTest::TearDown();
        UnSkinValue.clear();
    }
};

TEST_F(SkinnedFormsTest, FormsTakeTheSkinAtLoadAndTheLastUnloadReleasesTheImages) {
    OpenMain();
    EXPECT_TRUE(IsAttached(main_->Hwnd()));
    EXPECT_TRUE(IsAttached(main_->Command2()));
    EXPECT_EQ(GetWindowLongPtrW(main_->Command2(), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_TRUE(IsAttached(ListView_GetHeader(main_->List().Hwnd())));
    EXPECT_TRUE(MSkinner::ImagesBuilt());
    const long mainCount = MSkinner::AttachedCount();

    OpenAdd();
    for (HWND w : WindowAndDescendants(add_->Hwnd())) EXPECT_TRUE(IsAttached(w));
    SendMessageW(add_->Combo1(), CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    COMBOBOXINFO info{sizeof info};
    ASSERT_TRUE(GetComboBoxInfo(add_->Combo1(), &info));
    EXPECT_TRUE(IsAttached(info.hwndList));
    SendMessageW(add_->Combo1(), CB_SHOWDROPDOWN, FALSE, 0);
    SendMessageW(add_->Hwnd(), WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(add_->Hwnd(), nullptr);
    EXPECT_EQ(MSkinner::AttachedCount(), mainCount);
    EXPECT_TRUE(MSkinner::ImagesBuilt()) << "the main window still has the skin";

    SendMessageW(main_->Hwnd(), WM_COMMAND, IDM_ABOUT, 0);
    Pump();
    ASSERT_NE(main_->About(), nullptr);
    HWND about = main_->About()->Hwnd();
    for (HWND w : WindowAndDescendants(about)) EXPECT_TRUE(IsAttached(w));
    SendMessageW(main_->About()->OkButton(), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(MSkinner::AttachedCount(), mainCount);

    SendMessageW(main_->Hwnd(), WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(MSkinner::AttachedCount(), 0);
    EXPECT_FALSE(MSkinner::ImagesBuilt());
    EXPECT_EQ(SkinImageDC(SkinImageId::HeaderFrames), nullptr);

    // A later load builds them again.
    main_.reset();
    OpenMain();
    EXPECT_TRUE(MSkinner::ImagesBuilt());
    EXPECT_NE(SkinImageDC(SkinImageId::HeaderFrames), nullptr);
}

// Every WM_DESTROY of this thread, and whether the window still had the
// skin when it arrived.
class DestroyWatch {
  public:
    DestroyWatch() {
        current_ = this;
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
    }
    ~DestroyWatch() {
        UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    std::map<HWND, bool> attachedAtDestroy;

  private:
    static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lp);
        if (code == HC_ACTION && current_ && call->message == WM_DESTROY)
            current_->attachedAtDestroy[call->hwnd] = IsAttached(call->hwnd);
        return CallNextHookEx(nullptr, code, wp, lp);
    }
    static inline DestroyWatch* current_ = nullptr;
    HHOOK hook_ = nullptr;
};

TEST_F(SkinnedFormsTest, ClosingAboutOrSmartImportDoesNotSkinTheWindowBeingDestroyed) {
    OpenMain();
    const long mainCount = MSkinner::AttachedCount();
    for (const char* which : {"about", "smart import"}) {
        SCOPED_TRACE(which);
        HWND form;
        if (std::string(which) == "about") {
            SendMessageW(main_->Hwnd(), WM_COMMAND, IDM_ABOUT, 0);
            Pump();
            ASSERT_NE(main_->About(), nullptr);
            form = main_->About()->Hwnd();
        } else {
            OpenAdd();
            form = add_->Hwnd();
        }
        // Active, so that hiding it on the way out activates the main window.
        SetForegroundWindow(form);
        SetActiveWindow(form);
        Pump();
        ASSERT_EQ(GetActiveWindow(), form);
        ASSERT_TRUE(IsAttached(form));
        const std::vector<HWND> windows = WindowAndDescendants(form);
        DestroyWatch watch;
        SendMessageW(form, WM_CLOSE, 0, 0);
        Pump();
        EXPECT_FALSE(IsWindow(form));
        EXPECT_EQ(GetActiveWindow(), main_->Hwnd());
        for (HWND w : windows) {
            ASSERT_EQ(watch.attachedAtDestroy.count(w), 1u);
            EXPECT_FALSE(watch.attachedAtDestroy[w]) << "attached again on its way out";
        }
        EXPECT_EQ(MSkinner::AttachedCount(), mainCount);
    }
}

TEST_F(SkinnedFormsTest, AfterDetachSkinNoWindowOfTheFormCarriesASkinProperty) {
    OpenMain();
    OpenAdd();
    SendMessageW(add_->Combo1(), CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    SendMessageW(add_->Combo1(), CB_SHOWDROPDOWN, FALSE, 0);
    COMBOBOXINFO info{sizeof info};
    ASSERT_TRUE(GetComboBoxInfo(add_->Combo1(), &info));
    CSkinner skinner;
    ASSERT_EQ(skinner.DetachSkin(add_->Hwnd()), 1);
    std::vector<HWND> all = WindowAndDescendants(add_->Hwnd());
    all.push_back(info.hwndList);
    for (HWND w : all) {
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        EXPECT_TRUE(SkinPropsOn(w).empty()) << WideToUtf8(cls);
    }
    ASSERT_EQ(skinner.DetachSkin(main_->Hwnd()), 1);
    for (HWND w : WindowAndDescendants(main_->Hwnd())) EXPECT_TRUE(SkinPropsOn(w).empty());
    EXPECT_EQ(MSkinner::AttachedCount(), 0);
}

TEST_F(SkinnedFormsTest, UnSkinOneInSettingIniLeavesEveryFormInTheSystemLook) {
    const testing::SettingIniBesideProgram ini(testing::kUnSkinIni);
    OpenMain();
    OpenAdd();
    SendMessageW(main_->Hwnd(), WM_COMMAND, IDM_ABOUT, 0);
    Pump();
    EXPECT_EQ(UnSkinValue, "1");
    for (HWND form : {main_->Hwnd(), add_->Hwnd(), main_->About()->Hwnd()}) {
        for (HWND w : WindowAndDescendants(form)) EXPECT_TRUE(SkinPropsOn(w).empty());
    }
    EXPECT_EQ(GetWindowLongPtrW(main_->Command2(), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(MSkinner::AttachedCount(), 0);
    EXPECT_FALSE(MSkinner::ImagesBuilt());
}

TEST_F(SkinnedFormsTest, AHundredAttachDetachCyclesOfEachFormLeakNoGdiObject) {
    OpenMain();
    OpenAdd();
    SendMessageW(main_->Hwnd(), WM_COMMAND, IDM_ABOUT, 0);
    Pump();
    const HWND forms[] = {main_->Hwnd(), add_->Hwnd(), main_->About()->Hwnd()};
    CSkinner skinner;
    for (HWND form : forms) skinner.DetachSkin(form);
    Pump();
    ASSERT_EQ(MSkinner::AttachedCount(), 0);
    const int gdi = CountGdiObjects();
    // Wine's GetGuiResources answers 0 for USER objects as for GDI ones, so
    // what a cycle could leave on the USER side is counted here: the windows
    // of this thread (a drop-down list, a tooltip) and the properties they
    // carry.
    const UserSide user = CountUserSide();
    ASSERT_GT(user.windows, 10);
    for (HWND form : forms) {
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(skinner.AttachSkin(form), 1);
            Pump();
            if (i == 0) {
                EXPECT_GT(CountUserSide().properties, user.properties);
            }
            ASSERT_EQ(skinner.DetachSkin(form), 1);
        }
    }
    Pump();
    EXPECT_EQ(CountGdiObjects(), gdi);
    const UserSide after = CountUserSide();
    EXPECT_EQ(after.windows, user.windows);
    EXPECT_EQ(after.properties, user.properties);
}

}  // namespace
}  // namespace tesmora
