"""Cubic smoothing spline: fit and evaluation against SciPy's penalised smoothing spline
(make_smoothing_spline minimises sum (y - f)^2 + lam * int f''^2, the same form, so
lam = p), the least-squares line for very large p, and the construction errors."""

import math

import numpy as np
import pytest
from scipy.interpolate import CubicSpline, make_smoothing_spline
from scipy.linalg import solveh_banded


def noisy_data(n=60, seed=7):
    rng = np.random.default_rng(seed)
    x = np.sort(rng.uniform(0.0, 10.0, n))
    y = np.sin(x) + rng.normal(0.0, 0.1, n)
    return x, y


@pytest.mark.parametrize("p", [0.0, 1e-4, 1e-2, 1.0, 30.0, 1e3])
def test_matches_scipy_smoothing_spline(native, p):
    x, y = noisy_data()
    spline = native.CubicSmoothingSpline(x.tolist(), y.tolist(), p)
    ref = make_smoothing_spline(x, y, lam=p)
    # SciPy's B-spline system loses digits as p grows; agreement is at its rounding.
    scale = 5e-11 * max(1.0, p)
    np.testing.assert_allclose(spline.get_y_hat(), ref(x), rtol=0, atol=scale)
    np.testing.assert_allclose(spline.get_M(), ref(x, 2), rtol=0, atol=1e-10)
    t = np.linspace(x[0], x[-1], 257)
    ours = np.array([spline.evaluate(v) for v in t])
    np.testing.assert_allclose(ours, ref(t), rtol=0, atol=scale)
    assert spline.get_knots() == x.tolist()


def test_zero_p_is_natural_interpolating_spline(native):
    x, y = noisy_data(25)
    spline = native.CubicSmoothingSpline(x.tolist(), y.tolist(), 0.0)
    ref = CubicSpline(x, y, bc_type="natural")
    np.testing.assert_allclose(spline.get_y_hat(), y, rtol=0, atol=1e-13)
    assert [spline.evaluate(v) for v in x] == pytest.approx(y.tolist(), abs=1e-13)
    t = np.linspace(x[0], x[-1], 101)
    np.testing.assert_allclose([spline.evaluate(v) for v in t], ref(t), rtol=0, atol=1e-12)


@pytest.mark.parametrize("p", [1e8, 1e12, 1e16])
def test_very_large_p_tends_to_least_squares_line(native, p):
    x, y = noisy_data()
    slope, intercept = np.polyfit(x, y, 1)
    spline = native.CubicSmoothingSpline(x.tolist(), y.tolist(), p)
    np.testing.assert_allclose(spline.get_y_hat(), slope * x + intercept, rtol=0, atol=1e-5)


@pytest.mark.parametrize("p", [0.0, 1.0, 1e9])
def test_straight_line_data_is_reproduced(native, p):
    x = [0.0, 0.5, 2.0, 3.5, 4.0, 7.0]
    y = [2.0 - 0.75 * v for v in x]
    spline = native.CubicSmoothingSpline(x, y, p)
    assert spline.get_y_hat() == pytest.approx(y, abs=1e-9)
    assert spline.get_M() == pytest.approx([0.0] * len(x), abs=1e-9)


def test_one_and_two_knots(native):
    one = native.CubicSmoothingSpline([2.0], [5.0], 3.0)
    assert one.get_y_hat() == [5.0]
    assert one.get_M() == [0.0]
    assert [one.evaluate(t) for t in (-1.0, 2.0, 9.0)] == [5.0, 5.0, 5.0]
    two = native.CubicSmoothingSpline([0.0, 2.0], [1.0, 4.0], 3.0)
    assert two.get_y_hat() == [1.0, 4.0]
    assert two.get_M() == [0.0, 0.0]
    assert two.evaluate(1.0) == 2.5
    assert two.evaluate(0.5) == 1.75


def dense_fit(x, y, p):
    """Green-Silverman fit with dense matrices: (R + p Q^T Q) gamma = Q^T y."""
    x, y = np.asarray(x), np.asarray(y)
    n = len(x)
    h = np.diff(x)
    Q = np.zeros((n, n - 2))
    R = np.zeros((n - 2, n - 2))
    for j in range(n - 2):
        Q[j, j] = 1.0 / h[j]
        Q[j + 1, j] = -1.0 / h[j] - 1.0 / h[j + 1]
        Q[j + 2, j] = 1.0 / h[j + 1]
        R[j, j] = (h[j] + h[j + 1]) / 3.0
        if j + 1 < n - 2:
            R[j, j + 1] = R[j + 1, j] = h[j + 1] / 6.0
    gamma = np.linalg.solve(R + p * Q.T @ Q, Q.T @ y)
    return y - p * Q @ gamma, np.r_[0.0, gamma, 0.0]


@pytest.mark.parametrize(
    "x, y, p",
    [
        ([0.0, 1.0, 3.0], [0.0, 2.0, 1.0], 0.25),
        ([0.0, 1.0, 3.0, 3.5], [0.0, 2.0, 1.0, -1.0], 4.0),
        ([0.0, 0.1, 0.5, 2.0, 2.2, 4.0], [1.0, -1.0, 2.0, 0.5, 0.0, 3.0], 0.7),
    ],
)
def test_small_systems_against_dense_solution(native, x, y, p):
    spline = native.CubicSmoothingSpline(x, y, p)
    y_hat, m = dense_fit(x, y, p)
    np.testing.assert_allclose(spline.get_y_hat(), y_hat, rtol=0, atol=1e-13)
    np.testing.assert_allclose(spline.get_M(), m, rtol=0, atol=1e-13)


