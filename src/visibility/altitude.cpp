#include "visibility/altitude.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "math/angles.hpp"
#include "math/coordinates.hpp"
#include "math/vec3.hpp"
#include "search/root_finders.hpp"
#include "time/aberration.hpp"
#include "time/nutation.hpp"
#include "time/obliquity.hpp"
#include "time/precession.hpp"
#include "time/sidereal.hpp"

namespace orrim::native {

namespace {

// Brent tolerance of the Sun-altitude refinement (degrees of altitude).
constexpr double kSunAltitudeTolerance = 1e-10;

double clamp_unit(double x) {
    return std::clamp(x, -1.0, 1.0);
}

} // namespace

double topocentric_altitude(IEvaluator& target, bool use_refraction, IEvaluator* earth,
                            double jd_ut, double lat_deg, double lon_deg, double pressure_mbar,
                            double temperature_c, double delta_t) {
    const double jd_tt = jd_ut + delta_t / kSecondsPerDay;
    const StateVector ts = target.evaluate_cached(jd_tt);
    Vec3 t{ts[0], ts[1], ts[2]};
    if (earth != nullptr) {
        const StateVector es = earth->evaluate_cached(jd_tt);
        if (t.norm() > 1e-10) {
            t = apply_aberration_velocity(t, Vec3{es[3], es[4], es[5]});
        }
    }
    const auto [dpsi, deps] = nutation(jd_tt);
    const double eps = mean_obliquity_p03(jd_tt) * kDegToRad + deps;
    const Vec3 w = true_equator_of_date(t, jd_tt, dpsi, deps);

    const double theta_deg =
        apparent_sidereal_time(jd_ut, dpsi * kRadToDeg, eps * kRadToDeg) + lon_deg;
    const double theta = theta_deg * kDegToRad;
    const double phi = lat_deg * kDegToRad;
    // Site on the true equator of date: the geodetic site turned by the local sidereal
    // angle instead of the longitude.
    const Vec3 o = geodetic_to_cartesian_wgs84(theta_deg, lat_deg, 0.0);
    const Vec3 r = (w - o) / kAuKm;

    const double dec = std::asin(clamp_unit(r.z / r.norm()));
    const double ra = std::atan2(r.y, r.x);
    const double ha = theta - ra;
    const double h = std::asin(clamp_unit(std::sin(dec) * std::sin(phi) +
                                          std::cos(dec) * std::cos(phi) * std::cos(ha))) *
                     kRadToDeg;
    if (!use_refraction || !(h > -5.0)) {
        return h;
    }
    return h + bennett_refraction_deg(h, pressure_mbar, temperature_c);
}

std::optional<double> find_sun_at_alt(IEvaluator& sun, double jd_midnight, double lat_deg,
                                      double lon_deg, double target_alt_deg, bool morning,
                                      double delta_t, IEvaluator* earth) {
    const double a = morning ? jd_midnight : jd_midnight + 0.5;
    const double b = a + 0.5;
    const auto altitude = [&](double jd) {
        return topocentric_altitude(sun, false, earth, jd, lat_deg, lon_deg, 0.0, 0.0, delta_t);
    };
    const double h_a = altitude(a);
    const double h_b = altitude(b);
    const bool bracketed = morning ? (h_a <= target_alt_deg && target_alt_deg <= h_b)
                                   : (h_b <= target_alt_deg && target_alt_deg <= h_a);
    if (!bracketed) {
        return std::nullopt;
    }
    double root;
    try {
        root = brent_root([&](double jd) { return altitude(jd) - target_alt_deg; }, a, b,
                          kSunAltitudeTolerance);
    } catch (const std::exception&) {
        // The ends were evaluated above, so only an evaluation inside the half-day can
        // fail here (for example a gap in an evaluator's coverage): no solution.
        return std::nullopt;
    }
    if (!std::isfinite(root)) {
        return std::nullopt;
    }
    return root;
}

double arcus_visionis(double mag, double limiting_mag, double extinction_k) {
    double base = 14.5;
    if (mag <= -4.0) {
        base = 5.0;
    } else if (mag <= -2.0) {
        base = 6.5;
    } else if (mag <= -1.0) {
        base = 7.5;
    } else if (mag <= 0.0) {
        base = 9.0;
    } else if (mag <= 1.0) {
        base = 10.0;
    } else if (mag <= 2.0) {
        base = 11.0;
    } else if (mag <= 3.0) {
        base = 12.0;
    } else if (mag <= 4.0) {
        base = 13.0;
    }
    const double av = base + (6.5 - limiting_mag) * 0.8 + (extinction_k - 0.25) * 4.0;
    return av > 3.0 ? av : 3.0;
}

} // namespace orrim::native
