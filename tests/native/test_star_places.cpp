/*
 * Checks the positions, daily motions and conjunctions that StarPlaces computes for a whole
 * catalogue at once. Constant evaluators stand in for the Earth, Sun, Jupiter and Saturn, so that
 * parallax, aberration and light deflection can be switched off or made large one by one. Simple
 * cases compare with closed formulas, while the later ones rebuild a place from the general
 * single-star operations and demand identical bits. The nutation tables are state shared by the
 * whole process, so each case registers its own series before it asks for a frame or a place.
 */
#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <algorithm>
#include <random>
#include <string>

#include "evaluators/site_evaluators.hpp"
#include "math/constants.hpp"
#include "planetary/planetary_evaluator.hpp"
#include "planetary/star_places.hpp"
#include "time/aberration.hpp"
#include "time/frame_of_date.hpp"
#include "time/nutation.hpp"

using namespace orrim::native;

namespace {

// A body at a fixed barycentric position with a fixed velocity (km, km/day).
class Fixed final : public IEvaluator {
  public:
    Fixed(Vec3 p, Vec3 v) : p_(p), v_(v) {}
    // The epoch is ignored: a body with a velocity reports it but stays where it is. A moving
    // Earth therefore causes aberration without any change of parallax between epochs.
    StateVector evaluate(double) override { return {p_.x, p_.y, p_.z, v_.x, v_.y, v_.z}; }

  private:
    Vec3 p_;
    Vec3 v_;
};

// One nutation row on the lunar node, so that the frame of date has a nutation.
void register_node_series() {
    NutationTerm psi;
    psi.sin_coefficient = -17206424.18;
    psi.cos_coefficient = 3338.6;
    psi.multipliers[4] = 1;
    psi.argument_count = 5;
    // Copying psi keeps both rows on the same argument; just the two coefficients are replaced.
    NutationTerm eps = psi;
    eps.sin_coefficient = 1537.7;
    eps.cos_coefficient = 9205233.1;
    set_nutation_2000a_tables({psi}, {eps}, 1, 1);
}

// Deflectors far behind the observer: their bending is below 1e-20 rad.
EvaluatorPtr far_away() {
    return std::make_shared<Fixed>(Vec3{-1e25, 0.0, 0.0}, Vec3{});
}

// Puts the Earth at the origin, so the direction to a star has no parallax shift and the velocity
// alone decides the aberration. The rate step is one hour, in days.
StarPlaces places_from(const std::vector<StarAstrometry>& stars, Vec3 earth_velocity) {
    return StarPlaces(stars, std::make_shared<Fixed>(Vec3{}, earth_velocity), far_away(),
                      far_away(), far_away(), 1.0 / 24.0);
}

// Great-circle angle between two ecliptic places, arcseconds.
double separation_arcsec(const StarPlace& a, const StarPlace& b) {
    const double l1 = a.lon_deg * kDegToRad;
    const double b1 = a.lat_deg * kDegToRad;
    const double l2 = b.lon_deg * kDegToRad;
    const double b2 = b.lat_deg * kDegToRad;
    const Vec3 u{std::cos(b1) * std::cos(l1), std::cos(b1) * std::sin(l1), std::sin(b1)};
    const Vec3 v{std::cos(b2) * std::cos(l2), std::cos(b2) * std::sin(l2), std::sin(b2)};
    // The atan2 form keeps its digits for tiny angles. At 1 milliarcsecond, 4.8e-9 rad, the cosine
    // differs from 1 by 1.2e-17, which a double cannot hold, so an arccosine would return 0.
    return std::atan2(cross(u, v).norm(), dot(u, v)) * kArcsecPerRad;
}

} // namespace

