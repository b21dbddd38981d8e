// Polynomial evaluation and interpolation: Horner's scheme, Lagrange interpolation
// and the Hermite interpolation of SPK type 13 discrete states.
#pragma once

#include <cstddef>

#include "math/state_vector.hpp"

namespace orrim::native {

// c0 + c1 x + c2 x^2 + ..., walked from the highest coefficient: v = v x + c_i.
double horner(const double* coeffs, std::size_t n, double x) noexcept;

// Lagrange interpolating polynomial through (x_i, y_i), i < n, evaluated at x:
// sum_i y_i prod_{j != i} (x - x_j) / (x_i - x_j).
double lagrange_interpolate(const double* xs, const double* ys, std::size_t n, double x) noexcept;

// State at jd from N discrete states by Hermite interpolation over a window of W
// states (SPK type 13).
//   epochs  N strictly increasing TDB Julian dates
//   states  6N values, component-major (all x, then all y, ..., all vz); positions km,
//           velocities km/s
//   jd      TDB Julian date
// Returns x, y, z (km) and vx, vy, vz (km/day). The window starts floor(W/2) states
// before the first epoch not earlier than jd, clamped to the array. Each position
// coordinate is interpolated on doubled nodes (values and velocities) by Newton's
// divided differences in TDB seconds past J2000, and the polynomial and its derivative
// are evaluated by the nested scheme (Burden & Faires, Numerical Analysis, sec. 3.4).
// Throws std::invalid_argument unless N >= 1, 1 <= W <= N and jd is finite.
StateVector hermite_state(const double* epochs, const double* states, int N, int W, double jd);

} // namespace orrim::native
