#include "visibility/crescent.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>


#include "math/angles.hpp"
#include "math/constants.hpp"
#include "math/coordinates.hpp"
#include "math/lagrange4.hpp"
#include "math/record_loop.hpp"
#include "search/almanac.hpp"
#include "time/sidereal.hpp"

namespace orrim::native {

namespace {

constexpr double kMoonRadiusKm = 1737.4;
// Standard refraction at the horizon (degrees) and the Sun's semidiameter for its
// upper limb (the almanacs' -50' horizon of sunset).
constexpr double kRefractionDeg = 34.0 / 60.0;
constexpr double kSunHorizonDeg = -50.0 / 60.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kMaxNodes = 1000000;
// Hour-angle rates (degrees a day) of the mean Sun and of the mean Moon.
constexpr double kSunHourAngleRate = 360.0;
constexpr double kMoonHourAngleRate = 347.8;
constexpr double kRootToleranceDays = 1e-7;

struct Interpolated {
    Vec3 sun;
    Vec3 moon;
    double gast_minus_era_deg;
    double delta_t_seconds;
};

// Four-point Lagrange interpolation of the tabulated places at TT jd_tt.
Interpolated interpolate(const CrescentEphemeris& e, double jd_tt) {
    const double x = (jd_tt - e.jd_tt0) / e.step_days;
    const double k = std::floor(x);
    if (!(k >= 1.0) || k + 2.0 > static_cast<double>(e.count) - 1.0) {
        throw std::out_of_range("crescent: the instant is outside the tabulated places");
    }
    const auto i = static_cast<std::size_t>(k) - 1;
    const double u = x - k;
    const auto [w0, w1, w2, w3] = lagrange4_weights(u);
    Interpolated r;
    r.sun = w0 * e.sun[i] + w1 * e.sun[i + 1] + w2 * e.sun[i + 2] + w3 * e.sun[i + 3];
    r.moon = w0 * e.moon[i] + w1 * e.moon[i + 1] + w2 * e.moon[i + 2] + w3 * e.moon[i + 3];
    r.gast_minus_era_deg = w0 * e.gast_minus_era_deg[i] + w1 * e.gast_minus_era_deg[i + 1] +
                           w2 * e.gast_minus_era_deg[i + 2] + w3 * e.gast_minus_era_deg[i + 3];
    r.delta_t_seconds = w0 * e.delta_t_seconds[i] + w1 * e.delta_t_seconds[i + 1] +
                        w2 * e.delta_t_seconds[i + 2] + w3 * e.delta_t_seconds[i + 3];
    return r;
}

// Horizontal coordinates of a direction w (true equator of date) seen with the site's
// horizon under the local sidereal angle (cos, sin) theta.
struct Horizontal {
    double altitude_deg;
    double azimuth_deg; // from the north through the east, [0, 360)
    double distance_km;
};

Horizontal horizontal(const Vec3& w, double ct, double st, double cphi, double sphi) {
    const double n = w.norm();
    const double x = ct * w.x + st * w.y;
    const double y = -st * w.x + ct * w.y;
    const double z = w.z;
    const double up = x * cphi + z * sphi;
    const double north = -x * sphi + z * cphi;
    Horizontal h;
    h.altitude_deg = std::asin(std::clamp(up / n, -1.0, 1.0)) * kRadToDeg;
    h.azimuth_deg = wrap_degrees_zero_at_full_turn(std::atan2(y, north) * kRadToDeg);
    h.distance_km = n;
    return h;
}

// The places of the Sun and the Moon at one UT instant for one site.
struct Sky {
    double jd_tt;
    Vec3 sun_geo;
    Vec3 moon_geo;
    Vec3 sun_topo;
    Vec3 moon_topo;
    double ct, st;
};

class SiteView {
  public:
    SiteView(const CrescentEphemeris& e, const CrescentSite& s)
        : eph_(e), site_(s), cphi_(std::cos(s.lat_deg * kDegToRad)),
          sphi_(std::sin(s.lat_deg * kDegToRad)),
          meridian_(geodetic_to_cartesian_wgs84(0.0, s.lat_deg, s.height_m)) {}

