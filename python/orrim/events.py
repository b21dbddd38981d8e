"""Events of apparent longitude: stations, ingresses into the signs, aspects and
conjunctions of two bodies, and the heliacal rising of a star or planet at a site.

Longitudes are apparent geocentric longitudes on the true ecliptic and equinox of date
(light time, deflection by the Sun, Jupiter and Saturn, annual aberration; IAU 2006
precession with IAU 2000A nutation), the same as a chart's. Each search samples the
longitudes (and daily motions) natively over the span on a grid finer than the fastest
change of the quantity searched, brackets every event between two samples, and refines
it with the module's Brent root finder on the same apparent positions.
"""

from __future__ import annotations

import math
import weakref
from dataclasses import dataclass
from datetime import datetime
from typing import TYPE_CHECKING, Any, Callable

import numpy as np

from ._checks import is_real
from ._search import (BODY_CODES, EARTH, Body, _check_instants, _check_site, _delta_t_table,
                      _jd_tt, _local, _star_magnitude, _target, _times)
from .time import Time

if TYPE_CHECKING:
    from .ephemeris import Ephemeris

__all__ = [
    "Station", "Ingress", "Aspect", "HeliacalRising", "SIGN_NAMES",
    "stations", "ingresses", "aspects", "conjunctions", "heliacal_rising",
]

SIGN_NAMES: tuple[str, ...] = (
    "Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo", "Libra", "Scorpio",
    "Sagittarius", "Capricorn", "Aquarius", "Pisces",
)
# Sampling step (days) of each body: at most about 15 degrees of the fastest
# difference it takes part in, and well under the shortest time between two stations.
_STEP_DAYS: dict[str, float] = {
    "Moon": 0.25, "Sun": 1.0, "Mercury": 1.0, "Venus": 1.0, "Mars": 2.0, "Jupiter": 4.0,
    "Saturn": 4.0, "Uranus": 4.0, "Neptune": 4.0, "Pluto": 4.0,
}
_RATE_STEP_DAYS = 1.0 / 24.0
_ROOT_TOL = 1e-10
# Typical visual magnitudes of the planets near their heliacal risings (for the arcus
# visionis of heliacal_rising when none is given).
_PLANET_MAG: dict[str, float] = {
    "Mercury": -0.5, "Venus": -3.9, "Mars": 1.5, "Jupiter": -1.9, "Saturn": 0.6,
}


@dataclass(frozen=True, slots=True)
class Station:
    """A station: the body's daily motion in apparent longitude changes sign. turns is
    "retrograde" or "direct"; lon the apparent longitude there (degrees)."""

    body: str
    time: Time
    turns: str
    lon: float

    def local(self, tz: str) -> datetime:
        return _local(self.time, tz)


@dataclass(frozen=True, slots=True)
class Ingress:
    """Entry of a body into a sign (sign 0 = Aries ... 11 = Pisces), retrograde when it
    enters moving backwards."""

    body: str
    time: Time
    sign: int
    sign_name: str
    retrograde: bool

    def local(self, tz: str) -> datetime:
        return _local(self.time, tz)


@dataclass(frozen=True, slots=True)
class Aspect:
    """The apparent longitude of body1 minus that of body2 reaches angle (degrees) on
    one side or the other: difference is the exact value of lon1 - lon2 in [0, 360)
    (angle or 360 - angle)."""

    body1: str
    body2: str
    angle: float
    time: Time
    difference: float

    def local(self, tz: str) -> datetime:
        return _local(self.time, tz)


@dataclass(frozen=True, slots=True)
class HeliacalRising:
    """The first morning of visibility: the instant that morning at which the Sun stood
    at -arcus_visionis degrees, the arcus visionis used, the body's signed elongation
    from the Sun (degrees, negative west) and its geometric altitude then."""

    body: str
    time: Time
    arcus_visionis: float
    elongation: float
    altitude: float

    def local(self, tz: str) -> datetime:
        return _local(self.time, tz)


# ------------------------------------------------------------------ helpers

# Chart engines of the bodies of a search, per kernel, held only as long as the kernel's
# object lives (an engine refers to its native objects, never to the object itself).
_ENGINES: weakref.WeakKeyDictionary[Ephemeris, dict[tuple[str, ...], Any]] = weakref.WeakKeyDictionary()


def _engine(sky: Ephemeris, bodies: tuple[str, ...]) -> Any:
    per_sky = _ENGINES.get(sky)
    if per_sky is None:
        per_sky = _ENGINES.setdefault(sky, {})
    engine = per_sky.get(bodies)
    if engine is None:
        engine = sky._native._ChartEngine(sky._planetary, sky._public_specs, sky._body_specs,
                                          list(bodies), _RATE_STEP_DAYS)
        per_sky[bodies] = engine
    return engine


