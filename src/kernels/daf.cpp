#include "kernels/daf.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

namespace orrim::native {
namespace {

using Record = std::array<unsigned char, kDafRecordBytes>;

constexpr std::uint32_t kChainBudget = 1000000;
constexpr std::size_t kSummaryArea = 1000; // bytes available for summaries per record

// Reads record `number` (1-based) into `out`; absolute seek, short reads rejected.
void read_record(const ByteSource& in, std::uint64_t number, Record& out) {
    if (number < 1 || number > (std::uint64_t{1} << 40)) {
        throw std::runtime_error("failed to seek DAF record");
    }
    if (in.read_at((number - 1) * kDafRecordBytes, out.data(), out.size()) != out.size()) {
        throw std::runtime_error("failed to read full DAF record");
    }
}

std::uint32_t load_u32(const unsigned char* p, bool swap) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return swap ? __builtin_bswap32(v) : v;
}

double load_f64(const unsigned char* p, bool swap) {
    std::uint64_t bits;
    std::memcpy(&bits, p, sizeof bits);
    if (swap) {
        bits = __builtin_bswap64(bits);
    }
    return std::bit_cast<double>(bits);
}

std::string trim_trailing_blanks(const unsigned char* p, std::size_t n) {
    std::string s(reinterpret_cast<const char*>(p), n);
    const auto end = s.find_last_not_of(' ');
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

std::string trim_blanks(const unsigned char* p, std::size_t n) {
    std::string s = trim_trailing_blanks(p, n);
    const auto begin = s.find_first_not_of(' ');
    s.erase(0, begin == std::string::npos ? s.size() : begin);
    return s;
}

// A control double (NEXT or NSUM) must be finite, integral and within [0, max].
bool valid_control(double v, double max) {
    return std::isfinite(v) && v >= 0.0 && v <= max && v == std::floor(v);
}

// The file record: identification word, byte order (from the format marker, or from
// ND for the legacy "NAIF/DAF" form), ND, NI and the FWARD, BWARD, FREE pointers.
DafCatalog read_file_record(const ByteSource& in) {
    Record rec;
    read_record(in, 1, rec);

    DafCatalog cat;
    cat.locidw = trim_trailing_blanks(rec.data(), 8);
    bool swap = false;
    if (cat.locidw == "NAIF/DAF") {
        const std::uint32_t nd_raw = load_u32(rec.data() + 8, false);
        if (nd_raw == 2u) {
            swap = false;
        } else if (nd_raw == 33554432u) {
            swap = true;
        } else {
            throw std::runtime_error("unable to determine endianness for NAIF/DAF file");
        }
        cat.locfmt = swap ? "BIG-IEEE" : "LTL-IEEE";
    } else {
        if (cat.locidw.rfind("DAF/", 0) != 0) {
            throw std::runtime_error("file is not a recognized DAF kernel");
        }
        cat.locfmt = trim_trailing_blanks(rec.data() + 88, 8);
        if (cat.locfmt == "LTL-IEEE") {
            swap = false;
        } else if (cat.locfmt == "BIG-IEEE") {
            swap = true;
        } else {
            throw std::runtime_error("unsupported DAF format marker");
        }
    }
    cat.little_endian = !swap;
    cat.nd = load_u32(rec.data() + 8, swap);
    cat.ni = load_u32(rec.data() + 12, swap);
    cat.fward = load_u32(rec.data() + 76, swap);
    cat.bward = load_u32(rec.data() + 80, swap);
    cat.free = load_u32(rec.data() + 84, swap);
    return cat;
}

// Bytes per packed summary, SS = 8 ND + 4 NI rounded up to a multiple of 8, checked
// to fit a summary record.
std::uint64_t summary_size(const DafCatalog& cat) {
    if (cat.nd == 0 || cat.ni == 0) {
        throw std::runtime_error("DAF summary format must contain double and integer components");
    }
    // 64-bit arithmetic: ND and NI are unsigned 32-bit and may be huge in a corrupt file.
    const std::uint64_t raw = 8ull * cat.nd + 4ull * cat.ni;
    const std::uint64_t ss = (raw + 7) / 8 * 8;
    if (ss < 1 || ss > kSummaryArea) {
        throw std::runtime_error("DAF summary format does not fit in a summary record");
    }
    return ss;
}

// Most summary records a chain may visit: kChainBudget, capped by the file's record
// count.
std::uint64_t chain_budget(const ByteSource& in) {
    std::uint64_t budget = kChainBudget;
    const std::int64_t size = in.size();
    if (size > 0) {
        budget =
            std::min<std::uint64_t>(budget, static_cast<std::uint64_t>(size) / kDafRecordBytes);
    }
    return budget;
}

// One packed summary at p (ND doubles then NI integers) with its name at name, SS bytes
// each; the SPK view is filled when ND = 2 and NI = 6.
DafSummary unpack_summary(const unsigned char* p, const unsigned char* name, std::uint64_t ss,
                          const DafCatalog& cat) {
    const bool swap = !cat.little_endian;
    DafSummary s;
    s.doubles.resize(cat.nd);
    for (std::uint32_t k = 0; k < cat.nd; ++k) {
        s.doubles[k] = load_f64(p + 8 * k, swap);
    }
    s.ints.resize(cat.ni);
    for (std::uint32_t k = 0; k < cat.ni; ++k) {
        s.ints[k] = static_cast<std::int32_t>(load_u32(p + 8 * cat.nd + 4 * k, swap));
    }
    if (cat.nd == 2 && cat.ni == 6) {
        s.spk = {s.doubles[0], s.doubles[1], s.ints[0], s.ints[1],
                 s.ints[2],    s.ints[3],    s.ints[4], s.ints[5]};
    }
    s.name = trim_blanks(name, ss);
    return s;
}

} // namespace

DafCatalog read_daf_catalog(std::istream& in) {
    return read_daf_catalog(StreamByteSource(in));
}

DafCatalog read_daf_catalog(const ByteSource& in) {
    static_assert(std::endian::native == std::endian::little, "little-endian host assumed");
    DafCatalog cat = read_file_record(in);
    const std::uint64_t ss = summary_size(cat);
    const double max_nsum = std::floor(static_cast<double>(kSummaryArea) / static_cast<double>(ss));
    if (cat.fward == 0) {
        return cat;
    }

    // The chain may not visit a record twice: the first revisit ends the walk with the
    // cycle error, so every summary record contributes its summaries once and the
    // catalogue never holds more than the distinct records can carry. The budget
    // (also capped by the file's record count) bounds a chain of distinct records.
    std::uint64_t budget = chain_budget(in);
    const bool swap = !cat.little_endian;
    std::unordered_set<std::uint64_t> visited;
    Record summary;
    Record names;
    std::uint64_t r = cat.fward;
    for (;;) {
        if (!visited.insert(r).second) {
            throw std::runtime_error("DAF summary record chain is cyclic or unbounded");
        }
        read_record(in, r, summary);
        read_record(in, r + 1, names);
        const double next = load_f64(summary.data(), swap);
        const double nsum = load_f64(summary.data() + 16, swap);
        if (!valid_control(next, 4294967295.0) || !valid_control(nsum, max_nsum)) {
            throw std::runtime_error("invalid DAF summary record control values");
        }
        const auto count = static_cast<std::size_t>(nsum);
        for (std::size_t i = 0; i < count; ++i) {
            cat.summaries.push_back(
                unpack_summary(summary.data() + 24 + i * ss, names.data() + i * ss, ss, cat));
        }
        if (next == 0.0) {
            break;
        }
        if (--budget == 0) {
            throw std::runtime_error("DAF summary record chain is cyclic or unbounded");
        }
        r = static_cast<std::uint64_t>(next);
    }
    return cat;
}

DafCatalog read_daf_catalog(const std::string& path) {
    const std::shared_ptr<KernelFile> file = KernelFile::open(path);
    return naming_path(path, [&] { return read_daf_catalog(*file); });
}

} // namespace orrim::native
