"""Returns, secondary progressions and transits to a natal chart.

Longitudes are the chart's: apparent, geocentric, on the true ecliptic and equinox of
date (light time, deflection, annual aberration). The module's native searches
(find_aspects_to_longitude) scan the geometric longitude of date of a body seen from the
Earth, which differs from the apparent one by the aberration (about 20 arcsec) and the
light time; every instant they find is therefore refined on the chart engine's apparent
longitude (Newton steps on its daily motion, Brent's method where the motion is too slow
for them), so that a chart cast at the instant shows the exact longitude.

Instants are solved in TT (TDB for the kernel from it) and returned as Time.tt.
"""

from __future__ import annotations

import dataclasses
import math
from collections.abc import Iterable, Mapping
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

from . import charting
from ._checks import as_time, is_real
from .chart import Chart, Point
from .names import BODY_NAMES, house_system_letter
from .time import Time

if TYPE_CHECKING:
    from .ephemeris import Ephemeris

__all__ = [
    "MAJOR_ASPECTS",
    "TROPICAL_YEAR_DAYS",
    "Transit",
    "lunar_return",
    "progressed_chart",
    "progressed_instant",
    "solar_return",
    "transits",
]

# Days of life per day of progression: the mean tropical year (Newcomb; 365.2422 days).
TROPICAL_YEAR_DAYS = 365.2422
# Mean daily motion of the Sun in right ascension: the Naibod rate (degrees per day of
# progression, that is per year of life): 360 / 365.2422.
NAIBOD_DEG_PER_YEAR = 360.0 / TROPICAL_YEAR_DAYS

MAJOR_ASPECTS: dict[str, float] = {
    "conjunction": 0.0, "sextile": 60.0, "square": 90.0, "trine": 120.0, "opposition": 180.0}

# NAIF bodies the native searches follow for each chart body (the planets themselves for
# Mercury and Venus, as the chart engine routes them; system barycentres beyond).
_SEARCH_NAIF = {"Sun": 10, "Moon": 301, "Mercury": 199, "Venus": 299, "Mars": 4,
                "Jupiter": 5, "Saturn": 6, "Uranus": 7, "Neptune": 8, "Pluto": 9}
# Scan steps (days) of the native searches: shorter than any interval between two
# successive exact aspects of the body to one longitude (the Moon's retrograde-free
# 27-day cycle; the planets' loops near their stations).
_SCAN_STEP = {"Sun": 5.0, "Moon": 0.5, "Mercury": 0.5, "Venus": 0.5, "Mars": 0.5,
              "Jupiter": 1.0, "Saturn": 1.0, "Uranus": 1.0, "Neptune": 1.0, "Pluto": 1.0}
# Instants are refined until the step is below this (days; about 1 ms).
_TOLERANCE_DAYS = 1e-8
_DEFAULT_TRANSITING = ("Sun", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus",
                       "Neptune", "Pluto")


@dataclass(frozen=True, slots=True)
class Transit:
    """A transiting body exact in an aspect to a natal point: at ``time`` the body's
    apparent longitude ``lon`` minus the natal longitude is ``angle`` (degrees in
    (-180, 180]; -90 and 90 are both squares)."""

    time: Time
    body: str
    natal: str
    aspect: str
    angle: float
    lon: float
    natal_lon: float
    retrograde: bool


def _wrap(d: float) -> float:
    """d into (-180, 180]."""
    r = math.fmod(d, 360.0)
    if r > 180.0:
        r -= 360.0
    elif r <= -180.0:
        r += 360.0
    return r


def _tdb(sky: Ephemeris, jd_tt: float) -> float:
    return float(sky._native.TtToTdbEvaluator.convert(jd_tt))


def _tt_of_tdb(sky: Ephemeris, jd_tdb: float) -> float:
    # TDB - TT stays under 2 ms: one correction from the TT-to-TDB offset suffices.
    return jd_tdb - (_tdb(sky, jd_tdb) - jd_tdb)


def _lon_speed(sky: Ephemeris, body: str, jd_tt: float) -> tuple[float, float]:
    """The chart engine's apparent longitude and daily motion of a body at TT jd_tt."""
    i = 4 * BODY_NAMES.index(body)
    row = sky._engine.positions(jd_tt, _tdb(sky, jd_tt))
    return float(row[i]), float(row[i + 3])


