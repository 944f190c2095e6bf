// Helpers for the Windows tests: scratch files and the build's programs.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>
#include <gtest/gtest.h>
#include <ole2.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "keep/KeptFormat.h"
#include "list/LinkList.h"
#include "platform/Win32Text.h"

namespace tesmora::testing {

// A fresh folder under the temporary folder, removed with its files.
class TempDir {
  public:
    TempDir() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path_ = WideToUtf8(base) + "tesmora-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(counter_++);
        CreateDirectoryW(Utf8ToWide(path_).c_str(), nullptr);
    }
    ~TempDir() {
        for (const auto& f : files_) DeleteFileW(Utf8ToWide(f).c_str());
        RemoveDirectoryW(Utf8ToWide(path_).c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string p = path_ + "\\" + name;
        HANDLE h = CreateFileW(Utf8ToWide(p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (h != INVALID_HANDLE_VALUE) {
            WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            CloseHandle(h);
        }
        files_.push_back(p);
        return p;
    }
    const std::string& Path() const { return path_; }

  private:
    static inline int counter_ = 0;
    std::string path_;
    std::vector<std::string> files_;
};

// The folder of the build (two levels above this test program).
inline std::wstring BuildDir() {
    wchar_t path[MAX_PATH * 2];
    GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    std::wstring p(path);
    for (int i = 0; i < 3; ++i) p.resize(p.find_last_of(L'\\'));
    return p;
}

// Handles every pending message of this thread (of one window only, when
// given).
inline void Pump(HWND only = nullptr) {
    MSG msg;
    while (PeekMessageW(&msg, only, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The one pump-and-wait of the tests: handles messages (with pump, Pump by
// default) until done says yes or ms milliseconds have passed, and returns
// done's last answer. Between passes it sleeps in MsgWaitForMultipleObjects,
// woken by the next message or after 10 ms at most, so a condition that no
// message of this thread announces (another process, a timer of the system)
// is looked at again soon.
inline bool PumpUntil(
    const std::function<bool()>& done, DWORD ms,
    const std::function<void()>& pump = [] { Pump(); }) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        pump();
        if (done()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return false;
        const DWORD left = static_cast<DWORD>(end - now);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, left < 10 ? left : 10, QS_ALLINPUT);
    }
}

// Handles what arrives for ms milliseconds (fades running out, paints
// settling), then what is left.
inline void PumpFor(
    DWORD ms, const std::function<void()>& pump = [] { Pump(); }) {
    PumpUntil([] { return false; }, ms, pump);
    pump();
}

// Runs action once from inside whatever modal loop the window is in (a
// message box, a menu, a file dialog): thread timers are dispatched there.
class InsideModal {
  public:
    explicit InsideModal(std::function<bool()> action, UINT intervalMs = 100) {
        current_ = this;
        action_ = std::move(action);
        timer_ = SetTimer(nullptr, 0, intervalMs, Tick);
    }
    ~InsideModal() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    bool Done() const { return done_; }

  private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (current_ && !current_->done_ && ++current_->ticks_ < 100)
            current_->done_ = current_->action_();
    }
    static inline InsideModal* current_ = nullptr;
    std::function<bool()> action_;
    UINT_PTR timer_ = 0;
    int ticks_ = 0;
    bool done_ = false;
};

namespace detail {
// The system calls an enumeration back with its own convention (stdcall on
// 32-bit x86), which a lambda does not convert to; this function has it and
// hands each window on to the lambda behind lp.
template <typename F>
BOOL CALLBACK EnumWindowsThunk(HWND w, LPARAM lp) {
    return (*reinterpret_cast<F*>(lp))(w) ? TRUE : FALSE;
}
}  // namespace detail

// f(HWND) for each top-level window of this thread, each top-level window of
// the desktop, or each descendant of parent, until f returns false.
template <typename F>
void ForEachThreadWindow(F f) {
    EnumThreadWindows(GetCurrentThreadId(), detail::EnumWindowsThunk<F>,
                      reinterpret_cast<LPARAM>(&f));
}
template <typename F>
void ForEachTopWindow(F f) {
    EnumWindows(detail::EnumWindowsThunk<F>, reinterpret_cast<LPARAM>(&f));
}
template <typename F>
void ForEachChildWindow(HWND parent, F f) {
    EnumChildWindows(parent, detail::EnumWindowsThunk<F>, reinterpret_cast<LPARAM>(&f));
}

// Presses and releases a key through the system's input queue, as a user
// would: whatever message loop runs next (a dialog's own included) handles
// it.
inline void TypeKey(WORD vk) {
    INPUT keys[2] = {};
    for (INPUT& in : keys) {
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

// A key pressed with others held down (Ctrl, Alt, Shift) and all released
// again, through the system's input queue as TypeKey.
inline void TypeChord(std::initializer_list<WORD> held, WORD key) {
    std::vector<INPUT> inputs;
    auto add = [&](WORD k, bool up) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = k;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(in);
    };
    for (const WORD h : held) add(h, false);
    add(key, false);
    add(key, true);
    for (const WORD h : held) add(h, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The first visible top-level dialog (#32770) of this thread for which
// wanted says yes.
inline HWND FindDialogWhere(const std::function<bool(HWND)>& wanted) {
    HWND found = nullptr;
    ForEachThreadWindow([&](HWND w) {
        wchar_t cls[32] = {};
        GetClassNameW(w, cls, 32);
        if (std::wstring(cls) == L"#32770" && IsWindowVisible(w) && wanted(w)) {
            found = w;
            return false;
        }
        return true;
    });
    return found;
}

// The top-level dialog of this thread with the given caption.
inline HWND FindDialog(const wchar_t* caption) {
    return FindDialogWhere([caption](HWND w) {
        wchar_t text[128] = {};
        GetWindowTextW(w, text, 128);
        return std::wstring(text) == caption;
    });
}

// Presses OK on the message box titled title when it shows and returns its
// text through text: hand it to InsideModal around the call that shows it.
inline std::function<bool()> AnswerBox(const wchar_t* title, std::wstring& text) {
    return [title, &text] {
        HWND box = FindDialog(title);
        if (!box) return false;
        wchar_t buffer[512] = {};
        GetDlgItemTextW(box, 0xFFFF, buffer, 512);  // the message's static control
        text = buffer;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
    };
}

// Live GDI objects of this process. Wine's GetGuiResources answers 0, so
// there the handle table is probed: a handle whose upper half is 0 names a
// table slot whatever its generation.
inline int CountGdiObjects() {
    const DWORD reported = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (reported != 0) return static_cast<int>(reported);
    int count = 0;
    for (ULONG_PTR i = 1; i < 0x10000; ++i) {
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(i)) != 0) ++count;
    }
    return count;
}

// A colour as #RRGGBB, for readable failures.
inline std::string Hex(COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

// The whole text of a window.
inline std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The caption of a list view's first column.
inline std::wstring HeaderText(HWND list) {
    wchar_t text[64] = {};
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = text;
    col.cchTextMax = 64;
    ListView_GetColumn(list, 0, &col);
    return text;
}

inline std::wstring MenuText(HMENU menu, int pos) {
    wchar_t text[64] = {};
    GetMenuStringW(menu, pos, text, 64, MF_BYPOSITION);
    return text;
}

// The main window's list's right-click menu, top to bottom ("" a separator).
inline constexpr const wchar_t* kListPopup[] = {L"全选",
                                                L"全不选",
                                                L"反选",
                                                L"",
                                                L"复制该网址",
                                                L"粘贴链接\tCtrl+V",
                                                L"",
                                                L"删除所选\tDel",
                                                L"清除成功项",
                                                L"删除重复项",
                                                L"清空列表",
                                                L"撤销\tCtrl+Z",
                                                L"",
                                                L"移到最前\tAlt+Home",
                                                L"移到最后\tAlt+End",
                                                L"排序",
                                                L"",
                                                L"关于本软件",
                                                L"",
                                                L"只选失败项",
                                                L"只选新链接",
                                                L"选择...\tCtrl+F"};

// Where the main window keeps its list: the test program's own %APPDATA%.
inline std::wstring KeptFolder() {
    wchar_t path[MAX_PATH];
    GetEnvironmentVariableW(L"APPDATA", path, MAX_PATH);
    return std::wstring(path) + L"\\Tesmora";
}
inline std::wstring KeptFile() { return KeptFolder() + L"\\KeptList.txt"; }
// The header of the kept list's first format, whose records carry no check,
// so that a test can write records by hand; the program still reads it.
inline std::string KeptHeaderV1() { return "\xEF\xBB\xBFTesmora kept list 1\n"; }

inline std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The rows kept bytes replay to, into list (empty), as a start would show
// them.
inline void ReplayKept(const std::string& bytes, LinkList& list) {
    kept::Replayer replayer(list);
    replayer.Feed(bytes);
    replayer.Finish();
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// OLE on the test thread, as the program's start-up initialises it for its
// user-interface thread. Register it once in a test program:
//   ::testing::AddGlobalTestEnvironment(new OleForTheTests)
class OleForTheTests final : public ::testing::Environment {
  public:
    void SetUp() override { initialized_ = SUCCEEDED(OleInitialize(nullptr)); }
    void TearDown() override {
        if (initialized_) OleUninitialize();
    }

  private:
    bool initialized_ = false;
};

}  // namespace tesmora::testing
