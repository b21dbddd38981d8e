// The three-component Clenshaw kernels compiled for AVX2 and FMA. Only these functions
// carry the wider target; the rest of the library stays baseline x86-64 and the
// dispatcher calls them only when the processor and operating system support AVX2.
#include "kernels/chebyshev.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orrim::native::detail {

#if defined(__x86_64__)
namespace {

// Degree-k coefficients of the x, y, z blocks in lanes 0, 1, 2 (lane 3 zero).
template <bool HighestFirst>
__attribute__((target("avx2,fma"), always_inline)) inline __m256d lanes(const double* first, int C,
                                                                        int k) {
    // For C = 3 and degree 0, highest-first storage gives i = 2, so the lanes read first[2],
    // first[5] and first[8].
    const int i = HighestFirst ? C - 1 - k : k;
    // The intrinsic lists its arguments from lane 3 down to lane 0, hence the reversed x, y, z
    // order. The zero keeps the spare lane at zero for finite s and avoids reading past the third
    // block.
    return _mm256_set_pd(0.0, first[2 * C + i], first[C + i], first[i]);
}

__attribute__((target("avx2,fma"))) inline void store3(__m256d v, double* out) {
    // Goes through a four-wide buffer because out has room for three values only; a direct store
    // would overwrite the element after it. The aligned store requires the 32-byte alignment.
    alignas(32) double tmp[4];
    _mm256_store_pd(tmp, v);
    out[0] = tmp[0];
    out[1] = tmp[1];
    out[2] = tmp[2];
}

// Count > 0 fixes the number of coefficients at compile time, so the recurrence is
// unrolled without a loop branch; Count == 0 reads it from C. Same operations in the
// same order either way.
template <bool HighestFirst, int Count>
__attribute__((target("avx2,fma"), always_inline)) inline void values3_n(const double* first, int C,
                                                                         double s, double* values) {
    if constexpr (Count > 0) {
        // The callers' switch picks Count equal to C, so this changes no value and only makes it a
        // constant. A mismatched pair would misplace the y and z blocks, which start at C and 2 *
        // C.
        C = Count;
    }
    const __m256d vs = _mm256_set1_pd(s);
    const __m256d two_s = _mm256_set1_pd(2.0 * s);
    __m256d b1 = _mm256_setzero_pd();
    __m256d b2 = _mm256_setzero_pd();
#pragma GCC unroll 16
    // The largest unrolled count, 15, makes 14 passes, which fits within the unroll factor of 16.
    for (int k = C - 1; k >= 1; --k) {
        // Computes 2s * b1 + (a_k - b2) in three lanes at once. The fused step rounds once, so the
        // last bits can differ from a scalar loop that rounds the product and the sum separately.
        const __m256d t =
            _mm256_fmadd_pd(two_s, b1, _mm256_sub_pd(lanes<HighestFirst>(first, C, k), b2));
        b2 = b1;
        b1 = t;
    }
    // The closing step multiplies by s rather than 2s. If C is 1, b1 and b2 are still zero and the
    // degree-0 coefficients come out unchanged.
    store3(_mm256_fmadd_pd(vs, b1, _mm256_sub_pd(lanes<HighestFirst>(first, C, 0), b2)), values);
}

template <bool HighestFirst, int Count>
__attribute__((target("avx2,fma"), always_inline)) inline void
values_and_derivatives3_n(const double* first, int C, double s, double* values,
                          double* derivatives) {
    if constexpr (Count > 0) {
        C = Count;
    }
    const __m256d vs = _mm256_set1_pd(s);
    const __m256d two_s = _mm256_set1_pd(2.0 * s);
    __m256d b1 = _mm256_setzero_pd();
    __m256d b2 = _mm256_setzero_pd();
    __m256d d1 = _mm256_setzero_pd();
    __m256d d2 = _mm256_setzero_pd();
#pragma GCC unroll 16
    for (int k = C - 1; k >= 1; --k) {
        // Uses b1 from the previous degree, so it has to precede the b1 update; b1 + b1 gives the
        // factor 2 without a multiplication.
        const __m256d dt = _mm256_fmadd_pd(two_s, d1, _mm256_sub_pd(_mm256_add_pd(b1, b1), d2));
        const __m256d t =
            _mm256_fmadd_pd(two_s, b1, _mm256_sub_pd(lanes<HighestFirst>(first, C, k), b2));
        // Each older term is saved before its successor is overwritten; swapping either pair of
        // assignments would lose the value two degrees up.
        d2 = d1;
        d1 = dt;
        b2 = b1;
        b1 = t;
    }
    store3(_mm256_fmadd_pd(vs, b1, _mm256_sub_pd(lanes<HighestFirst>(first, C, 0), b2)), values);
    // No coefficient appears here because the degree-0 term is constant in s. With C = 1 the three
    // derivatives are zero.
    store3(_mm256_fmadd_pd(vs, d1, _mm256_sub_pd(b1, d2)), derivatives);
}

// The coefficient counts of the planetary ephemerides (6 to 15) run unrolled.
#define ORRIM_UNROLLED_COUNTS(X) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15)

// Turns the runtime count into a template argument: C = 13 lands in the instance with 12 fixed
// recurrence steps.
template <bool HighestFirst>
__attribute__((target("avx2,fma"))) void values3(const double* first, int C, double s,
                                                 double* values) {
    switch (C) {
#define ORRIM_CASE(n)                                                                              \
    case n:                                                                                        \
        values3_n<HighestFirst, n>(first, C, s, values);                                           \
        return;
        // Expands to one case per listed count, each returning on its own so that none falls
        // through to the next.
        ORRIM_UNROLLED_COUNTS(ORRIM_CASE)
#undef ORRIM_CASE
    default:
        // Counts outside the list, such as 5 or 20, take the looped form and follow the same
        // recurrence.
        values3_n<HighestFirst, 0>(first, C, s, values);
    }
}

// Selects by the same count list as the values-only dispatcher, so extending that list adds
// unrolled instances to both.
template <bool HighestFirst>
__attribute__((target("avx2,fma"))) void
values_and_derivatives3(const double* first, int C, double s, double* values, double* derivatives) {
    switch (C) {
#define ORRIM_CASE(n)                                                                              \
    case n:                                                                                        \
        values_and_derivatives3_n<HighestFirst, n>(first, C, s, values, derivatives);              \
        return;
        ORRIM_UNROLLED_COUNTS(ORRIM_CASE)
#undef ORRIM_CASE
    default:
        values_and_derivatives3_n<HighestFirst, 0>(first, C, s, values, derivatives);
    }
}

#undef ORRIM_UNROLLED_COUNTS

} // namespace

