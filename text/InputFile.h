// A file opened for reading by a UTF-8 path: the one place where the core
// touches the file system, so that Windows paths with Chinese names work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tesmora {

class InputFile {
  public:
    InputFile() = default;
    ~InputFile() { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens a file, a pipe or a device to read in order; a folder, a missing file or a locked one
    // gives false and a short reason in error.
    bool Open(std::string_view path, std::string* error = nullptr);
    // Bytes read (0 at the end), or -1 on a read failure.
    std::ptrdiff_t Read(char* buffer, std::size_t size);
    // The file's size in bytes, or -1 when it cannot be told.
    std::int64_t Size() const;
    void Close();
    bool IsOpen() const { return handle_ != kNone; }

  private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;
};

#ifndef _WIN32
// Gives a pipe read through descriptor fd room for 1 MiB, so that its writer
// need not wait while the reader works; anything else is left as it is.
void WidenPipe(int fd);
#endif

// Reads a whole file into bytes; false when it cannot be opened or read.
bool ReadFileBytes(std::string_view path, std::string& bytes, std::string* error = nullptr);

// Reads a whole file as text, decoded by the rules of TextDecode.h (a
// byte-order mark, else plausible UTF-8, else the ANSI code page; kSystemCodePage
// for the system's). The file is read a piece at a time and decoded straight
// into text, so the only copy of a large page is the text itself. False, with
// text empty and a short reason in error, when it cannot be opened or read.
bool ReadWholeText(std::string_view path, std::string& text, unsigned codepage,
                   std::string* error = nullptr);

}  // namespace tesmora
