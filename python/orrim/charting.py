"""Charts and apparent places of the chart bodies from an Ephemeris: one chart, charts
for many records at once, and the places of date at many epochs (the arrays native)."""

from __future__ import annotations

from collections.abc import Sequence
from typing import TYPE_CHECKING

import numpy as np

from ._checks import as_time, check_threads
from .arrays import Charts, FloatArray, Positions, broadcast_sites, epochs
from .chart import Chart, Point, make_chart_point, make_point
from .ephemeris import AU_KM, check_site
from .names import HOUSE_SYSTEMS, POINT_NAMES, _polar_rule, house_system_letter

if TYPE_CHECKING:
    from .astro import Ayanamsa
    from .ephemeris import Ephemeris
    from .time import Time

_SECONDS_PER_DAY = 86400.0


def chart(eph: Ephemeris, t: Time, lat: float, lon: float, houses: str = "P",
          zodiac: str | Ayanamsa = "tropical", polar: str | None = None,
          stars: float | None = None, topocentric: bool = False,
          height_m: float = 0.0) -> Chart:
    """The chart of one instant at a site (see Sky.chart)."""
    letter = house_system_letter(houses)
    polar_rule = _polar_rule(polar)
    lat_f, lon_f = check_site(lat, lon)
    jd_tdb = as_time(t, "t").jd_tdb
    jd_tt = t.jd_tt
    jd_ut1 = t.jd_ut1
    if not isinstance(jd_tdb, float):
        raise ValueError("sky.chart takes one instant; use sky.charts for many")
    eph._check_span(jd_tdb)
    points, angles, cusps = eph._engine.chart_records(
        jd_ut1, jd_tt, jd_tdb, lat_f, lon_f, letter, polar_rule, make_chart_point,
        POINT_NAMES, AU_KM)
    if topocentric:
        from . import observe

        observe.topocentric_points(eph, points, t, lat_f, lon_f, height_m)
    armc, obliquity, _, mc, asc, vertex, east = angles
    if eph._minor:
        _add_minor_points(eph, points, letter, cusps, armc, obliquity, lat_f, jd_tt, jd_tdb)
    result = Chart._fast(t, lat_f, lon_f, HOUSE_SYSTEMS[letter], points, cusps, asc, mc,
                         armc, vertex, east, obliquity, (jd_tt - jd_ut1) * _SECONDS_PER_DAY,
                         t.delta_t_model)
    if zodiac != "tropical":
        from . import astro

        result = astro.complete_chart(eph, result, zodiac, lunar=False)
    if stars is not None:
        from . import stars as catalogue

        # Conjunctions are found on the tropical longitudes of date (a sidereal
        # zodiac shifts points and stars alike).
        orb = catalogue._check_conjunction_args(stars, "longitude")
        result.extras["star_conjunctions"] = catalogue._conjunctions(
            eph, list(points.values()), jd_tt, jd_tdb, orb, "longitude")
    return result


def _add_minor_points(eph: Ephemeris, points: dict[str, Point], letter: str, cusps: object,
                      armc: float, obliquity: float, lat: float, jd_tt: float,
                      jd_tdb: float) -> None:
    """The minor bodies of the extra kernels after the other points: their places (see
    orrim.minor_bodies) with their declinations, houses and house positions found as the
    other points' are."""
    from . import minor_bodies

    places = [(body.name, minor_bodies.places(eph, code, jd_tt, jd_tdb, 1)[0])
              for code, (body, _) in eph._minor.items()]
    sun_dec = points["Sun"].dec
    rows = np.asarray(cusps, dtype=np.float64).reshape(1, -1)
    if sun_dec is None or rows.shape[1] not in (12, 36):
        for name, (lon_b, lat_b, dist_b, speed_b) in places:
            points[name] = make_point(name, float(lon_b), float(lat_b), float(dist_b) / AU_KM,
                                      float(speed_b))
        return
    lon = np.array([[p[0] for _, p in places]])
    blat = np.array([[p[1] for _, p in places]])
    dec, house, pos = eph._native._house_positions_array(
        letter, np.array([armc]), np.array([obliquity]), np.array([lat]), lon, blat,
        np.array([sun_dec], dtype=np.float64), rows, 1)
    for k, (name, (lon_b, lat_b, dist_b, speed_b)) in enumerate(places):
        points[name] = make_chart_point(name, float(lon_b), float(lat_b), float(dist_b) / AU_KM,
                                        float(speed_b), float(dec[0, k]), int(house[0, k]),
                                        float(pos[0, k]))


def positions(eph: Ephemeris, times: Time, bodies: Sequence[str] | None = None,
              threads: int = 0) -> Positions:
    """Apparent geocentric places of date at every epoch of ``times`` (see Sky.positions)."""
    threads = check_threads(threads)
    tt = epochs(as_time(times, "times").jd_tt, "times")
    tdb = epochs(times.jd_tdb, "times")
    eph._check_span_array(tdb)
    block: FloatArray = eph._engine.positions_array(tt, tdb, threads,
                                                    eph._kept_nutation(times, tt, threads))
    block[:, :, 2] /= AU_KM
    result = Positions(block, POINT_NAMES, times)
    if bodies is None:
        return result
    from . import minor_bodies

    found = {b: minor_bodies.naif_id(eph, b) for b in bodies if b not in POINT_NAMES}
    unknown = [b for b, code in found.items() if code is None]
    if unknown:
        raise ValueError(f"unknown bodies {unknown}; choose among {', '.join(POINT_NAMES)}"
                         " or a minor body of an extra kernel (sky.load)")
    minor = {b: code for b, code in found.items() if code is not None}
    columns = []
    for b in bodies:
        if b in POINT_NAMES:
            columns.append(block[:, POINT_NAMES.index(b), :])
        else:
            col = minor_bodies.places(eph, minor[b], tt, tdb, threads)
            col[:, 2] /= AU_KM
            columns.append(col)
    return Positions(np.ascontiguousarray(np.stack(columns, axis=1)), tuple(bodies), times)


def charts(eph: Ephemeris, times: Time, lat: object, lon: object, houses: str = "P",
           threads: int = 0, polar: str | None = None) -> Charts:
    """Charts for N records at once (see Sky.charts)."""
    threads = check_threads(threads)
    as_time(times, "times")
    letter = house_system_letter(houses)
    if letter == "G":
        raise ValueError("sky.charts takes the twelve-house systems; the 36 Gauquelin "
                         "sectors come with sky.chart(houses='G'), one chart at a time")
    polar_rule = _polar_rule(polar)
    ut1 = epochs(times.jd_ut1, "times")
    tt = epochs(times.jd_tt, "times")
    tdb = epochs(times.jd_tdb, "times")
    eph._check_span_array(tdb)
    lats, lons = broadcast_sites(ut1.shape[0], lat, lon)
    block, angles, cusps = eph._engine.charts_array(
        ut1, tt, tdb, lats, lons, letter, threads, polar_rule,
        eph._kept_nutation(times, tt, threads))
    block[:, :, 2] /= AU_KM
    return Charts(times, lats, lons, HOUSE_SYSTEMS[letter],
                  Positions(block, POINT_NAMES, times), angles, cusps)
