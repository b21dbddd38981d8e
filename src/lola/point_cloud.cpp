#include "lola/point_cloud.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "math/angles.hpp"

namespace orrim::native::lola {

namespace {

// Position angle (degrees, [0, 360)) of the sky-plane offset (east, north), measured
// from north through east.
double position_angle_deg(double east, double north) {
    double pa = std::atan2(east, north) * kRadToDeg;
    if (pa < 0.0) {
        pa += 360.0;
    }
    return pa;
}

// Angular distance (degrees) of a position angle from a centre, folded into [0, 180]
// for centres in [0, 360).
double pa_offset_deg(double pa, double centre) {
    double delta = std::abs(pa - centre);
    if (delta > 180.0) {
        delta = 360.0 - delta;
    }
    return delta;
}

bool finite_vec(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Checks the observer direction and sky basis (finite, nonzero, orthonormal to 1e-12)
// and the observer distance (positive or +infinity).
void validate_sky_geometry(const Vec3& observer_dir, const Vec3& sky_east, const Vec3& sky_north,
                           double distance_km, std::string_view name) {
    const std::string prefix(name);
    if (!finite_vec(observer_dir) || !finite_vec(sky_east) || !finite_vec(sky_north)) {
        throw std::invalid_argument(prefix + ": sky-basis vectors must be finite");
    }
    const double nd = observer_dir.norm();
    const double ne = sky_east.norm();
    const double nn = sky_north.norm();
    if (nd == 0.0 || ne == 0.0 || nn == 0.0) {
        throw std::invalid_argument(prefix + ": sky-basis vectors must be nonzero");
    }
    constexpr double tol = 1e-12;
    const bool unit_lengths =
        std::abs(nd - 1.0) <= tol && std::abs(ne - 1.0) <= tol && std::abs(nn - 1.0) <= tol;
    const bool orthogonal = std::abs(dot(observer_dir, sky_east)) <= tol &&
                            std::abs(dot(observer_dir, sky_north)) <= tol &&
                            std::abs(dot(sky_east, sky_north)) <= tol;
    if (!unit_lengths || !orthogonal) {
        throw std::invalid_argument(prefix + ": sky-basis vectors must be orthonormal");
    }
    if (std::isnan(distance_km) || distance_km <= 0.0) {
        throw std::invalid_argument(prefix + ": observer distance must be positive or infinity");
    }
}

} // namespace

/*
 * Perspective-equivalent radius of a point seen from a finite distance.
 *
 * Given:  rho           projected (sky-plane) radius of the point, km, finite, >= 0
 *         z             depth of the point towards the observer, km, finite
 *         distance_km   observer distance from the centre, km, > 0 or +infinity
 * Returns rho for an infinite distance (orthographic), otherwise
 * rho*D / hypot(D - z, rho) = D sin(angle between the line of sight to the centre and
 * to the point), so the limb point lands where the observer sees it. When D - z, the
 * hypotenuse or rho*D overflows, the same ratio is formed after scaling rho, D and |z|
 * by their maximum.
 */
double perspective_equivalent_radius(double rho, double z, double distance_km,
                                     std::string_view name) {
    if (!std::isfinite(rho) || rho < 0.0 || !std::isfinite(z)) {
        throw std::invalid_argument(std::string(name) +
                                    ": projected point coordinates must be finite");
    }
    const double D = distance_km;
    if (std::isinf(D)) {
        return rho;
    }
    if (z >= D) {
        throw std::invalid_argument(std::string(name) + ": point reaches or passes the observer");
    }
    const double dz = D - z;
    const double hyp = std::hypot(dz, rho);
    const double num = rho * D;
    double result = 0.0;
    if (std::isfinite(dz) && std::isfinite(hyp) && std::isfinite(num)) {
        result = num / hyp;
    } else {
        const double m = std::max({std::abs(z), D, rho});
        const double g = z < 0.0 ? D / m + (-z) / m : (D - z) / m;
        const double rm = rho / m;
        result = rm / std::hypot(g, rm) * D;
    }
    if (!std::isfinite(result)) {
        throw std::domain_error(std::string(name) +
                                ": perspective-equivalent radius is non-finite");
    }
    return result;
}

LolaPointCloud::LolaPointCloud(std::vector<double> x, std::vector<double> y, std::vector<double> z)
    : x_(std::move(x)), y_(std::move(y)), z_(std::move(z)) {
    if (x_.size() != y_.size() || x_.size() != z_.size()) {
        throw std::invalid_argument("LolaPointCloud: coordinate vectors must have the same size");
    }
}

// New cloud of the points for which keep(p) holds, in input order.
template <class Keep> LolaPointCloud LolaPointCloud::select(Keep keep) const {
    LolaPointCloud out;
    const std::size_t n = size();
    out.x_.reserve(n);
    out.y_.reserve(n);
    out.z_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 p{x_[i], y_[i], z_[i]};
        if (keep(p)) {
            out.x_.push_back(p.x);
            out.y_.push_back(p.y);
            out.z_.push_back(p.z);
        }
    }
    return out;
}

/*
 * Points on the observer's hemisphere: p . observer_dir > 0 (a point exactly on the
 * limb plane is dropped).
 */
LolaPointCloud LolaPointCloud::filter_by_visibility(const Vec3& observer_dir) const {
    return select([&](const Vec3& p) { return dot(p, observer_dir) > 0.0; });
}

/*
 * Points whose position angle atan2(p.east, p.north) lies within half_width_deg of
 * center_pa_deg (circular distance); points at the sky-plane origin (both components
 * below 1e-15 km in magnitude) have no position angle and are dropped.
 */
LolaPointCloud LolaPointCloud::filter_by_position_angle(const Vec3& sky_east, const Vec3& sky_north,
                                                        double center_pa_deg,
                                                        double half_width_deg) const {
    return select([&](const Vec3& p) {
        const double e = dot(p, sky_east);
        const double n = dot(p, sky_north);
        if (std::abs(e) < 1e-15 && std::abs(n) < 1e-15) {
            return false;
        }
        return half_width_deg >= pa_offset_deg(position_angle_deg(e, n), center_pa_deg);
    });
}

/*
 * Points whose projected radius hypot(p.east, p.north) is at least min_radius_km.
 */
LolaPointCloud LolaPointCloud::filter_by_radius(const Vec3& sky_east, const Vec3& sky_north,
                                                double min_radius_km) const {
    return select([&](const Vec3& p) {
        return std::hypot(dot(p, sky_east), dot(p, sky_north)) >= min_radius_km;
    });
}

/*
 * The visibility, radius and position-angle filters in one pass: drop p when
 * p . observer_dir <= 0, or when its projected radius is below min_radius_km or below
 * 1e-15 km, or when its position angle lies outside the window.
 */
LolaPointCloud LolaPointCloud::filter_combined(const Vec3& observer_dir, const Vec3& sky_east,
                                               const Vec3& sky_north, double center_pa_deg,
                                               double half_width_deg, double min_radius_km) const {
    return select([&](const Vec3& p) {
        if (dot(p, observer_dir) <= 0.0) {
            return false;
        }
        const double e = dot(p, sky_east);
        const double n = dot(p, sky_north);
        const double rho = std::hypot(e, n);
        if (rho < min_radius_km || rho < 1e-15) {
            return false;
        }
        return half_width_deg >= pa_offset_deg(position_angle_deg(e, n), center_pa_deg);
    });
}

/*
 * Spherical coordinates of every point: r = sqrt(x^2 + y^2 + z^2), longitude
 * atan2(y, x) in (-180, 180] degrees and latitude asin(z/r) (argument clamped to
 * [-1, 1]); points within 1e-15 km of the origin get longitude and latitude 0.
 */
SphericalCoords LolaPointCloud::to_spherical() const {
    const std::size_t n = size();
    SphericalCoords out;
    out.lon_deg.resize(n);
    out.lat_deg.resize(n);
    out.radius_km.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = x_[i];
        const double y = y_[i];
        const double z = z_[i];
        const double r = std::sqrt(x * x + y * y + z * z);
        out.radius_km[i] = r;
        if (r < 1e-15) {
            out.lon_deg[i] = 0.0;
            out.lat_deg[i] = 0.0;
        } else {
            out.lon_deg[i] = std::atan2(y, x) * kRadToDeg;
            out.lat_deg[i] = std::asin(std::clamp(z / r, -1.0, 1.0)) * kRadToDeg;
        }
    }
    return out;
}

