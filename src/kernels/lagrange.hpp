// Polynomial evaluation and interpolation: Horner's scheme and Lagrange interpolation.
#pragma once

#include <cstddef>

namespace orrim::native {

// c0 + c1 x + c2 x^2 + ..., walked from the highest coefficient: v = v x + c_i.
double horner(const double* coeffs, std::size_t n, double x) noexcept;

// Lagrange interpolating polynomial through (x_i, y_i), i < n, evaluated at x:
// sum_i y_i prod_{j != i} (x - x_j) / (x_i - x_j).
double lagrange_interpolate(const double* xs, const double* ys, std::size_t n, double x) noexcept;

} // namespace orrim::native