def _refine(sky: Ephemeris, body: str, target: float, jd_tt: float) -> float | None:
    """The TT instant near jd_tt where the body's apparent longitude equals target:
    Newton steps on the engine's daily motion, then Brent's method on a bracket of up to
    two days either side when Newton does not settle (slow motion near a station). None
    when the apparent longitude does not reach target there (a grazing aspect at a
    station that the aberration lifts)."""
    t = jd_tt
    for _ in range(8):
        lon, speed = _lon_speed(sky, body, t)
        f = _wrap(lon - target)
        if abs(speed) < 1e-3:
            break
        step = f / speed
        if abs(step) > 2.0:
            break
        t -= step
        if abs(step) < _TOLERANCE_DAYS:
            return t

    def g(x: float) -> float:
        return _wrap(_lon_speed(sky, body, x)[0] - target)

    g0 = g(jd_tt)
    for half in (0.05, 0.25, 1.0, 2.0):
        a, b = jd_tt - half, jd_tt + half
        ga, gb = g(a), g(b)
        for lo, hi, glo, ghi in ((a, jd_tt, ga, g0), (jd_tt, b, g0, gb)):
            if glo == 0.0:
                return lo
            if glo * ghi < 0.0 and abs(glo - ghi) < 90.0:
                return float(sky._native.brent_root(g, lo, hi, _TOLERANCE_DAYS, 200))
    return None


def _natal_sun_moon(natal: Chart | float, body: str) -> float:
    if isinstance(natal, Chart):
        return natal.points[body].lon
    if not is_real(natal):
        raise TypeError(f"natal must be a Chart or a longitude in degrees, not "
                        f"{type(natal).__name__}")
    lon = float(natal)
    if not math.isfinite(lon):
        raise ValueError(f"natal longitude must be finite: {natal!r}")
    return lon % 360.0


def _single_tt(t: Time, what: str) -> float:
    jd = as_time(t, f"{what}'s instant").jd_tt
    if not isinstance(jd, float):
        raise ValueError(f"{what} takes one instant, not an array of them")
    return jd


def _window(sky: Ephemeris, jd_tt: float, half: float) -> tuple[float, float]:
    lo, hi = sky.span
    margin = 1.0
    a, b = max(jd_tt - half, lo + margin), min(jd_tt + half, hi - margin)
    if not a < b:
        sky._check_span(_tdb(sky, jd_tt))
        raise ValueError(f"instant too close to the end of the kernel's span "
                         f"({sky.span_text()}) to search")
    return a, b


def _return(sky: Ephemeris, natal: Chart | float, near: Time, body: str, half: float,
            what: str) -> Time:
    target = _natal_sun_moon(natal, body)
    jd = _single_tt(near, what)
    sky._check_span(float(near.jd_tdb))
    a, b = _window(sky, jd, half)
    ev = sky._evaluator(_SEARCH_NAIF[body])
    earth = sky._evaluator(399)
    roots = sky._native.find_aspects_to_longitude(ev, earth, target, 0.0, _tdb(sky, a),
                                                  _tdb(sky, b), _SCAN_STEP[body])
    found: list[float] = []
    lons = sky._native.ecliptic_longitude_batch(ev, earth, list(roots)) if roots else []
    for r, lam in zip(roots, lons, strict=True):
        # The scan also stops where the longitude is opposite the target (the jump of
        # its wrapped difference); those are not returns.
        if abs(_wrap(lam - target)) > 1.0:
            continue
        t = _refine(sky, body, target, _tt_of_tdb(sky, r))
        if t is not None:
            found.append(t)
    if not found:
        if a > jd - half or b < jd + half:
            raise ValueError(f"no {body} return to {target:.6f} deg found between the instant "
                             f"and the end of the kernel's span ({sky.span_text()}); the "
                             f"search reaches {half:g} days either side")
        raise ValueError(f"no {body} return to {target:.6f} deg found within {half:g} days "
                         f"of the instant")
    best = min(found, key=lambda t: abs(t - jd))
    return Time.tt(best)


def solar_return(sky: Ephemeris, natal: Chart | float, near: Time) -> Time:
    """The instant nearest to ``near`` (within half a year) when the Sun's apparent
    longitude of date equals the natal Sun's (natal: a Chart or the longitude in
    degrees)."""
    return _return(sky, natal, near, "Sun", 190.0, "solar_return")


