"""Root finders and light time on host callables: Brent's root and minimum against
SciPy, safeguarded Newton, the two scans with their exact evaluation counts, the
light-time iteration, every message and exceptions passing through each solver."""

import math

import numpy as np
import pytest
from scipy.optimize import brentq, minimize_scalar

EPS = np.finfo(float).eps
JD0 = 2451545.0
LIGHT_TIME_PER_AU = 0.005775518331436996


class Counted:
    """A function that counts its calls."""

    def __init__(self, f):
        self.f = f
        self.calls = 0

    def __call__(self, x):
        self.calls += 1
        return self.f(x)


# (label, f, derivative, a, b): one root in [a, b].
ROOT_CASES = [
    ("cubic", lambda x: x**3 - 2 * x - 5, lambda x: 3 * x**2 - 2, 2.0, 3.0),
    ("close roots", lambda x: (x - 1) * (x - 1 - 1e-6) * (x + 2),
     lambda x: (x - 1 - 1e-6) * (x + 2) + (x - 1) * (x + 2) + (x - 1) * (x - 1 - 1e-6),
     0.5, 1.0 + 5e-7),
    ("double-ish", lambda x: (x - 0.3) ** 3 + 1e-9 * (x - 0.3), lambda x: 3 * (x - 0.3) ** 2 + 1e-9,
     -1.0, 2.0),
    ("sin", math.sin, math.cos, 3.0, 4.0),
    ("steep exp", lambda x: math.exp(50 * x) - 2, lambda x: 50 * math.exp(50 * x), -1.0, 1.0),
    ("exp minus x", lambda x: math.exp(-x) - x, lambda x: -math.exp(-x) - 1, 0.0, 1.0),
    ("root at a", lambda x: x, lambda x: 1.0, 0.0, 1.0),
    ("root at b", lambda x: x - 2.0, lambda x: 1.0, 1.0, 2.0),
    ("JD sine", lambda t: math.sin(2 * math.pi * (t - JD0 - 0.3) / 27.3),
     lambda t: 2 * math.pi / 27.3 * math.cos(2 * math.pi * (t - JD0 - 0.3) / 27.3),
     JD0 - 5.0, JD0 + 5.0),
    ("JD steep line", lambda t: (t - (JD0 + 0.123456789)) * 1e6, lambda t: 1e6, JD0, JD0 + 1.0),
    ("JD cubic", lambda t: ((t - JD0) - 0.7) ** 3 * 50.0 + ((t - JD0) - 0.7),
     lambda t: 150.0 * ((t - JD0) - 0.7) ** 2 + 1.0, JD0, JD0 + 2.0),
]


def close_to(x, ref, f, df, tol=1e-12):
    """x is the root ref within what tol on |f| or on the bracket width allows."""
    slope = abs(df(ref)) or 1.0
    return abs(f(x)) < tol or abs(x - ref) <= 2 * tol / slope + 8 * EPS * abs(ref) + 1e-15


@pytest.mark.parametrize("label, f, df, a, b", ROOT_CASES, ids=[c[0] for c in ROOT_CASES])
def test_brent_root_against_brentq(native, label, f, df, a, b):
    ref = brentq(f, a, b, xtol=1e-15, rtol=4 * EPS, maxiter=500)
    counted = Counted(f)
    got = native.brent_root(counted, a, b)
    assert close_to(got, ref, f, df), (label, got, ref)
    # The interpolation stalls on an end within one double step of the root, after which
    # bisection narrows the bracket: at most about 40 calls where brentq needs 16.
    assert counted.calls <= 50, label
    assert native.brent_root(f, b, a) == pytest.approx(got, rel=4 * EPS, abs=1e-12)


@pytest.mark.parametrize("label, f, df, a, b", ROOT_CASES, ids=[c[0] for c in ROOT_CASES])
def test_newton_safe_against_brentq(native, label, f, df, a, b):
    ref = brentq(f, a, b, xtol=1e-15, rtol=4 * EPS, maxiter=500)
    counted = Counted(f)
    got = native.newton_safe(counted, df, a, b)
    assert close_to(got, ref, f, df) or abs(got - ref) < 1e-8 * max(1.0, abs(ref)), label
    assert counted.calls <= 104, label


def test_width_floor_at_julian_date_scale(native):
    """|f| < 1e-12 is out of reach where one step of t (4.7e-10 days) moves f by 4.7e-4:
    the refinement stops on the bracket width within a few evaluations, not after 100."""
    root = JD0 + 0.123456789
    f = Counted(lambda t: (t - root) * 1e6)
    got = native.brent_root(f, JD0, JD0 + 1.0)
    assert abs(got - root) <= 8 * EPS * root
    assert f.calls < 20
    g = Counted(lambda t: (t - root) * 1e6)
    got = native.newton_safe(g, lambda t: 1e6, JD0, JD0 + 1.0)
    assert abs(got - root) <= 8 * EPS * root
    assert g.calls < 10


