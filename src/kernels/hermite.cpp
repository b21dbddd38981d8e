#include "kernels/hermite.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "math/constants.hpp"

namespace orrim::native {

namespace {

// Windows up to this many states interpolate in stack storage; wider ones (possible
// only for host-built evaluators) use the heap.
constexpr int kStackWindow = 32;

// Hermite interpolation of one coordinate on m doubled nodes.
//   z  2m node times (s), each node twice; q  2m scratch values
//   x, v  position (km) and velocity (km/s) of the m states, stride 1
// Returns value (km) and derivative (km/s) at tau.
void hermite_coordinate(const double* z, double* q, const double* x, const double* v, int m,
                        double tau, double& value, double& rate) {
    const int n = 2 * m;
    for (int i = 0; i < m; ++i) {
        q[2 * i] = x[i];
        q[2 * i + 1] = x[i];
    }
    // First order: the velocity at a doubled node, the chord between distinct nodes.
    for (int j = n - 1; j >= 1; --j) {
        q[j] = (j % 2 == 1) ? v[j / 2] : (q[j] - q[j - 1]) / (z[j] - z[j - 1]);
    }
    for (int k = 2; k < n; ++k) {
        for (int j = n - 1; j >= k; --j) {
            q[j] = (q[j] - q[j - 1]) / (z[j] - z[j - k]);
        }
    }
    double p = q[n - 1];
    double dp = 0.0;
    for (int k = n - 2; k >= 0; --k) {
        const double w = tau - z[k];
        dp = dp * w + p;
        p = p * w + q[k];
    }
    value = p;
    rate = dp;
}

} // namespace

StateVector hermite_state(const double* epochs, const double* states, int N, int W, double jd) {
    if (N < 1 || W < 1 || W > N || !std::isfinite(jd)) {
        throw std::invalid_argument(
            "SPK type-13 interpolation requires a finite epoch and a window in [1, state_count]");
    }
    const int p = static_cast<int>(std::lower_bound(epochs, epochs + N, jd) - epochs);
    int first = std::max(p - W / 2, 0);
    if (first + W > N) {
        first = std::max(N - W, 0);
    }
    const int m = std::min(W, N - first);

    std::array<double, 4 * kStackWindow> stack;
    std::vector<double> heap;
    double* z = stack.data();
    if (m > kStackWindow) {
        heap.resize(4 * static_cast<std::size_t>(m));
        z = heap.data();
    }
    double* q = z + 2 * m;
    for (int i = 0; i < m; ++i) {
        const double t = jd_to_seconds_past_j2000(epochs[first + i]);
        z[2 * i] = t;
        z[2 * i + 1] = t;
    }
    const double tau = jd_to_seconds_past_j2000(jd);
    StateVector out{};
    const auto n = static_cast<std::size_t>(N);
    for (int c = 0; c < 3; ++c) {
        const double* x = states + c * n + first;
        const double* v = states + (c + 3) * n + first;
        double value = 0.0;
        double rate = 0.0;
        hermite_coordinate(z, q, x, v, m, tau, value, rate);
        out[c] = value;
        out[c + 3] = rate * kSecondsPerDay;
    }
    return out;
}

} // namespace orrim::native
