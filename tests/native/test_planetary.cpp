// Light deflection of the planetary evaluator, which the host reaches only through the
// full apparent pass: one deflector against ERFA's eraLd, the skips, and the length kept.
#include <doctest/doctest.h>

#include <cmath>

#include "planetary/planetary_evaluator.hpp"

using namespace orrim::native;

namespace {

double angle_between(const Vec3& a, const Vec3& b) {
    return std::atan2(cross(a, b).norm(), dot(a, b));
}

} // namespace

TEST_CASE("Sun deflection of a grazing ray matches eraLd") {
    // Target 7e5 km off the Sun's centre as seen from the origin, beyond the Sun.
    const Vec3 g{570678724.3316417, -428009043.2487312, 143369681.08291042};
    const Deflector sun{{1.0e8, -0.75e8, 0.25e8}, 2.95325008};
    const Vec3 out = apply_light_deflection(g, &sun, 1);
    // erfa.ld(2.95325008 / (ERFA_SRS * au_km), p, q, e, em_au, 1e-8), normalised.
    const Vec3 expected{0.7843097973252405, -0.5882323479939303, 0.19708081234150548};
    CHECK(angle_between(out, expected) < 1e-13); // 2.5e-9 of the 8.36 arcsec bend
    CHECK(angle_between(out, g) * 206264.80624709636 == doctest::Approx(8.355992695354566));
    CHECK(out.norm() == doctest::Approx(g.norm()).epsilon(1e-15));
}

TEST_CASE("deflection skips a deflector at the observer or at the target") {
    const Vec3 g{3.0e8, 4.0e8, 1.0e8};
    const Deflector at_observer{{0.0, 0.0, 0.0}, 2.95325008};
    const Deflector at_target{g, 2.95325008};
    const Deflector both[2] = {at_observer, at_target};
    const Vec3 out = apply_light_deflection(g, both, 2);
    CHECK(out.x == g.x);
    CHECK(out.y == g.y);
    CHECK(out.z == g.z);
    const Vec3 tiny{1e-11, 0.0, 0.0};
    const Deflector sun{{1.0e8, 0.0, 0.0}, 2.95325008};
    CHECK(apply_light_deflection(tiny, &sun, 1).x == 1e-11);
}

TEST_CASE("a deflector exactly behind the observer bends nothing") {
    // e and q point the same way: e x q = 0.
    const Vec3 g{1.0e9, 0.0, 0.0};
    const Deflector sun{{-1.0e8, 0.0, 0.0}, 2.95325008};
    const Vec3 out = apply_light_deflection(g, &sun, 1);
    CHECK(out.x == g.x);
    CHECK(out.y == 0.0);
    CHECK(out.z == 0.0);
}
