// The almanac of a site: risings, settings and meridian transits of a body seen from a
// point on the rotating Earth, the quarters of the Moon and the illuminated fraction of
// a body, searched natively over spans of TT Julian dates.
//
// Positions are apparent and topocentric: the body's barycentric position at the
// retarded time (light time from the site), minus the site's barycentric position, with
// relativistic aberration of the site's barycentric velocity (the Earth's orbital motion
// plus the site's rotation). Gravitational deflection of light is left out, as is polar
// motion. The true equator and equinox of date come from frame_of_date (IAU 2006/2000A),
// tabulated on a grid and interpolated linearly; the Earth turns by the Greenwich
// apparent sidereal time at UT1 = TT - Delta T, Delta T from a host-supplied table.
// Because the site is subtracted, the Moon's parallax is part of every altitude.
// (Explanatory Supplement to the Astronomical Almanac, 3rd ed. 2013, ch. 7 and 9.)
#pragma once

#include <cstddef>
#include <vector>

#include "evaluators/evaluator.hpp"
#include "math/vec3.hpp"
#include "time/delta_t_table.hpp"

namespace orrim::native {

// The frame of date over a span: frame_of_date at TT nodes on a fixed grid of
// kFrameNodeDays (epochs J2000 + k step, shared by every grid of the process through a
// bounded cache), interpolated by four-point Lagrange polynomials. At two-day steps the
// largest short-period nutation terms (0.23 arcseconds at 13.66 days, 0.04 at 9.13
// days) leave an interpolation error under 0.01 arcseconds. The sidereal part that
// moves with precession and nutation, GAST - ERA (the IAU 2006 GMST polynomial and the
// equation of the equinoxes), is tabulated with it. Epochs beyond the nodes are computed
// directly.
// Throws std::invalid_argument "frame grid: the span must be finite and ordered", and
// frame_of_date's errors.
inline constexpr double kFrameNodeDays = 2.0;

class FrameOfDateGrid {
  public:
    struct Value {
        Mat3 rotation = Mat3::identity(); // ICRS to the true equator and equinox of date
        double nutation_longitude_deg = 0.0;
        double true_obliquity_deg = 0.0;
        double gast_minus_era_deg = 0.0; // GAST - ERA in (-180, 180]
    };

    FrameOfDateGrid(double jd_tt_start, double jd_tt_end);
    Value at(double jd_tt) const;

    // Drops the process-wide cache of nodes (for measurements from a cold start).
    static void clear_cache();