/*
 * Sky-plane projection of every point.
 *
 * Given:  observer_dir, sky_east, sky_north   orthonormal basis (unit vectors; the
 *                                             direction to the observer and the sky
 *                                             plane's east and north)
 *         observer_distance_km                > 0, or +infinity for orthographic
 * Returns east = p.sky_east, north = p.sky_north (km), the perspective-equivalent
 * radius of hypot(east, north) at depth p.observer_dir, and the position angle
 * atan2(east, north) in [0, 360) degrees.
 */
SkyPlaneProjection LolaPointCloud::project_to_sky_plane(const Vec3& observer_dir,
                                                        const Vec3& sky_east, const Vec3& sky_north,
                                                        double observer_distance_km) const {
    constexpr std::string_view name = "project_to_sky_plane";
    validate_sky_geometry(observer_dir, sky_east, sky_north, observer_distance_km, name);
    const std::size_t n = size();
    SkyPlaneProjection out;
    out.east_km.resize(n);
    out.north_km.resize(n);
    out.radius_km.resize(n);
    out.pa_deg.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 p{x_[i], y_[i], z_[i]};
        const double e = dot(p, sky_east);
        const double nn = dot(p, sky_north);
        out.east_km[i] = e;
        out.north_km[i] = nn;
        out.radius_km[i] = perspective_equivalent_radius(std::hypot(e, nn), dot(p, observer_dir),
                                                         observer_distance_km, name);
        out.pa_deg[i] = position_angle_deg(e, nn);
    }
    return out;
}

