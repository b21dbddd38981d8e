// IAU 2000A nutation from coefficient tables registered by the host (IERS 2000_R06 row
// layout), the process-wide series registry with its per-thread memo and the per-object
// nutation cache. (The frame bias and the annual aberration live in time/frame_bias.hpp
// and time/aberration.hpp.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orrim::native {

// Number of fundamental arguments a nutation row may multiply: l, l', F, D, Omega, the
// eight planetary mean longitudes Mercury..Neptune, and the general precession p_A.
inline constexpr std::size_t kNutationArgumentSlots = 14;

// One row of a nutation series: coefficients in micro-arc-seconds and the integer
// multipliers of the fundamental arguments (slots after argument_count hold 0).
struct NutationTerm {
    double sin_coefficient = 0.0;
    double cos_coefficient = 0.0;
    std::array<std::int32_t, kNutationArgumentSlots> multipliers{};
    std::uint64_t argument_count = 0;
};

// Nutation in longitude and obliquity (dpsi, deps), radians.
using NutationAngles = std::pair<double, double>;

// An immutable pair of nutation series (longitude and obliquity). The first
// *_j0_count rows of each are constant-amplitude terms, the rest are multiplied by T.
// Construction validates the tables and compiles an evaluation plan in which every
// distinct argument combination is evaluated once per epoch.
class NutationSeries {
  public:
    // Throws std::invalid_argument "<name> nutation table is empty",
    // "<name> j=0 count exceeds table size", "<name> term has invalid argument count"
    // with name "longitude", then "obliquity".
    NutationSeries(std::vector<NutationTerm> longitude_terms,
                   std::vector<NutationTerm> obliquity_terms, std::size_t longitude_j0_count,
                   std::size_t obliquity_j0_count);

    const std::vector<NutationTerm>& longitude_terms() const { return longitude_terms_; }
    const std::vector<NutationTerm>& obliquity_terms() const { return obliquity_terms_; }
    std::size_t longitude_j0_count() const { return longitude_j0_count_; }
    std::size_t obliquity_j0_count() const { return obliquity_j0_count_; }

    // Evaluates both series at jd_tt (TT Julian date) without any memo; radians.
    // Uses AVX2 where the processor has it, unless wide is false (the same values).
    NutationAngles evaluate(double jd_tt, bool wide = true) const;

    // evaluate() and, in the same pass, the time derivatives of dpsi and deps in
    // radians per day (each term's amplitude times its argument's rate, plus the t**1
    // rows' own slope). The values equal evaluate()'s bit for bit.
    NutationAngles evaluate_with_rate(double jd_tt, NutationAngles& rate_per_day,
                                      bool wide = true) const;

    // evaluate_with_rate at four epochs at once (the four in the lanes of vectors: the
    // same operations per epoch, so the same values bit for bit), into values[0..4) and
    // rates[0..4). Uses AVX2 where the processor has it, unless wide is false.
    void evaluate_with_rate_x4(const double* jd_tt, NutationAngles* values,
                               NutationAngles* rates, bool wide = true) const;

  private:
    // A nonzero multiplier of one fundamental argument, with the position of
    // (cos, sin)(multiplier * argument) in the per-epoch power table.
    struct Factor {
        std::uint32_t slot;
        std::int32_t multiplier;
        std::uint32_t power_offset;
    };
    // One distinct argument combination with the summed coefficients of every row
    // (of one amplitude class) that uses it.
    struct Argument {
        std::uint32_t first_factor;
        std::uint32_t factor_count;
        bool direct; // a multiplier too large for the power table: sum the angle instead
        double psi_sin;
        double psi_cos;
        double eps_sin;
        double eps_cos;
        // d(argument)/dT in radians per century = rate[0] + T (rate[1] + T (rate[2] +
        // T rate[3])): the multipliers applied to the fundamental arguments' rates.
        std::array<double, 4> rate;
    };

    // The arguments of one amplitude class in table order (the order of the sums) and
    // the order in which their (cos, sin) are formed: grouped by the number of factors
    // read from the power table, so that each group's loop has a fixed length.
    struct ArgumentClass {
        std::vector<Argument> arguments;
        // For k factors: the indices of those arguments, and their power offsets, k each.
        std::array<std::vector<std::uint32_t>, kNutationArgumentSlots + 1> by_count;
        std::array<std::vector<std::uint32_t>, kNutationArgumentSlots + 1> offsets;
        std::vector<std::uint32_t> direct; // arguments whose angle is summed instead
        // The same groups for four arguments at a time: each k-factor group padded to
        // a multiple of four (padding lanes write to the spare slot after the last
        // argument), its offsets by block, factor and lane ([b][f][l]).
        std::array<std::vector<std::uint32_t>, kNutationArgumentSlots + 1> lane_index;
        std::array<std::vector<std::uint32_t>, kNutationArgumentSlots + 1> lane_offsets;
        // Per argument in table order the coefficient lanes of the four sums:
        // (psi_sin, eps_sin, psi_sin, eps_sin) and (psi_cos, eps_cos, -psi_cos, -eps_cos),
        // and the rate polynomials by coefficient, padded to a multiple of four (zeros).
        std::vector<double> sum_coefficients; // 8 per argument
        std::array<std::vector<double>, 4> rate_coefficients;
    };

