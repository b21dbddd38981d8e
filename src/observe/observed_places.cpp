#include "observe/observed_places.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "math/angles.hpp"
#include "math/constants.hpp"
#include "math/coordinates.hpp"
#include "math/record_loop.hpp"
#include "planetary/light_corrections.hpp"
#include "time/frame_of_date.hpp"
#include "time/sidereal.hpp"

namespace orrim::native {

namespace {

// Factors 2GM/c^2 (km) of the deflecting bodies: the Sun, Jupiter's and Saturn's systems
// (those of the planetary evaluator), and the Earth (GM = 398600.4418 km^3/s^2, IERS
// Conventions 2010, table 1.1).
constexpr double kSunDeflectionKm = 2.95325008;
constexpr double kJupiterDeflectionKm = 0.00282;
constexpr double kSaturnDeflectionKm = 0.000838;
constexpr double kEarthDeflectionKm = 8.870056e-6;
// The Earth's radius of the limb test (km; IERS Conventions 2010, table 1.1).
constexpr double kEarthLimbRadiusKm = 6378.1366;
// The Earth's rotation rate, rad/day: the rate of the Earth rotation angle (IERS
// Conventions 2010, eq. 5.15).
constexpr double kEarthRotationRadPerDay = kTwoPi * 1.00273781191135448;
// Light-time solution: tolerance (days) and most passes.
constexpr double kLightTimeToleranceDays = 1e-13;
constexpr int kLightTimePasses = 10;

Vec3 position(const StateVector& s) {
    return {s[0], s[1], s[2]};
}
Vec3 velocity(const StateVector& s) {
    return {s[3], s[4], s[5]};
}

// The IAU 2006 GMST polynomial (Capitaine, Wallace & Chapront 2005; IERS Conventions
// 2010 eq. 5.32), arcseconds, T Julian centuries of TT from J2000.
double gmst_polynomial_arcsec(double t) {
    return 0.014506 +
           t * (4612.156534 + t * (1.3915817 + t * (-4.4e-7 + t * (-2.9956e-5 + t * -3.68e-8))));
}

// Greenwich apparent sidereal time (radians): apparent_sidereal_time() of the UT1 date,
// with its polynomial moved from the UT1 date to the TT date as eq. 5.32 defines it.
double greenwich_apparent_sidereal_rad(double jd_ut1, double jd_tt, const FrameOfDate& f) {
    const double t_ut1 = (jd_ut1 - kJ2000) / kDaysPerJulianCentury;
    const double t_tt = (jd_tt - kJ2000) / kDaysPerJulianCentury;
    const double gast_deg =
        apparent_sidereal_time(jd_ut1, f.nutation_longitude_deg, f.true_obliquity_deg) +
        (gmst_polynomial_arcsec(t_tt) - gmst_polynomial_arcsec(t_ut1)) / 3600.0;
    return gast_deg * kDegToRad;
}

// Solves the light time of a body target seen from O at t: the target's barycentric
// position at t - tau into p, tau (days) returned.
double solve_light_time(IEvaluator& target, double t, const Vec3& o, Vec3& p) {
    p = position(target.evaluate(t));
    double tau = (p - o).norm() / kLightKmPerDay;
    for (int pass = 0; pass < kLightTimePasses; ++pass) {
        p = position(target.evaluate(t - tau));
        const double next = (p - o).norm() / kLightKmPerDay;
        const bool done = std::fabs(next - tau) < kLightTimeToleranceDays;
        tau = next;
        if (done) {
            break;
        }
    }
    return tau;
}

// Whether the light of a target at g (from the observer, km) passes close enough to the
// Earth, for an observer at s from the Earth's centre (km), to be deflected by it: the
// ratio of the target's angle from the nadir to the angle of the limb from the nadir is
// at least 0.8 (NOVAS 3.1 limb_angle's nadir ratio, as Skyfield applies it).
bool earth_deflects(const Vec3& g, const Vec3& s) {
    const double dobs = s.norm();
    const double dobj = g.norm();
    if (dobs < 1e-10 || dobj < 1e-10) {
        return false;
    }
    const double aprad =
        dobs >= kEarthLimbRadiusKm ? std::asin(kEarthLimbRadiusKm / dobs) : 0.5 * kPi;
    const double cos_zd = std::clamp(dot(g, s) / (dobj * dobs), -1.0, 1.0);
    return (kPi - std::acos(cos_zd)) / aprad >= 0.8;
}

double degrees_atan2(double y, double x) {
    return std::atan2(y, x) * kRadToDeg;
}

} // namespace

SegmentChain::SegmentChain(std::vector<EvaluatorPtr> parts) : parts_(std::move(parts)) {
    if (parts_.empty() || parts_.size() > 8 ||
        std::any_of(parts_.begin(), parts_.end(), [](const EvaluatorPtr& e) { return !e; })) {
        throw std::invalid_argument("segment chain requires 1 to 8 evaluators");
    }
}

StateVector SegmentChain::evaluate(double jd) {
    require_finite_epoch(jd);
    // Summed from the far end, part k + (the rest), as the nested composites sum.
    StateVector out = parts_.back()->evaluate(jd);
    for (std::size_t k = parts_.size() - 1; k-- > 0;) {
        const StateVector s = parts_[k]->evaluate(jd);
        for (std::size_t i = 0; i < 6; ++i) {
            out[i] = s[i] + out[i];
        }
    }
    return out;
}

ObservedPlaces::ObservedPlaces(std::vector<ObservedTarget> targets, EvaluatorPtr earth,
                               EvaluatorPtr sun, EvaluatorPtr jupiter, EvaluatorPtr saturn)
    : targets_(std::move(targets)), earth_(std::move(earth)), sun_(std::move(sun)),
      jupiter_(std::move(jupiter)), saturn_(std::move(saturn)) {
    if (!earth_ || !sun_ || !jupiter_ || !saturn_) {
        throw std::invalid_argument(
            "observed places require the earth, sun, jupiter and saturn evaluators");
    }
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        if (!targets_[i].evaluator) {
            throw std::invalid_argument("observed places: target " + std::to_string(i) +
                                        " has no evaluator");
        }
    }
}

