// Evaluators of an observing site on the rotating Earth and of a catalogue star.
#pragma once

#include "evaluators/composite_evaluators.hpp"
#include "math/vec3.hpp"

namespace orrim::native {

// A geocentric source seen from a WGS-84 site: source - site, where the site rotates
// with the Greenwich mean sidereal time of the evaluator's epoch (taken as UT).
class TopocentricEvaluator final : public IEvaluator {
  public:
    // lat_deg, lon_deg geodetic degrees (east positive); elevation_m above the
    // ellipsoid. Throws std::invalid_argument when source is absent.
    TopocentricEvaluator(EvaluatorPtr source, double lat_deg, double lon_deg, double elevation_m);

    // Position km, velocity km/day (site velocity from Earth rotation at
    // 6.30038736 rad/day).
    StateVector evaluate(double jd) override;

  private:
    EvaluatorPtr source_;
    double lat_deg_;
    double lon_deg_;
    double elevation_m_;
};

// A catalogue star with linear space motion from J2000. Position in km; velocity zero.
class FixedStarEvaluator final : public IEvaluator {
  public:
    // ra_deg, dec_deg at J2000; pmra_mas (great-circle rate, already times cos dec) and
    // pmdec_mas in mas per Julian year; parallax in mas; rv radial velocity in km/s.
    FixedStarEvaluator(double ra_deg, double dec_deg, double pmra_mas, double pmdec_mas,
                       double parallax, double rv);

    // With parallax > 1e-9 mas: D u + t (D m + v_r u), D the distance in km, v_r in
    // km per Julian year, t Julian years from J2000, m = mu_ra p + mu_dec q; otherwise
    // the direction u + t m scaled to 9.4607e18 km (about a million light years).
    StateVector evaluate(double jd) override;

  private:
    double ra_;       // rad
    double dec_;      // rad
    double mu_ra_;    // rad per Julian year
    double mu_dec_;   // rad per Julian year
    double parallax_; // mas
    double rv_;       // km/s
    Vec3 u_;          // direction at J2000
    Vec3 p_;          // unit vector towards increasing ra
    Vec3 q_;          // unit vector towards increasing dec
};

} // namespace orrim::native
