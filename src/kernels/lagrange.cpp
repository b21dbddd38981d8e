#include "kernels/lagrange.hpp"

namespace orrim::native {

double horner(const double* coeffs, std::size_t n, double x) noexcept {
    double v = 0.0;
    for (std::size_t i = n; i-- > 0;) {
        v = v * x + coeffs[i];
    }
    return v;
}

double lagrange_interpolate(const double* xs, const double* ys, std::size_t n, double x) noexcept {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double term = ys[i];
        for (std::size_t j = 0; j < n; ++j) {
            if (j != i) {
                term *= (x - xs[j]) / (xs[i] - xs[j]);
            }
        }
        sum += term;
    }
    return sum;
}

} // namespace orrim::native
