"""What an astrologer reads off a chart beyond its places: the lots (Arabic parts),
midpoints, antiscia, parallels of declination, aspect patterns and the counts of the
elements and modalities. Everything here takes a Chart (sky.chart) and computes on its
points of date; conventions, with their sources, are in docs/astro.md.

Sect (day or night chart): the chart is diurnal when the Sun's centre is on or above
the astronomical horizon (geometric altitude >= 0 from its apparent right ascension
and declination of date, the chart's ARMC and latitude; no refraction): Ptolemy,
Tetrabiblos III.2, and Paulus Alexandrinus, Introduction ch. 23, count the day from
the Sun's presence above the horizon.
"""

from __future__ import annotations

import itertools
import math
from collections.abc import Iterable, Sequence
from dataclasses import dataclass


from ._native import ensure_tables
from .chart import SIGNS, Chart, Point, as_chart, slot_builder

__all__ = [
    "ELEMENTS", "HERMETIC_LOTS", "MODALITIES", "PLANETS", "Lot", "Midpoint", "Parallel",
    "Pattern", "antiscia", "contra_antiscia", "element_counts", "is_day_chart", "lot", "lots",
    "midpoints", "modality_counts", "parallels", "patterns", "sun_altitude",
]

PLANETS: tuple[str, ...] = ("Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn",
                            "Uranus", "Neptune", "Pluto")
ELEMENTS: dict[str, str] = {s: ("fire", "earth", "air", "water")[i % 4] for i, s in enumerate(SIGNS)}
MODALITIES: dict[str, str] = {s: ("cardinal", "fixed", "mutable")[i % 3] for i, s in enumerate(SIGNS)}


def _norm(x: float) -> float:
    v = x % 360.0
    return 0.0 if v >= 360.0 else v


def _point_lon(chart: Chart, name: str, known: dict[str, float]) -> float:
    if name in known:
        return known[name]
    angles = {"Asc": chart.asc, "Ascendant": chart.asc, "MC": chart.mc, "Dsc": chart.dsc,
              "IC": chart.ic, "Vertex": chart.vertex}
    if name in angles:
        return angles[name]
    p = chart.points.get(name)
    if p is None:
        accepted = [*chart.points, *angles, *known]
        raise ValueError(f"unknown point {name!r} for a lot; accepted: {', '.join(accepted)}")
    return p.lon


def sun_altitude(chart: Chart) -> float:
    """The Sun's geometric altitude (degrees) at the chart's instant and site, from its
    apparent place of date, the ARMC and the latitude (no refraction)."""
    chart = as_chart(chart, "chart")
    sun = chart.points["Sun"]
    e = math.radians(chart.obliquity)
    lam, beta = math.radians(sun.lon), math.radians(sun.lat)
    ra = math.atan2(math.sin(lam) * math.cos(e) - math.tan(beta) * math.sin(e), math.cos(lam))
    dec = math.asin(math.sin(beta) * math.cos(e) + math.cos(beta) * math.sin(e) * math.sin(lam))
    h = math.radians(chart.armc) - ra
    phi = math.radians(chart.lat)
    return math.degrees(math.asin(math.sin(phi) * math.sin(dec)
                                  + math.cos(phi) * math.cos(dec) * math.cos(h)))


def is_day_chart(chart: Chart) -> bool:
    """True for a diurnal chart: the Sun's centre on or above the horizon (see above)."""
    return sun_altitude(chart) >= 0.0


