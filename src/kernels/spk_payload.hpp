// SPK segment payloads of types 2 and 3 (Chebyshev records) and 13 (discrete states
// with Hermite interpolation): reading them from a DAF file, validating them, and
// evaluating a segment at a two-part epoch.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "math/state_vector.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

// Chebyshev records of a type 2 or 3 segment. Record i starts at init + i intlen and
// lasts intlen seconds; it holds component_count blocks of coefficient_count values.
struct ChebyshevPayload {
    double init = 0.0;   // start of the first record, TDB seconds past J2000
    double intlen = 0.0; // record length, seconds
    std::int32_t rsize = 0;
    std::int32_t record_count = 0;
    std::int32_t component_count = 0;
    std::int32_t coefficient_count = 0;
    std::vector<double> coefficients; // record-major, then component, then coefficient
    bool highest_first = false;       // order of each component's block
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
ChebyshevPayload read_chebyshev_payload(std::istream& stream, std::int32_t start_i,
                                        std::int32_t end_i, bool little_endian, int data_type,
                                        bool highest_first);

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
