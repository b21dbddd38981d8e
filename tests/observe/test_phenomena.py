"""Phenomena against an independent search (Skyfield's places, SciPy's elementwise root
and minimum finders; tests/support/phenomena_reference.py): every event found on both
sides, roots within 1 s, the flat maxima and minima within 1 min. 1900-2100 for the
phenomena of the Sun and the planets, 2020-2030 for the Moon's and for conjunctions of two
bodies (the reference's sampling of the Moon takes minutes for two centuries)."""

from __future__ import annotations

from collections import defaultdict

import numpy as np
import pytest

import orrim
from orrim import phenomena
from support.phenomena_reference import Reference

FLAT = {"greatest elongation east", "greatest elongation west", "perihelion", "aphelion",
        "perigee", "apogee", "greatest north declination", "greatest south declination"}


def _compare(ours, theirs):
    a = defaultdict(list)
    b = defaultdict(list)
    for e in ours:
        a[(e.kind, e.body, e.other)].append(e.time.jd_tdb)
    for jd, kind, body, other in theirs:
        b[(kind, body, other)].append(jd)
    assert set(a) == set(b)
    worst: dict[str, float] = defaultdict(float)
    for key in a:
        x, y = np.array(a[key]), np.array(b[key])
        assert x.size == y.size, key
        worst[key[0]] = max(worst[key[0]], float(np.abs(x - y).max()) * 86400.0)
    for kind, seconds in worst.items():
        assert seconds < (60.0 if kind in FLAT else 1.0), (kind, seconds)
    return worst


@pytest.fixture(scope="module")
def reference(sf):
    return Reference(*sf)


def test_two_centuries_of_the_sun_and_planets(sky, reference):
    t0, t1 = orrim.Time.tdb(2415020.5), orrim.Time.tdb(2488069.5)       # 1900 to 2100
    ours = sky.phenomena(t0, t1, moon=False, pairs=False)
    theirs = reference.search(t0.jd_tdb, t1.jd_tdb, moon=False, step=1.0, pairs=False)
    worst = _compare(ours, theirs)
    assert set(worst) == set(phenomena.KINDS) - {
        "perigee", "apogee", "greatest north declination", "greatest south declination"}


def test_a_decade_of_the_moon_and_of_conjunctions(sky, reference):
    t0, t1 = orrim.Time.tdb(2458849.5), orrim.Time.tdb(2462502.5)       # 2020 to 2030
    ours = sky.phenomena(t0, t1)
    _compare(ours, reference.search(t0.jd_tdb, t1.jd_tdb))
    pairs = [e for e in ours if e.kind == "conjunction" and e.other not in (None, "Sun")]
    assert len(pairs) > 1000 and all(0.0 <= e.value < 20.0 for e in pairs)


def test_known_events_and_values(sky):
    t0, t1 = orrim.Time.utc(2020, 12, 1), orrim.Time.utc(2021, 1, 1)
    events = sky.phenomena(t0, t1, "conjunction")
    great = [e for e in events if {e.body, e.other} == {"Jupiter", "Saturn"}]
    # The great conjunction of 2020 December 21, 0.1 degrees apart, near 18h UT.
    assert len(great) == 1 and abs(great[0].value - 0.1) < 0.01
    assert great[0].time.iso().startswith("2020-12-21T1")
    (solstice,) = sky.phenomena(t0, t1, "December solstice")
    assert solstice.time.iso().startswith("2020-12-21T10:0")
    perigees = sky.phenomena(t0, t1, ["perigee"])
    assert all(356000.0 < e.value < 371000.0 for e in perigees)
    assert "Jupiter conjunction with Saturn (separation 0.1" in str(great[0])


@pytest.mark.parametrize("args, message", [
    (("2021", "2020"), "t1 must be after t0"),
    (("2020", "2021", "transit"), "unknown kinds ['transit']; choose among greatest"),
    (("1000", "2021"), "instant outside the kernel's span"),
])
def test_bad_input(sky, args, message):
    t = {"2020": orrim.Time.utc(2020, 1, 1), "2021": orrim.Time.utc(2021, 1, 1),
         "1000": orrim.Time.tt(2086302.5)}
    with pytest.raises(ValueError) as e:
        sky.phenomena(t[args[0]], t[args[1]], *args[2:])
    assert str(e.value).startswith(message)
