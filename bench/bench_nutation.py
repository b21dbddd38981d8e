"""IAU 2000A nutation: a fresh epoch per call against pyerfa's IAU 2006/2000A nutation,
a memoised epoch against a fresh one, and the aberration and frame-bias corrections."""

import itertools
import pathlib
import sys

import erfa
import numpy as np
from run import Case

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))

import _orrim_native as native  # noqa: E402
from nutation_tables import load_nutation_tables  # noqa: E402


def cases():
    native.set_nutation_2000a_tables(*load_nutation_tables())
    ours_epochs = itertools.count()
    ref_epochs = itertools.count()

    def ours_fresh():
        return native.nutation_2000a(2460000.5 + 0.01 * next(ours_epochs))

    def erfa_fresh():
        return erfa.nut06a(2460000.5 + 0.01 * next(ref_epochs), 0.0)

    fresh_epochs = itertools.count()

    def ours_memo_hit():
        return native.nutation_2000a(2451545.0)

    def ours_memo_miss():
        return native.nutation_2000a(2440000.5 + 0.01 * next(fresh_epochs))

    p = (1.4e8, -2.3e7, 6.1e7)
    v = (-2.5e6, 1.3e6, 5.6e5)
    beta = np.array(v) / 25902068371.2
    pn = np.array(p) / np.linalg.norm(p)
    bm1 = np.sqrt(1.0 - beta @ beta)
    rb = erfa.bp00(2451545.0, 0.0)[0]

    return [
        Case("nutation_2000a fresh epoch", ours_fresh, erfa_fresh, "erfa.nut06a",
             repeat=5, number=200),
        Case("nutation_2000a memo hit vs fresh epoch", ours_memo_hit, ours_memo_miss,
             "fresh epoch", repeat=5, number=200),
        Case("apply_aberration_velocity", lambda: native.apply_aberration_velocity(p, v),
             lambda: erfa.ab(pn, beta, 1e300, bm1), "erfa.ab", repeat=5, number=2000),
        Case("apply_frame_bias", lambda: native.apply_frame_bias(p),
             lambda: rb @ np.array(p), "numpy rb @ v", repeat=5, number=2000),
    ]
