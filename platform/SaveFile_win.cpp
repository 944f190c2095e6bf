#include <windows.h>
// After windows.h, whose types it uses.
#include <commdlg.h>

#include <algorithm>
#include <atomic>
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

// The characters of a temporary name after its "~", and of a name of one
// character (which may be "~" itself, unless the final name is that).
constexpr wchar_t kNameCharacters[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kNameRadix = 36;
constexpr wchar_t kOneCharacterNames[] = L"~0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kOneCharacterChoices = 37;

// A temporary file name of the given length (at least 1): "~" and then
// letters and digits from value; for one character, one of "~", a digit or
// a letter, chosen by value.
std::wstring TemporaryName(unsigned long long value, std::size_t length) {
    if (length == 1) return std::wstring(1, kOneCharacterNames[value % kOneCharacterChoices]);
    std::wstring name(length, L'~');
    for (std::size_t i = 1; i < length; ++i) {
        name[i] = kNameCharacters[value % kNameRadix];
        value /= kNameRadix;
    }
    return name;
}

BOOL SystemReplaceFile(const wchar_t* replaced, const wchar_t* replacement) {
    return ReplaceFileW(replaced, replacement, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                        nullptr);
}

std::atomic<ReplaceFileStep> replaceFileStep{nullptr};

}  // namespace

ReplaceFileStep SetReplaceFileStep(ReplaceFileStep step) { return replaceFileStep.exchange(step); }

ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Begin(std::string_view path) {
    Abandon();
    committed_ = false;
    error_ = ERROR_SUCCESS;
    path_ = Utf8ToWide(path);
    tempPath_.clear();
    keptPath_.clear();
    if (path_.empty()) {
        error_ = ERROR_INVALID_NAME;
        return false;
    }
    // Beside the final file, so that putting it in place is a rename within
    // one folder and one volume: the old file is either still there or
    // wholly replaced, never half written. The name is no longer than the
    // final one, so that it fits wherever that fits, the longest path the
    // system takes included: "~" and letters and digits, as many as the
    // final name has characters (at most 12), tried until one is free; when
    // every one of a length is taken, or is the final name itself (a file
    // named "~"), a shorter one.
    const std::size_t slash = path_.find_last_of(L"\\/");
    const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    const std::wstring folder = path_.substr(0, nameStart);
    const std::size_t longest = std::min<std::size_t>(path_.size() - nameStart, 12);
    if (longest == 0) {
        error_ = ERROR_INVALID_NAME;
        return false;
    }
    static unsigned serial = 0;
    const unsigned long long start =
        static_cast<unsigned long long>(GetCurrentProcessId()) * 7919u + GetTickCount() + ++serial;
    DWORD lastError = ERROR_FILE_EXISTS;
    for (std::size_t length = longest; length >= 1; --length) {
        // Enough tries to meet every name of one or two characters.
        for (unsigned attempt = 0; attempt < 64; ++attempt) {
            std::wstring name = TemporaryName(start + attempt, length);
            if (lstrcmpiW(name.c_str(), path_.c_str() + nameStart) == 0) continue;
            std::wstring candidate = folder + name;
            file_ = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file_ != INVALID_HANDLE_VALUE) {
                tempPath_ = std::move(candidate);
                return true;
            }
            lastError = GetLastError();
            // Taken already (or, on some file systems, a folder of that name);
            // anything else (no such folder, no right to write there) ends
            // the search.
            if (lastError != ERROR_FILE_EXISTS && lastError != ERROR_ALREADY_EXISTS &&
                lastError != ERROR_ACCESS_DENIED) {
                SetLastError(lastError);
                return Fail();
            }
        }
    }
    SetLastError(lastError);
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
        const ReplaceFileStep step = replaceFileStep.load();
        placed = (step ? step : SystemReplaceFile)(path_.c_str(), tempPath_.c_str()) != FALSE;
        if (!placed) {
            const DWORD error = GetLastError();
            if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
                return FinishHalfDoneReplace();
            SetLastError(error);
        }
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

// ReplaceFileW stopped half-way: the old file is gone from the final name
// (deleted, or, with _2, moved aside under a name of the system's), and what
// was written exists only under the temporary name. Deleting that now would
// lose both, so it is moved into place as a new file would be; when even
// that fails, it stays where it is, for the user to be told where.
bool ReplacingFile::FinishHalfDoneReplace() {
    if (MoveFileExW(tempPath_.c_str(), path_.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        committed_ = true;
        return true;
    }
    error_ = GetLastError();
    if (error_ == ERROR_SUCCESS) error_ = ERROR_UNABLE_TO_MOVE_REPLACEMENT;
    keptPath_ = std::exchange(tempPath_, std::wstring());
    return false;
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
