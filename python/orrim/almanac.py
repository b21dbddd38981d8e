"""The almanac of a site: risings, settings and meridian transits of the Sun, the Moon,
the planets and the stars, twilight, the quarters of the Moon and its illuminated
fraction.

Conventions (those of the printed almanacs, and of Skyfield's ``almanac`` module):

* Altitudes are apparent and topocentric: light time from the site, aberration of the
  site's velocity (the Earth's orbit plus its rotation), the true equator and equinox of
  date (IAU 2006/2000A), the Earth turned through UT1 = TT - Delta T, Delta T from the
  package's model (orrim.time.delta_t_table; a Delta T given to one instant does not
  apply to the searches). Because the site is
  subtracted from the body, the Moon's parallax is in every altitude. No deflection of
  light, no polar motion.
* A body rises or sets when the unrefracted altitude of its centre reaches the horizon
  altitude h0: -34' of standard refraction for planets and stars; -50' for the Sun (34'
  refraction and a 16' semidiameter, its upper limb); for the Moon -34' minus its
  topocentric semidiameter asin(1737.4 km / distance) (upper limb). ``horizon_deg``
  replaces h0 with a fixed altitude.
* A transit is the passage of the body through the upper meridian (hour angle 0).
* Civil, nautical and astronomical twilight begin (dawn) and end (dusk) when the Sun's
  centre reaches -6, -12 and -18 degrees (unrefracted).
* The quarters of the Moon are the instants at which the apparent geocentric ecliptic
  longitude of date of the Moon minus that of the Sun is 0, 90, 180 and 270 degrees.
* The illuminated fraction is (1 + cos i) / 2, i the phase angle at the body between the
  Earth's centre (the body at the light-time-retarded epoch) and the Sun.

A day on which an event does not happen (polar day or night, a Moon that does not rise)
simply contributes no event. Every search runs natively over the whole span.
"""

from __future__ import annotations

import math
from collections.abc import Sequence
from dataclasses import dataclass, field
from datetime import datetime
from typing import TYPE_CHECKING

import numpy as np

# The searches' shared pieces live in orrim._search (below this module and orrim.events);
# their names stay importable from here.
from ._checks import reduce_longitude
from ._search import (BODY_CODES, EARTH, Body, StarPosition, _catalogue_star, _check_instants,
                      _check_site, _check_span, _delta_t_table, _jd_tt, _local, _native,
                      _star_catalogue, _star_magnitude, _star_name, _target, _times,
                      delta_t_rows)
from .time import Time
from .time._time import local_of_tt

if TYPE_CHECKING:
    from .ephemeris import Ephemeris

__all__ = [
    "Event",
    "MoonPhase",
    "MOON_PHASE_NAMES",
    "risings",
    "settings",
    "transits",
    "twilight",
    "moon_phases",
    "illumination",
    "times",
]

REFRACTION_DEG = -34.0 / 60.0
SUN_HORIZON_DEG = -50.0 / 60.0
MOON_RADIUS_KM = 1737.4
TWILIGHT_DEPRESSIONS: tuple[tuple[str, float], ...] = (
    ("civil", -6.0), ("nautical", -12.0), ("astronomical", -18.0),
)
MOON_PHASE_NAMES: tuple[str, str, str, str] = (
    "New Moon", "First Quarter", "Full Moon", "Last Quarter",
)
_KINDS = {0: "rising", 1: "setting", 2: "transit", 3: "lower transit"}


@dataclass(frozen=True, slots=True)
class Event:
    """One event at a site: kind ("rising", "setting", "transit", "lower transit",
    "civil dawn", "civil dusk", "nautical dawn", ... "astronomical dusk"), the TT Julian
    date, and the body's name ("Sun", "Moon", ...; a star given by position is named
    "RA <ra> Dec <dec>"). ``time`` is the orrim Time of the event, made on first use
    (a year of events costs its searches far less than building every instant's time
    scales; ``times(events)`` builds them all in one array)."""

    kind: str
    jd_tt: float
    body: str
    _time: Time | None = field(default=None, compare=False, repr=False)

    @property
    def time(self) -> Time:
        t = self._time
        if t is None:
            t = Time.tt(self.jd_tt)
            object.__setattr__(self, "_time", t)
        return t

    def local(self, tz: str) -> datetime:
        """The event's time as an aware datetime in the IANA zone tz (Time.local)."""
        t = self._time
        if t is None:   # straight from jd_tt: its Time need not be built for this
            return local_of_tt(self.jd_tt, tz)
        return _local(t, tz)


