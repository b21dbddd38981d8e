#include "planetary/star_places.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "math/angles.hpp"
#include "math/constants.hpp"
#include "planetary/light_corrections.hpp"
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
        out.base = distance * u;
        out.per_year = distance * m + vr * u;
    } else {
        out.base = u;
        out.per_year = m;
        out.scale = kFarKm;
    }
    return out;
}

Vec3 StarPlaces::star_position(std::size_t i, double jd_tdb) const {
    const Motion& s = stars_[i];
    const double t = (jd_tdb - kJ2000) / 365.25;
    return (s.base + t * s.per_year) * s.scale;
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
    double jd_tdb = 0.0;
    Vec3 earth;
    std::array<PreparedDeflector, 3> benders;
    PreparedAberration aberration;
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
    ep.benders = {
        prepare_deflector(position_of(sun_->evaluate_cached(jd_tdb)) - ep.earth, kSunDeflectionKm),
        prepare_deflector(position_of(jupiter_->evaluate_cached(jd_tdb)) - ep.earth,
                          kJupiterDeflectionKm),
        prepare_deflector(position_of(saturn_->evaluate_cached(jd_tdb)) - ep.earth,
                          kSaturnDeflectionKm)};
    ep.aberration = prepare_aberration(v);
    const FrameOfDate frame = frame_of_date(jd_tt);
    ep.rotation = frame.rotation;
    const double eps = frame.true_obliquity_deg * kDegToRad;
    ep.cos_eps = std::cos(eps);
    ep.sin_eps = std::sin(eps);
    return ep;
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
    const Vec3 g =
        aberrate_prepared(deflect_prepared(s - ep.earth, ep.benders.data(), 3), ep.aberration);
    const Vec3 r = ep.rotation * g;
    return {r.x, ep.cos_eps * r.y + ep.sin_eps * r.z, ep.cos_eps * r.z - ep.sin_eps * r.y};
}

namespace {

#if defined(__GNUC__)
// Two lanes of doubles: each operation is the IEEE operation of each lane, as the
// scalar code does it (SSE2 packed instructions on x86-64).
using Lanes = double __attribute__((vector_size(16)));
using Mask = decltype(Lanes{} < Lanes{});

Lanes lanes(double v) {
    return Lanes{v, v};
}

Lanes lane_sqrt(Lanes v) {
#if defined(__SSE2__)
    return reinterpret_cast<Lanes>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v)));
