"""Profections and firdaria: the published sequences (Abu Ma'shar's firdaria, Valens'
profections through the signs with their domicile lords), and the periods of five charts
against kerykeion's FirdariaFactory and ProfectionsFactory (whole-sign houses)."""

from __future__ import annotations

import logging

import pytest

import orrim
from orrim import timelords as T

BIRTHS = [
    (1965, 3, 10, 14, 30, 41.9, 12.5, "Europe/Rome"),
    (1940, 10, 9, 18, 30, 53.4, -2.98, "Europe/London"),
    (1988, 7, 21, 4, 15, -33.87, 151.2, "Australia/Sydney"),
    (2001, 12, 2, 23, 5, 40.7, -74.0, "America/New_York"),
    (1969, 7, 20, 20, 17, 35.68, 139.69, "Asia/Tokyo"),
]


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


def test_published_sequences(sky):
    """Abu Ma'shar's firdaria (day: Sun 10, Venus 8, Mercury 13, Moon 9, Saturn 11,
    Jupiter 12, Mars 7, nodes 3 and 2; night from the Moon) and their sub-periods in the
    Chaldean order from the period's lord."""
    day = sky.chart(orrim.Time.civil(1965, 3, 10, 14, 30, tz="Europe/Rome"), 41.9, 12.5)
    night = sky.chart(orrim.Time.civil(1965, 3, 10, 23, 30, tz="Europe/Rome"), 41.9, 12.5)
    assert T.is_day_birth(day) and not T.is_day_birth(night)
    assert [(p.lord, p.age_end - p.age_start) for p in T.firdaria(day)] == [
        ("Sun", 10), ("Venus", 8), ("Mercury", 13), ("Moon", 9), ("Saturn", 11),
        ("Jupiter", 12), ("Mars", 7), ("North Node", 3), ("South Node", 2)]
    periods = T.firdaria(night, cycles=2)
    assert [p.lord for p in periods[:5]] == ["Moon", "Saturn", "Jupiter", "Mars", "Sun"]
    assert periods[9].age_start == 75.0 and periods[-1].age_end == 150.0
    saturn = periods[1]
    assert [s.lord for s in saturn.sub_periods] == ["Saturn", "Jupiter", "Mars", "Sun",
                                                     "Venus", "Mercury", "Moon"]
    assert saturn.sub_periods[0].age_start == saturn.age_start
    assert saturn.sub_periods[-1].age_end == saturn.age_end
    assert periods[7].sub_periods == ()
    year, month = T.firdar_at(night, orrim.Time.utc(1990, 1, 1))
    assert year.lord == "Jupiter" and month is not None and month.major == "Jupiter"
    assert month.lord == "Sun"   # the third seventh of Jupiter's 12 years (20 to 32)
    # Profections: the rising sign at 0, one sign a year, again at 12.
    years = T.profections(day, 0, 13, monthly=True)
    annual = [p for p in years if p.month is None]
    assert [p.house for p in annual] == [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2]
    assert annual[0].sign == T.SIGNS[int(day.asc // 30)]
    assert all(T.DOMICILE_RULERS[T.SIGNS.index(p.sign)] == p.lord for p in years)
    months = [p for p in years if p.age == 5 and p.month is not None]
    assert [p.month for p in months] == list(range(1, 13))
    assert months[0].sign == annual[5].sign and months[1].sign == annual[6].sign
    y, m = T.profection_at(day, orrim.Time.utc(1990, 6, 1))
    assert y.age == 25 and m.month == 3


def test_against_kerykeion(sky):
    logging.getLogger("libephemeris").setLevel(logging.ERROR)
    from kerykeion import AstrologicalSubjectFactory, FirdariaFactory, ProfectionsFactory

    for y, mo, d, h, mi, lat, lon, tz in BIRTHS:
        subject = AstrologicalSubjectFactory.from_birth_data(
            "x", y, mo, d, h, mi, lng=lon, lat=lat, tz_str=tz, online=False,
            houses_system_identifier="W")
        chart = sky.chart(orrim.Time.civil(y, mo, d, h, mi, tz=tz), lat, lon, "W")
        theirs = FirdariaFactory.from_subject(subject, target_date="2030-01-01")
        ours = T.firdaria(chart, cycles=2)   # kerykeion goes on past 75 years
        assert theirs.is_diurnal == T.is_day_birth(chart)
        assert 9 < len(theirs.periods) <= len(ours)
        for k, o in zip(theirs.periods, ours):
            assert k.lord.replace("_", " ") == o.lord and k.years == o.age_end - o.age_start
            assert [s.lord for s in k.sub_periods] == [s.lord for s in o.sub_periods]
            start = orrim.Time.civil(*map(int, k.start[:10].split("-")),
                                     int(k.start[11:13]), int(k.start[14:16]), tz=tz)
            assert abs(start.jd_tt - o.start_jd_tt) < 1.0
        profections = ProfectionsFactory.from_subject(subject, target_date="2030-01-01")
        for k in profections.years:
            o = T.profections(chart, k.age, k.age)[0]
            assert (o.house, o.sign[:3], o.lord) == (k.house, k.sign, k.lord)
            start = orrim.Time.civil(*map(int, k.year_start.split("-")), h, mi, tz=tz)
            assert abs(start.jd_tt - o.start_jd_tt) < 1.0


@pytest.mark.parametrize("call,message", [
    (lambda c: T.profections(c, 5, 2), "ages must be ints with 0 <= first <= last, got "
                                       "(5, 2)"),
    (lambda c: T.profections(c, -1, 2), "ages must be ints with 0 <= first <= last, got "
                                        "(-1, 2)"),
    (lambda c: T.firdaria(c, 0), "cycles must be a positive int, got 0"),
    (lambda c: T.firdar_at(c, orrim.Time.utc(1900, 1, 1)), "t must not be before the birth"),
    (lambda c: T.profection_at(c, orrim.Time.utc(1900, 1, 1)),
     "t must not be before the birth"),
])
def test_errors(sky, call, message):
    chart = sky.chart(orrim.Time.civil(1965, 3, 10, 14, 30, tz="Europe/Rome"), 41.9, 12.5)
    with pytest.raises(ValueError) as err:
        call(chart)
    assert str(err.value) == message
