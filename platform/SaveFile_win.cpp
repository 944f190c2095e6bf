#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>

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
    // wholly replaced, never half written. The name is short so that it
    // fits wherever the final name does.
    const std::size_t slash = path_.find_last_of(L"\\/");
    const std::wstring folder =
        slash == std::wstring::npos ? std::wstring() : path_.substr(0, slash + 1);
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring candidate = folder + L"~tesmora" + std::to_wstring(GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(++serial) + L".tmp";
        file_ = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ != INVALID_HANDLE_VALUE) {
            tempPath_ = std::move(candidate);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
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
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (!MoveFileExW(tempPath_.c_str(), path_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Fail();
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
