// Limb-profile utilities on sky-plane points (x east, y north, km): position-angle
// binning, the outermost point per bin, ordering by bin and radius, the convex hull and
// the reach of a ray from the disc centre to the hull.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrim::native::lola {

struct Point2D {
    double x = 0.0;
    double y = 0.0;
};

// Outermost point per bin; the three lists are index-aligned, one entry per bin.
struct MaxPerBin {
    std::vector<std::int32_t> bins;
    std::vector<double> radii_km;
    std::vector<std::uint64_t> point_indices;
};

// Throws std::invalid_argument when the bin and radius lists differ in length.
void require_bins_match_radii(std::size_t bin_count, std::size_t radius_count);

std::vector<std::int32_t> bin_by_position_angle(const std::vector<double>& pa_deg,
                                                double target_pa_deg, double bin_width_deg);

MaxPerBin select_max_radius_per_bin(const std::vector<std::int32_t>& bin_indices,
                                    const std::vector<double>& radius_km);

std::vector<std::uint64_t> lexsort_by_bin_and_radius(const std::vector<std::int32_t>& bin_indices,
                                                     const std::vector<double>& radius_km);

std::vector<Point2D> convex_hull_2d(const std::vector<Point2D>& points);

double ray_hull_intersection(const std::vector<Point2D>& hull, double position_angle_deg,
                             double fallback_radius_km);

} // namespace orrim::native::lola
