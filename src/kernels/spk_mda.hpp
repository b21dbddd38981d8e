// SPK segments of types 1 (modified difference arrays) and 21 (extended modified
// difference arrays): the difference lines of a variable-step integrator, as JPL's
// small-body ephemerides (Horizons, the SSD's files) are distributed. Reading a segment
// from a kernel file, validating every line, and evaluating the state at an epoch.
// Reference: NAIF, "SPK Required Reading", segment types 1 and 21; the evaluation is
// F. T. Krogh's interpolation of the integrator's modified divided differences as that
// document and NAIF's SPKE01/SPKE21 describe it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernels/kernel_file.hpp"
#include "math/state_vector.hpp"

namespace orrim::native {

// Largest difference-table size per component: 15 for type 1; type 21 files declare
// theirs, at most 25 (the limit NAIF's readers accept).
inline constexpr std::int64_t kType1TableSize = 15;
inline constexpr std::int64_t kMaxDifferenceTableSize = 25;

// The difference lines of a type 1 or 21 segment, validated.
struct DifferenceLinePayload {
    std::int32_t data_type = 0;
    std::int32_t table_size = 0; // MAXDIM
    std::int32_t line_size = 0;  // DLSIZE = 4 MAXDIM + 11
    std::int32_t count = 0;      // N
    std::vector<double> lines;   // N lines of DLSIZE doubles, as stored
    std::vector<double> final_epochs; // N, TDB seconds past J2000, non-decreasing
};

// Reads and validates the type 1 or 21 segment between 1-based word addresses start_i
// and end_i of source: N lines, N final epochs, N / 100 directory epochs, and the
// trailer (N for type 1; MAXDIM then N for type 21). Throws std::runtime_error "only SPK
// type 1 and type 21 payloads are supported", "failed to read SPK difference-line
// trailer", "invalid SPK difference-line sizing" (N < 1, or MAXDIM not an integer in
// [1, 25]), "SPK difference-line segment length does not match descriptor
// bounds", "failed to read SPK difference-line payload", "SPK difference-line final
// epochs must be finite and non-decreasing", and "SPK difference line <i> is invalid:
// <why>" for a line with a non-finite or huge value, an order (KQMAX1, KQ) outside the
// table, or a zero step size it would divide by.
DifferenceLinePayload read_difference_line_payload(const ByteSource& source, std::int32_t start_i,
                                                   std::int32_t end_i, bool little_endian,
                                                   int data_type);

// Index of the line that serves epoch et (TDB seconds past J2000): the first whose
// final epoch is not earlier than et, the last line for a later epoch.
std::int32_t difference_line_index(const DifferenceLinePayload& payload, double et);

// State at et (TDB seconds past J2000) from one validated line: position (km) and
// velocity (km/s). The line's reference epoch TL, step-size vector G, reference state
// and modified divided differences DT give, with delta = et - TL, the integration
// coefficients W of Krogh's scheme and position = r0 + delta (v0 + delta sum DT W),
// velocity = v0 + delta sum DT W' (NAIF SPK Required Reading, types 1 and 21).
StateVector evaluate_difference_line(const double* line, std::int32_t table_size, double et);

} // namespace orrim::native
