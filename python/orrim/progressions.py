"""Solar-arc directions and the tertiary and minor progressed instants (secondary
progressions with their progressed angles are orrim.returns.progressed_chart).

Conventions (also in docs/astro.md):

- The solar arc at a target instant is the progressed Sun's advance over the natal Sun,
  the progressed instant being one day after birth for each tropical year of life
  (365.2422 days, as orrim.returns.progressed_instant): in longitude, every natal
  point's longitude plus that arc; in right ascension, every point's right ascension
  plus the Sun's advance in right ascension, turned back to the ecliptic (latitude 0)
  through the natal true obliquity (C. E. O. Carter, Symbolic Directions in Modern
  Astrology, 1929, for the arc; the equatorial variant as in N. de Vore, Encyclopedia
  of Astrology, 1947, "Directions").
- Tertiary progressions take one day after birth for each tropical (periodic) lunar
  month of life (27.321582 days; E. H. Troinski); minor progressions one tropical lunar
  month after birth for each tropical year of life.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import TYPE_CHECKING

from . import charting
from ._natal_checks import require_chart, require_instant

if TYPE_CHECKING:
    from .chart import Chart
    from .ephemeris import Ephemeris
    from .time import Time

TROPICAL_YEAR_DAYS = 365.2422
LUNAR_MONTH_DAYS = 27.321582


def _tt(t: Time, name: str) -> float:
    value = t.jd_tt
    if not isinstance(value, float):
        raise ValueError(f"{name} must be one instant")
    return value


def tertiary_instant(natal_time: Time, target: Time) -> Time:
    """The tertiary-progressed instant of ``target``: a day after birth for each
    tropical lunar month of life (TT)."""
    require_instant(natal_time, "natal_time")
    require_instant(target, "target")
    from .time import Time

    birth = _tt(natal_time, "natal_time")
    return Time.tt(birth + (_tt(target, "target") - birth) / LUNAR_MONTH_DAYS)


def minor_instant(natal_time: Time, target: Time) -> Time:
    """The minor-progressed instant of ``target``: a tropical lunar month after birth
    for each tropical year of life (TT)."""
    require_instant(natal_time, "natal_time")
    require_instant(target, "target")
    from .time import Time

    birth = _tt(natal_time, "natal_time")
    years = (_tt(target, "target") - birth) / TROPICAL_YEAR_DAYS
    return Time.tt(birth + years * LUNAR_MONTH_DAYS)


@dataclass(frozen=True)
class SolarArc:
    """Solar-arc directions at a target: ``arc`` (degrees, in longitude or right
    ascension by ``mode``), the progressed instant's TT Julian date and the directed
    ecliptic longitudes of the natal points by name."""

    mode: str
    arc: float
    progressed_jd_tt: float
    longitudes: dict[str, float]


def _ra(lon: float, lat: float, eps: float) -> float:
    l, b, e = math.radians(lon), math.radians(lat), math.radians(eps)
    return math.degrees(math.atan2(math.sin(l) * math.cos(e) - math.tan(b) * math.sin(e),
                                   math.cos(l))) % 360.0


def solar_arc(sky: Ephemeris, natal: Chart, target: Time, mode: str = "longitude") -> SolarArc:
    """The solar-arc directions of ``natal`` at ``target`` (mode "longitude" or "ra")."""
    require_chart(natal, "natal")
    require_instant(target, "target")
    if mode not in ("longitude", "ra"):
        raise ValueError(f"mode must be 'longitude' or 'ra' (got {mode!r})")
    from .time import Time

    birth = _tt(natal.time, "natal.time")
    prog_tt = birth + (_tt(target, "target") - birth) / TROPICAL_YEAR_DAYS
    if prog_tt < birth:
        raise ValueError("target must not be before the birth")
    sun = charting.positions(sky, Time.tt([prog_tt]), ["Sun"])["Sun"]
    sun_lon, sun_lat = float(sun.lon[0]), float(sun.lat[0])
    natal_sun = natal.points["Sun"]
    points = {name: (p.lon, p.lat) for name, p in natal.points.items()}
    points.update({"Asc": (natal.asc, 0.0), "MC": (natal.mc, 0.0)})
    eps = natal.obliquity
    if mode == "longitude":
        arc = (sun_lon - natal_sun.lon) % 360.0
        out = {n: (lon + arc) % 360.0 for n, (lon, _) in points.items()}
    else:
        arc = (_ra(sun_lon, sun_lat, eps) - _ra(natal_sun.lon, natal_sun.lat, eps)) % 360.0
        e = math.radians(eps)
        out = {}
        for n, (lon, lat) in points.items():
            ra = math.radians((_ra(lon, lat, eps) + arc) % 360.0)
            out[n] = math.degrees(math.atan2(math.sin(ra), math.cos(ra) * math.cos(e))) % 360.0
    return SolarArc(mode, arc, prog_tt, out)


ANGLE_METHODS = ("naibod", "solar arc", "mean sun")


@dataclass(frozen=True)
class ProgressedAngles:
    """The progressed angles of a target by ``method``: ``armc``, ``mc`` and ``asc``
    (degrees), for ``years`` of life."""

    method: str
    years: float
    armc: float
    mc: float
    asc: float


def progressed_angles(sky: Ephemeris, natal: Chart, target: Time,
                      method: str = "naibod") -> ProgressedAngles:
    """The secondary-progressed angles of ``target``: "naibod" the natal ARMC advanced in
    right ascension by the Sun's mean motion (360 / 365.2422 degrees a year of life);
    "solar arc" the natal MC advanced in longitude by the solar arc; "mean sun" the natal
    MC advanced in longitude by the Sun's mean motion. The Ascendant follows from the
    ARMC (that of the MC for the two longitude methods) at the birth latitude with the
    natal true obliquity (as orrim.returns.progressed_chart, which uses the progressed
    instant's)."""
    from ._native import native

    require_chart(natal, "natal")
    require_instant(target, "target")

    if method not in ANGLE_METHODS:
        raise ValueError(f"method must be one of {', '.join(ANGLE_METHODS)} (got {method!r})")
    birth = _tt(natal.time, "natal.time")
    years = (_tt(target, "target") - birth) / TROPICAL_YEAR_DAYS
    if years < 0:
        raise ValueError("target must not be before the birth")
    eps = natal.obliquity
    rate = 360.0 / TROPICAL_YEAR_DAYS
    if method == "naibod":
        armc = (natal.armc + rate * years) % 360.0
        mc = float(native.mc_from_armc(armc, eps))
    else:
        arc = (solar_arc(sky, natal, target).arc if method == "solar arc" else rate * years)
        mc = (natal.mc + arc) % 360.0
        armc = math.degrees(math.atan2(math.sin(math.radians(mc)) * math.cos(math.radians(eps)),
                                       math.cos(math.radians(mc)))) % 360.0
    asc = float(native.asc_from_armc(armc, eps, natal.lat))
    return ProgressedAngles(method, years, armc, mc, asc)
