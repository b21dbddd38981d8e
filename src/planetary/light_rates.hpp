// The deflection of light and the annual aberration with the time derivative of the
// apparent direction: one target, or up to four targets of one epoch at once in the
// lanes of vectors (the same operations per target, so the same values bit for bit).
// Lengths in km, times in days.
#pragma once

#include <array>
#include <cstddef>

#include "math/vec3.hpp"
#include "planetary/light_corrections.hpp"

namespace orrim::native {

// The derivative of v / |v| from v / |v|, the reciprocal of |v| and the derivative of v.
inline Vec3 unit_rate(const Vec3& unit, double inverse_length, const Vec3& rate) {
    return (rate - dot(unit, rate) * unit) * inverse_length;
}

// A deflector's motion as every target of an epoch sees it: its geocentric velocity
// (km/day), the rate of its distance and of the unit vector from it towards the observer.
struct DeflectorMotion {
    Vec3 velocity;
    double em_rate = 0.0;
    Vec3 e_rate;
};

inline DeflectorMotion deflector_motion(const PreparedDeflector& b, const Vec3& velocity) {
    if (b.em < 1e-10) {
        return {velocity, 0.0, Vec3{}};
    }
    const double em_rate = dot(b.position, velocity) / b.em;
    return {velocity, em_rate, -(velocity + em_rate * b.e) * (1.0 / b.em)};
}

// What one epoch's targets share: the three deflectors (the Sun, Jupiter, Saturn) with
// their motion, the observer's aberration terms and acceleration (km/day^2).
struct LightRateTerms {
    std::array<PreparedDeflector, 3> deflectors;
    std::array<DeflectorMotion, 3> motions;
    PreparedAberration aberration;
    Vec3 acceleration;
};

// One target: its geocentric vector g at the retarded epoch, the derivative of g, and
// which deflectors bend it (in their order; none for the Sun and the Moon).
struct LightRateTarget {
    Vec3 g;
    Vec3 g_rate;
    std::array<bool, 3> bend{};
};

// The apparent vector (deflect_prepared then aberrate_prepared: the same operations, so
// the same value) and the derivative of its direction times its length.
struct LightRate {
    Vec3 value;
    Vec3 direction_rate;
};

LightRate apparent_with_rate(const LightRateTarget& target, const LightRateTerms& terms);

// apparent_with_rate for targets[0..count), count at most 4, at once; out[l] equals
// apparent_with_rate(targets[l], terms) bit for bit. Uses AVX2 where the processor has
// it, unless wide is false.
void apparent_with_rate_x4(const LightRateTarget* targets, std::size_t count,
                           const LightRateTerms& terms, LightRate* out, bool wide = true);

} // namespace orrim::native
