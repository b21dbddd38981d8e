"""The first crescent of the Moon: when the young Moon can first be seen after the new
moon (and the old Moon last seen before it), by the criteria the observatories publish.

For an evening at a site (a morning for the old Moon):

* sunset and moonset are the instants at which the upper limbs of the Sun and the Moon
  reach the horizon with 34' of standard refraction (the almanac's convention: the
  Sun's centre at -50', the Moon's at -34' less its topocentric semidiameter); the lag
  is moonset less sunset;
* the best time of observation is Yallop's Tb = sunset + 4/9 lag (sunrise - 4/9 lag in
  the morning);
* at Tb: the arc of light ARCL (the elongation of the Moon from the Sun), the arc of
  vision ARCV (the airless altitude of the Moon less that of the Sun), the relative
  azimuth DAZ (Sun less Moon), and the crescent's width W = SD' (1 - cos ARCL) in
  arcminutes, SD' the Moon's topocentric semidiameter.

Criteria:

* Yallop's q (B. D. Yallop, NAO Technical Note 69, 1997):
  q = (ARCV - (11.8371 - 6.3226 W' + 0.7319 W'^2 - 0.1018 W'^3)) / 10, with the
  geocentric ARCV and ARCL and the topocentric width W'; categories A (q > +0.216,
  easily visible), B (> -0.014, visible under perfect conditions), C (> -0.160, may
  need optical aid to find the crescent), D (> -0.232, will need optical aid), E
  (> -0.293, not visible with a telescope), F (below the Danjon limit).
* Odeh's V (M. S. Odeh, Experimental Astronomy 18, 39-64, 2004):
  V = ARCV - (-0.1018 W^3 + 0.7319 W^2 - 6.3226 W + 7.1651), with the topocentric ARCV
  and W; zones A (V >= 5.65, visible by naked eye), B (V >= 2, visible by optical aid,
  could be seen by naked eye), C (V >= -0.96, visible by optical aid only), D (not
  visible even with optical aid).

Places are apparent (light time, annual aberration, the true equator of date), the
Sun's and the Moon's tabulated hourly and interpolated; topocentric places subtract the
site on the WGS-84 ellipsoid. Every evening of a map is computed natively, the sites on
OpenMP threads.

An evening on which the Sun does not set, the Moon does not set within a day, the Moon
sets first, or the sunset comes before the conjunction carries a ``flag`` saying so and
no category (``None``); it is never an error.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

import numpy as np

from ._search import _check_site, _delta_t_table, _jd_tt
from .almanac import moon_phases
from .time import Time

if TYPE_CHECKING:
    from .ephemeris import Ephemeris

__all__ = ["Crescent", "CrescentMap", "YALLOP_CATEGORIES", "ODEH_ZONES", "FLAGS", "crescent",
           "evening", "crescent_map"]

YALLOP_CATEGORIES: dict[str, str] = {
    "A": "easily visible",
    "B": "visible under perfect conditions",
    "C": "may need optical aid to find the crescent",
    "D": "will need optical aid to find the crescent",
    "E": "not visible with a telescope",
    "F": "not visible: below the Danjon limit",
}
ODEH_ZONES: dict[str, str] = {
    "A": "visible by naked eye",
    "B": "visible by optical aid, could be seen by naked eye",
    "C": "visible by optical aid only",
    "D": "not visible even with optical aid",
}
FLAGS: tuple[str, ...] = ("ok", "no sunset", "no moonset", "moonset before sunset",
                          "before conjunction")
_MORNING_FLAGS: tuple[str, ...] = ("ok", "no sunrise", "no moonrise", "moonrise after sunrise",
                                   "after conjunction")

_MOON, _SUN, _EARTH = 301, 10, 399
_SYNODIC_DAYS = 29.530589
# Half a span of tabulated places around the Greenwich noon of the day: the sites' local
# noons lie within half a day of it and the searches look 1.05 days on from there.
_TABLE_HALF_SPAN_DAYS = 1.8


@dataclass(frozen=True, slots=True)
class Crescent:
    """One evening (or morning) of the young (old) Moon at a site. Angles in degrees,
    ``width`` in arcminutes (Yallop's topocentric W'), ``lag_minutes`` in minutes,
    ``moon_age_hours`` from the conjunction (the new moon in longitude) to the best
    time. ``yallop`` and ``odeh`` are the category letters (None when ``flag`` is not
    "ok"). Times are None where the event does not happen."""

    new_moon: Time
    evening: bool
    lat: float
    lon: float
    height_m: float
    flag: str
    sunset: Time | None
    moonset: Time | None
    best_time: Time | None
    lag_minutes: float
    moon_age_hours: float
    arcl: float
    arcv: float
    arcl_topocentric: float
    arcv_topocentric: float
    daz: float
    width: float
    width_topocentric: float
    moon_altitude: float
    moon_azimuth: float
    sun_altitude: float
    sun_azimuth: float
    yallop_q: float
    odeh_v: float
    yallop: str | None
    odeh: str | None

    @property
    def visible_to_the_eye(self) -> bool | None:
        """Odeh's answer for the naked eye (zone A), None without a category."""
        return None if self.odeh is None else self.odeh == "A"

    def __str__(self) -> str:
        when = "evening" if self.evening else "morning"
        if self.yallop is None:
            return f"{when} at ({self.lat:.4f}, {self.lon:.4f}): {self.flag}"
        assert self.best_time is not None and self.odeh is not None
        return (f"{when} of {self.best_time.iso()[:10]} at ({self.lat:.4f}, {self.lon:.4f}): "
                f"lag {self.lag_minutes:.0f} min, ARCL {self.arcl:.2f}, ARCV {self.arcv:.2f}, "
                f"W {self.width:.3f}', q {self.yallop_q:+.3f} ({self.yallop}: "
                f"{YALLOP_CATEGORIES[self.yallop]}), V {self.odeh_v:+.2f} ({self.odeh}: "
                f"{ODEH_ZONES[self.odeh]})")