_event_setters = tuple(Event.__dict__[f].__set__ for f in ("kind", "jd_tt", "body", "_time"))
_new_object = object.__new__


def _event(kind: str, jd_tt: float, body: str) -> Event:
    """Event(kind, jd_tt, body) through its slots: a year of risings builds thousands."""
    e: Event = _new_object(Event)
    set_kind, set_jd, set_body, set_time = _event_setters
    set_kind(e, kind)
    set_jd(e, jd_tt)
    set_body(e, body)
    set_time(e, None)
    return e


def times(events: Sequence[Event]) -> Time:
    """The times of events as one array Time (TT), in their order."""
    return Time.tt(np.array([e.jd_tt for e in events], dtype=np.float64))


@dataclass(frozen=True, slots=True)
class MoonPhase:
    """A quarter of the Moon: name (MOON_PHASE_NAMES), quarter 0..3 and time."""

    name: str
    quarter: int
    time: Time

    def local(self, tz: str) -> datetime:
        """The phase's time as an aware datetime in the IANA zone tz."""
        return _local(self.time, tz)


def _horizon(cls: str, horizon_deg: float | None) -> tuple[float, float]:
    if horizon_deg is not None:
        if not math.isfinite(horizon_deg):
            raise ValueError(f"horizon_deg must be finite (got {horizon_deg!r})")
        return (float(horizon_deg), 0.0)
    if cls == "Sun":
        return (SUN_HORIZON_DEG, 0.0)
    if cls == "Moon":
        return (REFRACTION_DEG, MOON_RADIUS_KM)
    return (REFRACTION_DEG, 0.0)


def _search(sky: Ephemeris, body: Body, t0: Time, t1: Time, lat: float, lon: float,
            height_m: float, horizons: list[tuple[float, float]] | None,
            horizon_deg: float | None, want_transits: bool, kinds: int = 3
            ) -> tuple[list[tuple[float, int, int]], str]:
    jd0, jd1 = _jd_tt(t0, "t0"), _jd_tt(t1, "t1")
    _check_site(lat, lon, height_m)
    target, light_time, name, cls = _target(sky, body)
    if not jd1 > jd0:
        return [], name
    _check_instants(sky, t0, t1)
    if horizons is None:
        horizons = [_horizon(cls, horizon_deg)]
    rows = _native(sky)._horizon_events(
        target, sky._evaluator(EARTH), light_time, _delta_t_table(sky), float(lat),
        reduce_longitude(float(lon)), float(height_m), jd0, jd1, horizons, want_transits, kinds)
    return rows, name


# ------------------------------------------------------------------ public functions


def risings(sky: Ephemeris, body: Body, t0: Time, t1: Time, lat: float, lon: float,
            height_m: float = 0.0, horizon_deg: float | None = None) -> list[Event]:
    """Risings of body in [t0, t1) seen from the site (geodetic degrees, east positive;
    height above the WGS-84 ellipsoid in metres), in time order. body: a name ("Sun",
    "Moon", "Mars", ...; a catalogue star's name when orrim.stars is installed) or an
    (ra_deg, dec_deg) J2000 tuple. horizon_deg replaces the standard horizon (see the
    module's conventions). Raises ValueError for a latitude outside [-90, 90], a
    non-finite longitude or height, an unknown body or a span outside the kernel."""
    rows, name = _search(sky, body, t0, t1, lat, lon, height_m, None, horizon_deg, False, 1)
    return [_event("rising", jd, name) for jd, kind, _ in rows if kind == 0]