def lunar_return(sky: Ephemeris, natal: Chart | float, near: Time) -> Time:
    """The instant nearest to ``near`` (within half a sidereal month) when the Moon's
    apparent longitude of date equals the natal Moon's (natal: a Chart or the longitude
    in degrees)."""
    return _return(sky, natal, near, "Moon", 14.0, "lunar_return")


def progressed_instant(natal_time: Time, target: Time) -> Time:
    """The secondary-progressed instant of ``target`` for a birth at ``natal_time``: one
    day after birth for each tropical year (365.2422 days) of life, in TT."""
    birth = _single_tt(natal_time, "progressed_instant")
    at = _single_tt(target, "progressed_instant")
    return Time.tt(birth + (at - birth) / TROPICAL_YEAR_DAYS)


def progressed_chart(sky: Ephemeris, natal_time: Time, lat: float, lon: float, target: Time,
                     houses: str = "P", angles: str = "naibod") -> Chart:
    """The secondary-progressed chart of ``target`` (a day for a year) at the birth place.

    The bodies, and the obliquity, are those of the progressed instant
    (progressed_instant). The angles follow the natal ones by one of two rules:
    "naibod" - the natal ARMC advanced by the Naibod rate, the Sun's mean motion of
    360 / 365.2422 = 0.985647 degrees of right ascension a year of life, the MC from it;
    "solar arc" - the natal MC advanced in longitude by the progressed Sun's arc
    (progressed minus natal Sun), the ARMC its right ascension. The Ascendant, Vertex,
    East Point and cusps follow from that ARMC at the birth latitude. (The chart of the
    progressed instant itself turns its angles once a day of progression, a whole circle
    a year of life: its angles are not progressed ones.)"""
    if not isinstance(angles, str):
        raise TypeError(f"angles must be 'naibod' or 'solar arc', not {angles!r}")
    mode = angles.strip().lower().replace("-", " ").replace("_", " ")
    if mode not in ("naibod", "solar arc"):
        raise ValueError(f"angles must be 'naibod' or 'solar arc', not {angles!r}")
    birth = _single_tt(natal_time, "progressed_chart")
    years = (_single_tt(target, "progressed_chart") - birth) / TROPICAL_YEAR_DAYS
    prog = Time.tt(birth + years)
    chart = charting.chart(sky, prog, lat, lon, houses)
    natal = charting.chart(sky, natal_time, lat, lon, houses)
    n = sky._native
    eps = chart.obliquity
    if mode == "naibod":
        armc = (natal.armc + NAIBOD_DEG_PER_YEAR * years) % 360.0
        mc = float(n.mc_from_armc(armc, eps))
    else:
        arc = (chart.points["Sun"].lon - natal.points["Sun"].lon) % 360.0
        mc = (natal.mc + arc) % 360.0
        # The right ascension of the ecliptic point mc: tan(ra) = tan(mc) cos(eps), in
        # the same quadrant.
        armc = math.degrees(math.atan2(
            math.sin(math.radians(mc)) * math.cos(math.radians(eps)),
            math.cos(math.radians(mc)))) % 360.0
    asc = float(n.asc_from_armc(armc, eps, chart.lat))
    cusps = tuple(float(c) for c in n.calculate_houses_cusps(
        armc, eps, chart.lat, asc, mc, _house_letter(chart.houses)))
    return dataclasses.replace(
        chart, asc=asc, mc=mc, armc=armc, cusps=cusps,
        vertex=float(n.vertex_from_armc(armc, eps, chart.lat)),
        east_point=float(n.east_point_from_armc(armc, eps)))


def _house_letter(houses: str) -> str:
    return house_system_letter(houses)


def _natal_longitudes(natal_points: Chart | Mapping[str, Point | float] | Iterable[Point]
                      ) -> dict[str, float]:
    if isinstance(natal_points, Chart):
        items: Iterable[tuple[str, Any]] = natal_points.points.items()
    elif isinstance(natal_points, Mapping):
        items = natal_points.items()
    else:
        items = []
        for p in natal_points:
            if not isinstance(p, Point):
                raise TypeError(f"natal points must be Points, not {type(p).__name__}")
            items.append((p.name, p))
    out: dict[str, float] = {}
    for name, p in items:
        value = p.lon if isinstance(p, Point) else p
        if not is_real(value):
            raise TypeError(f"natal point {name!r} must be a Point or a longitude, not "
                            f"{type(value).__name__}")
        if not math.isfinite(value):
            raise ValueError(f"natal point {name!r} has a longitude that is not finite")
        out[str(name)] = float(value) % 360.0
    return out


