#include "lola/limb_profile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "math/vec3.hpp"

namespace orrim::native::lola {

void require_bins_match_radii(std::size_t bin_count, std::size_t radius_count) {
    if (bin_count != radius_count) {
        throw std::invalid_argument("LOLA: bin_indices and radius_km must have the same size");
    }
}

/*
 * Position-angle bin of every PA relative to a target PA.
 *
 * Given:  pa_deg          position angles, degrees, finite
 *         target_pa_deg   centre of bin 0, degrees, finite
 *         bin_width_deg   bin width, degrees, finite and nonzero
 * Returns round(d / width) (halves away from zero) with d = pa - target reduced into
 * (-180, 180] by whole turns; bins may be negative. Offsets beyond two turns are first
 * reduced with the exact fmod so the turn-by-turn reduction stays short.
 * Throws std::invalid_argument for non-finite input, a zero width, or a bin outside
 * the signed 32-bit range.
 */
std::vector<std::int32_t> bin_by_position_angle(const std::vector<double>& pa_deg,
                                                double target_pa_deg, double bin_width_deg) {
    if (!std::isfinite(bin_width_deg) || bin_width_deg == 0.0) {
        throw std::invalid_argument(
            "bin_by_position_angle: bin_width_deg must be finite and nonzero");
    }
    std::vector<std::int32_t> out(pa_deg.size());
    for (std::size_t i = 0; i < pa_deg.size(); ++i) {
        double d = pa_deg[i] - target_pa_deg;
        if (!std::isfinite(d)) {
            throw std::invalid_argument(
                "bin_by_position_angle: pa_deg and target_pa_deg must be finite");
        }
        if (std::abs(d) > 720.0) {
            d = std::fmod(d, 360.0);
        }
        if (d > 180.0) {
            while (d > 180.0) {
                d -= 360.0;
            }
        } else {
            while (d <= -180.0) {
                d += 360.0;
            }
        }
        const double bin = std::round(d / bin_width_deg);
        if (!(bin >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
              bin <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
            throw std::invalid_argument(
                "bin_by_position_angle: bin index exceeds the 32-bit integer range");
        }
        out[i] = static_cast<std::int32_t>(bin);
    }
    return out;
}

/*
 * Outermost point of every bin: one scan keeping, per bin, the first point of largest
 * radius (a later point replaces the entry only when strictly larger, so a NaN radius
 * neither replaces nor is replaced). Entries come in the hash map's iteration order.
 */
MaxPerBin select_max_radius_per_bin(const std::vector<std::int32_t>& bin_indices,
                                    const std::vector<double>& radius_km) {
    require_bins_match_radii(bin_indices.size(), radius_km.size());
    std::unordered_map<std::int32_t, std::pair<double, std::uint64_t>> best;
    best.reserve(bin_indices.size());
    for (std::size_t i = 0; i < bin_indices.size(); ++i) {
        const auto [it, inserted] = best.try_emplace(bin_indices[i], radius_km[i], i);
        if (!inserted && radius_km[i] > it->second.first) {
            it->second = {radius_km[i], i};
        }
    }
    MaxPerBin out;
    out.bins.reserve(best.size());
    out.radii_km.reserve(best.size());
    out.point_indices.reserve(best.size());
    for (const auto& [bin, entry] : best) {
        out.bins.push_back(bin);
        out.radii_km.push_back(entry.first);
        out.point_indices.push_back(entry.second);
    }
    return out;
}

/*
 * Stable lexicographic order of the points by (bin, radius), both ascending; a NaN
 * radius sorts after every number of its bin, as in NumPy's lexsort.
 */
std::vector<std::uint64_t> lexsort_by_bin_and_radius(const std::vector<std::int32_t>& bin_indices,
                                                     const std::vector<double>& radius_km) {
    require_bins_match_radii(bin_indices.size(), radius_km.size());
    std::vector<std::uint64_t> order(bin_indices.size());
    std::iota(order.begin(), order.end(), std::uint64_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
        if (bin_indices[a] != bin_indices[b]) {
            return bin_indices[a] < bin_indices[b];
        }
        const double ra = radius_km[a];
        const double rb = radius_km[b];
        if (std::isnan(rb)) {
            return !std::isnan(ra);
        }
        return ra < rb;
    });
    return order;
}

namespace {

// z component of (b - a) x (q - a): positive for a left turn a -> b -> q.
double turn(const Point2D& a, const Point2D& b, const Point2D& q) {
    return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
}

// Monotone chain over points already copied: sort by (x, y), drop exact duplicates,
// then the lower and upper chains.
std::vector<Point2D> monotone_chain(std::vector<Point2D> pts) {
    std::sort(pts.begin(), pts.end(), [](const Point2D& a, const Point2D& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    pts.erase(
        std::unique(pts.begin(), pts.end(),
                    [](const Point2D& a, const Point2D& b) { return a.x == b.x && a.y == b.y; }),
        pts.end());
    const std::size_t n = pts.size();
    if (n <= 2) {
        return pts;
    }
    std::vector<Point2D> hull(2 * n);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0.0) {
            --k;
        }
        hull[k++] = pts[i];
    }
    const std::size_t lower_end = k;
    for (std::size_t i = n - 1; i-- > 0;) {
        while (k > lower_end && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0.0) {
            --k;
        }
        hull[k++] = pts[i];
    }
    hull.resize(k - 1);
    return hull;
}

// Copy of the points without those lying clearly inside the octagon of the extreme
// points in x, y, x + y and x - y (Akl & Toussaint, "A fast convex hull algorithm",
// Inf. Proc. Lett. 7, 1978). A point is dropped only when it is left of every edge by
// far more than the rounding of the orientation test, so no hull vertex is lost.
std::vector<Point2D> cull_interior(const std::vector<Point2D>& points) {
    constexpr std::size_t kMinPointsToCull = 64;
    if (points.size() < kMinPointsToCull) {
        return points;
    }
    // ext[2k] / ext[2k+1]: first points of smallest / largest key k.
    const auto keys = [](const Point2D& p) {
        return std::array<double, 4>{p.x, p.y, p.x + p.y, p.x - p.y};
    };
    std::array<std::size_t, 8> ext{};
    std::array<double, 4> lo = keys(points[0]);
    std::array<double, 4> hi = lo;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const std::array<double, 4> key = keys(points[i]);
        for (std::size_t k = 0; k < 4; ++k) {
            if (key[k] < lo[k]) {
                lo[k] = key[k];
                ext[2 * k] = i;
            }
            if (key[k] > hi[k]) {
                hi[k] = key[k];
                ext[2 * k + 1] = i;
            }
        }
    }
    std::vector<Point2D> corners;
    corners.reserve(ext.size());
    for (const std::size_t i : ext) {
        corners.push_back(points[i]);
    }
    const std::vector<Point2D> poly = monotone_chain(std::move(corners));
    if (poly.size() < 3) {
        return points;
    }
    constexpr double kMargin = 1e-12;
    std::vector<Point2D> kept;
    kept.reserve(points.size());
    for (const Point2D& q : points) {
        bool inside = true;
        for (std::size_t k = 0; k < poly.size() && inside; ++k) {
            const Point2D& a = poly[k];
            const Point2D& b = poly[(k + 1) % poly.size()];
            const double ex = b.x - a.x;
            const double ey = b.y - a.y;
            const double qx = q.x - a.x;
            const double qy = q.y - a.y;
            const double scale = std::abs(ex * qy) + std::abs(ey * qx);
            inside = ex * qy - ey * qx > kMargin * scale;
        }
        if (!inside) {
            kept.push_back(q);
        }
    }
    return kept;
}

} // namespace