def test_brent_root_edges(native):
    f = Counted(lambda x: x - 0.25)
    assert native.brent_root(f, 0.25, 3.0) == 0.25
    assert f.calls == 2  # the two ends; the end at the root returns at once
    # max_iter <= 0: the better end after the bracket check only.
    assert native.brent_root(lambda x: x - 0.9, 0.0, 1.0, max_iter=0) == 1.0
    assert native.brent_root(lambda x: x - 0.1, 0.0, 1.0, max_iter=-3) == 0.0
    # The iteration limit ends the search without error.
    got = native.brent_root(lambda x: x**3 - 2 * x - 5, 2.0, 3.0, 1e-300, 3)
    assert 2.0 < got < 3.0
    # Keyword arguments and defaults.
    assert native.brent_root(f=math.sin, a=3.0, b=4.0, tol=1e-12, max_iter=100) == \
        pytest.approx(math.pi, abs=1e-12)


def test_brent_root_not_bracketed(native):
    with pytest.raises(RuntimeError, match="^brent_root: root not bracketed$"):
        native.brent_root(lambda x: x * x + 1.0, -1.0, 1.0)


# -------------------------------------------------------------------------- newton_safe


def test_newton_safe_early_returns_and_message(native):
    assert native.newton_safe(lambda x: x, lambda x: 1.0, 0.0, 5.0) == 0.0
    assert native.newton_safe(lambda x: x - 5.0, lambda x: 1.0, 0.0, 5.0) == 5.0
    # The midpoint is returned before the bracket test, even with no sign change.
    parabola = lambda x: (x - 2.0) ** 2  # noqa: E731
    assert native.newton_safe(parabola, lambda x: 2 * (x - 2.0), 1.0, 3.0) == 2.0
    with pytest.raises(RuntimeError, match="^newton_safe: root not bracketed$"):
        native.newton_safe(lambda x: x * x + 1.0, lambda x: 2 * x, -1.0, 2.0)
    got = native.newton_safe(math.sin, math.cos, 3.0, 4.0, max_iter=0)
    assert got == 3.5


# ----------------------------------------------------------------------- brent_minimize

MIN_CASES = [
    ("parabola", lambda x: (x - 2.0) ** 2, 0.0, 5.0),
    ("cos", math.cos, 2.0, 4.0),
    ("quartic", lambda x: x**4 - 3 * x**3 + 2, 1.0, 3.0),
    ("steep well", lambda x: math.exp(20 * (x - 0.4)) + math.exp(-20 * (x - 0.4)), 0.0, 1.0),
    ("min at end", lambda x: x, 0.0, 1.0),
    ("JD parabola", lambda t: ((t - JD0) - 0.7) ** 2, JD0, JD0 + 1.0),
]


@pytest.mark.parametrize("label, f, a, b", MIN_CASES, ids=[c[0] for c in MIN_CASES])
def test_brent_minimize_against_scipy(native, label, f, a, b):
    ref = minimize_scalar(f, bounds=(a, b), method="bounded",
                          options={"xatol": 1e-12}).x
    got = native.brent_minimize(f, a, b)
    scale = max(1.0, abs(ref))
    # A minimum is located to about the square root of the double epsilon.
    assert abs(got - ref) <= 2e-7 * scale, (label, got, ref)
    assert f(got) <= f(ref) + 1e-12 * max(1.0, abs(f(ref))), label
    # Ends given in decreasing order are exchanged.
    assert native.brent_minimize(f, b, a) == got


def test_brent_minimize_first_golden_point(native):
    assert native.brent_minimize(math.cos, 2.0, 4.0, max_iter=0) == 2.0 + 0.3819660112501051 * 2.0
    assert native.brent_minimize(math.cos, 4.0, 2.0, max_iter=0) == 2.0 + 0.3819660112501051 * 2.0


# --------------------------------------------------------------------------- find_roots


def grid(a, b, dt):
    nodes = [a]
    t = a
    while t < b:
        t = t + dt if t + dt <= b else b
        nodes.append(t)
    return nodes


SCAN_CASES = [
    ("sin", math.sin, 0.0, 20.0, 0.7),
    ("cos short step", math.cos, -3.0, 9.5, 0.05),
    ("JD month", lambda t: math.sin(2 * math.pi * (t - JD0) / 29.53 + 0.4), JD0, JD0 + 400.0,
     1.0),
    ("JD fast", lambda t: math.cos(2 * math.pi * (t - JD0) / 0.9), JD0 - 3.0, JD0 + 7.0, 0.11),
]


