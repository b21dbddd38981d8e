// Heliacal phenomena by the photometric model: the first and last days on which a star
// or a planet is seen in the morning or evening twilight near the Sun.
//
// On each day the twilight of the morning (evening) is sampled at every degree of the
// Sun's altitude from -18 to -1 degrees (instants from the Sun's hour angle at that
// altitude, Meeus, Astronomical Algorithms, 2nd ed., ch. 15), and at each sample the
// target's excess brightness is its limiting magnitude at its place (the sky's
// brightness there, sky_brightness.hpp) less its apparent magnitude dimmed by the
// extinction along its line of sight (the site's extinction table) and brightened, under
// scotopic vision, by its colour (the response weights of the dark-adapted and the
// light-adapted eye resolved for the source: a bluer source is brighter to the
// dark-adapted eye). The target is seen that day when the largest excess is positive
// with the target at least 0.5 degree above the airless horizon; the best moment is the
// sample of the largest excess.
//
// Places are apparent and topocentric (the almanac's topocentric_place); the Moon's
// light enters through its altitude, its distance from the target and its phase.
#pragma once

#include <cstddef>
#include <vector>

#include "evaluators/evaluator.hpp"
#include "time/delta_t_table.hpp"
#include "visibility/sky_brightness.hpp"

namespace orrim::native {

// The four phenomena: the first morning (heliacal rising), the last evening (heliacal
// setting), the first evening (evening first; acronychal rising) and the last morning
// (morning last; cosmic setting).
enum HeliacalPhenomenon : int {
    kMorningFirst = 0,
    kEveningLast = 1,
    kEveningFirst = 2,
    kMorningLast = 3,
};

// The target: its evaluator (barycentric states at TDB), whether light time applies
// (false for catalogue stars, whose evaluators carry their motion), its B - V colour,
// and its V magnitude as a table over TT Julian dates (one row for a constant one),
// interpolated linearly.
struct HeliacalTarget {
    IEvaluator* evaluator = nullptr;
    bool light_time = true;
    double b_minus_v = 0.0;
    std::vector<double> magnitude_jd_tt;
    std::vector<double> magnitude;
};

// One day's best moment: TT Julian date, the target's airless altitude, its apparent
// magnitude with extinction, the limiting magnitude there, the Sun's altitude
// (degrees). seen is whether the excess is positive.
struct HeliacalMoment {
    bool seen = false;
    double jd_tt = 0.0;
    double target_altitude = 0.0;
    double target_magnitude = 0.0;
    double limiting_magnitude = 0.0;
    double sun_altitude = 0.0;
};

// A phenomenon found: the day's best moment, and the index of the day from the first
// day searched.
struct HeliacalResult {
    bool found = false;
    int day = -1;
    HeliacalMoment moment;
};

// The magnitude shift of a source of colour b_minus_v under scotopic vision relative
// to photopic (negative for a source bluer than the white of B - V = 0), from the
// response-weight kernel: CIE photopic and scotopic luminosity functions (Gaussian
// approximations, peaks 555 nm and 507 nm) warped by the source's B - V between 440
// and 550 nm (flat beyond).
double scotopic_colour_shift(double b_minus_v);

// The best moment of the morning (evening) of the local day starting at the UT Julian
// date jd_ut_midnight (local mean midnight of the site's longitude); the Moon's light
// is part of the sky's brightness with moonlight.
HeliacalMoment heliacal_moment(const HeliacalTarget& target, IEvaluator& sun, IEvaluator& moon,
                               IEvaluator& earth, const DeltaTTable& delta_t, double lat_deg,
                               double lon_deg, double height_m, const Atmosphere& atmosphere,
                               const Observer& observer, double jd_ut_midnight, bool morning,
                               bool moonlight = true);

// Searches days 0 .. days - 1 from the local day holding jd_ut_start for a phenomenon:
// the first (last) day on which the target is seen with at least min_unseen_days days
// unseen before (after) it: a shorter gap is not a phenomenon. The Moon's light enters
// only with moonlight: the phenomena are those of the target and the Sun's glare, as
// the historical definitions have them (with it, a week of moonlight near the target
// makes a gap of its own).
// With max_elongation_deg under 180, days whose target is more than that from the Sun
// at noon are not evaluated but taken as seen. Throws
// std::invalid_argument "heliacal: days must be within [1, 4000]", "heliacal: the start
// must be finite", "heliacal: latitude must be within [-90, 90]", "heliacal: longitude
// must be within [-180, 180]", "heliacal: height must be within [-500, 10000] m",
// "heliacal: the magnitude table must have matching, non-empty rows", "heliacal: the days
// unseen must be within [1, 60]".
HeliacalResult search_heliacal_phenomenon(const HeliacalTarget& target, IEvaluator& sun,
                                          IEvaluator& moon, IEvaluator& earth,
                                          const DeltaTTable& delta_t, double lat_deg,
                                          double lon_deg, double height_m,
                                          const Atmosphere& atmosphere, const Observer& observer,
                                          double jd_ut_start, int days, HeliacalPhenomenon kind,
                                          double max_elongation_deg = 180.0,
                                          int min_unseen_days = 5, bool moonlight = false);

} // namespace orrim::native
