"""Pieces the site and longitude searches share (orrim.almanac, orrim.events): the
bodies by name and their evaluators, the checks of instants and sites, the native
Delta T table of the searches, and event times in civil zones."""

from __future__ import annotations

import math
from datetime import datetime
from typing import TYPE_CHECKING, Any, Union

import numpy as np

from ._checks import check_height, is_real
from .time import Time

if TYPE_CHECKING:
    from .ephemeris import Ephemeris

# NAIF codes of the bodies an almanac knows by name (planets as their system barycentres,
# Mercury and Venus as the planets).
BODY_CODES: dict[str, int] = {
    "Sun": 10, "Moon": 301, "Mercury": 199, "Venus": 299, "Mars": 4, "Jupiter": 5,
    "Saturn": 6, "Uranus": 7, "Neptune": 8, "Pluto": 9,
}
EARTH = 399
# A star as (right ascension, declination) in degrees, ICRS/J2000.
StarPosition = tuple[float, float]
Body = Union[str, StarPosition]


def _local(t: Time, tz: str) -> datetime:
    """A scalar Time as an aware datetime in the IANA zone tz (Time.local)."""
    local: datetime = t.local(tz)
    return local

_DELTA_T: list[tuple[Any, Any]] = []


def _native(sky: Ephemeris) -> Any:
    return sky._native


def delta_t_rows() -> tuple[np.ndarray, np.ndarray]:
    """(jd_tt, seconds): the Delta T rows the searches interpolate linearly
    (orrim.time.delta_t_table over its default span)."""
    from orrim.time import delta_t_table

    jd, seconds = delta_t_table()
    return np.asarray(jd, dtype=np.float64), np.asarray(seconds, dtype=np.float64)


def _delta_t_table(sky: Ephemeris) -> Any:
    """The native Delta T table of delta_t_rows(), built once per choice of time data
    (orrim.time.use_time_data switches it)."""
    from orrim.time import time_data_files

    key = time_data_files()
    if not _DELTA_T or _DELTA_T[0][0] != key:
        _DELTA_T[:] = [(key, _native(sky)._DeltaTTable(*delta_t_rows()))]
    return _DELTA_T[0][1]


def _jd_tt(t: Time, name: str) -> float:
    if not isinstance(t, Time):
        raise TypeError(f"{name} must be an orrim Time (got {type(t).__name__})")
    jd = np.asarray(t.jd_tt, dtype=np.float64)
    if jd.ndim != 0:
        raise ValueError(f"{name} must be a single instant")
    return float(jd)


def _check_site(lat: float, lon: float, height_m: float) -> None:
    """ValueError for a latitude outside [-90, 90], a longitude that is not finite or a
    height outside [-12 km, the Moon's distance]; NumPy's scalars count as numbers."""
    if not (is_real(lat) and -90.0 <= float(lat) <= 90.0):
        raise ValueError(f"latitude must be within [-90, 90] degrees (got {lat!r})")
    if not (is_real(lon) and math.isfinite(float(lon))):
        raise ValueError(f"longitude must be finite (got {lon!r})")
    if not (is_real(height_m) and math.isfinite(float(height_m))):
        raise ValueError(f"height_m must be finite (got {height_m!r})")
    check_height(float(height_m))


def _check_span(sky: Ephemeris, jd0: float, jd1: float) -> None:
    if not (math.isfinite(jd0) and math.isfinite(jd1)):
        raise ValueError("the span's ends must be finite")
    sky._check_span(jd0)
    sky._check_span(jd1)


def _check_instants(sky: Ephemeris, *times: Time) -> None:
    """The kernel's span check of each instant, on its TDB (the scale of the span), so
    that the message quotes the instant the caller passed."""
    for t in times:
        jd_tdb = float(np.asarray(t.jd_tdb, dtype=np.float64))
        if not math.isfinite(jd_tdb):
            raise ValueError("the span's ends must be finite")
        sky._check_span(jd_tdb)


def _star_name(ra: float, dec: float) -> str:
    return f"RA {ra:.6f} Dec {dec:+.6f}"


def _target(sky: Ephemeris, body: Body) -> tuple[Any, bool, str, str]:
    """(evaluator, light_time, name, class) of a body: class "Sun", "Moon", "planet" or
    "star"."""
    native = _native(sky)
    if isinstance(body, str):
        code = BODY_CODES.get(body)
        if code is not None:
            cls = body if body in ("Sun", "Moon") else "planet"
            return sky._evaluator(code), True, body, cls
        star = _catalogue_star(body)
        if star is None:
            raise ValueError(f"unknown body: {body!r}")
        ra, dec, pm_ra, pm_dec, parallax, rv = star
        return native.FixedStarEvaluator(ra, dec, pm_ra, pm_dec, parallax, rv), False, body, "star"
    if isinstance(body, tuple) and len(body) == 2:
        ra, dec = (float(body[0]), float(body[1]))
        if not (math.isfinite(ra) and -90.0 <= dec <= 90.0):
            raise ValueError(f"a star position must be (ra_deg, dec_deg) with dec within "
                             f"[-90, 90] (got {body!r})")
        return native.FixedStarEvaluator(ra, dec, 0.0, 0.0, 0.0, 0.0), False, _star_name(ra, dec), "star"
    raise TypeError(f"body must be a name or an (ra_deg, dec_deg) tuple (got {body!r})")


def _star_catalogue() -> Any:
    """orrim.stars' default catalogue when that module is installed, else None."""
    from . import stars

    return stars.default_catalogue()


def _catalogue_star(name: str) -> tuple[float, float, float, float, float, float] | None:
    """(ra, dec, pm_ra_cosdec mas/yr, pm_dec mas/yr, parallax mas, rv km/s) at J2000 of a
    named star of orrim.stars' catalogue (its straight-line space motion from the
    catalogue's epoch), or None when the name is not there or the module is absent."""
    catalogue = _star_catalogue()
    if catalogue is None:
        return None
    try:
        i = catalogue.index(name)
    except ValueError:
        return None
    columns = catalogue.astrometry_j2000()
    ra, dec, pm_ra, pm_dec, parallax, rv = (float(c[i]) for c in columns)
    return ra, dec, pm_ra, pm_dec, parallax, rv


def _star_magnitude(name: str) -> float | None:
    """The catalogue magnitude of a named star of orrim.stars, or None."""
    catalogue = _star_catalogue()
    if catalogue is None:
        return None
    try:
        return float(catalogue.get(name).magnitude)
    except (ValueError, AttributeError):
        return None


def _times(jds: list[float]) -> list[Time]:
    """Times of TT Julian dates, built as one array (far cheaper than one by one)."""
    if len(jds) < 2:
        return [Time.tt(float(jd)) for jd in jds]
    return list(Time.tt(np.array(jds, dtype=np.float64)))
