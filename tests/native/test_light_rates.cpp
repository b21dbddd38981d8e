// Deflection and aberration with rates, one target and four in vector lanes: the lanes
// give the one-target values bit for bit on every branch (no deflector, a body skipping
// itself, a deflector at the observer or at the target, a target behind the Sun, a
// vanishing vector, a still observer), and the values are those of the plain corrections.
#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "planetary/light_rates.hpp"

using namespace orrim::native;

namespace {

LightRateTerms terms_at(const Vec3& earth_velocity) {
    const Vec3 sun{-2.6e7, 1.33e8, 5.77e7};
    const Vec3 jupiter{6.1e8, 3.9e8, 1.5e8};
    const Vec3 saturn{1.2e9, -7.9e8, -3.8e8};
    LightRateTerms t;
    t.deflectors = {prepare_deflector(sun, 2.95325008), prepare_deflector(jupiter, 0.00282),
                    prepare_deflector(saturn, 0.000844292)};
    t.motions = {deflector_motion(t.deflectors[0], {-2.5e6, -4.2e5, -1.8e5}),
                 deflector_motion(t.deflectors[1], {-1.1e6, 1.6e6, 7.1e5}),
                 deflector_motion(t.deflectors[2], {5.0e5, 2.4e6, 1.0e6})};
    t.aberration = prepare_aberration(earth_velocity);
    t.acceleration = {4.5e2, -2.1e3, -9.1e2};
    return t;
}

bool same(const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

TEST_CASE("four targets in vector lanes: the one-target values bit for bit") {
    const std::array<bool, 3> all{true, true, true};
    const std::array<bool, 3> none{false, false, false};
    const std::array<bool, 3> jupiter{true, false, true};
    const std::array<bool, 3> saturn{true, true, false};
    const Vec3 rate{1.3e6, -2.2e6, 4.0e5};
    const LightRateTerms moving = terms_at({2.5e6, 4.2e5, 1.8e5});
    std::vector<LightRateTarget> targets = {
        {{1.1e8, -7.5e7, 2.5e7}, rate, all},           // a planet
        {{-2.6e7, 1.33e8, 5.77e7}, {1e5, 2e5, 3e5}, none},  // the Sun, bent by nothing
        {{6.1e8, 3.9e8, 1.5e8}, rate, jupiter},          // Jupiter, not by itself
        {{1.2e9, -7.9e8, -3.8e8}, rate, saturn},         // Saturn, not by itself
        {{6.1e8, 3.9e8, 1.5e8}, rate, all},              // at Jupiter: that deflector skipped
        {{-2.6e9, 1.33e10, 5.77e9}, rate, all},          // behind the Sun (cosine near 0)
        {{5e-11, 0.0, 0.0}, rate, all},                  // shorter than 1e-10 km
        {{0.0, 0.0, 0.0}, rate, none},                   // a zero vector, bent by nothing
        {{3.8e5, 1.0e4, -2.0e4}, {-1e4, 8e4, 3e3}, none},  // the Moon
    };
    // And targets in every direction, at every distance, with any deflectors: the sums
    // of terms of many sizes, where an operation out of order would show in the last bits.
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> exponent(4.0, 10.0);
    for (int i = 0; i < 400; ++i) {
        const double scale = std::pow(10.0, exponent(random));
        const double speed = std::pow(10.0, exponent(random) - 3.0);
        const auto bits = static_cast<unsigned>(random());
        targets.push_back({{unit(random) * scale, unit(random) * scale, unit(random) * scale},
                           {unit(random) * speed, unit(random) * speed, unit(random) * speed},
                           {(bits & 1U) != 0, (bits & 2U) != 0, (bits & 4U) != 0}});
    }
    // The Sun at the observer; a still observer (no aberration).
    LightRateTerms at_observer = moving;
    at_observer.deflectors[0] = prepare_deflector({0.0, 0.0, 0.0}, 2.95325008);
    at_observer.motions[0] = deflector_motion(at_observer.deflectors[0], {1.0, 2.0, 3.0});
    LightRateTerms still = moving;
    still.aberration = prepare_aberration({0.0, 0.0, 0.0});
    for (const LightRateTerms& t : {moving, at_observer, still}) {
        for (std::size_t first = 0; first < targets.size(); ++first) {
            const std::size_t count = std::min<std::size_t>(4, targets.size() - first);
            for (bool wide : {true, false}) {
                std::array<LightRate, 4> lanes;
                apparent_with_rate_x4(targets.data() + first, count, t, lanes.data(), wide);
                for (std::size_t l = 0; l < count; ++l) {
                    CAPTURE(first + l);
                    CAPTURE(wide);
                    const LightRate one = apparent_with_rate(targets[first + l], t);
                    CHECK(same(lanes[l].value, one.value));
                    CHECK(same(lanes[l].direction_rate, one.direction_rate));
                }
            }
        }
    }
}

TEST_CASE("the values are the plain deflection and aberration's") {
    const LightRateTerms t = terms_at({2.5e6, 4.2e5, 1.8e5});
    const LightRateTarget planet{{1.1e8, -7.5e7, 2.5e7}, {1.3e6, -2.2e6, 4.0e5}, {true, false, true}};
    const PreparedDeflector bending[2] = {t.deflectors[0], t.deflectors[2]};
    const Vec3 plain =
        aberrate_prepared(deflect_prepared(planet.g, bending, 2), t.aberration);
    CHECK(same(apparent_with_rate(planet, t).value, plain));
    // A vanishing target comes back as it is, its direction standing still.
    const LightRateTarget tiny{{5e-11, 0.0, 0.0}, {1.0, 1.0, 1.0}, {true, true, true}};
    const LightRate r = apparent_with_rate(tiny, t);
    CHECK(same(r.value, tiny.g));
    CHECK(same(r.direction_rate, Vec3{}));
}
