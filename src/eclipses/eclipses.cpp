#include "eclipses/eclipses.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <stdexcept>
#include <utility>

#include "math/angles.hpp"
#include "math/constants.hpp"
#include "math/record_loop.hpp"
#include "math/coordinates.hpp"
#include "search/root_finders.hpp"
#include "time/aberration.hpp"
#include "time/frame_of_date.hpp"
#include "time/leap_seconds.hpp"
#include "time/sidereal.hpp"
#include "visibility/altitude.hpp"

namespace orrim::native {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEarthA = kWgs84EquatorialRadiusKm;
// Ratio a / b of the WGS-84 equatorial and polar radii.
const double kPolarStretch = 1.0 / std::sqrt(kWgs84OneMinusEccentricitySquared);

// Mean new moon of lunation k (Meeus, Astronomical Algorithms, 2nd ed., 49.1, first two
// terms), TT Julian date; the true syzygy lies within about 0.7 day of it.
constexpr double kMeanNewMoonEpoch = 2451550.09766;
constexpr double kSynodicMonth = 29.530588861;
// Geocentric Sun-Moon (or anti-Sun-Moon) angles beyond which no eclipse is possible:
// the largest sums pi_moon + s_sun + s_moon - pi_sun (solar) and
// 1.01 pi_moon + pi_sun + s_sun + s_moon (lunar) stay below 1.6 degrees.
constexpr double kCandidateLimitRad = 1.75 * kDegToRad;

Vec3 position(const StateVector& s) {
    return {s[0], s[1], s[2]};
}

// Angle between two directions, radians, well conditioned at 0 and pi.
double angle_between(const Vec3& a, const Vec3& b) {
    return std::atan2(cross(a, b).norm(), dot(a, b));
}

double asin_ratio(double r, double d) {
    return std::asin(std::clamp(r / d, -1.0, 1.0));
}

// v + (factor - 1) (v . p) p: stretches the component along the unit pole p.
Vec3 stretch(const Vec3& v, const Vec3& pole, double factor) {
    return v + pole * ((factor - 1.0) * dot(v, pole));
}

// Rows of the frame rotation: the GCRS direction of the true pole is its third row.
Vec3 row(const Mat3& r, int i) {
    return {r(i, 0), r(i, 1), r(i, 2)};
}

// GCRS vector of an Earth-fixed (ITRS, no polar motion) vector at sidereal angle theta:
// r_gcrs = R^T Rz(theta) r_itrs, R the frame rotation GCRS -> true equator of date.
Vec3 earth_to_gcrs(const Mat3& r, double theta_rad, const Vec3& v) {
    const double c = std::cos(theta_rad);
    const double s = std::sin(theta_rad);
    const Vec3 tod{c * v.x - s * v.y, s * v.x + c * v.y, v.z};
    return {r(0, 0) * tod.x + r(1, 0) * tod.y + r(2, 0) * tod.z,
            r(0, 1) * tod.x + r(1, 1) * tod.y + r(2, 1) * tod.z,
            r(0, 2) * tod.x + r(1, 2) * tod.y + r(2, 2) * tod.z};
}

Vec3 gcrs_to_earth(const Mat3& r, double theta_rad, const Vec3& v) {
    const Vec3 tod = Mat3::mul_vec(r, v);
    const double c = std::cos(theta_rad);
    const double s = std::sin(theta_rad);
    return {c * tod.x + s * tod.y, -s * tod.x + c * tod.y, tod.z};
}

// Geodetic latitude and longitude (degrees, longitude in [-180, 180)) of an Earth-fixed
// point near the WGS-84 surface, by fixed-point iteration on the latitude.
std::pair<double, double> geodetic_of(const Vec3& x) {
    const double e2 = kWgs84EccentricitySquared;
    const double p = std::hypot(x.x, x.y);
    double phi = std::atan2(x.z, p * (1.0 - e2));
    for (int i = 0; i < 6; ++i) {
        const double sp = std::sin(phi);
        const double n = kEarthA / std::sqrt(1.0 - e2 * sp * sp);
        const double h = (std::fabs(phi) < 1.0) ? p / std::cos(phi) - n : x.z / sp - n * (1.0 - e2);
        phi = std::atan2(x.z, p * (1.0 - e2 * n / (n + h)));
    }
    double lon = std::atan2(x.y, x.x) * kRadToDeg;
    if (lon >= 180.0) {
        lon -= 360.0;
    }
    return {phi * kRadToDeg, lon};
}

// The Earth's orientation near one eclipse: frame rotation and the nutation terms of
// the apparent sidereal time (their change over a few hours is far below a milliarcsecond
// in the pole and a millisecond of time).
struct EarthFrame {
    Mat3 rotation;
    Vec3 pole;
    double dpsi_deg = 0.0;
    double eps_deg = 0.0;
};

EarthFrame earth_frame(double jd_tt) {
    const FrameOfDate f = frame_of_date(jd_tt);
    return {f.rotation, row(f.rotation, 2), f.nutation_longitude_deg, f.true_obliquity_deg};
}

double sidereal_rad(const EarthFrame& f, double jd_ut1) {
    return apparent_sidereal_time(jd_ut1, f.dpsi_deg, f.eps_deg) * kDegToRad;
}

// Besselian quantities of the Moon's shadow at one instant (km).
struct Shadow {
    Vec3 g;     // unit axis direction, Moon towards Sun
    Vec3 moon;  // Moon
    Vec3 foot;  // the axis's point in the fundamental plane (the Moon's x, y)
    double z = 0.0;
    double tan_f1 = 0.0;
    double tan_f2 = 0.0;
    double l1 = 0.0;
    double l2 = 0.0;

