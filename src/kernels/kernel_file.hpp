// An open kernel file read by positioned reads (pread): the kernel handles keep one
// open and read their segments' records from it on demand. The file is opened without
// blocking and refused unless it is a regular file (a FIFO or a device would block or
// never end), and its size and modification time are remembered so that a read after
// the file was truncated or rewritten in place is refused instead of returning other
// bytes. (The status-change time is not compared: renaming or a change of permissions
// moves it without touching the bytes. A file replaced by another, as installers and
// rsync do, leaves the open descriptor on the old one, which stays consistent.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>

namespace orrim::native {

// Random access to the bytes of a kernel: what the DAF catalogue reader and the payload
// readers read from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes at byte offset into out; returns the count read (fewer only
    // at the end of the data). Throws std::runtime_error on a read failure.
    virtual std::size_t read_at(std::uint64_t offset, void* out, std::size_t n) const = 0;
    // Size in bytes, or -1 when unknown.
    virtual std::int64_t size() const = 0;
    // The path named in error messages, empty when there is none.
    virtual const std::string& path() const = 0;
};

// A ByteSource over a seekable stream (absolute seeks, short reads detected).
class StreamByteSource final : public ByteSource {
  public:
    explicit StreamByteSource(std::istream& in) : in_(in) {}
    std::size_t read_at(std::uint64_t offset, void* out, std::size_t n) const override;
    std::int64_t size() const override;
    const std::string& path() const override { return path_; }

  private:
    std::istream& in_;
    std::string path_;
};

class KernelFile final : public ByteSource {
  public:
    // Opens path read-only. Throws std::invalid_argument "kernel path must not contain a
    // NUL character (got '<path>')" for an embedded NUL, std::runtime_error "unable to
    // open DAF file: '<path>'" when it cannot be opened, and "kernel file is not a
    // regular file: '<path>'" for a FIFO, a device, a directory or a socket.
    static std::shared_ptr<KernelFile> open(const std::string& path);
    ~KernelFile() override;
    KernelFile(const KernelFile&) = delete;
    KernelFile& operator=(const KernelFile&) = delete;

    std::size_t read_at(std::uint64_t offset, void* out, std::size_t n) const override;
    std::int64_t size() const override { return size_; }
    const std::string& path() const override { return path_; }

    // Reads exactly n bytes at offset, then checks that the file is still the one opened:
    // throws std::runtime_error "kernel file was truncated or rewritten since it was
    // opened: '<path>'" otherwise (a short read included).
    void read_exact_unchanged(std::uint64_t offset, void* out, std::size_t n) const;

  private:
    KernelFile() = default;
    bool unchanged() const;

    int fd_ = -1;
    std::string path_;
    std::int64_t size_ = 0;
    std::uint64_t dev_ = 0;
    std::uint64_t ino_ = 0;
    std::int64_t mtime_ns_ = 0;
};

// The path as Python's repr prints a str: quoted, with backslashes, quotes, control
// characters and NUL escaped, so that no raw byte of a hostile path reaches a message.
std::string quoted_path(const std::string& path);

// message + ": " + quoted_path(path), or message alone when path is empty.
std::string with_path(const std::string& message, const std::string& path);

// Calls fn(); a std::runtime_error, std::invalid_argument or std::out_of_range it throws
// is thrown again as the same type with the path appended (with_path). Messages that
// already end with the quoted path are left as they are.
template <class Fn>
decltype(auto) naming_path(const std::string& path, Fn&& fn) {
    try {
        return fn();
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(with_path(e.what(), path));
    } catch (const std::out_of_range& e) {
        throw std::out_of_range(with_path(e.what(), path));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(with_path(e.what(), path));
    }
}

// Outcome of read_small_regular_file.
enum class SmallFileStatus { ok, unopenable, not_regular, too_large, unreadable };

// Reads the whole of the regular file at path into out when it holds at most max_bytes
// (small text files such as leap-second kernels): opened without blocking, so that a
// FIFO or a device is refused instead of waited on or read without end. Throws
// std::invalid_argument for a NUL in the path (as KernelFile::open).
SmallFileStatus read_small_regular_file(const std::string& path, std::size_t max_bytes,
                                        std::string& out);

} // namespace orrim::native