@pytest.mark.parametrize("label, f, a, b, dt", SCAN_CASES, ids=[c[0] for c in SCAN_CASES])
def test_find_roots_against_brentq_and_exact_count(native, label, f, a, b, dt):
    nodes = grid(a, b, dt)
    values = [f(t) for t in nodes]
    expected_calls = len(nodes)
    refs = []
    for t0, t1, f0, f1 in zip(nodes, nodes[1:], values, values[1:]):
        if f0 * f1 <= 0.0:
            refs.append(brentq(f, t0, t1, xtol=1e-15, rtol=4 * EPS))
            refinement = Counted(f)
            native.brent_root(refinement, t0, t1, 1e-12, 100)
            expected_calls += refinement.calls
    counted = Counted(f)
    roots = native.find_roots(counted, a, b, dt)
    assert counted.calls == expected_calls
    assert len(roots) == len(refs) > 0
    for got, ref in zip(roots, refs):
        assert abs(got - ref) <= 1e-12 * 2 * 29.53 + 8 * EPS * abs(ref), (label, got, ref)


def test_find_roots_edges(native):
    f = Counted(math.sin)
    assert native.find_roots(f, 2.0, 2.0, 0.1) == []
    assert f.calls == 1
    f = Counted(math.sin)
    assert native.find_roots(f, 3.0, 1.0, 0.1) == []
    assert f.calls == 1
    # A root on a grid node is listed from both sub-intervals that share it.
    assert native.find_roots(lambda x: x - 1.0, 0.0, 2.0, 0.5) == [1.0, 1.0]
    # A step longer than the span examines [a, b] once.
    f = Counted(math.sin)
    (root,) = native.find_roots(f, 3.0, 3.5, 10.0)
    assert root == pytest.approx(math.pi, abs=1e-12)
    # The last sub-interval is shortened to end exactly at b.
    assert native.find_roots(lambda x: x - 1.0, 0.0, 1.0, 0.3) == [1.0]
    # NaN samples never bracket.
    assert native.find_roots(lambda x: math.nan, 0.0, 1.0, 0.25) == []


# ------------------------------------------------------------------------- find_extrema


def test_find_extrema_sin(native):
    got = native.find_extrema(math.sin, 0.0, 2 * math.pi, 0.1)
    assert len(got) == 2
    assert abs(got[0] - math.pi / 2) < 1e-8 and abs(got[1] - 3 * math.pi / 2) < 1e-8


@pytest.mark.parametrize("label, f, a, b, dt", SCAN_CASES, ids=[c[0] for c in SCAN_CASES])
def test_find_extrema_against_minimize_scalar(native, label, f, a, b, dt):
    refs = []
    t0, t1, t2 = a, a + dt, a + 2 * dt
    f0, f1, f2 = f(t0), f(t1), f(t2)
    while True:
        if f0 > f1 and f2 > f1:
            refs.append(minimize_scalar(f, bounds=(t0, t2), method="bounded",
                                        options={"xatol": 1e-12}).x)
        elif f1 > f0 and f1 > f2:
            refs.append(minimize_scalar(lambda t: -f(t), bounds=(t0, t2), method="bounded",
                                        options={"xatol": 1e-12}).x)
        t0, f0, t1, f1 = t1, f1, t2, f2
        t2 = t1 + dt
        if t2 > b:
            break
        f2 = f(t2)
    got = native.find_extrema(f, a, b, dt)
    assert len(got) == len(refs) > 0
    for x, ref in zip(got, refs):
        assert abs(x - ref) <= 3e-8 * max(1.0, abs(ref)), (label, x, ref)


def test_find_extrema_edges(native):
    f = Counted(math.sin)
    assert native.find_extrema(f, 0.0, 0.19, 0.1) == []
    assert f.calls == 0
    assert native.find_extrema(lambda x: 1.0, 0.0, 5.0, 0.5) == []
    # b is sampled only when it falls on the grid: the maximum at 1.0 needs a sample past it.
    assert native.find_extrema(lambda x: -(x - 1.0) ** 2, 0.0, 1.0, 0.5) == []
    (top,) = native.find_extrema(lambda x: -(x - 1.0) ** 2, 0.0, 1.5, 0.5)
    assert top == pytest.approx(1.0, abs=1e-8)


# ------------------------------------------------------------------------ scan messages

