// Direct and converse primary-direction arcs of many (significator, promissor) pairs of
// one speculum at once, each cell with its own outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "houses/primary_directions.hpp"

namespace orrim::native {

// direction_arc_table: for significator sig[a] and promissor prom[b] (indices into
// points[0..n)), out[2 (a np + b)] the direct and out[2 (a np + b) + 1] the converse arc
// in degrees [0, 360), each equal to the pair function's bit for bit, or NaN when it
// has no value: an index outside [0, n), or no real solution for the pole or the oblique
// ascension it needs (the error the pair function would raise).
//   method 'P': Placidian mundane arcs, the converse with the roles exchanged
//               (compute_placidian_pair_arcs);
//   'C', 'M', 'R', 'T': under the pole of the point's circle of position
//               (compute_under_pole_pair_arcs, converse under the promissor's pole);
//   'Z': under the given poles[i] (degrees) of each point: direct = OA/OD of the
//               promissor less the significator's under the significator's pole and
//               side, converse the same with the roles exchanged under the promissor's
//               pole and side (under_pole_arc_native).
// Rows (significators) run on OpenMP threads from 64 rows up (threads 0: OpenMP's
// default). Throws std::invalid_argument "direction method must be one of P, C, M, R, T,
// Z, not '<method>'" for another method. Sources: W. Placidus de Titis, Primum Mobile (1657), for the
// semi-arc method; J. Regiomontanus, Tabulae directionum (1467), for the pole of the
// circle of position; the oblique ascension under a pole, Ptolemy, Almagest II.8.
void direction_arc_table(const NativeSpeculumPoint* points, const double* poles, std::size_t n,
                         const std::int64_t* sig, std::size_t ns, const std::int64_t* prom,
                         std::size_t np, char method, double geo_lat, double* out,
                         int threads);

// One candidate direction of a table: significator row, promissor column, whether it
// is the converse arc, and the arc in degrees.
struct DirectionCandidate {
    std::uint32_t sig;
    std::uint32_t prom;
    bool converse;
    double arc;
};

// The cells of a direction table (ns x np x 2, as direction_arc_table writes it) whose
// arc is at most max_arc (NaN cells never), skipping the pairs whose significator and
// promissor belong to the same point (sig_group[a] == prom_group[b]) and the converse
// arcs unless converse; sorted by arc (stable: rows, then columns, direct before
// converse among equal arcs).
std::vector<DirectionCandidate> select_direction_arcs(const double* table, std::size_t ns,
                                                      std::size_t np, double max_arc,
                                                      const std::int64_t* sig_group,
                                                      const std::int64_t* prom_group,
                                                      bool converse);

// Columns of a speculum row written by speculum_rows.
inline constexpr std::size_t kSpeculumColumns = 11;

// The speculum of n ecliptic points lon[i], lat[i] (degrees) for a chart with ARMC
// armc, true obliquity and geographic latitude geo_lat (degrees), into out[11 i ..]:
// right ascension and declination (ecliptic_to_equatorial), hour angle ARMC - RA in
// [-180, 180) (negative east), diurnal and nocturnal semi-arcs 90 +- AD with
// AD = asin(tan(phi) tan(dec)) (Ptolemy, Almagest II.7), upper (1 when |HA| <= DSA),
// Placidian fraction (HA / DSA above the horizon, +-(1 + (|HA| - DSA) / NSA) below),
// eastern (1 when HA < 0), Placidian pole tan(P) = sin(AD_P) / tan(dec) with
// AD_P = (MD / SA) AD (M. Gansten, Primary Directions, 2009; on the equator
// tan(P) = (MD / SA) tan(phi)), meridian distance MD from the nearer meridian, and 1 when
// the point has semi-arcs. A point with |tan(phi) tan(dec)| > 1 (never rising or
// setting) has semi-arcs, fraction and MD 0, pole NaN, upper 1 when circumpolar.
void speculum_rows(const double* lon, const double* lat, std::size_t n, double armc,
                   double obliquity, double geo_lat, double* out);

} // namespace orrim::native
