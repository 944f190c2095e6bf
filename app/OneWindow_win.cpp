#include "app/OneWindow_win.h"

#include <windows.h>
#include <sddl.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/frmmain.h"
#include "platform/Tick_win.h"

namespace tesmora {

namespace {

// The user's SID as text ("S-1-5-21-..."), empty when it cannot be had.
std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    const UniqueKernelHandle owner(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

// The window handle as the mapping holds it: 64 bits on either build.
struct Published {
    std::uint64_t window;
};

}  // namespace

std::wstring OneWindowName(std::wstring_view what) {
    static const std::wstring sid = UserSid();
    // Local\: the session's namespace, which every user's own program can
    // reach without rights beyond its own.
    return L"Local\\Tesmora-" + std::wstring(what) + L"-" + sid;
}

OneWindow::OneWindow() {
    mutex_.Reset(CreateMutexW(nullptr, TRUE, OneWindowName(L"OneWindow").c_str()));
    claimed_ = mutex_ && GetLastError() != ERROR_ALREADY_EXISTS;
    // Without the mutex (no rights, no memory) this start goes on alone.
    if (!mutex_) claimed_ = true;
}

HWND OneWindow::RunningWindow() const {
    const UniqueKernelHandle mapping(
        OpenFileMappingW(FILE_MAP_READ, FALSE, OneWindowName(L"Window").c_str()));
    if (!mapping) return nullptr;
    const void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, sizeof(Published));
    if (!view) return nullptr;
    Published published{};
    std::memcpy(&published, view, sizeof published);
    UnmapViewOfFile(view);
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(published.window));
    return window && IsWindow(window) ? window : nullptr;
}

bool OneWindow::HandOver(const std::wstring& path, DWORD waitMs) {
    const std::uint64_t end = TickCount64() + waitMs;
    for (;;) {
        if (HWND window = RunningWindow()) {
            // This start is the user's latest act: the running window may
            // take the foreground from it.
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            AllowSetForegroundWindow(pid);
            COPYDATASTRUCT data{};
            data.dwData = kHandOverData;
            data.cbData = static_cast<DWORD>(path.size() * sizeof(wchar_t));
            data.lpData = const_cast<wchar_t*>(path.data());
            DWORD_PTR taken = 0;
            return SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                       SMTO_ABORTIFHUNG | SMTO_BLOCK, 10000, &taken) != 0 &&
                   taken == TRUE;
        }
        // The running program ended before it showed a window: the claim is
        // this one's now.
        const DWORD wait = WaitForSingleObject(mutex_.Get(), 0);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
            claimed_ = true;
            return false;
        }
        if (TickCount64() >= end) return false;
        Sleep(50);
    }
}

void OneWindow::Publish(HWND window) {
    if (!claimed_ || !window) return;
    mapping_.Reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(Published), OneWindowName(L"Window").c_str()));
    if (!mapping_) return;
    void* view = MapViewOfFile(mapping_.Get(), FILE_MAP_WRITE, 0, 0, sizeof(Published));
    if (!view) return;
    const Published published{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window))};
    std::memcpy(view, &published, sizeof published);
    UnmapViewOfFile(view);
}

}  // namespace tesmora
