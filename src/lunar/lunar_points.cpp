/*
 * Turns geocentric Moon states into node and apogee places on the ecliptic of date, and gets daily
 * motion by differencing longitudes a step before and after the instant. Each entry point reaches
 * places_of three times: it rotates the Moon-minus-Earth state, takes the mean points from time
 * and nutation alone, and takes the osculating points from the rotated state. combine then keeps
 * the central places and adds the speeds. The entry points differ only in who supplies frames and
 * states, and no state is kept here between calls.
 */
#include "lunar/lunar_points.hpp"

#include <cmath>
#include <stdexcept>

#include "math/angles.hpp"
#include "math/constants.hpp"
#include "math/record_loop.hpp"
#include "time/frame_of_date.hpp"

namespace orrim::native {

namespace {

bool finite(const Vec3& a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// Longitude in [0, 360) and latitude of a direction, degrees.
void direction_angles(const Vec3& d, double& lon, double& lat) {
    lon = wrap_degrees_zero_at_full_turn(std::atan2(d.y, d.x) * kRadToDeg);
    // The two-argument form needs no unit vector, so the caller can pass a direction of any
    // nonzero length.
    lat = std::atan2(d.z, std::hypot(d.x, d.y)) * kRadToDeg;
}

// ICRS vector onto the true ecliptic and equinox of date: N PB to the true equator,
// then a rotation about x by the true obliquity.
Vec3 to_ecliptic_of_date(const Mat3& npb, double cos_eps, double sin_eps, const Vec3& v) {
    const Vec3 e = npb * v;
    return {e.x, cos_eps * e.y + sin_eps * e.z, -sin_eps * e.y + cos_eps * e.z};
}

// The four places at one instant.
std::array<LunarPlace, kLunarPointCount> places_of(const StateVector& m, const StateVector& e,
                                                   double jd_tt, const FrameOfDate& f) {
    const double eps = f.true_obliquity_deg * kDegToRad;
    const double ce = std::cos(eps);
    const double se = std::sin(eps);
    const Vec3 r = to_ecliptic_of_date(f.rotation, ce, se, {m[0] - e[0], m[1] - e[1], m[2] - e[2]});
    // Velocity gets the same fixed rotation as position, with no term for the turning of the axes
    // themselves. It stays the inertial velocity, merely expressed in axes of date, as the
    // two-body formulas need.
    const Vec3 v = to_ecliptic_of_date(f.rotation, ce, se, {m[3] - e[3], m[4] - e[4], m[5] - e[5]});
    std::array<LunarPlace, kLunarPointCount> out{};
    mean_lunar_places(jd_tt, f.nutation_longitude_deg, out[kLunarMeanNode], out[kLunarMeanApogee]);
    osculating_lunar_places(r, v, kEarthMoonGmKm3PerDay2, out[kLunarTrueNode],
                            out[kLunarOsculatingApogee]);
    return out;
}

std::array<LunarPlace, kLunarPointCount> places_at(IEvaluator& moon, IEvaluator& earth,
                                                   double jd_tt, double jd_tdb,
                                                   const FrameOfDate& f) {
    // The states are read at TDB, while the mean polynomials and the frame belong to the matching
    // TT date, so the two dates must denote the same instant.
    const StateVector m = moon.evaluate_cached(jd_tdb);
    const StateVector e = earth.evaluate_cached(jd_tdb);
    return places_of(m, e, jd_tt, f);
}

void combine(const std::array<LunarPlace, kLunarPointCount>& now,
             const std::array<LunarPlace, kLunarPointCount>& before,
             const std::array<LunarPlace, kLunarPointCount>& after, double step_days,
             std::array<LunarPoint, kLunarPointCount>& out) {
    for (std::size_t k = 0; k < kLunarPointCount; ++k) {
        out[k].lon_deg = now[k].lon_deg;
        out[k].lat_deg = now[k].lat_deg;
        out[k].dist_km = now[k].dist_km;
        // Adding 180 before the reduction and removing it afterwards picks the short way round
        // across 0/360. A node going from 0.02 to 359.97 differs by 359.95; 539.95 reduces to
        // 179.95, giving -0.05 degrees. With a step of 0.5 day that is -0.05 degrees/day. The true
        // motion over two steps must stay under half a turn.
        const double d = floor_reduce_degrees(after[k].lon_deg - before[k].lon_deg + 180.0) - 180.0;
        out[k].speed_deg_per_day = d / (2.0 * step_days);
    }
}

} // namespace

MeanLunarElements mean_lunar_elements(double jd_tt) {
    const double t = (jd_tt - kJ2000) / kDaysPerJulianCentury;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    MeanLunarElements m;
    // The result is left unreduced: about 125.04 at J2000 but about -1809.09 one century later.
    // Callers reduce after combining angles.
    m.node_deg = 125.0445479 - 1934.1362891 * t + 0.0020754 * t2 + t3 / 467441.0 - t4 / 60616000.0;
    m.perigee_deg = 83.3532465 + 4069.0137287 * t - 0.0103200 * t2 - t3 / 80053.0 + t4 / 18999000.0;
    return m;
}

void mean_lunar_places(double jd_tt, double dpsi_deg, LunarPlace& node, LunarPlace& apogee) {
    const MeanLunarElements m = mean_lunar_elements(jd_tt);
    node.lon_deg = wrap_degrees_zero_at_full_turn(m.node_deg + dpsi_deg);
    node.lat_deg = 0.0;
    node.dist_km = kLunarMeanDistanceKm;
    // Argument of latitude of the apogee on the mean orbit, then its ecliptic place.
    const double u = floor_reduce_degrees(m.perigee_deg + 180.0 - m.node_deg) * kDegToRad;
    const double inc = kLunarMeanInclinationDeg * kDegToRad;
    // Projects the angle along the inclined orbit onto the ecliptic; atan2 keeps the quadrant of
    // u. At J2000 u is about 138.31 and along about 138.42, so the apogee longitude is about
    // 263.47 before nutation, with latitude about 3.42.
    const double along = std::atan2(std::cos(inc) * std::sin(u), std::cos(u)) * kRadToDeg;
    apogee.lon_deg = wrap_degrees_zero_at_full_turn(m.node_deg + along + dpsi_deg);
    apogee.lat_deg = std::asin(std::sin(inc) * std::sin(u)) * kRadToDeg;
    apogee.dist_km = kLunarMeanDistanceKm * (1.0 + kLunarMeanEccentricity);
}

void osculating_lunar_places(const Vec3& r, const Vec3& v, double mu, LunarPlace& node,
                             LunarPlace& apogee) {
    const Vec3 h = cross(r, v);
    const double rn = r.norm();
    const double hh = dot(h, h);
    // The negated comparisons also reject NaN, which a plain "<= 0" test would let through. This
    // must precede the divisions by mu and rn below.
    if (!finite(r) || !finite(v) || !std::isfinite(mu) || !(mu > 0.0) || !(rn > 0.0) ||
        !(hh > 0.0)) {
        throw std::invalid_argument("lunar state must be finite with nonzero angular momentum");
    }
    // This vector points to the perigee and its length is the eccentricity, so one result serves
    // both the shape of the orbit and the apogee direction.
    const Vec3 ecc = cross(v, h) / mu - r / rn;
    const double e = ecc.norm();
    // Must come before the semi-major axis is formed, since 1 - e * e is zero for a parabola and
    // negative for a hyperbola.
    if (!(e < 1.0)) {
        throw std::invalid_argument("lunar state must be finite with nonzero angular momentum");
    }
    const double p = hh / mu; // semi-latus rectum, km
    const double a = p / (1.0 - e * e);

    // Ascending node: z x h = (-h_y, h_x, 0).
    const Vec3 n{-h.y, h.x, 0.0};
    node.lon_deg = wrap_degrees_zero_at_full_turn(std::atan2(n.y, n.x) * kRadToDeg);
    node.lat_deg = 0.0;
    const double nn = n.norm();
    // The cosine of the angle from perigee to node comes from a dot product. It is undefined for a
    // circular orbit or one lying in the ecliptic, so 1 stands in: the distance is then p for the
    // circle and the perigee distance for the flat ellipse.
    const double cos_nu = (e > 0.0 && nn > 0.0) ? dot(n, ecc) / (nn * e) : 1.0;
    node.dist_km = p / (1.0 + e * cos_nu);

    direction_angles(-ecc, apogee.lon_deg, apogee.lat_deg);
    apogee.dist_km = a * (1.0 + e);
}

void lunar_points(IEvaluator& moon, IEvaluator& earth, double jd_tt, double jd_tdb,
                  double step_days, std::array<LunarPoint, kLunarPointCount>& out) {
    if (!std::isfinite(jd_tt) || !std::isfinite(jd_tdb)) {
        throw std::invalid_argument("lunar points epoch must be finite");
    }
    if (!std::isfinite(step_days) || !(step_days > 0.0)) {
        throw std::invalid_argument("lunar points step must be finite and positive");
    }
    FrameOfDate f_now;
    FrameOfDate f_before;
    FrameOfDate f_after;
    // Epoch and step are checked above, before any frame is computed. The output order is now,
    // before, after, the same as in the calls that follow.
    frames_of_date_for_rate(jd_tt, step_days, f_now, f_before, f_after);
    lunar_points_in_frames(moon, earth, jd_tt, jd_tdb, step_days, f_now, f_before, f_after, out);
}

void lunar_points_in_frames(IEvaluator& moon, IEvaluator& earth, double jd_tt, double jd_tdb,
                            double step_days, const FrameOfDate& f_now,
                            const FrameOfDate& f_before, const FrameOfDate& f_after,
                            std::array<LunarPoint, kLunarPointCount>& out) {
    // The step must already be finite and positive, because combine divides by it. Both time
    // scales shift by the same step, and each frame must belong to its own shifted date.
    const auto now = places_at(moon, earth, jd_tt, jd_tdb, f_now);
    const auto before = places_at(moon, earth, jd_tt - step_days, jd_tdb - step_days, f_before);
    const auto after = places_at(moon, earth, jd_tt + step_days, jd_tdb + step_days, f_after);
    combine(now, before, after, step_days, out);
}

void lunar_points_from_states(const MoonEarthStates& now, const MoonEarthStates& before,
                              const MoonEarthStates& after, double jd_tt, double step_days,
                              const FrameOfDate& f_now, const FrameOfDate& f_before,
                              const FrameOfDate& f_after,
                              std::array<LunarPoint, kLunarPointCount>& out) {
    // Uses the same places_of and combine as the evaluator path, which is why equal states give
    // equal results.
    combine(places_of(now.moon, now.earth, jd_tt, f_now),
            places_of(before.moon, before.earth, jd_tt - step_days, f_before),
            places_of(after.moon, after.earth, jd_tt + step_days, f_after), step_days, out);
}

void lunar_points_batch(IEvaluator& moon, IEvaluator& earth, const double* jd_tt,
                        const double* jd_tdb, std::size_t n, double step_days, double* out,
                        int threads) {
    for_each_record(n, threads, [&](std::size_t i) {
        std::array<LunarPoint, kLunarPointCount> rows;
        lunar_points(moon, earth, jd_tt[i], jd_tdb[i], step_days, rows);
        // Each record owns a block of 16 doubles, so records never write to the same element and
        // out must hold 16 * n values. For i = 2 and p = 1 the values land at indices 36 to 39.
        double* o = out + i * kLunarPointCount * 4;
        for (std::size_t p = 0; p < kLunarPointCount; ++p) {
            o[4 * p] = rows[p].lon_deg;
            o[4 * p + 1] = rows[p].lat_deg;
            o[4 * p + 2] = rows[p].dist_km;
            o[4 * p + 3] = rows[p].speed_deg_per_day;
        }
    });
}

} // namespace orrim::native