    double big_l1(const Vec3& x) const { return l1 - dot(x, g) * tan_f1; }
    double big_l2(const Vec3& x) const { return l2 - dot(x, g) * tan_f2; }
    double axis_distance(const Vec3& x) const {
        const Vec3 w = x - foot;
        return (w - g * dot(w, g)).norm();
    }
};

// The shadow of the Moon for the lunar radii r_outer_km (penumbra: f1, l1) and
// r_inner_km (umbra: f2, l2).
Shadow shadow_of(const ApparentSunMoon& a, double r_outer_km, double r_inner_km) {
    Shadow s;
    const Vec3 d = a.sun - a.moon;
    const double dist = d.norm();
    s.g = d / dist;
    s.moon = a.moon;
    s.z = dot(a.moon, s.g);
    s.foot = a.moon - s.g * s.z;
    const double sin_f1 = (kEclipseSunRadiusKm + r_outer_km) / dist;
    const double sin_f2 = (kEclipseSunRadiusKm - r_inner_km) / dist;
    const double cos_f1 = std::sqrt(1.0 - sin_f1 * sin_f1);
    const double cos_f2 = std::sqrt(1.0 - sin_f2 * sin_f2);
    s.tan_f1 = sin_f1 / cos_f1;
    s.tan_f2 = sin_f2 / cos_f2;
    s.l1 = s.z * s.tan_f1 + r_outer_km / cos_f1;
    s.l2 = s.z * s.tan_f2 - r_inner_km / cos_f2;
    return s;
}

// The shadow axis against the ellipsoid: with the polar axis stretched by a / b the
// ellipsoid is the sphere of radius a and the axis a line m' + u g'. scaled_distance is
// that line's distance from the centre (km); central when it is at most a. point is the
// axis's first intersection with the ellipsoid seen from the Moon (central) or the
// surface point nearest the axis (the stretched foot of the perpendicular pushed to the
// sphere and shrunk back).
struct AxisOnEarth {
    bool central = false;
    double scaled_distance = 0.0;
    Vec3 point;
};

AxisOnEarth axis_on_earth(const Shadow& s, const Vec3& pole) {
    const Vec3 m1 = stretch(s.moon, pole, kPolarStretch);
    const Vec3 g1 = stretch(s.g, pole, kPolarStretch);
    const double aa = dot(g1, g1);
    const double b = dot(m1, g1);
    const double d2 = dot(cross(m1, g1), cross(m1, g1)) / aa;
    AxisOnEarth out;
    out.scaled_distance = std::sqrt(d2);
    const double a2 = kEarthA * kEarthA;
    if (d2 <= a2) {
        out.central = true;
        const double u = (-b + std::sqrt(aa * (a2 - d2))) / aa;
        out.point = s.moon + s.g * u;
    } else {
        const Vec3 f = m1 - g1 * (b / aa);
        out.point = stretch(f * (kEarthA / f.norm()), pole, 1.0 / kPolarStretch);
    }
    return out;
}

// Minimises f(t0 + u) over u in [lo, hi] (days) and returns t0 + u; working in the offset
// keeps Brent's relative tolerance at the scale of the window, not of the Julian date.
template <class F>
double minimize_near(F&& f, double t0, double lo, double hi, double tol = 1e-10) {
    const double u = brent_minimize([&](double x) { return f(t0 + x); }, lo, hi, tol,
                                    kSearchRefineIterations);
    return t0 + u;
}

template <class F>
double root_near(F&& f, double t0, double lo, double hi) {
    const double u = brent_root([&](double x) { return f(t0 + x); }, lo, hi, 1e-12,
                                kSearchRefineIterations);
    return t0 + u;
}

// Root of f on the side of t_in (where f < 0) away from it in direction dir (+1 / -1):
// steps of step days until f >= 0 (at most max_span days), then Brent. NaN when f stays
// negative.
template <class F>
double contact_from(F&& f, double t_in, double dir, double step, double max_span) {
    double inner = 0.0;
    for (double u = step; u <= max_span + 0.5 * step; u += step) {
        if (f(t_in + dir * u) >= 0.0) {
            const double lo = std::min(dir * inner, dir * u);
            const double hi = std::max(dir * inner, dir * u);
            return root_near(f, t_in, lo, hi);
        }
        inner = u;
    }
    return kNaN;
}

void check_site(double lat_deg, double lon_deg, double height_m) {
    if (!std::isfinite(lat_deg) || lat_deg < -90.0 || lat_deg > 90.0) {
        throw std::invalid_argument("site latitude must be within [-90, 90] degrees");
    }
    if (!std::isfinite(lon_deg)) {
        throw std::invalid_argument("site longitude must be finite");
    }
    if (!std::isfinite(height_m)) {
        throw std::invalid_argument("site height must be finite");
    }
}

void check_bounds(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) {
        throw std::invalid_argument("eclipse search bounds must be finite");
    }
}

// First lunation index whose mean syzygy (new moon, or full moon with phase 0.5) is not
// before jd - 2 days: greatest eclipse lies within a day of the mean syzygy, so the
// search reads the ephemeris no earlier than jd - 3.7 days (and no later than
// jd_end + 3.7 days).
double first_lunation(double jd, double phase) {
    return std::ceil((jd - 2.0 - kMeanNewMoonEpoch) / kSynodicMonth - phase);
}

// Greatest eclipse of every syzygy in [jd_tt_start, jd_tt_end) that can hold one: for
// each lunation (new moons, or full moons when lunar), the least geometric geocentric
// Sun-Moon (anti-Sun-Moon) angle within 1.5 days of the mean syzygy (Meeus 49.1); those
// above kCandidateLimitRad cannot be eclipses. The others are refined to the least of
// closest(t) within half_window days, and visit(t_g) is called for each t_g inside the
// span, in order. Throws std::invalid_argument "eclipse search bounds must be finite";
// nothing is visited for an empty or reversed span.
template <class Closest, class Visit>
void scan_syzygies(IEvaluator& sun, IEvaluator& moon, IEvaluator& earth, double jd_tt_start,
                   double jd_tt_end, bool lunar, const Closest& closest, double half_window,
                   Visit&& visit) {
    check_bounds(jd_tt_start, jd_tt_end);
    if (!(jd_tt_end > jd_tt_start)) {
        return;
    }
    const auto geometric_angle = [&](double t) {
        const Vec3 e = position(earth.evaluate_cached(t));
        const Vec3 s = position(sun.evaluate_cached(t));
        return angle_between(lunar ? e - s : s - e, position(moon.evaluate_cached(t)) - e);
    };
    const double phase = lunar ? 0.5 : 0.0;
    for (double k = first_lunation(jd_tt_start, phase);; k += 1.0) {
        const double t_mean = kMeanNewMoonEpoch + kSynodicMonth * (k + phase);
        if (t_mean > jd_tt_end + 2.0) {
            break;
        }
        const double t_geo = minimize_near(geometric_angle, t_mean, -1.5, 1.5, 1e-8);
        if (geometric_angle(t_geo) > kCandidateLimitRad) {
            continue;
        }
        const double t_g = minimize_near(closest, t_geo, -half_window, half_window);
        if (t_g < jd_tt_start || t_g >= jd_tt_end) {
            continue;
        }
        visit(t_g);
    }
}

// Meeus' test for an eclipse at lunation k + phase (Astronomical Algorithms, 2nd ed.,
// ch. 54, with its mean elements and periodic terms of P, Q and u).
bool meeus_eclipse(double kk, bool lunar) {
    const double t = kk / 1236.85;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    const double f = (160.7108 + 390.67050284 * kk - 0.0016118 * t2 - 0.00000227 * t3 +
                      0.000000011 * t4) * kDegToRad;
    if (std::fabs(std::sin(f)) > 0.36) {
        return false;
    }
    const double m = (2.5534 + 29.10535670 * kk - 0.0000014 * t2 - 0.00000011 * t3) * kDegToRad;
    const double mp = (201.5643 + 385.81693528 * kk + 0.0107582 * t2 + 0.00001238 * t3 -
                       0.000000058 * t4) * kDegToRad;
    const double om = (124.7746 - 1.56375588 * kk + 0.0020672 * t2 + 0.00000215 * t3) * kDegToRad;
    const double e = 1.0 - 0.002516 * t - 0.0000074 * t2;
    const double f1 = f - 0.02665 * kDegToRad * std::sin(om);
    const double p = 0.2070 * e * std::sin(m) + 0.0024 * e * std::sin(2.0 * m) -
                     0.0392 * std::sin(mp) + 0.0116 * std::sin(2.0 * mp) -
                     0.0073 * e * std::sin(mp + m) + 0.0067 * e * std::sin(mp - m) +
                     0.0118 * std::sin(2.0 * f1);
    const double q = 5.2207 - 0.0048 * e * std::cos(m) + 0.0020 * e * std::cos(2.0 * m) -
                     0.3299 * std::cos(mp) - 0.0060 * e * std::cos(mp + m) +
                     0.0041 * e * std::cos(mp - m);
    const double gamma =
        (p * std::cos(f1) + q * std::sin(f1)) * (1.0 - 0.0048 * std::fabs(std::cos(f1)));
    const double u = 0.0059 + 0.0046 * e * std::cos(m) - 0.0182 * std::cos(mp) +
                     0.0004 * std::cos(2.0 * mp) - 0.0005 * std::cos(m + mp);
    return lunar ? (1.5573 + u - std::fabs(gamma)) > 0.0 : std::fabs(gamma) < 1.5433 + u;
}

