// Frame bias from the ICRS to the mean equator and equinox of J2000.
#pragma once

#include "math/vec3.hpp"

namespace orrim::native {

// First-order frame bias from ICRS to the mean equator and equinox of J2000 applied to a
// vector (any unit): dalpha0 = -0.0146", xi0 = -0.016617", eta0 = -0.0068192".
// IERS Conventions (2010), chapter 5 (frame bias), to first order in the three offsets.
Vec3 apply_frame_bias(const Vec3& xyz);

} // namespace orrim::native
