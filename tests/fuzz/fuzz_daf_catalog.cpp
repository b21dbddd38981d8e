// libFuzzer target: the DAF catalogue reader on arbitrary bytes. Every outcome is a
// catalogue or one of the reader's std::runtime_error messages.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "kernels/daf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const orrim::native::DafCatalog cat = orrim::native::read_daf_catalog(in);
        // The catalogue never holds more summaries than its records can carry.
        if (cat.summaries.size() > size / 1024 * 125) {
            __builtin_trap();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
