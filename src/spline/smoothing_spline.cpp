#include "spline/smoothing_spline.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace orrim::native {

/*
 * CubicSmoothingSpline constructor: validate and fit.
 *
 * Given:  x   knots, strictly increasing, finite (any unit)
 *         y   data values at the knots, finite
 *         p   smoothing parameter (>= 0, finite); p = 0 interpolates
 *
 * Validation order: lengths, then p, then each index in turn (finite values,
 * then strict increase), so the first offending index decides the message.
 */
CubicSmoothingSpline::CubicSmoothingSpline(std::vector<double> x, std::vector<double> y, double p)
    : x_(std::move(x)), y_(std::move(y)), p_(p) {
    if (x_.empty() || x_.size() != y_.size()) {
        throw std::invalid_argument(
            "CubicSmoothingSpline: x and y must have the same non-zero length");
    }
    if (!std::isfinite(p_) || p_ < 0.0) {
        throw std::invalid_argument("CubicSmoothingSpline: p must be finite and non-negative");
    }
    for (std::size_t i = 0; i < x_.size(); ++i) {
        if (!std::isfinite(x_[i]) || !std::isfinite(y_[i])) {
            throw std::invalid_argument("CubicSmoothingSpline: x and y values must be finite");
        }
        if (i > 0 && x_[i] <= x_[i - 1]) {
            throw std::invalid_argument(
                "CubicSmoothingSpline: x values must be strictly increasing");
        }
    }
    fit();
}

/*
 * Fit of the natural cubic smoothing spline (Reinsch 1967; Green & Silverman 1994,
 * "Nonparametric Regression and Generalized Linear Models", sec. 2.3).
 *
 * The second derivatives gamma at the interior knots solve (R + p Q^T Q) gamma = Q^T y,
 * with Q the n x (n-2) second-difference matrix and R the tridiagonal natural-spline
 * matrix. The system is pentadiagonal, symmetric positive-definite, and is solved by a
 * banded Cholesky factorisation storing only its three bands: O(n) time and memory.
 * The fitted values are y_hat = y - p Q gamma.
 */
void CubicSmoothingSpline::fit() {
    const std::size_t n = x_.size();
    h_.resize(n > 0 ? n - 1 : 0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h_[i] = x_[i + 1] - x_[i];
        if (!(h_[i] > 0.0)) {
            throw std::invalid_argument(
                "CubicSmoothingSpline: x values must be strictly increasing");
        }
    }
    if (n <= 2) {
        y_hat_ = y_;
        M_.assign(n, 0.0);
        return;
    }

    const std::size_t m = n - 2;
    const double p = p_;
    const std::vector<double>& h = h_;
    const std::vector<double>& y = y_;

    // Bands of A (d0 diagonal, d1 first and d2 second super-diagonal) and b.
    std::vector<double> d0(m), d1(m, 0.0), d2(m, 0.0), b(m);
    for (std::size_t i = 0; i < m; ++i) {
        const double ri = 1.0 / h[i];
        const double ri1 = 1.0 / h[i + 1];
        d0[i] = p * (ri * ri + (ri + ri1) * (ri + ri1) + ri1 * ri1) + (h[i] + h[i + 1]) / 3.0;
        if (i + 1 < m) {
            d1[i] = -p * (ri + 2.0 / h[i + 1] + 1.0 / h[i + 2]) / h[i + 1] + h[i + 1] / 6.0;
        }
        if (i + 2 < m) {
            d2[i] = p / (h[i + 1] * h[i + 2]);
        }
        b[i] = y[i] / h[i] - (ri + ri1) * y[i + 1] + y[i + 2] / h[i + 1];
    }

    // Banded Cholesky A = L L^T, in place: l0[i] = L(i,i), l1[i] = L(i+1,i),
    // l2[i] = L(i+2,i).
    std::vector<double>& l0 = d0;
    std::vector<double>& l1 = d1;
    std::vector<double>& l2 = d2;
    for (std::size_t i = 0; i < m; ++i) {
        const double a1 = i >= 1 ? l1[i - 1] : 0.0; // L(i,i-1)
        const double a2 = i >= 2 ? l2[i - 2] : 0.0; // L(i,i-2)
        const double diag2 = d0[i] - a1 * a1 - a2 * a2;
        if (!(diag2 > 0.0)) {
            throw std::runtime_error(
                "CubicSmoothingSpline Cholesky: system is not positive-definite");
        }
        const double lii = std::sqrt(diag2);
        l0[i] = lii;
        if (i + 1 < m) {
            // L(i+1,i-1) was stored as l2[i-1].
            const double c = i >= 1 ? a1 * l2[i - 1] : 0.0;
            l1[i] = (d1[i] - c) / lii;
        }
        if (i + 2 < m) {
            l2[i] = d2[i] / lii;
        }
    }

    // Forward substitution L z = b (z overwrites b), then back substitution L^T g = z.
    for (std::size_t i = 0; i < m; ++i) {
        double s = b[i];
        if (i >= 1) {
            s -= l1[i - 1] * b[i - 1];
        }
        if (i >= 2) {
            s -= l2[i - 2] * b[i - 2];
        }
        b[i] = s / l0[i];
    }
    M_.assign(n, 0.0);
    double* g = M_.data() + 1;
    for (std::size_t k = m; k-- > 0;) {
        double s = b[k];
        if (k + 1 < m) {
            s -= l1[k] * g[k + 1];
        }
        if (k + 2 < m) {
            s -= l2[k] * g[k + 2];
        }
        g[k] = s / l0[k];
    }

    // y_hat = y - p Q gamma, with gamma_j stored in M[j+1].
    y_hat_.resize(n);
    y_hat_[0] = y[0] - p * g[0] / h[0];
    for (std::size_t i = 1; i + 1 < n; ++i) {
        double q = i >= 2 ? M_[i - 1] / h[i - 1] : 0.0;
        q -= (1.0 / h[i - 1] + 1.0 / h[i]) * M_[i];
        if (i + 2 < n) {
            q += M_[i + 1] / h[i];
        }
        y_hat_[i] = y[i] - p * q;
    }
    y_hat_[n - 1] = y[n - 1] - p * g[m - 1] / h[n - 2];
}

/*
 * Value of the fitted spline at target (Press et al., "Numerical Recipes", 3rd ed.,
 * eq. 3.3.3): with A = (x_j - t)/h, B = (t - x_{j-1})/h on the interval containing t,
 * f = A y_hat_{j-1} + B y_hat_j + ((A^3 - A) M_{j-1} + (B^3 - B) M_j) h^2 / 6.
 * Outside [x_0, x_{n-1}] the end values are returned.
 */
double CubicSmoothingSpline::evaluate(double target) const {
    if (!std::isfinite(target)) {
        throw std::invalid_argument("CubicSmoothingSpline: target must be finite");
    }
    if (target <= x_.front()) {
        return y_hat_.front();
    }
    if (target >= x_.back()) {
        return y_hat_.back();
    }
    const auto it = std::upper_bound(x_.begin(), x_.end(), target);
    const std::size_t j = static_cast<std::size_t>(it - x_.begin());
    const double h = h_[j - 1];
    const double A = (x_[j] - target) / h;
    const double B = (target - x_[j - 1]) / h;
    return A * y_hat_[j - 1] + B * y_hat_[j] +
           ((A * A * A - A) * M_[j - 1] + (B * B * B - B) * M_[j]) * h * h / 6.0;
}

} // namespace orrim::native