def _columns(native: Any) -> dict[str, int]:
    return {name: i for i, name in enumerate(native._CRESCENT_COLUMNS)}


def _ephemeris(sky: Ephemeris, jd_ut_noon: float) -> Any:
    """The tabulated places of the Sun and the Moon around a Greenwich noon (UT)."""
    table = _delta_t_table(sky)
    jd_tt = jd_ut_noon + table.seconds_at(jd_ut_noon) / 86400.0
    lo, hi = jd_tt - _TABLE_HALF_SPAN_DAYS, jd_tt + _TABLE_HALF_SPAN_DAYS
    sky._check_span(lo)
    sky._check_span(hi)
    return sky._native._CrescentEphemeris(sky._evaluator(_MOON), sky._evaluator(_SUN),
                                          sky._evaluator(_EARTH), table, lo, hi, 1.0 / 24.0)


def _greenwich_noon_of_local_day(jd_ut: float, lon: float) -> float:
    """The Greenwich noon (UT) whose local noon at longitude lon is that of the local
    (mean-time) day holding jd_ut."""
    local = jd_ut + lon / 360.0
    return math.floor(local + 0.5)


def _rows(sky: Ephemeris, jd_ut_noon: float, lat: Any, lon: Any, height: Any, conj_tt: float,
          is_evening: bool, threads: int) -> np.ndarray:
    eph = _ephemeris(sky, jd_ut_noon)
    out: np.ndarray = sky._native._crescent_circumstances(
        eph, np.ascontiguousarray(lat, dtype=np.float64),
        np.ascontiguousarray(lon, dtype=np.float64),
        np.ascontiguousarray(height, dtype=np.float64), jd_ut_noon, conj_tt, is_evening,
        threads)
    return out


def _site_lon(lon: float) -> float:
    """An east longitude of any size as one in [-180, 180) (exactly: fmod is exact)."""
    lon = math.fmod(float(lon), 360.0)
    if lon >= 180.0:
        lon -= 360.0
    elif lon < -180.0:
        lon += 360.0
    return lon


def _time_or_none(jd: float) -> Time | None:
    return Time.tt(float(jd)) if math.isfinite(jd) else None