// Lunation index k of an eclipse's greatest eclipse (phase 0.5 for full moons).
long long lunation_of(double jd_tt, double phase) {
    return std::llround((jd_tt - kMeanNewMoonEpoch) / kSynodicMonth - phase);
}

// Sun and Moon seen from a site on the rotating Earth near one eclipse, with the
// site's vertical (GCRS axes, km).
struct Topocentric {
    Vec3 sun;
    Vec3 moon;
    Vec3 up;
};

// A site on the WGS-84 ellipsoid turning with the Earth (apparent sidereal time at
// UT1) in the frame of one eclipse; apparent(t) gives the geocentric Sun and Moon.
template <class Apparent>
class SiteView {
  public:
    SiteView(const EarthFrame& frame, const DeltaTTable& delta_t, Apparent apparent,
             double lat_deg, double lon_deg, double height_m, double r_inner_km)
        : frame_(frame), delta_t_(delta_t), apparent_(std::move(apparent)),
          site_(geodetic_to_cartesian_wgs84(lon_deg, lat_deg, height_m)),
          r_inner_km_(r_inner_km) {
        const double phi = lat_deg * kDegToRad;
        const double lam = lon_deg * kDegToRad;
        up_ = {std::cos(phi) * std::cos(lam), std::cos(phi) * std::sin(lam), std::sin(phi)};
    }

    Topocentric at(double t) const {
        const double theta = sidereal_rad(frame_, delta_t_.ut1_from_tt(t));
        const Vec3 o = earth_to_gcrs(frame_.rotation, theta, site_);
        const ApparentSunMoon a = apparent_(t);
        return {a.sun - o, a.moon - o, earth_to_gcrs(frame_.rotation, theta, up_)};
    }

    // Separation of the centres less the difference of the semi-diameters (radians,
    // the interior lunar radius): negative in totality or annularity.
    double inner(double t) const {
        const Topocentric p = at(t);
        return angle_between(p.sun, p.moon) -
               std::fabs(asin_ratio(kEclipseSunRadiusKm, p.sun.norm()) -
                         asin_ratio(r_inner_km_, p.moon.norm()));
    }

  private:
    const EarthFrame& frame_;
    const DeltaTTable& delta_t_;
    Apparent apparent_;
    Vec3 site_;
    Vec3 up_;
    double r_inner_km_;
};

// Altitude (degrees) of a topocentric direction v above the plane of the site's
// vertical.
double altitude_of(const Vec3& v, const Vec3& up) {
    return std::asin(std::clamp(dot(v, up) / v.norm(), -1.0, 1.0)) * kRadToDeg;
}

// Apparent altitude of the Sun's lower limb (degrees): the geometric altitude of the
// centre less the semi-diameter, refracted at the horizon's pressure and temperature
// (below -5 degrees, where the formula does not hold, unrefracted).
double sun_lower_limb_apparent(const Topocentric& p) {
    const double h = altitude_of(p.sun, p.up) -
                     asin_ratio(kEclipseSunRadiusKm, p.sun.norm()) * kRadToDeg;
    return h > -5.0 ? h + bennett_refraction_deg(h, kHorizonPressureMbar, kHorizonTemperatureC)
                    : h;
}

// Magnitude (fraction of the Sun's diameter covered), Moon / Sun diameter ratio and
// obscuration (fraction of the Sun's disk area covered) for the semi-diameters rs, rm
// and the separation d of the centres (radians).
struct Phase {
    double magnitude;
    double diameter_ratio;
    double obscuration;
};

Phase phase_of(double rs, double rm, double d) {
    Phase out{(rs + rm - d) / (2.0 * rs), rm / rs, 0.0};
    // Covered fraction of the Sun's disk: the lens of two circles (or a whole disk).
    if (d <= rm - rs) {
        out.obscuration = 1.0;
    } else if (d <= rs - rm) {
        out.obscuration = (rm * rm) / (rs * rs);
    } else {
        const double c1 = (d * d + rs * rs - rm * rm) / (2.0 * d * rs);
        const double c2 = (d * d + rm * rm - rs * rs) / (2.0 * d * rm);
        const double a1 = std::acos(std::clamp(c1, -1.0, 1.0));
        const double a2 = std::acos(std::clamp(c2, -1.0, 1.0));
        const double area = rs * rs * (a1 - std::sin(2.0 * a1) / 2.0) +
                            rm * rm * (a2 - std::sin(2.0 * a2) / 2.0);
        out.obscuration = std::clamp(area / (kPi * rs * rs), 0.0, 1.0);
    }
    return out;
}

// Steps of the inner contacts' brackets and their reach (totality lasts under 8
// minutes, annularity under 13), days.
constexpr double kInnerStep = 1.0 / 1440.0;
constexpr double kInnerReach = 0.03;

} // namespace

SarosMember saros_of(long long k, bool lunar) {
    constexpr long long kSaros = 223;
    constexpr long long kInverseInex = 38; // 358 * 38 = 1 (mod 223)
    const long long k_ref = lunar ? 311 : 300;
    const int series_ref = lunar ? 123 : 139;
    const long long dk = k - k_ref;
    long long i = ((dk % kSaros) * kInverseInex % kSaros + kSaros) % kSaros;
    if (i > kSaros / 2) {
        i -= kSaros;
    }
    SarosMember out;
    out.series = series_ref + static_cast<int>(i);
    const double phase = lunar ? 0.5 : 0.0;
    int before = 0;
    // No series runs longer than 90 members (about 1600 years).
    while (before < 200 &&
           meeus_eclipse(static_cast<double>(k - kSaros * (before + 1)) + phase, lunar)) {
        ++before;
    }
    out.member = before + 1;
    return out;
}