def test_constant_continuation_outside_knots(native):
    x, y = noisy_data(20)
    spline = native.CubicSmoothingSpline(x.tolist(), y.tolist(), 0.5)
    y_hat = spline.get_y_hat()
    assert spline.evaluate(x[0] - 100.0) == y_hat[0]
    assert spline.evaluate(x[-1] + 100.0) == y_hat[-1]
    assert spline.evaluate(float(x[0])) == y_hat[0]


def test_results_are_copies(native):
    spline = native.CubicSmoothingSpline([0.0, 1.0, 2.0], [0.0, 1.0, 0.0], 1.0)
    spline.get_knots().append(5.0)
    spline.get_y_hat()[0] = 99.0
    assert spline.get_knots() == [0.0, 1.0, 2.0]
    assert spline.get_y_hat()[0] != 99.0


@pytest.mark.parametrize(
    "x, y, p, message",
    [
        ([], [], 1.0, "x and y must have the same non-zero length"),
        ([0.0, 1.0, 2.0], [0.0, 1.0], 1.0, "x and y must have the same non-zero length"),
        ([0.0, 1.0], [0.0, 1.0], -1.0, "p must be finite and non-negative"),
        ([0.0, 1.0], [0.0, 1.0], math.inf, "p must be finite and non-negative"),
        ([0.0, 1.0], [0.0, 1.0], math.nan, "p must be finite and non-negative"),
        ([0.0, 1.0, 1.0], [0.0, 1.0, 2.0], 1.0, "x values must be strictly increasing"),
        ([0.0, 2.0, 1.0], [0.0, 1.0, 2.0], 1.0, "x values must be strictly increasing"),
        ([0.0, math.nan, 1.0], [0.0, 1.0, 2.0], 1.0, "x and y values must be finite"),
        ([0.0, 1.0, 2.0], [0.0, math.inf, 2.0], 1.0, "x and y values must be finite"),
        # the first offending index decides
        ([0.0, 0.0, math.nan], [0.0, 1.0, 2.0], 1.0, "x values must be strictly increasing"),
        ([0.0, math.nan, 0.0], [0.0, 1.0, 2.0], 1.0, "x and y values must be finite"),
    ],
)
def test_construction_errors(native, x, y, p, message):
    with pytest.raises(ValueError) as err:
        native.CubicSmoothingSpline(x, y, p)
    assert str(err.value) == "CubicSmoothingSpline: " + message


@pytest.mark.parametrize("spacing, p", [(1e-200, 1e10), (1e-160, 1.0), (1e-160, 0.0)])
def test_overflowing_system_is_not_positive_definite(native, spacing, p):
    # 1/h^2 overflows, so the band entries are no longer finite and positive.
    x = [0.0, spacing, 2 * spacing, 3 * spacing]
    with pytest.raises(RuntimeError) as err:
        native.CubicSmoothingSpline(x, [0.0, 1.0, 0.0, 1.0], p)
    assert str(err.value) == "CubicSmoothingSpline Cholesky: system is not positive-definite"


@pytest.mark.parametrize("target", [math.nan, math.inf, -math.inf])
def test_non_finite_target(native, target):
    spline = native.CubicSmoothingSpline([0.0, 1.0, 2.0], [0.0, 1.0, 0.0], 1.0)
    with pytest.raises(ValueError, match="^CubicSmoothingSpline: target must be finite$"):
        spline.evaluate(target)


def banded_reference(x, y, p):
    """The same penalised fit solved with LAPACK's banded Cholesky (scipy.linalg)."""
    h = np.diff(x)
    r = 1.0 / h
    m = len(x) - 2
    ab = np.zeros((3, m))  # upper form: ab[2] diagonal, ab[1] first, ab[0] second super-diagonal
    ab[2] = p * (r[:-1] ** 2 + (r[:-1] + r[1:]) ** 2 + r[1:] ** 2) + (h[:-1] + h[1:]) / 3.0
    ab[1, 1:] = -p * (r[:-2] + 2.0 / h[1:-1] + r[2:]) / h[1:-1] + h[1:-1] / 6.0
    ab[0, 2:] = p * r[1:-2] * r[2:-1]
    b = y[:-2] * r[:-1] - (r[:-1] + r[1:]) * y[1:-1] + y[2:] * r[1:]
    gamma = solveh_banded(ab, b)
    g = np.r_[0.0, gamma, 0.0]
    qg = np.zeros_like(y)  # Q gamma
    qg[:-2] += gamma * r[:-1]
    qg[1:-1] -= gamma * (r[:-1] + r[1:])
    qg[2:] += gamma * r[1:]
    return y - p * qg, g


def test_banded_reference_matches_scipy_spline(native):
    x, y = noisy_data()
    y_hat, _ = banded_reference(x, y, 2.0)
    np.testing.assert_allclose(y_hat, make_smoothing_spline(x, y, lam=2.0)(x), rtol=0, atol=1e-10)


def test_million_points_banded_fit(native):
    n = 1_000_000
    rng = np.random.default_rng(3)
    x = np.cumsum(rng.uniform(0.5, 1.5, n))
    y = np.sin(x / 1000.0) + rng.normal(0.0, 0.05, n)
    p = 50.0
    spline = native.CubicSmoothingSpline(x.tolist(), y.tolist(), p)
    y_hat, m = banded_reference(x, y, p)
    np.testing.assert_allclose(spline.get_y_hat(), y_hat, rtol=0, atol=1e-10)
    np.testing.assert_allclose(spline.get_M(), m, rtol=0, atol=1e-12)
