// House cusps of the thirteen systems a chart may ask for: the seven of
// calculate_houses_cusps and six more (Alcabitius, Morinus, Meridian, Topocentric,
// Equal from the MC, Vehlow), with one rule for latitudes above the polar circles.
// All angles are degrees.
#pragma once

#include <string>

#include "houses/house_systems.hpp"

namespace orrim::native {

// What to do where a system has no cusps (above the polar circles, see below).
enum class PolarRule {
    kRaise,    // throw std::domain_error naming the system and the reason
    kPorphyry, // return the Porphyry cusps of the same Ascendant and Midheaven
};

// Full name of a one-letter house system code ("Placidus" for 'P'), or an empty string
// for a code that is not one of the thirteen. Static storage.
const char* house_system_name(char system);

// True where the system has no cusps at this latitude and obliquity: Placidus ('P'),
// Koch ('K'), Topocentric ('T') and the Gauquelin sectors ('G') when |lat| > 90 - obliquity (above the polar circle
// some cusp degrees never rise or set, so the semi-arcs those systems divide, or the
// poles of their cusp circles, do not exist for them).
bool house_system_fails_at(char system, double obliquity, double lat);

// Twelve cusps (cusp 1 first) of the system selected by its one-letter code.
//   armc       right ascension of the Midheaven, degrees
//   obliquity  obliquity of the ecliptic, degrees
//   lat        geographic latitude, degrees (north positive)
//   system     the seven codes of calculate_houses_cusps (C, E, K, O, P, R, W), and
//     'B' Alcabitius: the diurnal and nocturnal semi-arcs of the Ascendant trisected in
//         right ascension from the meridian; cusps are the ecliptic points on the hour
//         circles of those right ascensions.
//     'M' Morinus: the equator divided in 30-degree steps from ARMC + 90 (cusp 1);
//         each cusp is the ecliptic longitude of the equator point (circles through
//         the poles of the ecliptic).
//     'X' Meridian (axial rotation): the equator divided in 30-degree steps from ARMC
//         (cusp 10); each cusp is the ecliptic point on the hour circle of that right
//         ascension (cusp 1 is the East Point).
//     'T' Topocentric (Polich & Page 1961): cusps 11, 12, 2, 3 are the ecliptic points
//         rising at oblique ascension ARMC + 30, + 60, + 120, + 150 under poles
//         tan P = tan(lat)/3, 2 tan(lat)/3, 2 tan(lat)/3, tan(lat)/3.
//     'D' Equal from the MC: 30-degree steps with cusp 10 on the Midheaven.
//     'V' Vehlow: equal houses with the Ascendant in the middle of house 1 (cusp 1 =
//         Ascendant - 15).
//   polar      what to do where house_system_fails_at is true
// The Ascendant and the Midheaven are asc_from_armc and mc_from_armc of armc.
// Throws std::invalid_argument "Unsupported native house system: <c>" for any other
// code; std::domain_error "<Name> houses are undefined above the polar circle
// (latitude <lat>, obliquity <eps>): some cusp degrees never rise or set" under
// PolarRule::kRaise; calculate_houses_cusps' own errors for its systems.
// Sources: R. Holden, "The Elements of House Division" (1977); J. Meeus, Astronomical
// Algorithms, 2nd ed. (1998), ch. 13 (ecliptic and equatorial coordinates);
// W. Polich & A. P. Nelson Page, "Die Topozentrischen Hauser" (1961).
HouseCusps extended_house_cusps(double armc, double obliquity, double lat, char system,
                                PolarRule polar);

// The same with the Sun's declination of date sun_dec (degrees), which the Sunshine
// systems read, and the further systems of house_positions.hpp:
//     'F' Carter poli-equatorial, 'H' horizon (azimuthal), 'I' Sunshine (Treindl),
//     'i' Sunshine (Makransky), 'J' Savard-A, 'L' Pullen sinusoidal delta, 'N' equal
//     from 0 Aries, 'Q' Pullen sinusoidal ratio, 'S' Sripati, 'U' Krusinski-Pisa,
//     'Y' APC.
// The Gauquelin sectors ('G', 36 cusps) are gauquelin_sector_cusps. Throws
// std::invalid_argument "<Name> houses need the Sun's declination" for I and i without
// a finite sun_dec; Sunshine (Makransky) has no cusps for a circumpolar Sun
// (std::domain_error, or the Porphyry cusps under PolarRule::kPorphyry).
HouseCusps extended_house_cusps(double armc, double obliquity, double lat, char system,
                                PolarRule polar, double sun_dec);

} // namespace orrim::native
