"""The phenomena of the Sun, the Moon and the planets over a span: greatest elongations
of Mercury and Venus, oppositions and conjunctions with the Sun, perihelia and aphelia,
the Moon's perigees, apogees and greatest declinations, equinoxes and solstices, and
conjunctions in longitude of the planets with each other and with the Moon, found
natively (see ``_PhenomenaSearch``)."""

from __future__ import annotations

import threading
import weakref
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

import numpy as np

from ._checks import as_time, check_threads

if TYPE_CHECKING:
    from .ephemeris import Ephemeris as Sky
    from .time import Time

_AU_KM = 149597870.7
BODIES = ("Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus",
          "Neptune", "Pluto")
# Names of the search's bodies by index: the ten, then the Earth (its perihelia, aphelia).
_NAMES = BODIES + ("Earth",)
# NAIF ids of the bodies as the search reads them (Mercury, Venus: the planets; Mars to
# Pluto: their systems' barycentres).
_IDS = (10, 301, 199, 299, 4, 5, 6, 7, 8, 9)
KINDS = ("greatest elongation east", "greatest elongation west", "opposition", "conjunction",
         "superior conjunction", "inferior conjunction", "perihelion", "aphelion", "perigee",
         "apogee", "greatest north declination", "greatest south declination",
         "March equinox", "June solstice", "September equinox", "December solstice")
# What ``value`` holds, by kind.
UNITS = {"greatest elongation east": "elongation, degrees",
         "greatest elongation west": "elongation, degrees",
         "opposition": "elongation, degrees", "conjunction": "separation, degrees",
         "superior conjunction": "separation, degrees",
         "inferior conjunction": "separation, degrees", "perihelion": "distance, au",
         "aphelion": "distance, au", "perigee": "distance, km", "apogee": "distance, km",
         "greatest north declination": "declination, degrees",
         "greatest south declination": "declination, degrees", "March equinox": "",
         "June solstice": "", "September equinox": "", "December solstice": ""}


@dataclass(frozen=True, slots=True)
class Phenomenon:
    """One phenomenon: its instant ``time``, its ``kind`` (one of KINDS), the ``body``
    (one of BODIES, or "Earth" for its perihelia and aphelia) and the ``other`` body of a
    conjunction or opposition (None otherwise; "Sun" for conjunctions and oppositions
    with the Sun), and ``value`` as UNITS[kind] says: the
    elongation (greatest elongations, oppositions), the separation of the two apparent
    places (conjunctions), the distance (perihelia, aphelia in au; perigees, apogees in
    km), the Moon's declination; 0 for equinoxes and solstices."""

    time: Time
    kind: str
    body: str
    other: str | None
    value: float

    def __str__(self) -> str:
        other = f" with {self.other}" if self.other else ""
        unit = UNITS[self.kind]
        value = f" ({unit.split(',')[0]} {self.value:.4g})" if unit else ""
        return f"{self.time.iso()} {self.body} {self.kind}{other}{value}"


_searches: weakref.WeakKeyDictionary[Any, Any] = weakref.WeakKeyDictionary()
_lock = threading.Lock()


def _search(sky: Sky) -> Any:
    with _lock:
        s = _searches.get(sky)
        if s is None:
            from .observe import chain

            s = sky._native._PhenomenaSearch([chain(sky, i) for i in _IDS], chain(sky, 399))
            _searches[sky] = s
        return s


def phenomena(sky: Sky, t0: Time, t1: Time, kinds: Any = None, *, moon: bool = True,
              pairs: bool = True, threads: int = 0) -> list[Phenomenon]:
    """The phenomena with instants in [t0, t1), in time order; ``kinds`` (a kind or a
    collection of KINDS) keeps only those, ``moon=False`` leaves out the Moon's
    (perigees, apogees, greatest declinations, conjunctions with the Moon) and
    ``pairs=False`` the conjunctions of two bodies other than the Sun (the search is the
    faster for both). The places are apparent and geocentric of date
    (oppositions, conjunctions, equinoxes and solstices in ecliptic longitude; greatest
    elongations and declinations of the apparent places); distances geometric. ValueError
    for an instant outside the kernel's span, t1 not after t0, or an unknown kind."""
    from .time import Time as _Time

    t0, t1 = as_time(t0, "t0"), as_time(t1, "t1")
    threads = check_threads(threads)
    a, b = t0.jd_tdb, t1.jd_tdb
    if not isinstance(a, float) or not isinstance(b, float):
        raise ValueError("t0 and t1 must be single instants")
    if not b > a:
        raise ValueError(f"t1 must be after t0 (got {t0.iso()} to {t1.iso()})")
    sky._check_span(a)
    sky._check_span(b)
    wanted: set[str] | None = None
    if kinds is not None:
        wanted = {kinds} if isinstance(kinds, str) else set(kinds)
        unknown = sorted(wanted - set(KINDS))
        if unknown:
            raise ValueError(f"unknown kinds {unknown}; choose among {', '.join(KINDS)}")
    rows = _search(sky).search(a, b, threads, bool(moon), bool(pairs))
    if wanted is not None:
        rows = [r for r in rows if KINDS[r[1]] in wanted]
    if not rows:
        return []
    times = _Time.tdb(np.array([r[0] for r in rows]))
    out = []
    for k, (_, kind, body, other, value) in enumerate(rows):
        name = KINDS[kind]
        if name in ("perihelion", "aphelion"):
            value /= _AU_KM
        out.append(Phenomenon(times[k], name, _NAMES[body], _NAMES[other] if other >= 0 else None,
                              float(value)))
    return out