def _tdb(jd_tt: Any) -> Any:
    """TDB of TT Julian dates (the one-term series; under 2 ms)."""
    m = 6.239996 + 1.99096871e-7 * (np.asarray(jd_tt) - 2451545.0) * 86400.0
    return jd_tt + 0.001657 * np.sin(m + 0.01671 * np.sin(m)) / 86400.0


def _body_name(body: str) -> str:
    if not isinstance(body, str) or body not in BODY_CODES:
        raise ValueError(f"unknown body: {body!r}")
    return body


def _span(sky: Ephemeris, t0: Time, t1: Time) -> tuple[float, float] | None:
    jd0, jd1 = _jd_tt(t0, "t0"), _jd_tt(t1, "t1")
    if not jd1 > jd0:
        return None
    _check_instants(sky, t0, t1)
    return jd0, jd1


def _grid(jd0: float, jd1: float, step: float) -> np.ndarray:
    n = max(1, math.ceil((jd1 - jd0) / step))
    return np.linspace(jd0, jd1, n + 1)


def _wrap(d: Any) -> Any:
    """Degrees into [-180, 180)."""
    return (np.asarray(d) + 180.0) % 360.0 - 180.0


def _refine(native: Any, f: Callable[[float], float], a: float, b: float) -> float:
    return float(native.brent_root(f, a, b, _ROOT_TOL))


def _sample(sky: Ephemeris, bodies: tuple[str, ...], grid: np.ndarray) -> np.ndarray:
    engine = _engine(sky, bodies)
    return np.asarray(engine.positions_array(grid, _tdb(grid), 1))


def _at(sky: Ephemeris, bodies: tuple[str, ...], jd: float) -> tuple[float, ...]:
    engine = _engine(sky, bodies)
    return tuple(engine.positions(jd, float(_tdb(jd))))


# ------------------------------------------------------------------ searches


def stations(sky: Ephemeris, body: str, t0: Time, t1: Time) -> list[Station]:
    """Stations of a planet in [t0, t1), in time order. Raises ValueError for the Sun,
    the Moon or an unknown body, and for a span outside the kernel."""
    name = _body_name(body)
    if name in ("Sun", "Moon"):
        raise ValueError(f"{name} has no stations")
    span = _span(sky, t0, t1)
    if span is None:
        return []
    jd0, jd1 = span
    bodies = (name,)
    grid = _grid(jd0, jd1, _STEP_DAYS[name])
    speed = _sample(sky, bodies, grid)[:, 0, 3]
    out = []
    for i in np.nonzero(np.signbit(speed[:-1]) != np.signbit(speed[1:]))[0]:
        t = _refine(sky._native, lambda jd: _at(sky, bodies, jd)[3], grid[i], grid[i + 1])
        if jd0 <= t < jd1:
            turns = "retrograde" if speed[i] > 0.0 else "direct"
            out.append((t, turns, _at(sky, bodies, t)[0]))
    instants = _times([t for t, _, _ in out])
    return [Station(name, ti, turns, lon) for ti, (_, turns, lon) in zip(instants, out)]


def ingresses(sky: Ephemeris, body: str, t0: Time, t1: Time) -> list[Ingress]:
    """Entries of body into the signs (multiples of 30 degrees of apparent longitude) in
    [t0, t1), in time order, each with the sign entered and whether it entered moving
    backwards. Raises ValueError for an unknown body or a span outside the kernel."""
    name = _body_name(body)
    span = _span(sky, t0, t1)
    if span is None:
        return []
    jd0, jd1 = span
    bodies = (name,)
    grid = _grid(jd0, jd1, _STEP_DAYS[name])
    lon = np.unwrap(_sample(sky, bodies, grid)[:, 0, 0], period=360.0)
    sector = np.floor(lon / 30.0)
    out = []
    for i in np.nonzero(sector[:-1] != sector[1:])[0]:
        forward = sector[i + 1] > sector[i]
        boundary = (max(sector[i], sector[i + 1]) * 30.0) % 360.0

        def f(jd: float, b: float = boundary) -> float:
            return float(_wrap(_at(sky, bodies, jd)[0] - b))

        t = _refine(sky._native, f, grid[i], grid[i + 1])
        if jd0 <= t < jd1:
            sign = int(round(boundary / 30.0)) % 12
            if not forward:
                sign = (sign - 1) % 12
            out.append((t, sign, not forward))
    instants = _times([t for t, _, _ in out])
    return [Ingress(name, ti, s, SIGN_NAMES[s], r) for ti, (_, s, r) in zip(instants, out)]


