#include <doctest/doctest.h>

#include "houses/extended_house_systems.hpp"
#include "houses/local_angles.hpp"
#include "lunar/lunar_points.hpp"
#include "math/constants.hpp"
#include "zodiac/ayanamsa.hpp"

#include <cmath>
#include <stdexcept>

using namespace orrim::native;

namespace {

double wrap180(double x) {
    return std::remainder(x, 360.0);
}

} // namespace

TEST_CASE("lunar mean elements: constant terms at J2000 and the node's rate") {
    const MeanLunarElements m = mean_lunar_elements(kJ2000);
    CHECK(m.node_deg == doctest::Approx(125.0445479).epsilon(1e-15));
    CHECK(m.perigee_deg == doctest::Approx(83.3532465).epsilon(1e-15));
    const MeanLunarElements c = mean_lunar_elements(kJ2000 + 36525.0);
    CHECK(c.node_deg - m.node_deg == doctest::Approx(-1934.1362891 + 0.0020754 + 1.0 / 467441.0 -
                                                      1.0 / 60616000.0));
}

TEST_CASE("lunar mean places: node on the ecliptic, apogee on the inclined mean orbit") {
    LunarPlace node;
    LunarPlace apogee;
    mean_lunar_places(kJ2000, 0.001, node, apogee);
    CHECK(node.lon_deg == doctest::Approx(125.0455479));
    CHECK(node.lat_deg == 0.0);
    CHECK(node.dist_km == kLunarMeanDistanceKm);
    CHECK(std::fabs(apogee.lat_deg) <= kLunarMeanInclinationDeg);
    CHECK(apogee.dist_km == doctest::Approx(kLunarMeanDistanceKm * (1.0 + kLunarMeanEccentricity)));
}

TEST_CASE("osculating places: circular-ish orbit in the ecliptic plane tilted about x") {
    // Orbit inclined 5 degrees about the x axis: ascending node at longitude 0.
    const double mu = kEarthMoonGmKm3PerDay2;
    const double r0 = 384400.0;
    const double i = 5.0 * kDegToRad;
    const double speed = std::sqrt(mu / r0) * 1.02; // a little fast: perigee here
    const Vec3 r{r0, 0.0, 0.0};
    const Vec3 v{0.0, speed * std::cos(i), speed * std::sin(i)};
    LunarPlace node;
    LunarPlace apogee;
    osculating_lunar_places(r, v, mu, node, apogee);
    CHECK(std::fabs(wrap180(node.lon_deg)) < 1e-12);
    CHECK(node.dist_km == doctest::Approx(r0));
    CHECK(std::fabs(wrap180(apogee.lon_deg - 180.0)) < 1e-9);
    CHECK(std::fabs(apogee.lat_deg) < 1e-9);
    CHECK_THROWS_WITH_AS(osculating_lunar_places(r, r, mu, node, apogee),
                         "lunar state must be finite with nonzero angular momentum",
                         std::invalid_argument);
}

TEST_CASE("extended houses: equal systems and the polar rule") {
    const double armc = 40.0;
    const double eps = 23.44;
    const double mc = mc_from_armc(armc, eps);
    const double asc = asc_from_armc(armc, eps, 50.0);
    const HouseCusps d = extended_house_cusps(armc, eps, 50.0, 'D', PolarRule::kRaise);
    CHECK(d[9] == doctest::Approx(mc));
    CHECK(wrap180(d[0] - mc - 90.0) == doctest::Approx(0.0).epsilon(1e-12));
    const HouseCusps v = extended_house_cusps(armc, eps, 50.0, 'V', PolarRule::kRaise);
    CHECK(wrap180(v[0] - asc + 15.0) == doctest::Approx(0.0).epsilon(1e-12));
    const HouseCusps x = extended_house_cusps(armc, eps, 50.0, 'X', PolarRule::kRaise);
    CHECK(x[9] == doctest::Approx(mc));
    CHECK(x[0] == doctest::Approx(east_point_from_armc(armc, eps)));
    CHECK(house_system_fails_at('T', eps, 67.0));
    CHECK_FALSE(house_system_fails_at('B', eps, 67.0));
    CHECK_THROWS_WITH_AS(extended_house_cusps(armc, eps, 70.0, 'P', PolarRule::kRaise),
                         "Placidus houses are undefined above the polar circle (latitude 70, "
                         "obliquity 23.44): some cusp degrees never rise or set",
                         std::domain_error);
    const HouseCusps o = extended_house_cusps(armc, eps, 70.0, 'O', PolarRule::kRaise);
    CHECK(extended_house_cusps(armc, eps, 70.0, 'T', PolarRule::kPorphyry) == o);
    CHECK_THROWS_WITH_AS(extended_house_cusps(armc, eps, 50.0, 'Z', PolarRule::kRaise),
                         "Unsupported native house system: Z", std::invalid_argument);
    // The Sunshine systems read the Sun's declination; the Gauquelin sectors have 36
    // cusps of their own (gauquelin_sector_cusps).
    CHECK_THROWS_WITH_AS(extended_house_cusps(armc, eps, 50.0, 'I', PolarRule::kRaise),
                         "Sunshine houses need the Sun's declination", std::invalid_argument);
    CHECK_THROWS_WITH_AS(extended_house_cusps(armc, eps, 50.0, 'G', PolarRule::kRaise),
                         "Unsupported native house system: G", std::invalid_argument);
    CHECK(house_system_fails_at('G', eps, 67.0));
}

TEST_CASE("ayanamsa: value at the epoch, p_A growth, errors") {
    CHECK(ayanamsa(2435553.5, 2435553.5, 23.25, false) == 23.25);
    CHECK(general_precession_longitude(kJ2000) == 0.0);
    CHECK(ayanamsa(kJ2000 + 36525.0, kJ2000, 24.0, false) ==
          doctest::Approx(24.0 + (5028.796195 + 1.1054348 + 0.00007964 - 0.000023857 - 0.0000000383) /
                                     3600.0));
    CHECK_THROWS_WITH_AS(ayanamsa(NAN, kJ2000, 24.0, false), "ayanamsa time must be finite",
                         std::invalid_argument);
}
