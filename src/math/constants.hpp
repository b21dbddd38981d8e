// Physical and time constants shared by every subsystem, each with its unit. The values
// are the exact doubles every computation of the module has always used.
#pragma once

namespace orrim::native {

// pi and 2 pi (radians).
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

// Degrees to radians and back.
inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;

// Arc seconds per radian, and radians per arc second / per micro arc second.
inline constexpr double kArcsecPerRad = 206264.80624709636;
inline constexpr double kArcsecToRad = 4.84813681109536e-6;
inline constexpr double kMicroArcsecToRad = 4.84813681109536e-12;

// Julian date of the J2000.0 epoch (2000 January 1, 12h TT/TDB), days.
inline constexpr double kJ2000 = 2451545.0;
// Days per Julian century.
inline constexpr double kDaysPerJulianCentury = 36525.0;
// Seconds per day (SI seconds of a TT/TDB day).
inline constexpr double kSecondsPerDay = 86400.0;

// Astronomical unit, km (IAU 2012 Resolution B2).
inline constexpr double kAuKm = 149597870.7;
// Speed of light, km/s, and km/day: the exact decimal product 299792.458 x 86400 (the
// double product of the two constants is one ulp away, so it is not formed).
inline constexpr double kLightKmPerSecond = 299792.458;
inline constexpr double kLightKmPerDay = 25902068371.2;
// Days of light travel per astronomical unit: 149597870.7 km / 299792.458 km/s / 86400 s.
inline constexpr double kLightTimeDaysPerAu = 0.005775518331436996;

// WGS-84 ellipsoid (NIMA TR8350.2): equatorial radius a (km) and flattening f; the first
// eccentricity squared e^2 = f (2 - f) and 1 - e^2; the squared equatorial and polar
// radii a^2 and b^2 = a^2 (1 - e^2) (km^2). The derived values are checked against the
// doubles the module has always used.
inline constexpr double kWgs84EquatorialRadiusKm = 6378.137;
inline constexpr double kWgs84Flattening = 1.0 / 298.257223563;
inline constexpr double kWgs84EccentricitySquared = kWgs84Flattening * (2.0 - kWgs84Flattening);
inline constexpr double kWgs84OneMinusEccentricitySquared = 1.0 - kWgs84EccentricitySquared;
inline constexpr double kWgs84EquatorialRadiusSquaredKm2 =
    kWgs84EquatorialRadiusKm * kWgs84EquatorialRadiusKm;
inline constexpr double kWgs84PolarRadiusSquaredKm2 =
    kWgs84EquatorialRadiusSquaredKm2 * kWgs84OneMinusEccentricitySquared;
static_assert(kWgs84EccentricitySquared == 0.0066943799901413165);
static_assert(kWgs84OneMinusEccentricitySquared == 0.9933056200098587);
static_assert(kWgs84EquatorialRadiusSquaredKm2 == 40680631.59076899);
static_assert(kWgs84PolarRadiusSquaredKm2 == 40408299.98466144);

// ICRS to mean J2000 frame-bias offsets (radians), stored as the magnitudes of
// dalpha0 = -0.0146", xi0 = -0.016617", eta0 = -0.0068192" (IERS Conventions 2003).
inline constexpr double kFrameBiasDAlpha = 7.078279744199226e-8;
inline constexpr double kFrameBiasXi = 8.056148938997159e-8;
inline constexpr double kFrameBiasEta = 3.3060414542221477e-8;

// TDB seconds past J2000 to a TDB Julian date (et / 86400 + 2451545), and back
// ((jd - 2451545) * 86400).
inline constexpr double seconds_past_j2000_to_jd(double seconds) {
    return seconds / kSecondsPerDay + kJ2000;
}
inline constexpr double jd_to_seconds_past_j2000(double jd) {
    return (jd - kJ2000) * kSecondsPerDay;
}

} // namespace orrim::native
