/*
 * Builds the powers of T by repeated multiplication, sums the polynomial in arcseconds and divides
 * by 3600, so callers needing radians must convert the result.
 */
#include "time/obliquity.hpp"

#include "math/constants.hpp"

namespace orrim::native {

double mean_obliquity_p03(double jd_tt) {
    const double t = (jd_tt - kJ2000) / kDaysPerJulianCentury;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    const double t5 = t4 * t;
    return (84381.406 - 46.836769 * t - 1.831e-4 * t2 + 0.0020034 * t3 - 5.76e-7 * t4 -
            4.34e-8 * t5) /
           3600.0;
}

} // namespace orrim::native
