// Local angles of a chart from the right ascension of the Midheaven (ARMC): the
// Midheaven, the Ascendant, the Vertex and the East Point, and the combined reduction
// from UT/TT Julian dates and a geographic site. All angles are degrees.
#pragma once

namespace orrim::native {

// Folded distance of two longitudes a and b (degrees): |a - b| wrapped into [0, 360),
// then 360 - d when d exceeds 180. Result in [0, 180].
double arc_distance(double a, double b);

// Right ascension of the ecliptic point of longitude lon (zero latitude), degrees in
// [0, 360): atan2(sin lon * cos eps, cos lon).
double ecliptic_right_ascension(double lon, double obliquity);

// Midheaven: ecliptic longitude culminating at right ascension armc.
//   armc       right ascension of the Midheaven, degrees
//   obliquity  obliquity of the ecliptic, degrees
// Returns the MC longitude in [0, 360): atan2(sin ARMC, cos ARMC * cos eps).
double mc_from_armc(double armc, double obliquity);

// Ascendant: the ecliptic point rising on the eastern horizon.
//   armc, obliquity  degrees; lat  geographic latitude, degrees (north positive)
// Of the two ecliptic points on the horizon, atan2(-cos ARMC, sin ARMC cos eps +
// tan lat sin eps) and its opposite, the one whose right ascension is nearer to
// ARMC + 90 (the eastern half of the sky) is returned, in [0, 360); a tie keeps the first.
// Formula: Meeus, Astronomical Algorithms, 2nd ed., ch. 14.
double asc_from_armc(double armc, double obliquity, double lat);

// Vertex: the western intersection of the prime vertical with the ecliptic.
//   armc, obliquity, lat  degrees
// Candidates atan2(-cos ARMC, sin ARMC cos eps - cot lat sin eps) and its opposite; the
// one whose right ascension is nearer to ARMC - 90 wins (a tie keeps the first). On the
// equator (|sin lat| < 1e-9) the result is 0. Result in [0, 360).
double vertex_from_armc(double armc, double obliquity, double lat);

// East Point (equatorial Ascendant): the ecliptic point whose right ascension is
// A = ARMC + 90.
//   armc, obliquity  degrees
// Returns atan2(sin A, cos eps * cos A) in [0, 360).
double east_point_from_armc(double armc, double obliquity);

// All local angles of a site at one instant.
struct LocalAngles {
    double armc = 0.0;               // apparent local sidereal angle, degrees
    double obliquity = 0.0;          // true obliquity of date, degrees
    double nutation_longitude = 0.0; // nutation in longitude, degrees
    double mc = 0.0;
    double asc = 0.0;
    double vertex = 0.0;
    double east_point = 0.0;
};

// Local angles from a UT and a TT Julian date and a geographic site.
//   jd_ut  Julian date UT1 (sidereal time); jd_tt  Julian date TT (nutation, obliquity)
//   lat, lon  geographic latitude (north positive) and longitude (east positive), degrees
// True obliquity = IAU 2006 mean obliquity + IAU 2000A nutation in obliquity; ARMC = the
// apparent sidereal time (IAU 2006 GMST + equation of the equinoxes with its
// complementary terms) + lon. Needs the registered nutation tables (std::runtime_error
// otherwise). Sources: IERS Conventions (2010), ch. 5.
LocalAngles reduce_local_angles(double jd_ut, double jd_tt, double lat, double lon);

} // namespace orrim::native