EclipseEngine::EclipseEngine(EvaluatorPtr sun, EvaluatorPtr moon, EvaluatorPtr earth,
                             DeltaTTable delta_t, double moon_radius_outer_km,
                             double moon_radius_inner_km)
    : sun_(std::move(sun)), moon_(std::move(moon)), earth_(std::move(earth)),
      delta_t_(std::move(delta_t)), r_outer_(moon_radius_outer_km),
      r_inner_(moon_radius_inner_km) {
    if (!sun_ || !moon_ || !earth_) {
        throw std::invalid_argument("eclipse engine requires Sun, Moon and Earth evaluators");
    }
    if (!(std::isfinite(r_outer_) && r_outer_ > 0.0 && std::isfinite(r_inner_) &&
          r_inner_ > 0.0)) {
        throw std::invalid_argument("eclipse lunar radii must be finite and positive");
    }
}

ApparentSunMoon EclipseEngine::apparent(double jd_tt) const {
    const double tdb = tt_to_tdb_jd(jd_tt);
    const StateVector e = earth_->evaluate_cached(tdb);
    const Vec3 ep = position(e);
    const Vec3 ev{e[3], e[4], e[5]};
    const auto seen = [&](IEvaluator& body) {
        Vec3 p = position(body.evaluate_cached(tdb)) - ep;
        for (int i = 0; i < 3; ++i) {
            p = position(body.evaluate_cached(tdb - p.norm() / kLightKmPerDay)) - ep;
        }
        return apply_aberration_velocity(p, ev);
    };
    return {seen(*sun_), seen(*moon_)};
}

