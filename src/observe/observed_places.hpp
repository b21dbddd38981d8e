// Places of bodies and stars as an observer sees them: from the Earth's centre or from a
// site on the rotating WGS-84 ellipsoid, apparent (light time, deflection of light,
// aberration with the observer's whole barycentric velocity) on the true equator and
// equinox of date and on the ecliptic of date, astrometric (light time only, ICRS axes),
// and horizontal at the site; with the elongation from the Sun, the phase angle and the
// target's position relative to the Sun. Many epochs and targets in one call, epochs on
// OpenMP threads; and the refraction of the A tan z + B tan^3 z model.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "evaluators/composite_evaluators.hpp"
#include "evaluators/evaluator.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

// A body's state as the sum of the states of a chain of evaluators (a body's segment and
// those of its centres down to the solar-system barycentre), each read by its own
// evaluate() past its one-entry cache: the same values as the composite evaluators,
// without the shared cache entries that threads reading many epochs at once would
// contend for. Throws std::invalid_argument "segment chain requires 1 to 8 evaluators".
class SegmentChain final : public IEvaluator {
  public:
    explicit SegmentChain(std::vector<EvaluatorPtr> parts);
    StateVector evaluate(double jd) override;

  private:
    std::vector<EvaluatorPtr> parts_;
};

// One target: the evaluator of its barycentric state (km, km/day; TDB), or for a star
// its FixedStarEvaluator (positions at barycentric time of arrival of the light, no
// light-time solution). The skip flags leave a deflector out for targets that are it or
// belong to it (the Sun, Jupiter's, Saturn's system).
struct ObservedTarget {
    EvaluatorPtr evaluator;
    bool star = false;
    bool skip_sun = false;
    bool skip_jupiter = false;
    bool skip_saturn = false;
};

// One instant in the three scales the reduction reads (Julian dates), with the pole's
// coordinates xp, yp (radians; 0 without polar motion).
struct ObserverInstant {
    double jd_ut1 = 0.0;
    double jd_tt = 0.0;
    double jd_tdb = 0.0;
    double xp_rad = 0.0;
    double yp_rad = 0.0;
};

// A site: WGS-84 geodetic latitude and east longitude (degrees), height above the
// ellipsoid (metres).
struct ObserverSite {
    double lat_deg = 0.0;
    double lon_deg = 0.0;
    double height_m = 0.0;
};

// Fields of one observed place, in this order (degrees unless stated):
//   0 ra, 1 dec            apparent, true equator and equinox of date, ra in [0, 360)
//   2 lon, 3 lat           apparent, true ecliptic and equinox of date, lon in [0, 360)
//   4 distance_km          |astrometric vector| (the light-time distance)
//   5 astrometric_ra, 6 astrometric_dec   ICRS axes, light time only
//   7 alt, 8 az            unrefracted, az from north through east in [0, 360) (NaN
//                          without a site)
//   9 hour_angle           local apparent hour angle in (-180, 180] (NaN without a site)
//   10 elongation          apparent angle between target and Sun
//   11 phase_angle         Sun-target-observer angle at the retarded epoch (NaN: stars)
//   12, 13, 14             target minus Sun at the retarded epoch, km, ICRS axes (NaN:
//                          stars)
//   15 light_time_days     (0 for stars)
inline constexpr std::size_t kObservedFieldCount = 16;

class ObservedPlaces {
  public:
    // earth, sun, jupiter, saturn: barycentric evaluators of the same kernel.
    // Throws std::invalid_argument "observed places require the earth, sun, jupiter and
    // saturn evaluators", "observed places: target <i> has no evaluator".
    ObservedPlaces(std::vector<ObservedTarget> targets, EvaluatorPtr earth, EvaluatorPtr sun,
                   EvaluatorPtr jupiter, EvaluatorPtr saturn);

    std::size_t size() const { return targets_.size(); }

