// SPK segment payloads of types 2 and 3 (Chebyshev records) and 13 (discrete states
// with Hermite interpolation): reading them from a DAF file, validating them, and
// evaluating a segment at a two-part epoch.
#pragma once

#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernels/kernel_file.hpp"
#include "math/state_vector.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

// Sizing of a type 2 or 3 segment from its trailer (INIT, INTLEN, RSIZE, N), checked
// against the segment's addresses: N records of RSIZE = 2 + K C doubles (MID, RADIUS,
// then K blocks of C coefficients) from word start_i, the trailer ending at end_i.
struct ChebyshevLayout {
    double init = 0.0;
    double intlen = 0.0;
    std::int64_t rsize = 0;
    std::int64_t record_count = 0;
    std::int64_t component_count = 0;
    std::int64_t coefficient_count = 0;
    std::int64_t start_i = 0;
    bool little_endian = true;
    bool highest_first = false;
};

// Largest magnitude accepted for a coefficient read from a kernel file: 1e20 (km, km/s
// or radians) is beyond anything a solar-system body reaches (1e20 km is 7e11 au), while
// a value such as 1e308 could only come from a damaged file and would carry the states
// to infinities that surface far from their cause.
inline constexpr double kMaxKernelCoefficient = 1e20;

// The records of a type 2 or 3 segment, read from its kernel file on demand: in blocks
// of a power-of-two number of records (about 16 KB), each block read with one
// positioned read, brought to host byte order (and to highest-degree-first order when
// asked), validated (validate_chebyshev_records) and then kept, immutable, until the
// records object goes. Blocks are published through atomic pointers: the common path
// is one acquire load; a missing block is loaded under the object's mutex. Memory
// grows with the blocks touched, at most the segment's size.
class ChebyshevRecords {
  public:
    ChebyshevRecords(std::shared_ptr<const KernelFile> file, const ChebyshevLayout& layout,
                     std::string label);
    ChebyshevRecords(const ChebyshevRecords&) = delete;
    ChebyshevRecords& operator=(const ChebyshevRecords&) = delete;

    // First coefficient of record index (0 <= index < record_count): K blocks of C.
    // Throws the reading and validation errors of its block.
    const double* record(std::int32_t index) const {
        const auto b = static_cast<std::uint32_t>(index) >> shift_;
        const double* block = blocks_[b].load(std::memory_order_acquire);
        if (block == nullptr) {
            block = load_block(b);
        }
        return block + (static_cast<std::size_t>(index) & mask_) * stride_ + 2;
    }
    // Reads every block now (small segments: their errors then appear when loaded).
    void load_all() const;
    // Bytes of records held in memory.
    std::size_t resident_bytes() const;
    // After load_all: the file is no longer needed and its reference is dropped.
    void release_file() { file_.reset(); }

  private:
    const double* load_block(std::uint32_t b) const;

    std::shared_ptr<const KernelFile> file_;
    ChebyshevLayout layout_;
    std::string label_;
    std::uint32_t shift_ = 0; // records per block = 1 << shift_
    std::size_t mask_ = 0;
    std::size_t stride_ = 0; // doubles per record (RSIZE)
    std::size_t block_count_ = 0;
    std::unique_ptr<std::atomic<const double*>[]> blocks_;
    mutable std::mutex mutex_; // guards loading and owned_
    mutable std::vector<std::unique_ptr<double[]>> owned_;
    mutable std::size_t resident_ = 0;
};

// Chebyshev records of a type 2 or 3 segment. Record i starts at init + i intlen and
// lasts intlen seconds; it holds component_count blocks of coefficient_count values,
// either in `coefficients` (read whole or supplied by the host) or, for segments read
// from a kernel handle, in `records`, read on demand.
struct ChebyshevPayload {
    double init = 0.0;   // start of the first record, TDB seconds past J2000
    double intlen = 0.0; // record length, seconds
    std::int32_t rsize = 0;
    std::int32_t record_count = 0;
    std::int32_t component_count = 0;
    std::int32_t coefficient_count = 0;
    std::vector<double> coefficients; // record-major, then component, then coefficient
    bool highest_first = false;       // order of each component's block
    std::shared_ptr<const ChebyshevRecords> records; // when set, the records' source
};

// Discrete states of a type 13 segment.
struct Type13Payload {
    std::int32_t state_count = 0;
    std::int32_t window_size = 0;  // interpolation points
    std::vector<double> states;    // 6 * state_count, component-major; km and km/s
    std::vector<double> epochs_jd; // TDB Julian dates, strictly increasing
};

// A loaded segment: its type, coverage and payload (the one matching the type).
struct SpkSegment {
    std::int32_t data_type = 0;
    double start_jd = 0.0; // coverage, TDB Julian dates
    double end_jd = 0.0;
    ChebyshevPayload chebyshev;
    Type13Payload type13;
};

// Where a two-part epoch falls in a Chebyshev payload.
struct RecordLocation {
    std::int32_t index = 0; // record index
    double offset = 0.0;    // seconds from the record's start
    double s = 0.0;         // normalised time in [-1, 1]
};

// Reads the type 2 (K = 3) or type 3 (K = 6) payload between the 1-based double-word
// addresses start_i and end_i of an open DAF stream, byte-reversing when the file is
// big-endian. The trailer (INIT, INTLEN, RSIZE, N) ends at end_i; each record's MID
// and RADIUS are skipped. highest_first reverses each component's block. The whole
// record area is read with one stream read. Throws std::runtime_error for an unknown
// type, failed seeks or short reads, and record sizing that is invalid or needs more
// doubles than the descriptor's range or the file holds.
ChebyshevPayload read_chebyshev_payload(const ByteSource& source, std::int32_t start_i,
                                        std::int32_t end_i, bool little_endian, int data_type,
                                        bool highest_first);

