#include <windows.h>

#include "platform/Win32Text.h"
#include "text/InputFile.h"

namespace tesmora {

bool InputFile::Open(std::string_view path, std::string* error) {
    Close();
    const std::wstring wide = Utf8ToWide(path);
    if (wide.empty() || wide.find(L'\0') != std::wstring::npos) {
        if (error) *error = "no such file";
        return false;
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, which is
    // what we want.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = LastErrorText(GetLastError());
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return true;
}

std::ptrdiff_t InputFile::Read(char* buffer, std::size_t size) {
    if (handle_ == kNone) return -1;
    DWORD got = 0;
    const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &got, nullptr)) {
        // A pipe whose writer has closed its end says so with this error
        // rather than with a read of nothing: for a reader that is the end of
        // the input, as it is on other systems, not a failure.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

std::int64_t InputFile::Size() const {
    LARGE_INTEGER size{};
    if (handle_ == kNone || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return -1;
    return static_cast<std::int64_t>(size.QuadPart);
}

void InputFile::Close() {
    if (handle_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNone;
}

}  // namespace tesmora
