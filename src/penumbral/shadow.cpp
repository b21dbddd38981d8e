/*
 * Turns the host's flat arrays of doubles into shadow rows, checks them, and measures how far a
 * site lies inside or outside the shadow cone. The unpacking functions only copy, so a row has to
 * pass its validator before penumbral_clearance may rely on a unit axis. The scanner does this in
 * its constructor for the whole series, and scan does it again for the witness row it is given. A
 * scan then makes one pass over the samples in epoch order, keeping the last three in a window to
 * spot local maxima. It changes no member, and each call builds its own result.
 */
#include "penumbral/shadow.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace orrim::native {

namespace {

// Applied to squared lengths and dot products, not to lengths: a squared length off by 1e-12 means
// a length off by about 5e-13.
constexpr double kUnitTolerance = 1e-12;

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

double squared_length(const Vec3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Finite, unit squared length and perpendicular to the axis.
void validate_basis_vector(const Vec3& b, const Vec3& axis) {
    if (!finite(b)) {
        throw std::invalid_argument("penumbral shadow basis must be finite");
    }
    // Written as a negated "within tolerance" test so that NaN is rejected too; a plain "greater
    // than" would let it pass.
    if (!(std::abs(squared_length(b) - 1.0) <= kUnitTolerance)) {
        throw std::invalid_argument("penumbral shadow basis must be unit length");
    }
    if (!(std::abs(dot(axis, b)) <= kUnitTolerance)) {
        throw std::invalid_argument("penumbral shadow basis must be axis-orthogonal");
    }
}

} // namespace

PenumbralShadowRow shadow_row_from_values(const ShadowRowValues& v) {
    return {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, v[6], v[7]};
}

PenumbralShadowBasisRow shadow_basis_row_from_values(const ShadowBasisRowValues& v) {
    PenumbralShadowBasisRow b;
    b.row = {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, v[6], v[7]};
    b.axis_projection = v[8];
    b.basis_u = {v[9], v[10], v[11]};
    b.basis_v = {v[12], v[13], v[14]};
    return b;
}

void validate_shadow_row(const PenumbralShadowRow& row) {
    if (!finite(row.plane_point)) {
        throw std::invalid_argument("penumbral shadow plane point must be finite");
    }
    if (!finite(row.axis)) {
        throw std::invalid_argument("penumbral shadow axis must be finite");
    }
    const double a2 = squared_length(row.axis);
    // Finite components can still overflow when squared, so the sum is checked as well.
    if (!std::isfinite(a2) || !(std::abs(a2 - 1.0) <= kUnitTolerance)) {
        throw std::invalid_argument("penumbral shadow axis must be unit length");
    }
    if (!std::isfinite(row.cone_radius_km) || !std::isfinite(row.cone_slope)) {
        throw std::invalid_argument("penumbral shadow cone terms must be finite");
    }
}

void validate_shadow_basis_row(const PenumbralShadowBasisRow& row) {
    // The axis must be known to be finite and of unit length before the basis vectors are tested
    // against it.
    validate_shadow_row(row.row);
    if (!std::isfinite(row.axis_projection)) {
        throw std::invalid_argument("penumbral shadow axis projection must be finite");
    }
    validate_basis_vector(row.basis_u, row.row.axis);
    validate_basis_vector(row.basis_v, row.row.axis);
    if (!(std::abs(dot(row.basis_u, row.basis_v)) <= kUnitTolerance)) {
        throw std::invalid_argument("penumbral shadow basis must be orthogonal");
    }
}

// Splits the offset from P into a part along the axis and a part across it. With P at the origin,
// A = (0, 0, 1), c0 = 3000 and c1 = 0.005, the site (1000, 0, 2000) has s = 2000 and r = 1000, so
// the clearance is 3000 + 10 - 1000 = 2010 km.
double penumbral_clearance(const Vec3& site, const PenumbralShadowRow& row) {
    const Vec3 d = site - row.plane_point;
    const double s = dot(d, row.axis);
    const double r = (d - s * row.axis).norm();
    return row.cone_radius_km + row.cone_slope * s - r;
}

PenumbralClearanceScanner::PenumbralClearanceScanner(std::vector<double> epochs,
                                                     std::vector<ShadowRowValues> rows)
    : epochs_(std::move(epochs)) {
    // Counted from the member, because the epochs parameter has already been moved from.
    const std::size_t n = epochs_.size();
    if (n < 3 || rows.size() != n) {
        throw std::invalid_argument(
            "penumbral clearance scanner requires at least three paired epochs and shadows");
    }
    // The loop below checks only the epoch after the current one, so the first is checked here.
    if (!std::isfinite(epochs_[0])) {
        throw std::invalid_argument("penumbral clearance epochs must be finite");
    }
    rows_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        rows_.push_back(shadow_row_from_values(rows[i]));
        validate_shadow_row(rows_.back());
        if (i + 1 < n) {
            if (!std::isfinite(epochs_[i + 1])) {
                throw std::invalid_argument("penumbral clearance epochs must be finite");
            }
            if (!(epochs_[i + 1] > epochs_[i])) {
                throw std::invalid_argument(
                    "penumbral clearance epochs must be strictly increasing");
            }
        }
    }
}

