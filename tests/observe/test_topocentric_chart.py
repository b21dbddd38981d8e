"""Topocentric charts: the ten bodies seen from the chart's site, against Skyfield's
topocentric ecliptic places of date; the default chart unchanged."""

from __future__ import annotations

import numpy as np

import orrim

T = orrim.Time.civil(1965, 3, 10, 14, 30, tz="Europe/Rome")
LAT, LON, HEIGHT = 41.9, 12.5, 50.0


def test_against_skyfield(sky, sf):
    from skyfield.api import wgs84
    from skyfield.framelib import ecliptic_frame

    ts, eph = sf
    chart = sky.chart(T, LAT, LON, topocentric=True, height_m=HEIGHT)
    st = ts.tt_jd(T.jd_tt)
    st.delta_t = T.delta_t
    at = (eph["earth"] + wgs84.latlon(LAT, LON, elevation_m=HEIGHT)).at(st)
    names = {"Sun": "sun", "Moon": "moon", "Mercury": "mercury", "Venus": "venus",
             "Mars": "mars barycenter", "Jupiter": "jupiter barycenter",
             "Saturn": "saturn barycenter", "Uranus": "uranus barycenter",
             "Neptune": "neptune barycenter", "Pluto": "pluto barycenter"}
    for name, target in names.items():
        lat, lon, dist = at.observe(eph[target]).apparent().frame_latlon(ecliptic_frame)
        p = chart.points[name]
        d = (p.lon - lon.degrees + 180.0) % 360.0 - 180.0
        assert abs(d) * np.cos(np.radians(p.lat)) * 3.6e6 < 1.0, name
        assert abs(p.lat - lat.degrees) * 3.6e6 < 1.0, name
        # Skyfield's aberration changes the vector's length by up to v/c; ours keeps it.
        assert abs(p.dist_au - dist.au) < 1e-7 * dist.au, name


def test_default_chart_unchanged_and_lunar_points_geocentric(sky):
    plain = sky.chart(T, LAT, LON)
    same = sky.chart(T, LAT, LON, topocentric=False)
    topo = sky.chart(T, LAT, LON, topocentric=True)
    assert plain.points == same.points and plain.cusps == same.cusps
    for name in ("Mean Node", "True Node", "Mean Lilith", "Osculating Lilith"):
        assert topo.points[name] == plain.points[name]
    # The Moon's parallax moves it by up to a degree; the planets by seconds of arc.
    assert 0.1 < abs(topo.points["Moon"].lon - plain.points["Moon"].lon) < 1.1
    assert abs(topo.points["Saturn"].lon - plain.points["Saturn"].lon) < 1e-3
    assert topo.asc == plain.asc and topo.cusps == plain.cusps


def test_topocentric_daily_motion(sky):
    site = orrim.Site(LAT, LON, 0.0)
    step = 1.0 / 1440.0
    before = sky.place("Moon", orrim.Time.tt(T.jd_tt - step), site).lon
    after = sky.place("Moon", orrim.Time.tt(T.jd_tt + step), site).lon
    speed = sky.chart(T, LAT, LON, topocentric=True).points["Moon"].speed
    # The site's turn slows the Moon near its meridian passage by up to ~1.5 deg/day.
    assert abs(speed - (after - before) / (2.0 * step)) < 1e-4
