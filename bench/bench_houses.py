"""House cusps against Swiss Ephemeris, and the primary-direction matrices on two
threads against one thread and against a Python loop over the pair functions."""

from __future__ import annotations

import ctypes
import ctypes.util
import pathlib
import sys

from run import Case
from support.speculum import random_points

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))

import _orrim_native as native

EPS = 23.4392911
GEO_LAT = 48.0
N_POINTS = 300


def _openmp():
    # The module's OpenMP run time is already loaded; this handle reaches the same one.
    return ctypes.CDLL(ctypes.util.find_library("gomp") or "libgomp.so.1")


def _threads(count: int, fn):
    """fn run on count OpenMP threads; the default team size is restored afterwards so
    that later benchmarks in the same run are unaffected."""
    omp = _openmp()
    default = omp.omp_get_max_threads()

    def call():
        omp.omp_set_num_threads(count)
        try:
            return fn()
        finally:
            omp.omp_set_num_threads(default)

    return call


def _python_loop(pair, points):
    n = len(points)
    return [[(0.0, 0.0) if i == j else pair(points[i], points[j]) for j in range(n)]
            for i in range(n)]


def cases():
    import swisseph as swe

    out = []
    for code in ("P", "K"):
        armc, lat = 123.4, 51.5
        out.append(Case(
            f"houses {code} per call",
            lambda code=code: native.calculate_houses_cusps(armc, EPS, lat, 0.0, 0.0, code),
            lambda code=code: swe.houses_armc(armc, lat, EPS, code.encode()),
            reference_name="swisseph houses_armc", repeat=5, number=2000))

    import erfa
    from nutation_tables import load_nutation_tables

    native.set_nutation_2000a_tables(*load_nutation_tables())
    jd_ut, jd_tt = 2460300.25, 2460300.25 + 69.2 / 86400.0

    def erfa_angles():
        gast = erfa.gst06a(jd_ut, 0.0, jd_tt, 0.0)
        dpsi, deps = erfa.nut06a(jd_tt, 0.0)
        return gast, erfa.obl06(jd_tt, 0.0) + deps, dpsi

    # Successive epochs, so that no call is answered from the nutation memo.
    epoch = [jd_ut]

    def ours_angles():
        epoch[0] += 0.001
        return native.reduce_local_angles(epoch[0], epoch[0] + 69.2 / 86400.0, 51.5, -0.1)

    out.append(Case("reduce_local_angles per call", ours_angles, erfa_angles,
                    reference_name="erfa gst06a+nut06a+obl06", repeat=5, number=200))

    points = random_points(N_POINTS, seed=1, as_native=native.NativeSpeculumPoint)
    under = lambda: native.compute_under_pole_arcs_matrix(points, GEO_LAT, "R")  # noqa: E731
    placidian = lambda: native.compute_placidian_arcs_matrix(points, "T")  # noqa: E731
    for name, fn in (("under-pole", under), ("placidian", placidian)):
        out.append(Case(
            f"{name} matrix {N_POINTS} points, 2 threads vs 1", _threads(2, fn), _threads(1, fn),
            reference_name="1 thread", repeat=5, number=3))
    out.append(Case(
        f"under-pole matrix {N_POINTS} points vs Python pair loop", under,
        lambda: _python_loop(
            lambda s, q: native.compute_under_pole_pair_arcs(s, q, GEO_LAT, "R"), points),
        reference_name="Python loop", repeat=3, number=1))
    out.append(Case(
        f"placidian matrix {N_POINTS} points vs Python pair loop", placidian,
        lambda: _python_loop(native.compute_placidian_pair_arcs, points),
        reference_name="Python loop", repeat=3, number=1))
    return out
