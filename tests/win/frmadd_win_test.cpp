// The smart-import window on real windows, hosted in the test process beside
// a main window, so that its controls, the preset menu and the main list can
// be looked at directly.
#include <windows.h>
#include <gtest/gtest.h>
// commctrl.h needs windows.h first.
#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/frmmain.h"
#include "hosted_main.h"
#include "import/frmAdd.h"
#include "platform/Win32Text.h"
#include "platform/clsCommonDialog.h"
#include "win_test_util.h"

namespace {
// The address space of a 32-bit process, as far as this program's own heap
// goes: while a limit is set, an allocation that would take the bytes in use
// past it fails. Each block carries its size in front of it, so that freeing
// it gives the bytes back.
std::atomic<std::size_t> g_inUse{0};
// SIZE_MAX stands for no limit. A test sets it to the bytes in use plus the room it wants to
// leave, and must put SIZE_MAX back before its own steps allocate again.
std::atomic<std::size_t> g_limit{SIZE_MAX};
constexpr std::size_t kBlockHeader = 16;  // keeps malloc's alignment
}  // namespace

// The replacement pairs malloc with free itself.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // The bytes are booked first and checked after, so two threads cannot both take the last of
    // the room. fetch_add returns the old value, hence the second + size: with 1000 in use and a
    // limit of 1100, a request for 100 passes and one for 101 is refused, and its booking is taken
    // back.
    if (g_inUse.fetch_add(size) + size > g_limit.load()) {
        g_inUse.fetch_sub(size);
        throw std::bad_alloc();
    }
    // The header is extra to the booked size: g_inUse counts only what callers asked for, and the
    // header stores that same number, so that freeing subtracts exactly what was added.
    void* block = std::malloc(size + kBlockHeader);
    if (!block) {
        g_inUse.fetch_sub(size);
        throw std::bad_alloc();
    }
    *static_cast<std::size_t*>(block) = size;
    // Callers get the address just past the header; operator delete steps back by the same
    // kBlockHeader to find the start of the block.
    return static_cast<char*>(block) + kBlockHeader;
}
// Deleting null is legal in C++ and must return before the step back, as there is no header to
// read. The size is read before free, since the block may not be touched afterwards.
void operator delete(void* p) noexcept {
    if (!p) return;
    void* block = static_cast<char*>(p) - kBlockHeader;
    g_inUse.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
}
// The size the compiler passes is ignored; the header's own figure is used, so both forms of
// delete give back the same bytes.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

using tesmora::testing::FindDialog;
using tesmora::testing::HeaderText;
using tesmora::testing::InsideModal;
using tesmora::testing::Pump;
using tesmora::testing::TextOf;

