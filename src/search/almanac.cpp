#include "search/almanac.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "math/angles.hpp"
#include "math/constants.hpp"
#include "math/lagrange4.hpp"
#include "math/coordinates.hpp"
#include "time/aberration.hpp"
#include "time/frame_of_date.hpp"
#include "time/sidereal.hpp"

namespace orrim::native {

namespace {

// Rotation rate of the Earth (rate of the Earth rotation angle), radians per UT1 day.
constexpr double kEarthRotationRadPerDay = kTwoPi * 1.00273781191135448;

// Mean rate of the hour angle of a fixed direction (degrees per day), the first guess of
// the rate of a body's hour angle; the searches measure the body's own as they go.
constexpr double kSiderealRateDegPerDay = 360.98564736629;
// A predicted passage closer than this to the previous node (days) is that node's own
// passage again, and the one after it is taken.
constexpr double kPassageGapDays = 0.1;
// Oldest latest-evaluated place (days) from which an unevaluated passage is predicted.
constexpr double kAnchorAgeDays = 1.2;
// Least clearance (degrees) of a passage's extreme altitude from every horizon, besides
// the parallax and the declination's drift, for the passage to go unevaluated.
constexpr double kSkipMarginDeg = 1.0;
constexpr int kSecantIterations = 8;
// Elongation sampling step of the Moon's quarters (days): at most 31 degrees.
constexpr double kPhaseStepDays = 2.0;
// Width at which a refined bracket stops (days, about 0.2 ms).
constexpr double kRootToleranceDays = 2e-9;
constexpr int kRootIterations = 100;
// Heights a site may take, metres above the WGS-84 ellipsoid: from below the deepest
// ocean floor (Challenger Deep, about -10.9 km) to the Moon's mean distance (384,400 km).
constexpr double kMinSiteHeightM = -12000.0;
constexpr double kMaxSiteHeightM = 384400.0e3;
// Below this margin (degrees) of the altitude at a meridian passage above or below a
// horizon, the passage is replaced by the true extremum of the altitude nearby, so that a
// body grazing the horizon off the meridian (the Moon at high latitudes) is not missed.
constexpr double kGrazingMarginDeg = 0.5;
constexpr double kGrazingWindowDays = 0.06;

// Light-time passes after the geometric first guess.
constexpr int kLightTimePasses = 2;

Vec3 position_of(const StateVector& s) {
    return {s[0], s[1], s[2]};
}

Vec3 velocity_of(const StateVector& s) {
    return {s[3], s[4], s[5]};
}

// Root of f in the bracket [a, b] (fa, fb of opposite signs or one of them zero) by the
// Anderson-Bjorck variant of regula falsi, with a bisection whenever the bracket fails to
// halve in three steps. Stops when the bracket is narrower than tol.
template <class F>
double refine_bracket(F&& f, double a, double fa, double b, double fb, double tol) {
    if (fa == 0.0) {
        return a;
    }
    if (fb == 0.0) {
        return b;
    }
    double lo = a;
    double flo = fa;
    double hi = b;
    double fhi = fb;
    int kept = 0; // +1: lo was kept last step, -1: hi was kept
    double width_mark = hi - lo;
    int since_mark = 0;
    for (int iter = 0; iter < kRootIterations && hi - lo > tol; ++iter) {
        double c;
        if (since_mark >= 3) {
            c = 0.5 * (lo + hi);
        } else {
            c = (lo * fhi - hi * flo) / (fhi - flo);
            if (!(c > lo && c < hi)) {
                c = 0.5 * (lo + hi);
            }
        }
        const double fc = f(c);
        if (fc == 0.0) {
            return c;
        }
        if ((fc < 0.0) == (flo < 0.0)) {
            // Root in [c, hi]: hi is kept.
            if (kept == -1) {
                const double m = 1.0 - fc / flo;
                fhi *= m > 0.0 ? m : 0.5;
            }
            lo = c;
            flo = fc;
            kept = -1;
        } else {
            if (kept == 1) {
                const double m = 1.0 - fc / fhi;
                flo *= m > 0.0 ? m : 0.5;
            }
            hi = c;
            fhi = fc;
            kept = 1;
        }
        if (hi - lo <= 0.5 * width_mark) {
            width_mark = hi - lo;
            since_mark = 0;
        } else {
            ++since_mark;
            if (since_mark > 3) {
                width_mark = hi - lo;
                since_mark = 0;
            }
        }
    }
    return std::fabs(flo) < std::fabs(fhi) ? lo : hi;
}

// Abscissa of the largest value of f on [a, b] by golden-section search (tol in days).
template <class F>
double golden_maximum(F&& f, double a, double b, double tol) {
    constexpr double kInvPhi = 0.6180339887498949;
    double x1 = b - kInvPhi * (b - a);
    double x2 = a + kInvPhi * (b - a);
    double f1 = f(x1);
    double f2 = f(x2);
    for (int iter = 0; iter < kRootIterations && b - a > tol; ++iter) {
        if (f1 < f2) {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + kInvPhi * (b - a);
            f2 = f(x2);
        } else {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - kInvPhi * (b - a);
            f1 = f(x1);
        }
    }
    return f1 > f2 ? x1 : x2;
}

void check_span(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) {
        throw std::invalid_argument("almanac: the span must be finite");
    }
}

} // namespace

