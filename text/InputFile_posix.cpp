#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/InputFile.h"

namespace tesmora {

void WidenPipe(int fd) {
#ifdef F_SETPIPE_SZ
    struct stat st {};
    // A pipe holds 64 KiB by default, so its writer waits on every piece the
    // reader is busy with. Room for several pieces lets both run at once;
    // where the system refuses (a limit below 1 MiB), the pipe stays as it was.
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
    (void)fd;
#endif
}

bool InputFile::Open(std::string_view path, std::string* error) {
    Close();
    const std::string p(path);
    if (p.empty() || p.find('\0') != std::string::npos) {
        if (error) *error = "no such file";
        return false;
    }
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (error) *error = S_ISDIR(st.st_mode) ? "is a folder" : strerror(errno);
        ::close(fd);
        return false;
    }
    WidenPipe(fd);
    handle_ = fd;
    return true;
}

std::ptrdiff_t InputFile::Read(char* buffer, std::size_t size) {
    if (handle_ == kNone) return -1;
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer, size);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

std::int64_t InputFile::Size() const {
    struct stat st {};
    if (handle_ == kNone || fstat(static_cast<int>(handle_), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

void InputFile::Close() {
    if (handle_ != kNone) ::close(static_cast<int>(handle_));
    handle_ = kNone;
}

}  // namespace tesmora