namespace {

// The bins of an unwrapped PA interval [L, U) of width w each: M = (U - L)/w bins (Mq as
// a double), and L reduced into [0, 360).
struct PaBinning {
    double L;
    double U;
    double w;
    double Mq;
    std::uint64_t M;
    double Lp;
};

PaBinning pa_binning(double L, double U, double w, const std::string& prefix) {
    if (!std::isfinite(L) || !std::isfinite(U) || !std::isfinite(w)) {
        throw std::invalid_argument(prefix + ": PA bounds and bin width must be finite");
    }
    const double W = U - L;
    if (!(W > 0.0 && W <= 360.0)) {
        throw std::invalid_argument(prefix + ": unwrapped PA interval must have width in (0, 360]");
    }
    if (!(w > 0.0 && w <= W)) {
        throw std::invalid_argument(
            prefix + ": bin width must be positive and no wider than the PA interval");
    }
    const double q = W / w;
    const double Mq = std::round(q);
    if (!std::isfinite(q) || Mq < 1.0 || std::abs(q - Mq) > 1e-10 ||
        Mq > static_cast<double>(kMaxPaBins)) {
        throw std::invalid_argument(prefix + ": PA interval must contain an integer number of "
                                             "bins no greater than 262144");
    }
    return {L, U, w, Mq, static_cast<std::uint64_t>(Mq), fmod_reduce_degrees(L)};
}

// Optional raw radial shell [min, max] (km) for |p|.
struct RadialShell {
    bool on = false;
    double min = 0.0;
    double max = 0.0;
};

RadialShell radial_shell(std::optional<double> min_km, std::optional<double> max_km,
                         const std::string& prefix) {
    if (min_km.has_value() != max_km.has_value()) {
        throw std::invalid_argument(prefix +
                                    ": raw radial shell requires both minimum and maximum bounds");
    }
    RadialShell shell;
    if (min_km.has_value()) {
        shell = {true, *min_km, *max_km};
        if (!std::isfinite(shell.min) || !std::isfinite(shell.max) || shell.min < 0.0 ||
            shell.min > shell.max) {
            throw std::invalid_argument(
                prefix + ": raw radial shell must be finite, nonnegative, and ordered");
        }
    }
    return shell;
}

// Bin of the sky-plane offset (e, nn) (nonzero): its position angle unwrapped into
// [L, L + 360); false when it falls outside [L, U) or past the last bin.
bool pa_bin(const PaBinning& g, double e, double nn, double& bin) {
    const double P = fmod_reduce_degrees(std::atan2(e, nn) * kRadToDeg);
    double u = P - g.Lp;
    if (u < 0.0) {
        u += 360.0;
    }
    u += g.L;
    if (!(u >= g.L && u < g.U)) {
        return false;
    }
    bin = std::floor((u - g.L) / g.w);
    return bin < g.Mq;
}

// The occupied bins in increasing order with their centres, radii and point indices.
SkyPlanePaBinMaxima
sorted_bin_maxima(const std::unordered_map<std::uint64_t, std::pair<double, std::uint64_t>>& best,
                  const PaBinning& g, std::uint64_t admitted) {
    std::vector<std::uint64_t> bins;
    bins.reserve(best.size());
    for (const auto& entry : best) {
        bins.push_back(entry.first);
    }
    std::sort(bins.begin(), bins.end());
    SkyPlanePaBinMaxima out;
    out.bin_indices = bins;
    out.bin_centers_unwrapped_deg.reserve(bins.size());
    out.radii_km.reserve(bins.size());
    out.point_indices.reserve(bins.size());
    for (const std::uint64_t bin : bins) {
        const auto& entry = best.at(bin);
        out.bin_centers_unwrapped_deg.push_back((static_cast<double>(bin) + 0.5) * g.w + g.L);
        out.radii_km.push_back(entry.first);
        out.point_indices.push_back(entry.second);
    }
    out.bin_count = g.M;
    out.admitted_source_point_count = admitted;
    return out;
}

} // namespace