def _aspect_table(aspects: Mapping[str, float] | Iterable[float]) -> list[tuple[str, float]]:
    pairs = (list(aspects.items()) if isinstance(aspects, Mapping)
             else [(f"{float(a):g}", a) for a in aspects])
    table: list[tuple[str, float]] = []
    for name, angle in pairs:
        a = float(angle)
        if not (math.isfinite(a) and 0.0 <= a <= 180.0):
            raise ValueError(f"aspect {name!r} must be an angle within [0, 180] degrees: "
                             f"{angle!r}")
        table.append((str(name), a))
    if not table:
        raise ValueError("aspects must name at least one angle")
    return table


def transits(sky: Ephemeris, natal_points: Chart | Mapping[str, Point | float] | Iterable[Point],
             t0: Time, t1: Time, bodies: Iterable[str] = _DEFAULT_TRANSITING,
             aspects: Mapping[str, float] | Iterable[float] = MAJOR_ASPECTS) -> list[Transit]:
    """Every instant in [t0, t1] when a transiting body (apparent longitude of date) is
    exact in one of ``aspects`` (name -> angle in [0, 180], or bare angles) to a natal
    point (a Chart, a mapping of names to Points or longitudes, or Points), in time
    order. Each aspect other than 0 and 180 is found on both sides (-angle and +angle)."""
    a = _single_tt(t0, "transits")
    b = _single_tt(t1, "transits")
    if not a < b:
        raise ValueError("transits: t1 must be after t0")
    sky._check_span(_tdb(sky, a))
    sky._check_span(_tdb(sky, b))
    natal = _natal_longitudes(natal_points)
    table = _aspect_table(aspects)
    body_list = list(bodies)
    for body in body_list:
        if body not in _SEARCH_NAIF:
            raise ValueError(f"unknown transiting body {body!r}; choose among "
                             f"{', '.join(BODY_NAMES)}")
    # Signed angles sought, and the angles the native search is called with: a call
    # with angle c stops at differences c and c - 180, so {0, 60, 90, 120} cover the
    # major aspects on both sides.
    signed: list[tuple[str, float]] = []
    for name, angle in table:
        for s in ({0.0, 180.0} & {angle} or {angle, -angle}):
            signed.append((name, _wrap(s)))
    calls: list[float] = []
    covered: set[float] = set()
    for _, s in signed:
        if s in covered:
            continue
        calls.append(s)
        covered.update({s, _wrap(s - 180.0)})
    earth = sky._evaluator(399)
    out: list[Transit] = []
    seen: set[tuple[str, str, float, int]] = set()
    for body in body_list:
        ev = sky._evaluator(_SEARCH_NAIF[body])
        for natal_name, natal_lon in natal.items():
            for c in calls:
                roots = list(sky._native.find_aspects_to_longitude(
                    ev, earth, natal_lon, c, _tdb(sky, a), _tdb(sky, b), _SCAN_STEP[body]))
                if not roots:
                    continue
                lams = sky._native.ecliptic_longitude_batch(ev, earth, roots)
                for r, lam in zip(roots, lams, strict=True):
                    d = _wrap(lam - natal_lon)
                    match = [(name, s) for name, s in signed if abs(_wrap(d - s)) < 0.5]
                    if not match:
                        continue
                    name, s = match[0]
                    t = _refine(sky, body, (natal_lon + s) % 360.0, _tt_of_tdb(sky, r))
                    if t is None or not a <= t <= b:
                        continue
                    key = (body, natal_name, s, round(t * 86400.0))
                    if key in seen:
                        continue
                    seen.add(key)
                    lon, speed = _lon_speed(sky, body, t)
                    out.append(Transit(Time.tt(t), body, natal_name, name, s, lon, natal_lon,
                                       speed < 0.0))
    out.sort(key=lambda x: (x.time.jd_tt, x.body, x.natal))
    return out
