#include "houses/local_angles.hpp"

#include <cmath>

#include "math/vec3.hpp"

namespace orrim::native {

double arc_distance(double a, double b) {
    const double d = wrap_degrees_zero_at_full_turn(std::fabs(a - b));
    return d > 180.0 ? 360.0 - d : d;
}

double ecliptic_right_ascension(double lon, double obliquity) {
    const double l = lon * kDegToRad;
    const double e = obliquity * kDegToRad;
    return wrap_degrees_zero_at_full_turn(std::atan2(std::sin(l) * std::cos(e), std::cos(l)) *
                                          kRadToDeg);
}

double mc_from_armc(double armc, double obliquity) {
    const double a = armc * kDegToRad;
    const double e = obliquity * kDegToRad;
    return wrap_degrees_zero_at_full_turn(std::atan2(std::sin(a), std::cos(a) * std::cos(e)) *
                                          kRadToDeg);
}

namespace {

// Of the ecliptic points first and first + 180, the one whose right ascension lies
// nearer to the reference right ascension ref (degrees); a tie keeps first.
double nearer_in_right_ascension(double first, double ref, double obliquity) {
    const double second = wrap_degrees_zero_at_full_turn(first + 180.0);
    const double d_first = arc_distance(ecliptic_right_ascension(first, obliquity), ref);
    const double d_second = arc_distance(ecliptic_right_ascension(second, obliquity), ref);
    return wrap_degrees_zero_at_full_turn(d_second < d_first ? second : first);
}

} // namespace

double asc_from_armc(double armc, double obliquity, double lat) {
    const double a = armc * kDegToRad;
    const double e = obliquity * kDegToRad;
    const double f = lat * kDegToRad;
    const double g = wrap_degrees_zero_at_full_turn(
        std::atan2(-std::cos(a), std::sin(a) * std::cos(e) + std::tan(f) * std::sin(e)) *
        kRadToDeg);
    return nearer_in_right_ascension(g, wrap_degrees_zero_at_full_turn(armc + 90.0), obliquity);
}

double vertex_from_armc(double armc, double obliquity, double lat) {
    const double f = lat * kDegToRad;
    const double sf = std::sin(f);
    if (std::fabs(sf) < 1e-9) {
        return 0.0;
    }
    const double a = armc * kDegToRad;
    const double e = obliquity * kDegToRad;
    const double v = wrap_degrees_zero_at_full_turn(
        std::atan2(-std::cos(a), std::sin(a) * std::cos(e) - (std::cos(f) / sf) * std::sin(e)) *
        kRadToDeg);
    return nearer_in_right_ascension(v, wrap_degrees_zero_at_full_turn(armc - 90.0), obliquity);
}

double east_point_from_armc(double armc, double obliquity) {
    const double a = wrap_degrees_zero_at_full_turn(armc + 90.0) * kDegToRad;
    const double e = obliquity * kDegToRad;
    return wrap_degrees_zero_at_full_turn(std::atan2(std::sin(a), std::cos(e) * std::cos(a)) *
                                          kRadToDeg);
}

} // namespace orrim::native