Vec3 apparent_geocentric(IEvaluator& target, const StateVector& earth, double jd_tdb) {
    const Vec3 e = position_of(earth);
    Vec3 g = position_of(target.evaluate(jd_tdb)) - e;
    for (int pass = 0; pass < kLightTimePasses; ++pass) {
        const double tau = g.norm() / kLightKmPerDay;
        g = position_of(target.evaluate(jd_tdb - tau)) - e;
    }
    return apply_aberration_velocity(g, velocity_of(earth));
}

namespace {

double ecliptic_longitude_deg(const Vec3& icrs, const FrameOfDateGrid::Value& f) {
    const Vec3 r = f.rotation * icrs;
    const double eps = f.true_obliquity_deg * kDegToRad;
    const double y = std::cos(eps) * r.y + std::sin(eps) * r.z;
    return wrap_degrees_zero_at_full_turn(std::atan2(y, r.x) * kRadToDeg);
}

} // namespace

double almanac_tdb_from_tt(double jd_tt) {
    const double m = 6.239996 + 1.99096871e-7 * (jd_tt - kJ2000) * kSecondsPerDay;
    return jd_tt + 0.001657 * std::sin(m + 0.01671 * std::sin(m)) / kSecondsPerDay;
}

namespace {

// Most nodes the process-wide cache holds (about 550 years at two-day steps); past it the
// cache starts afresh.
constexpr std::size_t kFrameCacheLimit = 100000;
constexpr double kMaxFrameGridDays = 1e6;

std::mutex& frame_cache_mutex() {
    static std::mutex m;
    return m;
}

std::unordered_map<long long, FrameOfDateGrid::Value>& frame_cache() {
    static std::unordered_map<long long, FrameOfDateGrid::Value> cache;
    return cache;
}

FrameOfDateGrid::Value frame_value(double jd_tt) {
    const FrameOfDate f = frame_of_date(jd_tt);
    FrameOfDateGrid::Value v{f.rotation, f.nutation_longitude_deg, f.true_obliquity_deg, 0.0};
    v.gast_minus_era_deg = fmod_wrap_degrees_signed(
        apparent_sidereal_time(jd_tt, f.nutation_longitude_deg, f.true_obliquity_deg) -
        earth_rotation_angle(jd_tt));
    return v;
}

} // namespace

void FrameOfDateGrid::clear_cache() {
    std::lock_guard<std::mutex> lock(frame_cache_mutex());
    frame_cache().clear();
}

