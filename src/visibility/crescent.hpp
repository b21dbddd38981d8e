// The first crescent of the Moon: the evening (or morning) circumstances of the young
// (or old) Moon at a site and the criteria of its visibility.
//
// The geometry of one evening: sunset and moonset (upper limbs at the standard
// horizon, 34' of refraction), the lag between them, Yallop's best time of observation
// Tb = Ts + 4/9 lag, and at Tb the arc of light ARCL (the elongation of the Moon from the
// Sun), the arc of vision ARCV (the Moon's airless altitude less the Sun's), the relative
// azimuth DAZ and the crescent's width W = SD (1 - cos ARCL) (SD the Moon's semidiameter).
//
// Criteria:
//  * Yallop's q (B. D. Yallop, "A method for predicting the first sighting of the new
//    crescent Moon", NAO Technical Note 69, 1997, revised 1998):
//      q = (ARCV - (11.8371 - 6.3226 W' + 0.7319 W'^2 - 0.1018 W'^3)) / 10,
//    ARCV and ARCL geocentric, W' the topocentric width in arcminutes; categories
//    A q > +0.216 (easily visible), B > -0.014 (visible under perfect conditions),
//    C > -0.160 (may need optical aid to find the crescent), D > -0.232 (needs optical
//    aid), E > -0.293 (not visible with a telescope), F otherwise (below the Danjon
//    limit).
//  * Odeh's V (M. S. Odeh, "New criterion for lunar crescent visibility", Experimental
//    Astronomy 18, 39-64, 2004): V = ARCV - (-0.1018 W^3 + 0.7319 W^2 - 6.3226 W + 7.1651),
//    ARCV and W topocentric; zones A V >= 5.65 (visible by naked eye), B V >= 2 (visible
//    by optical aid, may be seen by naked eye), C V >= -0.96 (visible by optical aid
//    only), D otherwise (not visible even by optical aid).
//
// Places are apparent: the Sun and the Moon geocentric with light time and annual
// aberration on the true equator and equinox of date (IAU 2006/2000A), tabulated on a
// grid of TT instants and interpolated by four-point Lagrange polynomials; topocentric
// places subtract the site on the WGS-84 ellipsoid turned by the Greenwich apparent
// sidereal time at UT1 = TT - Delta T. Diurnal aberration (under 0.32") and polar motion
// are left out. Altitudes are airless (no refraction); the horizon of sunset and moonset
// carries the standard 34' of refraction.
#pragma once

#include <cstddef>
#include <vector>

#include "evaluators/evaluator.hpp"
#include "math/vec3.hpp"
#include "time/delta_t_table.hpp"

namespace orrim::native {

// Apparent geocentric places of the Sun and the Moon on the true equator and equinox of
// date (km) at TT nodes jd_tt0 + k step (k = 0 .. count - 1), with GAST - ERA (degrees)
// and Delta T (seconds) at each node.
struct CrescentEphemeris {
    double jd_tt0 = 0.0;
    double step_days = 0.0;
    std::size_t count = 0;
    std::vector<Vec3> sun;
    std::vector<Vec3> moon;
    std::vector<double> gast_minus_era_deg;
    std::vector<double> delta_t_seconds;
};

// Tabulates the places over [jd_tt_start, jd_tt_end] at nodes step_days apart, with two
// nodes of margin at each end. moon, sun and earth give barycentric states (km, km/day)
// at TDB. Throws std::invalid_argument "crescent: the span must be finite and ordered",
// "crescent: the step must be positive and at most 0.25 day", "crescent: the span is
// too long for the table" (more than 1e6 nodes); evaluator errors propagate.
CrescentEphemeris tabulate_crescent_ephemeris(IEvaluator& moon, IEvaluator& sun, IEvaluator& earth,
                                              const DeltaTTable& delta_t, double jd_tt_start,
                                              double jd_tt_end, double step_days);

// A site on the WGS-84 ellipsoid: geodetic latitude and longitude (degrees, east
// positive) and height above the ellipsoid (metres).
struct CrescentSite {
    double lat_deg = 0.0;
    double lon_deg = 0.0;
    double height_m = 0.0;
};

// Flags of an evening.
enum CrescentFlag : int {
    kCrescentOk = 0,
    kCrescentNoSunset = 1,        // the Sun does not set (rise) on that day
    kCrescentNoMoonset = 2,       // the Moon does not set (rise) within a day after sunset
    kCrescentMoonsetFirst = 3,    // the Moon sets before the Sun (rises after it)
    kCrescentBeforeConjunction = 4, // sunset (sunrise) falls before (after) the conjunction
};

// The circumstances of one evening (morning) at a site. Times are TT Julian dates;
// angles in degrees, widths and semidiameters in arcminutes, the lag in minutes.
// Without a sunset or a moonset (flag 1 or 2) only the times found are set, the rest
// NaN. Categories: Yallop 0..5 for A..F, Odeh 0..3 for A..D (-1 when not computed).
struct CrescentCircumstances {
    int flag = kCrescentOk;
    double sunset_jd_tt = 0.0;
    double moonset_jd_tt = 0.0;
    double lag_minutes = 0.0;
    double best_jd_tt = 0.0;
    double moon_age_hours = 0.0;
    double arcl_geocentric = 0.0;
    double arcl_topocentric = 0.0;
    double arcv_geocentric = 0.0;
    double arcv_topocentric = 0.0;
    double daz = 0.0;
    double moon_altitude = 0.0;  // topocentric, airless, at the best time
    double moon_azimuth = 0.0;
    double sun_altitude = 0.0;
    double sun_azimuth = 0.0;
    double semidiameter_topocentric = 0.0;
    double width_topocentric = 0.0; // W' = SD' (1 - cos ARCL geocentric), Yallop's width
    double width_odeh = 0.0;        // SD' (1 - cos ARCL topocentric)
    double yallop_q = 0.0;
    double odeh_v = 0.0;
    int yallop_category = -1;
    int odeh_zone = -1;
};

// The evening (morning when !evening) of the local day that starts at the UT Julian date
// jd_ut_local_midnight + 0.5 (local noon) at site: the first sunset (sunrise) after
// local noon (before it), the Moon's first setting after noon (its last rising before
// noon), and the quantities at the best time, with the Moon's age from jd_tt_conjunction.
// The Sun and the Moon are sought at 10-minute steps across the day from the tabulated
// places and refined by bisection to 1e-7 day. The ephemeris must cover the day (TT)
// with its margins: otherwise std::out_of_range "crescent: the instant is outside the
// tabulated places".
CrescentCircumstances crescent_circumstances(const CrescentEphemeris& eph, const CrescentSite& site,
                                             double jd_ut_local_noon, double jd_tt_conjunction,
                                             bool evening);

// crescent_circumstances for count sites on the record batches' threads (threads 0:
// OpenMP's default; see for_each_record), each with its own local noon out of
// jd_ut_noon_greenwich - lon/360, written to out[0 .. count). The error of the lowest
// failing site is rethrown after the loop, prefixed "record <i>: ".
void crescent_circumstances_many(const CrescentEphemeris& eph, const CrescentSite* sites,
                                 std::size_t count, double jd_ut_noon_greenwich,
                                 double jd_tt_conjunction, bool evening, int threads,
                                 CrescentCircumstances* out);

// Yallop's category (0..5 for A..F) of q, and Odeh's zone (0..3 for A..D) of V.
int yallop_category(double q);
int odeh_zone(double v);

} // namespace orrim::native
