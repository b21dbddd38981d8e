#include "kernels/spk_payload.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <utility>

#include "kernels/chebyshev.hpp"
#include "kernels/daf.hpp"
#include "kernels/hermite.hpp"
#include "math/angles.hpp"
#include "math/constants.hpp"

namespace orrim::native {
namespace {

double byte_reversed(double v) noexcept {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    bits = __builtin_bswap64(bits);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void to_host_order(double* values, std::size_t n, bool little_endian) noexcept {
    if (!little_endian) {
        for (std::size_t i = 0; i < n; ++i) {
            values[i] = byte_reversed(values[i]);
        }
    }
}

// Byte offset of 1-based double-word address w (negative for w < 1).
std::int64_t word_offset(std::int64_t w) noexcept {
    return (w - 1) * 8;
}

// Seeks to an absolute byte offset; false when the offset is negative or the seek fails.
bool seek_to(std::istream& in, std::int64_t offset) {
    if (offset < 0) {
        return false;
    }
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    return static_cast<bool>(in);
}

bool read_doubles(std::istream& in, double* out, std::size_t n) {
    const auto bytes = static_cast<std::streamsize>(n * sizeof(double));
    in.read(reinterpret_cast<char*>(out), bytes);
    return in.gcount() == bytes;
}

// A trailer word truncated to an integer, or lo - 1 when it is not finite or lies
// outside [lo, 2^31 - 1] (so the caller's sizing check fails).
std::int64_t truncated_word(double v, std::int64_t lo) noexcept {
    if (!std::isfinite(v) || v < static_cast<double>(lo) ||
        v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0) {
        return lo - 1;
    }
    return static_cast<std::int64_t>(v);
}

} // namespace

ChebyshevPayload read_chebyshev_payload(std::istream& stream, std::int32_t start_i,
                                        std::int32_t end_i, bool little_endian, int data_type,
                                        bool highest_first) {
    std::int64_t K = 0;
    if (data_type == 2) {
        K = 3;
    } else if (data_type == 3) {
        K = 6;
    } else {
        throw std::runtime_error("only SPK type 2 and type 3 payloads are supported");
    }
    double trailer[4] = {};
    if (!seek_to(stream, word_offset(static_cast<std::int64_t>(end_i) - 3))) {
        throw std::runtime_error("failed to seek SPK segment metadata");
    }
    if (!read_doubles(stream, trailer, 4)) {
        throw std::runtime_error("failed to read SPK segment metadata");
    }
    to_host_order(trailer, 4, little_endian);
    const std::int64_t rsize = truncated_word(trailer[2], 3);
    const std::int64_t n = truncated_word(trailer[3], 1);
    if (rsize < 3 || n < 1) {
        throw std::runtime_error("invalid SPK record sizing in segment payload");
    }
    const std::int64_t C = (rsize - 2) / K;
    if (C == 0) {
        throw std::runtime_error("invalid SPK coefficient count in segment payload");
    }
    if (start_i < 1) {
        throw std::runtime_error("failed to seek SPK coefficient payload");
    }
    // The records and the trailer must fit the descriptor's range (n * rsize < 2^62).
    // The trailer at its end was read, so the records then lie inside the file too and
    // the allocation below is bounded by the file's size.
    const std::int64_t words = n * rsize;
    const std::int64_t range = static_cast<std::int64_t>(end_i) - start_i + 1;
    if (words + 4 > range) {
        throw std::runtime_error("invalid SPK record sizing in segment payload");
    }
    if (!seek_to(stream, word_offset(start_i))) {
        throw std::runtime_error("failed to seek SPK coefficient payload");
    }
    std::vector<double> raw(static_cast<std::size_t>(words));
    if (!read_doubles(stream, raw.data(), raw.size())) {
        throw std::runtime_error("failed to read SPK coefficient payload");
    }
    to_host_order(raw.data(), raw.size(), little_endian);

    ChebyshevPayload p;
    p.init = trailer[0];
    p.intlen = trailer[1];
    p.rsize = static_cast<std::int32_t>(rsize);
    p.record_count = static_cast<std::int32_t>(n);
    p.component_count = static_cast<std::int32_t>(K);
    p.coefficient_count = static_cast<std::int32_t>(C);
    p.highest_first = highest_first;
    // Compact the coefficient blocks to the front of the buffer, in place: each block
    // moves to a lower address, so a forward copy is safe and no second buffer is held.
    double* out = raw.data();
    for (std::int64_t r = 0; r < n; ++r) {
        const double* rec = raw.data() + r * rsize + 2;
        for (std::int64_t k = 0; k < K; ++k) {
            const double* block = rec + k * C;
            std::copy(block, block + C, out);
            if (highest_first) {
                std::reverse(out, out + C);
            }
            out += C;
        }
    }
    raw.resize(static_cast<std::size_t>(n * K * C));
    p.coefficients = std::move(raw);
    return p;
}

Type13Payload read_type13_payload(const std::string& path, std::int32_t start_i, std::int32_t end_i,
                                  bool little_endian) {
    std::ifstream in = open_daf_file(path);
    double trailer[2] = {};
    if (!seek_to(in, word_offset(static_cast<std::int64_t>(end_i) - 1))) {
        throw std::runtime_error("failed to seek SPK type 13 trailer");
    }
    if (!read_doubles(in, trailer, 2)) {
        throw std::runtime_error("failed to read SPK type 13 trailer");
    }
    to_host_order(trailer, 2, little_endian);
    // The first trailer word holds the window size minus one.
    const std::int64_t window = truncated_word(trailer[0], 0) + 1;
    const std::int64_t n = truncated_word(trailer[1], 1);
    // One evaluation costs O(W^2): a window bounded only by the state count would let a
    // small kernel make every evaluation take seconds. Writers use far smaller windows
    // (degree 27 at most, i.e. 14 states), so more than kMaxType13Window is refused.
    if (n < 1 || window < 1 || window > kMaxType13Window) {
        throw std::runtime_error("invalid SPK type 13 payload sizing");
    }
    // With the length matching the descriptor and the trailer read, the 7N doubles below
    // lie inside the file, which bounds the allocation.
    if (static_cast<std::int64_t>(end_i) != start_i + 7 * n + (n - 1) / 100 + 1) {
        throw std::runtime_error("SPK type 13 payload length does not match descriptor bounds");
    }
    if (start_i < 1) {
        throw std::runtime_error("failed to seek SPK type 13 payload");
    }
    if (!seek_to(in, word_offset(start_i))) {
        throw std::runtime_error("failed to seek SPK type 13 payload");
    }
    const auto count = static_cast<std::size_t>(n);
    std::vector<double> raw(7 * count);
    if (!read_doubles(in, raw.data(), raw.size())) {
        throw std::runtime_error("failed to read SPK type 13 payload");
    }
    to_host_order(raw.data(), raw.size(), little_endian);

    Type13Payload p;
    p.state_count = static_cast<std::int32_t>(n);
    p.window_size = static_cast<std::int32_t>(window);
    p.states.resize(6 * count);
    p.epochs_jd.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t c = 0; c < 6; ++c) {
            p.states[c * count + i] = raw[6 * i + c];
        }
        p.epochs_jd[i] = seconds_past_j2000_to_jd(raw[6 * count + i]);
    }
    return p;
}

