#include "search/eclipses.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "math/angles.hpp"
#include "math/coordinates.hpp"
#include "search/root_finders.hpp"

namespace orrim::native {

namespace {

// Sun and Moon positions (km) at one epoch.
struct SunMoon {
    Vec3 s;
    Vec3 m;
};

SunMoon sun_moon(IEvaluator& sun, IEvaluator& moon, double t) {
    const StateVector a = sun.evaluate_cached(t);
    const StateVector b = moon.evaluate_cached(t);
    return {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}};
}

// Angular radius asin(R / d) in degrees, the ratio clamped to [-1, 1].
double asinr(double radius_km, double distance_km) {
    return std::asin(std::clamp(radius_km / distance_km, -1.0, 1.0)) * kRadToDeg;
}

// The common frame of both eclipse searches. separation(p) is the angle to minimise and
// limit(p) the separation below which the disks touch, both of one SunMoon sample;
// offset is the longitude difference of the syzygy (0 new moon, 180 full moon).
template <class Separation, class Limit>
std::vector<Event> eclipse_search(const char* fn, const char* label, IEvaluator& sun,
                                  IEvaluator& moon, double jd_start, double jd_end, double dt_days,
                                  double offset, double window, Separation separation,
                                  Limit limit) {
    check_search_span(fn, "jd_start", "jd_end", "dt_days", jd_start, jd_end, dt_days);
    const auto syzygy = [&](double t) {
        const SunMoon p = sun_moon(sun, moon, t);
        return fmod_wrap_degrees_signed(frame_longitude(p.s) - frame_longitude(p.m) - offset);
    };
    const auto sep_at = [&](double t) { return separation(sun_moon(sun, moon, t)); };
    const auto contact = [&](double t) {
        const SunMoon p = sun_moon(sun, moon, t);
        return separation(p) - limit(p);
    };

    std::vector<Event> events;
    for (const double t0 : find_roots(syzygy, jd_start, jd_end, dt_days, 1e-12)) {
        double t_mid = t0;
        try {
            t_mid = brent_minimize(sep_at, t0 - 1.0, t0 + 1.0, 1e-10, kSearchRefineIterations);
        } catch (const std::exception&) {
            // An epoch refused near the span's ends: greatest phase at the syzygy itself.
        }
        const SunMoon p = sun_moon(sun, moon, t_mid);
        const double sep = separation(p);
        if (sep >= limit(p)) {
            continue;
        }
        double t_start = t_mid;
        double t_end = t_mid;
        try {
            const double c_mid = contact(t_mid);
            if (contact(t_mid - window) * c_mid < 0.0) {
                t_start =
                    brent_root(contact, t_mid - window, t_mid, 1e-12, kSearchRefineIterations);
            }
            if (c_mid * contact(t_mid + window) < 0.0) {
                t_end = brent_root(contact, t_mid, t_mid + window, 1e-12, kSearchRefineIterations);
            }
        } catch (const std::exception&) {
            t_start = t_mid;
            t_end = t_mid;
        }
        events.push_back({label, t_mid, t_start, t_end, sep, ""});
    }
    return events;
}

void require_finite(double value, const char* fn, const char* name) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument(std::string(fn) + ": " + name + " must be finite");
    }
}

} // namespace

std::vector<Event> find_solar_eclipses(const EvaluatorPtr& sun, const EvaluatorPtr& moon,
                                       double jd_start, double jd_end, double r_sun_km,
                                       double r_moon_km, double dt_days) {
    if (!sun || !moon) {
        throw std::invalid_argument("find_solar_eclipses requires Sun and Moon evaluators");
    }
    require_finite(r_sun_km, "find_solar_eclipses", "r_sun_km");
    require_finite(r_moon_km, "find_solar_eclipses", "r_moon_km");
    return eclipse_search(
        "find_solar_eclipses", "Solar Eclipse", *sun, *moon, jd_start, jd_end, dt_days, 0.0, 0.1,
        [](const SunMoon& p) { return angular_separation_deg(p.s, p.m); },
        [=](const SunMoon& p) {
            return asinr(r_sun_km, p.s.norm()) + asinr(r_moon_km, p.m.norm());
        });
}

std::vector<Event> find_lunar_eclipses(const EvaluatorPtr& sun, const EvaluatorPtr& moon,
                                       double jd_start, double jd_end, double r_sun_km,
                                       double r_moon_km, double r_earth_km, double dt_days) {
    if (!sun || !moon) {
        throw std::invalid_argument("find_lunar_eclipses requires Sun and Moon evaluators");
    }
    require_finite(r_sun_km, "find_lunar_eclipses", "r_sun_km");
    require_finite(r_moon_km, "find_lunar_eclipses", "r_moon_km");
    require_finite(r_earth_km, "find_lunar_eclipses", "r_earth_km");
    return eclipse_search(
        "find_lunar_eclipses", "Lunar Eclipse", *sun, *moon, jd_start, jd_end, dt_days, 180.0, 0.2,
        [](const SunMoon& p) { return angular_separation_deg(-p.s, p.m); },
        [=](const SunMoon& p) {
            const double d_sun = p.s.norm();
            const double d_moon = p.m.norm();
            return 1.01 * asinr(r_earth_km, d_moon) + asinr(r_sun_km, d_sun) +
                   asinr(r_earth_km, d_sun) + asinr(r_moon_km, d_moon);
        });
}

std::vector<double> find_eclipse_syzygy_candidates(const EvaluatorPtr& sun,
                                                   const EvaluatorPtr& moon, double jd_start,
                                                   double jd_end, bool lunar,
                                                   double max_separation_deg, double step_days) {
    if (!sun || !moon) {
        throw std::invalid_argument("eclipse syzygy candidates require Sun and Moon evaluators");
    }
    if (!std::isfinite(jd_start) || !std::isfinite(jd_end)) {
        throw std::invalid_argument("eclipse syzygy candidate bounds must be finite");
    }
    if (!std::isfinite(max_separation_deg) || max_separation_deg <= 0.0 ||
        max_separation_deg > 10.0) {
        throw std::invalid_argument(
            "eclipse syzygy candidate separation must be in (0, 10] degrees");
    }
    if (!std::isfinite(step_days) || step_days <= 0.0 || step_days > 5.0) {
        throw std::invalid_argument("eclipse syzygy candidate step must be in (0, 5] days");
    }
    std::vector<double> accepted;
    if (jd_end < jd_start || jd_end - jd_start < 2.0 * step_days) {
        return accepted;
    }
    IEvaluator& s = *sun;
    IEvaluator& m = *moon;
    const double sign = lunar ? -1.0 : 1.0;
    const auto angle = [&](double t) {
        const SunMoon p = sun_moon(s, m, t);
        return angular_separation_deg(sign * p.s, p.m);
    };
    for (const double t : find_extrema(angle, jd_start, jd_end, step_days, 1e-9)) {
        if (angle(t) <= max_separation_deg &&
            (accepted.empty() || std::fabs(t - accepted.back()) >= step_days)) {
            accepted.push_back(t);
        }
    }
    return accepted;
}

} // namespace orrim::native
