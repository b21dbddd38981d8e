#include "kernels/spk_mda.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace orrim::native {

namespace {

// Magnitude bound on a line's values (km, km/s, seconds): beyond anything a small body's
// ephemeris holds, so only a damaged file reaches it.
constexpr double kMaxLineValue = 1e20;

void to_host_order(double* values, std::size_t n, bool little_endian) noexcept {
    if (!little_endian) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, values + i, sizeof bits);
            bits = __builtin_bswap64(bits);
            std::memcpy(values + i, &bits, sizeof bits);
        }
    }
}

bool read_words(const ByteSource& in, std::int64_t w, double* out, std::size_t n) {
    if (w < 1) {
        return false;
    }
    const std::size_t bytes = n * sizeof(double);
    return in.read_at(static_cast<std::uint64_t>((w - 1) * 8), out, bytes) == bytes;
}

// A trailer word as an integer in [lo, 2^31 - 1], or lo - 1 (so the caller's check fails).
std::int64_t whole_word(double v, std::int64_t lo) noexcept {
    if (!std::isfinite(v) || v != std::floor(v) || v < static_cast<double>(lo) ||
        v > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return lo - 1;
    }
    return static_cast<std::int64_t>(v);
}

// Layout of one line of table size M: TL, G(M), x, vx, y, vy, z, vz, DT(M, 3) by
// component, KQMAX1, KQ(3).
struct LineLayout {
    std::int64_t m;
    std::int64_t g() const { return 1; }
    std::int64_t ref() const { return 1 + m; }
    std::int64_t dt() const { return 7 + m; }
    std::int64_t kqmax1() const { return 7 + 4 * m; }
    std::int64_t kq() const { return 8 + 4 * m; }
};

// max_kqmax1: m + 1 for type 21; 15 for type 1, whose readers size their working arrays
// for at most 14 step-size quotients.
void check_line(const double* line, std::int64_t m, std::int64_t max_kqmax1, std::int64_t index) {
    const LineLayout at{m};
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("SPK difference line " + std::to_string(index) +
                                 " is invalid: " + why);
    };
    for (std::int64_t k = 0; k < 4 * m + 11; ++k) {
        if (!std::isfinite(line[k]) || std::fabs(line[k]) > kMaxLineValue) {
            fail("a value is not finite or beyond 1e20 in magnitude");
        }
    }
    // KQMAX1 - 2 step sizes are divided by, KQ(i) differences are summed with weights
    // W(j + 1), j <= KQ(i), of the KQMAX1 the scheme forms.
    const double kqmax1 = line[at.kqmax1()];
    if (kqmax1 != std::floor(kqmax1) || kqmax1 < 2.0 ||
        kqmax1 > static_cast<double>(max_kqmax1)) {
        fail("its maximum order plus one must be an integer in [2, " +
             std::to_string(max_kqmax1) + "]");
    }
    for (int i = 0; i < 3; ++i) {
        const double kq = line[at.kq() + i];
        if (kq != std::floor(kq) || kq < 1.0 || kq > kqmax1 - 1.0) {
            fail("its integration orders must be integers in [1, maximum order]");
        }
    }
    for (std::int64_t j = 0; j < static_cast<std::int64_t>(kqmax1) - 2; ++j) {
        if (line[at.g() + j] == 0.0) {
            fail("a step size it divides by is zero");
        }
    }
}

} // namespace

