"""The scalar paths of a Time and of Sky.states: the same values as the general (array)
paths, bit for bit, with the same errors; Time.local and Time.now."""

import datetime as dt
import math
from zoneinfo import ZoneInfo

import numpy as np
import pytest

from orrim import Time
from orrim.almanac import Event

rng = np.random.default_rng(29)
# TT Julian dates across DE440's span, two instants of a leap second and the day either
# side, half-microsecond steps (the rounding of utc_datetime), and a DST change.
JDS = np.concatenate([
    rng.uniform(2287185.0, 2688975.0, 400),
    2457754.5 + (68.184 + np.array([-0.5, 0.25, 0.75, 1.5])) / 86400.0,
    2459000.5 + np.arange(8) * 0.5e-6 / 86400.0,
    2459514.5 + (np.arange(-3, 4) * 1800.0 + 69.184) / 86400.0,
])
ZONES = ["Europe/London", "America/New_York", "Asia/Kathmandu", "Australia/Lord_Howe",
         "America/St_Johns", "UTC", "Africa/Monrovia", "Europe/Rome"]


@pytest.mark.parametrize("scale, digits", [("utc", 0), ("utc", 3), ("utc", 9), ("tt", 6),
                                           ("tdb", 2), ("ut1", 0)])
def test_scalar_iso_equals_the_array_path(scale, digits):
    arr = Time.tt(JDS)
    assert [Time.tt(float(j)).iso(scale, digits) for j in JDS] == arr.iso(scale, digits)


def test_scalar_datetimes_equal_the_array_path_and_astimezone():
    arr = Time.tt(JDS)
    assert [Time.tt(float(j)).utc_datetime() for j in JDS] == arr.utc_datetime()
    for k, zone in enumerate(ZONES):
        times = [Time.tt(float(j)) if i % 2 else Time.ut1(float(j))
                 for i, j in enumerate(JDS[k::len(ZONES)])]
        for t in times:
            want = t.utc_datetime().astimezone(ZoneInfo(zone))
            got = t.local(zone)
            assert (got, str(got), got.utcoffset(), got.fold) == \
                (want, str(want), want.utcoffset(), want.fold)
    assert Time.tt(JDS[:5]).local("Europe/Rome") == [
        Time.tt(float(j)).local("Europe/Rome") for j in JDS[:5]]


@pytest.mark.parametrize("t, zone, text", [
    (Time.utc(2016, 12, 31, 23, 59, 60.25), "Europe/London", "2016-12-31 23:59:59.999999+00:00"),
    (Time.civil(2021, 10, 31, 1, 30, 0.0, "Europe/London", fold=0), "Europe/London",
     "2021-10-31 01:30:00+01:00"),
    (Time.civil(2021, 10, 31, 1, 30, 0.0, "Europe/London", fold=1), "Europe/London",
     "2021-10-31 01:30:00+00:00"),
    (Time.utc(1890, 1, 1, 12), "Europe/Rome", "1890-01-01 12:49:56+00:49:56"),
    (Time.utc(1, 1, 1, 12), "UTC", "0001-01-01 12:00:00+00:00"),
])
def test_local_reads_the_zone_of_the_instant(t, zone, text):
    assert str(t.local(zone)) == text
    e = Event("rising", float(t.jd_tt), "Sun")
    assert e.local(zone) == e.time.local(zone)


@pytest.mark.parametrize("tz, error, message", [
    ("Mars/Olympus", ValueError, "unknown time zone 'Mars/Olympus'"),
    (3, TypeError, "tz must be an IANA zone name"),
])
def test_local_refuses_what_is_not_a_zone(tz, error, message):
    with pytest.raises(error, match=message):
        Time.tt(2451545.0).local(tz)


def test_local_outside_datetime_range():
    with pytest.raises(ValueError, match="year -99 is outside datetime's range 1..9999"):
        Time.utc(-99, 1, 1).local("UTC")


def test_now_is_the_system_clock():
    before = dt.datetime.now(dt.UTC)
    t = Time.now()
    after = dt.datetime.now(dt.UTC)
    assert before - dt.timedelta(microseconds=1) <= t.utc_datetime() <= after
    assert t.delta_t_model in ("IERS observed", "IERS predicted", "extrapolated parabola")
    assert Time.now(delta_t=69.0).delta_t == 69.0


@pytest.fixture(scope="module")
def sky():
    import orrim

    return orrim.Sky()


@pytest.mark.parametrize("target, center", [("Mars", "ssb"), ("Moon", "Earth"), (301, 399),
                                            ("Earth", "Sun"), ("mercury planet", "ssb"),
                                            (10, 0)])
def test_one_state_equals_the_row_of_an_array(sky, target, center):
    jds = rng.uniform(sky.span[0], sky.span[1], 6)
    rows = sky.states(target, Time.tdb(jds), center)
    for i, jd in enumerate(jds):
        t = Time.tdb(float(jd))
        first = sky.states(target, t, center)       # the general path, which keeps the route
        again = sky.states(target, t, center)       # the scalar path
        assert first.shape == again.shape == (1, 6)
        assert np.array_equal(first, rows[i:i + 1]) and np.array_equal(again, rows[i:i + 1])


def test_one_state_keeps_the_errors(sky):
    t = Time.tt(2451545.0)
    sky.states("Mars", t)
    lo, hi = sky.span
    with pytest.raises(ValueError, match=r"record 0: instant outside the kernel's span"):
        sky.states("Mars", Time.tdb(hi + 1.0))
    with pytest.raises(ValueError, match="unknown body 'Vulcan'"):
        sky.states("Vulcan", t)
    with pytest.raises(ValueError, match="unknown body"):
        sky.states(["Mars"], t)
    with pytest.raises(ValueError, match="record 0: native evaluator epoch must be finite"):
        sky._native._state_row(sky._evaluator(4), math.nan)
    assert np.array_equal(sky._native._state_row(sky._evaluator(4), 2451545.0),
                          sky._native._states_array(sky._evaluator(4), np.array([2451545.0])))
