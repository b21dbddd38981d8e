"""Charts derived from charts: the nth harmonic chart, the composite chart, the
Davison chart, a relocated chart, and the houses of one chart's points in another's.

* Harmonic chart (J. Addey, Harmonics in Astrology, 1976): every longitude times n,
  modulo 360 (the points, the angles and the cusps alike).
* Composite chart (R. Hand, Planets in Composite, 1975): the near midpoint of each
  pair of like points. Houses by the "derived MC" method (the midpoint of the two MCs
  is the composite MC; its right ascension is the composite ARMC, and the cusps are
  those of the house system at the mean of the two latitudes and the mean obliquity)
  or the "cusps" method (the near midpoint of each pair of like cusps).
* Davison chart (R. C. Davison, The Technique of Davison Chart, 1977): the chart of
  the mean instant (mean of the TT Julian dates) at the geodesic midpoint of the two
  places (the middle of the great-circle arc between them on the sphere).
* Relocated chart: the same instant at another place.
"""

from __future__ import annotations

import math
from dataclasses import replace
from typing import TYPE_CHECKING, Any

from . import charting
from ._native import ensure_tables
from .chart import Chart, as_chart

if TYPE_CHECKING:
    from .ephemeris import Ephemeris as Sky

__all__ = ["composite", "davison", "geodesic_midpoint", "harmonic", "houses_in", "relocated"]


def _mid(a: float, b: float) -> float:
    d = (b - a) % 360.0
    return (a + d / 2.0) % 360.0 if d <= 180.0 else (a + d / 2.0 + 180.0) % 360.0


def harmonic(chart: Chart, n: int) -> Chart:
    """The nth harmonic chart (n a positive integer): longitudes times n, mod 360.
    Speeds are multiplied by n; latitudes, declinations and houses are left out of the
    harmonic points (dec, house and house_pos None)."""
    chart = as_chart(chart, "chart")
    if not isinstance(n, int) or n < 1:
        raise ValueError(f"the harmonic must be a positive integer, not {n!r}")
    points = {k: replace(p, lon=(p.lon * n) % 360.0, speed=p.speed * n, dec=None, house=None,
                         house_pos=None) for k, p in chart.points.items()}
    extras = dict(chart.extras, harmonic=n)
    return replace(chart, points=points, cusps=tuple((c * n) % 360.0 for c in chart.cusps),
                   asc=(chart.asc * n) % 360.0, mc=(chart.mc * n) % 360.0,
                   vertex=(chart.vertex * n) % 360.0, east_point=(chart.east_point * n) % 360.0,
                   extras=extras)


def composite(a: Chart, b: Chart, houses: str = "derived_mc") -> Chart:
    """The composite chart of a and b (points both charts hold): near midpoints of the
    places; houses by "derived_mc" or "cusps" (see above). Declinations and house
    positions are those of the composite places in the composite houses."""
    a = as_chart(a, "a")
    b = as_chart(b, "b")
    from . import astro

    if houses not in ("derived_mc", "cusps"):
        raise ValueError(f"houses must be 'derived_mc' or 'cusps', not {houses!r}")
    eps = (a.obliquity + b.obliquity) / 2.0
    lat = (a.lat + b.lat) / 2.0
    mc = _mid(a.mc, b.mc)
    armc = math.degrees(math.atan2(math.sin(math.radians(mc)) * math.cos(math.radians(eps)),
                                   math.cos(math.radians(mc)))) % 360.0
    letter = _letter(a.houses)
    if letter == "G":
        raise ValueError("composite charts take the twelve-house systems, not the Gauquelin "
                         "sectors")
    if houses == "cusps":
        cusps = tuple(_mid(x, y) for x, y in zip(a.cusps, b.cusps, strict=True))
        asc = _mid(a.asc, b.asc)
    else:
        cusps = astro.house_cusps(armc, eps, lat, letter, polar="porphyry",
                                  sun_dec=_mid_dec(a, b))
        asc = cusps[0] if letter not in ("W", "N", "V") else _mid(a.asc, b.asc)
    n = ensure_tables()
    points = {}
    for k, p in a.points.items():
        q = b.points.get(k)
        if q is None:
            continue
        lon = _mid(p.lon, q.lon)
        blat = (p.lat + q.lat) / 2.0
        dec = math.degrees(math.asin(math.sin(math.radians(blat)) * math.cos(math.radians(eps))
                                     + math.cos(math.radians(blat)) * math.sin(math.radians(eps))
                                     * math.sin(math.radians(lon))))
        if houses == "cusps":
            pos = _between(lon, cusps)
        else:
            pos = float(n._house_position(letter, armc, eps, lat, lon, blat, _mid_dec(a, b)))
        points[k] = replace(p, lon=lon, lat=blat, dist_au=(p.dist_au + q.dist_au) / 2.0,
                            speed=(p.speed + q.speed) / 2.0, dec=dec, house=int(pos),
                            house_pos=pos)
    extras = {"composite": houses}
    return replace(a, points=points, cusps=cusps, asc=asc, mc=mc, armc=armc, lat=lat,
                   lon=_mid(a.lon % 360.0, b.lon % 360.0), obliquity=eps,
                   vertex=_mid(a.vertex, b.vertex), east_point=_mid(a.east_point, b.east_point),
                   extras=extras)


