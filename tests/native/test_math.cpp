// Core operations that the host surface does not reach directly: the Vec3/Mat3 operators,
// the bulk loops' own size checks on caller-provided outputs, and the longitude wrap.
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
    const Vec3 a{1.0, 2.0, 3.0};
    const Vec3 b{-4.0, 0.5, 2.0};
    CHECK(dot(a, b) == -4.0 + 1.0 + 6.0);
    const Vec3 c = cross(a, b);
    CHECK(c.x == 2.0 * 2.0 - 3.0 * 0.5);
    CHECK(c.y == 3.0 * -4.0 - 1.0 * 2.0);
    CHECK(c.z == 1.0 * 0.5 - 2.0 * -4.0);
    CHECK(dot(c, a) == 0.0);
    const Vec3 d = (a + b) * 2.0 - (-a) / 0.5;
    CHECK(d.x == doctest::Approx((1.0 - 4.0) * 2.0 + 2.0));
    CHECK((2.0 * a).z == 6.0);
}

TEST_CASE("Mat3 operators compose rotations") {
    const Mat3 r = Mat3::rot_z(0.4) * Mat3::rot_x(-1.1);
    const Mat3 back = r.transpose() * r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            CHECK(back(i, j) == doctest::Approx(i == j ? 1.0 : 0.0).epsilon(1e-15));
        }
    }
    const Vec3 v = r * Vec3{0.0, 0.0, 1.0};
    const Vec3 w = Mat3::rot_z(0.4) * (Mat3::rot_x(-1.1) * Vec3{0.0, 0.0, 1.0});
    CHECK(v.x == doctest::Approx(w.x));
    CHECK(v.y == doctest::Approx(w.y));
    CHECK(v.z == doctest::Approx(w.z));
    CHECK(Mat3::rot_y(0.2).determinant() == doctest::Approx(1.0));
}

TEST_CASE("bulk loops reject outputs of the wrong length") {
    const std::vector<double> x{1.0, 2.0}, y{0.0, 1.0}, z{3.0, 4.0};
    std::vector<double> a(2), b(2), short_out(1);
    CHECK_THROWS_AS(normalize_vectors_bulk(x, y, z, a, b, short_out), std::invalid_argument);
    CHECK_THROWS_AS(dot_product_bulk(x, y, z, Vec3{1.0, 0.0, 0.0}, short_out),
                    std::invalid_argument);
    CHECK_THROWS_AS(normalize_longitude_bulk(x, short_out), std::invalid_argument);
    dot_product_bulk(x, y, z, Vec3{1.0, 1.0, 1.0}, a);
    CHECK(a[1] == 7.0);
}

TEST_CASE("wrap_degrees_zero_at_full_turn keeps results inside [0, 360)") {
    CHECK(wrap_degrees_zero_at_full_turn(-1e-300) == 0.0);
    CHECK(wrap_degrees_zero_at_full_turn(360.0) == 0.0);
    CHECK(wrap_degrees_zero_at_full_turn(-90.0) == 270.0);
    CHECK(wrap_degrees_zero_at_full_turn(725.5) == 5.5);
    CHECK(std::isnan(wrap_degrees_zero_at_full_turn(std::numeric_limits<double>::quiet_NaN())));
}

TEST_CASE("calendar round trip at the extremes of the 32-bit year") {
    const CalendarDate lo = calendar_from_jd(julian_day(-2000000000, 3, 1));
    CHECK(lo.year == -2000000000);
    CHECK(lo.month == 3);
    CHECK(lo.day == 1);
    CHECK(lo.hour == 0.0);
    CHECK_THROWS_AS(calendar_from_jd(std::numeric_limits<double>::quiet_NaN()),
                    std::invalid_argument);
}
