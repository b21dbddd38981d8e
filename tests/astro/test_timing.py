"""Planetary hours and the void-of-course Moon against kerykeion 6."""

import logging

import pytest

import orrim
from orrim import timing

from .test_relations import CHARTS

logging.getLogger("kerykeion").setLevel(logging.ERROR)


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


def _tt_of(dt):
    return orrim.Time.utc(dt.year, dt.month, dt.day, dt.hour, dt.minute,
                          dt.second + dt.microsecond * 1e-6).jd_tt


@pytest.mark.parametrize("when", CHARTS)
def test_planetary_hours_agree_with_kerykeion(sky, when):
    from kerykeion import PlanetaryHoursFactory

    y, mo, d, h, mi, lat, lon, tz = when
    t = orrim.Time.civil(y, mo, d, h, mi, tz=tz)
    ours = timing.planetary_hours(sky, t, lat, lon, tz)
    theirs = PlanetaryHoursFactory.from_datetime(y, mo, d, h, mi, latitude=lat, longitude=lon,
                                                 tz_str=tz)
    assert [x.ruler for x in ours] == [x.ruler for x in theirs.hours]
    for a, b in zip(ours, theirs.hours, strict=True):
        # Sunrise and sunset differ by seconds (each almanac's horizon and refraction).
        assert abs(a.start.jd_tt - _tt_of(b.start)) * 86400.0 < 30.0
    assert ours[0].start.jd_tt <= t.jd_tt < ours[-1].end.jd_tt


def test_void_of_course_agrees_with_kerykeion(sky):
    from kerykeion import VoidOfCourseMoonFactory

    ours = timing.void_of_course(sky, orrim.Time.utc(2026, 1, 1), orrim.Time.utc(2026, 2, 1))
    theirs = VoidOfCourseMoonFactory.from_iso_range("2026-01-01", "2026-01-31").windows
    # kerykeion's windows intersect the range; ours are those ending in it.
    lo, hi = orrim.Time.utc(2026, 1, 1).jd_tt, orrim.Time.utc(2026, 2, 1).jd_tt
    theirs = [w for w in theirs if lo <= _tt_of(w.void_end) < hi]
    assert len(ours) == len(theirs) >= 10
    for a, b in zip(ours, theirs, strict=True):
        assert abs(a.start.jd_tt - _tt_of(b.void_start)) * 86400.0 < 10.0
        assert abs(a.end.jd_tt - _tt_of(b.void_end)) * 86400.0 < 10.0
        last = b.last_aspect
        assert (a.body, a.aspect) == ((None, None) if last is None
                                      else (last.planet, last.aspect_degrees))
        assert a.next_sign[:3] == b.next_sign


def test_polar_day_has_no_planetary_hours(sky):
    with pytest.raises(ValueError, match="^the Sun does not"):
        timing.planetary_hours(sky, orrim.Time.utc(2026, 6, 21, 12), 78.2, 15.6)


@pytest.mark.parametrize("when", CHARTS)
def test_astrocartography_agrees_with_kerykeion(sky, when):
    import json

    from kerykeion import AstrologicalSubjectFactory
    from kerykeion.astro_cartography import AstroCartographyFactory

    from orrim import astrocartography as acg

    y, mo, d, h, mi, lat, lon, tz = when
    chart = sky.chart(orrim.Time.civil(y, mo, d, h, mi, tz=tz), lat, lon)
    subject = AstrologicalSubjectFactory.from_birth_data("x", y, mo, d, h, mi, lng=lon, lat=lat,
                                                         tz_str=tz, online=False)
    theirs = {(x.planet, x.line_type): x for x in AstroCartographyFactory.compute(subject)}
    ours = acg.lines(chart)
    assert len(ours) == len(theirs) == 40
    for line in ours:
        other = theirs[(line.planet, line.kind)]
        assert [p.latitude for p in other.points] == pytest.approx(line.lat.tolist())
        got = line.lon
        want = [p.longitude for p in other.points]
        # kerykeion's sidereal time is UTC's (UT1 - UTC up to 0.9 s: 0.004 degree); its
        # points are rounded to 1e-4 degree.
        assert max(abs((g - w + 180.0) % 360.0 - 180.0) for g, w in zip(got, want)) < 0.01
    doc = json.loads(json.dumps(acg.to_geojson(ours)))
    assert doc["type"] == "FeatureCollection" and len(doc["features"]) == 40


@pytest.mark.parametrize("call, exc, message", [
    (lambda s: timing.planetary_hours(s, 2451545.0, 45.0, 10.0), TypeError,
     "t must be an orrim Time, not float (for Julian dates build one: Time.tt(jd), "
     "Time.tdb(jd), Time.ut1(jd))"),
    (lambda s: timing.planetary_hours(s, orrim.Time.utc(2026, 5, 1), 45.0, 10.0, tz=5),
     TypeError, "tz must be an IANA zone name or None, not int"),
    (lambda s: timing.planetary_hours(s, orrim.Time.utc(2026, 5, 1), 45.0, 10.0, tz="Mars/Base"),
     ValueError, "tz 'Mars/Base' is not an IANA time zone"),
    (lambda s: timing.planetary_hours(s, orrim.Time.utc(2026, 5, 1), 95.0, 10.0), ValueError,
     "latitude must be within [-90, 90] degrees, not 95.0"),
    (lambda s: timing.void_of_course(s, None, orrim.Time.utc(2026, 5, 1)), TypeError,
     "t0 must be an orrim Time, not NoneType"),
])
def test_timing_refuses_bad_arguments(sky, call, exc, message):
    with pytest.raises(exc) as info:
        call(sky)
    assert str(info.value) == message


def test_far_longitudes_keep_their_local_weekday(sky):
    t = orrim.Time.utc(2026, 5, 28, 9, 30)
    assert [h.ruler for h in timing.planetary_hours(sky, t, 41.9, 12.5 + 3600.0)] == \
        [h.ruler for h in timing.planetary_hours(sky, t, 41.9, 12.5)]