def aspects(sky: Ephemeris, body1: str, body2: str, angle: float, t0: Time, t1: Time
            ) -> list[Aspect]:
    """Instants in [t0, t1) at which lon(body1) - lon(body2) (apparent longitudes of date)
    equals angle or -angle (degrees, 0 to 180), in time order. Raises ValueError for an
    angle outside [0, 180], the same body twice, an unknown body or a span outside the
    kernel."""
    a, b = _body_name(body1), _body_name(body2)
    if a == b:
        raise ValueError("aspects need two different bodies")
    if not (is_real(angle) and 0.0 <= float(angle) <= 180.0):
        raise ValueError(f"angle must be within [0, 180] degrees (got {angle!r})")
    span = _span(sky, t0, t1)
    if span is None:
        return []
    jd0, jd1 = span
    bodies = (a, b)
    grid = _grid(jd0, jd1, min(_STEP_DAYS[a], _STEP_DAYS[b]))
    rows = _sample(sky, bodies, grid)
    diff = rows[:, 0, 0] - rows[:, 1, 0]
    targets = sorted({float(angle) % 360.0, (-float(angle)) % 360.0})
    found = []
    for target in targets:
        g = _wrap(diff - target)
        cross = np.nonzero((np.signbit(g[:-1]) != np.signbit(g[1:]))
                           & (np.abs(g[:-1]) < 90.0) & (np.abs(g[1:]) < 90.0))[0]
        for i in cross:

            def f(jd: float, tg: float = target) -> float:
                p = _at(sky, bodies, jd)
                return float(_wrap(p[0] - p[4] - tg))

            t = _refine(sky._native, f, grid[i], grid[i + 1])
            if jd0 <= t < jd1:
                found.append((t, target))
    found.sort()
    instants = _times([t for t, _ in found])
    return [Aspect(a, b, float(angle), ti, tg) for ti, (_, tg) in zip(instants, found)]


def conjunctions(sky: Ephemeris, body1: str, body2: str, t0: Time, t1: Time) -> list[Aspect]:
    """Instants in [t0, t1) at which the two bodies have the same apparent longitude of
    date (aspects at angle 0)."""
    return aspects(sky, body1, body2, 0.0, t0, t1)


def heliacal_rising(sky: Ephemeris, body: Body, t0: Time, lat: float, lon: float,
                    mag: float | None = None, limiting_mag: float = 6.5,
                    extinction: float = 0.25, search_days: int = 400
                    ) -> HeliacalRising | None:
    """The first heliacal rising of a star or planet seen from the site on or after t0:
    the first morning, after one on which it was not seen, on which the body stands
    above the horizon (-0.5667 degrees geometric, refraction) west of the Sun when the
    Sun is at -arcus visionis. The arcus visionis is the classical value for the body's
    magnitude (mag; when None a planet's typical magnitude, a catalogue star's own
    from orrim.stars; required for a star given by position),
    the sky's limiting magnitude and the extinction coefficient. None when no rising
    happens within search_days days (the search stops two days before the end of the
    kernel's span). Raises ValueError for an invalid site, an unknown body or a missing
    magnitude of a star."""
    _check_site(lat, lon, 0.0)
    jd_tt = _jd_tt(t0, "t0")
    _check_instants(sky, t0)
    native = sky._native
    target, light_time, name, cls = _target(sky, body)
    if cls in ("Sun", "Moon"):
        raise ValueError(f"{name} has no heliacal rising in this sense")
    if mag is None:
        mag = _PLANET_MAG.get(name)
        if mag is None and isinstance(body, str):
            mag = _star_magnitude(body)
        if mag is None:
            raise ValueError(f"a magnitude is needed for {name}")
    if not isinstance(search_days, int) or search_days < 1:
        raise ValueError(f"search_days must be a positive integer (got {search_days!r})")
    # The search reads the ephemeris up to the last morning it examines: it stops two
    # days inside the end of the kernel's span.
    search_days = min(search_days, int(sky.span[1] - jd_tt) - 2)
    if search_days < 1:
        return None
    earth = sky._evaluator(EARTH)
    sun_geo = native.TtToTdbEvaluator(native.RelativeEvaluator(sky._evaluator(10), earth))
    if light_time:
        seen = native.TtToTdbEvaluator(native.RelativeEvaluator(target, earth))
    else:
        seen = target
    earth_tt = native.TtToTdbEvaluator(earth)
    table = _delta_t_table(sky)
    delta_t = float(table.seconds_at(jd_tt))
    rate = (float(table.seconds_at(jd_tt + 365.25)) - delta_t) / 365.25
    jd_ut = jd_tt - delta_t / 86400.0
    av = float(native.arcus_visionis(float(mag), float(limiting_mag), float(extinction)))
    event = native.search_heliacal_rising(seen, sun_geo, jd_ut, float(lat), float(lon), av,
                                          search_days, delta_t, earth_tt, rate)
    if not event.is_found:
        return None
    jd_event_tt = event.jd_ut + (delta_t + rate * (event.jd_ut - jd_ut)) / 86400.0
    return HeliacalRising(name, Time.tt(jd_event_tt), av, event.elongation, event.star_altitude)
