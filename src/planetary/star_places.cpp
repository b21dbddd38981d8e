#include "planetary/star_places.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "math/angles.hpp"
#include "math/constants.hpp"
#include "time/frame_of_date.hpp"

namespace orrim::native {

namespace {

// Deflection factors 2GM/c^2 (km) of the Sun, the Jupiter system and the Saturn system,
// as the planetary evaluator uses them (GM of DE440).
constexpr double kSunDeflectionKm = 2.95325008;
constexpr double kJupiterDeflectionKm = 0.00282;
constexpr double kSaturnDeflectionKm = 0.000844292;

Vec3 position_of(const StateVector& s) {
    return {s[0], s[1], s[2]};
}

Vec3 velocity_of(const StateVector& s) {
    return {s[3], s[4], s[5]};
}

void require_finite(double value, std::size_t i, const char* field) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("star " + std::to_string(i) + ": " + field +
                                    " must be finite");
    }
}

constexpr double kMasToRad = kArcsecToRad / 1000.0;
// Distance given to a star without parallax (km), as FixedStarEvaluator gives it.
constexpr double kFarKm = 9.4607e18;

} // namespace

// FixedStarEvaluator's motion with the parts that do not depend on time formed once:
// the same unit vectors, distance and velocity terms, in the same order of operations.
StarPlaces::Motion StarPlaces::motion_of(const StarAstrometry& s) {
    const double ra = s.ra_deg * kDegToRad;
    const double dec = s.dec_deg * kDegToRad;
    const double mu_ra = s.pm_ra_mas * kMasToRad;
    const double mu_dec = s.pm_dec_mas * kMasToRad;
    const double ca = std::cos(ra);
    const double sa = std::sin(ra);
    const double cd = std::cos(dec);
    const double sd = std::sin(dec);
    const Vec3 u{cd * ca, cd * sa, sd};
    const Vec3 p{-sa, ca, 0.0};
    const Vec3 q{-sd * ca, -sd * sa, cd};
    const Vec3 m = mu_ra * p + mu_dec * q;
    Motion out;
    if (s.parallax_mas > 1e-9) {
        const double distance = (1000.0 / s.parallax_mas) * kArcsecPerRad * kAuKm;
        const double vr = 3.15576e7 * s.rv_km_s;
        out.at_epoch = distance * u;
        out.per_year = distance * m + vr * u;
    } else {
        out.far = true;
        out.direction = u;
        out.per_year = m;
    }
    return out;
}

Vec3 StarPlaces::star_position(std::size_t i, double jd_tdb) const {
    const Motion& s = stars_[i];
    const double t = (jd_tdb - kJ2000) / 365.25;
    if (s.far) {
        return (s.direction + t * s.per_year) * kFarKm;
    }
    return s.at_epoch + t * s.per_year;
}

StarPlaces::StarPlaces(const std::vector<StarAstrometry>& stars, EvaluatorPtr earth,
                       EvaluatorPtr sun, EvaluatorPtr jupiter, EvaluatorPtr saturn,
                       double rate_step_days)
    : earth_(std::move(earth)), sun_(std::move(sun)), jupiter_(std::move(jupiter)),
      saturn_(std::move(saturn)), rate_step_days_(rate_step_days) {
    if (!earth_ || !sun_ || !jupiter_ || !saturn_) {
        throw std::invalid_argument(
            "star places require the earth, sun, jupiter and saturn evaluators");
    }
    if (!std::isfinite(rate_step_days) || !(rate_step_days > 0.0)) {
        throw std::invalid_argument("star places: rate_step_days must be finite and positive");
    }
    stars_.reserve(stars.size());
    for (std::size_t i = 0; i < stars.size(); ++i) {
        const StarAstrometry& s = stars[i];
        require_finite(s.ra_deg, i, "ra_deg");
        require_finite(s.dec_deg, i, "dec_deg");
        require_finite(s.pm_ra_mas, i, "pm_ra_mas");
        require_finite(s.pm_dec_mas, i, "pm_dec_mas");
        require_finite(s.parallax_mas, i, "parallax_mas");
        require_finite(s.rv_km_s, i, "rv_km_s");
        stars_.push_back(motion_of(s));
    }
}

