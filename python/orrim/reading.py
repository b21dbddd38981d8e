"""A chart as astrologers read it, for the command line, the wheel and the web page: each
point's sign, degree and minute, house, retrograde mark and declination; the angles and
cusps in their signs; the aspects with their orbs, applying or separating; the local
time, zone, place, house system, zodiac and Delta T.

A point's house is the one whose cusp it has passed and whose next cusp it has not
reached, going forward in longitude (a point exactly on a cusp is in the house that
cusp begins). Its declination is of date, from its ecliptic longitude and latitude of
date and the true obliquity (on the tropical longitude for a sidereal chart). Where a
chart's points carry ``house`` and ``dec`` themselves, those are used."""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

from .names import SIGNS

if TYPE_CHECKING:
    from .aspects import Aspect
    from .chart import Chart

__all__ = ["ASPECT_POINTS", "GLYPHS", "AnglePoint", "angle_points", "chart_aspects", "declination",
           "degree_minute", "house_of", "reading", "reading_text"]

# The points whose aspects a chart lists: the ten bodies, the true node, the Ascendant
# and the Midheaven (the mean node and the Liliths would only repeat them).
ASPECT_POINTS = ("Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus",
                 "Neptune", "Pluto", "True Node", "Ascendant", "Midheaven")

GLYPHS: dict[str, str] = {
    "Sun": "\u2609", "Moon": "\u263d", "Mercury": "\u263f", "Venus": "\u2640",
    "Mars": "\u2642", "Jupiter": "\u2643", "Saturn": "\u2644", "Uranus": "\u2645",
    "Neptune": "\u2646", "Pluto": "\u2647", "Mean Node": "\u260a", "True Node": "\u260a",
    "Mean Lilith": "\u26b8", "Osculating Lilith": "\u26b8", "Ascendant": "Asc",
    "Midheaven": "MC", "Chiron": "\u26b7",
}
SIGN_GLYPHS = ("\u2648", "\u2649", "\u264a", "\u264b", "\u264c", "\u264d", "\u264e",
               "\u264f", "\u2650", "\u2651", "\u2652", "\u2653")

# The sidereal rate of the ARMC, degrees per day (Earth's rotation: 360.9856 degrees a
# mean solar day, IERS Conventions 2010, 1.2).
_ARMC_RATE = 360.98564736629
_ANGLE_STEP = 0.01


def degree_minute(lon: float) -> tuple[int, int, int]:
    """(sign index 0-11, degree 0-29, arc minute 0-59) of a longitude, truncated to the
    minute as the wheel draws it and as ephemerides print it (a point at 29 deg 59.7' of
    Aries shows 29 deg 59', never the next sign before it is there)."""
    minutes = int(math.floor((lon % 360.0) * 60.0 + 1e-9)) % (360 * 60)
    sign, rest = divmod(minutes, 30 * 60)
    return sign, rest // 60, rest % 60


def house_of(chart: Chart, point: Any) -> int:
    """The house (1-12) of a point, its own ``house`` if it carries one, else from the
    chart's cusps."""
    own = getattr(point, "house", None)
    if own is not None:
        return int(own)
    return house_from_cusps(float(point.lon), chart.cusps)


def house_from_cusps(lon: float, cusps: tuple[float, ...]) -> int:
    """The house (1-12) of a longitude among twelve cusps (cusp k begins house k+1)."""
    lon %= 360.0
    for k in range(12):
        start = cusps[k]
        span = (cusps[(k + 1) % 12] - start) % 360.0
        if (lon - start) % 360.0 < span:
            return k + 1
    return 1  # all cusps equal: cannot happen for a real chart


def declination(chart: Chart, point: Any) -> float:
    """The declination of date of a point (degrees), its own ``dec`` if it carries one."""
    own = getattr(point, "dec", None)
    if own is not None:
        return float(own)
    lon = float(point.lon) + float(chart.extras.get("ayanamsa", 0.0) or 0.0)
    lat = math.radians(float(point.lat))
    eps = math.radians(chart.obliquity)
    lam = math.radians(lon)
    s = math.sin(lat) * math.cos(eps) + math.cos(lat) * math.sin(eps) * math.sin(lam)
    return math.degrees(math.asin(max(-1.0, min(1.0, s))))


@dataclass(frozen=True, slots=True)
class AnglePoint:
    """An angle of a chart as a moving point: ``lon`` and ``speed`` (degrees a day)."""

    name: str
    lon: float
    speed: float

    @property
    def retrograde(self) -> bool:
        return self.speed < 0.0