DifferenceLinePayload read_difference_line_payload(const ByteSource& source, std::int32_t start_i,
                                                   std::int32_t end_i, bool little_endian,
                                                   int data_type) {
    if (data_type != 1 && data_type != 21) {
        throw std::runtime_error("only SPK type 1 and type 21 payloads are supported");
    }
    const std::int64_t trailer_words = data_type == 1 ? 1 : 2;
    double trailer[2] = {};
    if (!read_words(source, static_cast<std::int64_t>(end_i) - trailer_words + 1, trailer,
                    static_cast<std::size_t>(trailer_words))) {
        throw std::runtime_error("failed to read SPK difference-line trailer");
    }
    to_host_order(trailer, 2, little_endian);
    const std::int64_t n = whole_word(trailer[trailer_words - 1], 1);
    const std::int64_t m = data_type == 1 ? kType1TableSize : whole_word(trailer[0], 1);
    const std::int64_t dlsize = 4 * m + 11;
    if (n < 1 || m < 1 || m > kMaxDifferenceTableSize) {
        throw std::runtime_error("invalid SPK difference-line sizing");
    }
    // Every length below is bounded by the descriptor's range, checked against the
    // trailer read inside the file, so no allocation exceeds the file.
    const std::int64_t words = n * dlsize + n + n / 100 + trailer_words;
    if (start_i < 1 || static_cast<std::int64_t>(end_i) - start_i + 1 != words) {
        throw std::runtime_error("SPK difference-line segment length does not match descriptor "
                                 "bounds");
    }
    DifferenceLinePayload p;
    p.data_type = data_type;
    p.table_size = static_cast<std::int32_t>(m);
    p.line_size = static_cast<std::int32_t>(dlsize);
    p.count = static_cast<std::int32_t>(n);
    p.lines.resize(static_cast<std::size_t>(n * dlsize));
    p.final_epochs.resize(static_cast<std::size_t>(n));
    if (!read_words(source, start_i, p.lines.data(), p.lines.size()) ||
        !read_words(source, start_i + n * dlsize, p.final_epochs.data(), p.final_epochs.size())) {
        throw std::runtime_error("failed to read SPK difference-line payload");
    }
    to_host_order(p.lines.data(), p.lines.size(), little_endian);
    to_host_order(p.final_epochs.data(), p.final_epochs.size(), little_endian);
    for (std::size_t i = 0; i < p.final_epochs.size(); ++i) {
        const double e = p.final_epochs[i];
        if (!std::isfinite(e) || (i > 0 && e < p.final_epochs[i - 1])) {
            throw std::runtime_error(
                "SPK difference-line final epochs must be finite and non-decreasing");
        }
    }
    for (std::int64_t i = 0; i < n; ++i) {
        check_line(p.lines.data() + i * dlsize, m, data_type == 1 ? kType1TableSize : m + 1, i);
    }
    return p;
}

std::int32_t difference_line_index(const DifferenceLinePayload& payload, double et) {
    const auto& e = payload.final_epochs;
    const auto it = std::lower_bound(e.begin(), e.end(), et);
    if (it == e.end()) {
        return payload.count - 1;
    }
    return static_cast<std::int32_t>(it - e.begin());
}

StateVector evaluate_difference_line(const double* line, std::int32_t table_size, double et) {
    const LineLayout at{table_size};
    const double tl = line[0];
    const double* g = line + at.g();
    const double* dt = line + at.dt(); // component c's differences at dt + c m
    const int kqmax1 = static_cast<int>(line[at.kqmax1()]);
    int kq[3];
    for (int i = 0; i < 3; ++i) {
        kq[i] = static_cast<int>(line[at.kq() + i]);
    }
    // 1-based arrays as the scheme is written: fc(1..kqmax1-1), wc(1..kqmax1-2),
    // w(1..kqmax1). The validated orders keep every index within them.
    constexpr int kMax = static_cast<int>(kMaxDifferenceTableSize) + 3;
    double fc[kMax + 1];
    double wc[kMax + 1];
    double w[kMax + 2];
    const double delta = et - tl;
    double tp = delta;
    const int mq2 = kqmax1 - 2;
    fc[1] = 1.0;
    for (int j = 1; j <= mq2; ++j) {
        fc[j + 1] = tp / g[j - 1];
        wc[j] = delta / g[j - 1];
        tp = delta + g[j - 1];
    }
    for (int j = 1; j <= kqmax1; ++j) {
        w[j] = 1.0 / static_cast<double>(j);
    }
    // The weights of the position: ks from kqmax1 - 1 down to 2, each pass adding one.
    int ks = kqmax1 - 1;
    int ks1 = ks - 1;
    int jx = 0;
    while (ks >= 2) {
        ++jx;
        for (int j = 1; j <= jx; ++j) {
            w[j + ks] = fc[j + 1] * w[j + ks1] - wc[j] * w[j + ks];
        }
        ks = ks1;
        --ks1;
    }
    StateVector out{};
    for (int i = 0; i < 3; ++i) {
        double sum = 0.0;
        for (int j = kq[i]; j >= 1; --j) {
            sum += dt[i * table_size + j - 1] * w[j + ks];
        }
        out[i] = line[at.ref() + 2 * i] + delta * (line[at.ref() + 2 * i + 1] + delta * sum);
    }
    // One more pass gives the weights of the velocity (ks = 1, ks1 = 0 here).
    for (int j = 1; j <= jx; ++j) {
        w[j + ks] = fc[j + 1] * w[j + ks1] - wc[j] * w[j + ks];
    }
    --ks;
    for (int i = 0; i < 3; ++i) {
        double sum = 0.0;
        for (int j = kq[i]; j >= 1; --j) {
            sum += dt[i * table_size + j - 1] * w[j + ks];
        }
        out[3 + i] = line[at.ref() + 2 * i + 1] + delta * sum;
    }
    return out;
}

} // namespace orrim::native
