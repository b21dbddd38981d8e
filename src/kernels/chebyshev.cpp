/*
 * Evaluates Chebyshev series, with or without derivatives, by running a recurrence from the
 * highest degree down to 1 and closing with the degree-0 term. The two general entry points choose
 * between the three-lane vector kernel and the scalar loop. The row and bulk functions sit on top
 * of them and fix the storage order to highest degree first. No state survives a call: results go
 * straight into buffers that the caller must size.
 */
#include "kernels/chebyshev.hpp"

#include <stdexcept>

#include "math/cpu_features.hpp"

namespace orrim::native {
namespace {

// Coefficient of degree k in a block of C, in either storage order.
template <bool HighestFirst> inline double coef(const double* block, int C, int k) noexcept {
    // With C = 3 and highest degree first, degree 2 is at index 0 and degree 0 at index 2.
    return HighestFirst ? block[C - 1 - k] : block[k];
}

// Worked case: coefficients 1, 2, 3 for degrees 0 to 2 at s = 0.5 give b1 = 3, then b1 = 5 with b2
// = 3, and the value (1 - 3) + 0.5 * 5 = 0.5.
template <bool HighestFirst>
void values_scalar(const double* first, int C, int K, double s, double* values) noexcept {
    const double two_s = 2.0 * s;
    for (int j = 0; j < K; ++j) {
        const double* block = first + static_cast<long>(j) * C;
        double b1 = 0.0;
        double b2 = 0.0;
        // Stops at degree 1 because degree 0 is weighted by s, not 2s. With C = 1 the loop is
        // skipped and the value is the lone coefficient.
        for (int k = C - 1; k >= 1; --k) {
            const double t = (coef<HighestFirst>(block, C, k) - b2) + two_s * b1;
            b2 = b1;
            b1 = t;
        }
        values[j] = (coef<HighestFirst>(block, C, 0) - b2) + s * b1;
    }
}

template <bool HighestFirst>
void values_and_derivatives_scalar(const double* first, int C, int K, double s, double* values,
                                   double* derivatives) noexcept {
    const double two_s = 2.0 * s;
    for (int j = 0; j < K; ++j) {
        const double* block = first + static_cast<long>(j) * C;
        double b1 = 0.0;
        double b2 = 0.0;
        double d1 = 0.0;
        double d2 = 0.0;
        for (int k = C - 1; k >= 1; --k) {
            // dt needs the b1 of the previous degree, so it must be formed before b1 is shifted
            // below.
            const double dt = (2.0 * b1 - d2) + two_s * d1;
            const double t = (coef<HighestFirst>(block, C, k) - b2) + two_s * b1;
            d2 = d1;
            d1 = dt;
            b2 = b1;
            b1 = t;
        }
        values[j] = (coef<HighestFirst>(block, C, 0) - b2) + s * b1;
        // For coefficients 1, 2, 3 at s = 0.5 the loop ends with b1 = 5, d1 = 6 and d2 = 0, giving
        // 5 + 0.5 * 6 = 8, which matches 2 + 12s.
        derivatives[j] = (b1 - d2) + s * d1;
    }
}

} // namespace

namespace detail {

void chebyshev_values_scalar(const double* first, int C, int K, double s, bool highest_first,
                             double* values) noexcept {
    if (highest_first) {
        values_scalar<true>(first, C, K, s, values);
    } else {
        values_scalar<false>(first, C, K, s, values);
    }
}

void chebyshev_values_and_derivatives_scalar(const double* first, int C, int K, double s,
                                             bool highest_first, double* values,
                                             double* derivatives) noexcept {
    if (highest_first) {
        values_and_derivatives_scalar<true>(first, C, K, s, values, derivatives);
    } else {
        values_and_derivatives_scalar<false>(first, C, K, s, values, derivatives);
    }
}

} // namespace detail

void chebyshev_values(const double* first, int C, int K, double s, bool highest_first,
                      double* values) noexcept {
    // The vector kernel takes no K and writes exactly three results, so other component counts
    // must go to the scalar loop.
    if (K == 3 && runtime_avx2_available()) {
        detail::chebyshev3_values_avx2(first, C, s, highest_first, values);
    } else {
        detail::chebyshev_values_scalar(first, C, K, s, highest_first, values);
    }
}

void chebyshev_values_and_derivatives(const double* first, int C, int K, double s,
                                      bool highest_first, double* values,
                                      double* derivatives) noexcept {
    if (K == 3 && runtime_avx2_available()) {
        detail::chebyshev3_values_and_derivatives_avx2(first, C, s, highest_first, values,
                                                       derivatives);
    } else {
        detail::chebyshev_values_and_derivatives_scalar(first, C, K, s, highest_first, values,
                                                        derivatives);
    }
}

void chebyshev_rows_highest_first(const double* first, std::size_t rows, std::size_t cols, double s,
                                  double* values, double* derivatives, double scale) {
    const int C = static_cast<int>(cols);
    const int K = static_cast<int>(rows);
    // Without a derivative buffer the cheaper values-only recurrence runs and scale is ignored.
    if (derivatives == nullptr) {
        chebyshev_values(first, C, K, s, true, values);
        return;
    }
    chebyshev_values_and_derivatives(first, C, K, s, true, values, derivatives);
    for (std::size_t i = 0; i < rows; ++i) {
        // The recurrence differentiates with respect to s; multiplying by ds/dt here turns that
        // into a rate in the caller's time unit. The values stay unscaled.
        derivatives[i] *= scale;
    }
}

const double* chebyshev_series_record(const double* cube, std::size_t record_count,
                                      std::size_t record_size, std::int64_t record_index) {
    // The sign is tested before the cast, since a negative index would wrap to a huge unsigned
    // number. An empty cube rejects every index.
    if (record_index < 0 || static_cast<std::uint64_t>(record_index) >= record_count) {
        throw std::runtime_error("Series evaluator record index is out of range");
    }
    return cube + static_cast<std::size_t>(record_index) * record_size;
}

void chebyshev_series_bulk_evaluate(const double* cube, std::size_t record_count, std::size_t rows,
                                    std::size_t cols, const std::int64_t* record_indices,
                                    const double* s, const double* scales, std::size_t n,
                                    double* values, double* rates) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t r = record_indices[i];
        // Indices are checked as they are reached, so when a bad one throws, the results of
        // earlier evaluations have already been written.
        if (r < 0 || static_cast<std::uint64_t>(r) >= record_count) {
            throw std::runtime_error("Bulk evaluator record index is out of range");
        }
        // Records are rows * cols values apart in the cube, while outputs are rows apart: with
        // rows = 3 and cols = 10, record 2 starts at 60 and evaluation 2 writes from 6.
        chebyshev_rows_highest_first(cube + static_cast<std::size_t>(r) * rows * cols, rows, cols,
                                     s[i], values + i * rows,
                                     rates != nullptr ? rates + i * rows : nullptr, scales[i]);
    }
}

} // namespace orrim::native
