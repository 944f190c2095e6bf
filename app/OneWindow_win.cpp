#include "app/OneWindow_win.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "wingui/FormWindow.h"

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

const std::wstring& TheUserSid() {
    static const std::wstring sid = UserSid();
    return sid;
}

// The security the names are created with: the user and the system may open
// them, nobody else. Without it another user's program in the session could
// open the mapping and publish a window of its own to this user's starts.
// Null (the default security) only when the user's SID cannot be had.
class OwnerOnly {
  public:
    OwnerOnly() {
        const std::wstring& sid = TheUserSid();
        if (sid.empty()) return;
        const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")(A;;GA;;;SY)";
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                  &descriptor_, nullptr)) {
            descriptor_ = nullptr;
            return;
        }
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~OwnerOnly() {
        if (descriptor_) LocalFree(descriptor_);
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
    SECURITY_ATTRIBUTES* Get() { return descriptor_ ? &attributes_ : nullptr; }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// The window handle as the mapping holds it: 64 bits on either build.
struct Published {
    std::uint64_t window;
};

// Which file a path names, whatever the form of the path (short names,
// another drive letter for the same folder, a \\?\ prefix).
struct FileIdentity {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FileIdentity&) const = default;
};

// path opened for its attributes only, null when it does not open: a pipe's
// server is not waited for (a busy pipe fails at once), a device is not read.
UniqueKernelHandle OpenForAttributes(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    return UniqueKernelHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

bool IdentityOf(const std::wstring& path, FileIdentity& id) {
    const UniqueKernelHandle file = OpenForAttributes(path);
    if (!file) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.Get(), &info)) return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// A function of a system DLL, looked up when first asked for: the 32-bit
// build runs on Windows versions that lack some of them.
// A DLL not loaded yet is loaded from the system's folder, never from the
// program's (where anyone could put one of that name).
template <typename F>
F SystemFunction(const wchar_t* dll, const char* name) {
    HMODULE module = GetModuleHandleW(dll);
    if (!module) {
        wchar_t folder[MAX_PATH];
        const UINT len = GetSystemDirectoryW(folder, MAX_PATH);
        if (len == 0 || len >= MAX_PATH) return nullptr;
        module = LoadLibraryW((std::wstring(folder, len) + L"\\" + dll).c_str());
    }
    if (!module) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::wstring OwnImage() {
    std::wstring image(kLongestPath + 1, L'\0');
    const DWORD len = GetModuleFileNameW(nullptr, image.data(), static_cast<DWORD>(image.size()));
    if (len == 0 || len >= image.size()) return {};
    image.resize(len);
    return image;
}

// Whether text begins with prefix, a slash in text standing for a backslash
// of prefix, as Windows reads paths.
bool StartsWith(const std::wstring& text, std::wstring_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](wchar_t want, wchar_t got) {
               return got == want || (want == L'\\' && got == L'/');
           });
}

}  // namespace

std::wstring OneWindowName(std::wstring_view what) {
    // Local\: the session's namespace, which every user's own program can
    // reach without rights beyond its own.
    return L"Local\\Tesmora-" + std::wstring(what) + L"-" + TheUserSid();
}

std::wstring ProcessImage(DWORD pid, ImageQuery how) {
    using QueryFullProcessImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);
    using GetModuleFileNameEx = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);
    constexpr DWORD kQueryLimitedInformation = 0x1000;  // PROCESS_QUERY_LIMITED_INFORMATION
    std::wstring image(kLongestPath + 1, L'\0');
    static const auto queryImage =
        SystemFunction<QueryFullProcessImageName>(L"kernel32.dll", "QueryFullProcessImageNameW");
    if (queryImage && how == ImageQuery::Best) {
        const UniqueKernelHandle process(OpenProcess(kQueryLimitedInformation, FALSE, pid));
        DWORD size = static_cast<DWORD>(image.size());
        if (!process || !queryImage(process.Get(), 0, image.data(), &size)) return {};
        image.resize(size);
        return image;
    }
    static const auto moduleName =
        SystemFunction<GetModuleFileNameEx>(L"psapi.dll", "GetModuleFileNameExW");
    if (!moduleName) return {};
    const UniqueKernelHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process) return {};
    const DWORD len =
        moduleName(process.Get(), nullptr, image.data(), static_cast<DWORD>(image.size()));
    if (len == 0 || len >= image.size()) return {};
    image.resize(len);
    return image;
}

bool HandedOverPath(const COPYDATASTRUCT* data, std::wstring& path) {
    if (!data || data->dwData != kHandOverData) return false;
    if (data->cbData % sizeof(wchar_t) != 0) return false;
    const std::size_t chars = data->cbData / sizeof(wchar_t);
    if (chars > kLongestPath || (chars > 0 && !data->lpData)) return false;
    const auto* text = static_cast<const wchar_t*>(data->lpData);
    if (std::find(text, text + chars, L'\0') != text + chars) return false;
    path.assign(text, chars);
    return true;
}

bool NamesPipeOrDevice(const std::wstring& path) {
    // \\.\ (and its other spelling \\?\.\ aside) is the devices' namespace:
    // pipes, ports, disks read raw. Nothing there is a link file.
    if (StartsWith(path, L"\\\\.\\") || StartsWith(path, L"\\\\?\\GLOBALROOT")) return true;
    const UniqueKernelHandle file = OpenForAttributes(path);
    if (!file) return false;
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) return true;
    // A disk itself, or a volume, has no file information.
    BY_HANDLE_FILE_INFORMATION info{};
    return !GetFileInformationByHandle(file.Get(), &info);
}

