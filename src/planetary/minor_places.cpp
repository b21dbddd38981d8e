#include "planetary/minor_places.hpp"

#include <cmath>

#include "math/angles.hpp"
#include "math/constants.hpp"
#include "math/record_loop.hpp"
#include "planetary/light_corrections.hpp"
#include "time/frame_of_date.hpp"

namespace orrim::native {

namespace {

// 2GM/c^2 of the Sun (km), GM of DE440 132712440041.279419 km^3/s^2.
constexpr double kSunFactorKm = 2.95325008;
constexpr int kLightTimePasses = 3;

Vec3 position_of(const StateVector& s) {
    return {s[0], s[1], s[2]};
}

} // namespace

MinorPlace minor_body_place(IEvaluator& target, IEvaluator& earth, IEvaluator& sun, double jd_tt,
                            double jd_tdb) {
    const StateVector e = earth.evaluate(jd_tdb);
    const Vec3 ep = position_of(e);
    double tau = 0.0;
    Vec3 g;
    for (int pass = 0; pass < kLightTimePasses; ++pass) {
        g = position_of(target.evaluate(jd_tdb - tau)) - ep;
        tau = g.norm() / kLightKmPerDay;
    }
    // The Sun where the light passed it: at the epoch less the Sun's own light time.
    const Vec3 s0 = position_of(sun.evaluate(jd_tdb)) - ep;
    const Vec3 s = position_of(sun.evaluate(jd_tdb - s0.norm() / kLightKmPerDay)) - ep;
    const PreparedDeflector deflector = prepare_deflector(s, kSunFactorKm);
    const Vec3 deflected = deflect_prepared(g, &deflector, 1);
    const Vec3 apparent = aberrate_prepared(deflected, prepare_aberration({e[3], e[4], e[5]}));
    const FrameOfDate f = frame_of_date(jd_tt);
    const Vec3 q = f.rotation * apparent;
    const double eps = f.true_obliquity_deg * kDegToRad;
    const double c = std::cos(eps);
    const double sn = std::sin(eps);
    const Vec3 ecl{q.x, c * q.y + sn * q.z, -sn * q.y + c * q.z};
    MinorPlace out;
    out.distance_km = ecl.norm();
    out.lon_deg = wrap_degrees_zero_at_full_turn(std::atan2(ecl.y, ecl.x) * kRadToDeg);
    out.lat_deg = std::asin(ecl.z / out.distance_km) * kRadToDeg;
    return out;
}

void minor_body_places(IEvaluator& target, IEvaluator& earth, IEvaluator& sun,
                       const double* jd_tt, const double* jd_tdb, std::size_t n, double step_days,
                       double* out, int threads) {
    for_each_record(n, threads, [&](std::size_t i) {
        const MinorPlace now = minor_body_place(target, earth, sun, jd_tt[i], jd_tdb[i]);
        const MinorPlace before =
            minor_body_place(target, earth, sun, jd_tt[i] - step_days, jd_tdb[i] - step_days);
        const MinorPlace after =
            minor_body_place(target, earth, sun, jd_tt[i] + step_days, jd_tdb[i] + step_days);
        double change = after.lon_deg - before.lon_deg;
        change -= 360.0 * std::round(change / 360.0);
        double* o = out + 4 * i;
        o[0] = now.lon_deg;
        o[1] = now.lat_deg;
        o[2] = now.distance_km;
        o[3] = change / (2.0 * step_days);
    });
}

} // namespace orrim::native