@dataclass(frozen=True, slots=True)
class Lot:
    """A lot: ``lon`` = ``base`` + ``plus`` - ``minus`` (degrees) with the formula used
    (reversed at night when the lot reverses), and whether the chart is diurnal."""

    name: str
    lon: float
    base: str
    plus: str
    minus: str
    day: bool

    @property
    def sign(self) -> str:
        return SIGNS[int(self.lon // 30.0) % 12]


# The seven lots of the Hermetic tradition (Paulus Alexandrinus, Introduction ch. 23;
# Vettius Valens, Anthology II.16, IV.25): name -> (plus, minus) by day, all from the
# Ascendant and all reversed by night.
HERMETIC_LOTS: dict[str, tuple[str, str]] = {
    "Fortune": ("Moon", "Sun"),
    "Spirit": ("Sun", "Moon"),
    "Eros": ("Venus", "Spirit"),
    "Necessity": ("Fortune", "Mercury"),
    "Courage": ("Fortune", "Mars"),
    "Victory": ("Jupiter", "Spirit"),
    "Nemesis": ("Fortune", "Saturn"),
}


def lot(chart: Chart, name: str, plus: str, minus: str, *, base: str = "Asc",
        reverse: bool = True, known: dict[str, float] | None = None,
        day: bool | None = None) -> Lot:
    """A user-defined lot ``base + plus - minus`` (names of the chart's points, "Asc",
    "MC", "Dsc", "IC", "Vertex", or of lots in ``known``); with ``reverse`` (the
    default) plus and minus change places in a night chart (``day``: the chart's sect,
    found from the Sun when None)."""
    chart = as_chart(chart, "chart")
    if day is None:
        day = is_day_chart(chart)
    a, b = (plus, minus) if (day or not reverse) else (minus, plus)
    k = known or {}
    lon = _norm(_point_lon(chart, base, k) + _point_lon(chart, a, k) - _point_lon(chart, b, k))
    return Lot(name, lon, base, a, b, day)


def lots(chart: Chart, names: Iterable[str] | None = None) -> dict[str, Lot]:
    """The Hermetic lots (HERMETIC_LOTS; all seven unless ``names``) by name. Unknown
    names raise ValueError listing the accepted ones."""
    chart = as_chart(chart, "chart")
    wanted = list(HERMETIC_LOTS) if names is None else list(names)
    unknown = [n for n in wanted if n not in HERMETIC_LOTS]
    if unknown:
        raise ValueError(f"unknown lot {unknown[0]!r}; accepted: {', '.join(HERMETIC_LOTS)} "
                         "(or relations.lot for one of your own)")
    day = is_day_chart(chart)
    lon = {"Asc": chart.asc, **{n: p.lon for n, p in chart.points.items()}}
    out: dict[str, Lot] = {}
    for name, (plus, minus) in HERMETIC_LOTS.items():   # Fortune and Spirit first
        a, b = (plus, minus) if day else (minus, plus)
        value = Lot(name, _norm(chart.asc + lon[a] - lon[b]), "Asc", a, b, day)
        lon[name] = value.lon
        out[name] = value
    return {n: out[n] for n in wanted}


@dataclass(frozen=True, slots=True)
class Midpoint:
    """The near midpoint of two points (on the shorter arc between them; exactly
    opposite points take the plain mean of their longitudes) and its place on the
    90-degree dial (``lon`` mod 90)."""

    a: str
    b: str
    lon: float

    @property
    def dial90(self) -> float:
        return self.lon % 90.0


def midpoints(chart: Chart, names: Sequence[str] | None = None, *,
              dial: bool = False) -> list[Midpoint]:
    """Midpoints of every pair of the chart's points (``names``: the ten planets and
    the angles Asc and MC by default), in pair order, or sorted on the 90-degree dial
    with ``dial=True`` (the order in which the Hamburg school reads them)."""
    chart = as_chart(chart, "chart")
    names = list(names) if names is not None else [*PLANETS, "Asc", "MC"]
    lon = [_point_lon(chart, n, {}) for n in names]
    out: list[Midpoint] = ensure_tables()._midpoints(tuple(names), lon, _make_midpoint)
    if dial:
        out.sort(key=lambda m: m.dial90)
    return out


_make_midpoint = slot_builder(Midpoint)


def antiscia(lon: float) -> float:
    """The antiscion: the reflection across the solstitial axis (0 Cancer - 0
    Capricorn), 180 - lon (points of equal declination on the ecliptic)."""
    return _norm(180.0 - lon)


def contra_antiscia(lon: float) -> float:
    """The contra-antiscion: the reflection across the equinoctial axis, 360 - lon."""
    return _norm(-lon)


@dataclass(frozen=True, slots=True)
class Parallel:
    """Two points at the same declination (``kind`` "parallel") or at declinations of
    opposite sign and equal size ("contra-parallel"), ``orb`` degrees apart."""

    a: str
    b: str
    kind: str
    orb: float


def parallels(chart: Chart, orb: float = 1.0, names: Sequence[str] | None = None) -> list[Parallel]:
    """Parallels and contra-parallels of declination (of date) among the chart's points
    within ``orb`` degrees (1 by default), tightest first."""
    chart = as_chart(chart, "chart")
    if not (math.isfinite(orb) and orb > 0.0):
        raise ValueError(f"orb must be finite and positive, not {orb!r}")
    pts = [chart.points[n] for n in (names or [n for n in chart.points])]
    decs = [p.dec for p in pts]
    if any(d is None for d in decs):
        raise ValueError("parallels need the declinations of a chart's points (sky.chart)")
    out = []
    for (p, dp), (q, dq) in itertools.combinations(zip(pts, decs, strict=True), 2):
        assert dp is not None and dq is not None
        if abs(dp - dq) <= orb:
            out.append(Parallel(p.name, q.name, "parallel", abs(dp - dq)))
        elif abs(dp + dq) <= orb:
            out.append(Parallel(p.name, q.name, "contra-parallel", abs(dp + dq)))
    out.sort(key=lambda x: x.orb)
    return out


@dataclass(frozen=True, slots=True)
class Pattern:
    """An aspect pattern and its members (for a T-square the apex last; for a yod the
    apex last; for a kite the point opposite the apex of its trine last)."""

    kind: str
    members: tuple[str, ...]


# Orbs of the patterns' aspects (degrees): the major ones as in orrim.aspects' defaults
# for the planets, the quincunx (yod) narrower.
PATTERN_ORBS: dict[float, float] = {0.0: 8.0, 60.0: 6.0, 90.0: 8.0, 120.0: 8.0, 150.0: 3.0,
                                    180.0: 8.0}


def patterns(chart: Chart, names: Sequence[str] | None = None,
             orbs: dict[float, float] | None = None, stellium_size: int = 3) -> list[Pattern]:
    """Aspect patterns among the ten planets (or ``names``): stellium (``stellium_size``
    or more in one sign), grand trine, T-square, grand cross, yod, kite and mystic
    rectangle, with their members. Aspects within PATTERN_ORBS (or ``orbs``, by
    angle)."""
    chart = as_chart(chart, "chart")
    names = list(names) if names is not None else [n for n in PLANETS if n in chart.points]
    orb = {**PATTERN_ORBS, **(orbs or {})}
    lon = [chart.points[n].lon for n in names]
    out: list[Pattern] = []
    by_sign: dict[str, list[str]] = {}
    for n in names:
        by_sign.setdefault(chart.points[n].sign, []).append(n)
    for members in by_sign.values():
        if len(members) >= stellium_size:
            out.append(Pattern("stellium", tuple(members)))
    found = ensure_tables()._aspect_patterns(
        lon, [orb[0.0], orb[60.0], orb[90.0], orb[120.0], orb[150.0], orb[180.0]])
    out += [Pattern(kind, tuple(names[k] for k in members)) for kind, members in found]
    return out


def element_counts(chart: Chart, names: Sequence[str] | None = None) -> dict[str, int]:
    """How many of the ten planets (or ``names``) stand in fire, earth, air and water
    signs."""
    chart = as_chart(chart, "chart")
    counts = {"fire": 0, "earth": 0, "air": 0, "water": 0}
    for n in names or PLANETS:
        counts[ELEMENTS[_sign(chart.points[n])]] += 1
    return counts


def modality_counts(chart: Chart, names: Sequence[str] | None = None) -> dict[str, int]:
    """How many of the ten planets (or ``names``) stand in cardinal, fixed and mutable
    signs."""
    chart = as_chart(chart, "chart")
    counts = {"cardinal": 0, "fixed": 0, "mutable": 0}
    for n in names or PLANETS:
        counts[MODALITIES[_sign(chart.points[n])]] += 1
    return counts


def _sign(p: Point) -> str:
    return p.sign
