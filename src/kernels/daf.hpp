// DAF container reader: the file record and the summary-record chain of a NAIF
// double-precision array file (SPK ephemerides, binary PCK orientation files).
// Reference: NAIF "DAF Required Reading" (file record, summary and name records).
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "kernels/kernel_file.hpp"

namespace orrim::native {

// SPK view of a summary with ND = 2, NI = 6; all zero otherwise.
struct SpkDescriptor {
    double start_et = 0.0; // coverage start, TDB seconds past J2000
    double end_et = 0.0;   // coverage end, TDB seconds past J2000
    std::int32_t target = 0;
    std::int32_t center = 0;
    std::int32_t frame = 0;
    std::int32_t data_type = 0;
    std::int32_t start_i = 0; // first double-word address of the payload (1-based)
    std::int32_t end_i = 0;   // last double-word address of the payload (1-based)
};

struct DafSummary {
    std::string name; // name-record bytes, leading and trailing blanks removed
    std::vector<double> doubles;
    std::vector<std::int32_t> ints;
    SpkDescriptor spk;
};

struct DafCatalog {
    std::string locidw;
    std::string locfmt; // "LTL-IEEE" or "BIG-IEEE"
    std::uint32_t nd = 0;
    std::uint32_t ni = 0;
    std::uint32_t fward = 0;
    std::uint32_t bward = 0;
    std::uint32_t free = 0;
    bool little_endian = true;
    std::vector<DafSummary> summaries; // chain order, stored order within a record
};

inline constexpr std::size_t kDafRecordBytes = 1024;

// Reads the file record and walks the summary chain of the DAF on `in` (any position).
// Byte order comes from the format marker, or from ND for the legacy "NAIF/DAF" form.
// Throws std::runtime_error with a fixed message on any malformed or short file.
DafCatalog read_daf_catalog(std::istream& in);
DafCatalog read_daf_catalog(const ByteSource& in);

// Opens the kernel at path (KernelFile::open: regular files only) and reads its
// catalogue; every error names the path.
DafCatalog read_daf_catalog(const std::string& path);

} // namespace orrim::native