def angle_points(chart: Chart) -> dict[str, AnglePoint]:
    """The Ascendant and Midheaven as points, their daily motions from the change of the
    angles with the ARMC (so that their aspects apply or separate)."""
    from ._native import ensure_tables

    native = ensure_tables()

    def angles(armc: float) -> tuple[float, float]:
        # The Porphyry cusps: cusp 1 is the Ascendant and cusp 10 the Midheaven at any
        # latitude.
        c = native._house_cusps_ext(armc % 360.0, chart.obliquity, chart.lat, "O",
                                    "porphyry")
        return float(c[0]), float(c[9])

    lo = angles(chart.armc - _ANGLE_STEP)
    hi = angles(chart.armc + _ANGLE_STEP)
    rate = _ARMC_RATE / (2.0 * _ANGLE_STEP)
    asc_speed = (((hi[0] - lo[0]) + 180.0) % 360.0 - 180.0) * rate
    mc_speed = (((hi[1] - lo[1]) + 180.0) % 360.0 - 180.0) * rate
    return {"Ascendant": AnglePoint("Ascendant", chart.asc, asc_speed),
            "Midheaven": AnglePoint("Midheaven", chart.mc, mc_speed)}


_ASPECT_SETS = {"major": ("conjunction", "opposition", "trine", "square", "sextile")}


def aspect_kinds(which: str) -> tuple[str, ...]:
    """The aspects named by ``which``: "major", "all", "none", or a comma-separated list
    of names of orrim.aspects.ASPECT_ANGLES."""
    from .aspects import ASPECT_ANGLES

    if not isinstance(which, str):
        raise TypeError(f"aspects must be a str, got {type(which).__name__}")
    key = which.strip().lower()
    if key == "major":
        return _ASPECT_SETS["major"]
    if key == "all":
        return tuple(ASPECT_ANGLES)
    if key == "none":
        return ()
    kinds = tuple(k.strip() for k in key.split(",") if k.strip())
    unknown = [k for k in kinds if k not in ASPECT_ANGLES]
    if unknown or not kinds:
        raise ValueError(f"unknown aspect {', '.join(unknown) or which!r}: want 'major', "
                         f"'all', 'none' or names among {', '.join(ASPECT_ANGLES)}")
    return kinds


def chart_aspects(chart: Chart, which: str = "major",
                  other: Chart | None = None) -> list[Aspect]:
    """The aspects among ASPECT_POINTS of the chart (or between the chart's points and
    ``other``'s, for a bi-wheel), of the kinds ``which`` names (aspect_kinds), with the
    default orbs of orrim.aspects, tightest first."""
    from .aspects import find_aspects

    kinds = set(aspect_kinds(which))
    if not kinds:
        return []

    def pts(c: Chart) -> dict[str, Any]:
        both = {**c.points, **angle_points(c)}
        return {n: both[n] for n in ASPECT_POINTS if n in both}

    found = find_aspects(pts(chart), None if other is None else pts(other))
    angles = ("Ascendant", "Midheaven")
    return sorted((a for a in found if a.kind in kinds
                   and not (a.p1 in angles and a.p2 in angles)), key=lambda a: a.orb)


def _dm(value: float) -> str:
    """Degrees as sign-free d deg m': 23 deg 5' -> 23°05'."""
    minutes = int(round(abs(value) * 60.0))
    return f"{'-' if value < 0 and minutes else ''}{minutes // 60}\u00b0{minutes % 60:02d}'"


def position(lon: float) -> dict[str, Any]:
    sign, deg, minute = degree_minute(lon)
    return {"lon": lon, "sign": SIGNS[sign], "degree": deg, "minute": minute,
            "text": f"{deg:2d}\u00b0{minute:02d}' {SIGNS[sign][:3]}"}