    void compile();
    void fill_powers(const std::array<double, kNutationArgumentSlots>& angles,
                     double* powers) const;
    // evaluate and evaluate_with_rate at one epoch with the work of four arguments in
    // the lanes of a vector (products) and the four sums in the lanes of another (the
    // sums keep their order, so the values are the term-by-term loop's bit for bit),
    // compiled for the baseline and for AVX2.
    template <bool WithRate>
    NutationAngles single_kernel(double jd_tt, NutationAngles* rate_per_day) const;
    // single_kernel with the rates when rate_per_day is not null.
    NutationAngles single_baseline(double jd_tt, NutationAngles* rate_per_day) const;
    NutationAngles single_avx2(double jd_tt, NutationAngles* rate_per_day) const;
    // evaluate_with_rate_x4's body, compiled for the baseline and for AVX2.
    void lanes_kernel(const double* jd_tt, NutationAngles* values, NutationAngles* rates) const;
    void lanes_baseline(const double* jd_tt, NutationAngles* values, NutationAngles* rates) const;
    void lanes_avx2(const double* jd_tt, NutationAngles* values, NutationAngles* rates) const;

    std::vector<NutationTerm> longitude_terms_;
    std::vector<NutationTerm> obliquity_terms_;
    std::size_t longitude_j0_count_;
    std::size_t obliquity_j0_count_;

    std::vector<Factor> factors_;
    ArgumentClass constant_;  // j = 0 rows
    ArgumentClass linear_;    // j = 1 rows (times T)
    std::array<std::int32_t, kNutationArgumentSlots> max_power_{};
};

// The 14 fundamental arguments at T Julian centuries TT since J2000, radians: the five
// lunisolar ones unreduced, the nine planetary ones (and p_A) reduced into [0, 2*pi).
// IERS Conventions (2010), chapter 5, eqs. (5.43) and (5.44).
std::array<double, kNutationArgumentSlots> nutation_fundamental_arguments(double t);

// Validates and publishes a new current series (replacing the previous one under a lock)
// and bumps the registration generation. On any validation failure the registry is
// left unchanged.
void set_nutation_2000a_tables(std::vector<NutationTerm> longitude_terms,
                               std::vector<NutationTerm> obliquity_terms,
                               std::size_t longitude_j0_count, std::size_t obliquity_j0_count);

// True once a series has been registered.
bool nutation_2000r06_series_ready();

// IAU 2000A nutation (dpsi, deps) in radians at jd_tt (TT Julian date) from the current
// series, answered from this thread's eight-slot memo when the same epoch was evaluated
// recently under the same registration. Throws std::runtime_error
// "Native IERS 2000_R06 nutation tables are not registered" before any registration.
NutationAngles nutation(double jd_tt);

// nutation(jd_tt) with the time derivatives of (dpsi, deps) in radians per day in rate;
// the values equal nutation(jd_tt)'s bit for bit and are left in the same memo. Same
// error as nutation().
NutationAngles nutation_with_rate(double jd_tt, NutationAngles& rate_per_day);

// Evaluates nutation_with_rate at jd_tt[0..min(count, 4)) together (count 0 does
// nothing), leaving the values in this thread's memo, where nutation() and
// nutation_with_rate() find them: for loops over many epochs, called at each epoch with
// the epochs ahead; an epoch already in the memo costs nothing. The values are
// nutation_with_rate's bit for bit. Same error as nutation().
void prefetch_nutation_with_rate(const double* jd_tt, std::size_t count);

// Nutation kept by a caller for many epochs (a Time keeps the frames of its epochs):
// rows of five, (jd_tt, dpsi, deps, dpsi rate, deps rate), radians and radians per day,
// with the generation of the registration they were computed from.
inline constexpr std::size_t kNutationRowWidth = 5;

// Fills rows[5 i ..] for jd_tt[i], i in [0, n), four epochs at a time, with
// nutation_with_rate's values bit for bit; returns the registration's generation. Same
// error as nutation().
std::uint64_t nutation_with_rate_rows(const double* jd_tt, std::size_t n, double* rows);

// Leaves one row of nutation_with_rate_rows in this thread's memo, where nutation() and
// nutation_with_rate() find it, when the row is jd_tt's and generation is the current
// registration's; returns whether it did (nothing is left otherwise). Same error as
// nutation().
bool seed_nutation_with_rate(double jd_tt, const double* row, std::uint64_t generation);

// Nutation values by epoch, kept for the lifetime of the object (no limit, no eviction).
// Entries keep the values of the series current when they were computed. Safe for
// concurrent use; nutation is never evaluated while the cache's mutex is held.
class NutationEpochCache {
  public:
    // (dpsi, deps) in radians at jd_tt; computes and stores on a miss (the first stored
    // value for an epoch wins). Errors of nutation() propagate and store nothing.
    NutationAngles get(double jd_tt);
    // Number of cached epochs.
    std::size_t size() const;

  private:
    // Epoch keys compare by bit pattern, with -0.0 folded onto +0.0.
    struct EpochHash {
        std::size_t operator()(double jd_tt) const noexcept;
    };
    struct EpochEqual {
        bool operator()(double a, double b) const noexcept;
    };

    mutable std::mutex mutex_;
    std::unordered_map<double, NutationAngles, EpochHash, EpochEqual> entries_;
};

} // namespace orrim::native
