// Chart points of the lunar orbit: the mean and the true (osculating) ascending node and
// the mean and the osculating apogee ("Lilith"), on the true ecliptic and equinox of
// date, with their daily motion.
#pragma once

#include <array>
#include <cstddef>

#include "evaluators/evaluator.hpp"
#include "math/vec3.hpp"
#include "time/frame_of_date.hpp"

namespace orrim::native {

// Order of the four points in every output of this file.
inline constexpr std::size_t kLunarMeanNode = 0;
inline constexpr std::size_t kLunarTrueNode = 1;
inline constexpr std::size_t kLunarMeanApogee = 2;
inline constexpr std::size_t kLunarOsculatingApogee = 3;
inline constexpr std::size_t kLunarPointCount = 4;

// Sum of the gravitational parameters of the Earth and the Moon, km^3/day^2, from the
// DE440 constants GM_Earth = 398600.435507 km^3/s^2 and GM_Moon = 4902.800118 km^3/s^2
// (Park et al. 2021, AJ 161, 105).
inline constexpr double kEarthMoonGmKm3PerDay2 = (398600.435507 + 4902.800118) * 86400.0 * 86400.0;

// Mean lunar orbit constants: mean distance 384400 km and mean eccentricity 0.054900489
// (ELP 2000-82, Chapront-Touze & Chapront 1983, A&A 124, 50), mean inclination on the
// ecliptic 5.1453964 degrees.
inline constexpr double kLunarMeanDistanceKm = 384400.0;
inline constexpr double kLunarMeanEccentricity = 0.054900489;
inline constexpr double kLunarMeanInclinationDeg = 5.1453964;

// Mean elements of the lunar orbit at jd_tt (TT Julian date), degrees, not reduced,
// referred to the mean ecliptic and MEAN equinox of date (no nutation):
//   node     Omega = 125.0445479 - 1934.1362891 T + 0.0020754 T^2 + T^3/467441
//                    - T^4/60616000
//   perigee  varpi = 83.3532465 + 4069.0137287 T - 0.0103200 T^2 - T^3/80053
//                    + T^4/18999000
// T in Julian centuries of TT from J2000. Source: M. Chapront-Touze & J. Chapront,
// "Lunar Tables and Programs from 4000 B.C. to A.D. 8000" (Willmann-Bell 1991), as
// given in J. Meeus, Astronomical Algorithms, 2nd ed. (1998), eq. 47.7 and ch. 50.
struct MeanLunarElements {
    double node_deg = 0.0;
    double perigee_deg = 0.0;
};
MeanLunarElements mean_lunar_elements(double jd_tt);

// Longitude and latitude (degrees; longitude in [0, 360)) and distance (km) of a point.
struct LunarPlace {
    double lon_deg = 0.0;
    double lat_deg = 0.0;
    double dist_km = 0.0;
};

// Mean node and mean apogee on the true ecliptic and equinox of date.
//   jd_tt  TT Julian date; dpsi_deg  nutation in longitude at jd_tt, degrees
// The mean node lies on the ecliptic (latitude 0, distance the mean distance). The mean
// apogee is the point of the mean orbit (inclination kLunarMeanInclinationDeg on the
// ecliptic, ascending node at the mean node) whose argument of latitude is
// varpi + 180 - Omega; its distance is a (1 + e) of the mean orbit. Both longitudes get
// dpsi added, moving them from the mean to the true equinox of date as every other
// point of a chart.
void mean_lunar_places(double jd_tt, double dpsi_deg, LunarPlace& node, LunarPlace& apogee);

// Osculating ("true") node and apogee from the Moon's geocentric state.
//   r  position (km), v  velocity (km/day), both on the true ecliptic and equinox of date
//   mu gravitational parameter of the two-body problem, km^3/day^2
// Angular momentum h = r x v; the ascending node is the direction z x h on the ecliptic
// (longitude atan2(h_x, -h_y), latitude 0, distance the osculating radius there,
// p / (1 + e cos nu)). The apogee is the direction of -e, e = v x h / mu - r / |r|
// (longitude and latitude of that direction, distance a (1 + e)). Throws
// std::invalid_argument "lunar state must be finite with nonzero angular momentum" for
// a non-finite state, a zero angular momentum or a non-elliptic orbit (e >= 1).
void osculating_lunar_places(const Vec3& r, const Vec3& v, double mu, LunarPlace& node,
                             LunarPlace& apogee);

// One chart point: place and daily motion in longitude (degrees/day).
struct LunarPoint {
    double lon_deg = 0.0;
    double lat_deg = 0.0;
    double dist_km = 0.0;
    double speed_deg_per_day = 0.0;
};

// The four points at one instant, in the order of the kLunar* indices.
//   moon, earth  evaluators of the barycentric (ICRS) states of the Moon and the Earth,
//                km and km/day, read at TDB
//   jd_tt, jd_tdb  the instant; step_days  half-interval of the central difference
//                  that gives the daily motion (> 0)
// The Moon's geometric geocentric state (no light time, no aberration: the osculating
// orbit is a dynamical quantity) is rotated by the frame of date at jd_tt
// (time/frame_of_date.hpp: frame bias, IAU 2006 precession, IAU 2000A nutation) to the
// true equator of date and by the true obliquity onto the ecliptic of date. The daily
// motion is (lon(t + step) - lon(t - step)) / (2 step), the difference wrapped into
// [-180, 180). Throws std::invalid_argument "lunar points epoch must be finite",
// "lunar points step must be finite and positive", the evaluators' errors and those of
// osculating_lunar_places.
void lunar_points(IEvaluator& moon, IEvaluator& earth, double jd_tt, double jd_tdb,
                  double step_days, std::array<LunarPoint, kLunarPointCount>& out);

// lunar_points with the frames of date already at hand: f_now, f_before and f_after
// are frame_of_date at jd_tt and jd_tt -/+ step_days (as a chart computes them for its
// bodies); the result equals lunar_points' bit for bit.
void lunar_points_in_frames(IEvaluator& moon, IEvaluator& earth, double jd_tt, double jd_tdb,
                            double step_days, const FrameOfDate& f_now,
                            const FrameOfDate& f_before, const FrameOfDate& f_after,
                            std::array<LunarPoint, kLunarPointCount>& out);

// Barycentric states of the Moon and the Earth at one TDB instant (km, km/day).
struct MoonEarthStates {
    StateVector moon{};
    StateVector earth{};
};

// lunar_points_in_frames from the states the evaluators would give at jd_tdb and
// jd_tdb -/+ step_days (a chart has them from its bodies' evaluation); no evaluator is
// called. Equal to lunar_points_in_frames' result when the states are equal.
void lunar_points_from_states(const MoonEarthStates& now, const MoonEarthStates& before,
                              const MoonEarthStates& after, double jd_tt, double step_days,
                              const FrameOfDate& f_now, const FrameOfDate& f_before,
                              const FrameOfDate& f_after,
                              std::array<LunarPoint, kLunarPointCount>& out);

// lunar_points over n instants: row i of out (n x 4 points x 4 values: lon, lat,
// dist_km, speed) from jd_tt[i], jd_tdb[i]. Instants run on OpenMP threads (static
// schedule) when n >= 64 and threads allows it (0: OpenMP's default, 1: the calling
// thread only). An error ends the call after the loop with the error of the lowest
// failing record, its message prefixed with "record <i>: " (std::invalid_argument for
// the errors of this file, std::runtime_error for others).
void lunar_points_batch(IEvaluator& moon, IEvaluator& earth, const double* jd_tt,
                        const double* jd_tdb, std::size_t n, double step_days, double* out,
                        int threads);

} // namespace orrim::native
