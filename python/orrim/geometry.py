"""Geometric states of the kernel's bodies: positions and velocities in the kernel's
frame (ICRF), relative to any centre, as the segments give them."""

from __future__ import annotations

from typing import TYPE_CHECKING

from ._checks import as_time, check_threads
from .arrays import FloatArray, epochs

if TYPE_CHECKING:
    from .ephemeris import Ephemeris
    from .time import Time


def states(eph: Ephemeris, target: str | int, times: Time, center: str | int = "ssb",
           threads: int = 0) -> FloatArray:
    """States of ``target`` relative to ``center`` at the TDB epochs of ``times``, shape
    (N, 6), km and km/day (see Sky.states)."""
    threads = check_threads(threads)
    jd = epochs(as_time(times, "times").jd_tdb, "times")
    eph._check_span_array(jd)
    ev = eph._evaluator(eph._naif(target)) if eph._naif(target) != 0 else None
    c = eph._naif(center)
    if ev is None:
        raise ValueError("the target must not be the solar-system barycentre")
    if c != 0:
        ev = eph._native.RelativeEvaluator(ev, eph._evaluator(c))
    result: FloatArray = eph._native._states_array(ev, jd, threads)
    return result