  private:
    long long first_ = 0; // index k of nodes_[0]
    std::vector<Value> nodes_;
};

// A site on the WGS-84 ellipsoid: geodetic latitude and longitude (degrees, east
// positive), height above the ellipsoid (metres).
struct AlmanacSite {
    double lat_deg = 0.0;
    double lon_deg = 0.0;
    double height_m = 0.0;
};

// Apparent topocentric place of a body: altitude above the horizon plane without
// refraction (degrees), local hour angle in (-180, 180] (degrees, west positive),
// declination of date (degrees) and distance from the site (km).
struct TopocentricPlace {
    double altitude_deg = 0.0;
    double hour_angle_deg = 0.0;
    double declination_deg = 0.0;
    double distance_km = 0.0;
};

// Apparent topocentric place of target seen from site at jd_tt (TT Julian date).
// target and earth give barycentric states (km, km/day) at TDB Julian dates; the kernel
// is read at TDB = TT + 0.001657 s sin(M + 0.01671 sin M). With light_time the target is
// read at the retarded time (three fixed-point passes); without it (catalogue stars,
// whose evaluators carry their own space motion) at the epoch. Errors of the evaluators
// propagate.
TopocentricPlace topocentric_place(IEvaluator& target, IEvaluator& earth, bool light_time,
                                   const DeltaTTable& delta_t, const FrameOfDateGrid& frames,
                                   const AlmanacSite& site, double jd_tt);

// Kinds of horizon events.
enum HorizonEventKind : int {
    kRising = 0,
    kSetting = 1,
    kUpperTransit = 2,
    kLowerTransit = 3,
};

// A horizon: the body's centre is at the event when its unrefracted apparent altitude
// equals altitude_deg - asin(radius_km / distance), distance from the site (radius_km 0
// for a fixed altitude; the Moon's radius for its upper limb).
struct Horizon {
    double altitude_deg = 0.0;
    double radius_km = 0.0;
};

// Which horizon crossings a search solves (bits of its kinds argument).
inline constexpr unsigned kRisingsMask = 1U;
inline constexpr unsigned kSettingsMask = 2U;

// One event: TT Julian date, kind, and the index of the horizon crossed (-1 for a
// transit).
struct HorizonEvent {
    double jd_tt = 0.0;
    int kind = kRising;
    int horizon = -1;
};

// Risings and settings of target across each horizon, and (with transits) its upper
// and lower meridian transits (hour angle 0 and 180), in [jd_tt_start, jd_tt_end), in
// time order (ties by horizon index); kinds selects risings, settings or both.
// Method: the next meridian passage (hour angle 0 or 180) is predicted from the latest
// evaluated place and the measured rate of the hour angle (with transits it is refined
// by the secant method to about 1e-9 days). Without transits, a passage whose extreme
// altitude (from the latest declination) clears every horizon by 1 degree plus the
// parallax plus the declination's possible drift is not evaluated, while the latest
// evaluated place is under 1.2 days old or a crossing solved in the segment the passage
// closes evaluates places there. Between consecutive nodes (the
// passages and the ends of the span) the altitude is taken as monotonic; a passage within
// 0.5 degrees of a horizon is first moved to the true extremum of the altitude nearby
// (golden-section search), so that a body grazing the horizon off the meridian keeps its
// events. A sign change of altitude minus horizon between two nodes is one rising
// (altitude increasing) or setting: its first guess is the hour angle at which the body
// reaches the horizon at the declination extrapolated from the latest places (cos H =
// (sin h0 - sin phi sin dec) / (cos phi cos dec)); Newton steps on the altitude follow
// (the first with the rate -cos phi cos dec sin H / cos h times the rate of the hour
// angle, then secant slopes), kept inside the bracket by bisection, until a step is under
// 2e-9 days or a secant step's error bound ((w/2) |cot H| + 1 per day, w the hour angle's
// rate, times the last two steps) is. A body
// that stays above or below a horizon between two passages gives no event there.
// Throws std::invalid_argument "almanac: the span must be finite", "almanac: latitude
// must be within [-90, 90]", "almanac: longitude must be finite", "almanac: height must
// be finite", "almanac: horizons must be finite" (altitude and radius, radius >= 0);
// evaluator errors propagate. An empty or reversed span returns no events.
std::vector<HorizonEvent> find_horizon_events(IEvaluator& target, IEvaluator& earth,
                                              bool light_time, const DeltaTTable& delta_t,
                                              const AlmanacSite& site, double jd_tt_start,
                                              double jd_tt_end, const Horizon* horizons,
                                              std::size_t horizon_count, bool transits,
                                              unsigned kinds = kRisingsMask | kSettingsMask);

// Apparent geocentric ecliptic longitude of the Moon minus that of the Sun on the true
// ecliptic and equinox of date, in [0, 360) degrees (light time, annual aberration; no
// deflection).
double moon_sun_elongation(IEvaluator& moon, IEvaluator& sun, IEvaluator& earth,
                           const FrameOfDateGrid& frames, double jd_tt);

// One quarter of the Moon: TT Julian date and quarter (0 new, 1 first quarter, 2 full,
// 3 last quarter: elongation 0, 90, 180, 270 degrees).
struct MoonPhaseEvent {
    double jd_tt = 0.0;
    int quarter = 0;
};

// The quarters of the Moon in [jd_tt_start, jd_tt_end) in time order: the elongation is
// sampled every 2 days (it gains 11 to 15 degrees a day) and each crossing of a
// multiple of 90 degrees refined to about 1e-9 days. Throws std::invalid_argument
// "almanac: the span must be finite"; evaluator errors propagate.
std::vector<MoonPhaseEvent> find_moon_phases(IEvaluator& moon, IEvaluator& sun, IEvaluator& earth,
                                             double jd_tt_start, double jd_tt_end);

// Illuminated fraction (1 + cos i) / 2 of target seen from the Earth's centre at jd_tt,
// i the phase angle at the target between the directions to the Earth and to the Sun:
// the target at the light-time-retarded epoch, the Sun at the epoch (the usual almanac
// definition of the illuminated fraction). Evaluator errors propagate.
double illuminated_fraction(IEvaluator& target, IEvaluator& sun, IEvaluator& earth, double jd_tt);

// TDB Julian date of a TT Julian date by the one-term series of tt_to_tdb_jd (the
// argument from TT; under 1e-15 days from the iterated value).
double almanac_tdb_from_tt(double jd_tt);

// Apparent geocentric position of target (km, ICRS axes) at TDB Julian date jd_tdb: the
// target's barycentric position at the retarded time (light time from the Earth's
// centre, two fixed-point passes) less the Earth's, with the annual aberration of the
// Earth's barycentric velocity. earth is the Earth's barycentric state at jd_tdb.
Vec3 apparent_geocentric(IEvaluator& target, const StateVector& earth, double jd_tdb);

} // namespace orrim::native
