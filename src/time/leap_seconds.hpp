// NAIF text leap-second kernel (LSK) and the UTC, TT and TDB conversions built on it.
//
// One process-wide leap-second state is filled by load_naif_lsk and read by
// jd_utc_to_et_seconds_past_j2000. tt_to_tdb_jd uses the standard kernel constants
// compiled in and needs no loaded kernel.
#pragma once

#include <string>
#include <vector>

namespace orrim::native {

// One DELTET/DELTA_AT row: TAI - UTC in seconds from 0h UTC of the row's date on.
struct LskDeltaAtEntry {
    double jd_utc = 0.0;   // Julian day of 0h UTC of the row's date
    double delta_at = 0.0; // TAI - UTC, seconds
};

// The leap-second kernel values. Defaults are the standard kernel constants.
struct NaifLskState {
    double delta_t_a = 32.184;                   // TT - TAI, seconds
    double k = 0.001657;                         // amplitude of the periodic ET - TT term, seconds
    double eb = 0.01671;                         // eccentricity of the Earth-Moon barycentre orbit
    double m0 = 6.239996;                        // mean anomaly at J2000, radians
    double m1 = 1.99096871e-7;                   // mean motion, radians per second
    std::vector<LskDeltaAtEntry> delta_at_table; // rows in file order
    bool loaded = false;
    std::string source_path;
};

// Parse the text of a NAIF leap-second kernel.
//   text   kernel contents (ASCII)
//   path   the kernel's path, kept as source_path and quoted in errors
// Returns a state with loaded = true. Throws std::runtime_error for kernel format
// failures, including numbers that do not convert ("Malformed DELTET/DELTA_AT row in
// LSK: <row>", "Malformed <key> value in LSK: <line>").
NaifLskState parse_naif_lsk(const std::string& text, const std::string& path);

// Read, validate and install a NAIF leap-second kernel as the process-wide state.
// The file is parsed on a private copy; the state is replaced only on success.
// Throws std::runtime_error "Could not open NAIF LSK: <path>" and the parse errors.
void load_naif_lsk(const std::string& path);

// Copy of the process-wide leap-second state.
NaifLskState naif_lsk_state();

// UTC Julian date to ephemeris time.
//   jd_utc  UTC Julian date, days counted as 86400 s
// Returns TDB seconds past J2000 (JD 2451545.0 TDB):
//   ET = UTC + DELTA_AT + DELTA_T_A + K sin E,  E = M + EB sin M,  M = M0 + M1 ET,
// solved by six fixed-point evaluations (NAIF DELTET algorithm; Moyer, Celest. Mech.
// 23, 1981). Throws std::runtime_error when no kernel is loaded or the date precedes
// the first DELTA_AT row.
double jd_utc_to_et_seconds_past_j2000(double jd_utc);

// TT Julian date to TDB Julian date with the standard kernel constants
// (K = 0.001657 s, EB = 0.01671, M0 = 6.239996 rad, M1 = 1.99096871e-7 rad/s):
//   TDB = TT + K sin(M + EB sin M),  M = M0 + M1 (TDB - J2000) seconds,
// iterated to a fixed point (at most eight steps).
// Throws std::invalid_argument for a non-finite epoch and std::runtime_error when the
// iteration does not settle.
double tt_to_tdb_jd(double jd_tt);

} // namespace orrim::native
