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
// The one exception is a replacement that the system gives up half-way, once
// the old file is already gone from its name: then the written file is moved
// into place, or, when even that fails, kept under its temporary name
// (KeptPath) rather than deleted with the only copy of what was written.
class ReplacingFile {
  public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary file unless Commit succeeded or kept it.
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
    // After a failed Commit: where the written bytes were kept because the
    // file under the final name was already gone; empty when nothing was
    // kept (the final name then holds what it held before).
    const std::wstring& KeptPath() const { return keptPath_; }

  private:
    bool Fail();
    bool FinishHalfDoneReplace();
    void Abandon();

    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::wstring path_;
    std::wstring tempPath_;
    std::wstring keptPath_;
    DWORD error_ = ERROR_SUCCESS;
    bool committed_ = false;
};

// How ReplacingFile replaces a file already under the final name: the
// system's ReplaceFileW (no backup, merge errors ignored), with its result
// and last error. Tests put in its place a step that stops half-way as
// ReplaceFileW can on Windows (ERROR_UNABLE_TO_MOVE_REPLACEMENT and _2),
// which no file system under test does on demand. nullptr puts the system's
// back; the one before is returned.
using ReplaceFileStep = BOOL (*)(const wchar_t* replaced, const wchar_t* replacement);
ReplaceFileStep SetReplaceFileStep(ReplaceFileStep step);

}  // namespace tesmora
