// House cusps of seven house systems from the local sidereal angle, the obliquity and
// the latitude. All angles are degrees.
#pragma once

#include <array>

namespace orrim::native {

// Twelve cusp longitudes, cusp 1 (Ascendant) first.
using HouseCusps = std::array<double, 12>;

// Twelve house cusps for the system selected by its one-letter code.
//   armc       right ascension of the Midheaven, degrees
//   obliquity  obliquity of the ecliptic, degrees
//   lat        geographic latitude, degrees (north positive)
//   asc, mc    the caller's Ascendant and Midheaven, degrees (used by E, O, W)
//   system     'C' Campanus, 'E' Equal, 'K' Koch, 'O' Porphyry, 'P' Placidus,
//              'R' Regiomontanus, 'W' Whole Sign
// C, K, P and R recompute the Ascendant and Midheaven from armc. Throws
// std::invalid_argument for another code, std::domain_error where a Placidus semi-arc
// does not exist (circumpolar cusp degree), std::runtime_error for a degenerate circle.
// Sources: R. Holden, "The Elements of House Division" (1977); Meeus, Astronomical
// Algorithms, 2nd ed., ch. 13-14 (coordinate transformations).
HouseCusps calculate_houses_cusps(double armc, double obliquity, double lat, double asc, double mc,
                                  char system);

// Which of the two opposite ecliptic intersections of a house circle is the cusp.
//   lambda1, lambda2  longitudes of the intersection point U and of its opposite, degrees
//   h                 sine of the altitude of U (zenith . U)
//   upper             true for cusps 11 and 12 (above the horizon), false for 2 and 3
//   from, to          the quadrant bracket: MC -> Ascendant (upper) or Ascendant -> IC
// Upper cusps take the point above the horizon, lower cusps the one below; a point on the
// horizon (|h| <= 1e-12) is the one inside the bracket, else the one nearer its middle.
double resolve_cusp_side(double lambda1, double lambda2, double h, bool upper, double from,
                         double to);

} // namespace orrim::native
