// Core operations that the host surface does not reach directly: the Vec3/Mat3 operators,
// the bulk loops' own size checks on caller-provided outputs, the angle reductions and
// the epoch conversions.
#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "math/bulk.hpp"
#include "math/vec3.hpp"
#include "time/calendar.hpp"

using namespace orrim::native;

TEST_CASE("Vec3 operators") {
    // These components are exact in binary, so most checks can use == without a tolerance. The
    // cross product is (2.5, -14, 8.5), and its dot product with a is 2.5 - 28 + 25.5 = 0.
    const Vec3 a{1.0, 2.0, 3.0};
    const Vec3 b{-4.0, 0.5, 2.0};
    CHECK(dot(a, b) == -4.0 + 1.0 + 6.0);
    const Vec3 c = cross(a, b);
    CHECK(c.x == 2.0 * 2.0 - 3.0 * 0.5);
    CHECK(c.y == 3.0 * -4.0 - 1.0 * 2.0);
    CHECK(c.z == 1.0 * 0.5 - 2.0 * -4.0);
    CHECK(dot(c, a) == 0.0);
    // Mixes the operators in one expression to check signs and precedence: x is -3 * 2 - (-1 /
    // 0.5) = -4.
    const Vec3 d = (a + b) * 2.0 - (-a) / 0.5;
    CHECK(d.x == doctest::Approx((1.0 - 4.0) * 2.0 + 2.0));
    CHECK((2.0 * a).z == 6.0);
}

TEST_CASE("Mat3 operators compose rotations") {
    const Mat3 r = Mat3::rot_z(0.4) * Mat3::rot_x(-1.1);
    // The transpose of a rotation is its inverse, so the product must be the identity.
    const Mat3 back = r.transpose() * r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Approx adds 1 to the magnitude it scales by, so the tolerance still works where the
            // expected value is 0.
            CHECK(back(i, j) == doctest::Approx(i == j ? 1.0 : 0.0).epsilon(1e-15));
        }
    }
    // The right factor acts first: the product must turn the z axis about x and then about z, as
    // the two separate steps below do.
    const Vec3 v = r * Vec3{0.0, 0.0, 1.0};
    const Vec3 w = Mat3::rot_z(0.4) * (Mat3::rot_x(-1.1) * Vec3{0.0, 0.0, 1.0});
    CHECK(v.x == doctest::Approx(w.x));
    CHECK(v.y == doctest::Approx(w.y));
    CHECK(v.z == doctest::Approx(w.z));
    CHECK(Mat3::rot_y(0.2).determinant() == doctest::Approx(1.0));
}

TEST_CASE("bulk loops reject outputs of the wrong length") {
    const std::vector<double> x{1.0, 2.0}, y{0.0, 1.0}, z{3.0, 4.0};
    // The caller sizes the outputs. Here a and b fit the two inputs and short_out is one element
    // short, so a missing length check would write past its end.
    std::vector<double> a(2), b(2), short_out(1);
    CHECK_THROWS_AS(normalize_vectors_bulk(x, y, z, a, b, short_out), std::invalid_argument);
    CHECK_THROWS_AS(dot_product_bulk(x, y, z, Vec3{1.0, 0.0, 0.0}, short_out),
                    std::invalid_argument);
    CHECK_THROWS_AS(normalize_longitude_bulk(x, short_out), std::invalid_argument);
    // A call with matching sizes still works after the refusals: the second element is 2 + 1 + 4 =
    // 7.
    dot_product_bulk(x, y, z, Vec3{1.0, 1.0, 1.0}, a);
    CHECK(a[1] == 7.0);
}

TEST_CASE("wrap_degrees_zero_at_full_turn keeps results inside [0, 360)") {
    // Adding 360 to so small a negative angle rounds to 360 itself, which the half-open range
    // excludes, so 0 is expected.
    CHECK(wrap_degrees_zero_at_full_turn(-1e-300) == 0.0);
    CHECK(wrap_degrees_zero_at_full_turn(360.0) == 0.0);
    CHECK(wrap_degrees_zero_at_full_turn(-90.0) == 270.0);
    CHECK(wrap_degrees_zero_at_full_turn(725.5) == 5.5);
    CHECK(std::isnan(wrap_degrees_zero_at_full_turn(std::numeric_limits<double>::quiet_NaN())));
}

// The reductions differ only in the rounding cases their names announce: a tiny negative
// angle, a full turn, and the boundaries of the signed ranges.
TEST_CASE("angle reductions keep their announced rounding cases") {
    const double tiny = -1e-300;
    // This reduction lets the rounded sum stand, so 360 is a possible result and callers can't
    // rely on [0, 360). The fmod variant below returns 0 for the same input.
    CHECK(floor_reduce_degrees(tiny) == 360.0);
    CHECK(floor_reduce_degrees(-90.0) == 270.0);
    CHECK(fmod_reduce_degrees(tiny) == 0.0);
    CHECK(fmod_reduce_degrees(-360.0) == 0.0);
    CHECK(fmod_reduce_degrees(-90.0) == 270.0);
    // Both half turns map to +180, so the range is (-180, 180]. The signed radian wraps further
    // down choose the other end, -pi.
    CHECK(fmod_wrap_degrees_signed(180.0) == 180.0);
    CHECK(fmod_wrap_degrees_signed(-180.0) == 180.0);
    // 540.5 - 360 = 180.5, just past the half turn, becomes -179.5.
    CHECK(fmod_wrap_degrees_signed(540.5) == -179.5);
    CHECK(std::isnan(fmod_wrap_degrees_signed(std::numeric_limits<double>::infinity())));
    CHECK(floor_reduce_radians(tiny) == kTwoPi);
    CHECK(wrap_radians_zero_at_full_turn(tiny) == 0.0);
    CHECK(wrap_radians_zero_at_full_turn(kTwoPi) == 0.0);
    CHECK(fmod_reduce_radians(-kPi) == kPi);
    // Unlike fmod_reduce_degrees, the radian version returns the full turn for a tiny negative
    // angle.
    CHECK(fmod_reduce_radians(tiny) == kTwoPi);
    CHECK(floor_wrap_radians_signed(kPi) == -kPi);
    CHECK(wrap_radians_signed(kPi) == -kPi);
    CHECK(wrap_radians_signed(-kPi) == -kPi);
    CHECK(wrap_radians_signed(3.0 * kPi / 2.0) == -kPi / 2.0);
}

TEST_CASE("epoch conversions between seconds past J2000 and Julian dates") {
    CHECK(seconds_past_j2000_to_jd(0.0) == kJ2000);
    // 43200 seconds is half a day, so the date falls 0.5 before 2451545.0.
    CHECK(seconds_past_j2000_to_jd(-43200.0) == 2451544.5);
    CHECK(jd_to_seconds_past_j2000(2451546.0) == kSecondsPerDay);
}

TEST_CASE("calendar round trip at the extremes of the 32-bit year") {
    // The day number is near -7.3e11, beyond a 32-bit integer, so the day arithmetic needs a wider
    // type. A double still holds the half day at midnight exactly.
    const CalendarDate lo = calendar_from_jd(julian_day(-2000000000, 3, 1));
    CHECK(lo.year == -2000000000);
    CHECK(lo.month == 3);
    CHECK(lo.day == 1);
    CHECK(lo.hour == 0.0);
    CHECK_THROWS_AS(calendar_from_jd(std::numeric_limits<double>::quiet_NaN()),
                    std::invalid_argument);
}
