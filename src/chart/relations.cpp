#include "chart/relations.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace orrim::native {

void near_midpoints(const double* lon, std::size_t n, double* out) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            double d = std::fmod(lon[j] - lon[i], 360.0);
            if (d < 0.0) {
                d += 360.0;
            }
            double m = 0.0;
            if (d == 180.0) {
                m = (lon[i] + lon[j]) / 2.0;
            } else if (d < 180.0) {
                m = lon[i] + d / 2.0;
            } else {
                m = lon[i] + d / 2.0 + 180.0;
            }
            m = std::fmod(m, 360.0);
            if (m < 0.0) {
                m += 360.0;
            }
            out[k++] = m;
        }
    }
}

namespace {

constexpr double kAngles[6] = {0.0, 60.0, 90.0, 120.0, 150.0, 180.0};
enum { kConj = 0, kSextile, kSquare, kTrine, kQuincunx, kOpposition };

// Bit b of rows[a][kind]: points a and b within the orb of that aspect.
struct AspectBits {
    std::uint64_t rows[64][6] = {};
    bool has(int kind, int a, int b) const { return (rows[a][kind] >> b) & 1U; }
};

} // namespace

std::vector<PatternHit> aspect_patterns(const double* lon, std::size_t n,
                                        const std::array<double, 6>& orbs) {
    if (n > 64) {
        throw std::invalid_argument("aspect patterns take at most 64 points");
    }
    AspectBits bits;
    const int m = static_cast<int>(n);
    for (int a = 0; a < m; ++a) {
        for (int b = a + 1; b < m; ++b) {
            double sep = std::fabs(std::fmod(lon[a] - lon[b], 360.0));
            if (sep > 180.0) {
                sep = 360.0 - sep;
            }
            for (int k = 0; k < 6; ++k) {
                if (std::fabs(sep - kAngles[k]) <= orbs[static_cast<std::size_t>(k)]) {
                    bits.rows[a][k] |= std::uint64_t{1} << b;
                    bits.rows[b][k] |= std::uint64_t{1} << a;
                }
            }
        }
    }
    std::vector<PatternHit> out;
    std::vector<std::array<int, 3>> trines;
    for (int a = 0; a < m; ++a) {
        for (int b = a + 1; b < m; ++b) {
            if (!bits.has(kTrine, a, b)) {
                continue;
            }
            for (int c = b + 1; c < m; ++c) {
                if (bits.has(kTrine, a, c) && bits.has(kTrine, b, c)) {
                    trines.push_back({a, b, c});
                    out.push_back({PatternKind::kGrandTrine, {a, b, c, -1}, 3});
                }
            }
        }
    }
    for (int a = 0; a < m; ++a) {
        for (int b = a + 1; b < m; ++b) {
            if (!bits.has(kOpposition, a, b)) {
                continue;
            }
            for (int c = 0; c < m; ++c) {
                if (bits.has(kSquare, a, c) && bits.has(kSquare, b, c)) {
                    out.push_back({PatternKind::kTSquare, {a, b, c, -1}, 3});
                }
            }
            // A second opposition (c, d), c > a, disjoint from (a, b).
            for (int c = a + 1; c < m; ++c) {
                for (int d = c + 1; d < m; ++d) {
                    if (c == b || d == b || !bits.has(kOpposition, c, d)) {
                        continue;
                    }
                    const int links[4][2] = {{a, c}, {a, d}, {b, c}, {b, d}};
                    int squares = 0;
                    int trine_links = 0;
                    int sextiles = 0;
                    for (const auto& l : links) {
                        squares += bits.has(kSquare, l[0], l[1]);
                        trine_links += bits.has(kTrine, l[0], l[1]);
                        sextiles += bits.has(kSextile, l[0], l[1]);
                    }
                    int q[4] = {a, b, c, d};
                    for (int i = 1; i < 4; ++i) { // index order
                        for (int j = i; j > 0 && q[j - 1] > q[j]; --j) {
                            const int t = q[j];
                            q[j] = q[j - 1];
                            q[j - 1] = t;
                        }
                    }
                    if (squares == 4) {
                        out.push_back({PatternKind::kGrandCross, {q[0], q[1], q[2], q[3]}, 4});
                    }
                    if (trine_links == 2 && sextiles == 2) {
                        out.push_back(
                            {PatternKind::kMysticRectangle, {q[0], q[1], q[2], q[3]}, 4});
                    }
                }
            }
        }
    }
    for (int a = 0; a < m; ++a) {
        for (int b = a + 1; b < m; ++b) {
            if (!bits.has(kSextile, a, b)) {
                continue;
            }
            for (int c = 0; c < m; ++c) {
                if (bits.has(kQuincunx, a, c) && bits.has(kQuincunx, b, c)) {
                    out.push_back({PatternKind::kYod, {a, b, c, -1}, 3});
                }
            }
        }
    }
    for (const auto& g : trines) {
        for (int k = 0; k < 3; ++k) {
            const int apex = g[static_cast<std::size_t>(k)];
            const int x = g[static_cast<std::size_t>((k + 1) % 3)];
            const int y = g[static_cast<std::size_t>((k + 2) % 3)];
            for (int d = 0; d < m; ++d) {
                if (bits.has(kOpposition, apex, d) && bits.has(kSextile, d, x) &&
                    bits.has(kSextile, d, y)) {
                    out.push_back({PatternKind::kKite, {g[0], g[1], g[2], d}, 4});
                }
            }
        }
    }
    return out;
}

} // namespace orrim::native
