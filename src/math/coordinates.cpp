/*
 * Converts single positions between Cartesian, spherical and geodetic form, and rotates directions
 * between the equator and the ecliptic. Angles enter and leave in degrees and are radians only
 * inside the functions. The named spherical conversions are thin wrappers over one shared formula
 * in each direction, so a change to to_spherical or radec_to_vec3 reaches both the equatorial and
 * the ecliptic callers.
 */
#include "math/coordinates.hpp"

#include <algorithm>
#include <cmath>

#include "math/angles.hpp"

namespace orrim::native {

namespace {

// Shared Cartesian-to-spherical step: latitude from asin(z / r) clamped, longitude from
// atan2 in degrees, (0, 0, 0) for the zero vector.
LonLatDist to_spherical(const Vec3& v, bool wrap) {
    const double r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Only an exactly zero length is caught here, unlike the 1e-15 threshold of the bulk version.
    if (r == 0.0) {
        return {};
    }
    const double lon = std::atan2(v.y, v.x) * kRadToDeg;
    const double lat = std::asin(std::clamp(v.z / r, -1.0, 1.0)) * kRadToDeg;
    return {wrap ? wrap_degrees_zero_at_full_turn(lon) : lon, lat, r};
}

} // namespace

Vec3 radec_to_vec3(double ra_deg, double dec_deg, double dist) {
    const double ra = ra_deg * kDegToRad;
    const double dec = dec_deg * kDegToRad;
    const double cd = std::cos(dec);
    return {dist * cd * std::cos(ra), dist * cd * std::sin(ra), dist * std::sin(dec)};
}

Vec3 lonlat_to_vec3(double lon_deg, double lat_deg, double dist) {
    return radec_to_vec3(lon_deg, lat_deg, dist);
}

LonLatDist vec3_to_radec(const Vec3& v) {
    return to_spherical(v, true);
}

LonLatDist vec3_to_lonlat(const Vec3& v) {
    return to_spherical(v, true);
}

LonLatDist vec3_to_lonlat_signed(const Vec3& v) {
    return to_spherical(v, false);
}

Vec3 geodetic_to_cartesian_wgs84(double lon_deg, double lat_deg, double elevation_m) {
    const double h_km = elevation_m / 1000.0;
    const double lon = lon_deg * kDegToRad;
    const double lat = lat_deg * kDegToRad;
    const double sin_lat = std::sin(lat);
    const double cos_lat = std::cos(lat);
    // Distance along the ellipsoid normal from the surface to the polar axis: 6378.137 km at the
    // equator, larger towards the poles. The z component scales it by 1 - e^2, giving about
    // 6356.752 km at a pole with zero elevation.
    const double n =
        kWgs84EquatorialRadiusKm / std::sqrt(1.0 - kWgs84EccentricitySquared * sin_lat * sin_lat);
    return {(n + h_km) * cos_lat * std::cos(lon), (n + h_km) * cos_lat * std::sin(lon),
            (n * kWgs84OneMinusEccentricitySquared + h_km) * sin_lat};
}

LonLat ecliptic_to_equatorial(double lon_deg, double lat_deg, double obliquity_deg) {
    const double l = lon_deg * kDegToRad;
    const double b = lat_deg * kDegToRad;
    const double eps = obliquity_deg * kDegToRad;
    const double ce = std::cos(eps), se = std::sin(eps), sl = std::sin(l);
    const double sin_dec = std::sin(b) * ce + std::cos(b) * se * sl;
    const double dec = std::asin(std::clamp(sin_dec, -1.0, 1.0));
    // Both atan2 arguments are the rotated components divided by cos(b), which is positive between
    // the poles, so the quadrant is preserved. Longitude 90, latitude 0 and obliquity 23.44 give
    // right ascension 90 and declination 23.44.
    const double ra = std::atan2(sl * ce - std::tan(b) * se, std::cos(l));
    return {wrap_degrees_zero_at_full_turn(ra * kRadToDeg), dec * kRadToDeg};
}

LonLat equatorial_to_ecliptic(double ra_deg, double dec_deg, double obliquity_deg) {
    const double ra = ra_deg * kDegToRad;
    const double dec = dec_deg * kDegToRad;
    const double eps = obliquity_deg * kDegToRad;
    const double ce = std::cos(eps), se = std::sin(eps), sa = std::sin(ra);
    // The inverse rotation: the same formulas as ecliptic_to_equatorial with the sign of the sine
    // of the obliquity reversed.
    const double sin_lat = std::sin(dec) * ce - std::cos(dec) * se * sa;
    const double lat = std::asin(std::clamp(sin_lat, -1.0, 1.0));
    const double lon = std::atan2(sa * ce + std::tan(dec) * se, std::cos(ra));
    return {wrap_degrees_zero_at_full_turn(lon * kRadToDeg), lat * kRadToDeg};
}

double angular_separation_deg(const Vec3& p, const Vec3& q) {
    const double d = p.norm() * q.norm();
    // A zero vector has no direction, so the separation is reported as 0 instead of dividing by
    // zero.
    if (d == 0.0) {
        return 0.0;
    }
    // Rounding can take the cosine of parallel vectors slightly above 1, where acos returns NaN;
    // the clamp yields 0 instead.
    return std::acos(std::clamp(dot(p, q) / d, -1.0, 1.0)) * kRadToDeg;
}

} // namespace orrim::native
