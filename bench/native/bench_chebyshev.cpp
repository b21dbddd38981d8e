// Native timing of the Chebyshev kernels, one segment state, the evaluator cache and the
// small time functions, outside any host (the host benchmarks add the boundary to these).
// Built as orrim_native_bench with the native tests; bench/run.py runs it after the
// host benchmarks.
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "evaluators/composite_evaluators.hpp"
#include "evaluators/leaf_evaluators.hpp"
#include "kernels/chebyshev.hpp"
#include "kernels/spk_payload.hpp"
#include "math/cpu_features.hpp"
#include "time/aberration.hpp"
#include "time/calendar.hpp"
#include "time/nutation.hpp"
#include "time/sidereal.hpp"

using namespace orrim::native;

namespace {

template <class F> double best_ns_per_call(F&& f, int calls) {
    double best = 1e30;
    for (int rep = 0; rep < 7; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) {
            f(i);
        }
        const auto t1 = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / calls;
        best = ns < best ? ns : best;
    }
    return best;
}

volatile double g_sink;

} // namespace

int main() {
    constexpr int C = 13; // coefficients per component of the DE440 Earth-Moon barycentre
    constexpr int kRecords = 1024;
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> coeffs(static_cast<std::size_t>(kRecords) * 3 * C);
    for (double& c : coeffs) {
        c = dist(rng) * 1e6;
    }
    std::vector<double> s(4096);
    for (double& x : s) {
        x = dist(rng);
    }
    const auto record = [&](int i) { return coeffs.data() + (i % kRecords) * 3 * C; };
    const int calls = 2'000'000;

    const double avx = best_ns_per_call(
        [&](int i) {
            double v[3], d[3];
            chebyshev_values_and_derivatives(record(i), C, 3, s[i & 4095], true, v, d);
            g_sink = v[0] + d[2];
        },
        calls);
    const double scalar = best_ns_per_call(
        [&](int i) {
            double v[3], d[3];
            detail::chebyshev_values_and_derivatives_scalar(record(i), C, 3, s[i & 4095], true, v,
                                                            d);
            g_sink = v[0] + d[2];
        },
        calls);

    SpkSegment seg;
    seg.data_type = 2;
    seg.chebyshev.init = -kRecords * 16.0 * 86400.0 / 2;
    seg.chebyshev.intlen = 16.0 * 86400.0;
    seg.chebyshev.record_count = kRecords;
    seg.chebyshev.component_count = 3;
    seg.chebyshev.coefficient_count = C;
    seg.chebyshev.coefficients = coeffs;
    seg.start_jd = 2451545.0 + seg.chebyshev.init / 86400.0;
    seg.end_jd = seg.start_jd + kRecords * 16.0;
    const double state = best_ns_per_call(
        [&](int i) {
            const StateVector st =
                evaluate_segment_state(seg, 2451545.0 + (i & 4095) * 1.37 - 2000.0, 0.0);
            g_sink = st[0] + st[5];
        },
        calls);

    // The evaluator graph: a cached epoch, two segments on fresh epochs, and their sum on
    // fresh epochs (each operand read once through its own cache).
    const auto a =
        std::make_shared<SpkSegmentEvaluator>(2, seg.start_jd, seg.end_jd, seg.chebyshev);
    const auto b =
        std::make_shared<SpkSegmentEvaluator>(2, seg.start_jd, seg.end_jd, seg.chebyshev);
    const auto sum = std::make_shared<SumEvaluator>(a, b);
    a->evaluate_cached(2451545.0);
    const double cached =
        best_ns_per_call([&](int) { g_sink = a->evaluate_cached(2451545.0)[0]; }, calls);
    double epoch = 2451545.0 - 2000.0;
    const double two_segments = best_ns_per_call(
        [&](int) {
            epoch += 1e-4;
            g_sink = a->evaluate_cached(epoch)[0] + b->evaluate_cached(epoch)[5];
        },
        calls);
    const double composite = best_ns_per_call(
        [&](int) {
            epoch += 1e-4;
            g_sink = sum->evaluate_cached(epoch)[0];
        },
        calls);

    // The arithmetic of the small time functions, on varying dates.
    const auto jd_of = [&](int i) { return 2460676.123456789 + (i & 4095) * 0.37; };
    const double t_julian_day = best_ns_per_call(
        [&](int i) { g_sink = julian_day(2024, 1 + (i & 7), 1 + (i & 15), 14.5); }, calls);
    const double t_calendar =
        best_ns_per_call([&](int i) { g_sink = calendar_from_jd(jd_of(i)).hour; }, calls);
    const double t_gmst =
        best_ns_per_call([&](int i) { g_sink = greenwich_mean_sidereal_time(jd_of(i)); }, calls);
    const double t_gast = best_ns_per_call(
        [&](int i) { g_sink = apparent_sidereal_time(jd_of(i), 0.004, 23.44); }, calls);
    const double t_aberration = best_ns_per_call(
        [&](int i) {
            g_sink = apply_aberration_velocity({jd_of(i), 2.0, 3.0}, {1e6, 2e6, 3e6}).x;
        },
        calls);

    std::printf("AVX2 available: %s\n", runtime_avx2_available() ? "yes" : "no");
    std::printf("three-component state with derivative (dispatch): %.1f ns\n", avx);
    std::printf("three-component state with derivative (scalar):   %.1f ns\n", scalar);
    std::printf("segment state incl. coverage and record search:   %.1f ns\n", state);
    std::printf("evaluate_cached, cached epoch:                     %.1f ns\n", cached);
    std::printf("two segment evaluate_cached, fresh epochs:         %.1f ns\n", two_segments);
    std::printf("SumEvaluator of the two, fresh epochs:             %.1f ns (%.2fx)\n", composite,
                composite / two_segments);
    std::printf("julian_day / calendar_from_jd:                     %.1f / %.1f ns\n", t_julian_day,
                t_calendar);
    std::printf("greenwich_mean / apparent_sidereal_time:           %.1f / %.1f ns\n", t_gmst,
                t_gast);
    std::printf("apply_aberration_velocity:                         %.1f ns\n", t_aberration);
    return 0;
}
