#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "kernels/chebyshev.hpp"
#include "kernels/spk_payload.hpp"
#include "math/cpu_features.hpp"

using namespace orrim::native;

namespace {

// Direct sum of a_k T_k(s) with T_k = cos(k acos s), for the lowest-first block a.
double direct_series(const double* a, int C, double s) {
    double sum = 0.0;
    for (int k = 0; k < C; ++k) {
        sum += a[k] * std::cos(k * std::acos(s));
    }
    return sum;
}

// d/ds of the same series from T_k'(s) = k sin(k t) / sin(t), t = acos s (|s| < 1).
double direct_derivative(const double* a, int C, double s) {
    const double t = std::acos(s);
    double sum = 0.0;
    for (int k = 1; k < C; ++k) {
        sum += a[k] * k * std::sin(k * t) / std::sin(t);
    }
    return sum;
}

std::vector<double> random_record(std::mt19937_64& rng, int C, int K) {
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    std::vector<double> v(static_cast<std::size_t>(C * K));
    for (double& x : v) {
        x = dist(rng);
    }
    return v;
}

std::vector<double> reversed_blocks(const std::vector<double>& v, int C, int K) {
    std::vector<double> out(v.size());
    for (int j = 0; j < K; ++j) {
        for (int k = 0; k < C; ++k) {
            out[j * C + k] = v[j * C + (C - 1 - k)];
        }
    }
    return out;
}

double scale_of(const double* a, int C) {
    double s = 0.0;
    for (int k = 0; k < C; ++k) {
        s += std::fabs(a[k]) * (1 + k * k);
    }
    return s;
}

} // namespace

TEST_CASE("Clenshaw values and derivatives match the direct Chebyshev sums") {
    std::mt19937_64 rng(7);
    for (int K : {1, 3, 6}) {
        for (int C : {1, 2, 5, 13}) {
            const std::vector<double> low = random_record(rng, C, K);
            const std::vector<double> high = reversed_blocks(low, C, K);
            for (double s : {-0.999, -0.3, 0.0, 0.41, 0.97}) {
                double v[6], d[6], vh[6], dh[6];
                chebyshev_values_and_derivatives(low.data(), C, K, s, false, v, d);
                chebyshev_values_and_derivatives(high.data(), C, K, s, true, vh, dh);
                for (int j = 0; j < K; ++j) {
                    const double* a = low.data() + j * C;
                    const double tol = 1e-14 * scale_of(a, C);
                    CHECK(std::fabs(v[j] - direct_series(a, C, s)) <= tol);
                    CHECK(std::fabs(d[j] - direct_derivative(a, C, s)) <= 1e3 * tol);
                    CHECK(std::fabs(vh[j] - v[j]) <= tol);
                    CHECK(std::fabs(dh[j] - d[j]) <= tol);
                }
            }
        }
    }
}

TEST_CASE("Clenshaw at the interval ends: T_k(1) = 1, T_k(-1) = (-1)^k, T_k'(1) = k^2") {
    const double a[4] = {1.0, 2.0, 3.0, 4.0};
    double v = 0.0, d = 0.0;
    chebyshev_values_and_derivatives(a, 4, 1, 1.0, false, &v, &d);
    CHECK(v == 10.0);
    CHECK(d == 2.0 * 1 + 3.0 * 4 + 4.0 * 9);
    chebyshev_values(a, 4, 1, -1.0, false, &v);
    CHECK(v == 1.0 - 2.0 + 3.0 - 4.0);
}

