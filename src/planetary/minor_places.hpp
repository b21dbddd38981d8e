// Apparent geocentric places of date of one body given by any barycentric evaluator
// (the minor bodies of the user's small-body kernels), over many epochs.
#pragma once

#include <cstddef>

#include "evaluators/evaluator.hpp"

namespace orrim::native {

// Place of date of a body at one instant: ecliptic longitude in [0, 360) and latitude
// (degrees) on the true ecliptic and equinox of date, distance (km).
struct MinorPlace {
    double lon_deg = 0.0;
    double lat_deg = 0.0;
    double distance_km = 0.0;
};

// The apparent place of `target` seen from the geocentre at TT jd_tt and TDB jd_tdb:
// target, earth and sun are barycentric evaluators (km, km/day, ICRF axes) read at TDB.
// Light time by three passes of tau = |x(t - tau) - E(t)| / c; deflection of light by
// the Sun (2GM/c^2 = 2.95325008 km; IERS Conventions 2010, eq. 7.67 form of the
// relativistic deflection, as the planets' places); annual aberration with the Earth's
// barycentric velocity, relativistic form (as the planets' places); rotation to the true
// equator of date by frame_of_date(jd_tt) and to the ecliptic by the true obliquity.
MinorPlace minor_body_place(IEvaluator& target, IEvaluator& earth, IEvaluator& sun,
                            double jd_tt, double jd_tdb);

// Places of n epochs into out (4 values each: lon, lat, distance km, daily motion in
// longitude degrees/day from a central difference over +/- step_days, unwrapped), on
// OpenMP threads over the epochs (static schedule, each epoch its own slot).
void minor_body_places(IEvaluator& target, IEvaluator& earth, IEvaluator& sun,
                       const double* jd_tt, const double* jd_tdb, std::size_t n, double step_days,
                       double* out, int threads);

} // namespace orrim::native
