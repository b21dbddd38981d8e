#include "houses/house_systems.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "houses/local_angles.hpp"
#include "math/angles.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

namespace {

constexpr double kHorizonTolerance = 1e-12;

// Fixed geometry of one chart: trigonometry of the obliquity and the zenith vector.
struct Sky {
    double sin_eps;
    double cos_eps;
    Vec3 zenith; // equatorial unit vector of the zenith
};

Sky make_sky(double armc, double obliquity, double lat) {
    const double a = armc * kDegToRad;
    const double e = obliquity * kDegToRad;
    const double f = lat * kDegToRad;
    return {std::sin(e),
            std::cos(e),
            {std::cos(a) * std::cos(f), std::sin(a) * std::cos(f), std::sin(f)}};
}

// Quadrant bracket of an intermediate cusp.
struct Bracket {
    bool upper;
    double from;
    double to;
};

// Cusp on the ecliptic along the unit vector direction of w (equatorial frame): the
// intersection point or its opposite, chosen by the side rule. The opposite's longitude
// is only computed when the altitude selects it.
double cusp_from_direction(const Vec3& w, const Sky& sky, const Bracket& bracket) {
    const Vec3 u = w.unit();
    const double y_ecl = u.y * sky.cos_eps + u.z * sky.sin_eps;
    const double lambda1 = wrap_degrees_zero_at_full_turn(std::atan2(y_ecl, u.x) * kRadToDeg);
    const double h = dot(sky.zenith, u);
    const bool opposite_side = bracket.upper ? h < -kHorizonTolerance : h > kHorizonTolerance;
    const double lambda2 =
        opposite_side ? wrap_degrees_zero_at_full_turn(std::atan2(-y_ecl, -u.x) * kRadToDeg)
                      : lambda1;
    return resolve_cusp_side(lambda1, lambda2, h, bracket.upper, bracket.from, bracket.to);
}

// Sine and cosine of a pole height.
struct Pole {
    double sin_p;
    double cos_p;
};

Pole make_pole(double pole_deg) {
    const double p = pole_deg * kDegToRad;
    return {std::sin(p), std::cos(p)};
}

// Ecliptic point whose oblique ascension under the pole is oa (degrees): the Ascendant
// of a site at latitude pole for a sidereal angle oa - 90.
double ascendant_under_pole(double oa, const Pole& pole, const Sky& sky, const Bracket& bracket) {
    const double o = oa * kDegToRad;
    const double so = std::sin(o) * pole.cos_p;
    const Vec3 w{std::cos(o) * pole.cos_p * sky.cos_eps - pole.sin_p * sky.sin_eps,
                 so * sky.cos_eps, so * sky.sin_eps};
    return cusp_from_direction(w, sky, bracket);
}

// The Midheaven used by systems that keep it above the horizon: when the MC degree
// culminates below the horizon (possible beyond the polar circles) its opposite is used.
double mc_above_horizon(double mc, double lat, const Sky& sky) {
    const double d = std::asin(std::clamp(sky.sin_eps * std::sin(mc * kDegToRad), -1.0, 1.0));
    const double f = lat * kDegToRad;
    if (std::sin(d) * std::sin(f) + std::cos(d) * std::cos(f) < 0.0) {
        return wrap_degrees_zero_at_full_turn(mc + 180.0);
    }
    return mc;
}

// Twelve cusps from the Ascendant, the Midheaven and the intermediate cusps 2, 3, 11, 12;
// the opposite houses are the 180-degree complements.
HouseCusps quadrant_fill(double a, double m, double c2, double c3, double c11, double c12) {
    return {
        wrap_degrees_zero_at_full_turn(a),           wrap_degrees_zero_at_full_turn(c2),
        wrap_degrees_zero_at_full_turn(c3),          wrap_degrees_zero_at_full_turn(m + 180.0),
        wrap_degrees_zero_at_full_turn(c11 + 180.0), wrap_degrees_zero_at_full_turn(c12 + 180.0),
        wrap_degrees_zero_at_full_turn(a + 180.0),   wrap_degrees_zero_at_full_turn(c2 + 180.0),
        wrap_degrees_zero_at_full_turn(c3 + 180.0),  wrap_degrees_zero_at_full_turn(m),
        wrap_degrees_zero_at_full_turn(c11),         wrap_degrees_zero_at_full_turn(c12)};
}

// Equal houses: 30-degree steps from the Ascendant.
HouseCusps equal_houses(double asc) {
    HouseCusps c{};
    for (int i = 0; i < 12; ++i) {
        c[i] = floor_reduce_degrees(asc + 30.0 * i);
    }
    return c;
}

// Whole Sign houses: 30-degree steps from the start of the Ascendant's sign.
HouseCusps whole_sign_houses(double asc) {
    return equal_houses(30.0 * std::floor(asc / 30.0));
}

// The two points dividing the arc from a to b (counter-clockwise, degrees) in three.
std::array<double, 2> trisect_arc(double a, double b) {
    const double span = floor_reduce_degrees(b - a);
    return {floor_reduce_degrees(a + span / 3.0), floor_reduce_degrees(a + 2.0 * span / 3.0)};
}

// Porphyry: each quadrant between the given angles divided in three equal arcs.
HouseCusps porphyry_houses(double asc, double mc) {
    const double ic = floor_reduce_degrees(mc + 180.0);
    const double dsc = floor_reduce_degrees(asc + 180.0);
    const auto q1 = trisect_arc(asc, ic);
    const auto q2 = trisect_arc(ic, dsc);
    const auto q3 = trisect_arc(dsc, mc);
    const auto q4 = trisect_arc(mc, asc);
    return {asc, q1[0], q1[1], ic, q2[0], q2[1], dsc, q3[0], q3[1], mc, q4[0], q4[1]};
}

// Campanus: the prime vertical divided in 30-degree steps; each house circle passes
// through the north and south points of the horizon.
HouseCusps campanus_houses(double armc, double obliquity, double lat) {
    const Sky sky = make_sky(armc, obliquity, lat);
    const double asc = asc_from_armc(armc, obliquity, lat);
    const double mc = mc_above_horizon(mc_from_armc(armc, obliquity), lat, sky);
    const double ic = wrap_degrees_zero_at_full_turn(mc + 180.0);
    const double r = armc * kDegToRad;
    const Vec3 east{-std::sin(r), std::cos(r), 0.0};
    const auto cusp = [&](double angle, const Bracket& bracket) {
        const double a = angle * kDegToRad;
        const Vec3 v = east * std::cos(a) + sky.zenith * std::sin(a);
        const Vec3 w{v.y * sky.cos_eps + v.z * sky.sin_eps, -v.x * sky.cos_eps, -v.x * sky.sin_eps};
        return cusp_from_direction(w, sky, bracket);
    };
    const Bracket upper{true, mc, asc};
    const Bracket lower{false, asc, ic};
    return quadrant_fill(asc, mc, cusp(60.0, lower), cusp(30.0, lower), cusp(150.0, upper),
                         cusp(120.0, upper));
}

// Regiomontanus: the celestial equator divided in 30-degree steps from the meridian.
HouseCusps regiomontanus_houses(double armc, double obliquity, double lat) {
    const Sky sky = make_sky(armc, obliquity, lat);
    const double asc = asc_from_armc(armc, obliquity, lat);
    const double mc = mc_above_horizon(mc_from_armc(armc, obliquity), lat, sky);
    const double ic = wrap_degrees_zero_at_full_turn(mc + 180.0);
    const double t = std::tan(lat * kDegToRad);
    const Pole p30 = make_pole(std::atan(t * 0.49999999999999994) * kRadToDeg);
    const Pole p60 = make_pole(std::atan(t * 0.8660254037844386) * kRadToDeg);
    const Bracket upper{true, mc, asc};
    const Bracket lower{false, asc, ic};
    return quadrant_fill(asc, mc, ascendant_under_pole(armc + 120.0, p60, sky, lower),
                         ascendant_under_pole(armc + 150.0, p30, sky, lower),
                         ascendant_under_pole(armc + 30.0, p30, sky, upper),
                         ascendant_under_pole(armc + 60.0, p60, sky, upper));
}

// Koch: the semi-arc of the Midheaven degree trisected in oblique ascension under the
// geographic pole. At polar latitudes the ascensional difference is clamped.
HouseCusps koch_houses(double armc, double obliquity, double lat) {
    const Sky sky = make_sky(armc, obliquity, lat);
    const double asc = asc_from_armc(armc, obliquity, lat);
    const double mc = mc_from_armc(armc, obliquity);
    const double ic = wrap_degrees_zero_at_full_turn(mc + 180.0);
    const double m = mc * kDegToRad;
    const double r = armc * kDegToRad;
    const double f = lat * kDegToRad;
    const double cos_dec_mc = std::hypot(std::cos(m), std::sin(m) * sky.cos_eps);
    const double cos_lat = std::hypot(std::cos(r) * std::cos(f), std::sin(r) * std::cos(f));
    double x = 0.0;
    if (cos_dec_mc > 0.0 && cos_lat > 0.0) {
        x = std::clamp(std::sin(f) * sky.sin_eps * std::sin(m) / (cos_dec_mc * cos_lat), -1.0, 1.0);
    }
    const double dsa = std::acos(-x) * kRadToDeg;
    const double ad = std::asin(x) * kRadToDeg;
    const Pole pole = make_pole(lat);
    const Bracket upper{true, mc, asc};
    const Bracket lower{false, asc, ic};
    return quadrant_fill(
        asc, mc, ascendant_under_pole(armc + 180.0 + ad - 2.0 * dsa / 3.0, pole, sky, lower),
        ascendant_under_pole(armc + 180.0 + ad - dsa / 3.0, pole, sky, lower),
        ascendant_under_pole(armc - ad + dsa / 3.0, pole, sky, upper),
        ascendant_under_pole(armc - ad + 2.0 * dsa / 3.0, pole, sky, upper));
}

// One Placidus cusp by Newton's method on the ecliptic longitude (radians in, degrees
// out): upper cusps solve RA - ARMC = f * DSA, lower cusps RA - (ARMC + pi) = -f * NSA,
// with the semi-arcs of the cusp degree itself. u is the Ascendant's diurnal semi-arc.
double placidus_cusp(double armc, double sin_eps, double cos_eps, double tan_lat, double f,
                     bool upper, double u) {
    const double ra0 = upper ? armc + f * u : armc + kPi - f * (kPi - u);
    double lambda = std::atan2(std::sin(ra0), std::cos(ra0) * cos_eps);
    for (int round = 0; round < 30; ++round) {
        const double sl = std::sin(lambda);
        const double cl = std::cos(lambda);
        // Declination of the ecliptic degree: sin dec = sin eps sin lambda.
        const double sd = std::clamp(sin_eps * sl, -1.0, 1.0);
        const double cd = std::sqrt(1.0 - sd * sd);
        const double x = -tan_lat * (sd / cd);
        if (x < -1.0 || x > 1.0) {
            throw std::domain_error("placidus semi-arc event out of domain");
        }
        const double h = std::acos(x);
        const double sh = std::sqrt(1.0 - x * x);
        const double dh =
            std::fabs(sh) < 1e-12 ? 0.0 : (sin_eps * cl / cd) * (tan_lat / (cd * cd)) / sh;
        const double ra = std::atan2(sl * cos_eps, cl);
        const double residual = upper
                                    ? floor_wrap_radians_signed(ra - armc) - f * h
                                    : floor_wrap_radians_signed(ra - (armc + kPi)) + f * (kPi - h);
        const double denom = sl * sl * cos_eps * cos_eps + cl * cl;
        const double dra = std::fabs(denom) < 1e-15 ? 1.0 : cos_eps / denom;
        const double slope = dra - f * dh;
        if (std::fabs(slope) < 1e-15) {
            break;
        }
        const double step = std::clamp(residual / slope, -kPi / 3.0, kPi / 3.0);
        lambda -= step;
        if (std::fabs(step) < 1e-12) {
            break;
        }
    }
    return floor_reduce_degrees(lambda * kRadToDeg);
}

// Placidus: each cusp divides its own diurnal or nocturnal semi-arc in three. Fails with
// std::domain_error where a cusp degree is circumpolar.
HouseCusps placidus_houses(double armc, double obliquity, double lat) {
    const double asc = asc_from_armc(armc, obliquity, lat);
    const double mc = mc_from_armc(armc, obliquity);
    const double e = obliquity * kDegToRad;
    const double se = std::sin(e);
    const double ce = std::cos(e);
    const double r = armc * kDegToRad;
    const double a = asc * kDegToRad;
    const double ra_asc = std::atan2(ce * std::sin(a), std::cos(a));
    double u = ra_asc - r;
    u -= kTwoPi * std::floor(u / kTwoPi);
    if (u > kPi) {
        u = kTwoPi - u;
    }
    const double t = std::tan(lat * kDegToRad);
    const double c11 = placidus_cusp(r, se, ce, t, 1.0 / 3.0, true, u);
    const double c12 = placidus_cusp(r, se, ce, t, 2.0 / 3.0, true, u);
    const double c2 = placidus_cusp(r, se, ce, t, 2.0 / 3.0, false, u);
    const double c3 = placidus_cusp(r, se, ce, t, 1.0 / 3.0, false, u);
    return {asc,
            c2,
            c3,
            floor_reduce_degrees(mc + 180.0),
            floor_reduce_degrees(c11 + 180.0),
            floor_reduce_degrees(c12 + 180.0),
            floor_reduce_degrees(asc + 180.0),
            floor_reduce_degrees(c2 + 180.0),
            floor_reduce_degrees(c3 + 180.0),
            mc,
            c11,
            c12};
}

} // namespace