TEST_CASE("a star at rest seen from a resting Earth lies where the frame of date turns it") {
    register_node_series();
    const double ra = 30.0 * kDegToRad;
    const double dec = 10.0 * kDegToRad;
    const StarPlaces sp = places_from({{30.0, 10.0, 0.0, 0.0, 100.0, 0.0}}, Vec3{});
    const double jd = 2460000.5;
    StarPlace p;
    sp.places_without_speed(jd, jd, &p);
    const FrameOfDate f = frame_of_date(jd);
    const Vec3 r = f.rotation * Vec3{std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra),
                                     std::sin(dec)};
    const double e = f.true_obliquity_deg * kDegToRad;
    // Turns the equatorial vector about the x axis by the true obliquity, which gives ecliptic
    // axes of date.
    const double y = std::cos(e) * r.y + std::sin(e) * r.z;
    const double z = std::cos(e) * r.z - std::sin(e) * r.y;
    // No wrap is needed: this star lies near longitude 32 degrees, where atan2 is already
    // positive.
    CHECK(p.lon_deg == doctest::Approx(std::atan2(y, r.x) * kRadToDeg).epsilon(1e-14));
    CHECK(p.lat_deg == doctest::Approx(std::asin(z) * kRadToDeg).epsilon(1e-13));
    // A parallax of 100 mas is 0.1 arcsecond, so the distance is 206264.8 / 0.1, about 2.06
    // million au, or 3.09e14 km.
    CHECK(p.dist_km == doctest::Approx(10.0 * kArcsecPerRad * kAuKm).epsilon(1e-12));
    CHECK(p.speed_deg_per_day == 0.0);
}

TEST_CASE("proper motion, aberration and the daily motion") {
    register_node_series();
    const double jd = 2451545.0;
    SUBCASE("a proper motion of 1000 mas a year moves the star 1 arcsec in a Julian year") {
        // The motion is in declination, so no factor cos(dec) enters and the arc on the sky is the
        // full 1000 mas.
        const StarPlaces sp = places_from({{100.0, -20.0, 0.0, 1000.0, 50.0, 0.0}}, Vec3{});
        StarPlace a;
        StarPlace b;
        sp.places_without_speed(jd, jd, &a);
        sp.places_without_speed(jd, jd + 365.25, &b); // same frame, a year of motion
        CHECK(separation_arcsec(a, b) == doctest::Approx(1.0).epsilon(1e-9));
    }
    SUBCASE("30 km/s across the line of sight turns the star by v/c") {
        // The factor 86400 turns km/s into the km/day that the evaluators use: 30 km/s is 2592000
        // km/day. The star lies on the x axis, so a velocity along y is square to the line of
        // sight; the turn is about 20.64 arcseconds.
        const Vec3 v{0.0, 30.0 * 86400.0, 0.0};
        const StarPlaces at_rest = places_from({{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}}, Vec3{});
        const StarPlaces moving = places_from({{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}}, v);
        StarPlace a;
        StarPlace b;
        at_rest.places_without_speed(jd, jd, &a);
        moving.places_without_speed(jd, jd, &b);
        // Relativistic aberration at 90 degrees: sin(theta) = v / c.
        CHECK(separation_arcsec(a, b) ==
              doctest::Approx(std::asin(30.0 / 299792.458) * kArcsecPerRad).epsilon(1e-9));
    }
    SUBCASE("the daily motion is the central difference of the longitudes") {
        const StarPlaces sp = places_from({{250.0, -5.0, -300.0, 80.0, 20.0, 10.0}}, Vec3{});
        StarPlace p;
        sp.places(jd, jd, &p);
        // Must equal the rate step that places_from passes, or the two sides would be different
        // central differences.
        const double h = 1.0 / 24.0;
        StarPlace m;
        StarPlace q;
        sp.places_without_speed(jd - h, jd - h, &m);
        sp.places_without_speed(jd + h, jd + h, &q);
        // The longitudes are subtracted without a wrap, which holds because this star stays far
        // from 0 degrees.
        CHECK(p.speed_deg_per_day == doctest::Approx((q.lon_deg - m.lon_deg) / (2.0 * h)));
        // Guards the scale of the result: a spurious full turn between the two sides would give
        // 360 / (1/12) = 4320 degrees per day.
        CHECK(std::fabs(p.speed_deg_per_day) < 1e-3);
    }
}

TEST_CASE("star places reject absent evaluators, bad steps, bad catalogue values and epochs") {
    register_node_series();
    // A valid evaluator for the slots that are not under test, so that each constructor call has
    // one thing wrong with it.
    const EvaluatorPtr e = far_away();
    CHECK_THROWS_WITH_AS(StarPlaces({}, nullptr, e, e, e, 1.0),
                         "star places require the earth, sun, jupiter and saturn evaluators",
                         std::invalid_argument);
    CHECK_THROWS_WITH_AS(StarPlaces({}, e, e, e, e, 0.0),
                         "star places: rate_step_days must be finite and positive",
                         std::invalid_argument);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The bad value is in the second star and the message says star 1, so stars are counted from
    // 0.
    CHECK_THROWS_WITH_AS(StarPlaces({{0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, nan, 0}}, e, e, e, e, 1.0),
                         "star 1: parallax_mas must be finite", std::invalid_argument);
    const StarPlaces sp = places_from({{0.0, 0.0, 0.0, 0.0, 1.0, 0.0}}, Vec3{});
    StarPlace p;
    CHECK_THROWS_WITH_AS(sp.places(nan, 2451545.0, &p), "star places epoch must be finite",
                         std::invalid_argument);
}

