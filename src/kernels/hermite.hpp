// Hermite interpolation of the discrete states of SPK type 13 segments.
#pragma once

#include "math/state_vector.hpp"

namespace orrim::native {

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