def _crescent(row: np.ndarray, col: dict[str, int], new_moon: Time, is_evening: bool,
              lat: float, lon: float, height_m: float) -> Crescent:
    flag_index = int(row[col["flag"]])
    flag = (FLAGS if is_evening else _MORNING_FLAGS)[flag_index]
    ok = flag_index == 0
    yc, oz = int(row[col["yallop_category"]]), int(row[col["odeh_zone"]])
    return Crescent(
        new_moon=new_moon, evening=is_evening, lat=lat, lon=lon, height_m=height_m, flag=flag,
        sunset=_time_or_none(row[col["sunset_jd_tt"]]),
        moonset=_time_or_none(row[col["moonset_jd_tt"]]),
        best_time=_time_or_none(row[col["best_jd_tt"]]),
        lag_minutes=float(row[col["lag_minutes"]]),
        moon_age_hours=float(row[col["moon_age_hours"]]),
        arcl=float(row[col["arcl_geocentric"]]), arcv=float(row[col["arcv_geocentric"]]),
        arcl_topocentric=float(row[col["arcl_topocentric"]]),
        arcv_topocentric=float(row[col["arcv_topocentric"]]), daz=float(row[col["daz"]]),
        width=float(row[col["width_topocentric"]]),
        width_topocentric=float(row[col["width_odeh"]]),
        moon_altitude=float(row[col["moon_altitude"]]),
        moon_azimuth=float(row[col["moon_azimuth"]]),
        sun_altitude=float(row[col["sun_altitude"]]), sun_azimuth=float(row[col["sun_azimuth"]]),
        yallop_q=float(row[col["yallop_q"]]), odeh_v=float(row[col["odeh_v"]]),
        yallop="ABCDEF"[yc] if ok and yc >= 0 else None,
        odeh="ABCD"[oz] if ok and oz >= 0 else None)


def _new_moons(sky: Ephemeris, jd0: float, jd1: float) -> list[Time]:
    return [p.time for p in moon_phases(sky, Time.tt(jd0), Time.tt(jd1)) if p.quarter == 0]


def evening(sky: Ephemeris, t: Time, lat: float, lon: float, height_m: float = 0.0,
            morning: bool = False) -> Crescent:
    """The crescent on the evening (``morning=True``: the morning) of the local day that
    holds instant ``t`` at the site (local mean time of the site's longitude), reckoned
    from the last new moon before that evening (the next one after that morning)."""
    jd_tt = _jd_tt(t, "t")
    _check_site(lat, lon, height_m)
    lon = _site_lon(lon)
    jd_ut = float(np.asarray(t.jd_ut1))
    noon = _greenwich_noon_of_local_day(jd_ut, float(lon))
    if morning:
        moons = _new_moons(sky, jd_tt - 1.0, jd_tt + _SYNODIC_DAYS + 1.0)
        conj = moons[0]
    else:
        moons = _new_moons(sky, jd_tt - _SYNODIC_DAYS - 1.0, jd_tt + 1.0)
        conj = moons[-1]
    rows = _rows(sky, noon, [lat], [lon], [height_m], float(np.asarray(conj.jd_tt)),
                 not morning, 1)
    return _crescent(rows[0], _columns(sky._native), conj, not morning, float(lat), float(lon),
                     float(height_m))


def crescent(sky: Ephemeris, t0: Time, t1: Time, lat: float, lon: float, height_m: float = 0.0,
             days: int = 2, morning: bool = False) -> list[Crescent]:
    """The first crescents of every new moon in [t0, t1) at the site: the evenings of the
    local day of the new moon and the ``days - 1`` days after it (with ``morning=True``
    the mornings of the day of the new moon and the days before it, the last crescent of
    the old Moon), in time order. Raises ValueError for a bad site, a ``days`` outside 1..5
    or a span outside the kernel."""
    jd0, jd1 = _jd_tt(t0, "t0"), _jd_tt(t1, "t1")
    _check_site(lat, lon, height_m)
    lon = _site_lon(lon)
    if not isinstance(days, int) or not 1 <= days <= 5:
        raise ValueError(f"days must be a whole number from 1 to 5 (got {days!r})")
    if not jd1 > jd0:
        return []
    col = _columns(sky._native)
    out: list[Crescent] = []
    for conj in _new_moons(sky, jd0, jd1):
        conj_tt = float(np.asarray(conj.jd_tt))
        noon0 = _greenwich_noon_of_local_day(float(np.asarray(conj.jd_ut1)), float(lon))
        offsets = range(days) if not morning else range(-(days - 1), 1)
        for k in offsets:
            rows = _rows(sky, noon0 + k, [lat], [lon], [height_m], conj_tt, not morning, 1)
            out.append(_crescent(rows[0], col, conj, not morning, float(lat), float(lon),
                                 float(height_m)))
    return out


