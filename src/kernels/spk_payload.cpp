#include "kernels/spk_payload.hpp"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstring>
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

// Reads n doubles at 1-based word address w; false for an address before the file or a
// short read.
bool read_words(const ByteSource& in, std::int64_t w, double* out, std::size_t n) {
    if (w < 1) {
        return false;
    }
    const std::size_t bytes = n * sizeof(double);
    return in.read_at(static_cast<std::uint64_t>(word_offset(w)), out, bytes) == bytes;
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

// The shortest text that reads back as v.
std::string number_text(double v) {
    char buf[40];
    const auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

// Raw records (MID, RADIUS, K blocks of C) to host byte order and, when asked, each
// block to highest-degree-first order, in place.
void prepare_records(double* raw, std::size_t count, const ChebyshevLayout& layout) {
    to_host_order(raw, count * static_cast<std::size_t>(layout.rsize), layout.little_endian);
    if (!layout.highest_first) {
        return;
    }
    const auto C = static_cast<std::size_t>(layout.coefficient_count);
    for (std::size_t r = 0; r < count; ++r) {
        double* rec = raw + r * static_cast<std::size_t>(layout.rsize) + 2;
        for (std::int64_t k = 0; k < layout.component_count; ++k) {
            std::reverse(rec + k * C, rec + (k + 1) * C);
        }
    }
}

} // namespace

ChebyshevLayout read_chebyshev_layout(const ByteSource& source, std::int32_t start_i,
                                      std::int32_t end_i, bool little_endian, int data_type) {
    std::int64_t K = 0;
    if (data_type == 2) {
        K = 3;
    } else if (data_type == 3) {
        K = 6;
    } else {
        throw std::runtime_error("only SPK type 2 and type 3 payloads are supported");
    }
    double trailer[4] = {};
    if (static_cast<std::int64_t>(end_i) - 3 < 1) {
        throw std::runtime_error("failed to seek SPK segment metadata");
    }
    if (!read_words(source, static_cast<std::int64_t>(end_i) - 3, trailer, 4)) {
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
    // any allocation for them is bounded by the file's size.
    const std::int64_t words = n * rsize;
    const std::int64_t range = static_cast<std::int64_t>(end_i) - start_i + 1;
    if (words + 4 > range) {
        throw std::runtime_error("invalid SPK record sizing in segment payload");
    }
    if (rsize != 2 + K * C) {
        throw std::runtime_error("SPK record size " + std::to_string(rsize) +
                                 " does not fit type " + std::to_string(data_type) +
                                 ": it must be 2 + " + std::to_string(K) +
                                 " x (degree + 1)");
    }
    if (words + 4 != range) {
        throw std::runtime_error("SPK segment addresses " + std::to_string(start_i) + " to " +
                                 std::to_string(end_i) + " do not hold " + std::to_string(n) +
                                 " records of " + std::to_string(rsize) +
                                 " doubles and the trailer");
    }
    if (start_i <= static_cast<std::int32_t>(kDafRecordBytes / 8)) {
        throw std::runtime_error("SPK segment payload must start after the file record (start "
                                 "address " +
                                 std::to_string(start_i) + ")");
    }
    ChebyshevLayout layout;
    layout.init = trailer[0];
    layout.intlen = trailer[1];
    layout.rsize = rsize;
    layout.record_count = n;
    layout.component_count = K;
    layout.coefficient_count = C;
    layout.start_i = start_i;
    layout.little_endian = little_endian;
    return layout;
}

void check_chebyshev_coverage(const ChebyshevLayout& layout, double start_et, double end_et,
                              const std::string& label) {
    const double init = layout.init;
    const double len = layout.intlen;
    if (!std::isfinite(init) || !std::isfinite(len) || !(len > 0.0)) {
        throw std::invalid_argument(label + ": init and interval must be finite with interval > 0");
    }
    // Records are taken to start at INIT + i INTLEN: the first must hold the coverage's
    // start and the last its end, or the epochs would be read from records that belong
    // to other instants (a shifted INIT, a wrong INTLEN or record count).
    const double tol = 1e-6 * len;
    const auto n = static_cast<double>(layout.record_count);
    const double last_start = init + (n - 1.0) * len;
    const double records_end = init + n * len;
    if (!(init <= start_et + tol && start_et < init + len + tol && last_start <= end_et + tol &&
          end_et <= records_end + tol)) {
        throw std::runtime_error(
            "SPK segment records (INIT " + number_text(init) + " s, INTLEN " + number_text(len) +
            " s, " + std::to_string(layout.record_count) + " records) do not span its coverage " +
            number_text(start_et) + " to " + number_text(end_et) +
            " s: the first record must hold its start and the last its end");
    }
}

void validate_chebyshev_records(const double* raw, std::int64_t first_index, std::int64_t count,
                                const ChebyshevLayout& layout, const std::string& label) {
    const double len = layout.intlen;
    const double tol = 1e-6 * len;
    const auto rsize = static_cast<std::size_t>(layout.rsize);
    for (std::int64_t r = 0; r < count; ++r) {
        const double* rec = raw + static_cast<std::size_t>(r) * rsize;
        const std::int64_t index = first_index + r;
        for (std::size_t k = 2; k < rsize; ++k) {
            if (!std::isfinite(rec[k])) {
                throw std::invalid_argument(label + ": coefficients must be finite");
            }
            if (std::fabs(rec[k]) > kMaxKernelCoefficient) {
                throw std::invalid_argument(label + ": record " + std::to_string(index) +
                                            " holds a coefficient of " + number_text(rec[k]) +
                                            ", beyond 1e20 in magnitude");
            }
        }
        const double mid = layout.init + (static_cast<double>(index) + 0.5) * len;
        const double radius = 0.5 * len;
        if (!(std::fabs(rec[0] - mid) <= tol) || !(std::fabs(rec[1] - radius) <= tol)) {
            throw std::invalid_argument(
                label + ": record " + std::to_string(index) + " has MID " + number_text(rec[0]) +
                " and RADIUS " + number_text(rec[1]) + " where INIT + (i + 1/2) INTLEN = " +
                number_text(mid) + " and INTLEN / 2 = " + number_text(radius));
        }
    }
}

ChebyshevPayload read_chebyshev_payload(const ByteSource& stream, std::int32_t start_i,
                                        std::int32_t end_i, bool little_endian, int data_type,
                                        bool highest_first) {
    ChebyshevLayout layout = read_chebyshev_layout(stream, start_i, end_i, little_endian, data_type);
    layout.highest_first = highest_first;
    const std::int64_t n = layout.record_count;
    const std::int64_t rsize = layout.rsize;
    const std::int64_t K = layout.component_count;
    const std::int64_t C = layout.coefficient_count;
    std::vector<double> raw(static_cast<std::size_t>(n * rsize));
    if (!read_words(stream, start_i, raw.data(), raw.size())) {
        throw std::runtime_error("failed to read SPK coefficient payload");
    }
    prepare_records(raw.data(), static_cast<std::size_t>(n), layout);

    ChebyshevPayload p;
    p.init = layout.init;
    p.intlen = layout.intlen;
    p.rsize = static_cast<std::int32_t>(rsize);
    p.record_count = static_cast<std::int32_t>(n);
    p.component_count = static_cast<std::int32_t>(K);
    p.coefficient_count = static_cast<std::int32_t>(C);
    p.highest_first = highest_first;
    // Compact the coefficient blocks to the front of the buffer, in place: each record's
    // K C coefficients move to a lower address, so a forward copy is safe.
    double* out = raw.data();
    for (std::int64_t r = 0; r < n; ++r) {
        const double* rec = raw.data() + r * rsize + 2;
        std::copy(rec, rec + K * C, out);
        out += K * C;
    }
    raw.resize(static_cast<std::size_t>(n * K * C));
    p.coefficients = std::move(raw);
    return p;
}

ChebyshevRecords::ChebyshevRecords(std::shared_ptr<const KernelFile> file,
                                   const ChebyshevLayout& layout, std::string label)
    : file_(std::move(file)), layout_(layout), label_(std::move(label)) {
    stride_ = static_cast<std::size_t>(layout.rsize);
    constexpr std::size_t kBlockBytes = 16384;
    while ((std::size_t{2} << shift_) * stride_ * sizeof(double) <= kBlockBytes && shift_ < 20) {
        ++shift_;
    }
    mask_ = (std::size_t{1} << shift_) - 1;
    const auto n = static_cast<std::size_t>(layout.record_count);
    block_count_ = (n + mask_) >> shift_;
    blocks_ = std::make_unique<std::atomic<const double*>[]>(block_count_);
    for (std::size_t b = 0; b < block_count_; ++b) {
        blocks_[b].store(nullptr, std::memory_order_relaxed);
    }
}

const double* ChebyshevRecords::load_block(std::uint32_t b) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const double* ready = blocks_[b].load(std::memory_order_acquire)) {
        return ready; // loaded by another thread meanwhile
    }
    const auto n = static_cast<std::size_t>(layout_.record_count);
    const std::size_t first = static_cast<std::size_t>(b) << shift_;
    const std::size_t count = std::min(n - first, mask_ + 1);
    auto block = std::make_unique<double[]>(count * stride_);
    const std::uint64_t offset =
        static_cast<std::uint64_t>(word_offset(layout_.start_i)) + first * stride_ * sizeof(double);
    file_->read_exact_unchanged(offset, block.get(), count * stride_ * sizeof(double));
    prepare_records(block.get(), count, layout_);
    naming_path(file_->path(), [&] {
        validate_chebyshev_records(block.get(), static_cast<std::int64_t>(first),
                                   static_cast<std::int64_t>(count), layout_, label_);
    });
    const double* ready = block.get();
    owned_.push_back(std::move(block));
    resident_ += count * stride_ * sizeof(double);
    blocks_[b].store(ready, std::memory_order_release);
    return ready;
}