std::vector<SolarEclipse> EclipseEngine::solar_eclipses(double jd_tt_start,
                                                        double jd_tt_end) const {
    std::vector<SolarEclipse> out;
    const auto axis_d2 = [&](double t) {
        const Shadow s = shadow_of(apparent(t), r_outer_, r_inner_);
        return dot(s.foot, s.foot);
    };
    scan_syzygies(*sun_, *moon_, *earth_, jd_tt_start, jd_tt_end, false, axis_d2, 0.2,
                  [&](double t_g) {
        const EarthFrame frame = earth_frame(t_g);
        const ApparentSunMoon a_g = apparent(t_g);
        const Shadow s = shadow_of(a_g, r_outer_, r_inner_);
        const AxisOnEarth hit = axis_on_earth(s, frame.pole);
        const Vec3& x = hit.point;
        const double l2 = s.big_l2(x);
        // Central: the ratio of the apparent diameters (L1 - L2) / (L1 + L2) on the axis,
        // both radii from the interior lunar radius; otherwise the covered fraction of the
        // Sun's diameter at the nearest point, both from the exterior one.
        const double d = hit.central ? 0.0 : s.axis_distance(x);
        const Shadow sm = hit.central ? shadow_of(a_g, r_inner_, r_inner_)
                                      : shadow_of(a_g, r_outer_, r_outer_);
        const double m1 = sm.big_l1(x);
        const double m2 = sm.big_l2(x);
        const double magnitude = hit.central ? (m1 - m2) / (m1 + m2) : (m1 - d) / (m1 + m2);
        if (!(magnitude > 0.0)) {
            return; // the penumbra misses the ellipsoid
        }
        SolarEclipse ecl;
        ecl.saros = saros_of(lunation_of(t_g, 0.0), false);
        ecl.central = hit.central;
        ecl.jd_tt = t_g;
        ecl.jd_ut1 = delta_t_.ut1_from_tt(t_g);
        ecl.magnitude = magnitude;
        const double axis_dist = s.foot.norm();
        ecl.gamma = std::copysign(axis_dist / kEarthA, dot(s.foot, frame.pole));
        const double theta = sidereal_rad(frame, ecl.jd_ut1);
        const Vec3 xe = gcrs_to_earth(frame.rotation, theta, x);
        const auto [lat, lon] = geodetic_of(xe);
        ecl.lat_deg = lat;
        ecl.lon_deg = lon;
        {
            const double phi = lat * kDegToRad;
            const double lam = lon * kDegToRad;
            const Vec3 up = earth_to_gcrs(
                frame.rotation, theta,
                {std::cos(phi) * std::cos(lam), std::cos(phi) * std::sin(lam), std::sin(phi)});
            const Vec3 ap = a_g.sun - x;
            ecl.sun_altitude_deg = std::asin(std::clamp(dot(ap, up) / ap.norm(), -1.0, 1.0)) *
                                   kRadToDeg;
        }
        if (hit.central) {
            // Along the central path (the axis on the ellipsoid between its tangencies)
            // the sign of L2 at the axis's ground point says total (< 0) or annular.
            const auto off = [&](double t) {
                const Shadow st = shadow_of(apparent(t), r_outer_, r_inner_);
                return axis_on_earth(st, frame.pole).scaled_distance - kEarthA;
            };
            const double t_a = root_near(off, t_g, -0.3, 0.0);
            const double t_b = root_near(off, t_g, 0.0, 0.3);
            double lo = l2;
            double hi = l2;
            constexpr int kPathSamples = 48;
            for (int i = 0; i <= kPathSamples; ++i) {
                const double t = t_a + (t_b - t_a) * i / kPathSamples;
                const Shadow st = shadow_of(apparent(t), r_outer_, r_inner_);
                // At the ends the axis only grazes the ellipsoid; its nearest point stands in.
                const AxisOnEarth h = axis_on_earth(st, frame.pole);
                const double v = st.big_l2(h.point);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            if (hi < 0.0) {
                ecl.kind = SolarEclipseKind::total;
            } else if (lo > 0.0) {
                ecl.kind = SolarEclipseKind::annular;
            } else {
                ecl.kind = SolarEclipseKind::hybrid;
            }
            // Duration at the place of greatest eclipse: its inner contacts, found from
            // greatest eclipse (the place is on the axis then) as local_solar finds them.
            const SiteView view(frame, delta_t_, [this](double t) { return apparent(t); }, lat,
                                lon, 0.0, r_inner_);
            const auto inner = [&](double t) { return view.inner(t); };
            if (inner(t_g) < 0.0) {
                const double c2 = contact_from(inner, t_g, -1.0, kInnerStep, kInnerReach);
                const double c3 = contact_from(inner, t_g, 1.0, kInnerStep, kInnerReach);
                ecl.central_duration_s = (c3 - c2) * kSecondsPerDay; // NaN if either is
            }
        } else if (d < std::fabs(l2)) {
            // The umbra or antumbra reaches the surface though the axis misses it.
            ecl.kind = (l2 < 0.0) ? SolarEclipseKind::total : SolarEclipseKind::annular;
        } else {
            ecl.kind = SolarEclipseKind::partial;
        }
        out.push_back(ecl);
    });
    return out;
}

LocalSolarEclipse EclipseEngine::local_solar(double jd_tt, double lat_deg, double lon_deg,
                                             double height_m) const {
    check_site(lat_deg, lon_deg, height_m);
    if (!std::isfinite(jd_tt)) {
        throw std::invalid_argument("eclipse epoch must be finite");
    }
    const EarthFrame frame = earth_frame(jd_tt);
    const SiteView view(frame, delta_t_, [this](double t) { return apparent(t); }, lat_deg,
                        lon_deg, height_m, r_inner_);
    const auto topo = [&](double t) { return view.at(t); };
    const auto sep = [&](double t) {
        const Topocentric p = topo(t);
        return angle_between(p.sun, p.moon);
    };
    const auto outer = [&](double t) {
        const Topocentric p = topo(t);
        return angle_between(p.sun, p.moon) - asin_ratio(kEclipseSunRadiusKm, p.sun.norm()) -
               asin_ratio(r_outer_, p.moon.norm());
    };
    const auto inner = [&](double t) { return view.inner(t); };
    const auto altitude = [&](double t) {
        const Topocentric p = topo(t);
        return altitude_of(p.sun, p.up);
    };
    const auto up = [&](double t) { return sun_lower_limb_apparent(topo(t)); };

    // Least separation: the best sample of a 10-minute grid over +-0.3 day, refined.
    constexpr double kStep = 1.0 / 144.0;
    constexpr int kHalf = 43;
    int best = 0;
    double best_sep = 0.0;
    for (int i = -kHalf; i <= kHalf; ++i) {
        const double v = sep(jd_tt + i * kStep);
        if (i == -kHalf || v < best_sep) {
            best = i;
            best_sep = v;
        }
    }
    const double t_max = minimize_near(sep, jd_tt + best * kStep, -kStep, kStep);

    LocalSolarEclipse out;
    out.contacts.fill(kNaN);
    out.sun_altitude_deg.fill(kNaN);
    const Topocentric p = topo(t_max);
    const double rs = asin_ratio(kEclipseSunRadiusKm, p.sun.norm());
    const double rm = asin_ratio(r_outer_, p.moon.norm());
    const double rm_inner = asin_ratio(r_inner_, p.moon.norm());
    const double d = angle_between(p.sun, p.moon);
    if (!(d < rs + rm)) {
        return out;
    }
    out.eclipsed = true;
    out.maximum = t_max;
    out.contacts[0] = contact_from(outer, t_max, -1.0, kStep, 0.35);
    out.contacts[3] = contact_from(outer, t_max, 1.0, kStep, 0.35);
    const bool central = d < std::fabs(rs - rm_inner);
    if (central) {
        out.local_kind = (rm_inner > rs) ? 3 : 2;
        out.contacts[1] = contact_from(inner, t_max, -1.0, kInnerStep, kInnerReach);
        out.contacts[2] = contact_from(inner, t_max, 1.0, kInnerStep, kInnerReach);
    } else {
        out.local_kind = 1;
    }
    // Magnitudes of a central phase are central quantities (the interior radius); those of
    // a partial phase take the exterior one.
    const auto phase_at = [&](const Topocentric& q) {
        const double m = asin_ratio(central ? r_inner_ : r_outer_, q.moon.norm());
        return phase_of(asin_ratio(kEclipseSunRadiusKm, q.sun.norm()), m,
                        angle_between(q.sun, q.moon));
    };
    const Phase at_max = phase_at(p);
    out.magnitude = at_max.magnitude;
    out.diameter_ratio = at_max.diameter_ratio;
    out.obscuration = at_max.obscuration;
    for (int i = 0; i < 4; ++i) {
        if (!std::isnan(out.contacts[i])) {
            out.sun_altitude_deg[i] = altitude(out.contacts[i]);
        }
    }
    out.sun_altitude_deg[4] = altitude(t_max);

    // The horizon within the eclipse: risings and settings of the lower limb between c1
    // and c4 (or +-0.35 day when a contact was not found), bracketed on a 2-minute grid.
    const double t1 = std::isnan(out.contacts[0]) ? t_max - 0.35 : out.contacts[0];
    const double t4 = std::isnan(out.contacts[3]) ? t_max + 0.35 : out.contacts[3];
    for (int i = 0; i < 4; ++i) {
        out.seen_at[i] = !std::isnan(out.contacts[i]) && up(out.contacts[i]) > 0.0;
    }
    out.seen_at[4] = up(t_max) > 0.0;
    constexpr double kHorizonStep = 2.0 / 1440.0;
    const int n = std::max(1, static_cast<int>(std::ceil((t4 - t1) / kHorizonStep)));
    double prev_t = t1;
    double prev_up = up(t1);
    bool any_up = prev_up > 0.0;
    double best_edge = kNaN; // the horizon crossing nearest the maximum in phase
    double best_edge_sep = 0.0;
    for (int i = 1; i <= n; ++i) {
        const double t = (i == n) ? t4 : t1 + (t4 - t1) * i / n;
        const double v = up(t);
        any_up = any_up || v > 0.0;
        if ((prev_up > 0.0) != (v > 0.0)) {
            const double root = root_near(up, prev_t, 0.0, t - prev_t);
            if (v > 0.0 && std::isnan(out.sunrise)) {
                out.sunrise = root;
            }
            if (v <= 0.0 && std::isnan(out.sunset)) {
                out.sunset = root;
            }
            const double sr = sep(root);
            if (std::isnan(best_edge) || sr < best_edge_sep) {
                best_edge = root;
                best_edge_sep = sr;
            }
            if (v > 0.0 && std::isnan(out.visible_start)) {
                out.visible_start = root;
            }
            if (v <= 0.0) {
                out.visible_end = root;
            }
        }
        prev_t = t;
        prev_up = v;
    }
    out.seen = any_up || out.seen_at[4];
    if (out.seen) {
        if (up(t1) > 0.0) {
            out.visible_start = t1;
        }
        if (prev_up > 0.0) {
            out.visible_end = t4;
        }
        out.visible_maximum = out.seen_at[4] ? t_max : best_edge;
        const Phase vis = phase_at(topo(out.visible_maximum));
        out.visible_magnitude = vis.magnitude;
        out.visible_obscuration = vis.obscuration;
    }
    return out;
}

BesselianInstant EclipseEngine::besselian_at(double jd_tt) const {
    if (!std::isfinite(jd_tt)) {
        throw std::invalid_argument("eclipse epoch must be finite");
    }
    const EarthFrame frame = earth_frame(jd_tt);
    const Shadow s = shadow_of(apparent(jd_tt), r_outer_, r_inner_);
    // The axis and the Moon on the true equator and equinox of date.
    const Vec3 g = Mat3::mul_vec(frame.rotation, s.g);
    const Vec3 m = Mat3::mul_vec(frame.rotation, s.moon);
    const double d = std::asin(std::clamp(g.z, -1.0, 1.0));
    const double a = std::atan2(g.y, g.x);
    const Vec3 east{-std::sin(a), std::cos(a), 0.0};
    const Vec3 north{-std::sin(d) * std::cos(a), -std::sin(d) * std::sin(a), std::cos(d)};
    BesselianInstant out{};
    out.x = dot(m, east) / kEarthA;
    out.y = dot(m, north) / kEarthA;
    out.d = d * kRadToDeg;
    // The ephemeris hour angle: the sidereal time at UT = TT, as published elements give
    // it (an observer's longitude enters as lambda - 1.002738 Delta T 15"/s).
    const double gast = sidereal_rad(frame, jd_tt);
    out.mu = wrap_degrees_zero_at_full_turn((gast - a) * kRadToDeg);
    out.l1 = s.l1 / kEarthA;
    out.l2 = s.l2 / kEarthA;
    out.tan_f1 = s.tan_f1;
    out.tan_f2 = s.tan_f2;
    return out;
}

namespace {

// Least-squares polynomial of degree n (n <= 3) through the samples v[i] at t[i]
// (normal equations, Gaussian elimination with partial pivoting); coefficients above n
// are 0.
template <std::size_t N>
std::array<double, 4> fit_polynomial(const std::array<double, N>& t,
                                     const std::array<double, N>& v, int n) {
    double a[4][5] = {};
    for (std::size_t k = 0; k < N; ++k) {
        double p[4] = {1.0, t[k], t[k] * t[k], t[k] * t[k] * t[k]};
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; j <= n; ++j) {
                a[i][j] += p[i] * p[j];
            }
            a[i][n + 1] += p[i] * v[k];
        }
    }
    for (int c = 0; c <= n; ++c) {
        int piv = c;
        for (int r = c + 1; r <= n; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) {
                piv = r;
            }
        }
        for (int j = 0; j <= n + 1; ++j) {
            std::swap(a[c][j], a[piv][j]);
        }
        for (int r = 0; r <= n; ++r) {
            if (r != c) {
                const double f = a[r][c] / a[c][c];
                for (int j = c; j <= n + 1; ++j) {
                    a[r][j] -= f * a[c][j];
                }
            }
        }
    }
    std::array<double, 4> out{};
    for (int i = 0; i <= n; ++i) {
        out[i] = a[i][n + 1] / a[i][i];
    }
    return out;
}

} // namespace