FrameOfDateGrid::FrameOfDateGrid(double jd_tt_start, double jd_tt_end) {
    if (!std::isfinite(jd_tt_start) || !std::isfinite(jd_tt_end) || jd_tt_end < jd_tt_start) {
        throw std::invalid_argument("frame grid: the span must be finite and ordered");
    }
    // Nodes are held for the whole span (96 bytes each, one per two days): a bound on the
    // span is a bound on the memory, 48 MB at 1e6 days (2,700 years; a search over more
    // is made in parts).
    if (jd_tt_end - jd_tt_start > kMaxFrameGridDays) {
        throw std::invalid_argument("almanac: a search spans at most 1e6 days (2,700 years)");
    }
    first_ = static_cast<long long>(std::floor((jd_tt_start - kJ2000) / kFrameNodeDays)) - 2;
    const long long last =
        static_cast<long long>(std::floor((jd_tt_end - kJ2000) / kFrameNodeDays)) + 3;
    nodes_.resize(static_cast<std::size_t>(last - first_ + 1));
    std::vector<long long> missing;
    {
        std::lock_guard<std::mutex> lock(frame_cache_mutex());
        auto& cache = frame_cache();
        for (long long k = first_; k <= last; ++k) {
            const auto hit = cache.find(k);
            if (hit != cache.end()) {
                nodes_[static_cast<std::size_t>(k - first_)] = hit->second;
            } else {
                missing.push_back(k);
            }
        }
    }
    for (const long long k : missing) {
        nodes_[static_cast<std::size_t>(k - first_)] =
            frame_value(kJ2000 + static_cast<double>(k) * kFrameNodeDays);
    }
    if (!missing.empty()) {
        std::lock_guard<std::mutex> lock(frame_cache_mutex());
        auto& cache = frame_cache();
        if (cache.size() + missing.size() > kFrameCacheLimit) {
            cache.clear();
        }
        for (const long long k : missing) {
            cache.emplace(k, nodes_[static_cast<std::size_t>(k - first_)]);
        }
    }
}

FrameOfDateGrid::Value FrameOfDateGrid::at(double jd_tt) const {
    const double x = (jd_tt - kJ2000) / kFrameNodeDays - static_cast<double>(first_);
    const double k = std::floor(x);
    // Four nodes k-1 .. k+2 around the epoch.
    if (!(k >= 1.0) || k + 2.0 >= static_cast<double>(nodes_.size())) {
        return frame_value(jd_tt);
    }
    const auto i = static_cast<std::size_t>(k) - 1;
    const double u = x - k;
    const auto [w0, w1, w2, w3] = lagrange4_weights(u);
    const Value& a = nodes_[i];
    const Value& b = nodes_[i + 1];
    const Value& c = nodes_[i + 2];
    const Value& d = nodes_[i + 3];
    Value v;
    for (int j = 0; j < 9; ++j) {
        v.rotation.m[j] = w0 * a.rotation.m[j] + w1 * b.rotation.m[j] + w2 * c.rotation.m[j] +
                          w3 * d.rotation.m[j];
    }
    v.nutation_longitude_deg = w0 * a.nutation_longitude_deg + w1 * b.nutation_longitude_deg +
                               w2 * c.nutation_longitude_deg + w3 * d.nutation_longitude_deg;
    v.true_obliquity_deg = w0 * a.true_obliquity_deg + w1 * b.true_obliquity_deg +
                           w2 * c.true_obliquity_deg + w3 * d.true_obliquity_deg;
    v.gast_minus_era_deg = w0 * a.gast_minus_era_deg + w1 * b.gast_minus_era_deg +
                           w2 * c.gast_minus_era_deg + w3 * d.gast_minus_era_deg;
    return v;
}

