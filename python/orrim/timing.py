"""Times an astrologer chooses by: the planetary hours of a day at a site and the
void-of-course Moon over a span.

Planetary hours (Vettius Valens, Anthology I.10; W. Lilly, Christian Astrology, 1647,
p. 474): the planetary day runs from sunrise to the next sunrise; the daylight and the
night are each divided into twelve equal (unequal, "temporal") hours; the first hour
belongs to the ruler of the weekday (Sunday the Sun, Monday the Moon, Tuesday Mars,
Wednesday Mercury, Thursday Jupiter, Friday Venus, Saturday Saturn), the following ones
step down the Chaldean order Saturn, Jupiter, Mars, Sun, Venus, Mercury, Moon. Sunrise
and sunset are the almanac's (orrim.almanac.risings: the Sun's upper limb on the
refracted horizon). The weekday is that of the sunrise's civil date in ``tz`` (or in
local mean time from the longitude when no zone is given).

Void-of-course Moon (Lilly, p. 112; the modern rule of the traditional aspects): from
the Moon's last exact Ptolemaic aspect (conjunction, sextile, square, trine,
opposition) to one of the Sun, Mercury, Venus, Mars, Jupiter and Saturn while in a
sign, to its entry into the next sign (apparent longitudes of date).
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import TYPE_CHECKING

import numpy as np

if TYPE_CHECKING:
    from .ephemeris import Ephemeris as Sky
    from .time import Time

__all__ = ["CHALDEAN", "PlanetaryHour", "VoidOfCourse", "planetary_hours", "void_of_course"]

CHALDEAN: tuple[str, ...] = ("Saturn", "Jupiter", "Mars", "Sun", "Venus", "Mercury", "Moon")
# Python's weekday() order: Monday first.
WEEKDAY_RULERS: tuple[str, ...] = ("Moon", "Mars", "Mercury", "Jupiter", "Venus", "Saturn",
                                   "Sun")
VOC_BODIES: tuple[str, ...] = ("Sun", "Mercury", "Venus", "Mars", "Jupiter", "Saturn")
PTOLEMAIC: tuple[float, ...] = (0.0, 60.0, 90.0, 120.0, 180.0)


@dataclass(frozen=True, slots=True)
class PlanetaryHour:
    """Hour ``number`` 1-24 (1-12 by day) from ``start`` to ``end``, ruled by ``ruler``."""

    number: int
    ruler: str
    start: Time
    end: Time
    day: bool


def _civil_weekday(t: Time, lon: float, tz: str | None) -> int:
    from datetime import datetime, timedelta, timezone

    unix = (float(t.jd_utc) - 2440587.5) * 86400.0
    if tz is None:
        from ._checks import reduce_longitude

        # Local mean time of the site's meridian (a longitude of any size reduced first).
        hours = ((reduce_longitude(lon) + 180.0) % 360.0 - 180.0) / 15.0
        local = datetime.fromtimestamp(unix, timezone.utc) + timedelta(hours=hours)
    else:
        from zoneinfo import ZoneInfo

        local = datetime.fromtimestamp(unix, ZoneInfo(tz))
    return local.weekday()


def _zone(tz: object) -> str | None:
    if tz is None:
        return None
    if not isinstance(tz, str):
        raise TypeError(f"tz must be an IANA zone name or None, not {type(tz).__name__}")
    from zoneinfo import ZoneInfo

    try:
        ZoneInfo(tz)
    except (ValueError, KeyError, OSError):
        raise ValueError(f"tz {tz!r} is not an IANA time zone") from None
    return tz


def planetary_hours(sky: Sky, t: Time, lat: float, lon: float,
                    tz: str | None = None) -> list[PlanetaryHour]:
    """The 24 planetary hours of the planetary day containing the instant t at the site
    (a moment before the day's sunrise belongs to the previous day). Raises ValueError
    where the Sun does not rise and set (polar day or night)."""
    from . import almanac
    from .ephemeris import check_site
    from .time import Time as T
    from .time import as_time

    t = as_time(t, "t")
    lat, lon = check_site(lat, lon)
    tz = _zone(tz)
    if np.ndim(t.jd_tt) != 0:
        raise ValueError("planetary_hours takes one instant, not an array of them")
    jd = float(t.jd_tt)
    span0, span1 = T.tt(jd - 1.6), T.tt(jd + 1.6)
    events = almanac.risings_and_settings(sky, "Sun", span0, span1, lat, lon)
    rises = [e.jd_tt for e in events if e.kind == "rising"]
    sets = [e.jd_tt for e in events if e.kind == "setting"]
    before = [r for r in rises if r <= jd]
    if not before:
        raise ValueError("the Sun does not rise at this site near this instant (polar night "
                         "or day): no planetary hours")
    sunrise = before[-1]
    sunset = next((s for s in sets if s > sunrise), None)
    nxt = next((r for r in rises if r > sunrise), None)
    if sunset is None or nxt is None or sunset > nxt:
        raise ValueError("the Sun does not set and rise again within the day at this site "
                         "(polar day or night): no planetary hours")
    first = WEEKDAY_RULERS[_civil_weekday(T.tt(sunrise), lon, tz)]
    k0 = CHALDEAN.index(first)
    out = []
    for h in range(24):
        if h < 12:
            a = sunrise + (sunset - sunrise) * h / 12.0
            b = sunrise + (sunset - sunrise) * (h + 1) / 12.0
        else:
            a = sunset + (nxt - sunset) * (h - 12) / 12.0
            b = sunset + (nxt - sunset) * (h - 11) / 12.0
        out.append(PlanetaryHour(h + 1, CHALDEAN[(k0 + h) % 7], T.tt(a), T.tt(b), h < 12))
    return out


@dataclass(frozen=True, slots=True)
class VoidOfCourse:
    """The Moon void of course from ``start`` (its last aspect: ``aspect`` degrees to
    ``body``; when it made none in the sign, its entry into the sign, with ``body`` and
    ``aspect`` None) to ``end`` (its entry into sign ``next_sign``)."""

    start: Time
    end: Time
    body: str | None
    aspect: float | None
    next_sign: str


def void_of_course(sky: Sky, t0: Time, t1: Time) -> list[VoidOfCourse]:
    """The void-of-course periods that end (at the Moon's ingress) within [t0, t1)."""
    from . import events
    from .time import Time as T
    from .time import as_time

    t0, t1 = as_time(t0, "t0"), as_time(t1, "t1")
    if np.ndim(t0.jd_tt) != 0 or np.ndim(t1.jd_tt) != 0:
        raise ValueError("void_of_course takes two instants, not arrays of them")
    jd0, jd1 = float(t0.jd_tt), float(t1.jd_tt)
    # From the ingress before t0 (a sign takes the Moon under 2.8 days).
    ingresses = events.ingresses(sky, "Moon", T.tt(jd0 - 3.0), t1)
    if len(ingresses) < 2:
        return []
    a0 = ingresses[0].time
    hits: list[tuple[float, str, float]] = []
    for body in VOC_BODIES:
        for angle in PTOLEMAIC:
            for a in events.aspects(sky, "Moon", body, angle, a0, t1):
                hits.append((float(a.time.jd_tt), body, angle))
    hits.sort()
    out = []
    for prev, ing in zip(ingresses, ingresses[1:]):
        begin, end = float(prev.time.jd_tt), float(ing.time.jd_tt)
        if not jd0 <= end < jd1:
            continue
        inside = [h for h in hits if begin < h[0] < end]
        if inside:
            jd, body, angle = inside[-1]
            out.append(VoidOfCourse(T.tt(jd), ing.time, body, angle, ing.sign_name))
        else:
            out.append(VoidOfCourse(prev.time, ing.time, None, None, ing.sign_name))
    return out
