// Precession with frame bias, the nutation matrix, and the true equator and ecliptic of
// date, for code that needs the Earth's orientation without a host-supplied matrix.
#pragma once

#include "math/vec3.hpp"

namespace orrim::native {

// Frame bias and precession matrix PB at jd_tt (TT Julian date): takes ICRS vectors to
// the mean equator and equinox of date. For |T| <= 50 Julian centuries the IAU 2006
// Fukushima-Williams angles (Capitaine, Wallace & Chapront 2003, A&A 412, 567;
// Hilton et al. 2006, Celest. Mech. 94, 351); beyond, the long-term precession of
// Vondrak, Capitaine & Wallace (2011, A&A 534, A22) with the first-order frame bias.
Mat3 bias_precession_matrix(double jd_tt);

// Nutation matrix N = R1(-(epsA + deps)) R3(-dpsi) R1(epsA) at jd_tt, with epsA the
// IAU 2006 mean obliquity and (dpsi, deps) the nutation in radians: mean to true
// equator and equinox of date.
Mat3 nutation_matrix(double jd_tt, double dpsi, double deps);

// N PB v: an ICRS vector (any unit) on the true equator and equinox of date.
Vec3 true_equator_of_date(const Vec3& v, double jd_tt, double dpsi, double deps);

// Longitude in degrees, in (-180, 180], of an ICRS vector on the true ecliptic and
// equinox of date (true obliquity epsA + deps); a zero vector gives 0.
double true_ecliptic_longitude(const Vec3& v, double dpsi, double deps, double jd_tt);

} // namespace orrim::native
