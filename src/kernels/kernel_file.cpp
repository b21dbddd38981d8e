#include "kernels/kernel_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace orrim::native {

namespace {

std::int64_t nanoseconds(const struct timespec& ts) {
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Opens path without blocking (a FIFO without a writer would block an ordinary open),
// refuses anything but a regular file, then clears O_NONBLOCK. Returns the descriptor
// and fills st; -1 with errno set when the open fails, -2 for a non-regular file.
int open_regular(const std::string& path, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return -2;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

void refuse_nul(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        throw std::invalid_argument("kernel path must not contain a NUL character (got " +
                                    quoted_path(path) + ")");
    }
}

std::size_t pread_all(int fd, std::uint64_t offset, void* out, std::size_t n) {
    auto* p = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got =
            ::pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return static_cast<std::size_t>(-1);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace

std::size_t StreamByteSource::read_at(std::uint64_t offset, void* out, std::size_t n) const {
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    if (!in_) {
        return 0;
    }
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in_.gcount());
}

std::int64_t StreamByteSource::size() const {
    in_.clear();
    in_.seekg(0, std::ios::end);
    const std::streamoff size = in_.tellg();
    return size >= 0 ? static_cast<std::int64_t>(size) : -1;
}

std::shared_ptr<KernelFile> KernelFile::open(const std::string& path) {
    refuse_nul(path);
    struct stat st {};
    const int fd = open_regular(path, st);
    if (fd == -2) {
        throw std::runtime_error(with_path("kernel file is not a regular file", path));
    }
    if (fd < 0) {
        throw std::runtime_error(with_path("unable to open DAF file", path));
    }
    std::shared_ptr<KernelFile> file(new KernelFile());
    file->fd_ = fd;
    file->path_ = path;
    file->size_ = static_cast<std::int64_t>(st.st_size);
    file->dev_ = static_cast<std::uint64_t>(st.st_dev);
    file->ino_ = static_cast<std::uint64_t>(st.st_ino);
    file->mtime_ns_ = nanoseconds(st.st_mtim);
    return file;
}

KernelFile::~KernelFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::size_t KernelFile::read_at(std::uint64_t offset, void* out, std::size_t n) const {
    const std::size_t got = pread_all(fd_, offset, out, n);
    if (got == static_cast<std::size_t>(-1)) {
        throw std::runtime_error(with_path("failed to read kernel file", path_));
    }
    return got;
}

bool KernelFile::unchanged() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && static_cast<std::int64_t>(st.st_size) == size_ &&
           static_cast<std::uint64_t>(st.st_dev) == dev_ &&
           static_cast<std::uint64_t>(st.st_ino) == ino_ && nanoseconds(st.st_mtim) == mtime_ns_;
}

void KernelFile::read_exact_unchanged(std::uint64_t offset, void* out, std::size_t n) const {
    // The identity is checked after the read: a write that changed the bytes read has
    // already moved the modification time when it completed.
    const std::size_t got = pread_all(fd_, offset, out, n);
    if (got != n || !unchanged()) {
        throw std::runtime_error(
            with_path("kernel file was truncated or rewritten since it was opened", path_));
    }
}

std::string quoted_path(const std::string& path) {
    std::string out = "'";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += ch; // printable ASCII and UTF-8 sequences as they are
        }
    }
    out += "'";
    return out;
}

std::string with_path(const std::string& message, const std::string& path) {
    if (path.empty()) {
        return message;
    }
    const std::string suffix = ": " + quoted_path(path);
    if (message.size() >= suffix.size() &&
        message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return message;
    }
    return message + suffix;
}

SmallFileStatus read_small_regular_file(const std::string& path, std::size_t max_bytes,
                                        std::string& out) {
    refuse_nul(path);
    struct stat st {};
    const int fd = open_regular(path, st);
    if (fd == -2) {
        return SmallFileStatus::not_regular;
    }
    if (fd < 0) {
        return SmallFileStatus::unopenable;
    }
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        ::close(fd);
        return SmallFileStatus::too_large;
    }
    // One byte past the size seen, so that a file grown since is caught at the limit.
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    const std::size_t got = pread_all(fd, 0, out.data(), out.size());
    ::close(fd);
    if (got == static_cast<std::size_t>(-1)) {
        out.clear();
        return SmallFileStatus::unreadable;
    }
    out.resize(got);
    if (got > max_bytes) {
        out.clear();
        return SmallFileStatus::too_large;
    }
    return SmallFileStatus::ok;
}

} // namespace orrim::native
