// Conversions between Cartesian vectors and spherical, equatorial, ecliptic and geodetic
// coordinates, and the angle between two directions. Angles are degrees at this surface.
#pragma once

#include "math/vec3.hpp"

namespace orrim::native {

// Spherical position: longitude-like angle, latitude-like angle (degrees) and distance
// (the unit of the vector it came from).
struct LonLatDist {
    double lon_deg = 0.0;
    double lat_deg = 0.0;
    double dist = 0.0;
};

// A pair of spherical angles in degrees (right ascension and declination, or ecliptic
// longitude and latitude).
struct LonLat {
    double lon_deg = 0.0;
    double lat_deg = 0.0;
};

// Cartesian vector from right ascension and declination (degrees) at distance dist:
// (dist cos(dec) cos(ra), dist cos(dec) sin(ra), dist sin(dec)).
Vec3 radec_to_vec3(double ra_deg, double dec_deg, double dist = 1.0);

// Same formula for ecliptic (or any) longitude and latitude.
Vec3 lonlat_to_vec3(double lon_deg, double lat_deg, double dist = 1.0);

// Right ascension in [0, 360), declination in [-90, 90] and length of v; the zero vector
// gives (0, 0, 0). Latitude is asin(z / r) with the ratio clamped to [-1, 1].
LonLatDist vec3_to_radec(const Vec3& v);

// Same as vec3_to_radec, read as longitude and latitude.
LonLatDist vec3_to_lonlat(const Vec3& v);

// As vec3_to_lonlat but with the longitude left in atan2's range [-180, 180].
LonLatDist vec3_to_lonlat_signed(const Vec3& v);

// Geocentric Cartesian position (km) of a point on the WGS-84 ellipsoid from geodetic
// longitude and latitude (degrees) and height above the ellipsoid (metres):
// N = a / sqrt(1 - e^2 sin^2(lat)), x = (N + h) cos(lat) cos(lon), y = (N + h) cos(lat)
// sin(lon), z = (N (1 - e^2) + h) sin(lat), with a = 6378.137 km and
// e^2 = 0.0066943799901413165 (NIMA TR8350.2).
Vec3 geodetic_to_cartesian_wgs84(double lon_deg, double lat_deg, double elevation_m = 0.0);

// Ecliptic longitude/latitude to right ascension/declination for obliquity eps (degrees):
// sin(dec) = sin(b) cos(eps) + cos(b) sin(eps) sin(l) (clamped),
// ra = atan2(sin(l) cos(eps) - tan(b) sin(eps), cos(l)) in [0, 360).
// Result: lon_deg = right ascension, lat_deg = declination. (Meeus, Astronomical
// Algorithms, 13.3-13.4.)
LonLat ecliptic_to_equatorial(double lon_deg, double lat_deg, double obliquity_deg);

// Right ascension/declination to ecliptic longitude/latitude for obliquity eps (degrees):
// sin(b) = sin(dec) cos(eps) - cos(dec) sin(eps) sin(ra) (clamped),
// l = atan2(sin(ra) cos(eps) + tan(dec) sin(eps), cos(ra)) in [0, 360). (Meeus 13.1-13.2.)
LonLat equatorial_to_ecliptic(double ra_deg, double dec_deg, double obliquity_deg);

// Angle between two directions in degrees, acos(p.q / (|p| |q|)) with the cosine clamped
// to [-1, 1]; 0 when either vector has zero length.
double angular_separation_deg(const Vec3& p, const Vec3& q);

} // namespace orrim::native