// Storage order is settled here, once per call, so the recurrence itself carries no runtime test
// for it.
void chebyshev3_values_avx2(const double* first, int C, double s, bool highest_first,
                            double* values) noexcept {
    if (highest_first) {
        values3<true>(first, C, s, values);
    } else {
        values3<false>(first, C, s, values);
    }
}

void chebyshev3_values_and_derivatives_avx2(const double* first, int C, double s,
                                            bool highest_first, double* values,
                                            double* derivatives) noexcept {
    if (highest_first) {
        values_and_derivatives3<true>(first, C, s, values, derivatives);
    } else {
        values_and_derivatives3<false>(first, C, s, values, derivatives);
    }
}

#else

// On other architectures the same symbol forwards to the portable loop with K fixed at 3, so the
// dispatcher links unchanged and callers get the same contract.
void chebyshev3_values_avx2(const double* first, int C, double s, bool highest_first,
                            double* values) noexcept {
    chebyshev_values_scalar(first, C, 3, s, highest_first, values);
}

// Both outputs come from the scalar recurrence here too, and derivatives must still point to three
// writable values.
void chebyshev3_values_and_derivatives_avx2(const double* first, int C, double s,
                                            bool highest_first, double* values,
                                            double* derivatives) noexcept {
    chebyshev_values_and_derivatives_scalar(first, C, 3, s, highest_first, values, derivatives);
}

#endif

} // namespace orrim::native::detail