/*
 * Outermost point per position-angle bin over an unwrapped PA interval.
 *
 * Given:  observer_dir, sky_east, sky_north, observer_distance_km   as for the
 *                                  sky-plane projection
 *         pa_lower_unwrapped_deg L, pa_upper_unwrapped_deg U   interval [L, U),
 *                                  0 < U - L <= 360, may extend past 360
 *         bin_width_deg w          (U - L)/w must be an integer M in [1, 262144]
 *         raw_radius_min/max_km    optional shell [min, max] for |p|; a point
 *                                  outside it is an error (not skipped)
 * Each point with nonzero projected radius has its position angle unwrapped into
 * [L, L + 360); points in [L, U) fall into bin floor((u - L)/w) and are admitted; the
 * bin keeps the largest perspective-equivalent radius (earliest point on ties).
 * Returns the occupied bins in increasing order with their centres (b + 0.5) w + L,
 * radii and point indices, the bin count M and the number of admitted points.
 */
SkyPlanePaBinMaxima LolaPointCloud::project_max_radius_per_pa_bin(
    const Vec3& observer_dir, const Vec3& sky_east, const Vec3& sky_north,
    double pa_lower_unwrapped_deg, double pa_upper_unwrapped_deg, double bin_width_deg,
    double observer_distance_km, std::optional<double> raw_radius_min_km,
    std::optional<double> raw_radius_max_km) const {
    constexpr std::string_view name = "project_max_radius_per_pa_bin";
    const std::string prefix(name);
    validate_sky_geometry(observer_dir, sky_east, sky_north, observer_distance_km, name);
    const PaBinning g =
        pa_binning(pa_lower_unwrapped_deg, pa_upper_unwrapped_deg, bin_width_deg, prefix);
    const RadialShell shell = radial_shell(raw_radius_min_km, raw_radius_max_km, prefix);

    const std::size_t n = size();
    std::unordered_map<std::uint64_t, std::pair<double, std::uint64_t>> best;
    best.reserve(std::max<std::size_t>(1, std::min<std::size_t>(n, g.M)));
    std::uint64_t admitted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 p{x_[i], y_[i], z_[i]};
        if (!finite_vec(p)) {
            throw std::invalid_argument(prefix + ": point coordinates must be finite");
        }
        if (shell.on) {
            const double r = std::hypot(std::hypot(p.x, p.y), p.z);
            if (!(r >= shell.min && r <= shell.max)) {
                throw std::domain_error(prefix +
                                        ": point lies outside the admitted raw radial shell");
            }
        }
        const double e = dot(p, sky_east);
        const double nn = dot(p, sky_north);
        const double rho = std::hypot(e, nn);
        double b = 0.0;
        if (rho == 0.0 || !pa_bin(g, e, nn, b)) {
            continue;
        }
        const double R =
            perspective_equivalent_radius(rho, dot(p, observer_dir), observer_distance_km, name);
        ++admitted;
        const std::uint64_t bin = static_cast<std::uint64_t>(b);
        const auto [it, inserted] = best.try_emplace(bin, R, i);
        if (!inserted && R > it->second.first) {
            it->second = {R, i};
        }
    }
    return sorted_bin_maxima(best, g, admitted);
}

} // namespace orrim::native::lola
