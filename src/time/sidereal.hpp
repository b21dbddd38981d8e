// Earth rotation angle, Greenwich mean and apparent sidereal time.
// Pure functions of the date they are given (no time-scale
// conversion): every term, including those the standards define in TT, uses that date.
// Angles are in degrees.
#pragma once

namespace orrim::native {

// Earth rotation angle in [0, 360) for a UT1 Julian date:
// f = 0.779057273264 + 1.0027378119113546 (jd - 2451545), ERA = frac(f) * 360.
// (IERS Conventions 2010, eq. 5.15.)
double earth_rotation_angle(double jd_ut);

// Greenwich mean sidereal time in [0, 360): ERA plus the IAU 2006 polynomial
// (0.014506 + 4612.156534 T + 1.3915817 T^2 - 4.4e-7 T^3 - 2.9956e-5 T^4 - 3.68e-8 T^5)
// arcseconds, T in Julian centuries from J2000 of the same date.
// (Capitaine, Wallace & Chapront 2005; IERS Conventions 2010, eq. 5.32.)
double greenwich_mean_sidereal_time(double jd_ut);

// Greenwich apparent sidereal time in [0, 360): GMST plus the equation of the equinoxes,
// nutation_longitude_deg * cos(obliquity_deg), plus its complementary terms (the leading
// terms of the IERS 2003 series in Omega, F and D). Nutation and obliquity come from the
// caller, in degrees. (IERS Conventions 2010, eq. 5.30 and table 5.2e.)
double apparent_sidereal_time(double jd_ut, double nutation_longitude_deg, double obliquity_deg);

} // namespace orrim::native
