#include <windows.h>

#include <cstdio>
#include <utility>

#include "keep/KeptFiles.h"
#include "platform/Win32Text.h"

namespace tesmora::kept {

namespace {

class WinJournalFile final : public JournalFile {
  public:
    WinJournalFile(HANDLE h, std::string path) : h_(h), path_(std::move(path)) {}
    ~WinJournalFile() override { CloseHandle(h_); }
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        DWORD got = 0;
        const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        if (!ReadFile(h_, buffer, want, &got, nullptr)) return -1;
        return static_cast<std::ptrdiff_t>(got);
    }
    bool Append(const char* data, std::size_t size) override {
        if (Faulted(FileOp::Append)) return false;
        if (!atEnd_) {
            LARGE_INTEGER zero{};
            if (!SetFilePointerEx(h_, zero, nullptr, FILE_END)) return Failed();
            atEnd_ = true;
        }
        while (size > 0) {
            const DWORD want = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
            DWORD wrote = 0;
            if (!WriteFile(h_, data, want, &wrote, nullptr)) return Failed();
            if (wrote == 0) {
                error_ = LastErrorText(ERROR_DISK_FULL);
                return false;
            }
            data += wrote;
            size -= wrote;
        }
        return true;
    }
    bool Flush() override {
        if (Faulted(FileOp::Flush)) return false;
        return FlushFileBuffers(h_) != 0 || Failed();
    }
    std::string Error() const override { return error_; }
    std::uint64_t Size() override {
        LARGE_INTEGER size{};
        return GetFileSizeEx(h_, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    }

  private:
    bool Failed() {
        error_ = LastErrorText(GetLastError());
        return false;
    }
    bool Faulted(FileOp op) {
        error_ = Fault(op, path_);
        return !error_.empty();
    }

    HANDLE h_;
    const std::string path_;
    std::string error_;
    bool atEnd_ = false;
};

std::wstring Wide(const std::string& path) { return Utf8ToWide(path); }

}  // namespace

std::unique_ptr<JournalFile> OpenJournalFile(const std::string& path, OpenMode mode,
                                             std::string& error, bool& missing) {
    missing = false;
    if (mode != OpenMode::ReadOnly) {
        error = Fault(FileOp::OpenForWriting, path);
        if (!error.empty()) return nullptr;
    }
    // Readers may come and go (a text editor looking at the list); no other
    // writer, so that a second copy of the program cannot interleave records.
    // Only read, it lets anyone in: a file another program holds, even for
    // writing, is still read.
    const bool readOnly = mode == OpenMode::ReadOnly;
    HANDLE h = CreateFileW(
        Wide(path).c_str(), readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
        readOnly ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ,
        nullptr, mode == OpenMode::CreateNew ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
        nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        missing = code == ERROR_FILE_NOT_FOUND;
        error = LastErrorText(code);
        return nullptr;
    }
    // A folder opens too when only read; it is no journal.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        error = LastErrorText(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return std::make_unique<WinJournalFile>(h, path);
}

bool MakeFolder(const std::string& path, std::string& error) {
    const std::wstring wide = Wide(path);
    if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return true;
    }
    error = code == ERROR_ALREADY_EXISTS ? "不是文件夹" : LastErrorText(code);
    return false;
}

bool FolderWritable(const std::string& folder, std::string& error) {
    error = Fault(FileOp::FolderWrite, folder);
    if (!error.empty()) return false;
    const std::wstring probe = Wide(JoinPath(folder, "KeptList.probe"));
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = LastErrorText(GetLastError());
        return false;
    }
    CloseHandle(h);
    return true;
}

bool ReplaceAtomically(const std::string& from, const std::string& to, std::string& error) {
    // A rename within one folder: NTFS puts the new file in place in one
    // step, and WRITE_THROUGH returns only once the rename is on the disk.
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    error = LastErrorText(GetLastError());
    return false;
}

bool MoveAside(const std::string& from, const std::string& to, std::string& error) {
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    error = LastErrorText(GetLastError());
    return false;
}

bool CopyAside(const std::string& from, const std::string& to, std::string& error) {
    const std::wstring wideTo = Wide(to);
    error = Fault(FileOp::Copy, to);
    if (!error.empty()) {
        // What a disk that fills at once leaves: an empty copy, removed below.
        HANDLE h = CreateFileW(wideTo.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    } else if (CopyFileW(Wide(from).c_str(), wideTo.c_str(), TRUE)) {
        return true;
    } else {
        const DWORD code = GetLastError();
        error = LastErrorText(code);
        // A name someone else took meanwhile is theirs.
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return false;
    }
    // A copy cut short (a full disk) is no copy: it goes, so that nobody
    // takes it for one.
    DeleteFileW(wideTo.c_str());
    return false;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
    return folder + "\\" + name;
}

std::string LocalTimeStamp() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return text;
}

}  // namespace tesmora::kept
