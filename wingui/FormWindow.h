// The base of the tool's top-level windows: one C++ object per window,
// attached at WM_NCCREATE, every message forwarded to HandleMessage. All forms
// share one window class whose name the skin engine takes for a form.
#pragma once

#include <windows.h>

#include <string>

namespace tesmora {

inline constexpr wchar_t kFormClassName[] = L"ThunderRT6FormDC";
// The forms' check boxes and option buttons: the system's button under names
// of their own, which the skin takes for a check box and an option button
// (a plain "Button", such as a system dialog's, it leaves as it is).
inline constexpr wchar_t kCheckBoxClassName[] = L"TesmoraCheckBox";
inline constexpr wchar_t kOptionButtonClassName[] = L"TesmoraOptionButton";

class FormWindow {
  public:
    FormWindow() = default;
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;
    virtual ~FormWindow();

    HWND Hwnd() const { return hwnd_; }
    // The window's keyboard shortcuts, translated by TranslateFormKeys before
    // the dialog keys; none unless the form has some.
    virtual HACCEL Accelerators() const { return nullptr; }

  protected:
    // Creates the window with the given client size in pixels (below its
    // menu bar, when it has one); x and y are the outer top-left corner, or
    // CW_USEDEFAULT to centre on the screen.
    bool CreateForm(const wchar_t* caption, DWORD style, DWORD exStyle, int clientWidth,
                    int clientHeight, HWND owner, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT,
                    HMENU menu = nullptr);
    // The same, centred on owner (on the screen when there is none).
    bool CreateFormOnOwner(const wchar_t* caption, DWORD style, DWORD exStyle, int clientWidth,
                           int clientHeight, HWND owner);
    // WM_CTLCOLORSTATIC's answer for a label lying transparently on the
    // form's colour, in the system's text colour.
    static LRESULT TransparentLabel(WPARAM dc);
    virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) = 0;
    // For a form's destructor: destroys the window if it is still open,
    // without routing its last messages to the object being destroyed; true
    // when there was one, whose OnDestroyed has then not run.
    bool DestroyStillOpen();
    // After WM_NCDESTROY: the object outlives its window.
    virtual void OnDestroyed() {}
    // After a handler of this window, or of a window it owns, ended with an
    // exception: puts right what the handler may have left half-done (a
    // list not showing its rows, controls left disabled), so the window
    // stays usable. Runs before the user is told.
    virtual void AfterFailedHandler() {}

    HWND hwnd_ = nullptr;

  private:
    static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // The control that had the keyboard focus when the window last lost
    // activation; it gets the focus back when the window is active again.
    HWND lastFocus_ = nullptr;
    static void HandlerFailed(HWND hwnd, FormWindow* self) noexcept;
};

// What the user is told when a handler ended with an exception: one message
// box titled "Tesmora", saying what went wrong and that the window can go on
// being used.
inline constexpr wchar_t kOutOfMemoryText[] =
    L"内存不足，刚才的操作没有完成。\n\n窗口可以继续使用；已经载入的内容保持不变。";
inline constexpr wchar_t kUnexpectedErrorText[] =
    L"发生了意外错误，刚才的操作没有完成。\n\n窗口可以继续使用；已经载入的内容保持不变。";

// The keyboard of the tool's windows, as a dialog box has it: Tab and
// Shift+Tab move through the controls that are tab stops, Enter presses the
// push button that has the focus, Esc is Cancel (the About window closes on
// it). Every message loop of the program hands its messages here first; true
// means the message was handled and must not be dispatched again.
bool TranslateFormKeys(MSG& msg);

// The screen's resolution in dots per inch along LOGPIXELSX or LOGPIXELSY
// (96 where no screen can be asked): the system's, the same for the whole
// run, so asked once.
int ScreenDpi(int axis);

// Twips to pixels at the screen's resolution (15 twips a pixel at 96 dpi).
int TwipsToPixelsX(int twips);
int TwipsToPixelsY(int twips);
int PixelsToTwipsX(int pixels);
int PixelsToTwipsY(int pixels);

// A visible child control of parent placed in twips, in font.
HWND CreateFormControl(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style,
                       DWORD exStyle, int x, int y, int w, int h, UINT id, HFONT font);

// A form's check box (BS_AUTOCHECKBOX) and option button
// (BS_AUTORADIOBUTTON) of the classes above, placed in twips like
// CreateFormControl; style adds to the type (WS_TABSTOP, WS_GROUP for the
// first option of a group, WS_DISABLED), and a button type in it is ignored.
// Null when the classes cannot be registered or the window made.
HWND CreateFormCheckBox(HWND parent, const wchar_t* text, DWORD style, int x, int y, int w, int h,
                        UINT id, HFONT font);
HWND CreateFormOptionButton(HWND parent, const wchar_t* text, DWORD style, int x, int y, int w,
                            int h, UINT id, HFONT font);

// 宋体 in the GB2312 character set at a size in hundredths of a point
// (975 for 9.75 points), as the forms' labels and the list use it. The
// caller deletes it.
HFONT CreateSongFont(int hundredthsOfPoint, int weight = FW_NORMAL, bool underline = false);

// The size of one line of text in the font, as the window's client area
// measures it (a label is made to fit it); 0 x 0 when the window has no
// device context to lend.
SIZE MeasureText(HWND hwnd, HFONT font, const std::wstring& text);

}  // namespace tesmora