TopocentricPlace topocentric_place(IEvaluator& target, IEvaluator& earth, bool light_time,
                                   const DeltaTTable& delta_t, const FrameOfDateGrid& frames,
                                   const AlmanacSite& site, double jd_tt) {
    const double jd_tdb = almanac_tdb_from_tt(jd_tt);
    const double jd_ut1 = delta_t.ut1_from_tt(jd_tt);
    const FrameOfDateGrid::Value f = frames.at(jd_tt);
    const double gast_deg = earth_rotation_angle(jd_ut1) + f.gast_minus_era_deg;
    const double theta = (gast_deg + site.lon_deg) * kDegToRad;
    const double ct = std::cos(theta);
    const double st = std::sin(theta);

    // The site on its meridian (x towards longitude 0 of the meridian frame, z north),
    // turned onto the true equator of date by the local sidereal angle.
    const Vec3 m = geodetic_to_cartesian_wgs84(0.0, site.lat_deg, site.height_m);
    const Vec3 site_tod{m.x * ct, m.x * st, m.z};
    const Vec3 site_vel_tod{-kEarthRotationRadPerDay * m.x * st, kEarthRotationRadPerDay * m.x * ct,
                            0.0};
    const Mat3 to_icrs = f.rotation.transpose();
    const StateVector es = earth.evaluate(jd_tdb);
    const Vec3 observer = position_of(es) + to_icrs * site_tod;
    const Vec3 observer_vel = velocity_of(es) + to_icrs * site_vel_tod;

    const StateVector ts = target.evaluate(jd_tdb);
    const Vec3 pos = position_of(ts);
    Vec3 g = pos - observer;
    if (light_time) {
        // The retarded position from the state at the epoch, p - v tau: the neglected
        // half a tau^2 is millimetres for the Moon and under 2 km for the planets.
        const Vec3 v = velocity_of(ts);
        for (int pass = 0; pass < kLightTimePasses + 1; ++pass) {
            const double tau = g.norm() / kLightKmPerDay;
            g = pos - tau * v - observer;
        }
    }
    const double distance = g.norm();
    const Vec3 w = f.rotation * apply_aberration_velocity(g, observer_vel);
    const double n = w.norm();
    // Components in the site's meridian frame: x towards the meridian's equator point,
    // y towards the east, z north.
    const double x = ct * w.x + st * w.y;
    const double y = -st * w.x + ct * w.y;
    const double z = w.z;
    const double phi = site.lat_deg * kDegToRad;
    TopocentricPlace p;
    p.altitude_deg =
        std::asin(std::clamp((x * std::cos(phi) + z * std::sin(phi)) / n, -1.0, 1.0)) * kRadToDeg;
    p.hour_angle_deg = std::atan2(-y, x) * kRadToDeg;
    p.declination_deg = std::asin(std::clamp(z / n, -1.0, 1.0)) * kRadToDeg;
    p.distance_km = distance;
    return p;
}

