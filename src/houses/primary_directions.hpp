// Primary directions: spherical building blocks (zenith distance in the circle of
// position, pole heights, oblique ascension under a pole, Placidian hour angles) and the
// direct and converse arcs of significator-promissor pairs, singly and as N x N matrices.
// All angles are degrees.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace orrim::native {

// One chart point prepared for directing.
struct NativeSpeculumPoint {
    std::string name;        // label carried for the caller
    double lon = 0.0;        // ecliptic longitude (carried, not used here)
    double lat = 0.0;        // ecliptic latitude (carried, not used here)
    double ra = 0.0;         // right ascension
    double dec = 0.0;        // declination
    double ha = 0.0;         // hour angle, negative east of the meridian
    double dsa = 0.0;        // diurnal semi-arc
    double nsa = 0.0;        // nocturnal semi-arc
    bool upper = true;       // above the horizon
    double f = 0.0;          // Placidian temporal fraction (hour angle / semi-arc)
    bool is_eastern = false; // in the eastern half of the sky
};

// (direct, converse) arcs of one ordered pair, degrees in [0, 360).
using DirectionArcs = std::pair<double, double>;

// Inverse sine in degrees of a spherical sine s: a value within 1e-12 beyond [-1, 1] is
// rounding and is clamped. Throws std::invalid_argument "<what> requires a finite
// spherical argument" for a non-finite s and std::domain_error "<what> has no real
// spherical solution" beyond the tolerance.
double spherical_asin_degrees(double s, const char* what);

// Sine of the zenith distance of the pole of the circle of position through a point.
//   dec, ha  declination and hour angle of the point; geo_lat  geographic latitude
// With e = sin H cos dec and z = cos lat cos dec cos H + sin lat sin dec, the result is
// |e| / hypot(e, z) in [0, 1]; a point on the north-south axis (hypot <= 1e-15) is only
// accepted at the pole of an equatorial site (result 1). Throws std::invalid_argument
// for a latitude outside (-90, 90) or non-finite coordinates, std::domain_error for the
// singular axis.
double campanus_regio_sin_zenith_distance(double dec, double ha, double geo_lat);

// Pole height of the Regiomontanus circle of position through a point:
// asin(sin lat * |e| / hypot(e, z)) in degrees, with e and z as above.
double regiomontanus_pole_height(double dec, double ha, double geo_lat);

// Pole height under the Topocentric proportional semi-arc law:
// atan(tan lat * |H| / DSA) above the horizon, atan(tan lat * (180 - |H|) / NSA) below.
//   ha  hour angle; dsa, nsa  semi-arcs; upper  point above the horizon; geo_lat  latitude
// Throws std::invalid_argument for a bad latitude or hour angle, std::domain_error for a
// semi-arc <= 1e-9.
double topocentric_pole_height(double ha, double dsa, double nsa, bool upper, double geo_lat);

// Oblique ascension (eastern point) or descension (western point) under pole height
// pole_deg: ra -/+ asin(tan dec * tan pole), in [0, 360). Throws std::invalid_argument
// for non-finite input, std::domain_error when |tan dec tan pole| exceeds 1.
double under_pole_w(double ra, double dec, bool is_eastern, double pole_deg);

// Direct arc under a given pole: W(promissor) - W(significator), both on the
// significator's side, in [0, 360).
double under_pole_arc_native(double sig_ra, double sig_dec, bool sig_is_eastern, double prom_ra,
                             double prom_dec, double pole_deg);

// Direct arc under the significator's Regiomontanus pole, in [0, 360).
double regiomontanus_under_pole_arc(double sig_ra, double sig_dec, double sig_ha,
                                    bool sig_is_eastern, double prom_ra, double prom_dec,
                                    double geo_lat);

// Direct arc under the significator's Topocentric pole, in [0, 360).
double topocentric_under_pole_arc(double sig_ra, double sig_dec, double sig_ha, double sig_dsa,
                                  double sig_nsa, bool sig_upper, bool sig_is_eastern,
                                  double prom_ra, double prom_dec, double geo_lat);

// Direct and converse under-pole arcs of a significator and a promissor. method: 'C', 'M'
// or 'R' (Campanus-Regiomontanus pole) or 'T' (Topocentric pole); another code throws
// std::invalid_argument. The converse exchanges the roles, under the promissor's pole.
DirectionArcs compute_under_pole_pair_arcs(const NativeSpeculumPoint& sig,
                                           const NativeSpeculumPoint& prom, double geo_lat,
                                           char method);

// Hour angle of temporal fraction f under semi-arcs dsa and nsa: f * dsa within +-1,
// continued into the nocturnal semi-arc beyond.
double placidian_required_ha(double f, double dsa, double nsa);

// Placidian mundane direct arc: the promissor's required hour angle at the
// significator's fraction minus its hour angle, in [0, 360).
double placidian_mundane_arc(double sig_f, double prom_ha, double prom_dsa, double prom_nsa);

// Direct and converse Placidian mundane arcs; complementary converse (360 - direct) when
// complementary is true, else the role-exchanged arc.
DirectionArcs compute_placidian_pair_arcs(const NativeSpeculumPoint& sig,
                                          const NativeSpeculumPoint& prom, bool complementary);

// N x N matrices, row i the significator and column j the promissor, stored row by row;
// the diagonal is (0, 0). Rows run on OpenMP threads (static contiguous blocks) from five
// points up. An error in any cell ends the call with that error after the loop.
std::vector<DirectionArcs>
compute_under_pole_arcs_matrix(const std::vector<NativeSpeculumPoint>& points, double geo_lat,
                               char method);
std::vector<DirectionArcs>
compute_placidian_arcs_matrix(const std::vector<NativeSpeculumPoint>& points, bool complementary);

} // namespace orrim::native
