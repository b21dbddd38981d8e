"""Geometric states of the kernel's bodies: positions and velocities in the kernel's
frame (ICRF), relative to any centre, as the segments give them."""

from __future__ import annotations

from typing import TYPE_CHECKING

from ._checks import as_time, check_threads
from .arrays import FloatArray, epochs
from .time import Time

if TYPE_CHECKING:
    from .ephemeris import Ephemeris


# Routes kept per Ephemeris for the scalar path, at most this many (target, centre) pairs.
_MAX_ROUTES = 256


def states(eph: Ephemeris, target: str | int, times: Time, center: str | int = "ssb",
           threads: int = 0) -> FloatArray:
    """Geometric states of ``target`` relative to ``center`` at the TDB epochs of
    ``times``: an array of shape (N, 6), position in km and velocity in km/day, in
    the kernel's frame (ICRF). Bodies by name ("Mars", "Moon", "Earth", "SSB") or by
    NAIF id (a planet's barycentre for the names of the planets). For one instant the
    row comes straight from the bodies' evaluators (no batch loop), equal bit for bit
    to the row of an array holding that instant."""
    if type(threads) is int and threads == 0 and type(times) is Time:
        jd = times.jd_tdb   # the defaults need no checks: the scalar path's few hundred ns
    else:
        threads = check_threads(threads)
        jd = as_time(times, "times").jd_tdb
    if type(jd) is float and threads == 0:
        lo, hi = eph.span
        if lo <= jd <= hi:
            try:
                route = eph._state_routes.get((target, center))
            except TypeError:   # an unhashable body: the general path names it
                route = None
            if route is not None:
                row: FloatArray = eph._native._state_row(route, jd)
                return row
    epoch_array = epochs(jd, "times")
    eph._check_span_array(epoch_array)
    ev = eph._evaluator(eph._naif(target)) if eph._naif(target) != 0 else None
    c = eph._naif(center)
    if ev is None:
        raise ValueError("the target must not be the solar-system barycentre")
    if c != 0:
        ev = eph._native.RelativeEvaluator(ev, eph._evaluator(c))
    result: FloatArray = eph._native._states_array(ev, epoch_array, threads)
    routes = eph._state_routes
    if len(routes) < _MAX_ROUTES:
        try:
            routes[(target, center)] = ev
        except TypeError:
            pass
    return result