TEST_CASE("frames for a central difference: now exact, the sides within the nutation's curvature") {
    register_node_series();
    // J2000, then roughly 400 years before it and 500 years after it.
    for (double jd : {2451545.0, 2305447.5, 2634166.5}) {
        const double h = 1.0 / 24.0;
        FrameOfDate now;
        FrameOfDate minus;
        FrameOfDate plus;
        frames_of_date_for_rate(jd, h, now, minus, plus);
        const FrameOfDate exact = frame_of_date(jd);
        const FrameOfDate exact_minus = frame_of_date(jd - h);
        const FrameOfDate exact_plus = frame_of_date(jd + h);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // The middle frame must be the very one frame_of_date gives, so equality is exact;
                // the side frames are approximations and get a tolerance.
                CHECK(now.rotation(i, j) == exact.rotation(i, j));
                // 4e-5" of curvature is 2e-10 rad.
                CHECK(std::abs(minus.rotation(i, j) - exact_minus.rotation(i, j)) < 5e-10);
                CHECK(std::abs(plus.rotation(i, j) - exact_plus.rotation(i, j)) < 5e-10);
            }
        }
        CHECK(now.true_obliquity_deg == exact.true_obliquity_deg);
        // This limit is in degrees, about 1.7e-12 rad, and so far tighter than the one on the
        // matrix elements.
        CHECK(std::abs(minus.true_obliquity_deg - exact_minus.true_obliquity_deg) < 1e-10);
    }
}

namespace {

// The apparent place of one star as the method reads, step by step, with the general
// operations: FixedStarEvaluator, apply_light_deflection, apply_aberration_velocity.
StarPlace composed_place(const StarAstrometry& a, const Vec3& earth, const Vec3& velocity,
                         const Deflector* deflectors, double jd) {
    FixedStarEvaluator star(a.ra_deg, a.dec_deg, a.pm_ra_mas, a.pm_dec_mas, a.parallax_mas,
                            a.rv_km_s);
    const StateVector e0 = star.evaluate(jd);
    const Vec3 s0{e0[0], e0[1], e0[2]};
    const double d0 = s0.norm();
    // Light-time difference in days between the barycentre and the Earth, from the Earth's
    // position projected on the star's direction. An Earth 1.5e8 km towards the star gives 1.5e8 /
    // 2.59e10, about 0.0058 day. The test on d0 avoids 0 / 0 for a star at the barycentre.
    const double dt = d0 > 0.0 ? dot(s0, earth) / (d0 * kLightKmPerDay) : 0.0;
    const StateVector e1 = star.evaluate(jd + dt);
    // The order matters: subtracting the Earth gives the geometric direction, the deflectors bend
    // it, and the observer's velocity then acts on the bent ray. The pointer must lead to three
    // deflectors whose positions are relative to the Earth.
    Vec3 g = apply_light_deflection(Vec3{e1[0], e1[1], e1[2]} - earth, deflectors, 3);
    g = apply_aberration_velocity(g, velocity);
    // The frame belongs to jd itself; the light-time shift applies to the star's motion alone.
    const FrameOfDate frame = frame_of_date(jd);
    const Vec3 r = frame.rotation * g;
    const double eps = frame.true_obliquity_deg * kDegToRad;
    const double c = std::cos(eps);
    const double s = std::sin(eps);
    const Vec3 v{r.x, c * r.y + s * r.z, c * r.z - s * r.y};
    StarPlace p;
    p.lon_deg = wrap_degrees_zero_at_full_turn(std::atan2(v.y, v.x) * kRadToDeg);
    p.dist_km = v.norm();
    // Rounding can push the ratio just past 1, where asin returns NaN, hence the clamp. It does
    // not help at distance 0, where 0 / 0 is NaN already, so a star at the Earth must not be sent
    // through this function.
    p.lat_deg = std::asin(std::clamp(v.z / p.dist_km, -1.0, 1.0)) * kRadToDeg;
    return p;
}

} // namespace

