// Apparent topocentric altitude of a body for a site on the WGS-84 ellipsoid, the instant
// at which the Sun reaches a given altitude within a half-day, and the classical required
// arcus visionis of a body of a given brightness.
#pragma once

#include <cmath>
#include <optional>

#include "evaluators/evaluator.hpp"
#include "math/constants.hpp"

namespace orrim::native {

// Altitude (degrees) of the body given by `target` (geocentric ICRS position, km) seen
// from the site at geodetic latitude lat_deg, longitude lon_deg (east positive, height 0
// on the WGS-84 ellipsoid) at the UT Julian date jd_ut, with TT = UT + delta_t/86400.
// When `earth` is not null its barycentric velocity (km/day) at TT applies annual
// aberration to the target direction. The target is put on the true equator and equinox
// of date (IAU 2006 precession with IAU 2000A nutation, nutation evaluated directly at
// TT) and turned to the site by the Greenwich apparent sidereal time at jd_ut (true
// obliquity) plus the longitude; the site vector is subtracted, so the altitude is
// topocentric. Diurnal aberration, light deflection and polar motion are omitted (at
// most about 0.4 arcseconds). With use_refraction and a geometric altitude h above -5
// degrees, Bennett's refraction R = 1.02 / tan(h + 10.3/(h + 5.11)) arcminutes scaled by
// (283/(273 + temperature_c)) (pressure_mbar/1010) is added.
// (Explanatory Supplement to the Astronomical Almanac, 3rd ed. 2013, ch. 7;
// G. G. Bennett, Journal of Navigation 35 (1982) 255; Meeus, Astronomical Algorithms,
// eq. 16.4.) Errors of the evaluators and of the nutation registry propagate.
double topocentric_altitude(IEvaluator& target, bool use_refraction, IEvaluator* earth,
                            double jd_ut, double lat_deg, double lon_deg, double pressure_mbar,
                            double temperature_c, double delta_t);

// Refraction (degrees) of a body at geometric altitude h_deg: Bennett's formula
// R = 1.02 / tan(h + 10.3/(h + 5.11)) arcminutes scaled by (283/(273 + temperature_c))
// (pressure_mbar/1010) (G. G. Bennett, Journal of Navigation 35 (1982) 255; Meeus,
// Astronomical Algorithms, eq. 16.4). Meant for h above -5 degrees.
inline double bennett_refraction_deg(double h_deg, double pressure_mbar, double temperature_c) {
    const double r_arcmin = 1.02 / std::tan((h_deg + 10.3 / (h_deg + 5.11)) * kDegToRad);
    return (283.0 / (temperature_c + 273.0)) * (pressure_mbar / 1010.0) * r_arcmin / 60.0;
}

// UT Julian date at which the Sun's geometric topocentric altitude (topocentric_altitude
// without refraction) equals target_alt_deg within the half-day [a, a + 0.5], where a is
// jd_midnight for the morning and jd_midnight + 0.5 otherwise. The altitude must be
// bracketed as h(a) <= target <= h(b) in the morning and h(b) <= target <= h(a) in the
// evening; the root is refined by Brent's method (tolerance 1e-10 degrees, 100
// iterations). Returns nullopt when the target is not bracketed or the refinement fails
// (an error of the evaluators inside the half-day, or a non-finite root). Errors of the
// two bracketing evaluations propagate.
std::optional<double> find_sun_at_alt(IEvaluator& sun, double jd_midnight, double lat_deg,
                                      double lon_deg, double target_alt_deg, bool morning,
                                      double delta_t, IEvaluator* earth);

// Required arcus visionis (degrees): a base depression of the Sun by magnitude (5.0 for
// m <= -4 up to 14.5 for m > 4, Schoch's values as tabulated from Ptolemy's phases),
// plus 0.8 (6.5 - limiting_mag) and 4 (extinction_k - 0.25); at least 3 degrees (a NaN
// gives 3). (C. Schoch, in Langdon & Fotheringham, The Venus Tablets of Ammizaduga,
// 1928.)
double arcus_visionis(double mag, double limiting_mag, double extinction_k);

} // namespace orrim::native
