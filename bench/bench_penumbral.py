"""Penumbral clearance scan and envelope candidates against equivalent NumPy/SciPy
computations of the same quantities."""

import math

import numpy as np
from scipy.optimize import brentq

import _orrim_native as native
from run import Case

A2 = 40680631.59076899
B2 = 40408299.98466144


def _cone():
    a = np.array([0.3, -0.8, 0.5])
    a /= np.linalg.norm(a)
    u = np.cross(a, [0.0, 0.0, 1.0])
    u /= np.linalg.norm(u)
    v = np.cross(a, u)
    return a, u, v


def _scan_inputs(n=2000):
    a, u, v = _cone()
    epochs = np.linspace(2461000.0, 2461000.2, n)
    points = ((np.arange(n) - n / 2) * 8.0)[:, None] * v + 500.0 * u
    rows = np.hstack([points, np.tile(a, (n, 1)), np.full((n, 1), 3500.0), np.full((n, 1), 0.0046)])
    return epochs, rows


def _numpy_scan(epochs, rows, site):
    d = site - rows[:, 0:3]
    s = np.einsum("ij,ij->i", d, rows[:, 3:6])
    r = np.linalg.norm(d - s[:, None] * rows[:, 3:6], axis=1)
    k = rows[:, 6] + rows[:, 7] * s - r
    peaks = np.nonzero((k[:-2] <= k[1:-1]) & (k[2:] <= k[1:-1]))[0] + 1
    return k.max(), [[epochs[i - 1], epochs[i], epochs[i + 1]] for i in peaks]


def _envelope_inputs():
    a, u, v = _cone()
    p = 500.0 * u
    basis = [*p, *a, 3500.0, 0.0046, -380000.0, *u, *v]
    before = [*(p - 100.0 * v), *a, 3500.0, 0.0046]
    after = [*(p + 100.0 * v), *a, 3480.0, 0.0046]
    return basis, before, after


def _scipy_envelope(basis, before, after):
    """1-degree grid of the clearance difference on the generators, brentq on every
    sign change."""
    p, a, c0, c1, s_m = np.array(basis[0:3]), np.array(basis[3:6]), basis[6], basis[7], basis[8]
    u, v = np.array(basis[9:12]), np.array(basis[12:15])
    w = np.array([1.0 / A2, 1.0 / A2, 1.0 / B2])

    def kappa(x, row):
        d = x - np.array(row[0:3])
        s = d @ np.array(row[3:6])
        return row[6] + row[7] * s - np.linalg.norm(d - s * np.array(row[3:6]))

    def g(theta):
        e = math.cos(theta) * u + math.sin(theta) * v
        q, dd = p + c0 * e, a + c1 * e
        k2, k1, k0 = np.sum(w * dd * dd), np.sum(w * q * dd), np.sum(w * q * q) - 1.0
        disc = max(k1 * k1 - k2 * k0, 0.0)
        t = (-k1 - math.sqrt(disc)) / k2
        if t < s_m:
            t = (-k1 + math.sqrt(disc)) / k2
        x = q + t * dd
        return kappa(x, before) - kappa(x, after)

    grid = np.linspace(0.0, 2.0 * math.pi, 361)
    values = [g(t) for t in grid]
    brackets = [i for i in range(360) if values[i] * values[i + 1] < 0.0]
    return [brentq(g, grid[i], grid[i + 1], xtol=1e-15) for i in brackets]


def cases():
    epochs, rows = _scan_inputs()
    scanner = native.PenumbralClearanceScanner(epochs.tolist(), rows.tolist())
    site = np.array([800.0, -1200.0, 300.0])
    witness_row = rows[7].tolist()
    basis, before, after = _envelope_inputs()
    return [
        Case(
            "penumbral clearance scan (2000 epochs)",
            lambda: scanner.scan(site.tolist(), float(epochs[7]), witness_row),
            lambda: _numpy_scan(epochs, rows, site),
            reference_name="numpy",
            repeat=5,
            number=50,
        ),
        Case(
            "penumbral lawful azimuth interval",
            lambda: native.penumbral_lawful_azimuth_interval(basis),
            None,
            repeat=5,
            number=20,
        ),
        Case(
            "penumbral envelope candidates",
            lambda: native.penumbral_envelope_candidates(basis, before, after),
            lambda: _scipy_envelope(basis, before, after),
            reference_name="numpy grid + scipy brentq",
            repeat=5,
            number=5,
        ),
    ]