#else
    return Lanes{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

bool any(Mask m) {
    return (m[0] | m[1]) != 0;
}

// Vec3 of two lanes, with Vec3's operations in Vec3's order.
struct Vec3x2 {
    Lanes x;
    Lanes y;
    Lanes z;
};

Vec3x2 operator+(const Vec3x2& a, const Vec3x2& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3x2 operator-(const Vec3x2& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3x2 operator*(const Vec3x2& a, Lanes s) {
    return {a.x * s, a.y * s, a.z * s};
}
Vec3x2 operator/(const Vec3x2& a, Lanes s) {
    return {a.x / s, a.y / s, a.z / s};
}
Lanes dot(const Vec3x2& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3x2 cross(const Vec3x2& a, const Vec3x2& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3x2 cross(const Vec3& a, const Vec3x2& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Lanes norm(const Vec3x2& a) {
    return lane_sqrt(a.z * a.z + (a.x * a.x + a.y * a.y));
}
Vec3x2 pair_of(const Vec3& a, const Vec3& b) {
    return {Lanes{a.x, b.x}, Lanes{a.y, b.y}, Lanes{a.z, b.z}};
}
#endif

} // namespace

bool StarPlaces::apparent_pair(std::size_t i, const Epoch& ep, Vec3& a, Vec3& b) const {
#if defined(__GNUC__)
    const Motion& m0 = stars_[i];
    const Motion& m1 = stars_[i + 1];
    const Vec3x2 base = pair_of(m0.base, m1.base);
    const Vec3x2 per_year = pair_of(m0.per_year, m1.per_year);
    const Lanes scale{m0.scale, m1.scale};
    // star_position at the epoch, then at the epoch less the light's lead (apparent()).
    const double t0 = (ep.jd_tdb - kJ2000) / 365.25;
    const Vec3x2 s0 = (base + per_year * lanes(t0)) * scale;
    const Lanes d0 = norm(s0);
    const Mask positive = d0 > lanes(0.0);
    const Lanes lead = positive ? dot(s0, ep.earth) / (d0 * lanes(kLightKmPerDay)) : lanes(0.0);
    const Lanes t1 = ((lanes(ep.jd_tdb) + lead) - lanes(kJ2000)) / lanes(365.25);
    const Vec3x2 g = (base + per_year * t1) * scale - ep.earth;
    // deflect_prepared()
    const Lanes d = norm(g);
    if (any(d < lanes(1e-10))) {
        return false;
    }
    Vec3x2 p = g / d;
    for (const PreparedDeflector& bend : ep.benders) {
        if (bend.em < 1e-10) {
            continue;
        }
        const Vec3x2 to_target = p * d - bend.position;
        const Lanes qm = norm(to_target);
        if (any(qm < lanes(1e-10))) {
            return false;
        }
        const Vec3x2 q = to_target / qm;
        const Lanes cosine = dot(q, bend.e) + lanes(1.0);
        const Lanes floor_1e8 = lanes(1e-8);
        const Lanes w = lanes(bend.factor_km) /
                        ((floor_1e8 < cosine ? cosine : floor_1e8) * lanes(bend.em));
        const Vec3x2 bent = p + cross(p, cross(bend.e, q)) * w;
        p = bent / norm(bent);
    }
    Vec3x2 v = p * d;
    // aberrate_prepared()
    const PreparedAberration& ab = ep.aberration;
    if (ab.moving) {
        const Lanes dv = norm(v);
        if (any(dv < lanes(1e-10))) {
            return false;
        }
        const Vec3x2 beta{lanes(ab.beta.x), lanes(ab.beta.y), lanes(ab.beta.z)};
        const Vec3x2 u = v / dv;
        const Lanes q = dot(u, ab.beta);
        const Vec3x2 w = u * lanes(ab.inv_gamma) +
                         beta * (lanes(1.0) + q / lanes(1.0 + ab.inv_gamma));
        v = w * (dv / norm(w));
    }
    // The rotation to the equator of date and the ecliptic of its true obliquity.
    const Mat3& r = ep.rotation;
    const Lanes rx = lanes(r.m[0]) * v.x + lanes(r.m[1]) * v.y + lanes(r.m[2]) * v.z;
    const Lanes ry = lanes(r.m[3]) * v.x + lanes(r.m[4]) * v.y + lanes(r.m[5]) * v.z;
    const Lanes rz = lanes(r.m[6]) * v.x + lanes(r.m[7]) * v.y + lanes(r.m[8]) * v.z;
    const Lanes c = lanes(ep.cos_eps);
    const Lanes s = lanes(ep.sin_eps);
    const Lanes ex = rx;
    const Lanes ey = c * ry + s * rz;
    const Lanes ez = c * rz - s * ry;
    a = {ex[0], ey[0], ez[0]};
    b = {ex[1], ey[1], ez[1]};
    return true;
#else
    (void)i;
    (void)ep;
    (void)a;
    (void)b;
    return false;
#endif
}

template <class Sink> void StarPlaces::each_apparent(const Epoch& ep, Sink&& sink) const {
    const std::size_t n = stars_.size();
    std::size_t i = 0;
    for (; i + 1 < n; i += 2) {
        Vec3 a;
        Vec3 b;
        if (!apparent_pair(i, ep, a, b)) {
            a = apparent(i, ep);
            b = apparent(i + 1, ep);
        }
        sink(i, a);
        sink(i + 1, b);
    }
    if (i < n) {
        sink(i, apparent(i, ep));
    }
}

namespace {

double longitude_of(const Vec3& v) {
    return wrap_degrees_zero_at_full_turn(std::atan2(v.y, v.x) * kRadToDeg);
}

double latitude_of(const Vec3& v, double dist) {
    return dist > 0.0 ? std::asin(std::clamp(v.z / dist, -1.0, 1.0)) * kRadToDeg : 0.0;
}

StarPlace place_of(const Vec3& v) {
    StarPlace p;
    p.lon_deg = longitude_of(v);
    const double dist = v.norm();
    p.lat_deg = latitude_of(v, dist);
    p.dist_km = dist;
    return p;
}

} // namespace

void StarPlaces::places_without_speed(double jd_tt, double jd_tdb, StarPlace* out) const {
    const Epoch ep = epoch(jd_tt, jd_tdb);
    each_apparent(ep, [out](std::size_t i, const Vec3& v) { out[i] = place_of(v); });
}

void StarPlaces::places(double jd_tt, double jd_tdb, StarPlace* out) const {
    const double h = rate_step_days_;
    const Epoch ep = epoch(jd_tt, jd_tdb);
    const Epoch minus = epoch(jd_tt - h, jd_tdb - h);
    const Epoch plus = epoch(jd_tt + h, jd_tdb + h);
    each_apparent(ep, [out](std::size_t i, const Vec3& v) { out[i] = place_of(v); });
    // The longitudes an hour either side go through speed_deg_per_day until the
    // difference is formed.
    each_apparent(plus, [out](std::size_t i, const Vec3& v) {
        out[i].speed_deg_per_day = longitude_of(v);
    });
    each_apparent(minus, [out, h](std::size_t i, const Vec3& v) {
        double d = out[i].speed_deg_per_day - longitude_of(v);
        d -= 360.0 * std::floor((d + 180.0) / 360.0);
        out[i].speed_deg_per_day = d / (2.0 * h);
    });
}

namespace {

// a mod 360 floored (the sign of 360), as the host's float remainder gives it: fmod,
// then 360 added to a negative remainder. fmod is exact, so for a in (-360, 720) the
// result is a + 360 (rounded) below 0, a itself below 360, and a - 360 (exact, by
// Sterbenz's lemma) above: the differences of two longitudes in [0, 360) shifted by
// 180 always fall there, and take that path without a library call; on x86-64 also
// without a branch, whose direction would be a coin toss for each star.
double floored_mod_360(double a) {
    if (a > -360.0 && a < 720.0) {
#if defined(__SSE2__)
        const __m128d v = _mm_set_sd(a);
        const __m128d full = _mm_set_sd(360.0);
        const __m128d below = _mm_and_pd(_mm_cmplt_sd(v, _mm_setzero_pd()), full);
        const __m128d above = _mm_and_pd(_mm_cmpge_sd(v, full), full);
        return _mm_cvtsd_f64(_mm_sub_sd(_mm_add_sd(v, below), above));
#else
        return a < 0.0 ? a + 360.0 : (a >= 360.0 ? a - 360.0 : a);
#endif
    }
    double r = std::fmod(a, 360.0);
    if (r != 0.0) {
        if (r < 0.0) {
            r += 360.0;
        }
    } else {
        r = 0.0;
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
                              bool by_longitude, Sighting* scratch,
                              std::vector<Conjunction>& out) const {
    if (!(orb_deg >= 0.0 && orb_deg <= 180.0)) {
        throw std::invalid_argument("orb must be within [0, 180] degrees");
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(lon_deg[k]) || !std::isfinite(lat_deg[k])) {
            throw std::invalid_argument("point " + std::to_string(k) +
                                        ": lon and lat must be finite");
        }
    }
    out.clear();
    // The places as places_without_speed gives them; a latitude only where it is read
    // (by longitude, for the stars within the orb of a point).
    const Epoch ep = epoch(jd_tt, jd_tdb);
    const std::size_t ns = stars_.size();
    const double unread = std::numeric_limits<double>::quiet_NaN();
    each_apparent(ep, [scratch, by_longitude, unread](std::size_t s, const Vec3& v) {
        scratch[s].direction = v;
        scratch[s].lon_deg = longitude_of(v);
        scratch[s].lat_deg = by_longitude ? unread : latitude_of(v, v.norm());
    });
    if (n == 0) {
        return;
    }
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
    // The stars by whole degree of longitude, each degree's stars chained through
    // Sighting::next: a point looks at the degrees its reach spans, widened by one on
    // either side (the wrapped differences are within a few 1e-14 degrees of the
    // exact ones), instead of at every star.
    constexpr std::uint32_t kNone = 0xffffffffu;
    std::array<std::uint32_t, 360> first;
    first.fill(kNone);
    bool binned = true;
    for (std::size_t s = 0; s < ns; ++s) {
        const double lon = scratch[s].lon_deg;
        if (!(lon >= 0.0 && lon < 360.0)) {
            binned = false; // not a longitude of a star: every point looks at every star
            break;
        }
        const auto degree = static_cast<std::size_t>(lon);
        scratch[s].next = first[degree];
        first[degree] = static_cast<std::uint32_t>(s);
    }
    const auto consider = [&](std::size_t k, std::size_t s) {
        const double d = wrapped_difference(lon_deg[k], scratch[s].lon_deg);
        if (!(std::fabs(d) <= reach)) {
            return;
        }
        Sighting& star = scratch[s];
        if (std::isnan(star.lat_deg)) {
            star.lat_deg = latitude_of(star.direction, star.direction.norm());
        }
        // Great-circle separation by the haversine form (exact for small angles too).
        const double b1 = lat_deg[k] * kDegToRad;
        const double b2 = star.lat_deg * kDegToRad;
        const double sb = std::sin((b2 - b1) / 2.0);
        const double sl = std::sin(d * kDegToRad / 2.0);
        const double hav = pow2(sb) + std::cos(b1) * std::cos(b2) * pow2(sl);
        const double sep =
            2.0 * std::asin(std::sqrt(std::min(1.0, std::max(0.0, hav)))) * kRadToDeg;
        if ((by_longitude ? std::fabs(d) : sep) <= orb_deg) {
            out.push_back({static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(s),
                           star.lon_deg, d, sep});
        }
    };
    for (std::size_t k = 0; k < n; ++k) {
        const double lon = lon_deg[k];
        const double low = std::floor(lon - reach) - 1.0;
        const double high = std::floor(lon + reach) + 1.0;
        if (!binned || !(lon >= 0.0 && lon < 360.0) || high - low >= 359.0) {
            for (std::size_t s = 0; s < ns; ++s) {
                consider(k, s);
            }
            continue;
        }
        for (double degree = low; degree <= high; degree += 1.0) {
            const double wrapped = degree < 0.0 ? degree + 360.0
                                                : (degree >= 360.0 ? degree - 360.0 : degree);
            for (std::uint32_t s = first[static_cast<std::size_t>(wrapped)]; s != kNone;
                 s = scratch[s].next) {
                consider(k, s);
            }
        }
    }
    // The order of the pairs breaks ties of the key: point, then star.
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