// The trailer of a type 2 or 3 segment read and checked as read_chebyshev_payload
// checks it (the same messages), and further: RSIZE must be exactly 2 + K C ("SPK
// record size <RSIZE> does not fit type <T>: it must be 2 + <K> x (degree + 1)"), the
// records and trailer must fill the addresses exactly ("SPK segment addresses <a> to
// <b> do not hold <N> records of <RSIZE> doubles and the trailer"), and the payload
// must start after the file record ("SPK segment payload must start after the file
// record (start address <a>)").
ChebyshevLayout read_chebyshev_layout(const ByteSource& source, std::int32_t start_i,
                                      std::int32_t end_i, bool little_endian, int data_type);

// Checks the records' time layout against the descriptor's coverage [start_et, end_et]
// (TDB seconds past J2000): INIT and INTLEN finite with INTLEN > 0 (the validation
// message with label), the first record holding the start (INIT <= start_et < INIT +
// INTLEN) and the last the end (INIT + (N - 1) INTLEN <= end_et <= INIT + N INTLEN),
// each to a millionth of INTLEN. Throws std::runtime_error "SPK segment records ...
// do not span its coverage ..." naming the values.
void check_chebyshev_coverage(const ChebyshevLayout& layout, double start_et, double end_et,
                              const std::string& label);

// Checks count records of RSIZE doubles from raw (records first_index...): each
// record's MID and RADIUS must be INIT + (i + 1/2) INTLEN and INTLEN / 2 to a millionth
// of INTLEN, and its coefficients finite and at most kMaxKernelCoefficient in
// magnitude. Throws std::invalid_argument "<label>: coefficients must be finite",
// "<label>: record <i> holds a coefficient of <v>, beyond 1e20 in magnitude" and
// "<label>: record <i> has MID <m> and RADIUS <r> where INIT + (i + 1/2) INTLEN = <m'>
// and INTLEN / 2 = <r'>".
void validate_chebyshev_records(const double* raw, std::int64_t first_index, std::int64_t count,
                                const ChebyshevLayout& layout, const std::string& label);

// Payload whose records are read on demand from file (see ChebyshevRecords); the
// layout comes from read_chebyshev_layout. Segments of at most kEagerSegmentBytes are
// read and validated whole at once.
ChebyshevPayload lazy_chebyshev_payload(std::shared_ptr<const KernelFile> file,
                                        const ChebyshevLayout& layout, const std::string& label);

inline constexpr std::size_t kEagerSegmentBytes = 256 * 1024;

// Largest type 13 interpolation window accepted from a kernel file.
inline constexpr std::int64_t kMaxType13Window = 64;

// Opens path and reads the type 13 payload between start_i and end_i: N states, N
// epochs (seconds, converted to TDB Julian dates), the directory and the trailer
// (window word, N). The window word stores the window size minus one. Throws
// std::runtime_error for an unopenable file, failed seeks or short reads, invalid
// sizing (N < 1, or a window outside [1, kMaxType13Window]), and a length that does
// not match the descriptor.
Type13Payload read_type13_payload(const std::string& path, std::int32_t start_i, std::int32_t end_i,
                                  bool little_endian);
Type13Payload read_type13_payload(const ByteSource& source, std::int32_t start_i,
                                  std::int32_t end_i, bool little_endian);

// Checks a Chebyshev payload; throws std::invalid_argument "<label>: ..." for a
// non-finite init or interval, a non-positive interval, more than six components,
// empty or overflowing dimensions, a size mismatch, or a non-finite coefficient.
void validate_chebyshev_payload(std::int64_t record_count, std::int64_t component_count,
                                std::int64_t coefficient_count,
                                const std::vector<double>& coefficients, const std::string& label,
                                double init, double intlen);

// Checks type 13 data; throws std::invalid_argument "<label>: ..." unless
// 1 <= window <= N, states hold 6N values, epochs are finite and strictly increasing
// and every state value is finite.
void validate_type13_payload(const std::vector<double>& epochs, const std::vector<double>& states,
                             std::int64_t window_size, const std::string& label);

// Record covering the TDB epoch jd + jd2 (Julian dates), keeping the two parts
// separate for precision. The end of the last record belongs to it (s = 1). Throws
// std::invalid_argument when the record index falls outside the payload.
RecordLocation locate_record(const ChebyshevPayload& payload, double jd, double jd2);

// Position (km) of a segment at the TDB epoch jd + jd2. Throws std::invalid_argument
// outside the segment's coverage.
Vec3 evaluate_segment_position(const SpkSegment& segment, double jd, double jd2);

// Euler angles (phi, delta, w), radians, of a PCK type 2 segment (the same Chebyshev
// records as an SPK type 2 segment, holding angles) at the TDB Julian date jd_tdb
// (NAIF PCK Required Reading). Throws std::invalid_argument outside the segment's
// coverage.
Vec3 evaluate_euler_angles(const SpkSegment& segment, double jd_tdb);

// Position (km) and velocity (km/day) of a segment at the TDB epoch jd + jd2. Type 2
// velocities are the Chebyshev derivatives times 172800 / intlen; type 3 velocities
// are the stored km/s series times 86400; type 13 uses hermite_state.
StateVector evaluate_segment_state(const SpkSegment& segment, double jd, double jd2);

} // namespace orrim::native