namespace tesmora {
namespace {

// Rect of a child relative to the client area of its container.
RECT PlaceIn(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    // A RECT is laid out as two points, so a count of 2 maps both corners. GetWindowRect gives
    // screen coordinates, which the null source window stands for.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Visible top-level windows of this thread with the given caption.
std::vector<HWND> WindowsCaptioned(const wchar_t* caption) {
    std::vector<HWND> found;
    testing::ForEachThreadWindow([&](HWND w) {
        // Hidden windows are left out, so a window that exists but is not shown does not count as
        // open. The callback returns true to go on through all windows of the thread.
        if (IsWindowVisible(w) && TextOf(w) == caption) found.push_back(w);
        return true;
    });
    return found;
}

// The icon of a message box: its static control of icon style.
HICON BoxIcon(HWND box) {
    HICON icon = nullptr;
    testing::ForEachChildWindow(box, [&](HWND w) {
        // The static's type shares the style word with other flags, so it is masked out before the
        // comparison. Returning true goes on to the next child, false stops at the first icon; a
        // box without one gives null.
        if ((GetWindowLongW(w, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) return true;
        icon = reinterpret_cast<HICON>(SendMessageW(w, STM_GETICON, 0, 0));
        return false;
    });
    return icon;
}

// preinstall.dat beside this program (the application folder), gone again at
// the end of the test.
class PresetFile {
  public:
    // Removing at the start as well clears a file left by a run that ended early. DeleteFileW's
    // result is not looked at, so a missing file is no error.
    PresetFile() : path_(Utf8ToWide(ApplicationFolder() + "\\preinstall.dat")) { Remove(); }
    ~PresetFile() { Remove(); }
    // No value means no file at all, while an empty string writes a file of zero bytes. The old
    // file goes first in both cases.
    void Write(const std::optional<std::string>& bytes) {
        Remove();
        if (!bytes) return;
        HANDLE h = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(h, bytes->data(), static_cast<DWORD>(bytes->size()), &written, nullptr);
        // The file was opened without sharing, so it must be closed before the form can read it.
        CloseHandle(h);
    }

  private:
    void Remove() { DeleteFileW(path_.c_str()); }
    std::wstring path_;
};

// The worked example of the template engine: four lines, each ended by CR LF.
constexpr char kExample[] =
    "http://host1/700/ABCDEF0123456789ABCD/movie01.rmvb/\r\n"
    "http://host2/800/0123456789ABCDEFABCD/clip02.avi\r\n"
    "qvod://900|FEDCBA9876543210FEDC|show03.rmvb|\r\n"
    "http://host3/1/2/3/\r\n";

class FrmAddTest : public ::testing::Test {
  protected:
    void SetUp() override {
        main_ = testing::HostMainWindow();
        ASSERT_NE(main_, nullptr);
        // The import form works on the main window's own list, so main_ must exist first and go
        // last; TearDown resets the two in the opposite order.
        add_ = std::make_unique<frmAdd>(main_->Hwnd(), main_->List());
        // Targets handed to the shell are collected in opened_, so a test can compare them and no
        // outside program starts.
        add_->SetShellOpener([this](const std::string& target) { opened_.push_back(target); });
        Pump();
    }
    void TearDown() override {
        add_.reset();
        main_.reset();
        Pump();
    }
    void Open() {
        add_->Show();
        Pump();
        ASSERT_NE(add_->Hwnd(), nullptr);
    }
    void Close() {
        // This ends the window only. The frmAdd object stays and can be shown again, which several
        // tests rely on.
        SendMessageW(add_->Hwnd(), WM_CLOSE, 0, 0);
        Pump();
    }
    // Presses a button as a click does; a box it opens is answered by answer.
    void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

    // Presses an import button and answers the result box, returning its
    // text ("" when none came).
    std::wstring ImportAndAnswer(HWND button, HWND* box = nullptr, HICON* icon = nullptr,
                                 HCURSOR* cursor = nullptr) {
        std::wstring message;
        // The click below does not return while the box is open, so the answer has to be set up
        // before it. The callback returns false as long as the box is not there and true once it
        // has been answered.
        InsideModal answer([&] {
            HWND b = FindDialog(L"提示");
            if (!b) return false;
            // 0xFFFF is the control id under which a standard message box keeps its text.
            message = TextOf(GetDlgItem(b, 0xFFFF));
            if (icon) *icon = BoxIcon(b);
            // Read while the box is still up, so the caller learns which cursor was showing at
            // that moment and not after the import.
            if (cursor) *cursor = GetCursor();
            if (box) *box = GetWindow(b, GW_OWNER);
            // Posted, not sent: the callback finishes first, and the box's own message loop then
            // takes the command and closes it.
            PostMessageW(b, WM_COMMAND, IDOK, 0);
            return true;
        });
        Click(button);
        Pump();
        return message;
    }
    // Opens path through 打开文件, answering the file dialog; look, if given,
    // sees the dialog first.
    bool ChooseFile(const std::string& path, std::function<void(HWND dialog)> look = nullptr) {
        // Stays false when no file dialog ever came, so a caller can tell that apart from a file
        // that had no effect.
        bool chosen = false;
        {
            InsideModal choose([&] {
                HWND dialog = FindDialog(L"请选择文件位置");
                if (!dialog) return false;
                if (look) look(dialog);
                // The file name box: cmb13 in the explorer dialog, edt1 in older ones.
                const std::wstring wide = Utf8ToWide(path);
                // SetDlgItemTextW returns zero when the dialog has no control with that id, which
                // makes the second id the fallback.
                if (!SetDlgItemTextW(dialog, 0x47c, wide.c_str()))
                    SetDlgItemTextW(dialog, 0x480, wide.c_str());
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                chosen = true;
                return true;
            });
            Click(add_->Command1());
        }
        Pump();
        return chosen;
    }
    // Reads the model in row order and not the list control, so callers compare the control's row
    // count separately. The strings are copies and outlast a later change of the list.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        const LinkList& model = main_->List().Model();
        for (std::size_t i = 0; i < model.Count(); ++i) names.emplace_back(model.Name(i));
        return names;
    }

    // Members are built in this order and before SetUp runs, so presets_ has removed any leftover
    // preinstall.dat before a window exists. They are destroyed in reverse, the folder last.
    testing::TempDir dir_;
    PresetFile presets_;
    std::unique_ptr<frmmain> main_;
    std::unique_ptr<frmAdd> add_;
    std::vector<std::string> opened_;
};

// The window is opened, measured, changed, closed and opened again on one frmAdd object. The
// second opening shows that the start values are set at each load and not just when the object is
// made.
TEST_F(FrmAddTest, OpensWithItsControlsPlacesAndStartValuesEveryTime) {
    Open();
    HWND w = add_->Hwnd();
    EXPECT_EQ(TextOf(w), L"智能导入");
    EXPECT_EQ(GetWindow(w, GW_OWNER), main_->Hwnd());
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    // None of the three bits may be set: the window has a caption but cannot be minimized,
    // maximized or resized by its border.
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    RECT client{};
    GetClientRect(w, &client);
    // The sizes are in twips, 15 to a pixel here: 10485 / 15 is 699 pixels across and 7320 / 15 is
    // 488 down.
    EXPECT_EQ(client.right, 10485 / 15);
    EXPECT_EQ(client.bottom, 7320 / 15);
    // Centred on the main window.
    RECT mine{}, owner{};
    GetWindowRect(w, &mine);
    GetWindowRect(main_->Hwnd(), &owner);
    // Left plus right is twice the middle, which keeps the sum in whole numbers. A difference of 1
    // is half a pixel, the rounding left when one width is odd and the other even.
    EXPECT_LE(std::abs((mine.left + mine.right) - (owner.left + owner.right)), 1);
    EXPECT_LE(std::abs((mine.top + mine.bottom) - (owner.top + owner.bottom)), 1);
    EXPECT_EQ(SendMessageW(w, WM_GETICON, ICON_BIG, 0),
              SendMessageW(main_->Hwnd(), WM_GETICON, ICON_BIG, 0));

    struct Control {
        HWND hwnd;
        HWND parent;
        const wchar_t* text;
        int x, y, w, h;  // twips, relative to the container; w = 0: sized to its text
    } controls[] = {
        {add_->Command1(), w, L"打开文件", 120, 120, 1215, 495},
        {add_->Command3(), w, L"导入软件", 1440, 120, 1215, 495},
        {add_->Command4(), w, L"全智能识别", 2760, 120, 1215, 495},
        {add_->Check1(), w, L"自动过滤非法结果", 4200, 240, 1815, 255},
        {add_->Command5(), w, L"帮助", 9120, 120, 1215, 495},
        {add_->Picture1(), w, L"", 120, 720, 10215, 735},
        {add_->Label1(), add_->Picture1(), L"过滤字符串", 120, 80, 0, 0},
        {add_->Combo1(), add_->Picture1(), L"qvod://[A]|[B]|[C]|", 120, 320, 9255, 300},
        {add_->Command2(), add_->Picture1(), L"预设", 9480, 320, 615, 300},
        {add_->Text1(), w, L"", 120, 1560, 10215, 5655},
    };
    for (const Control& c : controls) {
        ASSERT_NE(c.hwnd, nullptr) << c.text;
        EXPECT_EQ(GetParent(c.hwnd), c.parent) << c.text;
        EXPECT_EQ(TextOf(c.hwnd), c.text);
        const RECT r = PlaceIn(c.hwnd);
        // MulDiv rounds to the nearest pixel. Only 80 and 320 twips in the table do not divide
        // evenly, and become 5 and 21 pixels.
        EXPECT_EQ(r.left, MulDiv(c.x, 1, 15)) << c.text;
        EXPECT_EQ(r.top, MulDiv(c.y, 1, 15)) << c.text;
        // Only Label1 has a width of 0; its size depends on the font and is measured below.
        if (c.w) {
            EXPECT_EQ(r.right - r.left, MulDiv(c.w, 1, 15)) << c.text;
            EXPECT_EQ(r.bottom - r.top, MulDiv(c.h, 1, 15)) << c.text;
        }
    }
    // Label1 fits its text.
    HDC dc = GetDC(add_->Label1());
    // A fresh device context holds the system font, so the label's own font is selected before
    // measuring; otherwise the extent would belong to other letters. The old font goes back before
    // the context is released.
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(add_->Label1(), WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, L"过滤字符串", 5, &size);
    SelectObject(dc, old);
    ReleaseDC(add_->Label1(), dc);
    const RECT label = PlaceIn(add_->Label1());
    EXPECT_EQ(label.right - label.left, size.cx);
    EXPECT_EQ(label.bottom - label.top, size.cy);

    // The template box lists the three built-in templates, the third shown.
    ASSERT_EQ(SendMessageW(add_->Combo1(), CB_GETCOUNT, 0, 0), 3);
    const wchar_t* templates[] = {L"http://[*]/[A]/[B]/[C]/", L"http://[*]/[A]/[B]/[C][CL]",
                                  L"qvod://[A]|[B]|[C]|"};
    for (int i = 0; i < 3; ++i) {
        // CB_GETLBTEXT takes no buffer length, so the buffer must hold the longest item. The
        // longest template has 26 characters and needs 27 with its end mark.
        wchar_t item[64] = {};
        SendMessageW(add_->Combo1(), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        EXPECT_STREQ(item, templates[i]);
    }
    EXPECT_EQ(SendMessageW(add_->Check1(), BM_GETCHECK, 0, 0), BST_CHECKED);

    // Nothing set here survives a closing.
    SetWindowTextW(add_->Combo1(), L"http://[A]");
    SendMessageW(add_->Check1(), BM_SETCHECK, BST_UNCHECKED, 0);
    SetWindowTextW(add_->Text1(), L"some text");
    Close();
    EXPECT_EQ(add_->Hwnd(), nullptr);
    // Closing the owned window must leave its owner open.
    EXPECT_TRUE(IsWindow(main_->Hwnd()));
    Open();
    EXPECT_EQ(TextOf(add_->Combo1()), L"qvod://[A]|[B]|[C]|");
    EXPECT_EQ(SendMessageW(add_->Check1(), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(TextOf(add_->Text1()), L"");
}

// All cases run one after another in the same open window, so each sets the text, the template and
// the check anew. The expected names also give the expected count, which is compared in the
// message, the model, the control and the column header.
TEST_F(FrmAddTest, ImportsEmptyTheListConvertAndReportTheCount) {
    const std::string example = kExample;
    struct Case {
        const char* what;
        UINT button;  // IDC_ADD_COMMAND3 or IDC_ADD_COMMAND4
        std::string text;
        const wchar_t* templ;
        // With the check off, the first template also yields odd names. After clip02.avi the next
        // slash comes only in the following line, so the name runs on over the line end to
        // "qvod:"; the last line gives "3". With the check on, both are dropped and movie01.rmvb
        // is left.
        bool filter;
        // In row order. The case with a link found twice adds a qvod line holding the same number,
        // code and name as the first http line, and still expects three rows.
        std::vector<std::string> names;
    } cases[] = {
        {"first template, filtered",
         IDC_ADD_COMMAND3,
         example,
         L"http://[*]/[A]/[B]/[C]/",
         true,
         {"movie01.rmvb"}},
        {"first template, no filter",
         IDC_ADD_COMMAND3,
         example,
         L"http://[*]/[A]/[B]/[C]/",
         false,
         {"movie01.rmvb", "clip02.avi\r\nqvod:", "3"}},
        {"second template, filtered",
         IDC_ADD_COMMAND3,
         example,
         L"http://[*]/[A]/[B]/[C][CL]",
         true,
         {"clip02.avi"}},
        {"typed third template",
         IDC_ADD_COMMAND3,
         example,
         L"qvod://[A]|[B]|[C]|",
         false,
         {"show03.rmvb"}},
        {"Chinese name",
         IDC_ADD_COMMAND3,
         "qvod://1|ABCDEFGHIJ|电影.rmvb|",
         L"qvod://[A]|[B]|[C]|",
         true,
         {"电影.rmvb"}},
        // Bare line feeds stay as they are in the text box: no CR LF, no link.
        {"bare line feeds",
         IDC_ADD_COMMAND3,
         "http://h/1/ABCDEFGHIJ/a.avi\nhttp://h/2/ABCDEFGHIJ/b.avi\n",
         L"http://[*]/[A]/[B]/[C][CL]",
         true,
         {}},
        {"empty text", IDC_ADD_COMMAND3, "", L"qvod://[A]|[B]|[C]|", true, {}},
        {"full recognition ignores the box and the check",
         IDC_ADD_COMMAND4,
         example,
         L"[X]",
         false,
         {"movie01.rmvb", "clip02.avi", "show03.rmvb"}},
        {"full recognition lists a link found twice once",
         IDC_ADD_COMMAND4,
         example + "qvod://700|ABCDEF0123456789ABCD|movie01.rmvb|\r\n",
         L"",
         false,
         {"movie01.rmvb", "clip02.avi", "show03.rmvb"}},
        {"full recognition of an empty text",
         IDC_ADD_COMMAND4,
         "",
         L"qvod://[A]|[B]|[C]|",
         true,
         {}},
    };
    Open();
    for (const Case& c : cases) {
        // Rows from before are gone afterwards, whatever the import finds.
        main_->List().AddLinkEntry("old", "qvod://1|2|old|", {});
        main_->List().Sync();
        SetWindowTextW(add_->Text1(), Utf8ToWide(c.text).c_str());
        SetWindowTextW(add_->Combo1(), c.templ);
        SendMessageW(add_->Check1(), BM_SETCHECK, c.filter ? BST_CHECKED : BST_UNCHECKED, 0);
        // These stay null when no box comes. The cursor check alone would then pass, so it is the
        // message and the owner that show a box was there.
        HWND owner = nullptr;
        HICON icon = nullptr;
        HCURSOR cursor = nullptr;
        const std::wstring message =
            ImportAndAnswer(GetDlgItem(add_->Hwnd(), c.button), &owner, &icon, &cursor);
        // The count is part of the text even when it is zero: an empty text also brings the box,
        // with 【0】.
        EXPECT_EQ(message, L"分析完成！已经载入主界面列表！识别【" +
                               std::to_wstring(c.names.size()) + L"】条地址。")
            << c.what;
        EXPECT_EQ(owner, add_->Hwnd()) << c.what;
        // System icons are shared, so loading one again gives the same handle and the handles can
        // be compared directly. The same holds for the system cursors below.
        EXPECT_EQ(icon, LoadIconW(nullptr, IDI_EXCLAMATION)) << c.what;
        EXPECT_EQ(Names(), c.names) << c.what;
        // The model and the control are separate, so both are checked: the names above come from
        // the model, this count from the window.
        EXPECT_EQ(ListView_GetItemCount(main_->List().Hwnd()), static_cast<int>(c.names.size()))
            << c.what;
        EXPECT_EQ(HeaderText(main_->List().Hwnd()),
                  L"名称(" + std::to_wstring(c.names.size()) + L")")
            << c.what;
        // The key is the link itself.
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(main_->List().Model().Key(i), main_->List().Model().Address(i)) << c.what;
        // The wait cursor was gone before the box came.
        EXPECT_NE(cursor, LoadCursorW(nullptr, IDC_WAIT)) << c.what;
        // Checked again after the box has closed, in case the wait cursor came back with the
        // return from it.
        EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_WAIT)) << c.what;
        // The window stays open with its text.
        EXPECT_TRUE(IsWindowVisible(add_->Hwnd())) << c.what;
        EXPECT_EQ(TextOf(add_->Text1()), Utf8ToWide(c.text)) << c.what;
    }
}

// A known cursor is set first, so there is a definite one to come back to. The inner block ends
// the object's life, and the restoring is seen right after it.
TEST_F(FrmAddTest, WaitCursorShowsWhileItLivesAndPutsTheOldOneBack) {
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    SetCursor(arrow);
    {
        WaitCursor wait;
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    }
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(FrmAddTest, OpenFileReplacesTheTextWithTheDecodedFile) {
    struct Case {
        const char* what;
        // The UTF-16 case gives its length, 6: two bytes of mark and two for each character. The
        // low byte comes first, so 35 75 reads as U+7535, which is 电.
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"ANSI (GBK)", "\xb5\xe7\xd3\xb0 qvod://1|2|\xb5\xe7.avi|\r\n",
         L"电影 qvod://1|2|电.avi|\r\n"},
        {"UTF-8 without a mark", "电影\r\nline", L"电影\r\nline"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF电影", L"电影"},
        {"UTF-16 with a mark", std::string("\xFF\xFE\x35\x75\x71\x5F", 6), L"电影"},
        {"empty file", "", L""},
    };
    Open();
    // The filters are the same for each file, so only the first dialog is looked at. The check
    // after the loop fails if that look never took place.
    bool filterChecked = false;
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = dir_.Write("page" + std::to_string(index++) + ".htm", c.bytes);
        // Old text is put in first, so that the empty file has something to clear; a load that did
        // nothing would leave it standing.
        SetWindowTextW(add_->Text1(), L"text from before");
        const bool chosen = ChooseFile(path, [&](HWND dialog) {
            if (filterChecked) return;
            // The three filters, in order.
            HWND types = GetDlgItem(dialog, 0x470);  // cmb1
            const wchar_t* expected[] = {L"所有支持的文件(*.txt;*.htm;*.html)", L"文本文件(*.txt)",
                                         L"网页文件(*.htm;*.html)"};
            EXPECT_EQ(SendMessageW(types, CB_GETCOUNT, 0, 0), 3);
            for (int i = 0; i < 3; ++i) {
                wchar_t item[64] = {};
                SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
                EXPECT_STREQ(item, expected[i]);
            }
            EXPECT_EQ(GetWindow(dialog, GW_OWNER), add_->Hwnd());
            filterChecked = true;
        });
        EXPECT_TRUE(chosen) << c.what;
        EXPECT_EQ(TextOf(add_->Text1()), c.text) << c.what;
    }
    EXPECT_TRUE(filterChecked);

    // A cancelled choice changes nothing.
    SetWindowTextW(add_->Text1(), L"kept");
    {
        // Here the dialog is answered with Cancel, so ChooseFile, which always confirms, cannot be
        // used.
        InsideModal cancel([&] {
            HWND dialog = FindDialog(L"请选择文件位置");
            if (!dialog) return false;
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        Click(add_->Command1());
    }
    Pump();
    EXPECT_EQ(TextOf(add_->Text1()), L"kept");
}

// An opened file's text is kept for the imports; whatever changes the box
// afterwards must still be what they read.
TEST_F(FrmAddTest, ImportsReadWhatTheTextBoxHoldsAfterAFileWasOpened) {
    std::string renamed = kExample;
    // Seven characters replace seven, so the changed text is exactly as long as the opened one. A
    // comparison of lengths alone would miss it and import movie01 from the kept text.
    renamed.replace(renamed.find("movie01"), 7, "movie09");
    const std::string typed = "qvod://5|ABCDEFGHIJ|typed.avi|";
    struct Case {
        const char* what;
        // The NUL case passes its length, or the string would stop at the NUL: 26 characters, the
        // NUL and 26 more make 53. The box shows just the first link, so b.avi must not be
        // imported although the file holds it.
        std::string file;
        std::function<void(HWND text)> change;
        std::vector<std::string> names;
    } cases[] = {
        {"as opened", kExample, [](HWND) {}, {"movie01.rmvb", "clip02.avi", "show03.rmvb"}},
        {"replaced by another program",
         kExample,
         [](HWND text) { SetWindowTextW(text, L"qvod://1|ABCDEFGHIJ|other.avi|\r\n"); },
         {"other.avi"}},
        {"replaced by a text of the same length",
         kExample,
         [&](HWND text) { SetWindowTextW(text, Utf8ToWide(renamed).c_str()); },
         {"movie09.rmvb", "clip02.avi", "show03.rmvb"}},
        {"typed at the end",
         kExample,
         [&](HWND text) {
             // Equal start and end put the caret behind the last character with nothing selected.
             // The characters then arrive as keystrokes would, which changes the box without
             // replacing its text as a whole.
             const int end = GetWindowTextLengthW(text);
             SendMessageW(text, EM_SETSEL, end, end);
             for (char ch : typed) SendMessageW(text, WM_CHAR, static_cast<WPARAM>(ch), 0);
         },
         {"movie01.rmvb", "clip02.avi", "show03.rmvb", "typed.avi"}},
        {"the box ends at a NUL",
         std::string("qvod://1|ABCDEFGHIJ|a.avi|\0qvod://2|ABCDEFGHIJ|b.avi|", 53),
         [](HWND) {},
         {"a.avi"}},
    };
    Open();
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = dir_.Write("kept" + std::to_string(index++) + ".htm", c.file);
        // Without a chosen file the box would still hold the last case's text, so the test stops
        // here.
        ASSERT_TRUE(ChooseFile(path)) << c.what;
        c.change(add_->Text1());
        ImportAndAnswer(add_->Command4());
        EXPECT_EQ(Names(), c.names) << c.what;
        // The template button reads the same text.
        SetWindowTextW(add_->Combo1(), L"qvod://[A]|[B]|[C]|");
        ImportAndAnswer(add_->Command3());
        // The qvod template does not find the http lines, so their names are taken out of the
        // expected list. For the file as opened, three names shrink to show03.rmvb; for other.avi
        // nothing is taken out.
        std::vector<std::string> qvodOnly;
        for (const std::string& name : c.names)
            if (name != "movie01.rmvb" && name != "movie09.rmvb" && name != "clip02.avi")
                qvodOnly.push_back(name);
        EXPECT_EQ(Names(), qvodOnly) << c.what;
    }
}

TEST_F(FrmAddTest, PresetMenuFollowsPreinstallDatAndChoosingSetsTheTemplateBox) {
    const std::vector<std::string> builtIns = {"常见http地址", "每行一个http地址,结尾无斜杠号",
                                               "正规qvod地址"};
    // Matches builtIns item by item: the caption is what the menu shows, the tag is the template
    // that choosing it puts into the box.
    const std::vector<std::string> builtInTags = {
        "http://[*]/[A]/[B]/[C]/", "http://[*]/[A]/[B]/[C][CL]", "qvod://[A]|[B]|[C]|"};
    // The first list is taken by value, so builtIns and builtInTags stay as they are for the other
    // cases.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        std::optional<std::string> file;  // preinstall.dat, in the ANSI code page; none: no file
        // A caption of "-" means a separator. In the last case presets 0, 1 and 3 are in the file:
        // number 2 is missing, so 3 is not reached, and 1 has no command and gets an empty tag.
        // With the three built-ins that makes five items.
        std::vector<std::string> captions;
        std::vector<std::string> tags;
    } cases[] = {
        {"no file: the built-ins", std::nullopt, builtIns, builtInTags},
        {"built-ins hidden, no user preset: the separator alone",
         "[Setting]\r\nunloadpreinstall=1\r\n",
         {"-"},
         {""}},
        {"built-ins hidden: user preset 0 takes item 0",
         "[Setting]\r\nunloadpreinstall=1\r\n[preinstall]\r\n0=\xb5\xe7\xd3\xb0\xd5\xbe\r\n0cmd="
         "http://[*]/[A]/[B]/[C].rmvb\r\n",
         {"电影站"},
         {"http://[*]/[A]/[B]/[C].rmvb"}},
        {"user presets after the built-ins, up to the first gap",
         "[Setting]\r\nunloadpreinstall=0\r\n[preinstall]\r\n0=a\r\n0cmd=qvod://"
         "[A]|[B]|[C]|\r\n1=b\r\n3=d\r\n3cmd=x\r\n",
         join(builtIns, {"a", "b"}), join(builtInTags, {"qvod://[A]|[B]|[C]|", ""})},
    };
    // One window object throughout: every opening reads the file afresh.
    for (const Case& c : cases) {
        // Written before Open, because the presets are read while the window loads.
        presets_.Write(c.file);
        Open();
        HMENU menu = add_->PresetMenu();
        ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(c.captions.size())) << c.what;
        // Both lengths are asserted first, as the loop uses one index for the menu, Menuys() and
        // the expected lists.
        ASSERT_EQ(add_->Menuys().size(), c.captions.size()) << c.what;
        for (std::size_t i = 0; i < c.captions.size(); ++i) {
            // The first member is the structure's size, which Windows requires; the others start
            // at zero. TRUE in the call below makes i a position and not a command id.
            MENUITEMINFOW info{sizeof info};
            wchar_t text[128] = {};
            info.fMask = MIIM_FTYPE | MIIM_STRING;
            info.dwTypeData = text;
            info.cch = 128;
            ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
            const bool separator = c.captions[i] == "-";
            EXPECT_EQ((info.fType & MFT_SEPARATOR) != 0, separator) << c.what << " item " << i;
            // A separator has no text in the menu itself; its "-" is checked in Menuys() only.
            if (!separator) {
                EXPECT_EQ(std::wstring(text), Utf8ToWide(c.captions[i])) << c.what << " item " << i;
            }
            EXPECT_EQ(add_->Menuys()[i].caption, c.captions[i]) << c.what;
            EXPECT_EQ(add_->Menuys()[i].tag, c.tags[i]) << c.what;

            // Choosing the item puts its template into the box and does
            // nothing else; a separator cannot be chosen.
            main_->List().ClearLinkList();
            main_->List().AddLinkEntry("keep", "qvod://1|2|keep|", {});
            main_->List().Sync();
            SetWindowTextW(add_->Combo1(), L"typed");
            SetWindowTextW(add_->Text1(), L"source");
            // This is the message a menu that reports by position sends: the item's index and the
            // menu's handle. Sending it directly tests the choice for every item without opening
            // the menu.
            SendMessageW(add_->Hwnd(), WM_MENUCOMMAND, i, reinterpret_cast<LPARAM>(menu));
            Pump();
            // A separator leaves "typed" standing, while a preset with an empty tag, such as b in
            // the last case, does empty the box.
            EXPECT_EQ(TextOf(add_->Combo1()), separator ? L"typed" : Utf8ToWide(c.tags[i]))
                << c.what << " item " << i;
            EXPECT_EQ(TextOf(add_->Text1()), L"source") << c.what;
            // The one row is still there, so choosing a preset did not start an import, which
            // would have cleared the list.
            EXPECT_EQ(main_->List().Model().Count(), 1u) << c.what;
        }
        // The next case needs a new load to see its own file.
        Close();
    }
}

TEST_F(FrmAddTest, PresetButtonPopsUpTheMenuWhoseChoiceReachesTheTemplateBox) {
    Open();
    SetWindowTextW(add_->Combo1(), L"typed");
    bool shown = false;
    {
        // Inside the menu's own loop: the first item, then Enter.
        InsideModal choose([&] {
            // #32768 is the window class Windows gives to popup menus. The menu may not be up yet
            // at the first look, so the callback returns false until it is visible.
            HWND popup = FindWindowW(L"#32768", nullptr);
            if (!popup || !IsWindowVisible(popup)) return false;
            shown = true;
            // No item is marked when the menu opens, so Down marks the first and Enter chooses it.
            // The keys are posted because the menu's own loop has to take them from the queue.
            PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
            PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
            return true;
        });
        Click(add_->Command2());
        Pump();
    }
    // Tells a menu that never came up from one whose choice did not reach the box.
    EXPECT_TRUE(shown);
    EXPECT_EQ(TextOf(add_->Combo1()), L"http://[*]/[A]/[B]/[C]/");
}

TEST_F(FrmAddTest, HelpHandsTheHelpFileToTheShellWithoutAMessage) {
    Open();
    bool boxShown = false;
    {
        // The callback never returns true, so it goes on watching during the whole click. A box
        // that does come is noted and answered, or the click would not return.
        InsideModal watch([&] {
            for (const wchar_t* caption : {L"提示", L"Tesmora", L"智能导入"}) {
                if (HWND box = FindDialog(caption)) {
                    boxShown = true;
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                }
            }
            return false;
        });
        Click(add_->Command5());
        Pump();
    }
    // Comparing the whole list also shows that the shell was asked exactly once.
    EXPECT_EQ(opened_, std::vector<std::string>{ApplicationFolder() + "\\help.chm"});
    EXPECT_FALSE(boxShown);
    EXPECT_TRUE(IsWindowVisible(add_->Hwnd()));
}

// A page or a text too large for the memory left (a 32-bit process) ends the
// step with the one out-of-memory message: the text box and the main list
// stay as they were, or, when the conversion itself runs out, the list keeps
// the links found so far, shown with their count; the window goes on working.
TEST_F(FrmAddTest, MemoryRunningOutEndsTheStepWithTheListAsItWas) {
    // The page's links take more than the list's first megabyte of text, so
    // that with 2 MB left its conversion runs out part-way, on 32 bits as on
    // 64; the other rooms are each below what their step must copy.
    constexpr int kLinks = 25000;
    std::string links;
    for (int i = 0; i < kLinks; ++i)
        links += "qvod://" + std::to_string(i) + "|ABCDEFGHIJ|n" + std::to_string(i) + ".avi|\r\n";
    const std::string bigPage = dir_.Write("big.htm", links);
    const std::wstring typed(3u << 18, L'x');
    const std::wstring before = L"text from before";
    enum class Source { Chosen, Typed, Opened };
    const struct {
        const char* what;
        Source source;
        std::size_t room;  // bytes left to allocate
        HWND (frmAdd::*button)() const;
        bool partial;  // the conversion itself runs out: some links stay
    } cases[] = {
        {"打开文件 of a page larger than the memory left", Source::Chosen, 1u << 19,
         &frmAdd::Command1, false},
        {"导入软件 of a typed text too large to copy", Source::Typed, 2u << 19, &frmAdd::Command3,
         false},
        {"全智能识别 of a typed text too large to copy", Source::Typed, 2u << 19, &frmAdd::Command4,
         false},
        {"全智能识别 running out part-way", Source::Opened, 2u << 20, &frmAdd::Command4, true},
        {"导入软件 running out part-way", Source::Opened, 2u << 20, &frmAdd::Command3, true},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        main_->List().ClearLinkList();
        main_->List().AddLinkEntry("kept1", "qvod://1|ABCDEFGHIJ|kept1|", {});
        main_->List().AddLinkEntry("kept2", "qvod://2|ABCDEFGHIJ|kept2|", {});
        main_->List().Sync();
        if (c.source == Source::Opened)
            add_->LoadFile(bigPage);
        else
            SetWindowTextW(add_->Text1(),
                           c.source == Source::Typed ? typed.c_str() : before.c_str());
        const int textLength = GetWindowTextLengthW(add_->Text1());
        std::vector<std::wstring> errors, results;
        {
            InsideModal answer([&] {
                if (HWND dialog = FindDialog(L"请选择文件位置")) {
                    const std::wstring wide = Utf8ToWide(bigPage);
                    if (!SetDlgItemTextW(dialog, 0x47c, wide.c_str()))
                        SetDlgItemTextW(dialog, 0x480, wide.c_str());
                    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                }
                const std::pair<const wchar_t*, std::vector<std::wstring>*> boxes[] = {
                    {L"Tesmora", &errors}, {L"提示", &results}};
                for (const auto& [title, texts] : boxes) {
                    if (HWND box = FindDialog(title)) {
                        // Told: the memory is back for the test's own steps.
                        g_limit = SIZE_MAX;
                        texts->push_back(TextOf(GetDlgItem(box, 0xFFFF)));
                        PostMessageW(box, WM_COMMAND, IDOK, 0);
                        // Closed before the next tick looks again.
                        for (int i = 0; i < 100 && IsWindowVisible(box); ++i) {
                            MSG msg;
                            while (PeekMessageW(&msg, box, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
                        }
                    }
                }
                return false;
            });
            g_limit = g_inUse.load() + c.room;
            Click((add_.get()->*c.button)());
            g_limit = SIZE_MAX;
            Pump();
        }
        EXPECT_EQ(errors, std::vector<std::wstring>{kOutOfMemoryText});
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(GetWindowTextLengthW(add_->Text1()), textLength);
        const LinkList& model = main_->List().Model();
        const std::size_t rows = model.Count();
        HWND list = main_->List().Hwnd();
        EXPECT_EQ(static_cast<std::size_t>(ListView_GetItemCount(list)), rows);
        EXPECT_EQ(HeaderText(list), L"名称(" + std::to_wstring(rows) + L")");
        if (c.partial) {
            EXPECT_GT(rows, 0u);
            EXPECT_LT(rows, static_cast<std::size_t>(kLinks));
            for (std::size_t i = 0; i < rows; i += rows / 50 + 1)
                EXPECT_EQ(model.Name(i), std::string("n").append(std::to_string(i)).append(".avi"));
        } else {
            EXPECT_EQ(Names(), (std::vector<std::string>{"kept1", "kept2"}));
        }
        EXPECT_TRUE(IsWindowEnabled(add_->Hwnd()));
    }
    // With the memory back, the same page imports whole.
    add_->LoadFile(bigPage);
    EXPECT_EQ(ImportAndAnswer(add_->Command4()),
              L"分析完成！已经载入主界面列表！识别【" + std::to_wstring(kLinks) + L"】条地址。");
}

// This goes through the main window's menu and so through the import form behind it; the fixture's
// add_ is never shown. The window is therefore found by its caption and its controls by their ids.
TEST_F(FrmAddTest, MainMenuEntryShowsOneOwnedWindowThatClosesWithTheMainWindow) {
    main_->List().AddLinkEntry("keep", "qvod://1|2|keep|", {});
    main_->List().Sync();
    SendMessageW(main_->Hwnd(), WM_COMMAND, IDM_SMART_IMPORT, 0);
    Pump();
    std::vector<HWND> shown = WindowsCaptioned(kSmartImportCaption);
    ASSERT_EQ(shown.size(), 1u);
    HWND first = shown[0];
    EXPECT_EQ(GetWindow(first, GW_OWNER), main_->Hwnd());
    // Opening changes nothing in the list.
    EXPECT_EQ(main_->List().Model().Count(), 1u);
    // Chosen again while open: the same window.
    SetWindowTextW(GetDlgItem(first, IDC_ADD_TEXT1), L"typed");
    SendMessageW(main_->Hwnd(), WM_COMMAND, IDM_SMART_IMPORT, 0);
    Pump();
    // Comparing the lists checks two things at once: there is still one window, and it is the same
    // one. The typed text below shows that it was not loaded again.
    EXPECT_EQ(WindowsCaptioned(kSmartImportCaption), std::vector<HWND>{first});
    EXPECT_EQ(TextOf(GetDlgItem(first, IDC_ADD_TEXT1)), L"typed");
    // Closed and chosen again: a fresh load.
    SendMessageW(first, WM_CLOSE, 0, 0);
    Pump();
    // The handle value could be used again by a new window, so the closing is checked by caption
    // before the next one opens.
    EXPECT_TRUE(WindowsCaptioned(kSmartImportCaption).empty());
    SendMessageW(main_->Hwnd(), WM_COMMAND, IDM_SMART_IMPORT, 0);
    Pump();
    shown = WindowsCaptioned(kSmartImportCaption);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(TextOf(GetDlgItem(shown[0], IDC_ADD_TEXT1)), L"");
    // Its buttons reach the main window's list.
    SetWindowTextW(GetDlgItem(shown[0], IDC_ADD_TEXT1), L"qvod://5|ABCDEFGHIJ|x.avi|");
    // The helper finds the result box by its title, so it also serves a window that is not add_'s.
    EXPECT_EQ(ImportAndAnswer(GetDlgItem(shown[0], IDC_ADD_COMMAND4)),
              L"分析完成！已经载入主界面列表！识别【1】条地址。");
    EXPECT_EQ(Names(), std::vector<std::string>{"x.avi"});
    // The main window's end closes it.
    SendMessageW(main_->Hwnd(), WM_CLOSE, 0, 0);
    Pump();
    // An owned window is destroyed along with its owner. main_ itself is still there as an object
    // and is reset in TearDown.
    EXPECT_FALSE(IsWindow(shown[0]));
}

}  // namespace
}  // namespace tesmora