    Sky at(double jd_ut) const {
        // Delta T from the table near the instant (it changes by microseconds a day).
        const double dt0 = eph_.delta_t_seconds[eph_.count / 2];
        Interpolated p = interpolate(eph_, jd_ut + dt0 / kSecondsPerDay);
        const double jd_tt = jd_ut + p.delta_t_seconds / kSecondsPerDay;
        p = interpolate(eph_, jd_tt);
        const double theta =
            (earth_rotation_angle(jd_ut) + p.gast_minus_era_deg + site_.lon_deg) * kDegToRad;
        Sky k;
        k.jd_tt = jd_tt;
        k.ct = std::cos(theta);
        k.st = std::sin(theta);
        const Vec3 site{meridian_.x * k.ct, meridian_.x * k.st, meridian_.z};
        k.sun_geo = p.sun;
        k.moon_geo = p.moon;
        k.sun_topo = p.sun - site;
        k.moon_topo = p.moon - site;
        return k;
    }

    Horizontal place(const Vec3& w, const Sky& k) const {
        return horizontal(w, k.ct, k.st, cphi_, sphi_);
    }

    // Altitude of the Sun's centre less its horizon of sunset (degrees).
    double sun_height(double jd_ut) const {
        const Sky k = at(jd_ut);
        return place(k.sun_topo, k).altitude_deg - kSunHorizonDeg;
    }

    // Altitude of the Moon's centre less its horizon (upper limb at 34' of refraction).
    double moon_height(double jd_ut) const {
        const Sky k = at(jd_ut);
        const Horizontal h = place(k.moon_topo, k);
        const double sd = std::asin(kMoonRadiusKm / h.distance_km) * kRadToDeg;
        return h.altitude_deg + kRefractionDeg + sd;
    }

    double lat_deg() const { return site_.lat_deg; }
    double lon_deg() const { return site_.lon_deg; }