void validate_chebyshev_payload(std::int64_t record_count, std::int64_t component_count,
                                std::int64_t coefficient_count,
                                const std::vector<double>& coefficients, const std::string& label,
                                double init, double intlen) {
    if (!std::isfinite(init) || !std::isfinite(intlen) || !(intlen > 0.0)) {
        throw std::invalid_argument(label + ": init and interval must be finite with interval > 0");
    }
    if (component_count > 6) {
        throw std::invalid_argument(label +
                                    ": component count exceeds the six-value result vessel");
    }
    // Bounds keep N*K*C below 2^62 (K <= 6 and C below 2^31 after the first test).
    constexpr std::int64_t kMaxExtent = std::numeric_limits<std::int32_t>::max();
    if (record_count <= 0 || component_count <= 0 || coefficient_count <= 0 ||
        record_count > kMaxExtent || coefficient_count > kMaxExtent ||
        record_count >
            std::numeric_limits<std::int64_t>::max() / 8 / (component_count * coefficient_count)) {
        throw std::invalid_argument(label + ": invalid payload dimensions");
    }
    if (static_cast<std::int64_t>(coefficients.size()) !=
        record_count * component_count * coefficient_count) {
        throw std::invalid_argument(label + ": coefficient payload size does not match dimensions");
    }
    for (double c : coefficients) {
        if (!std::isfinite(c)) {
            throw std::invalid_argument(label + ": coefficients must be finite");
        }
    }
}

void validate_type13_payload(const std::vector<double>& epochs, const std::vector<double>& states,
                             std::int64_t window_size, const std::string& label) {
    const auto n = static_cast<std::int64_t>(epochs.size());
    if (n < 1 || window_size < 1 || window_size > n) {
        throw std::invalid_argument(label + ": window must be in [1, epoch_count]");
    }
    if (static_cast<std::int64_t>(states.size()) != 6 * n) {
        throw std::invalid_argument(label + ": states must contain six rows per epoch");
    }
    for (std::size_t i = 0; i < epochs.size(); ++i) {
        if (!std::isfinite(epochs[i]) || (i > 0 && !(epochs[i] > epochs[i - 1]))) {
            throw std::invalid_argument(label + ": epochs must be finite and strictly increasing");
        }
    }
    for (double v : states) {
        if (!std::isfinite(v)) {
            throw std::invalid_argument(label + ": states must be finite");
        }
    }
}