WindowOwner OwnerOf(HWND window, std::wstring* image) {
    wchar_t cls[64] = {};
    if (!GetClassNameW(window, cls, static_cast<int>(std::size(cls))) ||
        lstrcmpW(cls, kFormClassName) != 0) {
        return WindowOwner::Other;
    }
    DWORD pid = 0;
    if (!GetWindowThreadProcessId(window, &pid) || pid == 0) return WindowOwner::Other;
    static const std::wstring own = OwnImage();
    const std::wstring theirs = ProcessImage(pid);
    if (image) *image = theirs;
    FileIdentity ours, its;
    if (own.empty() || theirs.empty() || !IdentityOf(own, ours) || !IdentityOf(theirs, its))
        return WindowOwner::Other;
    if (ours == its) return WindowOwner::ThisProgram;
    // The same program file name in another folder: a copy of this program
    // (another version, say), which holds this user's kept list.
    const auto name = [](const std::wstring& path) {
        const std::size_t slash = path.find_last_of(L"\\/");
        return path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    };
    return lstrcmpiW(name(own).c_str(), name(theirs).c_str()) == 0 ? WindowOwner::OtherCopy
                                                                   : WindowOwner::Other;
}

OneWindow::OneWindow() {
    OwnerOnly security;
    mutex_.Reset(CreateMutexW(security.Get(), TRUE, OneWindowName(L"OneWindow").c_str()));
    claimed_ = mutex_ && GetLastError() != ERROR_ALREADY_EXISTS;
    // Without the mutex (no memory, or a name another user holds and this
    // one may not open) this start goes on alone.
    if (!mutex_) claimed_ = true;
}

OneWindow::~OneWindow() {
    mapping_.Reset();
    if (claimed_ && mutex_) ReleaseMutex(mutex_.Get());
}

OneWindow::Found OneWindow::RunningWindow(HWND& window) {
    window = nullptr;
    const UniqueKernelHandle mapping(
        OpenFileMappingW(FILE_MAP_READ, FALSE, OneWindowName(L"Window").c_str()));
    // A mapping under the name that this user may not open is not one a
    // program of this user published.
    if (!mapping) return GetLastError() == ERROR_ACCESS_DENIED ? Found::Foreign : Found::None;
    const void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, sizeof(Published));
    if (!view) return Found::None;
    Published published{};
    std::memcpy(&published, view, sizeof published);
    UnmapViewOfFile(view);
    const HWND named = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(published.window));
    // Gone: the running program is closing, or has not published yet.
    if (!named || !IsWindow(named)) return Found::None;
    switch (OwnerOf(named, &otherCopy_)) {
        case WindowOwner::ThisProgram:
            window = named;
            return Found::Ours;
        case WindowOwner::OtherCopy:
            return Found::OtherCopy;
        case WindowOwner::Other:
            break;
    }
    return Found::Foreign;
}

OneWindow::Outcome OneWindow::HandOver(const std::wstring& path, DWORD waitMs) {
    // GetTickCount's difference, right across its wrap; Windows XP has no
    // GetTickCount64.
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        HWND window = nullptr;
        const Found found = RunningWindow(window);
        // Another program holds the names: it is not this user's Tesmora,
        // which would hold them had it started first, so no list is split by
        // going on alone.
        if (found == Found::Foreign) return Outcome::Elsewhere;
        // Another copy of this program holds the user's kept list: a window
        // of this one beside it would keep nothing, and the hand-over is
        // this copy's own, so the user is told which program runs.
        if (found == Found::OtherCopy) return Outcome::OtherCopy;
        if (found == Found::Ours) {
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
            // A window busy with its start-up answers between the rows it
            // reads: it is waited for, to the end of the time. One that has
            // not looked at its messages for seconds fails at once and is
            // tried again, until it answers, its program ends, or time is up.
            const DWORD left = spent < waitMs ? waitMs - spent : 1;
            if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                    SMTO_ABORTIFHUNG | SMTO_BLOCK, left, &taken) != 0 &&
                taken == TRUE) {
                return Outcome::Taken;
            }
        }
        // The running program ended (its window gone, or never shown): the
        // claim is this one's now, and so is the kept list.
        const DWORD wait = WaitForSingleObject(mutex_.Get(), 0);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
            claimed_ = true;
            return Outcome::Claimed;
        }
        if (GetTickCount() - start >= waitMs) return Outcome::NotTaken;
        Sleep(50);
    }
}

void OneWindow::Publish(HWND window) {
    if (!claimed_ || !mutex_ || !window) return;
    OwnerOnly security;
    mapping_.Reset(CreateFileMappingW(INVALID_HANDLE_VALUE, security.Get(), PAGE_READWRITE, 0,
                                      sizeof(Published), OneWindowName(L"Window").c_str()));
    if (!mapping_) return;
    void* view = MapViewOfFile(mapping_.Get(), FILE_MAP_WRITE, 0, 0, sizeof(Published));
    if (!view) return;
    const Published published{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window))};
    std::memcpy(view, &published, sizeof published);
    UnmapViewOfFile(view);
}

}  // namespace tesmora