// Everything of one epoch that every star shares: the Earth's state, the deflectors
// with their distances and unit vectors from the Earth, the aberration's velocity terms
// and the rotation to the ecliptic of date.
struct StarPlaces::Epoch {
    struct Bender {
        Vec3 position;       // geocentric (km)
        double distance = 0; // |position| (km)
        Vec3 towards_earth;  // -position / distance
        double factor_km = 0;
        bool active = false; // distance >= 1e-10 km
    };
    double jd_tdb = 0.0;
    Vec3 earth;
    std::array<Bender, 3> benders;
    bool moving = false; // the Earth's velocity is not zero
    Vec3 beta;           // velocity / c
    double inv_gamma = 1.0;
    double one_plus_inv_gamma = 2.0;
    Mat3 rotation = Mat3::identity();
    double cos_eps = 1.0;
    double sin_eps = 0.0;
};

StarPlaces::Epoch StarPlaces::epoch(double jd_tt, double jd_tdb) const {
    if (!std::isfinite(jd_tt) || !std::isfinite(jd_tdb)) {
        throw std::invalid_argument("star places epoch must be finite");
    }
    Epoch ep;
    ep.jd_tdb = jd_tdb;
    const StateVector e = earth_->evaluate_cached(jd_tdb);
    ep.earth = position_of(e);
    const Vec3 v = velocity_of(e);
    const auto bender = [](const Vec3& geocentric, double factor_km) {
        Epoch::Bender b;
        b.position = geocentric;
        b.distance = geocentric.norm();
        b.factor_km = factor_km;
        b.active = !(b.distance < 1e-10);
        if (b.active) {
            b.towards_earth = -geocentric / b.distance;
        }
        return b;
    };
    ep.benders = {
        bender(position_of(sun_->evaluate_cached(jd_tdb)) - ep.earth, kSunDeflectionKm),
        bender(position_of(jupiter_->evaluate_cached(jd_tdb)) - ep.earth, kJupiterDeflectionKm),
        bender(position_of(saturn_->evaluate_cached(jd_tdb)) - ep.earth, kSaturnDeflectionKm)};
    ep.moving = !(v.x == 0.0 && v.y == 0.0 && v.z == 0.0);
    ep.beta = v / kLightKmPerDay;
    ep.inv_gamma = std::sqrt(1.0 - dot(ep.beta, ep.beta));
    ep.one_plus_inv_gamma = 1.0 + ep.inv_gamma;
    const FrameOfDate frame = frame_of_date(jd_tt);
    ep.rotation = frame.rotation;
    const double eps = frame.true_obliquity_deg * kDegToRad;
    ep.cos_eps = std::cos(eps);
    ep.sin_eps = std::sin(eps);
    return ep;
}

// apply_light_deflection with the deflectors' distances and unit vectors of the epoch:
// the same operations per star in the same order.
Vec3 StarPlaces::deflected(const Vec3& g, const Epoch& ep) {
    const double d = g.norm();
    if (d < 1e-10) {
        return g;
    }
    Vec3 p = g / d;
    for (const Epoch::Bender& b : ep.benders) {
        if (!b.active) {
            continue;
        }
        const Vec3 to_target = d * p - b.position;
        const double qm = to_target.norm();
        if (qm < 1e-10) {
            continue;
        }
        const Vec3 q = to_target / qm;
        const double w =
            b.factor_km / (std::max(1e-8, dot(q, b.towards_earth) + 1.0) * b.distance);
        const Vec3 bent = p + w * cross(p, cross(b.towards_earth, q));
        p = bent / bent.norm();
    }
    return d * p;
}

