#include "houses/primary_directions.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>

#include "houses/direction_table.hpp"
#include "math/record_loop.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

namespace {

// A sine within this bound of [-1, 1] is rounding and is clamped; beyond it the
// spherical triangle has no real solution.
constexpr double kSphericalTolerance = 1.000000000001;

// Points from which the matrices run their rows on several threads.
constexpr std::size_t kParallelMinimumPoints = 5;

bool finite(double x) {
    return std::isfinite(x);
}

// Components of the circle of position through a point: the east-west component e, the
// zenith component z and their length r. Validates the latitude and coordinates.
struct PositionCircle {
    double e;
    double z;
    double r;
};

PositionCircle position_circle(double dec, double ha, double geo_lat) {
    if (!finite(geo_lat) || !(geo_lat > -90.0 && geo_lat < 90.0)) {
        throw std::invalid_argument(
            "Campanus-Regiomontanus geometry requires geographic latitude in (-90, 90)");
    }
    if (!finite(dec) || !finite(ha)) {
        throw std::invalid_argument(
            "Campanus-Regiomontanus geometry requires finite equatorial coordinates");
    }
    const double d = dec * kDegToRad;
    const double h = ha * kDegToRad;
    const double f = geo_lat * kDegToRad;
    const double e = std::sin(h) * std::cos(d);
    const double z = std::cos(f) * std::cos(d) * std::cos(h) + std::sin(f) * std::sin(d);
    return {e, z, std::hypot(e, z)};
}

// True when a point on the north-south axis of the horizon is the celestial pole seen
// from the equator, where the circle of position is the horizon itself.
bool pole_on_equator(double dec, double geo_lat) {
    return std::fabs(dec) >= 89.999999999 && std::fabs(geo_lat) <= 1e-9;
}

[[noreturn]] void throw_singular_axis() {
    throw std::domain_error("Campanus-Regiomontanus house circle is singular at the horizon axis");
}

// Pole of a point under the selected under-pole method.
double method_pole(const NativeSpeculumPoint& p, double geo_lat, char method) {
    switch (method) {
    case 'C':
    case 'M':
    case 'R':
        return regiomontanus_pole_height(p.dec, p.ha, geo_lat);
    case 'T':
        return topocentric_pole_height(p.ha, p.dsa, p.nsa, p.upper, geo_lat);
    default:
        throw std::invalid_argument(std::string("Unknown under-pole method code: ") + method);
    }
}

// Oblique ascension (eastern) or descension (western) under a pole, from the tangents of
// the declination and the pole already at hand.
double oblique_ascension(double ra, double dec, double tan_dec, bool is_eastern, double pole,
                         double tan_pole) {
    if (!finite(ra) || !finite(dec) || !finite(pole)) {
        throw std::invalid_argument("Oblique ascension under pole requires finite coordinates");
    }
    const double ad = spherical_asin_degrees(tan_dec * tan_pole, "Oblique ascension under pole");
    return wrap_degrees_zero_at_full_turn(is_eastern ? ra - ad : ra + ad);
}

double tan_degrees(double x) {
    return std::tan(x * kDegToRad);
}

// What a point contributes as significator, whoever the promissor: its pole under the
// method and its own oblique ascension under that pole, on its own side.
struct PoleFrame {
    double pole;
    double tan_pole;
    double own_w;
};

PoleFrame pole_frame(const NativeSpeculumPoint& p, double tan_dec, double geo_lat, char method) {
    const double pole = method_pole(p, geo_lat, method);
    const double tan_pole = tan_degrees(pole);
    return {pole, tan_pole, oblique_ascension(p.ra, p.dec, tan_dec, p.is_eastern, pole, tan_pole)};
}

// Arc from the significator's own W to the promissor's W under the significator's pole
// and on the significator's side, in [0, 360).
double arc_under(const NativeSpeculumPoint& sig, const PoleFrame& frame,
                 const NativeSpeculumPoint& prom, double prom_tan_dec) {
    return wrap_degrees_zero_at_full_turn(oblique_ascension(prom.ra, prom.dec, prom_tan_dec,
                                                            sig.is_eastern, frame.pole,
                                                            frame.tan_pole) -
                                          frame.own_w);
}

// Runs cell(i, j) for every off-diagonal cell of an n x n table, rows on OpenMP threads
// in static contiguous blocks from kParallelMinimumPoints points up. The first error met
// is kept and rethrown after the loop; other rows stop early once one is recorded.
template <typename Cell> std::vector<DirectionArcs> fill_matrix(std::size_t n, const Cell& cell) {
    std::vector<DirectionArcs> table(n * n, DirectionArcs{0.0, 0.0});
    std::exception_ptr failure;
    bool failed = false;
    const long long rows = static_cast<long long>(n);
#pragma omp parallel for schedule(static) if (n >= kParallelMinimumPoints && !in_forked_child())
    for (long long i = 0; i < rows; ++i) {
        bool stop;
#pragma omp atomic read
        stop = failed;
        if (stop) {
            continue;
        }
        try {
            const std::size_t row = static_cast<std::size_t>(i);
            for (std::size_t j = 0; j < n; ++j) {
                if (j != row) {
                    table[row * n + j] = cell(row, j);
                }
            }
        } catch (...) {
#pragma omp critical(orrim_direction_matrix_failure)
            {
                if (!failure) {
                    failure = std::current_exception();
                }
            }
#pragma omp atomic write
            failed = true;
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return table;
}

} // namespace

double spherical_asin_degrees(double s, const char* what) {
    if (!finite(s)) {
        throw std::invalid_argument(std::string(what) + " requires a finite spherical argument");
    }
    if (s < -kSphericalTolerance || s > kSphericalTolerance) {
        throw std::domain_error(std::string(what) + " has no real spherical solution");
    }
    return std::asin(std::clamp(s, -1.0, 1.0)) * kRadToDeg;
}

double campanus_regio_sin_zenith_distance(double dec, double ha, double geo_lat) {
    const PositionCircle c = position_circle(dec, ha, geo_lat);
    if (c.r <= 1e-15) {
        if (pole_on_equator(dec, geo_lat)) {
            return 1.0;
        }
        throw_singular_axis();
    }
    return std::fabs(c.e) / c.r;
}

double regiomontanus_pole_height(double dec, double ha, double geo_lat) {
    const PositionCircle c = position_circle(dec, ha, geo_lat);
    const double sf = std::sin(geo_lat * kDegToRad);
    double s = sf;
    if (c.r <= 1e-15) {
        if (!pole_on_equator(dec, geo_lat)) {
            throw_singular_axis();
        }
    } else {
        s = sf * std::fabs(c.e) / c.r;
    }
    return spherical_asin_degrees(s, "Campanus-Regiomontanus pole");
}

double topocentric_pole_height(double ha, double dsa, double nsa, bool upper, double geo_lat) {
    if (!finite(geo_lat) || !(geo_lat > -90.0 && geo_lat < 90.0)) {
        throw std::invalid_argument("Topocentric pole requires geographic latitude in (-90, 90)");
    }
    const double h = std::fabs(ha);
    if (!finite(h)) {
        throw std::invalid_argument("Topocentric pole requires finite equatorial coordinates");
    }
    const double t = std::tan(geo_lat * kDegToRad);
    // Written as "<= 1e-9" so that a NaN semi-arc passes through to a NaN pole.
    if (upper) {
        if (dsa <= 1e-9) {
            throw std::domain_error("Topocentric pole requires a non-zero semi-arc");
        }
        return std::atan(t * h / dsa) * kRadToDeg;
    }
    if (nsa <= 1e-9) {
        throw std::domain_error("Topocentric pole requires a non-zero semi-arc");
    }
    return std::atan(t * (180.0 - h) / nsa) * kRadToDeg;
}

double under_pole_w(double ra, double dec, bool is_eastern, double pole_deg) {
    return oblique_ascension(ra, dec, tan_degrees(dec), is_eastern, pole_deg,
                             tan_degrees(pole_deg));
}

double under_pole_arc_native(double sig_ra, double sig_dec, bool sig_is_eastern, double prom_ra,
                             double prom_dec, double pole_deg) {
    const double w_sig = under_pole_w(sig_ra, sig_dec, sig_is_eastern, pole_deg);
    const double w_prom = under_pole_w(prom_ra, prom_dec, sig_is_eastern, pole_deg);
    return wrap_degrees_zero_at_full_turn(w_prom - w_sig);
}

double regiomontanus_under_pole_arc(double sig_ra, double sig_dec, double sig_ha,
                                    bool sig_is_eastern, double prom_ra, double prom_dec,
                                    double geo_lat) {
    const double pole = regiomontanus_pole_height(sig_dec, sig_ha, geo_lat);
    return under_pole_arc_native(sig_ra, sig_dec, sig_is_eastern, prom_ra, prom_dec, pole);
}

double topocentric_under_pole_arc(double sig_ra, double sig_dec, double sig_ha, double sig_dsa,
                                  double sig_nsa, bool sig_upper, bool sig_is_eastern,
                                  double prom_ra, double prom_dec, double geo_lat) {
    const double pole = topocentric_pole_height(sig_ha, sig_dsa, sig_nsa, sig_upper, geo_lat);
    return under_pole_arc_native(sig_ra, sig_dec, sig_is_eastern, prom_ra, prom_dec, pole);
}

DirectionArcs compute_under_pole_pair_arcs(const NativeSpeculumPoint& sig,
                                           const NativeSpeculumPoint& prom, double geo_lat,
                                           char method) {
    const double sig_tan_dec = tan_degrees(sig.dec);
    const double prom_tan_dec = tan_degrees(prom.dec);
    const PoleFrame sig_frame = pole_frame(sig, sig_tan_dec, geo_lat, method);
    const double direct = arc_under(sig, sig_frame, prom, prom_tan_dec);
    const PoleFrame prom_frame = pole_frame(prom, prom_tan_dec, geo_lat, method);
    return {direct, arc_under(prom, prom_frame, sig, sig_tan_dec)};
}

double placidian_required_ha(double f, double dsa, double nsa) {
    if (f > 1.0) {
        return dsa + (f - 1.0) * nsa;
    }
    if (f < -1.0) {
        return -dsa - (-f - 1.0) * nsa;
    }
    return f * dsa;
}

double placidian_mundane_arc(double sig_f, double prom_ha, double prom_dsa, double prom_nsa) {
    return wrap_degrees_zero_at_full_turn(placidian_required_ha(sig_f, prom_dsa, prom_nsa) -
                                          prom_ha);
}

DirectionArcs compute_placidian_pair_arcs(const NativeSpeculumPoint& sig,
                                          const NativeSpeculumPoint& prom, bool complementary) {
    const double direct = placidian_mundane_arc(sig.f, prom.ha, prom.dsa, prom.nsa);
    const double converse = complementary ? wrap_degrees_zero_at_full_turn(360.0 - direct)
                                          : placidian_mundane_arc(prom.f, sig.ha, sig.dsa, sig.nsa);
    return {direct, converse};
}

std::vector<DirectionArcs>
compute_under_pole_arcs_matrix(const std::vector<NativeSpeculumPoint>& points, double geo_lat,
                               char method) {
    // Each point's tangent and pole frame are computed once; a point whose frame fails
    // keeps its error, raised by each cell that needs the frame, in the order of the pair
    // function, so every cell equals the pair function's result or error.
    const std::size_t n = points.size();
    std::vector<double> tan_dec(n);
    std::vector<PoleFrame> frames(n);
    std::vector<std::exception_ptr> frame_errors(n);
    const long long count = static_cast<long long>(n);
#pragma omp parallel for schedule(static) if (n >= kParallelMinimumPoints && !in_forked_child())
    for (long long k = 0; k < count; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        tan_dec[slot] = tan_degrees(points[slot].dec);
        try {
            frames[slot] = pole_frame(points[slot], tan_dec[slot], geo_lat, method);
        } catch (...) {
            frame_errors[slot] = std::current_exception();
        }
    }
    return fill_matrix(n, [&](std::size_t i, std::size_t j) {
        if (frame_errors[i]) {
            std::rethrow_exception(frame_errors[i]);
        }
        const double direct = arc_under(points[i], frames[i], points[j], tan_dec[j]);
        if (frame_errors[j]) {
            std::rethrow_exception(frame_errors[j]);
        }
        return DirectionArcs{direct, arc_under(points[j], frames[j], points[i], tan_dec[i])};
    });
}

std::vector<DirectionArcs>
compute_placidian_arcs_matrix(const std::vector<NativeSpeculumPoint>& points, bool complementary) {
    return fill_matrix(points.size(), [&](std::size_t i, std::size_t j) {
        return compute_placidian_pair_arcs(points[i], points[j], complementary);
    });
}

// The table of many pairs: each point's tangent of declination and pole frame once (a
// point whose frame has no solution gives NaN cells), then per cell the promissor's
// oblique ascension under the significator's pole and the significator's under the
// promissor's: the operations of the pair functions, so the same values bit for bit.
void direction_arc_table(const NativeSpeculumPoint* points, const double* poles, std::size_t n,
                         const std::int64_t* sig, std::size_t ns, const std::int64_t* prom,
                         std::size_t np, char method, double geo_lat, double* out,
                         int threads) {
    switch (method) {
    case 'P':
    case 'C':
    case 'M':
    case 'R':
    case 'T':
    case 'Z':
        break;
    default:
        throw std::invalid_argument(
            std::string("direction method must be one of P, C, M, R, T, Z, not '") + method +
            "'");
    }
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> tan_dec(n, kNaN);
    std::vector<PoleFrame> frames(n, PoleFrame{kNaN, kNaN, kNaN});
    if (method != 'P') {
        for (std::size_t k = 0; k < n; ++k) {
            const NativeSpeculumPoint& p = points[k];
            tan_dec[k] = tan_degrees(p.dec);
            try {
                if (method == 'Z') {
                    const double tan_pole = tan_degrees(poles[k]);
                    frames[k] = {poles[k], tan_pole,
                                 oblique_ascension(p.ra, p.dec, tan_dec[k], p.is_eastern,
                                                   poles[k], tan_pole)};
                } else {
                    frames[k] = pole_frame(p, tan_dec[k], geo_lat, method);
                }
            } catch (const std::invalid_argument&) {
            } catch (const std::domain_error&) {
            }
        }
    }
    const auto in_range = [n](std::int64_t i) {
        return i >= 0 && static_cast<std::uint64_t>(i) < n;
    };
    // An under-pole cell: NaN when the frame has no solution or the oblique ascension of
    // the other point under it has none.
    const auto under = [&](std::size_t s, std::size_t p) {
        if (std::isnan(frames[s].own_w)) {
            return kNaN;
        }
        try {
            return arc_under(points[s], frames[s], points[p], tan_dec[p]);
        } catch (const std::invalid_argument&) {
        } catch (const std::domain_error&) {
        }
        return kNaN;
    };
    for_each_record(ns, threads, [&](std::size_t a) {
        double* row = out + 2 * a * np;
        for (std::size_t b = 0; b < np; ++b) {
            row[2 * b] = kNaN;
            row[2 * b + 1] = kNaN;
            if (!in_range(sig[a]) || !in_range(prom[b])) {
                continue;
            }
            const auto s = static_cast<std::size_t>(sig[a]);
            const auto p = static_cast<std::size_t>(prom[b]);
            if (method == 'P') {
                const DirectionArcs arcs = compute_placidian_pair_arcs(points[s], points[p], false);
                row[2 * b] = arcs.first;
                row[2 * b + 1] = arcs.second;
            } else {
                row[2 * b] = under(s, p);
                row[2 * b + 1] = under(p, s);
            }
        }
    });
}

} // namespace orrim::native
