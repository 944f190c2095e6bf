// The kept list's few file operations, by UTF-8 path, each system its own
// (KeptFiles_win.cpp, KeptFiles_posix.cpp): a file read from the top and then
// appended to, an atomic replace, a move aside, a copy, and the folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tesmora::kept {

// The journal's file: read once from the top, then written only at its end.
// Others may read it meanwhile (a text editor), nobody else may write it.
class JournalFile {
  public:
    virtual ~JournalFile() = default;
    // Bytes read (0 at the end), or -1 on a read failure.
    virtual std::ptrdiff_t Read(char* buffer, std::size_t size) = 0;
    // Writes every byte at the end, or fails.
    virtual bool Append(const char* data, std::size_t size) = 0;
    // Down to the disk, so that a power cut keeps what was appended.
    virtual bool Flush() = 0;
    virtual std::uint64_t Size() = 0;
    // Why the last Append or Flush failed, in the system's words.
    virtual std::string Error() const = 0;
};

enum class OpenMode {
    Existing,   // the file must be there
    CreateNew,  // made empty, replacing any file of that name
    ReadOnly,   // the file must be there; only read, whoever else has it open
};

// Null with a short reason in error when the file cannot be opened; missing
// tells a file that is not there from one that cannot be read.
std::unique_ptr<JournalFile> OpenJournalFile(const std::string& path, OpenMode mode,
                                             std::string& error, bool& missing);

// The folder, made when missing; false with a reason when it is not a folder
// or cannot be made.
bool MakeFolder(const std::string& path, std::string& error);
// Whether the folder's files can be listed, created and removed: a file
// written and removed again.
bool FolderWritable(const std::string& folder, std::string& error);
// Puts from in the place of to, atomically: a crash leaves one or the other
// whole, never a mix. to may be missing.
bool ReplaceAtomically(const std::string& from, const std::string& to, std::string& error);
// Renames; fails when to exists.
bool MoveAside(const std::string& from, const std::string& to, std::string& error);
bool CopyAside(const std::string& from, const std::string& to, std::string& error);
bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);
// Tests: asked before an operation of the kinds below on a path; a reason
// returned makes it fail with that reason, as a full disk, a denied file or a
// folder that cannot be written would. It may also hold the caller a while
// (a slow disk). Null, the default, lets everything through. Called on any
// thread.
enum class FileOp {
    OpenForWriting,  // OpenJournalFile, other than ReadOnly
    Append,
    Flush,
    FolderWrite,  // FolderWritable
    Copy,         // CopyAside, once its copy exists and before a byte is in it
};
using FaultHook = std::function<std::string(FileOp op, const std::string& path)>;
void SetFaultHook(FaultHook hook);
// The hook's answer, empty when there is no hook.
std::string Fault(FileOp op, const std::string& path);

// folder + the separator + name.
std::string JoinPath(const std::string& folder, const std::string& name);
// The local date and time as YYYYMMDD-HHMMSS, for names of files kept aside.
std::string LocalTimeStamp();

}  // namespace tesmora::kept