// apply_aberration_velocity with the velocity terms of the epoch.
Vec3 StarPlaces::aberrated(const Vec3& p, const Epoch& ep) {
    const double d = p.norm();
    if (d < 1e-10 || !ep.moving) {
        return p;
    }
    const Vec3 u = p / d;
    const double q = dot(u, ep.beta);
    const Vec3 w = ep.inv_gamma * u + (1.0 + q / ep.one_plus_inv_gamma) * ep.beta;
    return w * (d / w.norm());
}

// Ecliptic of date x, y, z of star i's apparent direction (km) at the epoch.
Vec3 StarPlaces::apparent(std::size_t i, const Epoch& ep) const {
    // The catalogue's time runs at the barycentre: the light that reaches the Earth left
    // the star earlier by the projection of the Earth's position on the star's direction
    // (at most 0.006 day, in which the direction hardly moves).
    const Vec3 s0 = star_position(i, ep.jd_tdb);
    const double d0 = s0.norm();
    const double dt = d0 > 0.0 ? dot(s0, ep.earth) / (d0 * kLightKmPerDay) : 0.0;
    const Vec3 s = star_position(i, ep.jd_tdb + dt);
    const Vec3 g = aberrated(deflected(s - ep.earth, ep), ep);
    const Vec3 r = ep.rotation * g;
    return {r.x, ep.cos_eps * r.y + ep.sin_eps * r.z, ep.cos_eps * r.z - ep.sin_eps * r.y};
}

namespace {

double longitude_of(const Vec3& v) {
    return wrap_degrees_zero_at_full_turn(std::atan2(v.y, v.x) * kRadToDeg);
}

StarPlace place_of(const Vec3& v) {
    StarPlace p;
    p.lon_deg = longitude_of(v);
    const double dist = v.norm();
    p.lat_deg = dist > 0.0 ? std::asin(std::clamp(v.z / dist, -1.0, 1.0)) * kRadToDeg : 0.0;
    p.dist_km = dist;
    return p;
}

} // namespace

void StarPlaces::places_without_speed(double jd_tt, double jd_tdb, StarPlace* out) const {
    const Epoch ep = epoch(jd_tt, jd_tdb);
    for (std::size_t i = 0; i < stars_.size(); ++i) {
        out[i] = place_of(apparent(i, ep));
    }
}

void StarPlaces::places(double jd_tt, double jd_tdb, StarPlace* out) const {
    const double h = rate_step_days_;
    const Epoch ep = epoch(jd_tt, jd_tdb);
    const Epoch minus = epoch(jd_tt - h, jd_tdb - h);
    const Epoch plus = epoch(jd_tt + h, jd_tdb + h);
    for (std::size_t i = 0; i < stars_.size(); ++i) {
        out[i] = place_of(apparent(i, ep));
        double d = longitude_of(apparent(i, plus)) - longitude_of(apparent(i, minus));
        d -= 360.0 * std::floor((d + 180.0) / 360.0);
        out[i].speed_deg_per_day = d / (2.0 * h);
    }
}

namespace {

// a mod 360 floored (the sign of 360), as the host's float remainder gives it: fmod,
// then 360 added to a negative remainder. fmod is exact, and for a in [0, 720) it is a
// or a - 360 (exact by Sterbenz's lemma), which spares the library call for the
// differences of two longitudes in [0, 360) shifted by 180.
double floored_mod_360(double a) {
    double r;
    if (a >= 0.0 && a < 360.0) {
        r = a;
    } else if (a >= 360.0 && a < 720.0) {
        r = a - 360.0;
    } else {
        r = std::fmod(a, 360.0);
        if (r != 0.0) {
            if (r < 0.0) {
                r += 360.0;
            }
        } else {
            r = 0.0;
        }
    }
    return r;
}

// x squared by the library's pow(x, 2), as a float power x ** 2 in Python gives it: the
// compiler turns pow with a constant 2 into x * x, which differs from the library's
// pow in the last bit for about one argument in a thousand. The exponent is read from
// a volatile so that the separations equal those of the same formula written in Python.
double pow2(double x) {
    volatile double two = 2.0;
    return std::pow(x, two);
}

// lon_a - lon_b wrapped into (-180, 180] (degrees).
double wrapped_difference(double lon_a, double lon_b) {
    double d = lon_a - lon_b;
    d += 180.0;
    d = floored_mod_360(d);
    d -= 180.0;
    return d == -180.0 ? 180.0 : d;
}

} // namespace