TEST_CASE("star places equal FixedStarEvaluator, light deflection and aberration bit for bit") {
    register_node_series();
    // The fixed seed repeats the same stars from run to run. The draws stand in braced lists,
    // which are evaluated left to right, so each draw lands in a definite field.
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<StarAstrometry> stars;
    // An odd count: the last star is taken alone, the others two at a time.
    for (int i = 0; i < 61; ++i) {
        // Every fifth star without parallax (put at FixedStarEvaluator's far distance).
        stars.push_back({360.0 * u(rng), 180.0 * u(rng) - 90.0, 2000.0 * u(rng) - 1000.0,
                         2000.0 * u(rng) - 1000.0, i % 5 == 0 ? 0.0 : 800.0 * u(rng) + 0.1,
                         200.0 * u(rng) - 100.0});
    }
    // In km, about 0.98 au from the origin; the velocity below is in km/day and comes to about 30
    // km/s.
    const Vec3 earth{-2.6e7, 1.33e8, 5.8e7};
    const Vec3 velocity{-2.58e6, -4.3e5, -1.9e5};
    // The Sun a little off the line of sight of star 1, so that its bending is large;
    // Jupiter and Saturn in other directions.
    const StarAstrometry& a1 = stars[1];
    // Unit vector towards star 1, ignoring its parallax.
    const Vec3 towards1{std::cos(a1.dec_deg * kDegToRad) * std::cos(a1.ra_deg * kDegToRad),
                        std::cos(a1.dec_deg * kDegToRad) * std::sin(a1.ra_deg * kDegToRad),
                        std::sin(a1.dec_deg * kDegToRad)};
    // 1.5e8 km from the Earth on the line to star 1, then 9e5 km along z: at most 0.006 rad, about
    // a third of a degree, off the star.
    const Vec3 sun = earth + 1.5e8 * towards1 + Vec3{0.0, 0.0, 9.0e5};
    const Vec3 jupiter{7.4e8, 1.0e8, -3.0e7};
    const Vec3 saturn{-1.3e9, 4.0e8, 2.2e8};
    auto fixed = [](const Vec3& p, const Vec3& v) { return std::make_shared<Fixed>(p, v); };
    const StarPlaces sp(stars, fixed(earth, velocity), fixed(sun, Vec3{}),
                        fixed(jupiter, Vec3{}), fixed(saturn, Vec3{}), 1.0 / 24.0);
    // Positions are relative to the Earth, in the order Sun, Jupiter, Saturn that the constructor
    // takes. The masses' lengths must match those StarPlaces applies, or the exact comparisons
    // below fail.
    const Deflector deflectors[3] = {{sun - earth, 2.95325008},
                                     {jupiter - earth, 0.00282},
                                     {saturn - earth, 0.000844292}};
    for (double jd : {2451545.0, 2305447.5, 2634166.5, 2460676.25}) {
        std::vector<StarPlace> got(stars.size());
        sp.places_without_speed(jd, jd, got.data());
        for (std::size_t i = 0; i < stars.size(); ++i) {
            const StarPlace want = composed_place(stars[i], earth, velocity, deflectors, jd);
            CAPTURE(i);
            // Equality is exact on purpose. Regrouping a sum in either path, though equal on
            // paper, can change the last bit and fail here.
            CHECK(got[i].lon_deg == want.lon_deg);
            CHECK(got[i].lat_deg == want.lat_deg);
            CHECK(got[i].dist_km == want.dist_km);
        }
    }
    // The Sun bends star 1 by well over a milliarcsecond: the deflection was applied.
    const StarPlaces unbent(stars, fixed(earth, velocity), far_away(), far_away(), far_away(),
                            1.0 / 24.0);
    // Both arrays receive one place per star, so their size must follow the count of the catalogue
    // loop above.
    StarPlace bent_place[61];
    StarPlace straight[61];
    sp.places_without_speed(2451545.0, 2451545.0, bent_place);
    unbent.places_without_speed(2451545.0, 2451545.0, straight);
    CHECK(separation_arcsec(bent_place[1], straight[1]) > 1e-3);
}