@dataclass(frozen=True)
class CrescentMap:
    """The crescent over a grid of sites on one evening (morning): ``lat`` (n_lat,) and
    ``lon`` (n_lon,) in degrees; ``q``, ``v`` (Yallop's q and Odeh's V), ``lag_minutes``
    and ``flag`` (an index into FLAGS) of shape (n_lat, n_lon); ``yallop`` and ``odeh``
    hold category indices (0 for A ...; -1 where the flag is not "ok")."""

    new_moon: Time
    evening: bool
    jd_ut_noon: float
    lat: np.ndarray
    lon: np.ndarray
    q: np.ndarray
    v: np.ndarray
    lag_minutes: np.ndarray
    flag: np.ndarray
    yallop: np.ndarray
    odeh: np.ndarray

    def to_svg(self, criterion: str = "yallop", width: int = 720) -> str:
        """The map as SVG: an equirectangular plot of the zones (the criterion "yallop" or
        "odeh"), sites with no crescent in grey, with the coastlines (orrim.maps), a
        graticule and a legend."""
        return _map_svg(self, criterion, width)


def crescent_map(sky: Ephemeris, t: Time, step_deg: float = 1.0, lat_range: tuple[float, float] = (-60.0, 60.0),
                 morning: bool = False, threads: int = 0) -> CrescentMap:
    """The crescent on the evening of the UT date of ``t`` (``morning=True``: its
    morning) at every site of a grid ``step_deg`` apart over latitudes ``lat_range`` and
    all longitudes, each site on its own local day, reckoned from the last new moon
    before (the next after) that date. Computed natively over the sites."""
    jd_tt = _jd_tt(t, "t")
    if not (isinstance(step_deg, (int, float)) and 0.05 <= float(step_deg) <= 30.0):
        raise ValueError(f"step_deg must be within [0.05, 30] degrees (got {step_deg!r})")
    lo, hi = (float(x) for x in lat_range)
    if not (-90.0 <= lo < hi <= 90.0):
        raise ValueError(f"lat_range must be ordered within [-90, 90] (got {lat_range!r})")
    noon = math.floor(float(np.asarray(t.jd_ut1)) + 0.5)
    if morning:
        conj = _new_moons(sky, jd_tt - 1.0, jd_tt + _SYNODIC_DAYS + 1.0)[0]
    else:
        conj = _new_moons(sky, jd_tt - _SYNODIC_DAYS - 1.0, jd_tt + 1.0)[-1]
    lats = np.arange(hi, lo - 1e-9, -float(step_deg))
    lons = np.arange(-180.0, 180.0 + 1e-9, float(step_deg))
    grid_lat, grid_lon = np.meshgrid(lats, lons, indexing="ij")
    rows = _rows(sky, noon, grid_lat.ravel(), grid_lon.ravel(), np.zeros(grid_lat.size),
                 float(np.asarray(conj.jd_tt)), not morning, threads)
    col = _columns(sky._native)
    shape = grid_lat.shape
    flag = rows[:, col["flag"]].astype(np.int8).reshape(shape)
    ok = flag == 0
    yallop = np.where(ok, rows[:, col["yallop_category"]].reshape(shape), -1).astype(np.int8)
    odeh = np.where(ok, rows[:, col["odeh_zone"]].reshape(shape), -1).astype(np.int8)
    return CrescentMap(new_moon=conj, evening=not morning, jd_ut_noon=noon, lat=lats, lon=lons,
                       q=rows[:, col["yallop_q"]].reshape(shape),
                       v=rows[:, col["odeh_v"]].reshape(shape),
                       lag_minutes=rows[:, col["lag_minutes"]].reshape(shape), flag=flag,
                       yallop=yallop, odeh=odeh)


_YALLOP_COLOURS = ("#1a9850", "#91cf60", "#d9ef8b", "#fee08b", "#fc8d59", "#d73027")
_ODEH_COLOURS = ("#1a9850", "#91cf60", "#fee08b", "#d73027")
_NO_CRESCENT = "#bdbdbd"