BesselianElements EclipseEngine::besselian_elements(double jd_tt_greatest) const {
    if (!std::isfinite(jd_tt_greatest)) {
        throw std::invalid_argument("eclipse epoch must be finite");
    }
    constexpr int kHalfSpan = 3;
    constexpr std::size_t kSamples = 2 * kHalfSpan + 1;
    BesselianElements out;
    // The whole TT hour nearest greatest eclipse (Julian dates begin at noon: hours are
    // counted from 0h TT of the day).
    const double day0 = std::floor(jd_tt_greatest - 0.5) + 0.5;
    out.t0_tt = day0 + std::nearbyint((jd_tt_greatest - day0) * 24.0) / 24.0;
    out.delta_t_s = (out.t0_tt - delta_t_.ut1_from_tt(out.t0_tt)) * kSecondsPerDay;
    std::array<double, kSamples> t{};
    std::array<double, kSamples> x{}, y{}, d{}, mu{}, l1{}, l2{};
    for (std::size_t i = 0; i < kSamples; ++i) {
        t[i] = static_cast<double>(static_cast<int>(i) - kHalfSpan);
        const BesselianInstant b = besselian_at(out.t0_tt + t[i] / 24.0);
        x[i] = b.x;
        y[i] = b.y;
        d[i] = b.d;
        mu[i] = b.mu;
        l1[i] = b.l1;
        l2[i] = b.l2;
        if (i == static_cast<std::size_t>(kHalfSpan)) {
            out.tan_f1 = b.tan_f1;
            out.tan_f2 = b.tan_f2;
        }
    }
    // mu grows by about 15 degrees an hour: unwrapped from the first sample.
    for (std::size_t i = 1; i < kSamples; ++i) {
        while (mu[i] < mu[i - 1]) {
            mu[i] += 360.0;
        }
    }
    out.x = fit_polynomial(t, x, 3);
    out.y = fit_polynomial(t, y, 3);
    out.d = fit_polynomial(t, d, 2);
    out.mu = fit_polynomial(t, mu, 1);
    out.mu[0] = wrap_degrees_zero_at_full_turn(out.mu[0]);
    out.l1 = fit_polynomial(t, l1, 2);
    out.l2 = fit_polynomial(t, l2, 2);
    return out;
}

namespace {

// The shadow at one instant in the frame of the fundamental plane (GCRS axes, km).
struct PlaneFrame {
    Shadow shadow;
    Vec3 east;   // unit vectors of the plane: towards increasing right ascension
    Vec3 north;  // and towards the pole of date
    double x = 0.0; // the axis's point on the plane
    double y = 0.0;
};

PlaneFrame plane_frame(const Shadow& s, const Vec3& pole) {
    PlaneFrame f;
    f.shadow = s;
    f.east = cross(pole, s.g);
    f.east = f.east / f.east.norm();
    f.north = cross(s.g, f.east);
    f.x = dot(s.foot, f.east);
    f.y = dot(s.foot, f.north);
    return f;
}

// The surface point of the ellipsoid above the plane point xi e + eta n (km) on the
// Moon's side (zeta > 0 along the axis), by the stretched sphere; nullopt off the disk.
std::optional<Vec3> surface_above(const PlaneFrame& f, const Vec3& pole, double xi,
                                  double eta) {
    const Vec3 p = f.east * xi + f.north * eta;
    const Vec3 p1 = stretch(p, pole, kPolarStretch);
    const Vec3 g1 = stretch(f.shadow.g, pole, kPolarStretch);
    const double aa = dot(g1, g1);
    const double b = dot(p1, g1);
    const double c = dot(p1, p1) - kEarthA * kEarthA;
    const double disc = b * b - aa * c;
    if (!(disc >= 0.0)) {
        return std::nullopt;
    }
    const double zeta = (-b + std::sqrt(disc)) / aa;
    return p + f.shadow.g * zeta;
}

} // namespace

