#include "penumbral/envelope.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>

#include "math/angles.hpp"

namespace orrim::native {

namespace {

// No ground intersection is admissible within one lunar radius beyond the Moon's
// axial coordinate.
constexpr double kMoonMarginKm = 1737.4;
// Normalised discriminants down to this value count as a touching line.
constexpr double kTouchingDiscriminant = -1e-6;
constexpr double kAzimuthStep = kDegToRad; // 1 degree
constexpr double kGolden = 0.6180339887498949;
constexpr int kGoldenIterations = 56;
constexpr int kLimbBisections = 52;
constexpr int kRootHalvings = 56;
constexpr double kRootTolerance = 1e-12;
constexpr double kMinimumWidth = 1.7453292519943296e-06; // 1e-4 degree
constexpr int kMaximumDepth = 24;
constexpr int kEndProbeHalvings = 44;

double squared_length(const Vec3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Generator line X(t) = Q + t D of the cone at one azimuth and the coefficients of
// its quadratic with the ellipsoid, k2 t^2 + 2 k1 t + k0 = 0. D has unit component
// along the axis, so t is the axial coordinate measured from the plane point.
struct Generator {
    double theta = 0; // azimuth in [0, 2*pi)
    Vec3 q;
    Vec3 d;
    double k2 = 0;
    double k1 = 0;
    double k0 = 0;

    // Normalised discriminant (k1^2 - k2 k0) / k2^2.
    double discriminant() const { return std::fma(k0, -k2, k1 * k1) / (k2 * k2); }
    // Signed squared half-chord |D|^2 * discriminant, km^2.
    double half_chord_sq() const { return squared_length(d) * discriminant(); }
};

Generator generator_at(const PenumbralShadowBasisRow& row, double theta) {
    Generator g;
    g.theta = wrap_radians_zero_at_full_turn(theta);
    const Vec3 e = std::cos(g.theta) * row.basis_u + std::sin(g.theta) * row.basis_v;
    g.q = row.row.plane_point + row.row.cone_radius_km * e;
    g.d = row.row.axis + row.row.cone_slope * e;
    g.k2 = (g.d.x * g.d.x + g.d.y * g.d.y) / kWgs84EquatorialRadiusSquaredKm2 +
           g.d.z * g.d.z / kWgs84PolarRadiusSquaredKm2;
    if (!(g.k2 > 0.0) || !std::isfinite(g.k2)) {
        throw std::runtime_error("ellipsoid-intersection line has no finite direction");
    }
    g.k1 = (g.q.x * g.d.x + g.q.y * g.d.y) / kWgs84EquatorialRadiusSquaredKm2 +
           g.q.z * g.d.z / kWgs84PolarRadiusSquaredKm2;
    g.k0 = (g.q.x * g.q.x + g.q.y * g.q.y) / kWgs84EquatorialRadiusSquaredKm2 +
           g.q.z * g.q.z / kWgs84PolarRadiusSquaredKm2 - 1.0;
    return g;
}

enum class Crossing { near, tangent };

// Line parameter of the admissible ellipsoid intersection: in near mode the first
// root at or beyond the Moon's axial coordinate s_M, in tangent mode the point of
// closest approach when it lies at or beyond s_M. Empty when the line misses (beyond
// the touching tolerance) or no root is admissible. An admissible point within one
// lunar radius of s_M is a geometric failure.
std::optional<double> admissible_parameter(const Generator& g, double s_m, Crossing mode) {
    const double delta = g.discriminant();
    if (delta < kTouchingDiscriminant) {
        return std::nullopt;
    }
    const double centre = -g.k1 / g.k2;
    std::optional<double> t;
    if (mode == Crossing::near) {
        const double r = std::sqrt(std::max(delta, 0.0));
        if (centre - r >= s_m) {
            t = centre - r;
        } else if (centre + r >= s_m) {
            t = centre + r;
        }
    } else if (centre >= s_m) {
        t = centre;
    }
    if (t && *t - s_m <= kMoonMarginKm) {
        throw std::runtime_error(
            "penumbral generator has no physical Earth intersection beyond the Moon");
    }
    return t;
}

Vec3 point_on(const Generator& g, double t) {
    return g.q + t * g.d;
}

// Geodetic latitude and longitude in [-180, 180) of a point on the ellipsoid, degrees.
PenumbralEnvelopeCandidate make_candidate(const Generator& g, double t) {
    PenumbralEnvelopeCandidate c;
    c.azimuth_rad = g.theta;
    c.xyz_itrf_km = point_on(g, t);
    const Vec3& x = c.xyz_itrf_km;
    const double rho = std::hypot(x.x, x.y);
    c.latitude_deg =
        std::atan2(x.z / kWgs84PolarRadiusSquaredKm2, rho / kWgs84EquatorialRadiusSquaredKm2) *
        kRadToDeg;
    c.longitude_deg =
        rho == 0.0
            ? 0.0
            : wrap_degrees_zero_at_full_turn(std::atan2(x.y, x.x) * kRadToDeg + 180.0) - 180.0;
    c.signed_half_chord_sq_km2 = g.half_chord_sq();
    return c;
}

// h(theta), required to be finite.
double half_chord_objective(const PenumbralShadowBasisRow& row, double theta) {
    const double h = generator_at(row, theta).half_chord_sq();
    if (!std::isfinite(h)) {
        throw std::runtime_error("penumbral azimuth objective must remain finite");
    }
    return h;
}

// Golden-section minimisation of f on [a, b] with a fixed iteration count; returns
// the midpoint of the final bracket.
template <class F> double golden_minimise(F&& f, double a, double b) {
    double x1 = b - kGolden * (b - a);
    double x2 = a + kGolden * (b - a);
    double f1 = f(x1);
    double f2 = f(x2);
    for (int i = 0; i < kGoldenIterations; ++i) {
        if (f2 < f1) {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = x1 + kGolden * (b - x1);
            f2 = f(x2);
        } else {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = x2 - kGolden * (x2 - a);
            f1 = f(x1);
        }
    }
    return 0.5 * (a + b);
}

struct Extremum {
    double theta = 0; // in [0, 2*pi)
    double value = 0;
};

// Largest (or smallest) h around the circle: the first extreme sample of a 1-degree
// grid, refined by golden section within one step on either side.
Extremum half_chord_extremum(const PenumbralShadowBasisRow& row, bool maximum) {
    const double sign = maximum ? -1.0 : 1.0;
    int best = 0;
    double best_value = sign * half_chord_objective(row, 0.0);
    for (int k = 1; k < 360; ++k) {
        const double v = sign * half_chord_objective(row, k * kAzimuthStep);
        if (v < best_value) {
            best = k;
            best_value = v;
        }
    }
    const double theta = wrap_radians_zero_at_full_turn(
        golden_minimise([&](double t) { return sign * half_chord_objective(row, t); },
                        (best - 1) * kAzimuthStep, (best + 1) * kAzimuthStep));
    return {theta, half_chord_objective(row, theta)};
}

// Zero of h between the maximum theta_max and the first 1-degree step in direction
// dir where h is not positive, returned unwrapped on that side of theta_max.
double limb_endpoint(const PenumbralShadowBasisRow& row, double theta_max, int dir) {
    std::optional<double> outside;
    for (int k = 1; k <= 360 && !outside; ++k) {
        const double theta = theta_max + k * dir * kAzimuthStep;
        if (half_chord_objective(row, theta) <= 0.0) {
            outside = theta;
        }
    }
    if (!outside) {
        throw std::runtime_error("partial penumbral cone arc has no limb endpoint");
    }
    double a = theta_max;
    double b = *outside;
    double ha = half_chord_objective(row, a);
    const double hb = half_chord_objective(row, b);
    double endpoint = 0;
    if (ha == 0.0) {
        endpoint = a;
    } else if (hb == 0.0) {
        endpoint = b;
    } else if ((ha > 0.0) == (hb > 0.0)) {
        throw std::runtime_error("periodic azimuth root requires a sign-changing bracket");
    } else {
        for (int i = 0; i < kLimbBisections; ++i) {
            const double m = 0.5 * (a + b);
            const double hm = half_chord_objective(row, m);
            if (hm == 0.0) {
                a = b = m;
                break;
            }
            if ((hm > 0.0) == (ha > 0.0)) {
                a = m;
                ha = hm;
            } else {
                b = m;
            }
        }
        endpoint = 0.5 * (a + b);
    }
    double delta = wrap_radians_signed(wrap_radians_zero_at_full_turn(endpoint) - theta_max);
    if (dir < 0 && delta > 0.0) {
        delta -= kTwoPi;
    } else if (dir > 0 && delta < 0.0) {
        delta += kTwoPi;
    }
    return theta_max + delta;
}

PenumbralAzimuthInterval lawful_arc(const PenumbralShadowBasisRow& row) {
    const Extremum top = half_chord_extremum(row, true);
    const Extremum bottom = half_chord_extremum(row, false);
    if (top.value <= 0.0) {
        throw std::runtime_error("penumbral cone has no strict WGS-84 intersection");
    }
    if (bottom.value >= 0.0) {
        return {top.theta, top.theta + kTwoPi, true};
    }
    const double start = limb_endpoint(row, top.theta, -1);
    const double end = limb_endpoint(row, top.theta, +1);
    if (!(start < top.theta && top.theta < end)) {
        throw std::runtime_error("lawful penumbral arc does not contain its maximum");
    }
    return {start, end, false};
}

// g(theta) = kappa_before(X) - kappa_after(X) at the generator's ground point,
// memoised for one call under the azimuth rounded to 1e-15 rad.
class EnvelopeObjective {
  public:
    EnvelopeObjective(const PenumbralShadowBasisRow& row, const PenumbralShadowRow& before,
                      const PenumbralShadowRow& after)
        : row_(row), before_(before), after_(after) {}

    double operator()(double theta) {
        const double key = std::nearbyint(theta * 1e15) / 1e15;
        const auto hit = memo_.find(key);
        if (hit != memo_.end()) {
            return hit->second;
        }
        const Generator gen = generator_at(row_, theta);
        std::optional<double> t = admissible_parameter(gen, row_.axis_projection, Crossing::near);
        if (!t) {
            t = admissible_parameter(gen, row_.axis_projection, Crossing::tangent);
        }
        if (!t) {
            throw std::runtime_error("penumbral envelope root escaped its cone arc");
        }
        const Vec3 x = point_on(gen, *t);
        const double g = penumbral_clearance(x, before_) - penumbral_clearance(x, after_);
        if (!std::isfinite(g)) {
            throw std::runtime_error("azimuth root objective must remain finite");
        }
        memo_.emplace(key, g);
        return g;
    }

  private:
    const PenumbralShadowBasisRow& row_;
    const PenumbralShadowRow& before_;
    const PenumbralShadowRow& after_;
    std::map<double, double> memo_;
};

bool is_root(double g) {
    return std::abs(g) <= kRootTolerance;
}

// Bisection of g on [a, b] whose end values bracket a sign change (or are roots).
double bisect_root(EnvelopeObjective& g, double a, double b, double ga, double gb) {
    if (is_root(ga)) {
        return a;
    }
    if (is_root(gb)) {
        return b;
    }
    if (ga * gb > 0.0) {
        throw std::runtime_error("azimuth root bisection lost its sign bracket");
    }
    for (int i = 0; i < kRootHalvings; ++i) {
        const double m = 0.5 * (a + b);
        const double gm = g(m);
        if (is_root(gm)) {
            return m;
        }
        if (ga * gm > 0.0) {
            a = m;
            ga = gm;
        } else {
            b = m;
        }
    }
    return 0.5 * (a + b);
}

// Root search on the lawful arc; collects unreduced root azimuths.
class RootCollector {
  public:
    explicit RootCollector(EnvelopeObjective& g) : g_(g) {}

    // Recursive examination of [a, b]: halves are examined further while a sign
    // change or a possible extremum remains and the interval is still wide enough;
    // at the finest level roots are recorded directly or by bisection.
    void examine(double a, double b, double ga, double gb, int depth) {
        const double m = 0.5 * (a + b);
        const double gm = g_(m);
        const bool can_split = b - a > kMinimumWidth && depth < kMaximumDepth;
        const bool sign_change = ga * gm < 0.0 || gm * gb < 0.0;
        if (is_root(ga) || is_root(gm)) {
            if (ga * gm >= 0.0 && gm * gb >= 0.0) {
                refine_or_record(a, m, b, ga, gm, gb, depth, can_split);
            } else {
                split_or_bisect(a, m, b, ga, gm, gb, depth, can_split);
            }
        } else if (sign_change) {
            split_or_bisect(a, m, b, ga, gm, gb, depth, can_split);
        } else if (!((gm - ga) * (gb - gm) > 0.0 && !is_root(gb) &&
                     std::abs(gm) > 0.8 * std::min(std::abs(ga), std::abs(gb)))) {
            refine_or_record(a, m, b, ga, gm, gb, depth, can_split);
        }
        // Otherwise g is monotone and clear of zero on [a, b]: neither end is a root
        // and nothing lies between them.
    }

    // Touching roots: at each interior local extremum of the coarse grid, the extremum
    // is refined by golden section and, when it reaches zero, the roots on either
    // side of it are bisected.
    void touching(const std::vector<double>& theta, const std::vector<double>& g) {
        for (std::size_t i = 1; i + 1 < theta.size(); ++i) {
            const double gl = g[i - 1];
            const double gc = g[i];
            const double gr = g[i + 1];
            const bool peak_up = gl <= gc && gr <= gc;
            if (!peak_up && !(gc <= gl && gc <= gr)) {
                continue;
            }
            const double sign = peak_up ? -1.0 : 1.0;
            const double peak =
                golden_minimise([&](double t) { return sign * g_(t); }, theta[i - 1], theta[i + 1]);
            const double gp = g_(peak);
            if (peak_up ? gp < -kRootTolerance : gp > kRootTolerance) {
                continue;
            }
            if (gl * gp <= 0.0) {
                roots_.push_back(bisect_root(g_, theta[i - 1], peak, gl, gp));
            }
            if (gr * gp <= 0.0) {
                roots_.push_back(bisect_root(g_, peak, theta[i + 1], gp, gr));
            }
        }
    }

    // Roots within one degree (at most half the arc) of an arc end, probed at offsets
    // w, w/2, ..., w/2^44 and 0 from the end.
    void probe_end(double anchor, int dir, double w) {
        std::array<double, kEndProbeHalvings + 2> offsets{};
        for (int j = 0; j <= kEndProbeHalvings; ++j) {
            offsets[static_cast<std::size_t>(j) + 1] = std::ldexp(w, -j);
        }
        std::sort(offsets.begin(), offsets.end());
        const auto last = std::unique(offsets.begin(), offsets.end());
        double prev_theta = anchor;
        double prev_g = g_(anchor);
        for (auto it = offsets.begin() + 1; it != last; ++it) {
            const double theta = anchor + dir * *it;
            const double gt = g_(theta);
            double a = prev_theta, ga = prev_g, b = theta, gb = gt;
            if (b < a) {
                std::swap(a, b);
                std::swap(ga, gb);
            }
            if (ga * gb < 0.0) {
                roots_.push_back(bisect_root(g_, a, b, ga, gb));
            } else if (is_root(ga)) {
                roots_.push_back(a);
            } else if (is_root(gb)) {
                roots_.push_back(b);
            }
            prev_theta = theta;
            prev_g = gt;
        }
    }

    std::vector<double>& roots() { return roots_; }

  private:
    void record_if_root(double theta, double g) {
        if (is_root(g)) {
            roots_.push_back(theta);
        }
    }

    void refine_or_record(double a, double m, double b, double ga, double gm, double gb, int depth,
                          bool can_split) {
        if (can_split) {
            examine(a, m, ga, gm, depth + 1);
            examine(m, b, gm, gb, depth + 1);
            return;
        }
        record_if_root(a, ga);
        record_if_root(m, gm);
        record_if_root(b, gb);
    }

    void split_or_bisect(double a, double m, double b, double ga, double gm, double gb, int depth,
                         bool can_split) {
        if (can_split) {
            examine(a, m, ga, gm, depth + 1);
            examine(m, b, gm, gb, depth + 1);
            return;
        }
        if (ga * gm < 0.0) {
            roots_.push_back(bisect_root(g_, a, m, ga, gm));
        } else {
            record_if_root(a, ga);
        }
        if (gm * gb < 0.0) {
            roots_.push_back(bisect_root(g_, m, b, gm, gb));
        } else {
            record_if_root(m, gm);
        }
        record_if_root(b, gb);
    }

    EnvelopeObjective& g_;
    std::vector<double> roots_;
};

// Azimuths reduced into [0, 2*pi), sorted, and thinned so that kept azimuths are more
// than the minimum width apart, also across 0 = 2*pi.
void merge_azimuths(std::vector<double>& az) {
    for (double& a : az) {
        a = wrap_radians_zero_at_full_turn(a);
    }
    std::sort(az.begin(), az.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < az.size(); ++i) {
        if (kept == 0 || az[i] - az[kept - 1] > kMinimumWidth) {
            az[kept++] = az[i];
        }
    }
    if (kept > 1 && az[0] + kTwoPi - az[kept - 1] <= kMinimumWidth) {
        --kept;
    }
    az.resize(kept);
}

} // namespace

PenumbralAzimuthInterval penumbral_lawful_azimuth_interval(const PenumbralShadowBasisRow& row) {
    validate_shadow_basis_row(row);
    return lawful_arc(row);
}

std::vector<PenumbralEnvelopeCandidate>
penumbral_envelope_candidates(const PenumbralShadowBasisRow& row,
                              const PenumbralShadowRow& before_row,
                              const PenumbralShadowRow& after_row) {
    validate_shadow_basis_row(row);
    validate_shadow_row(before_row);
    validate_shadow_row(after_row);
    const PenumbralAzimuthInterval arc = lawful_arc(row);
    const double lo = arc.start;
    const double hi = arc.end;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi)) {
        throw std::runtime_error("azimuth root domain must be finite and ordered");
    }

    EnvelopeObjective g(row, before_row, after_row);
    const std::size_t n =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil((hi - lo) / kAzimuthStep)));
    std::vector<double> theta(n + 1);
    std::vector<double> values(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        theta[i] = lo + static_cast<double>(i) * (hi - lo) / static_cast<double>(n);
        values[i] = g(theta[i]);
    }

    RootCollector roots(g);
    for (std::size_t i = 1; i <= n; ++i) {
        roots.examine(theta[i - 1], theta[i], values[i - 1], values[i], 0);
    }
    roots.touching(theta, values);
    const double w = std::min(0.5 * (hi - lo), kAzimuthStep);
    roots.probe_end(lo, +1, w);
    roots.probe_end(hi, -1, w);

    std::vector<double>& azimuths = roots.roots();
    merge_azimuths(azimuths);

    std::vector<PenumbralEnvelopeCandidate> out;
    out.reserve(azimuths.size());
    for (const double az : azimuths) {
        const Generator gen = generator_at(row, az);
        if (const auto t = admissible_parameter(gen, row.axis_projection, Crossing::near)) {
            out.push_back(make_candidate(gen, *t));
        }
    }
    return out;
}

} // namespace orrim::native