PenumbralClearanceScan PenumbralClearanceScanner::scan(const Vec3& site_xyz_km,
                                                       double witness_epoch,
                                                       const ShadowRowValues& witness_row) const {
    if (!finite(site_xyz_km)) {
        throw std::invalid_argument("penumbral clearance site must be finite");
    }
    if (!std::isfinite(witness_epoch)) {
        throw std::invalid_argument("penumbral clearance witness epoch must be finite");
    }
    // Both ends are allowed. The upper bound also guarantees that the lower_bound search below
    // finds an element, so its result can be dereferenced.
    if (!(epochs_.front() <= witness_epoch && witness_epoch <= epochs_.back())) {
        throw std::invalid_argument(
            "penumbral clearance witness epoch must lie inside the scanner interval");
    }
    const PenumbralShadowRow witness = shadow_row_from_values(witness_row);
    // Checked even when the witness epoch matches a sampled one and the row then goes unused.
    validate_shadow_row(witness);

    // The witness joins the samples, in epoch order, only when its epoch is not one of
    // the scanner's own; the samples are then walked with a window of three.
    const auto at = std::lower_bound(epochs_.begin(), epochs_.end(), witness_epoch);
    // For epochs 0, 10, 20 and a witness at 5, insert is 1 and m is 4: the walk takes row 0, the
    // witness, row 1, row 2.
    const std::size_t insert = static_cast<std::size_t>(at - epochs_.begin());
    const bool with_witness = *at != witness_epoch;
    const std::size_t m = epochs_.size() + (with_witness ? 1 : 0);

    PenumbralClearanceScan out;
    out.sampled_maximum = -std::numeric_limits<double>::infinity();
    double t[3] = {0, 0, 0};
    double k[3] = {0, 0, 0};
    for (std::size_t j = 0; j < m; ++j) {
        t[0] = t[1];
        k[0] = k[1];
        t[1] = t[2];
        k[1] = k[2];
        if (with_witness && j == insert) {
            t[2] = witness_epoch;
            k[2] = penumbral_clearance(site_xyz_km, witness);
        } else {
            // Samples after the witness sit one place later in the walk than in the stored series.
            const std::size_t i = (with_witness && j > insert) ? j - 1 : j;
            t[2] = epochs_[i];
            k[2] = penumbral_clearance(site_xyz_km, rows_[i]);
        }
        out.sampled_maximum = std::max(out.sampled_maximum, k[2]);
        // The first two windows still hold initial zeros, so testing starts at the third sample.
        // Ties count as peaks: clearances 1, 2, 2, 1 give two overlapping brackets.
        if (j >= 2 && k[0] <= k[1] && k[2] <= k[1]) {
            out.local_maximum_brackets.push_back({t[0], t[1], t[2]});
        }
    }
    return out;
}

} // namespace orrim::native
