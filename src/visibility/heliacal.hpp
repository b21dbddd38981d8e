// Heliacal rising and setting of a star for one site, searched day by day on the
// mornings after a start date, and the signed elongation of a star from the Sun on the
// true ecliptic of date.
#pragma once

#include <cstdint>
#include <string>

#include "evaluators/evaluator.hpp"
#include "time/nutation.hpp"

namespace orrim::native {

// Result of a heliacal search. When nothing is found, is_found is false and every
// number is 0.
struct HeliacalEvent {
    std::string event_kind;     // "heliacal_rising" or "heliacal_setting"
    double jd_ut = 0.0;         // morning instant at which the Sun stood at -arcus visionis
    bool is_found = false;      // whether an event was found in the searched days
    double arcus_visionis = 0.0; // arcus visionis used (degrees)
    double elongation = 0.0;    // signed elongation of the star from the Sun that day (degrees)
    double star_altitude = 0.0; // geometric altitude of the star at jd_ut (degrees)
    std::int32_t day_offset = 0; // day index, 0 = the local day of the start date
};

// Signed elongation (degrees, in (-180, 180]) of the star from the Sun: the difference
// of their longitudes on the true ecliptic and equinox of date at TT = jd_ut +
// delta_t/86400; negative when the star lies west of the Sun (morning sky). Both
// evaluators give ICRS positions (km) at TT; when `earth` is not null its barycentric
// velocity applies annual aberration to the Sun only. Nutation comes from
// `nutation_cache` when not null, otherwise from the registry.
// (IAU 2006 precession, IAU 2000A nutation: IERS Conventions 2010, ch. 5.)
double heliacal_signed_elongation(IEvaluator& star, IEvaluator& sun, double jd_ut,
                                  double delta_t, IEvaluator* earth,
                                  NutationEpochCache* nutation_cache);

// Heliacal rising: the first morning, from the local day of jd_start (local mean midnight
// from the longitude) over search_days days, on which the star lies west of the Sun and
// is above -0.5667 degrees geometric altitude at the instant the Sun stands at
// -arcus_visionis_deg, after at least one morning on which it was not seen (the day
// before the start counts). Delta T of day i is delta_t + delta_t_rate (noon_i -
// jd_start) seconds. lat_deg, lon_deg: geodetic site (east positive). Throws
// std::invalid_argument for invalid arguments (checked before any evaluation) and for a
// non-finite day epoch; errors of the evaluators and of the nutation registry propagate.
HeliacalEvent search_heliacal_rising(IEvaluator& star, IEvaluator& sun, double jd_start,
                                     double lat_deg, double lon_deg, double arcus_visionis_deg,
                                     int search_days, double delta_t, IEvaluator* earth,
                                     double delta_t_rate_seconds_per_day,
                                     NutationEpochCache* nutation_cache);

// Heliacal setting (morning disappearance): the last morning on which the star, at least
// setting_elongation_threshold degrees west of the Sun, is seen as in the rising search;
// returned as soon as the star comes within threshold * setting_visibility_factor of
// the Sun, or after the last day searched. Same arguments and errors as the rising.
HeliacalEvent search_heliacal_setting(IEvaluator& star, IEvaluator& sun, double jd_start,
                                      double lat_deg, double lon_deg, double arcus_visionis_deg,
                                      int search_days, double delta_t, IEvaluator* earth,
                                      double setting_elongation_threshold,
                                      double setting_visibility_factor,
                                      double delta_t_rate_seconds_per_day,
                                      NutationEpochCache* nutation_cache);

} // namespace orrim::native