  private:
    const CrescentEphemeris& eph_;
    CrescentSite site_;
    double cphi_, sphi_;
    Vec3 meridian_;
};

// Refines a sign change of f in [a, b] (f(a) = fa, f(b) = fb of opposite signs) by the
// Illinois variant of false position, to tol days.
template <class F> double refine(F&& f, double a, double fa, double b, double fb) {
    int side = 0;
    for (int i = 0; i < 60 && std::fabs(b - a) > kRootToleranceDays; ++i) {
        const double c = (a * fb - b * fa) / (fb - fa);
        const double fc = f(c);
        if (fc == 0.0) {
            return c;
        }
        if ((fc > 0.0) == (fb > 0.0)) {
            b = c;
            fb = fc;
            if (side == -1) {
                fa *= 0.5;
            }
            side = -1;
        } else {
            a = c;
            fa = fc;
            if (side == 1) {
                fb *= 0.5;
            }
            side = 1;
        }
    }
    return 0.5 * (a + b);
}

// The first crossing of f through zero after t0 (forward) or the last before t0
// (backward) within span days, going downwards (setting: descending) or upwards, found at
// step-day intervals: NaN when there is none. The search starts from a first guess: a
// window of +/- 2 steps around it is tried before the whole span.
template <class F>
double find_crossing(F&& f, double t0, double span, bool forward, bool descending, double guess) {
    constexpr double step = 10.0 / 1440.0;
    auto crossing = [&](double fa, double fb) {
        const bool down = fa > 0.0 && fb <= 0.0;
        const bool up = fa <= 0.0 && fb > 0.0;
        return descending ? down : up;
    };
    auto scan = [&](double lo, double hi) -> double {
        // Scans [lo, hi] forward or backward in steps; returns the crossing nearest t0.
        const int n = std::max(1, static_cast<int>(std::ceil((hi - lo) / step)));
        const double h = (hi - lo) / n;
        if (forward) {
            double a = lo;
            double fa = f(a);
            for (int i = 1; i <= n; ++i) {
                const double b = lo + i * h;
                const double fb = f(b);
                if (crossing(fa, fb)) {
                    return refine(f, a, fa, b, fb);
                }
                a = b;
                fa = fb;
            }
        } else {
            double b = hi;
            double fb = f(b);
            for (int i = 1; i <= n; ++i) {
                const double a = hi - i * h;
                const double fa = f(a);
                if (crossing(fa, fb)) {
                    return refine(f, a, fa, b, fb);
                }
                b = a;
                fb = fa;
            }
        }
        return kNaN;
    };
    if (std::isfinite(guess)) {
        // The guess's window, accepted only when no crossing lies between it and t0.
        const double lo = std::max(forward ? t0 : t0 - span, guess - 2.0 * step);
        const double hi = std::min(forward ? t0 + span : t0, guess + 2.0 * step);
        if (hi > lo) {
            const double r = scan(lo, hi);
            if (std::isfinite(r)) {
                const double gap_lo = forward ? t0 : r;
                const double gap_hi = forward ? r : t0;
                // Confirm by a coarse look at the gap between t0 and the crossing: there
                // the function keeps the sign it has before a forward crossing (after a
                // backward one).
                const bool positive = forward ? descending : !descending;
                const int m = std::max(1, static_cast<int>(std::ceil((gap_hi - gap_lo) / (3.0 * step))));
                bool clean = true;
                for (int i = 0; clean && i < m; ++i) {
                    const double t = forward ? gap_lo + i * (gap_hi - gap_lo) / m
                                             : gap_hi - i * (gap_hi - gap_lo) / m;
                    const double v = f(t);
                    clean = positive ? v > 0.0 : v <= 0.0;
                }
                if (clean) {
                    return r;
                }
            }
        }
    }
    return forward ? scan(t0, t0 + span) : scan(t0 - span, t0);
}

// The instant at which a body of declination dec_deg (degrees) and hour angle ha_deg at
// t0 reaches altitude h0_deg on the western (setting) or eastern side, by its mean
// hour-angle rate: NaN for a body that does not reach it.
double horizon_guess(double t0, double lat_deg, double dec_deg, double ha_deg, double h0_deg,
                     bool setting, double rate) {
    const double phi = lat_deg * kDegToRad;
    const double dec = dec_deg * kDegToRad;
    const double c = (std::sin(h0_deg * kDegToRad) - std::sin(phi) * std::sin(dec)) /
                     (std::cos(phi) * std::cos(dec));
    if (!(std::fabs(c) <= 1.0)) {
        return kNaN;
    }
    const double h = std::acos(c) * kRadToDeg;
    const double target = setting ? h : -h;
    double d = std::fmod(target - ha_deg, 360.0);
    if (setting) {
        if (d < 0.0) {
            d += 360.0;
        }
    } else if (d > 0.0) {
        d -= 360.0;
    }
    return t0 + d / rate;
}

struct EquatorialGuess {
    double dec_deg;
    double ha_deg;
};

EquatorialGuess equatorial(const Vec3& w, const Sky& k) {
    const double x = k.ct * w.x + k.st * w.y;
    const double y = -k.st * w.x + k.ct * w.y;
    EquatorialGuess g;
    g.dec_deg = std::asin(std::clamp(w.z / w.norm(), -1.0, 1.0)) * kRadToDeg;
    g.ha_deg = std::atan2(-y, x) * kRadToDeg;
    return g;
}

double angle_between_deg(const Vec3& a, const Vec3& b) {
    // atan2 of the cross and dot products: accurate at small and large angles alike.
    const Vec3 c = cross(a, b);
    return std::atan2(c.norm(), dot(a, b)) * kRadToDeg;
}

} // namespace

CrescentEphemeris tabulate_crescent_ephemeris(IEvaluator& moon, IEvaluator& sun, IEvaluator& earth,
                                              const DeltaTTable& delta_t, double jd_tt_start,
                                              double jd_tt_end, double step_days) {
    if (!std::isfinite(jd_tt_start) || !std::isfinite(jd_tt_end) || jd_tt_end < jd_tt_start) {
        throw std::invalid_argument("crescent: the span must be finite and ordered");
    }
    if (!(step_days > 0.0 && step_days <= 0.25)) {
        throw std::invalid_argument("crescent: the step must be positive and at most 0.25 day");
    }
    const double nodes = std::ceil((jd_tt_end - jd_tt_start) / step_days) + 5.0;
    if (!(nodes <= static_cast<double>(kMaxNodes))) {
        throw std::invalid_argument("crescent: the span is too long for the table");
    }
    CrescentEphemeris e;
    e.step_days = step_days;
    e.jd_tt0 = jd_tt_start - 2.0 * step_days;
    e.count = static_cast<std::size_t>(nodes);
    e.sun.resize(e.count);
    e.moon.resize(e.count);
    e.gast_minus_era_deg.resize(e.count);
    e.delta_t_seconds.resize(e.count);
    const FrameOfDateGrid frames(e.jd_tt0, e.jd_tt0 + static_cast<double>(e.count) * step_days);
    for (std::size_t k = 0; k < e.count; ++k) {
        const double jd_tt = e.jd_tt0 + static_cast<double>(k) * step_days;
        const double jd_tdb = almanac_tdb_from_tt(jd_tt);
        const StateVector es = earth.evaluate(jd_tdb);
        const FrameOfDateGrid::Value f = frames.at(jd_tt);
        e.sun[k] = f.rotation * apparent_geocentric(sun, es, jd_tdb);
        e.moon[k] = f.rotation * apparent_geocentric(moon, es, jd_tdb);
        e.gast_minus_era_deg[k] = f.gast_minus_era_deg;
        e.delta_t_seconds[k] = delta_t.seconds_at(jd_tt);
    }
    return e;
}

int yallop_category(double q) {
    if (!std::isfinite(q)) {
        return -1;
    }
    if (q > 0.216) {
        return 0;
    }
    if (q > -0.014) {
        return 1;
    }
    if (q > -0.160) {
        return 2;
    }
    if (q > -0.232) {
        return 3;
    }
    if (q > -0.293) {
        return 4;
    }
    return 5;
}

int odeh_zone(double v) {
    if (!std::isfinite(v)) {
        return -1;
    }
    if (v >= 5.65) {
        return 0;
    }
    if (v >= 2.0) {
        return 1;
    }
    if (v >= -0.96) {
        return 2;
    }
    return 3;
}

CrescentCircumstances crescent_circumstances(const CrescentEphemeris& eph, const CrescentSite& site,
                                             double jd_ut_local_noon, double jd_tt_conjunction,
                                             bool evening) {
    const SiteView view(eph, site);
    CrescentCircumstances c;
    auto nan_rest = [&c] {
        c.lag_minutes = c.best_jd_tt = c.moon_age_hours = kNaN;
        c.arcl_geocentric = c.arcl_topocentric = c.arcv_geocentric = c.arcv_topocentric = kNaN;
        c.daz = c.moon_altitude = c.moon_azimuth = c.sun_altitude = c.sun_azimuth = kNaN;
        c.semidiameter_topocentric = c.width_topocentric = c.width_odeh = kNaN;
        c.yallop_q = c.odeh_v = kNaN;
    };
    const double noon = jd_ut_local_noon;
    auto sun_f = [&view](double t) { return view.sun_height(t); };
    auto moon_f = [&view](double t) { return view.moon_height(t); };

    // The Sun: its first setting after noon (its last rising before noon).
    const Sky k0 = view.at(noon);
    const EquatorialGuess sg = equatorial(k0.sun_topo, k0);
    const double sun_guess = horizon_guess(noon, site.lat_deg, sg.dec_deg, sg.ha_deg,
                                           kSunHorizonDeg, evening, kSunHourAngleRate);
    const double t_sun = find_crossing(sun_f, noon, 1.0, evening, evening, sun_guess);
    c.sunset_jd_tt = kNaN;
    c.moonset_jd_tt = kNaN;
    if (!std::isfinite(t_sun)) {
        c.flag = kCrescentNoSunset;
        nan_rest();
        return c;
    }
    const Sky ks = view.at(t_sun);
    c.sunset_jd_tt = ks.jd_tt;

    // The Moon: its first setting after noon (its last rising before noon), searched
    // over a lunar day.
    const EquatorialGuess mg = equatorial(ks.moon_topo, ks);
    const double moon_guess = horizon_guess(t_sun, site.lat_deg, mg.dec_deg, mg.ha_deg,
                                            -kRefractionDeg - 0.26, evening, kMoonHourAngleRate);
    const double t_moon = find_crossing(moon_f, noon, 1.05, evening, evening, moon_guess);
    if (!std::isfinite(t_moon)) {
        c.flag = kCrescentNoMoonset;
        nan_rest();
        return c;
    }
    const Sky km = view.at(t_moon);
    c.moonset_jd_tt = km.jd_tt;
    const double lag_days = evening ? t_moon - t_sun : t_sun - t_moon;
    c.lag_minutes = lag_days * 1440.0;
    if (lag_days <= 0.0) {
        c.flag = kCrescentMoonsetFirst;
        const double lag = c.lag_minutes;
        nan_rest();
        c.lag_minutes = lag;
        return c;
    }
    const double t_best = evening ? t_sun + 4.0 / 9.0 * lag_days : t_sun - 4.0 / 9.0 * lag_days;
    const Sky kb = view.at(t_best);
    c.best_jd_tt = kb.jd_tt;
    c.moon_age_hours = (kb.jd_tt - jd_tt_conjunction) * 24.0;
    const bool born = evening ? ks.jd_tt > jd_tt_conjunction : ks.jd_tt < jd_tt_conjunction;
    c.flag = born ? kCrescentOk : kCrescentBeforeConjunction;

    const Horizontal sun_topo = view.place(kb.sun_topo, kb);
    const Horizontal moon_topo = view.place(kb.moon_topo, kb);
    const Horizontal sun_geo = view.place(kb.sun_geo, kb);
    const Horizontal moon_geo = view.place(kb.moon_geo, kb);
    c.sun_altitude = sun_topo.altitude_deg;
    c.sun_azimuth = sun_topo.azimuth_deg;
    c.moon_altitude = moon_topo.altitude_deg;
    c.moon_azimuth = moon_topo.azimuth_deg;
    c.arcl_geocentric = angle_between_deg(kb.sun_geo, kb.moon_geo);
    c.arcl_topocentric = angle_between_deg(kb.sun_topo, kb.moon_topo);
    c.arcv_geocentric = moon_geo.altitude_deg - sun_geo.altitude_deg;
    c.arcv_topocentric = moon_topo.altitude_deg - sun_topo.altitude_deg;
    c.daz = fmod_wrap_degrees_signed(sun_topo.azimuth_deg - moon_topo.azimuth_deg);
    const double sd_topo = std::asin(kMoonRadiusKm / moon_topo.distance_km) * kRadToDeg * 60.0;
    c.semidiameter_topocentric = sd_topo;
    c.width_topocentric = sd_topo * (1.0 - std::cos(c.arcl_geocentric * kDegToRad));
    c.width_odeh = sd_topo * (1.0 - std::cos(c.arcl_topocentric * kDegToRad));
    const double w = c.width_topocentric;
    c.yallop_q = (c.arcv_geocentric - (11.8371 - 6.3226 * w + 0.7319 * w * w - 0.1018 * w * w * w)) / 10.0;
    const double wo = c.width_odeh;
    c.odeh_v = c.arcv_topocentric - (-0.1018 * wo * wo * wo + 0.7319 * wo * wo - 6.3226 * wo + 7.1651);
    c.yallop_category = yallop_category(c.yallop_q);
    c.odeh_zone = odeh_zone(c.odeh_v);
    return c;
}

void crescent_circumstances_many(const CrescentEphemeris& eph, const CrescentSite* sites,
                                 std::size_t count, double jd_ut_noon_greenwich,
                                 double jd_tt_conjunction, bool evening, int threads,
                                 CrescentCircumstances* out) {
    // The record batches' loop: the team checked and bounded, fresh threads in a forked
    // child, the caller's interruption check between sites (see record_loop.hpp).
    for_each_record(count, threads, [&](std::size_t i) {
        const CrescentSite& s = sites[i];
        out[i] = crescent_circumstances(eph, s, jd_ut_noon_greenwich - s.lon_deg / 360.0,
                                        jd_tt_conjunction, evening);
    });
}

} // namespace orrim::native
