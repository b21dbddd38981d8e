// The further house systems of a chart (Carter, Gauquelin sectors, horizon, Sunshine,
// Pullen, equal from 0 Aries, Sripati, Krusinski-Pisa, APC, Savard-A) and the house
// position of any point of the sky in every system. All angles are degrees.
#pragma once

#include <array>
#include <cstddef>

#include "houses/house_systems.hpp"

namespace orrim::native {

// Thirty-six Gauquelin sector cusps, sector 1 first: cusp 1 the Ascendant, 10 the
// Midheaven, 19 the Descendant, 28 the Imum Coeli. Sectors are counted clockwise, in the
// direction of the diurnal motion (sector 36 ends at the Ascendant).
using SectorCusps = std::array<double, 36>;

// The semi-arc and pole-height functions shared by the house systems.
//   oblique_ascendant: the ecliptic point whose oblique ascension under the pole height
//   pole is oa: wrap(atan2(sin oa, cos eps cos oa - tan pole sin eps)); values within
//   1e-10 of a quarter turn are set to it, a pole within 1e-10 of +90 (-90) gives 180 (0).
//   Source: R. Holden, "The Elements of House Division" (1977), the "ascendant under a
//   pole" of the semi-arc systems.
double oblique_ascendant(double oa, double pole, double obliquity);

// Carter poli-equatorial ('F'), horizon ('H'), Sunshine ('I' Treindl, 'i' Makransky),
// Savard-A ('J'), Pullen sinusoidal delta ('L') and ratio ('Q'), equal from 0 Aries
// ('N'), Sripati ('S'), Krusinski-Pisa ('U') and APC ('Y') cusps; see
// extended_house_cusps for the letters and definitions. sun_dec is the Sun's
// declination of date (degrees), read by the Sunshine systems only. Returns false where
// the system has no cusps (Sunshine/Makransky with a circumpolar Sun).
bool more_house_cusps(double armc, double obliquity, double lat, char system, double sun_dec,
                      HouseCusps& out);

// Gauquelin's 36 sectors: the Placidus construction with the diurnal and nocturnal
// semi-arcs each divided in 18 (pole heights iterated to 1e-12 degree). Throws
// std::domain_error above the polar circles (|lat| > 90 - obliquity), where some
// degrees never rise or set. Source: M. Gauquelin, "L'influence des astres" (1955);
// R. Holden (1977) for the Placidian poles.
SectorCusps gauquelin_sector_cusps(double armc, double obliquity, double lat);

// House position of a point of the sky in a house system: 1 <= p < 13 (1 <= p < 37 for
// the Gauquelin sectors 'G'), the integer part the house (or sector), the fraction the
// part of it already crossed, measured the system's own way:
//   equal systems (E, D, V, W, N) and Porphyry and Sripati (O, S): along the ecliptic;
//   Alcabitius (B): the meridian distance in the Ascendant's semi-arcs;
//   Meridian (X) and Carter (F): right ascension from the MC's, from the Ascendant's;
//   Morinus (M): equator arc of the point's ecliptic-pole circle;
//   Placidus (P) and Gauquelin (G): meridian distance as a fraction of the point's own
//   semi-arc (a circumpolar point: half its meridian distance, after O. Ludwig);
//   Koch (K): the Koch position line (the birthplace circle of the point's ascensional
//   difference and the MC's);
//   Campanus (C), Regiomontanus (R), horizon (H): the point's house circle through the
//   north and south points (C, R) or through the zenith (H), measured on the prime
//   vertical, the equator, the horizon;
//   Topocentric (T): the position line of poles tan p = k tan(lat), bisected to 1e-6;
//   Krusinski-Pisa (U): the point's meridian met on the Ascendant-zenith circle;
//   APC (Y) and Sunshine (I, i): the point's Regiomontanus circle on the diurnal arc of
//   the Ascendant's (Y) or the Sun's (I, i) declination;
//   Savard-A (J): the point's Campanus circle between the cusps' prime-vertical angles;
//   Pullen SD and SR (L, Q) and a Koch position without a position line:
//   the ecliptic fraction between the cusps.
// A point within 0.001" of a cusp opening a house counts in that house (0.001" is added
// to the positions that are measured from a cusp).
//   armc, obliquity, lat  the chart's ARMC, true obliquity and geographic latitude
//   lon, blat  the point's ecliptic longitude and latitude of date
//   sun_dec    the Sun's declination of date (I, i only)
//   cusps      the system's twelve cusps (L, Q and the Koch fallback), may be null
// Sources: R. Holden (1977); J. Meeus, Astronomical Algorithms (1998), ch. 13; the
// documented house positions of the programs astrologers compare with (their
// house_pos conventions).
double house_position(char system, double armc, double obliquity, double lat, double lon,
                      double blat, double sun_dec, const double* cusps);

// Declination of date of the ecliptic point (lon, blat) (degrees):
// asin(sin blat cos eps + cos blat sin eps sin lon). Meeus (1998), eq. 13.4.
double ecliptic_declination(double lon, double blat, double obliquity);

// True for the systems that read the Sun's declination (the Sunshine systems I and i).
bool house_system_needs_sun(char system);

// Positions of n points (lon[i], blat[i]) in one chart, into dec, house (1-12 or 1-36)
// and pos (house_position).
void house_positions_of_points(char system, double armc, double obliquity, double lat,
                               double sun_dec, const double* cusps, const double* lon,
                               const double* blat, std::size_t n, double* dec, int* house,
                               double* pos);

} // namespace orrim::native
