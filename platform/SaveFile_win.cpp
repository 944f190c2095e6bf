#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>

#include <algorithm>
#include <utility>

#include "platform/SaveFile.h"
#include "platform/ShellText.h"
#include "platform/Win32Text.h"

namespace tesmora {

std::string PickSaveFile(std::string_view filter, std::string_view title,
                         std::string_view defaultExt, std::string_view fileName, HWND owner) {
    // The Unicode dialog, unlike PickFile's ANSI one: a name the user types
    // must be saved to as typed, whatever the code page can spell. The
    // buffer takes the longest path the system has.
    constexpr DWORD kBuffer = 32768;
    std::wstring file(kBuffer, L'\0');
    const std::wstring initial = Utf8ToWide(fileName);
    if (initial.size() >= kBuffer) return {};
    initial.copy(file.data(), initial.size());
    // The separators are zeros, which the conversion keeps.
    const std::wstring filterText = Utf8ToWide(DialogFilterText(filter));
    const std::wstring dialogTitle = Utf8ToWide(title);
    const std::wstring ext = Utf8ToWide(defaultExt);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filterText.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = kBuffer;
    ofn.lpstrTitle = dialogTitle.empty() ? nullptr : dialogTitle.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                OFN_NOREADONLYRETURN;
    if (!GetSaveFileNameW(&ofn)) return {};
    file.resize(file.find(L'\0') == std::wstring::npos ? file.size() : file.find(L'\0'));
    return WideToUtf8(file);
}

namespace {

// A temporary file name of the given length (at least 1): "~" and then
// letters and digits from value; a single character when that is all the
// room there is.
std::wstring TemporaryName(unsigned long long value, std::size_t length) {
    constexpr wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    std::wstring name(length, L'~');
    for (std::size_t i = length == 1 ? 0 : 1; i < length; ++i) {
        name[i] = kDigits[value % 36];
        value /= 36;
    }
    return name;
}

}  // namespace

ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Begin(std::string_view path) {
    Abandon();
    committed_ = false;
    error_ = ERROR_SUCCESS;
    path_ = Utf8ToWide(path);
    tempPath_.clear();
    if (path_.empty()) {
        error_ = ERROR_INVALID_NAME;
        return false;
    }
    // Beside the final file, so that putting it in place is a rename within
    // one folder and one volume: the old file is either still there or
    // wholly replaced, never half written. The name is no longer than the
    // final one, so that it fits wherever that fits, the longest path the
    // system takes included: "~" and letters and digits, as many as the
    // final name has characters (at most 12), tried until one is free.
    const std::size_t slash = path_.find_last_of(L"\\/");
    const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    const std::wstring folder = path_.substr(0, nameStart);
    const std::size_t length = std::min<std::size_t>(path_.size() - nameStart, 12);
    if (length == 0) {
        error_ = ERROR_INVALID_NAME;
        return false;
    }
    static unsigned serial = 0;
    const unsigned long long start =
        static_cast<unsigned long long>(GetCurrentProcessId()) * 7919u + GetTickCount();
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::wstring name = TemporaryName(start + ++serial, length);
        if (lstrcmpiW(name.c_str(), path_.c_str() + nameStart) == 0) continue;
        std::wstring candidate = folder + name;
        file_ = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ != INVALID_HANDLE_VALUE) {
            tempPath_ = std::move(candidate);
            return true;
        }
        const DWORD error = GetLastError();
        // Taken already (or, on some file systems, a folder of that name).
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS &&
            error != ERROR_ACCESS_DENIED)
            break;
    }
    return Fail();
}

bool ReplacingFile::Write(std::string_view bytes) {
    if (file_ == INVALID_HANDLE_VALUE) {
        if (error_ == ERROR_SUCCESS) error_ = ERROR_INVALID_HANDLE;
        return false;
    }
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file_, bytes.data(), chunk, &written, nullptr) || written == 0)
            return Fail();
        bytes.remove_prefix(written);
    }
    return true;
}

bool ReplacingFile::Commit() {
    if (file_ == INVALID_HANDLE_VALUE) {
        if (error_ == ERROR_SUCCESS) error_ = ERROR_INVALID_HANDLE;
        return false;
    }
    // On the disk before it takes the final name: a crash after the rename
    // must not leave an empty file there.
    if (!FlushFileBuffers(file_)) return Fail();
    // A write the system had put off (to a network share, say) can fail
    // only now.
    const HANDLE file = std::exchange(file_, INVALID_HANDLE_VALUE);
    if (!CloseHandle(file)) return Fail();
    // A file already there keeps what belongs to it rather than to its
    // bytes (attributes, access rights, its other names): only its contents
    // are replaced. A new file is the temporary one renamed.
    // Whether a file is there, and whether it may be taken away now: one
    // that another program holds open fails here, before anything is moved
    // (Wine's ReplaceFileW would leave an empty file of its own behind).
    const HANDLE there =
        CreateFileW(path_.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    bool placed;
    if (there != INVALID_HANDLE_VALUE) {
        CloseHandle(there);
        placed = ReplaceFileW(path_.c_str(), tempPath_.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != FALSE;
    } else if (GetLastError() == ERROR_FILE_NOT_FOUND) {
        placed = MoveFileExW(tempPath_.c_str(), path_.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    } else {
        placed = false;
    }
    if (!placed) return Fail();
    committed_ = true;
    return true;
}

bool ReplacingFile::Fail() {
    error_ = GetLastError();
    if (error_ == ERROR_SUCCESS) error_ = ERROR_WRITE_FAULT;
    Abandon();
    return false;
}

void ReplacingFile::Abandon() {
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
    if (!committed_ && !tempPath_.empty()) DeleteFileW(tempPath_.c_str());
    tempPath_.clear();
}

}  // namespace tesmora
