// Relations among the points of one chart: the near midpoints of every pair and the
// aspect patterns (grand trine, T-square, grand cross, yod, kite, mystic rectangle)
// with their members. Longitudes in degrees.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace orrim::native {

// Near midpoint of every pair i < j of lon[0..n), in pair order (0,1), (0,2), ...,
// (n-2,n-1), into out (n(n-1)/2 values in [0, 360)): the middle of the shorter arc from
// lon[i] to lon[j]; exactly opposite points take the plain mean (lon[i] + lon[j]) / 2
// reduced to [0, 360). Source: R. Ebertin, The Combination of Stellar Influences
// (1940), the "near" midpoint.
void near_midpoints(const double* lon, std::size_t n, double* out);

// One aspect pattern: its kind and its members (indices into the longitudes); for a
// T-square and a yod the apex last, for a kite the point opposite a trine's apex last.
enum class PatternKind { kGrandTrine, kTSquare, kGrandCross, kYod, kKite, kMysticRectangle };
struct PatternHit {
    PatternKind kind;
    std::array<int, 4> members; // -1 where unused
    int count;
};

// The patterns among lon[0..n) (n <= 64) with aspects within the orbs (degrees) of the
// conjunction, sextile, square, trine, quincunx and opposition, orbs[0..5] in that
// order. Members of each pattern in index order but for the apex rules above. Sources:
// the pattern definitions of B. Tierney, Dynamics of Aspect Analysis (1983).
std::vector<PatternHit> aspect_patterns(const double* lon, std::size_t n,
                                        const std::array<double, 6>& orbs);

} // namespace orrim::native