TEST_CASE("AVX2 and scalar three-component kernels agree to rounding") {
    if (!runtime_avx2_available()) {
        MESSAGE("processor without AVX2: vectorised path not exercised");
        return;
    }
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> sdist(-1.0, 1.0);
    for (int C : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18}) {
        for (int trial = 0; trial < 50; ++trial) {
            const std::vector<double> rec = random_record(rng, C, 3);
            const double s = trial == 0 ? 1.0 : (trial == 1 ? -1.0 : sdist(rng));
            for (bool highest_first : {false, true}) {
                double sv[3], sd[3], av[3], ad[3], sv2[3], av2[3];
                detail::chebyshev_values_and_derivatives_scalar(rec.data(), C, 3, s, highest_first,
                                                                sv, sd);
                detail::chebyshev3_values_and_derivatives_avx2(rec.data(), C, s, highest_first, av,
                                                               ad);
                detail::chebyshev_values_scalar(rec.data(), C, 3, s, highest_first, sv2);
                detail::chebyshev3_values_avx2(rec.data(), C, s, highest_first, av2);
                for (int j = 0; j < 3; ++j) {
                    const double tol = 4e-16 * scale_of(rec.data() + j * C, C);
                    CHECK(std::fabs(sv[j] - av[j]) <= tol);
                    CHECK(std::fabs(sd[j] - ad[j]) <= C * tol);
                    CHECK(sv2[j] == sv[j]);
                    CHECK(av2[j] == av[j]);
                }
            }
        }
    }
}

namespace {

// The record search written with its three divisions, as the payload format defines it.
bool reference_location(const ChebyshevPayload& p, double jd, double jd2, RecordLocation& loc) {
    const double len = p.intlen;
    const double t = (jd - 2451545.0) * 86400.0 - p.init;
    const double q1 = std::floor(t / len);
    const double u = jd2 * 86400.0;
    const double q2 = std::floor(u / len);
    const double r = (u - len * q2) + (t - len * q1);
    const double q3 = std::floor(r / len);
    const double index = q1 + q2 + q3;
    if (!(index >= 0.0 && index <= static_cast<double>(p.record_count))) {
        return false;
    }
    loc.index = static_cast<std::int32_t>(index);
    loc.offset = r - len * q3;
    if (loc.index == p.record_count) {
        loc.index -= 1;
        loc.offset += len;
    }
    loc.s = loc.offset / len * 2.0 - 1.0;
    return true;
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST_CASE("locate_record equals the three-division record search bit for bit") {
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> ulps(-4, 4);
    std::int64_t checked = 0;
    for (double intlen : {345600.0, 691200.0, 1382400.0, 2764800.0, 1234.5678, 86400.0 / 3.0}) {
        ChebyshevPayload p;
        p.init = -3.0e9 + 0.25;
        p.intlen = intlen;
        p.record_count = static_cast<std::int32_t>(6.4e9 / intlen);
        const double span_days = p.record_count * intlen / 86400.0;
        const double start_jd = 2451545.0 + p.init / 86400.0;
        for (int trial = 0; trial < 20000; ++trial) {
            double jd = 0.0;
            if (trial % 2 == 0) {
                // Anywhere in (and a little beyond) the coverage.
                jd = start_jd - 2.0 + unit(rng) * (span_days + 4.0);
            } else {
                // Within a few ulps of a record boundary, where rounding decides the record.
                const double k = std::floor(unit(rng) * (p.record_count + 1));
                jd = 2451545.0 + (p.init + k * intlen) / 86400.0;
                for (int step = ulps(rng); step != 0; step += step > 0 ? -1 : 1) {
                    jd = std::nextafter(jd, step > 0 ? 1e300 : -1e300);
                }
            }
            for (double jd2 : {0.0, -0.0, 0.5, -0.25, 1e-9, -3.0 * intlen / 86400.0}) {
                RecordLocation want;
                const bool inside = reference_location(p, jd, jd2, want);
                if (!inside) {
                    CHECK_THROWS_WITH_AS(locate_record(p, jd, jd2),
                                         "SPK evaluator record index is outside descriptor payload",
                                         std::invalid_argument);
                    continue;
                }
                const RecordLocation got = locate_record(p, jd, jd2);
                ++checked;
                if (got.index != want.index || !same_bits(got.offset, want.offset) ||
                    !same_bits(got.s, want.s)) {
                    FAIL_CHECK("jd " << jd << " jd2 " << jd2 << " intlen " << intlen);
                }
            }
        }
    }
    CHECK(checked > 500000);
}