EclipsePath EclipseEngine::path(double jd_tt_greatest, double step_minutes) const {
    if (!std::isfinite(jd_tt_greatest)) {
        throw std::invalid_argument("eclipse epoch must be finite");
    }
    if (!(std::isfinite(step_minutes) && step_minutes >= 0.1 && step_minutes <= 60.0)) {
        throw std::invalid_argument("path step must be within [0.1, 60] minutes");
    }
    const EarthFrame frame = earth_frame(jd_tt_greatest);
    const auto theta_at = [&](double t) { return sidereal_rad(frame, delta_t_.ut1_from_tt(t)); };
    const auto frame_at = [&](double t) {
        return plane_frame(shadow_of(apparent(t), r_outer_, r_inner_), frame.pole);
    };
    const auto geodetic_at = [&](double t, const Vec3& x) {
        const auto [lat, lon] = geodetic_of(gcrs_to_earth(frame.rotation, theta_at(t), x));
        return PathPoint{t, lat, lon};
    };
    // A limit point at t: side +1 left of the shadow's motion relative to the observer,
    // -1 right; umbral or penumbral edge. The observer's plane velocity comes from its
    // Earth-fixed place carried +-30 s, the shadow's from the axis point at those times.
    constexpr double kDt = 30.0 / kSecondsPerDay;
    const auto limit_at = [&](double t, const PlaneFrame& f0, const PlaneFrame& fm,
                              const PlaneFrame& fp, double side,
                              bool umbral) -> std::optional<PathPoint> {
        const double xs = (fp.x - fm.x) / (2.0 * kDt);
        const double ys = (fp.y - fm.y) / (2.0 * kDt);
        double xi = f0.x;
        double eta = f0.y;
        double vx = xs;
        double vy = ys;
        std::optional<Vec3> q;
        for (int it = 0; it < 8; ++it) {
            const std::optional<Vec3> above = surface_above(f0, frame.pole, xi, eta);
            const Vec3 on = above ? *above : f0.east * xi + f0.north * eta;
            const double zeta = dot(on, f0.shadow.g);
            const double radius = umbral ? std::fabs(f0.shadow.l2 - zeta * f0.shadow.tan_f2)
                                         : f0.shadow.l1 - zeta * f0.shadow.tan_f1;
            const double speed = std::hypot(vx, vy);
            if (!(speed > 0.0)) {
                return std::nullopt;
            }
            xi = f0.x - side * radius * vy / speed;
            eta = f0.y + side * radius * vx / speed;
            q = surface_above(f0, frame.pole, xi, eta);
            if (!q) {
                continue;
            }
            // The observer's motion in the plane: its Earth-fixed place at t +- 30 s.
            const Vec3 fixed = gcrs_to_earth(frame.rotation, theta_at(t), *q);
            const Vec3 om = earth_to_gcrs(frame.rotation, theta_at(t - kDt), fixed);
            const Vec3 op = earth_to_gcrs(frame.rotation, theta_at(t + kDt), fixed);
            const double ox = (dot(op, fp.east) - dot(om, fm.east)) / (2.0 * kDt);
            const double oy = (dot(op, fp.north) - dot(om, fm.north)) / (2.0 * kDt);
            vx = xs - ox;
            vy = ys - oy;
        }
        if (!q) {
            return std::nullopt;
        }
        return geodetic_at(t, *q);
    };

    EclipsePath out;
    const double step = step_minutes / 1440.0;
    const int half = static_cast<int>(std::floor(0.3 / step));
    // Samples from greatest eclipse outwards keep each side's points in time order once
    // the two halves are joined.
    std::vector<PathPoint> left_u, right_u, left_p, right_p;
    // The sunrise and sunset curves: at each instant the penumbral circle (radius l1 on
    // the plane, the height of the limb being 0) against the limb, the outline of the
    // ellipsoid projected along the axis: rho(theta) = a / sqrt(|u'|^2 - (u'.g')^2/|g'|^2)
    // in the stretched space, u the plane's direction at angle theta from east, sampled
    // every 5 degrees and the crossings refined by Brent's method.
    constexpr int kLimbSamples = 72;
    std::vector<std::pair<double, PathPoint>> rise_a, rise_b, set_a, set_b;
    for (int i = -half; i <= half; ++i) {
        const double t = jd_tt_greatest + i * step;
        const PlaneFrame f0 = frame_at(t);
        // No limit reaches the Earth while the penumbra's radius on the plane, with the
        // stretched polar axis as margin, stays short of the Earth's disk.
        if (std::hypot(f0.x, f0.y) >
            kEarthA * kPolarStretch + f0.shadow.l1 + kEarthA * f0.shadow.tan_f1) {
            continue;
        }
        {
            const Vec3 g1 = stretch(f0.shadow.g, frame.pole, kPolarStretch);
            const double gg = dot(g1, g1);
            const auto limb = [&](double th) {
                const Vec3 u = f0.east * std::cos(th) + f0.north * std::sin(th);
                const Vec3 u1 = stretch(u, frame.pole, kPolarStretch);
                const double ug = dot(u1, g1);
                return u * (kEarthA / std::sqrt(dot(u1, u1) - ug * ug / gg));
            };
            const Vec3 centre = f0.east * f0.x + f0.north * f0.y;
            const auto h = [&](double th) { return (limb(th) - centre).norm() - f0.shadow.l1; };
            std::vector<double> roots;
            double prev = h(0.0);
            for (int k = 1; k <= kLimbSamples; ++k) {
                const double a0 = kTwoPi * (k - 1) / kLimbSamples;
                const double a1 = kTwoPi * k / kLimbSamples;
                const double v = h(a1);
                if ((prev < 0.0) != (v < 0.0)) {
                    roots.push_back(brent_root(h, a0, a1, 1e-12, kSearchRefineIterations));
                }
                prev = v;
            }
            std::vector<std::pair<double, PathPoint>> west, east;
            for (const double th : roots) {
                const Vec3 p = limb(th);
                const Vec3 p1 = stretch(p, frame.pole, kPolarStretch);
                const Vec3 x = p + f0.shadow.g * (-dot(p1, g1) / gg); // the touching point
                (dot(p, f0.east) < 0.0 ? west : east).push_back({th, geodetic_at(t, x)});
            }
            for (auto* side : {&west, &east}) {
                if (side->size() == 2) {
                    // The two crossings in a fixed order of angle, so that each branch
                    // keeps its side of the loop from one instant to the next.
                    auto& pair = *side;
                    if (wrap_radians_signed(pair[0].first - pair[1].first) > 0.0) {
                        std::swap(pair[0], pair[1]);
                    }
                    auto& a = (side == &west) ? rise_a : set_a;
                    auto& b = (side == &west) ? rise_b : set_b;
                    a.push_back(pair[0]);
                    b.push_back(pair[1]);
                }
            }
        }
        const PlaneFrame fm = frame_at(t - kDt);
        const PlaneFrame fp = frame_at(t + kDt);
        const AxisOnEarth hit = axis_on_earth(f0.shadow, frame.pole);
        const std::optional<PathPoint> lu = limit_at(t, f0, fm, fp, 1.0, true);
        const std::optional<PathPoint> ru = limit_at(t, f0, fm, fp, -1.0, true);
        if (lu) {
            left_u.push_back(*lu);
        }
        if (ru) {
            right_u.push_back(*ru);
        }
        if (const auto lp = limit_at(t, f0, fm, fp, 1.0, false)) {
            left_p.push_back(*lp);
        }
        if (const auto rp = limit_at(t, f0, fm, fp, -1.0, false)) {
            right_p.push_back(*rp);
        }
        if (!hit.central) {
            continue;
        }
        const PathPoint c = geodetic_at(t, hit.point);
        out.central.push_back(c);
        double width = kNaN;
        if (lu && ru) {
            const Vec3 a = geodetic_to_cartesian_wgs84(lu->lon_deg, lu->lat_deg, 0.0);
            const Vec3 b = geodetic_to_cartesian_wgs84(ru->lon_deg, ru->lat_deg, 0.0);
            width = (a - b).norm();
        }
        out.width_km.push_back(width);
        const SiteView view(frame, delta_t_, [this](double tt) { return apparent(tt); },
                            c.lat_deg, c.lon_deg, 0.0, r_inner_);
        const auto inner = [&](double tt) { return view.inner(tt); };
        double duration = kNaN;
        if (inner(t) < 0.0) {
            const double c2 = contact_from(inner, t, -1.0, kInnerStep, kInnerReach);
            const double c3 = contact_from(inner, t, 1.0, kInnerStep, kInnerReach);
            duration = (c3 - c2) * kSecondsPerDay;
        }
        out.central_duration_s.push_back(duration);
    }
    for (auto [a, b, out_curve] : {std::tuple{&rise_a, &rise_b, &out.sunrise},
                                   std::tuple{&set_a, &set_b, &out.sunset}}) {
        for (const auto& q : *a) {
            out_curve->push_back(q.second);
        }
        for (auto it = b->rbegin(); it != b->rend(); ++it) {
            out_curve->push_back(it->second);
        }
    }
    // The shadow moves eastwards across the plane (x increases through every eclipse),
    // so the side left of its motion is the northern one.
    out.umbral_north = std::move(left_u);
    out.umbral_south = std::move(right_u);
    out.penumbral_north = std::move(left_p);
    out.penumbral_south = std::move(right_p);
    return out;
}

