"""A chart as astrologers read it (orrim.reading): houses of the points from the cusps
and declinations of date, against pyswisseph's house_pos and cotrans on the same
angles, and the aspects' selections."""

from __future__ import annotations

import random

import pytest
import swisseph as swe

import orrim
from orrim import reading


def test_houses_and_declinations_agree_with_swisseph():
    sky = orrim.Sky()
    rng = random.Random(7)
    checked = 0
    for _ in range(10):
        t = orrim.Time.utc(rng.randrange(1900, 2050), rng.randrange(1, 13), rng.randrange(1, 28),
                           rng.randrange(24), rng.randrange(60))
        lat, lon = rng.uniform(-60, 60), rng.uniform(-180, 180)
        chart = sky.chart(t, lat, lon, houses="P")
        for p in chart.points.values():
            # pyswisseph's house position of the point with its latitude (the chart's
            # points carry their houses so), whose whole part is the house
            ref = swe.house_pos(chart.armc, lat, chart.obliquity, (p.lon, p.lat), b"P")
            if abs(ref - round(ref)) > 1e-6:     # not on a cusp
                assert reading.house_of(chart, p) == int(ref), p.name
                checked += 1
            dec = swe.cotrans((p.lon, p.lat, 1.0), -chart.obliquity)[1]
            assert reading.declination(chart, p) == pytest.approx(dec, abs=1e-9)
    assert checked > 120


def test_aspect_selections():
    sky = orrim.Sky()
    chart = sky.chart(orrim.Time.utc(1990, 5, 1, 12), 41.9, 12.5)
    major = reading.chart_aspects(chart)
    assert major and {a.kind for a in major} <= set(reading.aspect_kinds("major"))
    assert [a.orb for a in major] == sorted(a.orb for a in major)
    assert not any({a.p1, a.p2} == {"Ascendant", "Midheaven"} for a in major)
    assert reading.chart_aspects(chart, "none") == []
    squares = reading.chart_aspects(chart, "square,trine")
    assert squares and {a.kind for a in squares} <= {"square", "trine"}
    # the angles move with the Earth's rotation: about a degree in four minutes
    angles = reading.angle_points(chart)
    assert 200.0 < angles["Ascendant"].speed < 800.0 and 250.0 < angles["Midheaven"].speed < 500.0
    with pytest.raises(ValueError) as err:
        reading.aspect_kinds("trines")
    assert str(err.value).startswith("unknown aspect 'trines': want 'major', 'all', 'none'")
    assert reading.degree_minute(59.99999) == (1, 29, 59)     # truncated, as the wheel draws