    // The places of every target at one instant, seen from site (nullptr: the Earth's
    // centre), into out[target * kObservedFieldCount + field]. Method, with the frame of
    // date N PB and the nutation at TT (frame_of_date) and the kernel read at TDB:
    //   Earth rotation: GAST = ERA(UT1) + the IAU 2006 GMST polynomial in TT + the
    //   equation of the equinoxes with its complementary terms (IERS Conventions 2010,
    //   eqs. 5.15, 5.32, 5.30 and table 5.2e); the terrestrial matrix
    //   T = W R3(GAST) N PB with the polar motion W = R1(-yp) R2(-xp) (ibid. 5.3, s'
    //   neglected: under 0.1 mas for centuries);
    //   site: the WGS-84 point (NIMA TR8350.2) carried to GCRS by T^T, its velocity the
    //   rotation omega = 2 pi 1.00273781191135448 rad/day about the pole of date;
    //   observer O = Earth + site (position and velocity, barycentric);
    //   light time: target at t - tau with tau = |P(t - tau) - O| / c, iterated to
    //   1e-13 day (at most 10 passes); a star is read at t + (u . O) / c instead;
    //   deflection of light by the Sun, Jupiter and Saturn at t, and for a site by the
    //   Earth when the target stands less than 0.8 of the nadir-limb angle from the
    //   nadir side (NOVAS 3.1, limb_angle; Kaplan et al. 2011), by the Explanatory
    //   Supplement (3rd ed., 2013) eq. 7.63; the Earth's factor 2GM/c^2 = 8.870056e-6 km;
    //   relativistic aberration with the observer's barycentric velocity (ibid. 7.40);
    //   rotation by N PB, by the true obliquity to the ecliptic, by T to the site's
    //   horizon (alt = atan2(up, horizontal), az = atan2(east, north)).
    // Throws std::invalid_argument "observed places epoch must be finite" and the
    // evaluators' errors (an epoch outside the kernel's coverage among them).
    void places(const ObserverInstant& t, const ObserverSite* site, double* out) const;

  private:
    std::vector<ObservedTarget> targets_;
    EvaluatorPtr earth_;
    EvaluatorPtr sun_;
    EvaluatorPtr jupiter_;
    EvaluatorPtr saturn_;
};

// places() over n instants (arrays; xp, yp may be nullptr for no polar motion) and sites
// (lats, lons, heights: nullptr for the Earth's centre; site_count 1 for one site for
// every instant, else n): record i into out[i * size() * kObservedFieldCount ...].
// Records run on OpenMP threads (static schedule; threads 0: OpenMP's default); an
// error ends the call after the loop with the first failing record's error, prefixed
// "record <i>: ".
struct ObserverArrays {
    const double* jd_ut1 = nullptr;
    const double* jd_tt = nullptr;
    const double* jd_tdb = nullptr;
    const double* xp_rad = nullptr;
    const double* yp_rad = nullptr;
    const double* lats = nullptr;
    const double* lons = nullptr;
    const double* heights = nullptr;
    std::size_t site_count = 0;
};
void observed_places_batch(const ObservedPlaces& engine, const ObserverArrays& in, std::size_t n,
                           double* out, int threads);

// Refraction constants A, B (radians) of the model dZ = A tan Z + B tan^3 Z for
// pressure phpa (hPa), temperature tc (deg C), relative humidity rh (0-1) and wavelength
// wl_um (micrometres; above 100: radio), by the method of Green (1987, Spherical
// Astronomy, sec. 4.31) with the optical refractivity of Hohenkerk & Sinclair (1985, HM
// Nautical Almanac Office NAO Technical Note 63) and the saturation vapour pressure of
// Gill (1982) as ERFA's refco documents them. Arguments are clamped to the model's
// range (pressure 0-10000 hPa, temperature -150-200 C, humidity 0-1, wavelength
// 0.1-1e6 um).
void refraction_constants(double phpa, double tc, double rh, double wl_um, double& refa,
                          double& refb);

// Observed (refracted) altitude (degrees) of a geometric altitude alt_deg under the
// constants A, B: the A tan z + B tan^3 z model with one Newton-Raphson step, applied to
// the direction as a small rotation towards the zenith, with tan z capped at altitudes
// below 2.87 deg (sin alt taken as at least 0.05), as in the SOFA/ERFA
// observed-place routines (atioq).
double refracted_altitude(double alt_deg, double refa, double refb);

} // namespace orrim::native
