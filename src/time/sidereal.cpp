#include "time/sidereal.hpp"

#include <cmath>

#include "math/angles.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

namespace {

// Turns since the J2000 Earth rotation angle origin (Earth rotation phase).
double rotation_turns(double jd) {
    return 0.779057273264 + 1.0027378119113546 * (jd - kJ2000);
}

// Fraction of a turn in degrees. The fraction is below 1 except for a tiny negative f,
// where it rounds to exactly 1; that is the start of the turn.
double turn_fraction_degrees(double f) {
    const double deg = (f - std::floor(f)) * 360.0;
    return deg >= 360.0 ? 0.0 : deg;
}

} // namespace

double earth_rotation_angle(double jd_ut) {
    return turn_fraction_degrees(rotation_turns(jd_ut));
}

double greenwich_mean_sidereal_time(double jd_ut) {
    const double f = rotation_turns(jd_ut);
    const double t = (jd_ut - kJ2000) / kDaysPerJulianCentury;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    const double t5 = t4 * t;
    const double p = (0.014506 + 4612.156534 * t + 1.3915817 * t2 - 4.4e-7 * t3 - 2.9956e-5 * t4 -
                      3.68e-8 * t5) /
                     3600.0;
    return wrap_degrees_zero_at_full_turn(p + (f - std::floor(f)) * 360.0);
}

double apparent_sidereal_time(double jd_ut, double nutation_longitude_deg, double obliquity_deg) {
    const double gmst = greenwich_mean_sidereal_time(jd_ut);
    const double t = (jd_ut - kJ2000) / kDaysPerJulianCentury;
    const double t2 = t * t;
    const double t3 = t2 * t;
    // Fundamental arguments: mean longitude of the Moon's node, the Moon's argument of
    // latitude and the mean elongation of the Moon from the Sun.
    const double om = floor_reduce_radians(
        (450160.398036 - 6962890.5431 * t + 7.4722 * t2 + 0.007702 * t3) * kArcsecToRad);
    const double fa = floor_reduce_radians((335779.526232 + 1739527262.8478 * t) * kArcsecToRad);
    const double da = floor_reduce_radians((1072260.703692 + 1602961601.209 * t) * kArcsecToRad);
    // Complementary terms of the equation of the equinoxes, arcseconds.
    const double c = 0.00264096 * std::sin(om) + 6.352e-5 * std::sin(2.0 * om) +
                     1.175e-5 * std::sin(2.0 * fa - 2.0 * da + 3.0 * om) +
                     1.121e-5 * std::sin(2.0 * fa - 2.0 * da + om) -
                     4.55e-6 * std::sin(2.0 * fa - 2.0 * da + 2.0 * om) +
                     2.02e-6 * std::sin(2.0 * fa + 3.0 * om) + 1.98e-6 * std::sin(2.0 * fa + om) -
                     1.72e-6 * std::sin(3.0 * om) - 8.7e-7 * t * std::sin(om);
    return wrap_degrees_zero_at_full_turn(
        c / 3600.0 + nutation_longitude_deg * std::cos(obliquity_deg * kDegToRad) + gmst);
}

} // namespace orrim::native
