#include "kernels/chebyshev.hpp"

#include "math/cpu_features.hpp"

namespace orrim::native {
namespace {

// Coefficient of degree k in a block of C, in either storage order.
template <bool HighestFirst> inline double coef(const double* block, int C, int k) noexcept {
    return HighestFirst ? block[C - 1 - k] : block[k];
}

template <bool HighestFirst>
void values_scalar(const double* first, int C, int K, double s, double* values) noexcept {
    const double two_s = 2.0 * s;
    for (int j = 0; j < K; ++j) {
        const double* block = first + static_cast<long>(j) * C;
        double b1 = 0.0;
        double b2 = 0.0;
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
            const double dt = (2.0 * b1 - d2) + two_s * d1;
            const double t = (coef<HighestFirst>(block, C, k) - b2) + two_s * b1;
            d2 = d1;
            d1 = dt;
            b2 = b1;
            b1 = t;
        }
        values[j] = (coef<HighestFirst>(block, C, 0) - b2) + s * b1;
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

} // namespace orrim::native