def _mid_dec(a: Chart, b: Chart) -> float:
    da, db = a.points["Sun"].dec, b.points["Sun"].dec
    return 0.0 if da is None or db is None else (da + db) / 2.0


def _letter(name: str) -> str:
    from .names import house_system_letter

    return house_system_letter(name)


def geodesic_midpoint(lat1: float, lon1: float, lat2: float, lon2: float) -> tuple[float, float]:
    """The middle of the great-circle arc between two places on the sphere (degrees,
    east longitude in (-180, 180])."""
    p1, l1, p2, l2 = map(math.radians, (lat1, lon1, lat2, lon2))
    x = math.cos(p1) * math.cos(l1) + math.cos(p2) * math.cos(l2)
    y = math.cos(p1) * math.sin(l1) + math.cos(p2) * math.sin(l2)
    z = math.sin(p1) + math.sin(p2)
    if math.hypot(x, y, z) < 1e-12:
        raise ValueError("the places are antipodal: their geodesic midpoint is not unique")
    return math.degrees(math.atan2(z, math.hypot(x, y))), math.degrees(math.atan2(y, x))


def davison(sky: Sky, a: Chart, b: Chart, houses: str | None = None,
            polar: str | None = None) -> Chart:
    """The Davison chart: the chart of the mean instant at the geodesic midpoint
    (houses: a's system unless given; polar as in sky.chart)."""
    a = as_chart(a, "a")
    b = as_chart(b, "b")
    from .time import Time

    lat, lon = geodesic_midpoint(a.lat, a.lon, b.lat, b.lon)
    t = Time.tt((float(a.time.jd_tt) + float(b.time.jd_tt)) / 2.0)
    return charting.chart(sky, t, lat, lon, houses=houses or _letter(a.houses), polar=polar)


def relocated(sky: Sky, chart: Chart, lat: float, lon: float, houses: str | None = None,
              polar: str | None = None) -> Chart:
    """The chart of the same instant at another place."""
    chart = as_chart(chart, "chart")
    return charting.chart(sky, chart.time, lat, lon, houses=houses or _letter(chart.houses),
                          polar=polar)


def houses_in(points_of: Chart, houses_of: Chart) -> dict[str, tuple[int, float]]:
    """The house and house position of each point of ``points_of`` in the houses of
    ``houses_of`` (its system, ARMC, latitude and obliquity): name -> (house, pos)."""
    points_of = as_chart(points_of, "points_of")
    houses_of = as_chart(houses_of, "houses_of")
    n = ensure_tables()
    letter = _letter(houses_of.houses)
    sun = houses_of.points.get("Sun")
    sun_dec = math.nan if sun is None or sun.dec is None else sun.dec
    out: dict[str, tuple[int, float]] = {}
    cusps_needed = letter in ("L", "Q")
    for k, p in points_of.points.items():
        if cusps_needed:
            pos = _between(p.lon, houses_of.cusps)
        else:
            pos = float(n._house_position(letter, houses_of.armc, houses_of.obliquity,
                                          houses_of.lat, p.lon, p.lat, sun_dec))
        out[k] = (int(pos), pos)
    return out


def _between(lon: float, cusps: Any) -> float:
    for i in range(12):
        c1, c2 = cusps[i], cusps[(i + 1) % 12]
        size = (c2 - c1) % 360.0
        d = (lon - c1) % 360.0
        if d < size or size == 0.0:
            return i + 1 + (d / size if size else 0.0)
    return 1.0