std::vector<std::pair<BesselianElements, EclipsePath>>
EclipseEngine::elements_and_paths(const std::vector<double>& jd_tt_greatest,
                                  double step_minutes, int threads) const {
    std::vector<std::pair<BesselianElements, EclipsePath>> out(jd_tt_greatest.size());
    for_each_record(jd_tt_greatest.size(), threads, [&](std::size_t i) {
        out[i] = {besselian_elements(jd_tt_greatest[i]), path(jd_tt_greatest[i], step_minutes)};
    });
    return out;
}

std::array<double, 4> EclipseEngine::sub_points(double jd_tt) const {
    if (!std::isfinite(jd_tt)) {
        throw std::invalid_argument("eclipse epoch must be finite");
    }
    const EarthFrame frame = earth_frame(jd_tt);
    const double theta = sidereal_rad(frame, delta_t_.ut1_from_tt(jd_tt));
    const ApparentSunMoon a = apparent(jd_tt);
    std::array<double, 4> out{};
    const Vec3 bodies[2] = {a.sun, a.moon};
    for (int i = 0; i < 2; ++i) {
        const Vec3 v = gcrs_to_earth(frame.rotation, theta, bodies[i]);
        out[2 * i] = std::atan2(v.z, std::hypot(v.x, v.y)) * kRadToDeg;
        out[2 * i + 1] = std::atan2(v.y, v.x) * kRadToDeg;
    }
    return out;
}

LocalLunarEclipse EclipseEngine::local_lunar(const std::array<double, 7>& epochs_tt,
                                             double lat_deg, double lon_deg,
                                             double height_m) const {
    check_site(lat_deg, lon_deg, height_m);
    if (!std::isfinite(epochs_tt[6])) {
        throw std::invalid_argument("eclipse epoch must be finite");
    }
    const EarthFrame frame = earth_frame(epochs_tt[6]);
    const SiteView view(frame, delta_t_, [this](double t) { return apparent(t); }, lat_deg,
                        lon_deg, height_m, r_inner_);
    LocalLunarEclipse out;
    out.moon_altitude_deg.fill(kNaN);
    for (std::size_t i = 0; i < epochs_tt.size(); ++i) {
        if (std::isnan(epochs_tt[i])) {
            continue;
        }
        const Topocentric p = view.at(epochs_tt[i]);
        const double h = altitude_of(p.moon, p.up);
        out.moon_altitude_deg[i] = h;
        const double apparent_h =
            h > -5.0 ? h + bennett_refraction_deg(h, kHorizonPressureMbar, kHorizonTemperatureC)
                     : h;
        out.seen_at[i] = apparent_h > 0.0;
    }
    return out;
}

std::vector<LunarEclipse> EclipseEngine::lunar_eclipses(double jd_tt_start,
                                                        double jd_tt_end) const {
    std::vector<LunarEclipse> out;
    // Shadow radii and the Moon's distance from the axis (radians) at one instant.
    struct Disks {
        double d;
        double penumbra;
        double umbra;
        double moon;
    };
    const auto disks = [&](double t) {
        const ApparentSunMoon a = apparent(t);
        const double ds = a.sun.norm();
        const double dm = a.moon.norm();
        const double pi_m = asin_ratio(kEarthA, dm);
        const double pi_s = asin_ratio(kEarthA, ds);
        const double s_s = asin_ratio(kEclipseSunRadiusKm, ds);
        return Disks{angle_between(-a.sun, a.moon),
                     kLunarShadowParallaxFactor * pi_m + pi_s + s_s,
                     kLunarShadowParallaxFactor * pi_m + pi_s - s_s,
                     asin_ratio(kEclipseMoonRadiusKm, dm)};
    };
    // Squared sine of the Moon's distance from the axis: smooth through the minimum.
    const auto axis_s2 = [&](double t) {
        const ApparentSunMoon a = apparent(t);
        const Vec3 c = cross(a.sun / a.sun.norm(), a.moon / a.moon.norm());
        return dot(c, c);
    };
    const auto p_contact = [&](double t) {
        const Disks k = disks(t);
        return k.d - (k.penumbra + k.moon);
    };
    const auto u_contact = [&](double t) {
        const Disks k = disks(t);
        return k.d - (k.umbra + k.moon);
    };
    const auto total_contact = [&](double t) {
        const Disks k = disks(t);
        return k.d - (k.umbra - k.moon);
    };
    scan_syzygies(*sun_, *moon_, *earth_, jd_tt_start, jd_tt_end, true, axis_s2, 0.1,
                  [&](double t_g) {
        const Disks g = disks(t_g);
        LunarEclipse ecl;
        ecl.saros = saros_of(lunation_of(t_g, 0.5), true);
        ecl.jd_tt = t_g;
        ecl.penumbral_magnitude = (g.penumbra + g.moon - g.d) / (2.0 * g.moon);
        ecl.umbral_magnitude = (g.umbra + g.moon - g.d) / (2.0 * g.moon);
        if (!(ecl.penumbral_magnitude > 0.0)) {
            return;
        }
        {
            const ApparentSunMoon a = apparent(t_g);
            const Vec3 axis = -a.sun / a.sun.norm();
            const Vec3 off = a.moon - axis * dot(a.moon, axis);
            ecl.gamma = std::copysign(off.norm() / kEarthA, dot(off, earth_frame(t_g).pole));
        }
        ecl.contacts.fill(kNaN);
        ecl.contacts[0] = contact_from(p_contact, t_g, -1.0, 0.02, 0.3);
        ecl.contacts[5] = contact_from(p_contact, t_g, 1.0, 0.02, 0.3);
        ecl.kind = LunarEclipseKind::penumbral;
        if (ecl.umbral_magnitude > 0.0) {
            ecl.kind = LunarEclipseKind::partial;
            ecl.contacts[1] = contact_from(u_contact, t_g, -1.0, 0.02, 0.3);
            ecl.contacts[4] = contact_from(u_contact, t_g, 1.0, 0.02, 0.3);
            if (ecl.umbral_magnitude > 1.0) {
                ecl.kind = LunarEclipseKind::total;
                ecl.contacts[2] = contact_from(total_contact, t_g, -1.0, 0.01, 0.1);
                ecl.contacts[3] = contact_from(total_contact, t_g, 1.0, 0.01, 0.1);
            }
        }
        out.push_back(ecl);
    });
    return out;
}

} // namespace orrim::native