def settings(sky: Ephemeris, body: Body, t0: Time, t1: Time, lat: float, lon: float,
             height_m: float = 0.0, horizon_deg: float | None = None) -> list[Event]:
    """Settings of body in [t0, t1); arguments and errors as risings()."""
    rows, name = _search(sky, body, t0, t1, lat, lon, height_m, None, horizon_deg, False, 2)
    return [_event("setting", jd, name) for jd, kind, _ in rows if kind == 1]


def risings_and_settings(sky: Ephemeris, body: Body, t0: Time, t1: Time, lat: float, lon: float,
                         height_m: float = 0.0, horizon_deg: float | None = None
                         ) -> list[Event]:
    """Risings and settings of body in [t0, t1) from one search, in time order."""
    rows, name = _search(sky, body, t0, t1, lat, lon, height_m, None, horizon_deg, False)
    return [_event(_KINDS[kind], jd, name) for jd, kind, _ in rows if kind in (0, 1)]


def transits(sky: Ephemeris, body: Body, t0: Time, t1: Time, lat: float, lon: float,
             height_m: float = 0.0, lower: bool = False) -> list[Event]:
    """Upper meridian transits (hour angle 0) of body in [t0, t1), with lower=True also
    the lower ones (hour angle 180, kind "lower transit"); arguments and errors as
    risings()."""
    rows, name = _search(sky, body, t0, t1, lat, lon, height_m, [], None, True)
    keep = (2, 3) if lower else (2,)
    return [_event(_KINDS[kind], jd, name) for jd, kind, _ in rows if kind in keep]


def twilight(sky: Ephemeris, t0: Time, t1: Time, lat: float, lon: float,
             height_m: float = 0.0) -> list[Event]:
    """Beginnings (dawn) and ends (dusk) of civil, nautical and astronomical twilight in
    [t0, t1), in time order: the Sun's centre rising or setting through -6, -12 and -18
    degrees. Kinds "civil dawn", "civil dusk", "nautical dawn", ..., "astronomical dusk".
    Arguments and errors as risings()."""
    horizons = [(depression, 0.0) for _, depression in TWILIGHT_DEPRESSIONS]
    rows, _ = _search(sky, "Sun", t0, t1, lat, lon, height_m, horizons, None, False)
    return [_event(f"{TWILIGHT_DEPRESSIONS[h][0]} {'dawn' if kind == 0 else 'dusk'}", jd, "Sun")
            for jd, kind, h in rows]


def moon_phases(sky: Ephemeris, t0: Time, t1: Time) -> list[MoonPhase]:
    """New Moons, First Quarters, Full Moons and Last Quarters in [t0, t1), in time
    order. Raises ValueError for a span outside the kernel."""
    jd0, jd1 = _jd_tt(t0, "t0"), _jd_tt(t1, "t1")
    if not jd1 > jd0:
        return []
    _check_instants(sky, t0, t1)
    rows = _native(sky)._moon_phases(sky._evaluator(301), sky._evaluator(10),
                                     sky._evaluator(EARTH), jd0, jd1)
    instants = _times([r[0] for r in rows])
    return [MoonPhase(MOON_PHASE_NAMES[q], q, t) for (_, q), t in zip(rows, instants)]


def illumination(sky: Ephemeris, t: Time, body: str = "Moon") -> float | np.ndarray:
    """Illuminated fraction of body's disc seen from the Earth's centre at t (a float for
    a single instant, an array for an array Time): (1 + cos i) / 2, i the phase angle.
    Raises ValueError for the Sun or an unknown body."""
    if body == "Sun" or body not in BODY_CODES:
        raise ValueError(f"illumination needs a body lit by the Sun (got {body!r})")
    if not isinstance(t, Time):
        raise TypeError(f"t must be an orrim Time (got {type(t).__name__})")
    jd = np.asarray(t.jd_tt, dtype=np.float64)
    tdb = np.asarray(t.jd_tdb, dtype=np.float64)
    for x in (tdb.min(), tdb.max()) if tdb.size else ():
        sky._check_span(float(x))
    out = _native(sky)._illuminated_fraction(sky._evaluator(BODY_CODES[body]),
                                             sky._evaluator(10), sky._evaluator(EARTH),
                                             jd.reshape(-1))
    if jd.ndim == 0:
        return float(out[0])
    return np.asarray(out).reshape(jd.shape)
