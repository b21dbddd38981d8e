#include <cmath>

#include "houses/local_angles.hpp"
#include "math/vec3.hpp"
#include "time/nutation.hpp"
#include "time/obliquity.hpp"
#include "time/sidereal.hpp"

namespace orrim::native {

LocalAngles reduce_local_angles(double jd_ut, double jd_tt, double lat, double lon) {
    const auto [dpsi, deps] = nutation(jd_tt);
    LocalAngles out;
    out.obliquity = mean_obliquity_p03(jd_tt) + deps * kRadToDeg;
    out.nutation_longitude = dpsi * kRadToDeg;
    // The longitude is reduced exactly (fmod is exact, and the identity below 360 degrees)
    // before it meets the sidereal angle: added unreduced, a longitude of 1e15 degrees
    // would round the sum to its own spacing of doubles (0.125 degree).
    out.armc = wrap_degrees_zero_at_full_turn(
        apparent_sidereal_time(jd_ut, out.nutation_longitude, out.obliquity) +
        std::fmod(lon, 360.0));
    out.mc = mc_from_armc(out.armc, out.obliquity);
    out.asc = asc_from_armc(out.armc, out.obliquity, lat);
    out.vertex = vertex_from_armc(out.armc, out.obliquity, lat);
    out.east_point = east_point_from_armc(out.armc, out.obliquity);
    return out;
}

} // namespace orrim::native
