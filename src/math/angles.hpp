// Angle reductions shared by every subsystem. Each name says the range and the exact
// operation, since results must not change by one ulp when a caller switches helper:
// "floor" helpers subtract whole turns (a - T*floor(a/T)), "fmod" helpers take the C
// remainder; "zero_at_full_turn" helpers return 0 for a result that rounds to a full
// turn (or below 0).
#pragma once

#include <cmath>

#include "math/constants.hpp"

namespace orrim::native {

// Degrees into [0, 360): a - 360*floor(a/360); a result of 360 or below 0 (rounding of a
// tiny negative a) becomes 0.
inline double wrap_degrees_zero_at_full_turn(double a) {
    const double r = a - 360.0 * std::floor(a / 360.0);
    if (r >= 360.0 || r < 0.0) {
        return 0.0;
    }
    return r;
}

// Degrees into [0, 360] by a - 360*floor(a/360), without the rounding guard (a tiny
// negative a gives 360).
inline double floor_reduce_degrees(double a) {
    return a - 360.0 * std::floor(a / 360.0);
}

// Degrees into [0, 360) by the remainder fmod(a, 360), shifted up by 360 when negative and
// down by 360 when that rounds to 360.
inline double fmod_reduce_degrees(double a) {
    double r = std::fmod(a, 360.0);
    if (r < 0.0) {
        r += 360.0;
    }
    if (r >= 360.0) {
        r -= 360.0;
    }
    return r;
}

// Degrees into (-180, 180] by the remainder fmod(d, 360) and one shift of 360: constant
// time for any finite d; a non-finite d gives NaN.
inline double fmod_wrap_degrees_signed(double d) {
    d = std::fmod(d, 360.0);
    if (d > 180.0) {
        d -= 360.0;
    } else if (d <= -180.0) {
        d += 360.0;
    }
    return d;
}

// Radians into [0, 2 pi] by x - 2pi*floor(x/2pi), without a rounding guard.
inline double floor_reduce_radians(double x) {
    return x - kTwoPi * std::floor(x / kTwoPi);
}

// Radians into [0, 2 pi): x - 2pi*floor(x/2pi); a result of 2 pi or below 0 (rounding)
// becomes 0.
inline double wrap_radians_zero_at_full_turn(double x) {
    const double r = x - kTwoPi * std::floor(x / kTwoPi);
    return (r >= kTwoPi || r < 0.0) ? 0.0 : r;
}

// Radians into [0, 2 pi) by the remainder fmod(x, 2pi), shifted up by 2 pi when negative.
inline double fmod_reduce_radians(double x) {
    double r = std::fmod(x, kTwoPi);
    if (r < 0.0) {
        r += kTwoPi;
    }
    return r;
}

// Radians into [-pi, pi] by x - 2pi*floor((x + pi)/2pi), without a rounding guard.
inline double floor_wrap_radians_signed(double x) {
    return x - kTwoPi * std::floor((x + kPi) / kTwoPi);
}

// Radians into [-pi, pi): x - 2pi*floor((x + pi)/2pi), with a result that rounds to pi
// moved to -pi.
inline double wrap_radians_signed(double x) {
    const double r = floor_wrap_radians_signed(x);
    return r >= kPi ? r - kTwoPi : r;
}

} // namespace orrim::native