TEST_CASE("a star at the Earth: its pair partner is placed as alone, it at distance 0") {
    register_node_series();
    // Star 0 at rest, and the Earth exactly where it is: the direction has no length.
    const std::vector<StarAstrometry> stars = {{30.0, 10.0, 0.0, 0.0, 100.0, 0.0},
                                               {200.0, -40.0, 50.0, 20.0, 300.0, 5.0},
                                               {80.0, 5.0, -20.0, 0.0, 10.0, 0.0}};
    // With no proper motion and no radial velocity the position is the same at all epochs, so the
    // light-time shift cannot move the star away from the Earth placed on it.
    FixedStarEvaluator at(30.0, 10.0, 0.0, 0.0, 100.0, 0.0);
    const StateVector e = at.evaluate(2451545.0);
    const Vec3 earth{e[0], e[1], e[2]};
    const Vec3 velocity{1.0e6, -2.0e6, 3.0e5};
    const Vec3 sun{1.0e5, 2.0e5, 3.0e4};
    const StarPlaces sp(stars, std::make_shared<Fixed>(earth, velocity),
                        std::make_shared<Fixed>(sun, Vec3{}), far_away(), far_away(),
                        1.0 / 24.0);
    StarPlace got[3];
    sp.places_without_speed(2451545.0, 2451545.0, got);
    // Longitude and latitude must be plain zeros here, not the NaN that dividing by a zero
    // distance would give.
    CHECK(got[0].dist_km == 0.0);
    CHECK(got[0].lon_deg == 0.0);
    CHECK(got[0].lat_deg == 0.0);
    const Deflector deflectors[3] = {{sun - earth, 2.95325008},
                                     {Vec3{-1e25, 0.0, 0.0} - earth, 0.00282},
                                     {Vec3{-1e25, 0.0, 0.0} - earth, 0.000844292}};
    // Star 1 shares a pair with the degenerate star 0 and star 2 is left over alone; neither may
    // be disturbed by it.
    for (int i : {1, 2}) {
        const StarPlace want = composed_place(stars[i], earth, velocity, deflectors, 2451545.0);
        CHECK(got[i].lon_deg == want.lon_deg);
        CHECK(got[i].lat_deg == want.lat_deg);
        CHECK(got[i].dist_km == want.dist_km);
    }
}

TEST_CASE("a deflector at the Earth and a resting Earth leave the direction as it is") {
    register_node_series();
    const std::vector<StarAstrometry> stars = {{30.0, 10.0, 5.0, -3.0, 100.0, 12.0}};
    const Vec3 earth{1.0e8, 2.0e7, 0.0};
    // One object serves as Earth and as all three deflectors, so their positions relative to the
    // observer are exactly zero, and the zero velocity leaves no aberration.
    const EvaluatorPtr at_earth = std::make_shared<Fixed>(earth, Vec3{});
    const StarPlaces sp(stars, at_earth, at_earth, at_earth, at_earth, 1.0 / 24.0);
    const Deflector deflectors[3] = {{Vec3{}, 2.95325008}, {Vec3{}, 0.00282},
                                     {Vec3{}, 0.000844292}};
    StarPlace got;
    sp.places_without_speed(2451545.0, 2451545.0, &got);
    const StarPlace want = composed_place(stars[0], earth, Vec3{}, deflectors, 2451545.0);
    CHECK(got.lon_deg == want.lon_deg);
    CHECK(got.lat_deg == want.lat_deg);
}