void ChebyshevRecords::load_all() const {
    for (std::size_t b = 0; b < block_count_; ++b) {
        if (blocks_[b].load(std::memory_order_acquire) == nullptr) {
            load_block(static_cast<std::uint32_t>(b));
        }
    }
}

std::size_t ChebyshevRecords::resident_bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resident_;
}

ChebyshevPayload lazy_chebyshev_payload(std::shared_ptr<const KernelFile> file,
                                        const ChebyshevLayout& layout, const std::string& label) {
    ChebyshevPayload p;
    p.init = layout.init;
    p.intlen = layout.intlen;
    p.rsize = static_cast<std::int32_t>(layout.rsize);
    p.record_count = static_cast<std::int32_t>(layout.record_count);
    p.component_count = static_cast<std::int32_t>(layout.component_count);
    p.coefficient_count = static_cast<std::int32_t>(layout.coefficient_count);
    p.highest_first = layout.highest_first;
    auto records = std::make_shared<ChebyshevRecords>(std::move(file), layout, label);
    if (static_cast<std::size_t>(layout.record_count * layout.rsize) * sizeof(double) <=
        kEagerSegmentBytes) {
        records->load_all();
    }
    p.records = std::move(records);
    return p;
}

Type13Payload read_type13_payload(const std::string& path, std::int32_t start_i, std::int32_t end_i,
                                  bool little_endian) {
    const std::shared_ptr<KernelFile> file = KernelFile::open(path);
    return naming_path(path,
                       [&] { return read_type13_payload(*file, start_i, end_i, little_endian); });
}

Type13Payload read_type13_payload(const ByteSource& in, std::int32_t start_i,
                                  std::int32_t end_i, bool little_endian) {
    double trailer[2] = {};
    if (static_cast<std::int64_t>(end_i) - 1 < 1) {
        throw std::runtime_error("failed to seek SPK type 13 trailer");
    }
    if (!read_words(in, static_cast<std::int64_t>(end_i) - 1, trailer, 2)) {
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
    const auto count = static_cast<std::size_t>(n);
    std::vector<double> raw(7 * count);
    if (!read_words(in, start_i, raw.data(), raw.size())) {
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

const double* record_start(const ChebyshevPayload& p, std::int32_t index) {
    if (p.records) {
        return p.records->record(index);
    }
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
