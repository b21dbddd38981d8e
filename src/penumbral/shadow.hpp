// The Moon's penumbral shadow cone in an Earth-fixed frame (kilometres): the shadow
// row formats handed over by the host, their validation, the clearance of a site
// with respect to the cone, and the clearance scanner over a series of epochs.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "math/vec3.hpp"

namespace orrim::native {

// Penumbral cone at one epoch. The axis runs from the Sun through the Moon; the cone
// radius at axial coordinate s (measured from plane_point along axis) is
// cone_radius_km + cone_slope * s.
struct PenumbralShadowRow {
    Vec3 plane_point;          // point P on the shadow axis, km
    Vec3 axis;                 // unit axis direction A
    double cone_radius_km = 0; // radius c0 in the plane through P perpendicular to A, km
    double cone_slope = 0;     // growth c1 of the radius per km along A
};

// A shadow row with an orthonormal frame (U, V, A) around the axis, used to measure
// azimuths of the cone's generators, and the axial coordinate of the Moon below which
// no ground intersection is admissible.
struct PenumbralShadowBasisRow {
    PenumbralShadowRow row;
    double axis_projection = 0; // lower limit s_M of admissible axial coordinates, km
    Vec3 basis_u;               // unit vector perpendicular to A
    Vec3 basis_v;               // unit vector perpendicular to A and U
};

// Host layouts: 8 doubles (P, A, c0, c1) and 15 doubles (the 8, s_M, U, V).
using ShadowRowValues = std::array<double, 8>;
using ShadowBasisRowValues = std::array<double, 15>;

PenumbralShadowRow shadow_row_from_values(const ShadowRowValues& v);
PenumbralShadowBasisRow shadow_basis_row_from_values(const ShadowBasisRowValues& v);

// Checks a shadow row: finite plane point, finite axis of unit squared length (to
// 1e-12), finite cone terms. Throws std::invalid_argument with the failing check.
void validate_shadow_row(const PenumbralShadowRow& row);

// Checks a basis row: the shadow row first, then a finite axis projection and unit,
// mutually orthogonal U and V perpendicular to the axis (all to 1e-12).
// Throws std::invalid_argument with the failing check.
void validate_shadow_basis_row(const PenumbralShadowBasisRow& row);

// Penumbral clearance of a site X for a shadow row (km):
//   d = X - P, s = d.A, r = |d - s A|, kappa = c0 + c1 s - r.
// Positive inside the cone, negative outside; |kappa| is measured perpendicular to
// the axis. The row is assumed valid.
double penumbral_clearance(const Vec3& site, const PenumbralShadowRow& row);

// Result of a clearance scan: the largest sampled clearance (-inf without samples)
// and one (t_before, t_peak, t_after) epoch triple per sampled local maximum.
struct PenumbralClearanceScan {
    double sampled_maximum = 0;
    std::vector<std::array<double, 3>> local_maximum_brackets;
};

// Clearance of a site over a fixed series of shadow rows, one per strictly
// increasing epoch (at least three). Immutable after construction.
class PenumbralClearanceScanner {
  public:
    // Copies the epochs and rows and validates them; throws std::invalid_argument.
    PenumbralClearanceScanner(std::vector<double> epochs, std::vector<ShadowRowValues> rows);

    std::size_t size() const { return epochs_.size(); }

    // Samples the clearance of site_xyz_km (same frame as the rows) at every epoch and
    // at witness_epoch (with witness_row) when that epoch is not already sampled.
    // Reports the largest sample and brackets every interior sample not below its
    // neighbours. Throws std::invalid_argument for a non-finite site, a non-finite or
    // out-of-interval witness epoch, or an invalid witness row.
    PenumbralClearanceScan scan(const Vec3& site_xyz_km, double witness_epoch,
                                const ShadowRowValues& witness_row) const;

  private:
    std::vector<double> epochs_;
    std::vector<PenumbralShadowRow> rows_;
};

} // namespace orrim::native
