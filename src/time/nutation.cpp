#include "time/nutation.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "math/angles.hpp"
#include "math/cpu_features.hpp"

namespace orrim::native {

namespace {

// Multipliers up to this magnitude are served from the per-epoch power table
// exp(i*k*a), k = -kMaxPower..kMaxPower; larger ones sum the angle directly.
constexpr std::int32_t kMaxPower = 32;
constexpr std::size_t kPowerRow = 2 * kMaxPower + 1;

void validate_series(const std::vector<NutationTerm>& terms, std::size_t j0_count,
                     const std::string& name) {
    if (terms.empty()) {
        throw std::invalid_argument(name + " nutation table is empty");
    }
    if (j0_count > terms.size()) {
        throw std::invalid_argument(name + " j=0 count exceeds table size");
    }
    for (const NutationTerm& term : terms) {
        if (term.argument_count < 1 || term.argument_count > kNutationArgumentSlots) {
            throw std::invalid_argument(name + " term has invalid argument count");
        }
    }
}

// The published series together with the generation it was registered under, so a
// memo entry can never pair the values of one series with another's generation.
struct RegisteredSeries {
    NutationSeries series;
    std::uint64_t generation;
};

// The current series is published under a mutex and read through a per-thread copy
// that is refreshed only when the generation counter moves, so the common path takes
// no lock: one acquire load of the counter and a comparison. The counter is stored
// with release ordering after the series, under the same mutex, so a reader that sees
// generation g finds a series of generation >= g when it refreshes.
std::mutex g_series_mutex;
std::shared_ptr<const RegisteredSeries> g_current_series; // guarded by g_series_mutex
std::atomic<std::uint64_t> g_generation{0};

// Per-thread memo of the most recent nutation results, replaced cyclically, and the
// thread's copy of the series it was computed from (none before the first refresh).
struct MemoSlot {
    double jd_tt = -1.0;
    std::uint64_t generation = 0;
    double dpsi = 0.0;
    double deps = 0.0;
    bool has_rate = false; // the rates below were computed with the values
    double dpsi_rate = 0.0;
    double deps_rate = 0.0;
};
struct NutationMemo {
    std::array<MemoSlot, 8> slots{};
    std::size_t next = 0;
    std::shared_ptr<const RegisteredSeries> series;
    std::uint64_t series_generation = 0;
};
thread_local NutationMemo t_memo;

} // namespace

// Fundamental arguments of nutation theory at T centuries TT: Delaunay arguments
// l, l', F, D, Omega (arc-second polynomials, unreduced), planetary mean longitudes and
// the general accumulated precession p_A (radians, reduced into [0, 2*pi)).
// IERS Conventions (2010), chapter 5, eqs. (5.43) and (5.44).
std::array<double, kNutationArgumentSlots> nutation_fundamental_arguments(double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    return {
        (485868.249036 + 1717915923.2178 * t + 31.8792 * t2 + 0.051635 * t3 - 0.0002447 * t4) *
            kArcsecToRad,
        (1287104.793048 + 129596581.0481 * t - 0.5532 * t2 + 0.000136 * t3 - 1.149e-5 * t4) *
            kArcsecToRad,
        (335779.526232 + 1739527262.8478 * t - 12.7512 * t2 - 0.001037 * t3 + 4.17e-6 * t4) *
            kArcsecToRad,
        (1072260.703692 + 1602961601.209 * t - 6.3706 * t2 + 0.006593 * t3 - 3.169e-5 * t4) *
            kArcsecToRad,
        (450160.398036 - 6962890.5431 * t + 7.4722 * t2 + 0.007702 * t3 - 5.939e-5 * t4) *
            kArcsecToRad,
        fmod_reduce_radians(4.402608842 + 2608.7903141574 * t),
        fmod_reduce_radians(3.176146697 + 1021.3285546211 * t),
        fmod_reduce_radians(1.753470314 + 628.3075849991 * t),
        fmod_reduce_radians(6.203480913 + 334.06124267 * t),
        fmod_reduce_radians(0.599546497 + 52.9690962641 * t),
        fmod_reduce_radians(0.874016757 + 21.329910496 * t),
        fmod_reduce_radians(5.481293872 + 7.4781598567 * t),
        fmod_reduce_radians(5.311886287 + 3.8133035638 * t),
        fmod_reduce_radians(0.02438175 * t + 5.38691e-6 * t2),
    };
}

namespace {

// Rates of the fundamental arguments above (their derivatives with respect to T) as
// polynomials in T: rate_j(T) = c0 + c1 T + c2 T^2 + c3 T^3, radians per century.
const std::array<std::array<double, 4>, kNutationArgumentSlots> kFundamentalRatePolynomials = {{
    {1717915923.2178 * kArcsecToRad, 2.0 * 31.8792 * kArcsecToRad,
     3.0 * 0.051635 * kArcsecToRad, -4.0 * 0.0002447 * kArcsecToRad},
    {129596581.0481 * kArcsecToRad, -2.0 * 0.5532 * kArcsecToRad, 3.0 * 0.000136 * kArcsecToRad,
     -4.0 * 1.149e-5 * kArcsecToRad},
    {1739527262.8478 * kArcsecToRad, -2.0 * 12.7512 * kArcsecToRad,
     -3.0 * 0.001037 * kArcsecToRad, 4.0 * 4.17e-6 * kArcsecToRad},
    {1602961601.209 * kArcsecToRad, -2.0 * 6.3706 * kArcsecToRad, 3.0 * 0.006593 * kArcsecToRad,
     -4.0 * 3.169e-5 * kArcsecToRad},
    {-6962890.5431 * kArcsecToRad, 2.0 * 7.4722 * kArcsecToRad, 3.0 * 0.007702 * kArcsecToRad,
     -4.0 * 5.939e-5 * kArcsecToRad},
    {2608.7903141574, 0.0, 0.0, 0.0},
    {1021.3285546211, 0.0, 0.0, 0.0},
    {628.3075849991, 0.0, 0.0, 0.0},
    {334.06124267, 0.0, 0.0, 0.0},
    {52.9690962641, 0.0, 0.0, 0.0},
    {21.329910496, 0.0, 0.0, 0.0},
    {7.4781598567, 0.0, 0.0, 0.0},
    {3.8133035638, 0.0, 0.0, 0.0},
    {0.02438175, 2.0 * 5.38691e-6, 0.0, 0.0},
}};

} // namespace

NutationSeries::NutationSeries(std::vector<NutationTerm> longitude_terms,
                               std::vector<NutationTerm> obliquity_terms,
                               std::size_t longitude_j0_count, std::size_t obliquity_j0_count)
    : longitude_terms_(std::move(longitude_terms)), obliquity_terms_(std::move(obliquity_terms)),
      longitude_j0_count_(longitude_j0_count), obliquity_j0_count_(obliquity_j0_count) {
    validate_series(longitude_terms_, longitude_j0_count_, "longitude");
    validate_series(obliquity_terms_, obliquity_j0_count_, "obliquity");
    compile();
}

// Groups the rows of both series by argument combination and amplitude class. The
// longitude and obliquity rows of the IERS tables share their arguments, so each
// combination's sine and cosine are formed once per epoch for both sums.
void NutationSeries::compile() {
    using Key = std::array<std::int32_t, kNutationArgumentSlots>;
    std::map<Key, std::size_t> constant_index;
    std::map<Key, std::size_t> linear_index;

    auto add = [&](const NutationTerm& term, bool linear, bool longitude) {
        Key key{};
        for (std::size_t j = 0; j < term.argument_count; ++j) {
            key[j] = term.multipliers[j];
        }
        std::vector<Argument>& arguments = linear ? linear_.arguments : constant_.arguments;
        std::map<Key, std::size_t>& index = linear ? linear_index : constant_index;
        const auto [it, inserted] = index.emplace(key, arguments.size());
        if (inserted) {
            Argument argument{static_cast<std::uint32_t>(factors_.size()),
                              0,
                              false,
                              0.0,
                              0.0,
                              0.0,
                              0.0,
                              {0.0, 0.0, 0.0, 0.0}};
            for (std::size_t j = 0; j < kNutationArgumentSlots; ++j) {
                const std::int32_t m = key[j];
                if (m == 0) {
                    continue;
                }
                const std::int64_t magnitude = std::abs(static_cast<std::int64_t>(m));
                std::uint32_t offset = 0;
                if (magnitude > kMaxPower) {
                    argument.direct = true;
                } else {
                    offset = static_cast<std::uint32_t>(2 * (j * kPowerRow + kMaxPower + m));
                    if (magnitude > max_power_[j]) {
                        max_power_[j] = static_cast<std::int32_t>(magnitude);
                    }
                }
                factors_.push_back({static_cast<std::uint32_t>(j), m, offset});
                ++argument.factor_count;
                const std::array<double, 4>& r = kFundamentalRatePolynomials[j];
                for (std::size_t k = 0; k < 4; ++k) {
                    argument.rate[k] += static_cast<double>(m) * r[k];
                }
            }
            arguments.push_back(argument);
        }
        Argument& argument = arguments[it->second];
        if (longitude) {
            argument.psi_sin += term.sin_coefficient;
            argument.psi_cos += term.cos_coefficient;
        } else {
            argument.eps_sin += term.sin_coefficient;
            argument.eps_cos += term.cos_coefficient;
        }
    };

    for (std::size_t i = 0; i < longitude_terms_.size(); ++i) {
        add(longitude_terms_[i], i >= longitude_j0_count_, true);
    }
    for (std::size_t i = 0; i < obliquity_terms_.size(); ++i) {
        add(obliquity_terms_[i], i >= obliquity_j0_count_, false);
    }

    for (ArgumentClass* c : {&constant_, &linear_}) {
        for (std::size_t i = 0; i < c->arguments.size(); ++i) {
            const Argument& argument = c->arguments[i];
            const auto index = static_cast<std::uint32_t>(i);
            if (argument.direct) {
                c->direct.push_back(index);
                continue;
            }
            c->by_count[argument.factor_count].push_back(index);
            for (std::uint32_t k = 0; k < argument.factor_count; ++k) {
                c->offsets[argument.factor_count].push_back(
                    factors_[argument.first_factor + k].power_offset);
            }
        }
        const auto spare = static_cast<std::uint32_t>(c->arguments.size());
        for (std::size_t k = 1; k <= kNutationArgumentSlots; ++k) {
            const std::vector<std::uint32_t>& index = c->by_count[k];
            const std::vector<std::uint32_t>& offsets = c->offsets[k];
            for (std::size_t b = 0; b < index.size(); b += 4) {
                for (std::size_t l = 0; l < 4; ++l) {
                    // A padding lane repeats the block's first argument into the spare slot.
                    c->lane_index[k].push_back(b + l < index.size() ? index[b + l] : spare);
                }
                for (std::size_t f = 0; f < k; ++f) {
                    for (std::size_t l = 0; l < 4; ++l) {
                        const std::size_t i = b + l < index.size() ? b + l : b;
                        c->lane_offsets[k].push_back(offsets[i * k + f]);
                    }
                }
            }
        }
        const std::size_t padded = (c->arguments.size() + 3) / 4 * 4;
        for (std::vector<double>& r : c->rate_coefficients) {
            r.assign(padded, 0.0);
        }
        for (std::size_t i = 0; i < c->arguments.size(); ++i) {
            const Argument& a = c->arguments[i];
            c->sum_coefficients.insert(c->sum_coefficients.end(),
                                       {a.psi_sin, a.eps_sin, a.psi_sin, a.eps_sin, a.psi_cos,
                                        a.eps_cos, -a.psi_cos, -a.eps_cos});
            for (std::size_t k = 0; k < 4; ++k) {
                c->rate_coefficients[k][i] = a.rate[k];
            }
        }
    }
}

// IAU 2000A nutation: dpsi = sum_i (A_i sin ARG_i + A''_i cos ARG_i) (+ the j = 1 rows
// times T), deps likewise over the obliquity rows; coefficients in micro-arc-seconds.
// IERS Conventions (2010), chapter 5, eq. (5.35) with Tables 5.3a and 5.3b.
void NutationSeries::fill_powers(const std::array<double, kNutationArgumentSlots>& angles,
                                 double* powers) const {
    // powers[2*(slot*kPowerRow + kMaxPower + k)] = (cos k*a, sin k*a) for the k in use.
    for (std::size_t slot = 0; slot < kNutationArgumentSlots; ++slot) {
        const std::int32_t top = max_power_[slot];
        if (top == 0) {
            continue;
        }
        double* base = powers + 2 * (slot * kPowerRow + kMaxPower);
        const double c1 = std::cos(angles[slot]);
        const double s1 = std::sin(angles[slot]);
        base[0] = 1.0;
        base[1] = 0.0;
        double c = c1;
        double s = s1;
        for (std::int32_t k = 1; k <= top; ++k) {
            if (k > 1) {
                const double cn = c * c1 - s * s1;
                s = c * s1 + s * c1;
                c = cn;
            }
            base[2 * k] = c;
            base[2 * k + 1] = s;
            base[-2 * k] = c;
            base[-2 * k + 1] = -s;
        }
    }
}

NutationAngles NutationSeries::evaluate(double jd_tt, bool wide) const {
    return wide && runtime_avx2_available() ? single_avx2(jd_tt, nullptr)
                                    : single_baseline(jd_tt, nullptr);
}

NutationAngles NutationSeries::evaluate_with_rate(double jd_tt, NutationAngles& rate_per_day,
                                                  bool wide) const {
    return wide && runtime_avx2_available() ? single_avx2(jd_tt, &rate_per_day)
                                    : single_baseline(jd_tt, &rate_per_day);
}

namespace {

// Four epochs' values in the lanes of one vector; every operation acts on each lane as
// the scalar code acts on its value. The helpers below are always inlined, so no vector
// crosses a call (whose convention would differ with and without AVX).
using Lanes = double __attribute__((vector_size(32)));

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

[[gnu::always_inline]] inline Lanes lanes_at(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store_lanes(double* p, const Lanes& v) {
    std::memcpy(p, &v, sizeof v);
}

// Per-thread room for the four epochs' power tables and argument products.
double* lanes_buffer(std::size_t doubles) {
    thread_local std::vector<double> buffer;
    if (buffer.size() < doubles) {
        buffer.resize(doubles);
    }
    return buffer.data();
}

} // namespace

namespace {

// Per-thread room for one epoch's argument products (and a spare slot) and rates.
double* single_buffer(std::size_t doubles) {
    thread_local std::vector<double> buffer;
    if (buffer.size() < doubles) {
        buffer.resize(doubles);
    }
    return buffer.data();
}

} // namespace

// One epoch: the power table as in the scalar loop; the (cos, sin) of four arguments of
// a k-factor group at a time, each lane taking its argument's factors in table order;
// the rates of four arguments at a time; then one pass over the arguments in table
// order adding the terms of (psi, eps, psi rate, eps rate) in the four lanes of one
// vector. Every value is formed by the operations, in the order, of the term-by-term
// loop over the rows (IERS Conventions (2010), chapter 5, eq. (5.35)): a - b as
// a + (-b) and x * 1 are exact, so the sums equal that loop's bit for bit.
template <bool WithRate>
[[gnu::always_inline]] inline NutationAngles
NutationSeries::single_kernel(double jd_tt, NutationAngles* rate_per_day) const {
    const double t = (jd_tt - kJ2000) / kDaysPerJulianCentury;
    const std::array<double, kNutationArgumentSlots> angles = nutation_fundamental_arguments(t);
    std::array<double, 2 * kNutationArgumentSlots * kPowerRow> power_table;
    fill_powers(angles, power_table.data());
    const double* p = power_table.data();
    const std::size_t most = std::max(constant_.arguments.size(), linear_.arguments.size());
    const std::size_t padded = (most + 3) / 4 * 4;
    double* cs = single_buffer(2 * (most + 1) + padded);
    double* rates = cs + 2 * (most + 1);

    std::array<Lanes, 2> sums;
    const std::array<const ArgumentClass*, 2> classes = {&constant_, &linear_};
    for (std::size_t j = 0; j < 2; ++j) {
        const ArgumentClass& cls = *classes[j];
        for (const std::uint32_t index : cls.by_count[0]) {
            cs[2 * index] = 1.0;
            cs[2 * index + 1] = 0.0;
        }
        for (std::size_t k = 1; k <= kNutationArgumentSlots; ++k) {
            const std::vector<std::uint32_t>& index = cls.lane_index[k];
            const std::uint32_t* o = cls.lane_offsets[k].data();
            for (std::size_t b = 0; b < index.size(); b += 4, o += 4 * k) {
                Lanes c = {p[o[0]], p[o[1]], p[o[2]], p[o[3]]};
                Lanes s = {p[o[0] + 1], p[o[1] + 1], p[o[2] + 1], p[o[3] + 1]};
                for (std::size_t f = 1; f < k; ++f) {
                    const std::uint32_t* q = o + 4 * f;
                    const Lanes q0 = {p[q[0]], p[q[1]], p[q[2]], p[q[3]]};
                    const Lanes q1 = {p[q[0] + 1], p[q[1] + 1], p[q[2] + 1], p[q[3] + 1]};
                    const Lanes cn = c * q0 - s * q1;
                    s = c * q1 + s * q0;
                    c = cn;
                }
                for (std::size_t l = 0; l < 4; ++l) {
                    cs[2 * index[b + l]] = c[l];
                    cs[2 * index[b + l] + 1] = s[l];
                }
            }
        }
        for (const std::uint32_t index : cls.direct) {
            const Argument& argument = cls.arguments[index];
            const Factor* f = factors_.data() + argument.first_factor;
            const Factor* end = f + argument.factor_count;
            double angle = 0.0;
            for (; f != end; ++f) {
                angle += static_cast<double>(f->multiplier) * angles[f->slot];
            }
            cs[2 * index] = std::cos(angle);
            cs[2 * index + 1] = std::sin(angle);
        }
        const std::size_t n = cls.arguments.size();
        if constexpr (WithRate) {
            const std::array<std::vector<double>, 4>& r = cls.rate_coefficients;
            for (std::size_t i = 0; i < n; i += 4) {
                const Lanes r0 = lanes_at(r[0].data() + i);
                const Lanes r1 = lanes_at(r[1].data() + i);
                const Lanes r2 = lanes_at(r[2].data() + i);
                const Lanes r3 = lanes_at(r[3].data() + i);
                store_lanes(rates + i, r0 + t * (r1 + t * (r2 + t * r3)));
            }
        }
        Lanes sum = {0.0, 0.0, 0.0, 0.0};
        const double* coefficients = cls.sum_coefficients.data();
        for (std::size_t i = 0; i < n; ++i, coefficients += 8) {
            const double c = cs[2 * i];
            const double s = cs[2 * i + 1];
            Lanes term = lanes_at(coefficients) * Lanes{s, s, c, c} +
                         lanes_at(coefficients + 4) * Lanes{c, c, s, s};
            if constexpr (WithRate) {
                term *= Lanes{1.0, 1.0, rates[i], rates[i]};
            }
            sum += term;
        }
        sums[j] = sum;
    }
    if constexpr (WithRate) {
        // d/dT of (s0 + s1 T) is s0' + s1' T + s1, per century; per day below.
        const double per_day = kMicroArcsecToRad / kDaysPerJulianCentury;
        *rate_per_day = {(sums[0][2] + sums[1][2] * t + sums[1][0]) * per_day,
                         (sums[0][3] + sums[1][3] * t + sums[1][1]) * per_day};
    }
    return {(sums[0][0] + sums[1][0] * t) * kMicroArcsecToRad,
            (sums[0][1] + sums[1][1] * t) * kMicroArcsecToRad};
}

NutationAngles NutationSeries::single_baseline(double jd_tt, NutationAngles* rate_per_day) const {
    return rate_per_day != nullptr ? single_kernel<true>(jd_tt, rate_per_day)
                                   : single_kernel<false>(jd_tt, nullptr);
}

#if defined(__x86_64__)
__attribute__((target("avx2")))
#endif
NutationAngles NutationSeries::single_avx2(double jd_tt, NutationAngles* rate_per_day) const {
    return rate_per_day != nullptr ? single_kernel<true>(jd_tt, rate_per_day)
                                   : single_kernel<false>(jd_tt, nullptr);
}

// evaluate_with_rate's steps with a vector of four epochs in place of each value: the
// power tables (entry k of epoch l at 4 k + l), the argument products grouped by factor
// count, the sums in table order, then the same closing arithmetic per epoch.
[[gnu::always_inline]] inline void NutationSeries::lanes_kernel(const double* jd_tt,
                                                                NutationAngles* values,
                                                                NutationAngles* rates) const {
    constexpr std::size_t kPowerEntries = 2 * kNutationArgumentSlots * kPowerRow;
    const std::size_t arguments =
        std::max(constant_.arguments.size(), linear_.arguments.size());
    double* powers = lanes_buffer(4 * (kPowerEntries + 2 * arguments));
    double* cs = powers + 4 * kPowerEntries;

    std::array<double, 4> t_lane;
    std::array<std::array<double, kNutationArgumentSlots>, 4> angles;
    for (std::size_t l = 0; l < 4; ++l) {
        t_lane[l] = (jd_tt[l] - kJ2000) / kDaysPerJulianCentury;
        angles[l] = nutation_fundamental_arguments(t_lane[l]);
    }
    const Lanes t = {t_lane[0], t_lane[1], t_lane[2], t_lane[3]};

    for (std::size_t slot = 0; slot < kNutationArgumentSlots; ++slot) {
        const std::int32_t top = max_power_[slot];
        if (top == 0) {
            continue;
        }
        double* base = powers + 4 * 2 * (slot * kPowerRow + kMaxPower);
        Lanes c1;
        Lanes s1;
        for (std::size_t l = 0; l < 4; ++l) {
            c1[l] = std::cos(angles[l][slot]);
            s1[l] = std::sin(angles[l][slot]);
        }
        store_lanes(base, Lanes{1.0, 1.0, 1.0, 1.0});
        store_lanes(base + 4, Lanes{0.0, 0.0, 0.0, 0.0});
        Lanes c = c1;
        Lanes s = s1;
        for (std::int32_t k = 1; k <= top; ++k) {
            if (k > 1) {
                const Lanes cn = c * c1 - s * s1;
                s = c * s1 + s * c1;
                c = cn;
            }
            store_lanes(base + 4 * (2 * k), c);
            store_lanes(base + 4 * (2 * k + 1), s);
            store_lanes(base + 4 * (-2 * k), c);
            store_lanes(base + 4 * (-2 * k + 1), -s);
        }
    }

    std::array<Lanes, 2> psi{};
    std::array<Lanes, 2> eps{};
    std::array<Lanes, 2> psi_rate{};
    std::array<Lanes, 2> eps_rate{};
    const std::array<const ArgumentClass*, 2> classes = {&constant_, &linear_};
    for (std::size_t j = 0; j < 2; ++j) {
        const ArgumentClass& cls = *classes[j];
        for (std::size_t k = 0; k <= kNutationArgumentSlots; ++k) {
            const std::vector<std::uint32_t>& index = cls.by_count[k];
            const std::uint32_t* offsets = cls.offsets[k].data();
            for (std::size_t i = 0; i < index.size(); ++i, offsets += k) {
                Lanes c = Lanes{1.0, 1.0, 1.0, 1.0};
                Lanes s = Lanes{0.0, 0.0, 0.0, 0.0};
                if (k > 0) {
                    c = lanes_at(powers + 4 * offsets[0]);
                    s = lanes_at(powers + 4 * (offsets[0] + 1));
                    for (std::size_t f = 1; f < k; ++f) {
                        const Lanes q0 = lanes_at(powers + 4 * offsets[f]);
                        const Lanes q1 = lanes_at(powers + 4 * (offsets[f] + 1));
                        const Lanes cn = c * q0 - s * q1;
                        s = c * q1 + s * q0;
                        c = cn;
                    }
                }
                store_lanes(cs + 4 * (2 * index[i]), c);
                store_lanes(cs + 4 * (2 * index[i] + 1), s);
            }
        }
        for (const std::uint32_t index : cls.direct) {
            const Argument& argument = cls.arguments[index];
            for (std::size_t l = 0; l < 4; ++l) {
                const Factor* f = factors_.data() + argument.first_factor;
                const Factor* end = f + argument.factor_count;
                double angle = 0.0;
                for (; f != end; ++f) {
                    angle += static_cast<double>(f->multiplier) * angles[l][f->slot];
                }
                cs[4 * (2 * index) + l] = std::cos(angle);
                cs[4 * (2 * index + 1) + l] = std::sin(angle);
            }
        }
        Lanes sum_psi = Lanes{0.0, 0.0, 0.0, 0.0};
        Lanes sum_eps = Lanes{0.0, 0.0, 0.0, 0.0};
        Lanes sum_psi_rate = Lanes{0.0, 0.0, 0.0, 0.0};
        Lanes sum_eps_rate = Lanes{0.0, 0.0, 0.0, 0.0};
        const Argument* a = cls.arguments.data();
        for (std::size_t i = 0; i < cls.arguments.size(); ++i) {
            const Argument& argument = a[i];
            const Lanes c = lanes_at(cs + 4 * (2 * i));
            const Lanes s = lanes_at(cs + 4 * (2 * i + 1));
            const double ps = argument.psi_sin;
            const double pc = argument.psi_cos;
            const double es = argument.eps_sin;
            const double ec = argument.eps_cos;
            sum_psi += ps * s + pc * c;
            sum_eps += es * s + ec * c;
            const std::array<double, 4>& r = argument.rate;
            const Lanes rate = r[0] + t * (r[1] + t * (r[2] + t * r[3]));
            sum_psi_rate += (ps * c - pc * s) * rate;
            sum_eps_rate += (es * c - ec * s) * rate;
        }
        psi[j] = sum_psi;
        eps[j] = sum_eps;
        psi_rate[j] = sum_psi_rate;
        eps_rate[j] = sum_eps_rate;
    }
    const double per_day = kMicroArcsecToRad / kDaysPerJulianCentury;
    for (std::size_t l = 0; l < 4; ++l) {
        const double tl = t_lane[l];
        rates[l] = {(psi_rate[0][l] + psi_rate[1][l] * tl + psi[1][l]) * per_day,
                    (eps_rate[0][l] + eps_rate[1][l] * tl + eps[1][l]) * per_day};
        values[l] = {(psi[0][l] + psi[1][l] * tl) * kMicroArcsecToRad,
                     (eps[0][l] + eps[1][l] * tl) * kMicroArcsecToRad};
    }
}

void NutationSeries::lanes_baseline(const double* jd_tt, NutationAngles* values,
                                    NutationAngles* rates) const {
    lanes_kernel(jd_tt, values, rates);
}

#if defined(__x86_64__)
__attribute__((target("avx2")))
#endif
void NutationSeries::lanes_avx2(const double* jd_tt, NutationAngles* values,
                                NutationAngles* rates) const {
    lanes_kernel(jd_tt, values, rates);
}

void NutationSeries::evaluate_with_rate_x4(const double* jd_tt, NutationAngles* values,
                                           NutationAngles* rates, bool wide) const {
    if (wide && runtime_avx2_available()) {
        lanes_avx2(jd_tt, values, rates);
    } else {
        lanes_baseline(jd_tt, values, rates);
    }
}

#pragma GCC diagnostic pop

void set_nutation_2000a_tables(std::vector<NutationTerm> longitude_terms,
                               std::vector<NutationTerm> obliquity_terms,
                               std::size_t longitude_j0_count, std::size_t obliquity_j0_count) {
    NutationSeries series(std::move(longitude_terms), std::move(obliquity_terms),
                          longitude_j0_count, obliquity_j0_count);
    std::shared_ptr<const RegisteredSeries> previous;
    {
        std::lock_guard<std::mutex> lock(g_series_mutex);
        const std::uint64_t generation = g_generation.load(std::memory_order_relaxed) + 1;
        previous =
            std::exchange(g_current_series, std::make_shared<const RegisteredSeries>(
                                                RegisteredSeries{std::move(series), generation}));
        g_generation.store(generation, std::memory_order_release);
    }
    // previous (if any) is released here, outside the lock, unless a reader still holds it.
}

bool nutation_2000r06_series_ready() {
    return g_generation.load(std::memory_order_acquire) != 0;
}

namespace {

// The series this thread reads: its copy refreshed when the registration moved on.
// Throws std::runtime_error before any registration.
const RegisteredSeries& thread_series(NutationMemo& memo) {
    const std::uint64_t generation = g_generation.load(std::memory_order_acquire);
    if (memo.series_generation != generation) {
        std::lock_guard<std::mutex> lock(g_series_mutex);
        memo.series = g_current_series;
        memo.series_generation = memo.series ? memo.series->generation : 0;
    }
    if (!memo.series) {
        throw std::runtime_error("Native IERS 2000_R06 nutation tables are not registered");
    }
    return *memo.series;
}

void remember(NutationMemo& memo, double jd_tt, std::uint64_t generation,
              const NutationAngles& value, const NutationAngles* rate = nullptr) {
    memo.slots[memo.next] = {jd_tt,
                             generation,
                             value.first,
                             value.second,
                             rate != nullptr,
                             rate != nullptr ? rate->first : 0.0,
                             rate != nullptr ? rate->second : 0.0};
    memo.next = (memo.next + 1) % memo.slots.size();
}

const MemoSlot* find_with_rate(const NutationMemo& memo, double jd_tt, std::uint64_t generation) {
    for (const MemoSlot& slot : memo.slots) {
        if (slot.has_rate && slot.jd_tt == jd_tt && slot.generation == generation) {
            return &slot;
        }
    }
    return nullptr;
}

} // namespace

NutationAngles nutation(double jd_tt) {
    NutationMemo& memo = t_memo;
    const RegisteredSeries& current = thread_series(memo);
    for (const MemoSlot& slot : memo.slots) {
        if (slot.jd_tt == jd_tt && slot.generation == current.generation) {
            return {slot.dpsi, slot.deps};
        }
    }
    const NutationAngles value = current.series.evaluate(jd_tt);
    remember(memo, jd_tt, current.generation, value);
    return value;
}

NutationAngles nutation_with_rate(double jd_tt, NutationAngles& rate_per_day) {
    NutationMemo& memo = t_memo;
    const RegisteredSeries& current = thread_series(memo);
    if (const MemoSlot* slot = find_with_rate(memo, jd_tt, current.generation)) {
        rate_per_day = {slot->dpsi_rate, slot->deps_rate};
        return {slot->dpsi, slot->deps};
    }
    const NutationAngles value = current.series.evaluate_with_rate(jd_tt, rate_per_day);
    remember(memo, jd_tt, current.generation, value, &rate_per_day);
    return value;
}

void prefetch_nutation_with_rate(const double* jd_tt, std::size_t count) {
    if (count == 0) {
        return;
    }
    NutationMemo& memo = t_memo;
    const RegisteredSeries& current = thread_series(memo);
    if (find_with_rate(memo, jd_tt[0], current.generation) != nullptr) {
        return;
    }
    const std::size_t k = std::min<std::size_t>(count, 4);
    if (k == 1) {
        NutationAngles rate;
        const NutationAngles value = current.series.evaluate_with_rate(jd_tt[0], rate);
        remember(memo, jd_tt[0], current.generation, value, &rate);
        return;
    }
    // Missing lanes repeat the first epoch; only the k epochs asked for are kept.
    std::array<double, 4> epochs;
    for (std::size_t l = 0; l < 4; ++l) {
        epochs[l] = jd_tt[l < k ? l : 0];
    }
    std::array<NutationAngles, 4> values;
    std::array<NutationAngles, 4> rates;
    current.series.evaluate_with_rate_x4(epochs.data(), values.data(), rates.data());
    for (std::size_t l = 0; l < k; ++l) {
        remember(memo, epochs[l], current.generation, values[l], &rates[l]);
    }
}

std::uint64_t nutation_with_rate_rows(const double* jd_tt, std::size_t n, double* rows) {
    NutationMemo& memo = t_memo;
    const RegisteredSeries& current = thread_series(memo);
    for (std::size_t i = 0; i < n; i += 4) {
        const std::size_t k = std::min<std::size_t>(n - i, 4);
        std::array<NutationAngles, 4> values;
        std::array<NutationAngles, 4> rates;
        if (k == 1) {
            values[0] = current.series.evaluate_with_rate(jd_tt[i], rates[0]);
        } else {
            // As prefetch_nutation_with_rate: missing lanes repeat the first epoch.
            std::array<double, 4> epochs;
            for (std::size_t l = 0; l < 4; ++l) {
                epochs[l] = jd_tt[i + (l < k ? l : 0)];
            }
            current.series.evaluate_with_rate_x4(epochs.data(), values.data(), rates.data());
        }
        for (std::size_t l = 0; l < k; ++l) {
            double* row = rows + (i + l) * kNutationRowWidth;
            row[0] = jd_tt[i + l];
            row[1] = values[l].first;
            row[2] = values[l].second;
            row[3] = rates[l].first;
            row[4] = rates[l].second;
        }
    }
    return current.generation;
}

bool seed_nutation_with_rate(double jd_tt, const double* row, std::uint64_t generation) {
    NutationMemo& memo = t_memo;
    const RegisteredSeries& current = thread_series(memo);
    // Bitwise equality of the epochs, so that -0.0 and NaN rows are never taken for
    // another epoch's.
    if (generation != current.generation ||
        std::bit_cast<std::uint64_t>(row[0]) != std::bit_cast<std::uint64_t>(jd_tt)) {
        return false;
    }
    const NutationAngles value{row[1], row[2]};
    const NutationAngles rate{row[3], row[4]};
    remember(memo, jd_tt, current.generation, value, &rate);
    return true;
}

std::size_t NutationEpochCache::EpochHash::operator()(double jd_tt) const noexcept {
    const double key = jd_tt == 0.0 ? 0.0 : jd_tt;
    return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(key));
}

bool NutationEpochCache::EpochEqual::operator()(double a, double b) const noexcept {
    const double ka = a == 0.0 ? 0.0 : a;
    const double kb = b == 0.0 ? 0.0 : b;
    return std::bit_cast<std::uint64_t>(ka) == std::bit_cast<std::uint64_t>(kb);
}

NutationAngles NutationEpochCache::get(double jd_tt) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = entries_.find(jd_tt);
        if (it != entries_.end()) {
            return it->second;
        }
    }
    const NutationAngles value = nutation(jd_tt);
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.emplace(jd_tt, value).first->second;
}

std::size_t NutationEpochCache::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

} // namespace orrim::native