std::vector<HorizonEvent> find_horizon_events(IEvaluator& target, IEvaluator& earth,
                                              bool light_time, const DeltaTTable& delta_t,
                                              const AlmanacSite& site_given, double jd_tt_start,
                                              double jd_tt_end, const Horizon* horizons,
                                              std::size_t horizon_count, bool transits,
                                              unsigned kinds) {
    check_span(jd_tt_start, jd_tt_end);
    if (!(site_given.lat_deg >= -90.0 && site_given.lat_deg <= 90.0)) {
        throw std::invalid_argument("almanac: latitude must be within [-90, 90]");
    }
    if (!std::isfinite(site_given.lon_deg)) {
        throw std::invalid_argument("almanac: longitude must be finite");
    }
    if (!std::isfinite(site_given.height_m)) {
        throw std::invalid_argument("almanac: height must be finite");
    }
    if (!(site_given.height_m >= kMinSiteHeightM && site_given.height_m <= kMaxSiteHeightM)) {
        throw std::invalid_argument(
            "almanac: height must be within [-12000, 384400000] m (the ocean floor to the "
            "Moon's distance)");
    }
    // The longitude reduced exactly (fmod: exact, and the identity below 360 degrees)
    // before it meets the sidereal angle.
    AlmanacSite site = site_given;
    site.lon_deg = std::fmod(site.lon_deg, 360.0);
    for (std::size_t j = 0; j < horizon_count; ++j) {
        if (!std::isfinite(horizons[j].altitude_deg) || !std::isfinite(horizons[j].radius_km) ||
            horizons[j].radius_km < 0.0) {
            throw std::invalid_argument("almanac: horizons must be finite");
        }
    }
    std::vector<HorizonEvent> events;
    if (!(jd_tt_end > jd_tt_start)) {
        return events;
    }

    const FrameOfDateGrid frames(jd_tt_start, jd_tt_end);
    const auto place = [&](double t) {
        return topocentric_place(target, earth, light_time, delta_t, frames, site, t);
    };
    const auto horizon_alt = [&](std::size_t j, double distance_km) {
        const double r = horizons[j].radius_km;
        if (r == 0.0) {
            return horizons[j].altitude_deg;
        }
        return horizons[j].altitude_deg -
               std::asin(std::min(1.0, r / std::max(distance_km, r))) * kRadToDeg;
    };
    const auto excess = [&](std::size_t j, const TopocentricPlace& p) {
        return p.altitude_deg - horizon_alt(j, p.distance_km);
    };
    const double phi = site.lat_deg * kDegToRad;
    const double cos_phi = std::cos(phi);
    const double sin_phi = std::sin(phi);

    // The search walks from meridian passage to meridian passage (hour angle 0 and 180),
    // each predicted from the latest evaluated place and the measured rate of the hour
    // angle. Between two consecutive nodes (the passages and the ends of the span) the
    // altitude is taken as monotonic, so a difference of sign of altitude minus horizon
    // at the two nodes is one rising or setting, solved at once. A passage is evaluated
    // unless (without transits) the extreme altitude there, from the latest declination,
    // lies clear of every horizon by a margin covering the parallax and the declination's
    // drift, and the latest evaluated place is recent (or a crossing in the segment the
    // passage closes will evaluate places). With transits every passage is
    // refined by the secant method.
    struct Node {
        double t;
        int kind; // -1 end of span, kUpperTransit, kLowerTransit
        bool evaluated;
        TopocentricPlace p;
    };
    // Signs (+1 above, -1 below) of the current and previous node for each horizon.
    std::vector<signed char> signs_prev(horizon_count);
    std::vector<signed char> signs_next(horizon_count);

    double rate = kSiderealRateDegPerDay; // hour angle, degrees per day
    double dec_rate = 0.0;                // |declination rate|, degrees per day
    double dec_slope = 0.0;               // declination rate, degrees per day
    double last_t = 0.0;
    TopocentricPlace last{};
    double ref_t = 0.0;
    TopocentricPlace ref{};
    bool have_ref = false;
    const auto eval = [&](double t) {
        const TopocentricPlace p = place(t);
        if (!have_ref) {
            ref_t = t;
            ref = p;
            have_ref = true;
        } else if (std::fabs(t - ref_t) >= 0.05) {
            const double dt = t - ref_t;
            const double turns =
                std::round((dt * rate - wrap_degrees_zero_at_full_turn(p.hour_angle_deg -
                                                                       ref.hour_angle_deg)) /
                           360.0);
            const double moved =
                wrap_degrees_zero_at_full_turn(p.hour_angle_deg - ref.hour_angle_deg) +
                360.0 * turns;
            const double measured = moved / dt;
            if (measured > 300.0 && measured < 400.0) {
                rate = measured;
            }
            dec_slope = (p.declination_deg - ref.declination_deg) / dt;
            dec_rate = std::fabs(dec_slope);
            ref_t = t;
            ref = p;
        }
        last_t = t;
        last = p;
        return p;
    };
    const auto signs_of = [&](const TopocentricPlace& p, std::vector<signed char>& out) {
        for (std::size_t j = 0; j < horizon_count; ++j) {
            out[j] = excess(j, p) >= 0.0 ? 1 : -1;
        }
    };
    // Signs at a passage of the given kind at time t from the latest place, when every
    // one is certain; false otherwise.
    const auto certain_signs = [&](double t, int kind, std::vector<signed char>& out) {
        const double dec = last.declination_deg;
        const double extreme = kind == kUpperTransit ? 90.0 - std::fabs(site.lat_deg - dec)
                                                     : -90.0 + std::fabs(site.lat_deg + dec);
        const double parallax =
            std::asin(std::min(1.0, kWgs84EquatorialRadiusKm / last.distance_km)) * kRadToDeg;
        const double margin =
            kSkipMarginDeg + parallax + (1.5 * dec_rate + 1.0) * std::fabs(t - last_t);
        for (std::size_t j = 0; j < horizon_count; ++j) {
            const double d = extreme - horizon_alt(j, last.distance_km);
            if (std::fabs(d) <= margin) {
                return false;
            }
            out[j] = d > 0.0 ? 1 : -1;
        }
        return true;
    };

    // Solves the crossings of every horizon between nodes a and b (signs sa, sb).
    const auto solve_segment = [&](const Node& a, const Node& b,
                                   const std::vector<signed char>& sa,
                                   const std::vector<signed char>& sb) {
        if (!(b.t > a.t)) {
            return;
        }
        for (std::size_t j = 0; j < horizon_count; ++j) {
            if (sa[j] == sb[j]) {
                continue;
            }
            const bool rising = sb[j] > 0;
            if (!(kinds & (rising ? kRisingsMask : kSettingsMask))) {
                continue;
            }
            // First guess: the hour angle at which the body reaches the horizon with the
            // declination extrapolated from the latest places, turned into time from the
            // latest place at the measured rate of the hour angle (two passes).
            double guess = 0.5 * (a.t + b.t);
            for (int pass = 0; pass < 2; ++pass) {
                const double dec =
                    (last.declination_deg + dec_slope * (guess - last_t)) * kDegToRad;
                const double h0 = horizon_alt(j, last.distance_km) * kDegToRad;
                const double c =
                    (std::sin(h0) - sin_phi * std::sin(dec)) / (cos_phi * std::cos(dec));
                if (!(c > -1.0 && c < 1.0)) {
                    break;
                }
                const double h_event = std::acos(c) * kRadToDeg * (rising ? -1.0 : 1.0);
                double t_pred =
                    last_t + wrap_degrees_zero_at_full_turn(h_event - last.hour_angle_deg) / rate;
                const double turn = 360.0 / rate;
                if (t_pred >= b.t) {
                    t_pred -= turn * std::ceil((t_pred - b.t) / turn + 1e-12);
                }
                if (t_pred <= a.t) {
                    t_pred += turn * std::ceil((a.t - t_pred) / turn + 1e-12);
                }
                if (!(t_pred < b.t)) {
                    break;
                }
                guess = t_pred;
            }
            double lo = a.t;
            double hi = b.t;
            const double lo_sign = sa[j];
            double x = guess;
            double root = x;
            double x_prev = 0.0;
            double f_prev = 0.0;
            bool have_prev = false;
            for (int iter = 0; iter < kRootIterations; ++iter) {
                const TopocentricPlace px = eval(x);
                const double fx = excess(j, px);
                if (fx == 0.0) {
                    root = x;
                    break;
                }
                if ((fx < 0.0) == (lo_sign < 0.0)) {
                    lo = x;
                } else {
                    hi = x;
                }
                double slope;
                if (have_prev && x != x_prev) {
                    slope = (fx - f_prev) / (x - x_prev);
                } else {
                    const double dec = px.declination_deg * kDegToRad;
                    const double ha = px.hour_angle_deg * kDegToRad;
                    const double cos_h = std::cos(px.altitude_deg * kDegToRad);
                    slope = -cos_phi * std::cos(dec) * std::sin(ha) / std::max(cos_h, 1e-9) * rate;
                }
                const bool newton = slope != 0.0 && std::isfinite(slope);
                double xn = newton ? x - fx / slope : 0.5 * (lo + hi);
                if (newton && std::fabs(xn - x) < kRootToleranceDays) {
                    root = xn; // converged: the last step is below the tolerance
                    break;
                }
                // A secant step's error is about (f''/2f') e_n e_(n-1). Near the horizon
                // the altitude's f''/f' is about w cot H (w the rate of the hour angle in
                // radians a day), so a step whose bound, with a unit to spare, falls under
                // the tolerance is taken without evaluating its end.
                const double sin_ha = std::fabs(std::sin(px.hour_angle_deg * kDegToRad));
                const double curvature =
                    0.5 * rate * kDegToRad * std::fabs(std::cos(px.hour_angle_deg * kDegToRad)) /
                        std::max(sin_ha, 1e-6) +
                    1.0;
                if (newton && have_prev && std::fabs(xn - x) < 1e-4 &&
                    curvature * std::fabs(xn - x) * std::fabs(x - x_prev) <
                        0.5 * kRootToleranceDays &&
                    xn > lo && xn < hi) {
                    root = xn;
                    break;
                }
                if (!(xn > lo && xn < hi)) {
                    xn = 0.5 * (lo + hi);
                }
                x_prev = x;
                f_prev = fx;
                have_prev = true;
                root = xn;
                if (hi - lo < kRootToleranceDays) {
                    break;
                }
                x = xn;
            }
            if (root >= jd_tt_start && root < jd_tt_end) {
                events.push_back({root, rising ? kRising : kSetting, static_cast<int>(j)});
            }
        }
    };

    // Moves an evaluated passage within the grazing margin of a horizon to the nearby
    // extremum of the altitude, where the sign of the excess is decided.
    const auto settle_grazing = [&](Node& n) {
        bool grazing = false;
        for (std::size_t j = 0; j < horizon_count; ++j) {
            grazing = grazing || std::fabs(excess(j, n.p)) < kGrazingMarginDeg;
        }
        if (!grazing) {
            return;
        }
        const double sign = n.kind == kUpperTransit ? 1.0 : -1.0;
        const double lo = std::max(jd_tt_start, n.t - kGrazingWindowDays);
        const double hi = std::min(jd_tt_end, n.t + kGrazingWindowDays);
        if (!(hi > lo)) {
            return;
        }
        const double t =
            golden_maximum([&](double s) { return sign * place(s).altitude_deg; }, lo, hi, 1e-6);
        const TopocentricPlace p = place(t);
        if (sign * p.altitude_deg > sign * n.p.altitude_deg) {
            n.t = t;
            n.p = p;
        }
    };

    Node prev{jd_tt_start, -1, true, eval(jd_tt_start)};
    signs_of(prev.p, signs_prev);
    int next_kind = -1;
    // Passages come at least kPassageGapDays apart and the hour angle turns at 300 to 400
    // degrees a day, so a span holds no more passages than this; the bound makes the walk
    // end for every input.
    const double passage_bound =
        2.0 * (jd_tt_end - jd_tt_start) * (400.0 / 360.0 + 1.0 / kPassageGapDays) + 16.0;
    for (double passages = 0.0;; passages += 1.0) {
        if (passages > passage_bound) {
            throw std::runtime_error("almanac: the meridian passages did not advance");
        }
        // The next passage: after the span's start the nearer of 0 and 180 degrees
        // ahead, afterwards the other kind than the previous node's.
        double target_ha;
        if (next_kind < 0) {
            const double ahead0 = wrap_degrees_zero_at_full_turn(-prev.p.hour_angle_deg);
            const double ahead180 = wrap_degrees_zero_at_full_turn(180.0 - prev.p.hour_angle_deg);
            next_kind = ahead0 <= ahead180 ? kUpperTransit : kLowerTransit;
        }
        target_ha = next_kind == kUpperTransit ? 0.0 : 180.0;
        double tn = last_t + wrap_degrees_zero_at_full_turn(target_ha - last.hour_angle_deg) / rate;
        if (prev.kind >= 0 && tn < prev.t + kPassageGapDays) {
            tn += 360.0 / rate;
        }
        if (tn >= jd_tt_end) {
            break;
        }
        Node node{tn, next_kind, false, TopocentricPlace{}};
        bool skip = !transits && horizon_count > 0 && certain_signs(tn, next_kind, signs_next);
        if (skip && tn - last_t > kAnchorAgeDays) {
            // A passage more than a day and a bit after the latest evaluated place goes
            // unevaluated only when a crossing solved in the segment it closes will
            // evaluate places there.
            bool solves = false;
            for (std::size_t j = 0; j < horizon_count; ++j) {
                if (signs_prev[j] != signs_next[j] &&
                    (kinds & (signs_next[j] > 0 ? kRisingsMask : kSettingsMask))) {
                    solves = true;
                }
            }
            skip = solves;
        }
        if (!skip) {
            node.evaluated = true;
            node.p = eval(tn);
            if (transits) {
                double x0 = last_t == tn ? tn - 0.01 : tn;
                double x1 = tn;
                double f1 = fmod_wrap_degrees_signed(node.p.hour_angle_deg - target_ha);
                double f0 = f1 - rate * (x1 - x0);
                for (int iter = 0; iter < kSecantIterations && f1 != 0.0; ++iter) {
                    const double slope = (f1 - f0) / (x1 - x0);
                    const double step = -f1 / (slope > 0.0 ? slope : rate);
                    if (std::fabs(step) < kRootToleranceDays) {
                        x1 += step;
                        break;
                    }
                    x0 = x1;
                    f0 = f1;
                    x1 += step;
                    node.p = eval(x1);
                    f1 = fmod_wrap_degrees_signed(node.p.hour_angle_deg - target_ha);
                }
                node.t = x1;
                if (!(node.t < jd_tt_end)) {
                    break;
                }
                if (node.t >= jd_tt_start) {
                    events.push_back({node.t, node.kind, -1});
                }
            }
            if (horizon_count > 0) {
                settle_grazing(node);
                signs_of(node.p, signs_next);
            }
        }
        solve_segment(prev, node, signs_prev, signs_next);
        prev = node;
        std::swap(signs_prev, signs_next);
        next_kind = next_kind == kUpperTransit ? kLowerTransit : kUpperTransit;
    }
    if (horizon_count > 0) {
        Node end{jd_tt_end, -1, true, place(jd_tt_end)};
        signs_of(end.p, signs_next);
        solve_segment(prev, end, signs_prev, signs_next);
    }
    std::stable_sort(events.begin(), events.end(), [](const HorizonEvent& a, const HorizonEvent& b) {
        return a.jd_tt < b.jd_tt || (a.jd_tt == b.jd_tt && a.horizon < b.horizon);
    });
    return events;
}

