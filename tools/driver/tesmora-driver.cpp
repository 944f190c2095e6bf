// Drives a running Tesmora from another process, for scripts/run and the
// end-to-end tests: finds its windows, posts commands, reads its list and
// answers its message boxes. Output is UTF-8.
//
//   tesmora-driver wait-window CAPTION [SECONDS]   waits for a visible top-level window
//   tesmora-driver command CAPTION ID              posts WM_COMMAND ID to it
//   tesmora-driver close CAPTION                   posts WM_CLOSE to it
//   tesmora-driver box-text TITLE [SECONDS]        waits for a message box, prints its text
//   tesmora-driver box-ok TITLE                    presses OK on that message box
//   tesmora-driver rows CAPTION                    prints every row: name TAB address TAB status
//   tesmora-driver strip CAPTION                   prints the status strip's text
//   tesmora-driver program CAPTION                 prints the file of the program showing it
//   tesmora-driver set-clipboard TEXT              puts TEXT on the clipboard (CF_UNICODETEXT)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wingui/Win32Sizes.h"
#include "wingui/WinHandles.h"

namespace {

std::string Utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

struct Search {
    std::wstring caption;
    const wchar_t* cls;  // null: any class
    HWND found;
};

BOOL CALLBACK Match(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    wchar_t text[256] = {}, cls[64] = {};
    GetWindowTextW(w, text, 256);
    GetClassNameW(w, cls, 64);
    if (IsWindowVisible(w) && s->caption == text && (!s->cls || std::wstring(cls) == s->cls)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND Find(const std::wstring& caption, const wchar_t* cls, double seconds) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    for (;;) {
        Search s{caption, cls, nullptr};
        EnumWindows(Match, reinterpret_cast<LPARAM>(&s));
        if (s.found || GetTickCount64() >= end) return s.found;
        Sleep(100);
    }
}

// Reads the rows of the list view in the other process through a buffer in
// its address space: list-view messages carry pointers.
int Rows(HWND form) {
    HWND list = FindWindowExW(form, nullptr, WC_LISTVIEWW, nullptr);
    if (!list) return 1;
    DWORD pid = 0;
    GetWindowThreadProcessId(list, &pid);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return 1;
    constexpr int kChars = 1024;
    const SIZE_T size = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
    auto* remote =
        static_cast<char*>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::string line;
        for (int column = 0; column < 3; ++column) {
            LVITEMW item{};
            item.iSubItem = column;
            item.cchTextMax = kChars;
            item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
            WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
            SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote));
            std::vector<wchar_t> text(kChars + 1, L'\0');
            ReadProcessMemory(process, remote + sizeof(LVITEMW), text.data(),
                              kChars * sizeof(wchar_t), nullptr);
            if (column) line += '\t';
            line += Utf8(text.data());
        }
        std::printf("%s\n", line.c_str());
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return 0;
}

// The program file of the process that shows the window: a second start of
// Tesmora hands its command line to the one already running and ends, so a
// window with the caption wanted may be another copy's than the one started.
int Program(HWND form) {
    DWORD pid = 0;
    GetWindowThreadProcessId(form, &pid);
    const tesmora::UniqueKernelHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return 1;
    std::vector<wchar_t> path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process.Get(), 0, path.data(), &size)) return 1;
    std::printf("%s\n", Utf8(std::wstring(path.data(), size)).c_str());
    return 0;
}

// Text put on the clipboard by this process, as any other program would.
int SetClipboard(const std::wstring& text) {
    bool opened = false;
    for (int attempt = 0; attempt < 50 && !(opened = OpenClipboard(nullptr)); ++attempt) Sleep(20);
    if (!opened) return 1;
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    bool ok = false;
    if (mem) {
        if (void* p = GlobalLock(mem)) {
            std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
            GlobalUnlock(mem);
            ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
        }
        if (!ok) GlobalFree(mem);
    }
    CloseClipboard();
    return ok ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fputs(
            "usage: tesmora-driver wait-window|command|close|box-text|box-ok|rows|strip|program\n"
            "       CAPTION [ARG]\n"
            "       tesmora-driver set-clipboard TEXT\n",
            stderr);
        return 64;
    }
    const std::wstring verb = argv[1], caption = argv[2];
    const double seconds = argc > 3 ? _wtof(argv[3]) : 20;
    if (verb == L"set-clipboard") return SetClipboard(caption);
    if (verb == L"wait-window") return Find(caption, nullptr, seconds) ? 0 : 1;
    if (verb == L"box-text" || verb == L"box-ok") {
        HWND box = Find(caption, L"#32770", verb == L"box-ok" ? 5 : seconds);
        if (!box) return 1;
        if (verb == L"box-ok") return PostMessageW(box, WM_COMMAND, IDOK, 0) ? 0 : 1;
        wchar_t text[1024] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 1024);
        std::printf("%s\n", Utf8(text).c_str());
        return 0;
    }
    HWND form = Find(caption, nullptr, 5);
    if (!form) return 1;
    if (verb == L"command" && argc > 3)
        return PostMessageW(form, WM_COMMAND, static_cast<WPARAM>(_wtoi(argv[3])), 0) ? 0 : 1;
    if (verb == L"close") return PostMessageW(form, WM_CLOSE, 0, 0) ? 0 : 1;
    if (verb == L"rows") return Rows(form);
    if (verb == L"program") return Program(form);
    if (verb == L"strip") {
        HWND strip = FindWindowExW(form, nullptr, L"ThunderRT6PictureBoxDC", nullptr);
        HWND label = strip ? FindWindowExW(strip, nullptr, L"STATIC", nullptr) : nullptr;
        if (!label) return 1;
        wchar_t text[1024] = {};
        SendMessageW(label, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
        std::printf("%s\n", Utf8(text).c_str());
        return 0;
    }
    return 64;
}