SCAN_ERRORS = [
    ((math.nan, 1.0, 0.1), "a must be finite"),
    ((-math.inf, 1.0, 0.1), "a must be finite"),
    ((0.0, math.nan, 0.1), "b must be finite"),
    ((0.0, math.inf, 0.1), "b must be finite"),
    ((0.0, 1.0, 0.0), "dt must be finite and positive"),
    ((0.0, 1.0, -0.1), "dt must be finite and positive"),
    ((0.0, 1.0, math.nan), "dt must be finite and positive"),
    ((0.0, 1.0, math.inf), "dt must be finite and positive"),
    ((JD0, JD0 + 1.0, 1e-12), "dt is too small to advance the scan"),
    ((-JD0 - 1.0, -JD0, 1e-12), "dt is too small to advance the scan"),
]


@pytest.mark.parametrize("name", ["find_roots", "find_extrema"])
@pytest.mark.parametrize("args, message", SCAN_ERRORS)
def test_scan_messages(native, name, args, message):
    f = Counted(math.sin)
    with pytest.raises(ValueError, match=f"^{name}: {message}$"):
        getattr(native, name)(f, *args)
    assert f.calls == 0


def test_scan_smallest_step_that_advances(native):
    """One double step at Julian-date scale still advances the scan."""
    ulp = math.ulp(JD0 + 1e-6)
    f = Counted(lambda t: (t - JD0) - 2.5 * ulp)
    roots = native.find_roots(f, JD0, JD0 + 4 * ulp, ulp)
    assert len(roots) == 1 and abs(roots[0] - (JD0 + 2.5 * ulp)) <= ulp


# --------------------------------------------------------------------- solve_light_time


def test_solve_light_time(native):
    observer = native.Vec3(0.0, 0.0, 0.0)
    target = Counted(lambda t: native.Vec3(1.0, 0.0, 0.0))
    assert native.solve_light_time(target, observer, JD0) == LIGHT_TIME_PER_AU
    assert target.calls == 2
    assert native.solve_light_time(target, observer, JD0, 0.25, max_iter=0) == 0.25

    def moving(t):  # 30 au away, receding at 0.01 au/day
        return native.Vec3(30.0 + 0.01 * (t - JD0), 2.0, -1.0)

    tau = 0.0
    for _ in range(60):
        p = moving(JD0 + 100.0 - tau)
        new = math.sqrt((p.x - 1.0) ** 2 + p.y**2 + (p.z - 0.5) ** 2) * LIGHT_TIME_PER_AU
        if new == tau:
            break
        tau = new
    got = native.solve_light_time(moving, native.Vec3(1.0, 0.0, 0.5), JD0 + 100.0)
    assert got == pytest.approx(tau, abs=1e-12)
    got = native.solve_light_time(target_ephemeris=moving, observer_pos=native.Vec3(1.0, 0.0, 0.5),
                                  t_obs=JD0 + 100.0, initial_tau=0.0, tol=1e-12, max_iter=10)
    assert got == pytest.approx(tau, abs=1e-12)


# ---------------------------------------------------------------- exceptions pass through


class Boom(Exception):
    pass


def raising_after(n, value=None):
    """A function that raises Boom on its n-th call (1-based)."""
    value = value or (lambda x: math.sin(2.0 * x) - 0.3)
    error = Boom("from the callable")
    state = {"calls": 0}

    def f(x):
        state["calls"] += 1
        if state["calls"] >= n:
            raise error
        return value(x)

    return f, error


@pytest.mark.parametrize("n", [1, 2, 4])
@pytest.mark.parametrize("solver", ["brent_root", "brent_minimize", "newton_f", "newton_df",
                                    "find_roots", "find_extrema", "solve_light_time"])
def test_callable_exception_passes_through(native, solver, n):
    f, error = raising_after(n, math.cos if solver == "newton_df" else None)
    calls = {
        "brent_root": lambda: native.brent_root(f, 0.0, 1.0),
        "brent_minimize": lambda: native.brent_minimize(f, 0.0, 1.0),
        "newton_f": lambda: native.newton_safe(f, lambda x: 1.0, 0.0, 1.0),
        "newton_df": lambda: native.newton_safe(lambda x: math.sin(x) - 0.3, f, 0.0, 1.0),
        "find_roots": lambda: native.find_roots(f, 0.0, 1.0, 0.1),
        "find_extrema": lambda: native.find_extrema(lambda x: -f(x) ** 2, 0.0, 1.0, 0.1),
        "solve_light_time": lambda: native.solve_light_time(
            lambda t: native.Vec3(f(t), 0.0, 0.0), native.Vec3(0.0, 0.0, 0.0), 10.0),
    }
    with pytest.raises(Boom) as caught:
        calls[solver]()
    assert caught.value is error


def test_non_float_result_is_the_hosts_error(native):
    with pytest.raises(TypeError):
        native.brent_root(lambda x: "text", 0.0, 1.0)
