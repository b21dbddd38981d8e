// Natural cubic smoothing spline with knots at the data abscissae, fitted by the
// Reinsch algorithm on a banded system and evaluated piecewise.
#pragma once

#include <vector>

namespace orrim::native {

// Cubic smoothing spline: minimises sum (y_i - f(x_i))^2 + p * integral f''(x)^2 dx
// over natural cubic splines with knots x_i. Immutable once fitted.
class CubicSmoothingSpline {
  public:
    // Validates the samples and fits. x strictly increasing, all values finite, at
    // least one knot, p finite and >= 0. Throws std::invalid_argument on bad input and
    // std::runtime_error when the banded system is not positive-definite.
    CubicSmoothingSpline(std::vector<double> x, std::vector<double> y, double p);

    // Spline value at target; the end values continue as constants outside the knots.
    // Throws std::invalid_argument for a non-finite target.
    double evaluate(double target) const;

    const std::vector<double>& knots() const { return x_; }
    const std::vector<double>& y_hat() const { return y_hat_; }
    const std::vector<double>& second_derivatives() const { return M_; }

  private:
    void fit();

    std::vector<double> x_;
    std::vector<double> y_;
    double p_;
    std::vector<double> h_;
    std::vector<double> y_hat_;
    std::vector<double> M_;
};

} // namespace orrim::native
