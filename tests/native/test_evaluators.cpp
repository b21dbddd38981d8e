#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "evaluators/composite_evaluators.hpp"
#include "kernels/hermite.hpp"
#include "math/locks.hpp"

using namespace orrim::native;

namespace {

// Counts its computations; at epoch 1.0 it reads itself at epoch 2.0 through the cache
// first (which would deadlock if the cache lock were held while evaluating), and at
// epoch 3.0 it fails.
class Probe final : public IEvaluator {
  public:
    int computations = 0;

    StateVector evaluate(double jd) override {
        ++computations;
        if (jd == 3.0) {
            throw std::runtime_error("probe failure");
        }
        double nested = 0.0;
        if (jd == 1.0) {
            nested = evaluate_cached(2.0)[0];
        }
        return {jd, nested, 0.0, 0.0, 0.0, 0.0};
    }
};

} // namespace

TEST_CASE("the one-entry cache answers repeated epochs and is free while evaluating") {
    Probe p;
    CHECK(p.evaluate_cached(1.0)[1] == 2.0); // computes 1.0, and 2.0 nested
    CHECK(p.computations == 2);
    CHECK(p.evaluate_cached(1.0)[0] == 1.0); // last stored entry is 1.0
    CHECK(p.computations == 2);
    CHECK_THROWS_WITH(p.evaluate_cached(3.0), "probe failure");
    CHECK(p.evaluate_cached(1.0)[0] == 1.0); // the failure left the cache unchanged
    CHECK(p.computations == 3);
    CHECK(p.evaluate_cached(-0.0)[0] == 0.0);
    CHECK(p.evaluate_cached(0.0)[0] == 0.0); // +0 and -0 differ bitwise: recomputed
    CHECK(p.computations == 5);
    CHECK_THROWS_AS(p.evaluate_cached(std::numeric_limits<double>::quiet_NaN()),
                    std::invalid_argument);
}

TEST_CASE("Hermite interpolation on W states reproduces polynomials of degree 2W - 1") {
    // x(t) = sum c_k t^k with t in seconds from J2000; five states, one-day spacing.
    const double c[6] = {3.0, -2e-2, 1e-8, -4e-14, 2e-19, -1e-25};
    const int N = 5;
    std::vector<double> epochs(N), states(6 * N, 0.0);
    for (int i = 0; i < N; ++i) {
        epochs[i] = 2451545.0 + 0.5 + i;
        const double t = (epochs[i] - 2451545.0) * 86400.0;
        double x = 0.0, v = 0.0;
        for (int k = 5; k >= 0; --k) {
            x = x * t + c[k];
        }
        for (int k = 5; k >= 1; --k) {
            v = v * t + k * c[k];
        }
        states[i] = x;         // x
        states[3 * N + i] = v; // vx (km/s)
    }
    const double jd = 2451545.0 + 2.25;
    const double t = (jd - 2451545.0) * 86400.0;
    double x = 0.0, v = 0.0;
    for (int k = 5; k >= 0; --k) {
        x = x * t + c[k];
    }
    for (int k = 5; k >= 1; --k) {
        v = v * t + k * c[k];
    }
    for (int W : {3, 4, 5}) { // degree 5 needs three states
        const StateVector s = hermite_state(epochs.data(), states.data(), N, W, jd);
        CHECK(s[0] == doctest::Approx(x).epsilon(1e-11));
        CHECK(s[3] == doctest::Approx(v * 86400.0).epsilon(1e-9));
        CHECK(s[1] == 0.0);
    }
    CHECK_THROWS_AS(hermite_state(epochs.data(), states.data(), N, 6, jd), std::invalid_argument);
}

namespace {

// A state whose six components all follow from the epoch, so a copy torn between two
// cache entries shows.
class Consistent final : public IEvaluator {
  public:
    StateVector evaluate(double jd) override {
        return {jd, 2.0 * jd, 3.0 * jd, -jd, jd + 1.0, jd * jd};
    }
};

} // namespace

TEST_CASE("threads racing on one cache always read whole entries") {
    Consistent ev;
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ev, &torn, t] {
            // Few epochs, so that threads hit entries stored by the others while those
            // are being replaced.
            for (int i = 0; i < 200000; ++i) {
                const double jd = 1.0 + static_cast<double>((i * 7 + t) % 3);
                const StateVector s = ev.evaluate_cached(jd);
                if (s[0] != jd || s[1] != 2.0 * jd || s[2] != 3.0 * jd || s[3] != -jd ||
                    s[4] != jd + 1.0 || s[5] != jd * jd) {
                    torn.fetch_add(1);
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    CHECK(torn.load() == 0);
}

TEST_CASE("the spin and blocking mutexes exclude each other's holders") {
    SpinMutex spin;
    BlockingMutex blocking;
    long spin_count = 0;
    long blocking_count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                {
                    std::lock_guard<SpinMutex> lock(spin);
                    ++spin_count;
                }
                std::lock_guard<BlockingMutex> lock(blocking);
                ++blocking_count;
                if (i % 5000 == 0) {
                    // A long hold, so that waiters go to sleep and are woken.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    CHECK(spin_count == 80000);
    CHECK(blocking_count == 80000);
}