TEST_CASE("conjunctions of points with stars: wrap, orb, order and errors") {
    register_node_series();
    // Three stars at rest on the ecliptic's side of the sky, seen from a resting Earth.
    const std::vector<StarAstrometry> stars = {{0.5, 0.0, 0.0, 0.0, 100.0, 0.0},
                                               {120.0, 20.0, 0.0, 0.0, 100.0, 0.0},
                                               {359.0, -1.0, 0.0, 0.0, 100.0, 0.0}};
    const StarPlaces sp = places_from(stars, Vec3{});
    const double jd = 2451545.0;
    StarPlace place[3];
    // The points below are laid out from these computed places, not from catalogue coordinates, so
    // their offsets from the stars are known.
    sp.places_without_speed(jd, jd, place);
    std::vector<StarPlaces::Sighting> scratch(3);
    std::vector<StarPlaces::Conjunction> hits;
    // Point 0 just past 360 from star 2, point 1 0.3 below star 0 across 0, point 2 at
    // star 1's longitude but 5 degrees off in latitude.
    const double lon[3] = {std::fmod(place[2].lon_deg + 0.7, 360.0),
                           std::fmod(place[0].lon_deg - 0.3 + 360.0, 360.0), place[1].lon_deg};
    // Points 0 and 1 share their star's latitude, so they are near it by longitude and by
    // separation alike; point 2 is near by longitude alone.
    const double lat[3] = {place[2].lat_deg, place[0].lat_deg, place[1].lat_deg + 5.0};
    // The flag true measures the orb in longitude, false as the angle on the sky. Stars 0 and 2
    // lie near longitudes 0.5 and 358.7, which leaves point 0 about 1.07 degrees from star 0, just
    // outside the orb; an offset of 0.8 instead of 0.7 would add a fourth hit.
    sp.conjunctions(jd, jd, lon, lat, 3, 1.0, true, scratch.data(), hits);
    REQUIRE(hits.size() == 3);
    // Closest first: point 2 (0), point 1 (-0.3), point 0 (+0.7).
    CHECK(hits[0].point == 2);
    CHECK(hits[0].star == 1);
    // Exactly zero, because the point's longitude is the same double that the star's place has at
    // this epoch.
    CHECK(hits[0].delta_lon_deg == 0.0);
    // At equal longitude the separation is just the difference in latitude.
    CHECK(hits[0].separation_deg == doctest::Approx(5.0).epsilon(1e-12));
    // Hits are ordered by the size of the offset, not its sign: a signed order would put -0.3
    // before 0.
    CHECK(hits[1].point == 1);
    CHECK(hits[1].star == 0);
    // The sign is that of point minus star, so a point short of the star is negative.
    CHECK(hits[1].delta_lon_deg == doctest::Approx(-0.3).epsilon(1e-9));
    CHECK(hits[2].point == 0);
    CHECK(hits[2].star == 2);
    CHECK(hits[2].delta_lon_deg == doctest::Approx(0.7).epsilon(1e-9));
    CHECK(hits[2].star_lon_deg == place[2].lon_deg);
    // By separation point 2 is out.
    sp.conjunctions(jd, jd, lon, lat, 3, 1.0, false, scratch.data(), hits);
    // The vector still held three hits before this call, so conjunctions replaces its contents
    // instead of appending.
    REQUIRE(hits.size() == 2);
    CHECK(hits[0].point == 1);
    CHECK(hits[1].point == 0);
    // Orb 0 keeps the exact one; orb 180 every pair.
    sp.conjunctions(jd, jd, lon, lat, 3, 0.0, true, scratch.data(), hits);
    // The limit is inclusive: an offset of 0 passes an orb of 0.
    REQUIRE(hits.size() == 1);
    CHECK(hits[0].point == 2);
    sp.conjunctions(jd, jd, lon, lat, 3, 180.0, false, scratch.data(), hits);
    // Three points times three stars, as no two directions are more than 180 degrees apart.
    CHECK(hits.size() == 9);
    // A point exactly opposite a star is at +180, never -180.
    const double opposite[1] = {std::fmod(place[1].lon_deg + 180.0, 360.0)};
    const double zero[1] = {0.0};
    sp.conjunctions(jd, jd, opposite, zero, 1, 180.0, true, scratch.data(), hits);
    for (const StarPlaces::Conjunction& h : hits) {
        CHECK(h.delta_lon_deg > -180.0);
        CHECK(h.delta_lon_deg <= 180.0);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN fails every ordered comparison, so it has to be refused as well as values outside the
    // range; the ends 0 and 180 were accepted above.
    for (double orb : {-0.5, 180.5, nan}) {
        CHECK_THROWS_WITH_AS(sp.conjunctions(jd, jd, lon, lat, 3, orb, true, scratch.data(), hits),
                             "orb must be within [0, 180] degrees", std::invalid_argument);
    }
    // The bad latitude is at index 1, the number the message must name.
    const double bad_lat[3] = {0.0, nan, 0.0};
    CHECK_THROWS_WITH_AS(sp.conjunctions(jd, jd, lon, bad_lat, 3, 1.0, true, scratch.data(), hits),
                         "point 1: lon and lat must be finite", std::invalid_argument);
}
