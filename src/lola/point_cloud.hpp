// Laser-altimetry point clouds of the lunar surface: selenocentric Cartesian points in
// kilometres, with visibility, position-angle and radius filters, the spherical
// conversion and the projection onto an observer's sky plane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "math/vec3.hpp"

namespace orrim::native::lola {

// Per-point selenocentric longitude (-180, 180], latitude and radius.
struct SphericalCoords {
    std::vector<double> lon_deg;
    std::vector<double> lat_deg;
    std::vector<double> radius_km;
};

// Per-point sky-plane coordinates, perspective-equivalent radius and position angle.
struct SkyPlaneProjection {
    std::vector<double> east_km;
    std::vector<double> north_km;
    std::vector<double> radius_km;
    std::vector<double> pa_deg;
};

// Outermost point of every occupied position-angle bin, bins in increasing order.
struct SkyPlanePaBinMaxima {
    std::vector<std::uint64_t> bin_indices;
    std::vector<double> bin_centers_unwrapped_deg;
    std::vector<double> radii_km;
    std::vector<std::uint64_t> point_indices;
    std::uint64_t bin_count = 0;
    std::uint64_t admitted_source_point_count = 0;
};

// Largest number of position-angle bins accepted by the per-bin maxima.
inline constexpr std::uint64_t kMaxPaBins = 262144;

// Radius of the point at projected radius rho and depth z (towards the observer) as
// seen from distance D, expressed on the sky plane through the centre: rho for an
// infinite D, otherwise D times the sine of the angle between the line of sight and the
// point. `name` prefixes the messages.
double perspective_equivalent_radius(double rho, double z, double distance_km,
                                     std::string_view name);

class LolaPointCloud {
  public:
    LolaPointCloud() = default;
    // Throws std::invalid_argument when the three lengths differ.
    LolaPointCloud(std::vector<double> x, std::vector<double> y, std::vector<double> z);

    std::size_t size() const { return x_.size(); }
    const std::vector<double>& x() const { return x_; }
    const std::vector<double>& y() const { return y_; }
    const std::vector<double>& z() const { return z_; }

    LolaPointCloud filter_by_visibility(const Vec3& observer_dir) const;
    LolaPointCloud filter_by_position_angle(const Vec3& sky_east, const Vec3& sky_north,
                                            double center_pa_deg, double half_width_deg) const;
    LolaPointCloud filter_by_radius(const Vec3& sky_east, const Vec3& sky_north,
                                    double min_radius_km) const;
    LolaPointCloud filter_combined(const Vec3& observer_dir, const Vec3& sky_east,
                                   const Vec3& sky_north, double center_pa_deg,
                                   double half_width_deg, double min_radius_km) const;

    SphericalCoords to_spherical() const;

    SkyPlaneProjection project_to_sky_plane(const Vec3& observer_dir, const Vec3& sky_east,
                                            const Vec3& sky_north,
                                            double observer_distance_km) const;

    SkyPlanePaBinMaxima project_max_radius_per_pa_bin(
        const Vec3& observer_dir, const Vec3& sky_east, const Vec3& sky_north,
        double pa_lower_unwrapped_deg, double pa_upper_unwrapped_deg, double bin_width_deg,
        double observer_distance_km, std::optional<double> raw_radius_min_km,
        std::optional<double> raw_radius_max_km) const;

  private:
    template <class Keep> LolaPointCloud select(Keep keep) const;

    std::vector<double> x_;
    std::vector<double> y_;
    std::vector<double> z_;
};

} // namespace orrim::native::lola