double moon_sun_elongation(IEvaluator& moon, IEvaluator& sun, IEvaluator& earth,
                           const FrameOfDateGrid& frames, double jd_tt) {
    const double jd_tdb = almanac_tdb_from_tt(jd_tt);
    const StateVector es = earth.evaluate(jd_tdb);
    const FrameOfDateGrid::Value f = frames.at(jd_tt);
    const double lm = ecliptic_longitude_deg(apparent_geocentric(moon, es, jd_tdb), f);
    const double ls = ecliptic_longitude_deg(apparent_geocentric(sun, es, jd_tdb), f);
    return wrap_degrees_zero_at_full_turn(lm - ls);
}

std::vector<MoonPhaseEvent> find_moon_phases(IEvaluator& moon, IEvaluator& sun, IEvaluator& earth,
                                             double jd_tt_start, double jd_tt_end) {
    check_span(jd_tt_start, jd_tt_end);
    std::vector<MoonPhaseEvent> out;
    if (!(jd_tt_end > jd_tt_start)) {
        return out;
    }
    const FrameOfDateGrid frames(jd_tt_start, jd_tt_end);
    const auto elongation = [&](double t) {
        return moon_sun_elongation(moon, sun, earth, frames, t);
    };
    const double span = jd_tt_end - jd_tt_start;
    const auto steps = static_cast<std::size_t>(std::ceil(span / kPhaseStepDays));
    const double h = span / static_cast<double>(steps);
    double ta = jd_tt_start;
    double ea = elongation(ta);
    for (std::size_t k = 1; k <= steps; ++k) {
        const double tb = k == steps ? jd_tt_end : jd_tt_start + static_cast<double>(k) * h;
        const double eb = elongation(tb);
        const double d = fmod_wrap_degrees_signed(eb - ea);
        for (int q = 0; q < 4; ++q) {
            const double target = 90.0 * q;
            const double u = fmod_wrap_degrees_signed(ea - target);
            if (!(u < 0.0 && u + d >= 0.0)) {
                continue;
            }
            const double root = refine_bracket(
                [&](double t) { return fmod_wrap_degrees_signed(elongation(t) - target); }, ta, u,
                tb, u + d, kRootToleranceDays);
            if (root >= jd_tt_start && root < jd_tt_end) {
                out.push_back({root, q});
            }
        }
        ta = tb;
        ea = eb;
    }
    std::sort(out.begin(), out.end(),
              [](const MoonPhaseEvent& a, const MoonPhaseEvent& b) { return a.jd_tt < b.jd_tt; });
    return out;
}

double illuminated_fraction(IEvaluator& target, IEvaluator& sun, IEvaluator& earth, double jd_tt) {
    if (!std::isfinite(jd_tt)) {
        throw std::invalid_argument("almanac: epochs must be finite");
    }
    const double jd_tdb = almanac_tdb_from_tt(jd_tt);
    const Vec3 e = position_of(earth.evaluate(jd_tdb));
    Vec3 u = position_of(target.evaluate(jd_tdb)) - e;
    for (int pass = 0; pass < kLightTimePasses; ++pass) {
        const double tau = u.norm() / kLightKmPerDay;
        u = position_of(target.evaluate(jd_tdb - tau)) - e;
    }
    const Vec3 v = u - (position_of(sun.evaluate(jd_tdb)) - e);
    const double cos_i = std::clamp(dot(u, v) / (u.norm() * v.norm()), -1.0, 1.0);
    return 0.5 * (1.0 + cos_i);
}

} // namespace orrim::native
