/*
 * Checks the small angle helpers behind house cusps on plain degree values: picking one of two
 * opposite longitudes, folding a separation, and taking an inverse sine that forgives rounding.
 * The cases sit on both sides of each switch-over, so shifting a tolerance or reversing a tie
 * fails here.
 */
#include <doctest/doctest.h>

#include "houses/house_systems.hpp"
#include "houses/local_angles.hpp"
#include "houses/primary_directions.hpp"

#include <cmath>
#include <stdexcept>

using namespace orrim::native;

TEST_CASE("cusp side: altitude decides off the horizon") {
    // The flag names the expected sign of the altitude: true with a positive or false with a
    // negative altitude keeps the first longitude. The bracket has no say, since 40 is returned
    // below although it lies outside 90..180.
    CHECK(resolve_cusp_side(40.0, 220.0, 0.5, true, 0.0, 90.0) == 40.0);
    CHECK(resolve_cusp_side(40.0, 220.0, -0.5, true, 0.0, 90.0) == 220.0);
    CHECK(resolve_cusp_side(40.0, 220.0, -0.5, false, 90.0, 180.0) == 40.0);
    CHECK(resolve_cusp_side(40.0, 220.0, 0.5, false, 90.0, 180.0) == 220.0);
    // Just beyond the horizon tolerance the altitude still decides.
    CHECK(resolve_cusp_side(40.0, 220.0, 2e-12, true, 0.0, 90.0) == 40.0);
}

TEST_CASE("cusp side: on the horizon the bracket decides") {
    // lambda1 inside the bracket.
    CHECK(resolve_cusp_side(45.0, 225.0, 0.0, true, 0.0, 90.0) == 45.0);
    // 1e-13 counts as on the horizon. By sign alone, false with a positive altitude would give
    // 225.
    CHECK(resolve_cusp_side(45.0, 225.0, 1e-13, false, 0.0, 90.0) == 45.0);
    // Its opposite inside the bracket, across the 360 seam.
    CHECK(resolve_cusp_side(170.0, 350.0, 0.0, true, 330.0, 20.0) == doctest::Approx(350.0));
    // Neither strictly inside an empty bracket: the one nearer the middle, a tie keeping
    // lambda1.
    CHECK(resolve_cusp_side(20.0, 200.0, 0.0, true, 10.0, 10.0) == 20.0);
    // From the middle at 10, 200 is 170 away and 20 only 10 away, so the second longitude wins.
    CHECK(resolve_cusp_side(200.0, 20.0, 0.0, true, 10.0, 10.0) == doctest::Approx(20.0));
    // Both candidates are 90 from the middle.
    CHECK(resolve_cusp_side(100.0, 280.0, 0.0, true, 10.0, 10.0) == 100.0);
}

TEST_CASE("arc distance folds into [0, 180]") {
    // The raw difference of 340 exceeds a half turn, so it folds to 360 - 340 = 20.
    CHECK(arc_distance(10.0, 350.0) == doctest::Approx(20.0));
    CHECK(arc_distance(350.0, 10.0) == doctest::Approx(20.0));
    CHECK(arc_distance(0.0, 180.0) == 180.0);
    CHECK(arc_distance(-720.0, 0.0) == 0.0);
}

TEST_CASE("spherical inverse sine: tolerance and failures") {
    CHECK(spherical_asin_degrees(0.5, "x") == doctest::Approx(30.0));
    // An excess of 5e-13 is taken as rounding and gives exactly 90, while the 2e-12 excess in the
    // table below is refused.
    CHECK(spherical_asin_degrees(1.0000000000005, "x") == 90.0);
    CHECK(spherical_asin_degrees(-1.0000000000005, "x") == -90.0);
    struct Case {
        double s;
        const char* message;
        bool domain;
    };
    // Non-finite input and a finite sine beyond the tolerance raise different exception types,
    // neither derived from the other, so a caller can tell them apart.
    const Case cases[] = {
        {std::nan(""), "Campanus-Regiomontanus pole requires a finite spherical argument", false},
        {INFINITY, "Campanus-Regiomontanus pole requires a finite spherical argument", false},
        {1.000000000002, "Campanus-Regiomontanus pole has no real spherical solution", true},
        {-1.5, "Campanus-Regiomontanus pole has no real spherical solution", true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.s);
        if (c.domain) {
            CHECK_THROWS_WITH_AS(spherical_asin_degrees(c.s, "Campanus-Regiomontanus pole"),
                                 c.message, std::domain_error);
        } else {
            CHECK_THROWS_WITH_AS(spherical_asin_degrees(c.s, "Campanus-Regiomontanus pole"),
                                 c.message, std::invalid_argument);
        }
    }
    // The caller's label opens the message.
    CHECK_THROWS_WITH_AS(spherical_asin_degrees(std::nan(""), "Oblique ascension under pole"),
                         "Oblique ascension under pole requires a finite spherical argument",
                         std::invalid_argument);
}
