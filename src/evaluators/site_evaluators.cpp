#include "evaluators/site_evaluators.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace orrim::native {
namespace {

constexpr double kWgs84A = 6378.137;               // km
constexpr double kWgs84E2 = 0.0066943799901413165; // first eccentricity squared
constexpr double kEarthRotationRadPerDay = 6.30038736;
constexpr double kMasToRad = 4.84813681109536e-6 / 1000.0;

// Greenwich mean sidereal time in degrees [0, 360), IAU 2006 form on top of the Earth
// rotation angle (Capitaine et al., A&A 412, 567 (2003)); jd is used as the UT date
// and as the date of the century count.
double gmst_deg(double jd) {
    const double f = 0.779057273264 + 1.0027378119113546 * (jd - 2451545.0);
    const double T = (jd - 2451545.0) / 36525.0;
    const double P = (0.014506 + 4612.156534 * T + 1.3915817 * T * T - 4.4e-7 * T * T * T -
                      2.9956e-5 * T * T * T * T - 3.68e-8 * T * T * T * T * T) /
                     3600.0;
    return wrap_degrees(P + (f - std::floor(f)) * 360.0);
}

} // namespace

TopocentricEvaluator::TopocentricEvaluator(EvaluatorPtr source, double lat_deg, double lon_deg,
                                           double elevation_m)
    : source_(std::move(source)), lat_deg_(lat_deg), lon_deg_(lon_deg), elevation_m_(elevation_m) {
    if (!source_) {
        throw std::invalid_argument("TopocentricEvaluator requires a source evaluator");
    }
}

StateVector TopocentricEvaluator::evaluate(double jd) {
    const StateVector s = source_->evaluate_cached(jd);
    const double phi = lat_deg_ * kDegToRad;
    const double lam = lon_deg_ * kDegToRad;
    const double h = elevation_m_ / 1000.0;
    const double sp = std::sin(phi);
    const double N = kWgs84A / std::sqrt(1.0 - kWgs84E2 * sp * sp);
    const double x = (N + h) * std::cos(phi) * std::cos(lam);
    const double y = (N + h) * std::cos(phi) * std::sin(lam);
    const double z = (N * (1.0 - kWgs84E2) + h) * sp;
    const double theta = gmst_deg(jd) * kDegToRad;
    const double ct = std::cos(theta);
    const double st = std::sin(theta);
    const double X = x * ct - y * st;
    const double Y = x * st + y * ct;
    return {s[0] - X,
            s[1] - Y,
            s[2] - z,
            s[3] + kEarthRotationRadPerDay * Y,
            s[4] - kEarthRotationRadPerDay * X,
            s[5]};
}

FixedStarEvaluator::FixedStarEvaluator(double ra_deg, double dec_deg, double pmra_mas,
                                       double pmdec_mas, double parallax, double rv)
    : ra_(ra_deg * kDegToRad), dec_(dec_deg * kDegToRad), mu_ra_(pmra_mas * kMasToRad),
      mu_dec_(pmdec_mas * kMasToRad), parallax_(parallax), rv_(rv) {
    const double ca = std::cos(ra_);
    const double sa = std::sin(ra_);
    const double cd = std::cos(dec_);
    const double sd = std::sin(dec_);
    u_ = {cd * ca, cd * sa, sd};
    p_ = {-sa, ca, 0.0};
    q_ = {-sd * ca, -sd * sa, cd};
}

StateVector FixedStarEvaluator::evaluate(double jd) {
    const double t = (jd - 2451545.0) / 365.25;
    const Vec3 m = mu_ra_ * p_ + mu_dec_ * q_;
    Vec3 pos;
    if (parallax_ > 1e-9) {
        const double D = (1000.0 / parallax_) * 206264.80624709636 * 149597870.7;
        const double vr = 3.15576e7 * rv_;
        pos = D * u_ + t * (D * m + vr * u_);
    } else {
        pos = (u_ + t * m) * 9.4607e18;
    }
    return {pos.x, pos.y, pos.z, 0.0, 0.0, 0.0};
}

} // namespace orrim::native
