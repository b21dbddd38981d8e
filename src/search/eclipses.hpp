// Solar and lunar eclipses from geocentric Sun and Moon evaluators, and the syzygy
// candidates worth a detailed eclipse computation.
//
// Both evaluators give positions in km from the Earth's centre in one common frame. The
// tests are geocentric, on angular radii asin(R / d): a solar eclipse is an overlap of
// the Sun's and Moon's disks seen from the Earth's centre, so eclipses seen only from
// part of the Earth's surface (about half of all solar eclipses, partial and central
// alike, for example the total eclipse of 2026-08-12) are not found; a lunar eclipse is
// the Moon's disk touching the penumbra of radius 1.01 pi_moon + rho_sun + pi_sun
// (the shadow cone's angular radius with the Moon's parallax enlarged by 1 % for the
// atmosphere; Explanatory Supplement to the Astronomical Almanac, 3rd ed., 2013,
// ch. 11). Greatest phase is the minimum of the geometric separation (no light time or
// aberration), within about a minute of the catalogued instants. The syzygy candidates
// come within a day of every eclipse, solar ones seen only from the surface included.
#pragma once

#include <vector>

#include "search/longitude_events.hpp"

namespace orrim::native {

// Syzygies in frame longitude (roots of w(lambda(s) - lambda(m)) on a grid of dt_days,
// full moons being the discarded wrap jumps), each with greatest phase at the minimum
// of the Sun-Moon separation within a day (Brent, tol 1e-10; the root itself if that
// fails) and kept when the separation there is below rho_sun + rho_moon. Contacts are
// refined within 0.1 day of greatest phase (t_mid when not found or on any error).
// Records ("Solar Eclipse", t_mid, t_start, t_end, separation deg, "").
// Throws std::invalid_argument "find_solar_eclipses requires Sun and Moon evaluators",
// "find_solar_eclipses: <arg> must be finite" for a non-finite bound or radius, or
// "find_solar_eclipses: dt_days ..." for a step that is not positive or too small.
std::vector<Event> find_solar_eclipses(const EvaluatorPtr& sun, const EvaluatorPtr& moon,
                                       double jd_start, double jd_end, double r_sun_km,
                                       double r_moon_km, double dt_days);

// Full moons (roots of w(lambda(s) - lambda(m) - 180)) whose anti-Sun-Moon separation at
// its minimum within a day is below 1.01 pi_moon + rho_sun + pi_sun + rho_moon (pi the
// parallaxes asin(r_earth_km / d)); contacts within 0.2 day. Records ("Lunar Eclipse",
// ...). Errors as find_solar_eclipses with the name "find_lunar_eclipses".
std::vector<Event> find_lunar_eclipses(const EvaluatorPtr& sun, const EvaluatorPtr& moon,
                                       double jd_start, double jd_end, double r_sun_km,
                                       double r_moon_km, double r_earth_km, double dt_days);

// Minima of the Sun-Moon angle (lunar: anti-Sun-Moon) on a grid of step_days, refined
// with tol 1e-9, at most max_separation_deg and at least step_days after the previous
// accepted one; increasing epochs. Empty when jd_end - jd_start < 2 step_days.
// Throws std::invalid_argument, in this order: "eclipse syzygy candidates require Sun
// and Moon evaluators", "eclipse syzygy candidate bounds must be finite", "eclipse
// syzygy candidate separation must be in (0, 10] degrees", "eclipse syzygy candidate step
// must be in (0, 5] days".
std::vector<double> find_eclipse_syzygy_candidates(const EvaluatorPtr& sun,
                                                   const EvaluatorPtr& moon, double jd_start,
                                                   double jd_end, bool lunar,
                                                   double max_separation_deg, double step_days);

} // namespace orrim::native
