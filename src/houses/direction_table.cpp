#include "houses/direction_table.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "math/angles.hpp"
#include "math/constants.hpp"
#include "math/coordinates.hpp"

namespace orrim::native {

void speculum_rows(const double* lon, const double* lat, std::size_t n, double armc,
                   double obliquity, double geo_lat, double* out) {
    const double tan_phi = std::tan(geo_lat * kDegToRad);
    for (std::size_t i = 0; i < n; ++i, out += kSpeculumColumns) {
        const LonLat eq = ecliptic_to_equatorial(lon[i], lat[i], obliquity);
        const double ra = eq.lon_deg;
        const double dec = eq.lat_deg;
        double ha = armc - ra + 180.0;
        ha = ha - 360.0 * std::floor(ha / 360.0) - 180.0;
        const double tan_dec = std::tan(dec * kDegToRad);
        const double q = tan_phi * tan_dec;
        const double h = std::fabs(ha);
        double dsa = 0.0;
        double nsa = 0.0;
        double f = 0.0;
        double md = 0.0;
        double pole = std::numeric_limits<double>::quiet_NaN();
        bool upper = dec * geo_lat > 0.0;
        bool has = std::fabs(q) <= 1.0;
        if (has) {
            const double ad = std::asin(q) * kRadToDeg;
            dsa = 90.0 + ad;
            nsa = 90.0 - ad;
            upper = h <= dsa;
            const double sa = upper ? dsa : nsa;
            if (sa > 0.0) {
                f = upper ? ha / dsa : std::copysign(1.0 + (h - dsa) / nsa, ha);
                md = upper ? h : 180.0 - h;
                const double share = md / sa;
                pole = std::fabs(tan_dec) > 1e-12
                           ? std::atan(std::sin(share * ad * kDegToRad) / tan_dec) * kRadToDeg
                           : std::atan(share * tan_phi) * kRadToDeg;
            } else {
                has = false;
            }
        }
        out[0] = ra;
        out[1] = dec;
        out[2] = ha;
        out[3] = dsa;
        out[4] = nsa;
        out[5] = upper ? 1.0 : 0.0;
        out[6] = f;
        out[7] = ha < 0.0 ? 1.0 : 0.0;
        out[8] = pole;
        out[9] = md;
        out[10] = has ? 1.0 : 0.0;
    }
}

std::vector<DirectionCandidate> select_direction_arcs(const double* table, std::size_t ns,
                                                      std::size_t np, double max_arc,
                                                      const std::int64_t* sig_group,
                                                      const std::int64_t* prom_group,
                                                      bool converse) {
    std::vector<DirectionCandidate> out;
    for (std::size_t a = 0; a < ns; ++a) {
        const double* row = table + 2 * a * np;
        for (std::size_t b = 0; b < np; ++b) {
            if (sig_group[a] == prom_group[b]) {
                continue;
            }
            for (std::size_t k = 0; k < (converse ? 2u : 1u); ++k) {
                const double arc = row[2 * b + k];
                if (arc <= max_arc) { // false for NaN
                    out.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                                   k == 1, arc});
                }
            }
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const DirectionCandidate& x, const DirectionCandidate& y) {
                         return x.arc < y.arc;
                     });
    return out;
}

} // namespace orrim::native
