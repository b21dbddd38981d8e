#include "houses/direction_table.hpp"

#include <limits>
#include <stdexcept>
#include <string>

#include "math/record_loop.hpp"

namespace orrim::native {

namespace {

DirectionArcs pair_arcs(const NativeSpeculumPoint* points, const double* poles, std::size_t s,
                        std::size_t p, char method, double geo_lat) {
    const NativeSpeculumPoint& sig = points[s];
    const NativeSpeculumPoint& prom = points[p];
    if (method == 'P') {
        return compute_placidian_pair_arcs(sig, prom, false);
    }
    if (method == 'Z') {
        return {under_pole_arc_native(sig.ra, sig.dec, sig.is_eastern, prom.ra, prom.dec,
                                      poles[s]),
                under_pole_arc_native(prom.ra, prom.dec, prom.is_eastern, sig.ra, sig.dec,
                                      poles[p])};
    }
    return compute_under_pole_pair_arcs(sig, prom, geo_lat, method);
}

} // namespace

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
    const auto in_range = [n](std::int64_t i) {
        return i >= 0 && static_cast<std::uint64_t>(i) < n;
    };
    for_each_record(ns, threads, [&](std::size_t a) {
        double* row = out + 2 * a * np;
        for (std::size_t b = 0; b < np; ++b) {
            row[2 * b] = kNaN;
            row[2 * b + 1] = kNaN;
            if (!in_range(sig[a]) || !in_range(prom[b])) {
                continue;
            }
            try {
                const DirectionArcs arcs =
                    pair_arcs(points, poles, static_cast<std::size_t>(sig[a]),
                              static_cast<std::size_t>(prom[b]), method, geo_lat);
                row[2 * b] = arcs.first;
                row[2 * b + 1] = arcs.second;
            } catch (const std::invalid_argument&) {
            } catch (const std::domain_error&) {
            }
        }
    });
}

} // namespace orrim::native