void StarPlaces::conjunctions(double jd_tt, double jd_tdb, const double* lon_deg,
                              const double* lat_deg, std::size_t n, double orb_deg,
                              bool by_longitude, StarPlace* scratch,
                              std::vector<Conjunction>& out) const {
    if (!(orb_deg >= 0.0 && orb_deg <= 180.0)) {
        throw std::invalid_argument("orb must be within [0, 180] degrees");
    }
    out.clear();
    places_without_speed(jd_tt, jd_tdb, scratch);
    if (n == 0) {
        return;
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(lon_deg[k]) || !std::isfinite(lat_deg[k])) {
            throw std::invalid_argument("point " + std::to_string(k) +
                                        ": lon and lat must be finite");
        }
    }
    const std::size_t ns = stars_.size();
    // sin^2(sep/2) >= cos b1 cos b2 sin^2(dlon/2) >= c^2 sin^2(dlon/2), c the cosine of
    // the largest |latitude| of points and stars: a separation within the orb needs
    // sin(dlon/2) <= sin(orb/2) / c, which bounds the longitudes worth a closer look.
    double reach = orb_deg;
    if (!by_longitude) {
        double largest = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            largest = std::max(largest, std::fabs(lat_deg[k]));
        }
        for (std::size_t s = 0; s < ns; ++s) {
            largest = std::max(largest, std::fabs(scratch[s].lat_deg));
        }
        const double c = std::cos(largest * kDegToRad);
        const double bound = std::sin(orb_deg * kDegToRad / 2.0) / std::max(c, 1e-12);
        reach = bound >= 1.0 ? 180.0 : 2.0 * std::asin(bound) * kRadToDeg + 1e-9;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const double lon = lon_deg[k];
        const double b1 = lat_deg[k] * kDegToRad;
        for (std::size_t s = 0; s < ns; ++s) {
            const double d = wrapped_difference(lon, scratch[s].lon_deg);
            if (!(std::fabs(d) <= reach)) {
                continue;
            }
            // Great-circle separation by the haversine form (exact for small angles too).
            const double b2 = scratch[s].lat_deg * kDegToRad;
            const double sb = std::sin((b2 - b1) / 2.0);
            const double sl = std::sin(d * kDegToRad / 2.0);
            const double hav = pow2(sb) + std::cos(b1) * std::cos(b2) * pow2(sl);
            const double sep = 2.0 * std::asin(std::sqrt(std::min(1.0, std::max(0.0, hav)))) *
                               kRadToDeg;
            if ((by_longitude ? std::fabs(d) : sep) <= orb_deg) {
                out.push_back({static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(s),
                               scratch[s].lon_deg, d, sep});
            }
        }
    }
    // Hits come in (point, star) order: that order breaks ties of the key.
    const auto key = [by_longitude](const Conjunction& c) {
        return by_longitude ? std::fabs(c.delta_lon_deg) : c.separation_deg;
    };
    std::sort(out.begin(), out.end(), [&key](const Conjunction& a, const Conjunction& b) {
        const double ka = key(a);
        const double kb = key(b);
        if (ka != kb) {
            return ka < kb;
        }
        return a.point != b.point ? a.point < b.point : a.star < b.star;
    });
}

} // namespace orrim::native
