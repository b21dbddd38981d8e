// Fuzz-target helper: the current input as a file. Kernel handles keep a stream open
// and type 13 payloads are re-opened by path, so the bytes go to an anonymous
// in-memory file reachable through /proc/self/fd; no disk is touched.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace orrim::native::fuzz {

// Replaces the content of the process's input file with data and returns its path.
inline const std::string& input_file(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("orrim_fuzz_input", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        std::abort();
    }
    return path;
}

} // namespace orrim::native::fuzz
