// Intersection of the Moon's penumbral cone with the WGS-84 ellipsoid. A generator
// line of the cone is selected by its azimuth theta (radians) around the shadow axis,
// measured in the (U, V) basis of a PenumbralShadowBasisRow. Lengths are km in the
// Earth-fixed frame of the row.
#pragma once

#include <array>
#include <vector>

#include "math/vec3.hpp"
#include "penumbral/shadow.hpp"

namespace orrim::native {

// One surface point of a cone generator that is a candidate for the envelope of the
// penumbral path.
struct PenumbralEnvelopeCandidate {
    double azimuth_rad = 0;              // generator azimuth in [0, 2*pi)
    Vec3 xyz_itrf_km;                    // surface point X, km
    double latitude_deg = 0;             // geodetic latitude of X
    double longitude_deg = 0;            // longitude of X in [-180, 180)
    double signed_half_chord_sq_km2 = 0; // h(theta): > 0 cuts, 0 touches, < 0 misses
};

// Arc of azimuths [start, end] (radians, unwrapped, start < end) whose generators cut
// the ellipsoid around the azimuth theta* of the longest chord, and whether the arc
// is the full circle (end = start + 2*pi).
struct PenumbralAzimuthInterval {
    double start = 0;
    double end = 0;
    bool full = false;
};

// Lawful azimuth arc of a basis row: the maximum of the signed squared half-chord
// h(theta) = |D|^2 (k1^2 - k2 k0) / k2^2 of the generator Q + t D with the
// ellipsoid (x^2 + y^2)/a^2 + z^2/b^2 = 1 is located by a 1-degree scan and a
// golden-section search; when h is negative somewhere the arc ends are the zeros of
// h on either side of the maximum, found by bisection.
// Throws std::invalid_argument for an invalid row and std::runtime_error when the
// cone has no strict intersection or the arc cannot be delimited.
PenumbralAzimuthInterval penumbral_lawful_azimuth_interval(const PenumbralShadowBasisRow& row);

// Envelope candidates: the azimuths on the lawful arc where the ground point of the
// generator (nearest admissible intersection beyond the Moon) has equal clearance
// for the before and after rows, g(theta) = kappa_before(X) - kappa_after(X) = 0.
// Roots are bracketed on a 1-degree grid refined by recursive subdivision, touching
// roots are found at the grid's local extrema, and the arc ends are probed on a
// geometric sequence of offsets. Results are ordered by azimuth in [0, 2*pi), at
// least 1e-4 degree apart (also across 0).
// Throws std::invalid_argument for invalid rows and std::runtime_error for every
// geometric failure.
std::vector<PenumbralEnvelopeCandidate>
penumbral_envelope_candidates(const PenumbralShadowBasisRow& row,
                              const PenumbralShadowRow& before_row,
                              const PenumbralShadowRow& after_row);

} // namespace orrim::native