namespace {

// floor(t / len), the quotient rounded once as a division rounds it, found through the
// reciprocal where that cannot change the result: the product t * (1 / len) differs
// from the rounded quotient by less than |t / len| * 2^-51 (under 2^-23 below 2^28),
// so a product more than 2^-20 away from an integer has the quotient's floor. Only
// the rare product next to an integer, and any non-finite case, pays the division.
// Epochs before the payload's start (m < 0) also take the division; for 0 <= m < 2^28
// truncation is the floor.
double floor_of_quotient(double t, double len) {
    const double m = t * (1.0 / len);
    if (m >= 0.0 && m < 0x1p28) {
        const double q = static_cast<double>(static_cast<std::int64_t>(m));
        const double f = m - q;
        if (f > 0x1p-20 && f < 1.0 - 0x1p-20) {
            return q;
        }
    }
    return std::floor(t / len);
}

} // namespace

RecordLocation locate_record(const ChebyshevPayload& payload, double jd, double jd2) {
    const double len = payload.intlen;
    const double t = jd_to_seconds_past_j2000(jd) - payload.init;
    const double q1 = floor_of_quotient(t, len);
    double q2 = 0.0;
    double r = 0.0;
    if (jd2 == 0.0) {
        // A zero second part contributes u - len * q2 = +0 exactly; the division is skipped.
        r = 0.0 + (t - len * q1);
    } else {
        const double u = jd2 * kSecondsPerDay;
        q2 = std::floor(u / len);
        r = (u - len * q2) + (t - len * q1);
    }
    // The quotient of 0 < r < len rounds below 1, so its floor is 0 and the offset is r
    // itself (r - len * 0 == r); only a remainder pushed out of the record by rounding
    // needs the division.
    double q3 = 0.0;
    double offset = r;
    if (!(r > 0.0 && r < len)) {
        q3 = std::floor(r / len);
        offset = r - len * q3;
    }
    const double index = q1 + q2 + q3;
    const auto n = static_cast<double>(payload.record_count);
    if (!(index >= 0.0 && index <= n)) {
        throw std::invalid_argument("SPK evaluator record index is outside descriptor payload");
    }
    RecordLocation loc;
    loc.index = static_cast<std::int32_t>(index);
    loc.offset = offset;
    if (loc.index == payload.record_count) {
        loc.index -= 1;
        loc.offset += len;
    }
    loc.s = loc.offset / len * 2.0 - 1.0;
    return loc;
}

namespace {

void check_coverage(const SpkSegment& segment, double jd, double jd2) {
    const double T = jd + jd2;
    if (!std::isfinite(T) || T < segment.start_jd || T > segment.end_jd) {
        throw std::invalid_argument("SPK evaluator epoch is outside descriptor coverage");
    }
}

const double* record_start(const ChebyshevPayload& p, std::int32_t index) noexcept {
    return p.coefficients.data() + static_cast<std::size_t>(index) *
                                       static_cast<std::size_t>(p.component_count) *
                                       static_cast<std::size_t>(p.coefficient_count);
}

// Values of the first three Chebyshev components (no derivatives) at jd + jd2.
Vec3 first_three_components(const ChebyshevPayload& p, double jd, double jd2) {
    const RecordLocation loc = locate_record(p, jd, jd2);
    double v[6];
    chebyshev_values(record_start(p, loc.index), p.coefficient_count,
                     std::min(p.component_count, 3), loc.s, p.highest_first, v);
    return {v[0], v[1], v[2]};
}

} // namespace

Vec3 evaluate_segment_position(const SpkSegment& segment, double jd, double jd2) {
    check_coverage(segment, jd, jd2);
    if (segment.data_type == 13) {
        const Type13Payload& p = segment.type13;
        const StateVector s = hermite_state(p.epochs_jd.data(), p.states.data(), p.state_count,
                                            p.window_size, jd + jd2);
        return {s[0], s[1], s[2]};
    }
    return first_three_components(segment.chebyshev, jd, jd2);
}

Vec3 evaluate_euler_angles(const SpkSegment& segment, double jd_tdb) {
    check_coverage(segment, jd_tdb, 0.0);
    return first_three_components(segment.chebyshev, jd_tdb, 0.0);
}

StateVector evaluate_segment_state(const SpkSegment& segment, double jd, double jd2) {
    check_coverage(segment, jd, jd2);
    if (segment.data_type == 13) {
        const Type13Payload& p = segment.type13;
        return hermite_state(p.epochs_jd.data(), p.states.data(), p.state_count, p.window_size,
                             jd + jd2);
    }
    const ChebyshevPayload& p = segment.chebyshev;
    const RecordLocation loc = locate_record(p, jd, jd2);
    const double* first = record_start(p, loc.index);
    StateVector out{};
    if (p.component_count == 6) {
        chebyshev_values(first, p.coefficient_count, 6, loc.s, p.highest_first, out.data());
        out[3] *= kSecondsPerDay;
        out[4] *= kSecondsPerDay;
        out[5] *= kSecondsPerDay;
        return out;
    }
    double d[3];
    chebyshev_values_and_derivatives(first, p.coefficient_count, 3, loc.s, p.highest_first,
                                     out.data(), d);
    const double scale = 172800.0 / p.intlen;
    out[3] = d[0] * scale;
    out[4] = d[1] * scale;
    out[5] = d[2] * scale;
    return out;
}

} // namespace orrim::native
