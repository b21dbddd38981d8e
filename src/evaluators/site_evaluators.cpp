#include "evaluators/site_evaluators.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "math/constants.hpp"
#include "math/coordinates.hpp"
#include "time/sidereal.hpp"

namespace orrim::native {
namespace {

constexpr double kEarthRotationRadPerDay = 6.30038736;
constexpr double kMasToRad = kArcsecToRad / 1000.0;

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
    const Vec3 site = geodetic_to_cartesian_wgs84(lon_deg_, lat_deg_, elevation_m_);
    const double x = site.x;
    const double y = site.y;
    const double z = site.z;
    const double theta = greenwich_mean_sidereal_time(jd) * kDegToRad;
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
    const double t = (jd - kJ2000) / 365.25;
    const Vec3 m = mu_ra_ * p_ + mu_dec_ * q_;
    Vec3 pos;
    if (parallax_ > 1e-9) {
        const double D = (1000.0 / parallax_) * kArcsecPerRad * kAuKm;
        const double vr = 3.15576e7 * rv_;
        pos = D * u_ + t * (D * m + vr * u_);
    } else {
        pos = (u_ + t * m) * 9.4607e18;
    }
    return {pos.x, pos.y, pos.z, 0.0, 0.0, 0.0};
}

} // namespace orrim::native
