// Relativistic annual aberration of a position seen by a moving observer.
#pragma once

#include "math/vec3.hpp"

namespace orrim::native {

// Relativistic annual aberration: the direction of position p (km) seen by an observer
// moving with barycentric velocity v (km/day), returned with the length of p. Positions
// shorter than 1e-10 are returned unchanged. Explanatory Supplement to the
// Astronomical Almanac (3rd ed., 2013), expr. (7.40), without the gravitational term.
Vec3 apply_aberration_velocity(const Vec3& p, const Vec3& v);

} // namespace orrim::native