def reading(chart: Chart, aspects: str = "major", name: str = "") -> dict[str, Any]:
    """Every field of a chart and its reading as plain JSON-ready values: the chart's own
    (Chart.to_dict, so Chart.from_dict reads it back) with one Delta T, and "reading":
    the points with sign, degree, minute, house (and house_pos where the points carry
    it), retrograde and declination; the angles and cusps with signs; the aspects; the
    lots when the chart has them; the local time and place as given."""
    data = chart.to_dict()
    data["delta_t"] = chart.time.delta_t
    points = {}
    for n, p in chart.points.items():
        row = position(p.lon)
        row.update({"lat": p.lat, "dist_au": p.dist_au, "speed": p.speed,
                    "retrograde": p.speed < 0.0, "house": house_of(chart, p),
                    "dec": declination(chart, p)})
        house_pos = getattr(p, "house_pos", None)
        if house_pos is not None:
            row["house_pos"] = float(house_pos)
        points[n] = row
    angles = {"Ascendant": chart.asc, "Midheaven": chart.mc, "Descendant": chart.dsc,
              "Imum Coeli": chart.ic, "Vertex": chart.vertex, "East Point": chart.east_point}
    out: dict[str, Any] = {
        "name": name,
        "utc": chart.time.iso(digits=0),
        "local_time": chart.extras.get("local_time"),
        "place": chart.extras.get("place"),
        "houses": chart.houses,
        "zodiac": chart.extras.get("zodiac", "tropical"),
        "ayanamsa": chart.extras.get("ayanamsa"),
        "delta_t": chart.time.delta_t,
        "delta_t_model": chart.delta_t_model,
        "points": points,
        "angles": {k: position(v) for k, v in angles.items()},
        "cusps": [position(c) | {"house": k + 1} for k, c in enumerate(chart.cusps)],
        "aspects": [{"p1": a.p1, "p2": a.p2, "kind": a.kind, "angle": a.angle,
                     "orb": a.orb, "applying": a.applying}
                    for a in chart_aspects(chart, aspects)],
    }
    lots = getattr(chart, "lots", None) or chart.extras.get("lots")
    if lots:
        out["lots"] = {str(k): position(float(getattr(v, "lon", v))) for k, v in
                       (lots.items() if isinstance(lots, dict) else
                        ((getattr(x, "name", str(i)), x) for i, x in enumerate(lots)))}
    data["reading"] = out
    return data


def _local_line(chart: Chart) -> str:
    lt = chart.extras.get("local_time")
    utc = chart.time.iso().replace("T", " ")
    if not lt or lt.get("zone") == "UTC":
        return f"Time: {utc} UTC"
    cal = ", Julian calendar" if lt.get("calendar") == "julian" else ""
    zone = lt["zone"]
    return (f"Time: {lt['local'].replace('T', ' ')} {zone} (UTC{lt['offset']}{cal}); "
            f"{utc} UTC")


def reading_text(chart: Chart, aspects: str = "major", name: str = "") -> str:
    """The chart as an astrologer reads it, as text for the command line."""
    r = reading(chart, aspects, name)["reading"]
    place = r["place"]
    where = (f"{place['name']}, {place['country']}" if place and place.get("country")
             else "site")
    lines = []
    if name:
        lines.append(f"Chart of {name}")
    zodiac = r["zodiac"]
    if zodiac != "tropical":
        zodiac = f"sidereal {zodiac} (ayanamsa {_dm(r['ayanamsa'])})"
    lines += [
        _local_line(chart),
        f"Place: {where}, latitude {chart.lat:+.4f}, longitude {chart.lon:+.4f}",
        f"Houses: {chart.houses}; zodiac: {zodiac}; Delta T {chart.time.delta_t:.1f} s "
        f"({chart.delta_t_model})",
        "",
        f"  {'point':<18} {'position':<13} {'house':>5} {'motion/day':>11} {'decl.':>8} "
        f"{'latitude':>8}",
    ]
    for n, row in r["points"].items():
        mark = " R" if row["retrograde"] else "  "
        lines.append(f"  {n:<18} {row['text']:<11}{mark} {row['house']:>5} "
                     f"{_dm(row['speed']):>11} {_dm(row['dec']):>8} {_dm(row['lat']):>8}")
    lines += ["", "  Angles   " + "   ".join(
        f"{k} {v['text'].strip()}" for k, v in list(r["angles"].items())[:4]),
        "           " + "   ".join(
        f"{k} {v['text'].strip()}" for k, v in list(r["angles"].items())[4:]),
        f"           ARMC {chart.armc:.4f}   true obliquity {chart.obliquity:.6f}",
        "", "  Cusps    " + "  ".join(f"{c['house']:>2}: {c['text']}" for c in r["cusps"][:6]),
        "           " + "  ".join(f"{c['house']:>2}: {c['text']}" for c in r["cusps"][6:])]
    if "lots" in r:
        lines += ["", "  Lots     " + "   ".join(f"{k} {v['text'].strip()}"
                                               for k, v in r["lots"].items())]
    if r["aspects"]:
        lines += ["", f"  {'aspect':<40} {'orb':>6}"]
        for a in r["aspects"]:
            text = f"{a['p1']} {a['kind']} {a['p2']}"
            lines.append(f"  {text:<40} {_dm(a['orb']):>6}  "
                         f"{'applying' if a['applying'] else 'separating'}")
    found = chart.extras.get("star_conjunctions")
    if found:
        lines += ["", "  Conjunctions with fixed stars"]
        for c in found:
            point = c["point"] if isinstance(c, dict) else c.point
            star = c["star"] if isinstance(c, dict) else c.star
            delta = c["delta_lon"] if isinstance(c, dict) else c.delta_lon
            lines.append(f"    {point:<18} {star:<16} orb {abs(delta):.2f}")
    return "\n".join(lines)
