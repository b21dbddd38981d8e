"""Harmograms, limb-profile hull and the smoothing spline against SciPy/NumPy, and the
parallel harmogram trace on two threads against one."""

import ctypes
import ctypes.util

import numpy as np
from run import Case


def _omp_set_num_threads():
    """omp_set_num_threads of the OpenMP runtime the module is linked against."""
    lib = ctypes.CDLL(ctypes.util.find_library("gomp") or "libgomp.so.1")
    return lib.omp_set_num_threads


def _numpy_trace(src, harmonics, weights, h0):
    """Vectorised trace for equal-length samples: unordered pairs without self, means."""
    i, j = np.triu_indices(src.shape[1], 1)
    d = (src[:, i] - src[:, j]) % 360.0  # (N, P)
    c = np.exp(1j * np.radians(harmonics[None, :, None] * d[:, None, :])).mean(axis=2)  # (N, H)
    totals = h0 + 2.0 * (c * weights[None, :]).real.sum(axis=1)
    return totals, np.abs(c), np.degrees(np.angle(c)) % 360.0


def cases():
    import _orrim_native as n
    from scipy.interpolate import make_smoothing_spline
    from scipy.spatial import ConvexHull

    rng = np.random.default_rng(1)
    out = []

    # smoothing spline, 10^6 knots
    m = 1_000_000
    x = np.cumsum(rng.uniform(0.5, 1.5, m))
    y = np.sin(x / 1000.0) + rng.normal(0.0, 0.05, m)
    xl, yl = x.tolist(), y.tolist()
    out.append(
        Case(
            "spline fit 1e6",
            lambda: n.CubicSmoothingSpline(xl, yl, 50.0),
            lambda: make_smoothing_spline(x, y, lam=50.0),
            reference_name="scipy make_smoothing_spline",
            repeat=1,  # SciPy needs tens of seconds for 10^6 knots
        )
    )

    # convex hull, 10^6 sky-plane points
    pts = rng.normal(size=(m, 2)) * 1737.4
    plist = [n.Point2D(float(a), float(b)) for a, b in pts]
    out.append(
        Case(
            "convex hull 1e6",
            lambda: n.convex_hull_2d(plist),
            lambda: ConvexHull(pts),
            reference_name="scipy ConvexHull",
            repeat=3,
        )
    )

    # harmogram trace: 5000 samples of 12 longitudes, 12 harmonics
    samples = rng.uniform(0.0, 360.0, (5000, 12))
    src = samples.tolist()
    harmonics = list(range(1, 13))
    intensity = [(h, 1.0 / h, 15.0 * h) for h in harmonics]
    weights = np.array([a * np.exp(1j * np.radians(p)) for _, a, p in intensity])
    set_threads = _omp_set_num_threads()

    def trace(threads):
        set_threads(threads)
        return n.harmogram_trace_batch(src, [], True, False, False, False, 0.1, harmonics, intensity)

    out.append(
        Case(
            "harmogram trace 2 threads vs 1",
            lambda: trace(2),
            lambda: trace(1),
            reference_name="1 thread",
        )
    )
    out.append(
        Case(
            "harmogram trace vs numpy",
            lambda: trace(2),
            lambda: _numpy_trace(samples, np.array(harmonics, dtype=float), weights, 0.1),
            reference_name="numpy vectorised",
        )
    )
    return out
