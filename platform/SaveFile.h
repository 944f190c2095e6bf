// Saving a file: asking where, and writing it whole or not at all.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tesmora {

// Asks where to save with the system's save dialog. filter is as PickFile's
// ("description|pattern|..."), defaultExt is added to a name typed without
// one, fileName is the name offered at first. The dialog asks before an
// existing file is replaced (answering no keeps it open) and refuses a
// missing folder or a read-only file. Returns the path, or the empty text
// when the user cancels or the dialog fails.
std::string PickSaveFile(std::string_view filter, std::string_view title,
                         std::string_view defaultExt, std::string_view fileName, HWND owner);

// A file written under a temporary name in the folder of its final path and
// put in its place only when it is whole: a failed or abandoned write leaves
// whatever was under the final name untouched and no temporary file behind.
class ReplacingFile {
  public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~ReplacingFile();

    // Creates the temporary file beside path.
    bool Begin(std::string_view path);
    bool Write(std::string_view bytes);
    // Flushes and closes the temporary file, then puts it in place: a file
    // already under the final name has its contents replaced and keeps its
    // attributes, access rights and other names (ReplaceFileW); otherwise
    // the temporary file is renamed.
    bool Commit();

    // The system's error code of the step that failed.
    DWORD Error() const { return error_; }
    // Where the bytes go until Commit (empty before Begin): beside the final
    // file, under a name no longer than its name.
    const std::wstring& TemporaryPath() const { return tempPath_; }

  private:
    bool Fail();
    void Abandon();

    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::wstring path_;
    std::wstring tempPath_;
    DWORD error_ = ERROR_SUCCESS;
    bool committed_ = false;
};

}  // namespace tesmora