def _map_svg(m: CrescentMap, criterion: str, width: int) -> str:
    if criterion not in ("yallop", "odeh"):
        raise ValueError(f"criterion must be 'yallop' or 'odeh' (got {criterion!r})")
    if not (isinstance(width, int) and 200 <= width <= 8000):
        raise ValueError(f"width must be a whole number of pixels from 200 to 8000 (got {width!r})")
    zones = m.yallop if criterion == "yallop" else m.odeh
    colours = _YALLOP_COLOURS if criterion == "yallop" else _ODEH_COLOURS
    names = YALLOP_CATEGORIES if criterion == "yallop" else ODEH_ZONES
    n_lat, n_lon = zones.shape
    step = abs(float(m.lat[1] - m.lat[0])) if n_lat > 1 else 1.0
    scale = width / 360.0
    top = float(m.lat[0]) + step / 2
    bottom = float(m.lat[-1]) - step / 2
    height = (top - bottom) * scale
    legend_h = 18 * (len(names) + 2)
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" '
             f'height="{height + legend_h + 30:.0f}" viewBox="0 0 {width} '
             f'{height + legend_h + 30:.0f}" font-family="DejaVu Sans, sans-serif" font-size="12">',
             f'<title>First crescent, {criterion.capitalize()}, {"evening" if m.evening else "morning"} '
             f'after the new moon of {m.new_moon.iso()[:16]} UTC</title>',
             f'<clipPath id="crescent-map"><rect width="{width}" height="{height:.1f}"/></clipPath>',
             '<g clip-path="url(#crescent-map)">',
             f'<rect width="{width}" height="{height:.1f}" fill="{_NO_CRESCENT}"/>']
    # One rectangle per run of equal zones along each row of latitude.
    for i in range(n_lat):
        y = (top - (float(m.lat[i]) + step / 2)) * scale
        row = zones[i]
        j = 0
        while j < n_lon:
            z = int(row[j])
            k = j
            while k + 1 < n_lon and int(row[k + 1]) == z:
                k += 1
            if z >= 0:
                x0 = (float(m.lon[j]) - step / 2 + 180.0) * scale
                x1 = (float(m.lon[k]) + step / 2 + 180.0) * scale
                parts.append(f'<rect class="zone-{"ABCDEF"[z]}" x="{x0:.1f}" y="{y:.1f}" '
                             f'width="{x1 - x0:.1f}" height="{step * scale:.1f}" '
                             f'fill="{colours[z]}"/>')
            j = k + 1
    # The coastlines of Natural Earth's countries (the eclipse maps' land), outlined over
    # the zones.
    from .maps import world_land_rings

    for ring in world_land_rings():
        runs: list[list[str]] = [[]]
        prev = None
        for lon, lat in ring:
            if prev is not None and abs(lon - prev) > 180.0:
                runs.append([])
            runs[-1].append(f"{(lon + 180.0) * scale:.1f},{(top - lat) * scale:.1f}")
            prev = lon
        for run in runs:
            if len(run) >= 2:
                parts.append(f'<polyline points="{" ".join(run)}" fill="none" stroke="#333" '
                             'stroke-width="0.5"/>')
    for lon in range(-180, 181, 30):
        x = (lon + 180.0) * scale
        parts.append(f'<line x1="{x:.1f}" y1="0" x2="{x:.1f}" y2="{height:.1f}" '
                     'stroke="#555" stroke-width="0.5"/>')
    for lat in range(-90, 91, 30):
        if bottom <= lat <= top:
            y = (top - lat) * scale
            parts.append(f'<line x1="0" y1="{y:.1f}" x2="{width}" y2="{y:.1f}" stroke="#555" '
                         'stroke-width="0.5"/>')
            parts.append(f'<text x="2" y="{y - 2:.1f}" fill="#222">{lat:+d}</text>')
    parts.append("</g>")
    y = height + 20
    parts.append(f'<text x="4" y="{y:.1f}">{criterion.capitalize()}: '
                 f'{"evening" if m.evening else "morning"} of {Time.tt(m.jd_ut_noon).iso()[:10]} at each site, '
                 f'new moon {m.new_moon.iso()[:16]} UTC</text>')
    for z, (letter, text) in enumerate(names.items()):
        y += 18
        parts.append(f'<rect x="4" y="{y - 11:.1f}" width="14" height="12" fill="{colours[z]}"/>')
        parts.append(f'<text x="24" y="{y:.1f}">{letter}: {text}</text>')
    y += 18
    parts.append(f'<rect x="4" y="{y - 11:.1f}" width="14" height="12" fill="{_NO_CRESCENT}"/>')
    parts.append(f'<text x="24" y="{y:.1f}">no crescent: no sunset or moonset, the Moon sets '
                 'first, or the evening comes before the new moon</text>')
    parts.append("</svg>")
    return "\n".join(parts)
