#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "keep/KeptFiles.h"

namespace tesmora::kept {

namespace {

class PosixJournalFile final : public JournalFile {
  public:
    PosixJournalFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixJournalFile() override { ::close(fd_); }
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got >= 0) return got;
            if (errno != EINTR) return -1;
        }
    }
    bool Append(const char* data, std::size_t size) override {
        if (Faulted(FileOp::Append)) return false;
        if (!atEnd_) {
            if (::lseek(fd_, 0, SEEK_END) < 0) return Failed();
            atEnd_ = true;
        }
        while (size > 0) {
            const ssize_t wrote = ::write(fd_, data, size);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) return Failed();
            if (wrote == 0) {
                error_ = std::strerror(ENOSPC);
                return false;
            }
            data += wrote;
            size -= static_cast<std::size_t>(wrote);
        }
        return true;
    }
    bool Flush() override {
        if (Faulted(FileOp::Flush)) return false;
        return ::fsync(fd_) == 0 || Failed();
    }
    std::string Error() const override { return error_; }
    std::uint64_t Size() override {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }

  private:
    bool Failed() {
        error_ = std::strerror(errno);
        return false;
    }
    bool Faulted(FileOp op) {
        error_ = Fault(op, path_);
        return !error_.empty();
    }

    int fd_;
    const std::string path_;
    std::string error_;
    bool atEnd_ = false;
};

}  // namespace

std::unique_ptr<JournalFile> OpenJournalFile(const std::string& path, OpenMode mode,
                                             std::string& error, bool& missing) {
    missing = false;
    if (mode != OpenMode::ReadOnly) {
        error = Fault(FileOp::OpenForWriting, path);
        if (!error.empty()) return nullptr;
    }
    const int flags = (mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC |
                      (mode == OpenMode::CreateNew ? O_CREAT | O_TRUNC : 0);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        missing = errno == ENOENT;
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a file";
        return nullptr;
    }
    return std::make_unique<PosixJournalFile>(fd, path);
}

bool MakeFolder(const std::string& path, std::string& error) {
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    struct stat st {};
    if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    error = errno == EEXIST ? "not a folder" : std::strerror(errno);
    return false;
}

bool FolderWritable(const std::string& folder, std::string& error) {
    error = Fault(FileOp::FolderWrite, folder);
    if (!error.empty()) return false;
    const std::string probe = JoinPath(folder, "KeptList.probe");
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool ReplaceAtomically(const std::string& from, const std::string& to, std::string& error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

bool MoveAside(const std::string& from, const std::string& to, std::string& error) {
    // A folder cannot be hard-linked; the names are fresh ones, so looking
    // first is enough.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        error = std::strerror(EEXIST);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

bool CopyAside(const std::string& from, const std::string& to, std::string& error) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = std::strerror(errno);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        error = std::strerror(errno);
        ::close(in);
        return false;
    }
    char buffer[1 << 16];
    error = Fault(FileOp::Copy, to);
    bool ok = error.empty();
    while (ok) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            ok = false;
            error = std::strerror(errno);
            break;
        }
        const ssize_t wrote = ::write(out, buffer, static_cast<std::size_t>(got));
        if (wrote != got) {
            ok = false;
            error = std::strerror(wrote < 0 ? errno : ENOSPC);
            break;
        }
    }
    // A copy cut short is no copy: it goes, so that nobody takes it for one.
    if (ok && ::fsync(out) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok) ::unlink(to.c_str());
    return ok;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string LocalTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &t);
    return text;
}

}  // namespace tesmora::kept
