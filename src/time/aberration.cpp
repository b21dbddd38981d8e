#include "time/aberration.hpp"

#include <cmath>

#include "math/constants.hpp"

namespace orrim::native {

// With u = p/|p|, beta = v/c, 1/gamma = sqrt(1 - beta^2) and q = u.beta, the apparent
// direction is along u/gamma + (1 + q/(1 + 1/gamma)) beta; it is returned scaled to |p|.
// Without motion the position is returned as given.
Vec3 apply_aberration_velocity(const Vec3& p, const Vec3& v) {
    const double d = p.norm();
    if (d < 1e-10 || (v.x == 0.0 && v.y == 0.0 && v.z == 0.0)) {
        return p;
    }
    const Vec3 beta = v / kLightKmPerDay;
    const Vec3 u = p / d;
    const double inv_gamma = std::sqrt(1.0 - dot(beta, beta));
    const double q = dot(u, beta);
    const Vec3 w = inv_gamma * u + (1.0 + q / (1.0 + inv_gamma)) * beta;
    return w * (d / w.norm());
}

} // namespace orrim::native