double resolve_cusp_side(double lambda1, double lambda2, double h, bool upper, double from,
                         double to) {
    const double above = upper ? 1.0 : -1.0;
    if (above * h > kHorizonTolerance) {
        return lambda1;
    }
    if (above * h < -kHorizonTolerance) {
        return lambda2;
    }
    const double span = floor_reduce_degrees(to - from);
    const double opposite = wrap_degrees_zero_at_full_turn(lambda1 + 180.0);
    if (span > floor_reduce_degrees(lambda1 - from)) {
        return lambda1;
    }
    if (span > floor_reduce_degrees(opposite - from)) {
        return opposite;
    }
    const double middle = wrap_degrees_zero_at_full_turn(from + span / 2.0);
    return arc_distance(lambda1, middle) <= arc_distance(opposite, middle) ? lambda1 : opposite;
}

HouseCusps calculate_houses_cusps(double armc, double obliquity, double lat, double asc, double mc,
                                  char system) {
    switch (system) {
    case 'C':
        return campanus_houses(armc, obliquity, lat);
    case 'E':
        return equal_houses(asc);
    case 'K':
        return koch_houses(armc, obliquity, lat);
    case 'O':
        return porphyry_houses(asc, mc);
    case 'P':
        return placidus_houses(armc, obliquity, lat);
    case 'R':
        return regiomontanus_houses(armc, obliquity, lat);
    case 'W':
        return whole_sign_houses(asc);
    default:
        throw std::invalid_argument(std::string("Unsupported native house system: ") + system);
    }
}

} // namespace orrim::native