/*
 * Convex hull of sky-plane points by Andrew's monotone chain (A. M. Andrew, "Another
 * efficient algorithm for convex hulls in two dimensions", Inf. Proc. Lett. 9, 1979),
 * after discarding points that lie clearly inside the octagon of extreme points.
 *
 * Returns the hull vertices counter-clockwise (x east, y north) from the point of
 * smallest x (then smallest y), without repeating the first; collinear and duplicate
 * points are not vertices. With at most two distinct points they are returned sorted;
 * with at most one input point the input is returned. Throws std::invalid_argument for
 * a non-finite coordinate (the (x, y) order and the orientation test need numbers).
 */
std::vector<Point2D> convex_hull_2d(const std::vector<Point2D>& points) {
    if (points.size() <= 1) {
        return points;
    }
    for (const Point2D& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            throw std::invalid_argument("convex_hull_2d: point coordinates must be finite");
        }
    }
    return monotone_chain(cull_interior(points));
}

/*
 * Farthest intersection of the ray from the origin at position angle theta (direction
 * (sin theta, cos theta), x east, y north) with the edges of a closed polygon.
 *
 * For the edge from (x1, y1) with vector (ex, ey): det = -ey sin + ex cos; edges with
 * |det| < 1e-12 are parallel and skipped; otherwise the ray parameter
 * t = (-ey x1 + ex y1)/det and edge parameter s = (y1 sin - x1 cos)/det hit when
 * t >= 0 and 0 <= s <= 1. Returns the largest t (km), or fallback_radius_km when the
 * hull is empty or no edge is hit.
 */
double ray_hull_intersection(const std::vector<Point2D>& hull, double position_angle_deg,
                             double fallback_radius_km) {
    if (hull.empty()) {
        return fallback_radius_km;
    }
    const double theta = position_angle_deg * kDegToRad;
    const double st = std::sin(theta);
    const double ct = std::cos(theta);
    const std::size_t n = hull.size();
    bool hit = false;
    double best = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const Point2D& a = hull[k];
        const Point2D& b = hull[(k + 1) % n];
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        const double det = -ey * st + ex * ct;
        if (std::abs(det) < 1e-12) {
            continue;
        }
        const double t = (-ey * a.x + ex * a.y) / det;
        const double s = (a.y * st - a.x * ct) / det;
        if (t >= 0.0 && s >= 0.0 && s <= 1.0) {
            if (!hit || t > best) {
                best = t;
            }
            hit = true;
        }
    }
    return hit ? best : fallback_radius_km;
}

} // namespace orrim::native::lola