void ObservedPlaces::places(const ObserverInstant& t, const ObserverSite* site, double* out) const {
    if (!std::isfinite(t.jd_ut1) || !std::isfinite(t.jd_tt) || !std::isfinite(t.jd_tdb) ||
        !std::isfinite(t.xp_rad) || !std::isfinite(t.yp_rad)) {
        throw std::invalid_argument("observed places epoch must be finite");
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const FrameOfDate f = frame_of_date(t.jd_tt);
    const StateVector earth = earth_->evaluate(t.jd_tdb);
    Vec3 o = position(earth);
    Vec3 v = velocity(earth);
    Vec3 site_gcrs{};
    Mat3 terrestrial = Mat3::identity();
    double cos_lat = 0.0, sin_lat = 0.0, cos_lon = 0.0, sin_lon = 0.0;
    if (site != nullptr) {
        const Mat3 rotation_of_date =
            Mat3::rot_z(greenwich_apparent_sidereal_rad(t.jd_ut1, t.jd_tt, f)) * f.rotation;
        const Mat3 polar = Mat3::rot_x(-t.yp_rad) * Mat3::rot_y(-t.xp_rad);
        terrestrial = polar * rotation_of_date;
        const Vec3 itrs = geodetic_to_cartesian_wgs84(site->lon_deg, site->lat_deg, site->height_m);
        const Vec3 tirs = polar.transpose() * itrs;
        const Vec3 tirs_velocity{-kEarthRotationRadPerDay * tirs.y,
                                 kEarthRotationRadPerDay * tirs.x, 0.0};
        site_gcrs = terrestrial.transpose() * itrs;
        o = o + site_gcrs;
        v = v + rotation_of_date.transpose() * tirs_velocity;
        cos_lat = std::cos(site->lat_deg * kDegToRad);
        sin_lat = std::sin(site->lat_deg * kDegToRad);
        cos_lon = std::cos(site->lon_deg * kDegToRad);
        sin_lon = std::sin(site->lon_deg * kDegToRad);
    }
    const PreparedDeflector sun_d =
        prepare_deflector(position(sun_->evaluate(t.jd_tdb)) - o, kSunDeflectionKm);
    const PreparedDeflector jupiter_d =
        prepare_deflector(position(jupiter_->evaluate(t.jd_tdb)) - o, kJupiterDeflectionKm);
    const PreparedDeflector saturn_d =
        prepare_deflector(position(saturn_->evaluate(t.jd_tdb)) - o, kSaturnDeflectionKm);
    const PreparedDeflector earth_d = prepare_deflector(-site_gcrs, kEarthDeflectionKm);
    const PreparedAberration aberration = prepare_aberration(v);
    // The Sun's apparent direction, for the elongations: as a target's, without the
    // deflection by the Sun itself.
    Vec3 sun_retarded;
    solve_light_time(*sun_, t.jd_tdb, o, sun_retarded);
    const Vec3 sun_geometric = sun_retarded - o;
    const bool sun_bent = site != nullptr && earth_deflects(sun_geometric, site_gcrs);
    const Vec3 sun_apparent = aberrate_prepared(
        sun_bent ? deflect_prepared(sun_geometric, &earth_d, 1) : sun_geometric, aberration);
    const double ce = std::cos(f.true_obliquity_deg * kDegToRad);
    const double se = std::sin(f.true_obliquity_deg * kDegToRad);

    for (std::size_t k = 0; k < targets_.size(); ++k) {
        const ObservedTarget& target = targets_[k];
        double* row = out + k * kObservedFieldCount;
        Vec3 p;
        double tau = 0.0;
        if (target.star) {
            const Vec3 u = position(target.evaluator->evaluate(t.jd_tdb)).unit();
            p = position(target.evaluator->evaluate(t.jd_tdb + dot(u, o) / kLightKmPerDay));
        } else {
            tau = solve_light_time(*target.evaluator, t.jd_tdb, o, p);
        }
        const Vec3 g = p - o;
        std::array<PreparedDeflector, 4> deflectors;
        std::size_t count = 0;
        if (!target.skip_sun) {
            deflectors[count++] = sun_d;
        }
        if (!target.skip_jupiter) {
            deflectors[count++] = jupiter_d;
        }
        if (!target.skip_saturn) {
            deflectors[count++] = saturn_d;
        }
        if (site != nullptr && earth_deflects(g, site_gcrs)) {
            deflectors[count++] = earth_d;
        }
        const Vec3 apparent =
            aberrate_prepared(deflect_prepared(g, deflectors.data(), count), aberration);
        const Vec3 w = f.rotation * apparent;
        const LonLatDist eq = vec3_to_radec(w);
        row[0] = eq.lon_deg;
        row[1] = eq.lat_deg;
        const LonLatDist ecl = vec3_to_lonlat({w.x, ce * w.y + se * w.z, ce * w.z - se * w.y});
        row[2] = ecl.lon_deg;
        row[3] = ecl.lat_deg;
        const LonLatDist astrometric = vec3_to_radec(g);
        row[4] = astrometric.dist;
        row[5] = astrometric.lon_deg;
        row[6] = astrometric.lat_deg;
        if (site != nullptr) {
            const Vec3 h = terrestrial * apparent;
            const double east = -sin_lon * h.x + cos_lon * h.y;
            const double north = -sin_lat * (cos_lon * h.x + sin_lon * h.y) + cos_lat * h.z;
            const double up = cos_lat * (cos_lon * h.x + sin_lon * h.y) + sin_lat * h.z;
            row[7] = degrees_atan2(up, std::hypot(east, north));
            row[8] = wrap_degrees_zero_at_full_turn(degrees_atan2(east, north));
            double ha = fmod_wrap_degrees_signed(site->lon_deg - degrees_atan2(h.y, h.x));
            row[9] = ha;
        } else {
            row[7] = row[8] = row[9] = nan;
        }
        row[10] = angular_separation_deg(apparent, sun_apparent);
        if (target.star) {
            row[11] = row[12] = row[13] = row[14] = nan;
        } else {
            const Vec3 sun_then = position(sun_->evaluate(t.jd_tdb - tau));
            const Vec3 helio = p - sun_then;
            row[11] = angular_separation_deg(-helio, -g);
            row[12] = helio.x;
            row[13] = helio.y;
            row[14] = helio.z;
        }
        row[15] = tau;
    }
}

void observed_places_batch(const ObservedPlaces& engine, const ObserverArrays& in, std::size_t n,
                           double* out, int threads) {
    const std::size_t stride = engine.size() * kObservedFieldCount;
    const bool topocentric = in.lats != nullptr;
    for_each_record(n, threads, [&](std::size_t i) {
        const ObserverInstant t{in.jd_ut1[i], in.jd_tt[i], in.jd_tdb[i],
                                in.xp_rad != nullptr ? in.xp_rad[i] : 0.0,
                                in.yp_rad != nullptr ? in.yp_rad[i] : 0.0};
        if (topocentric) {
            const std::size_t s = in.site_count == 1 ? 0 : i;
            const ObserverSite site{in.lats[s], in.lons[s], in.heights[s]};
            engine.places(t, &site, out + i * stride);
        } else {
            engine.places(t, nullptr, out + i * stride);
        }
    });
}

void refraction_constants(double phpa, double tc, double rh, double wl_um, double& refa,
                          double& refb) {
    const bool optical = wl_um <= 100.0;
    const double t = std::clamp(tc, -150.0, 200.0);
    const double p = std::clamp(phpa, 0.0, 10000.0);
    const double r = std::clamp(rh, 0.0, 1.0);
    const double w = std::clamp(wl_um, 0.1, 1e6);
    // Water vapour pressure at the observer (hPa): the saturation pressure (Gill 1982)
    // with its enhancement factor, times the humidity.
    double pw = 0.0;
    if (p > 0.0) {
        const double ps = std::pow(10.0, (0.7859 + 0.03477 * t) / (1.0 + 0.00412 * t)) *
                          (1.0 + p * (4.5e-6 + 6e-10 * t * t));
        pw = r * ps / (1.0 - (1.0 - r) * ps / p);
    }
    const double tk = t + 273.15;
    double gamma;
    if (optical) {
        const double wlsq = w * w;
        gamma = ((77.53484e-6 + (4.39108e-7 + 3.666e-9 / wlsq) / wlsq) * p - 11.2684e-6 * pw) / tk;
    } else {
        gamma = (77.6890e-6 * p - (6.3938e-6 - 0.375463 / tk) * pw) / tk;
    }
    // The ratio of the height of the homogeneous atmosphere to the Earth's radius.
    double beta = 4.4474e-6 * tk;
    if (!optical) {
        beta -= 0.0074 * pw * beta;
    }
    refa = gamma * (1.0 - beta);
    refb = -gamma * (beta - gamma / 2.0);
}

double refracted_altitude(double alt_deg, double refa, double refb) {
    constexpr double kCosMin = 1e-6; // least cos(alt) taken
    constexpr double kSinMin = 0.05; // least sin(alt) taken
    const double a = alt_deg * kDegToRad;
    const double horizontal = std::cos(a);
    const double vertical = std::sin(a);
    const double r = std::max(horizontal, kCosMin);
    const double z = std::max(vertical, kSinMin);
    const double tz = r / z;
    const double w = refb * tz * tz;
    const double del = (refa + w) * tz / (1.0 + (refa + 3.0 * w) / (z * z));
    const double cosdel = 1.0 - del * del / 2.0;
    const double f = cosdel - del * z / r;
    return degrees_atan2(cosdel * vertical + del * r, horizontal * f);
}

} // namespace orrim::native
