// The deflection of light and the annual aberration with the terms every target of one
// epoch shares formed once: the arithmetic of apply_light_deflection and
// apply_aberration_velocity, operation for operation, so the same values.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "math/constants.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

// A deflecting body (geocentric position, km) with its factor 2GM/c^2 (km), its distance
// em and the unit vector e from it towards the observer (zero when em < 1e-10 km).
struct PreparedDeflector {
    Vec3 position;
    double factor_km = 0.0;
    double em = 0.0;
    Vec3 e;
};

inline PreparedDeflector prepare_deflector(const Vec3& body, double factor_km) {
    const double em = body.norm();
    return {body, factor_km, em, em < 1e-10 ? Vec3{} : -body / em};
}

// One deflector's turn of the unit direction p of a target at distance d (km); p as it
// is when the deflector sits at the observer or at the target.
inline Vec3 bend_direction(const Vec3& p, double d, const PreparedDeflector& b) {
    const Vec3 to_target = d * p - b.position;
    const double qm = to_target.norm();
    if (b.em < 1e-10 || qm < 1e-10) {
        return p;
    }
    const Vec3 q = to_target / qm;
    const double w = b.factor_km / (std::max(1e-8, dot(q, b.e) + 1.0) * b.em);
    const Vec3 bent = p + w * cross(p, cross(b.e, q));
    return bent / bent.norm();
}

// g (geocentric, km) turned by the deflectors in order, with the length of g; targets
// shorter than 1e-10 km unchanged.
inline Vec3 deflect_prepared(const Vec3& g, const PreparedDeflector* deflectors,
                             std::size_t count) {
    const double d = g.norm();
    if (d < 1e-10) {
        return g;
    }
    Vec3 p = g / d;
    for (std::size_t i = 0; i < count; ++i) {
        p = bend_direction(p, d, deflectors[i]);
    }
    return d * p;
}

// The observer's velocity terms: beta = v / c and 1 / gamma = sqrt(1 - beta^2);
// moving is false for a zero velocity (beta 0, 1 / gamma 1).
struct PreparedAberration {
    bool moving = false;
    Vec3 beta;
    double inv_gamma = 1.0;
};

inline PreparedAberration prepare_aberration(const Vec3& v) {
    if (v.x == 0.0 && v.y == 0.0 && v.z == 0.0) {
        return {false, Vec3{}, 1.0};
    }
    const Vec3 beta = v / kLightKmPerDay;
    return {true, beta, std::sqrt(1.0 - dot(beta, beta))};
}

// p (km) turned into the direction seen by the moving observer, with the length of p;
// targets shorter than 1e-10 km, or a still observer, leave p unchanged.
inline Vec3 aberrate_prepared(const Vec3& p, const PreparedAberration& a) {
    const double d = p.norm();
    if (d < 1e-10 || !a.moving) {
        return p;
    }
    const Vec3 u = p / d;
    const double q = dot(u, a.beta);
    const Vec3 w = a.inv_gamma * u + (1.0 + q / (1.0 + a.inv_gamma)) * a.beta;
    return w * (d / w.norm());
}

} // namespace orrim::native
