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


def test_zodiacal_releasing_against_kerykeion(sky):
    """Levels 1 and 2 from Fortune and Spirit on five charts: kerykeion's signs, loosings
    of the bond and start dates (within a day; its dates are local calendar days)."""
    logging.getLogger("libephemeris").setLevel(logging.ERROR)
    from kerykeion import AstrologicalSubjectFactory, ZodiacalReleasingFactory

    for y, mo, d, h, mi, lat, lon, tz in BIRTHS:
        subject = AstrologicalSubjectFactory.from_birth_data(
            "x", y, mo, d, h, mi, lng=lon, lat=lat, tz_str=tz, online=False)
        chart = sky.chart(orrim.Time.civil(y, mo, d, h, mi, tz=tz), lat, lon)
        for lot in T.LOTS:
            theirs = ZodiacalReleasingFactory.from_subject(subject, lot=lot, levels=2)
            ours = T.zodiacal_releasing(chart, lot, 2, years=100.0)
            assert theirs.lot_sign == ours[0].sign[:3]
            pairs = [(k, o) for k, o in zip(theirs.periods, ours)]
            pairs += [(ks, os) for k, o in pairs for ks, os in zip(k.subperiods, o.sub_periods)]
            assert len(pairs) > 30
            for k, o in pairs:
                assert (k.sign, k.is_loosing_the_bond) == (o.sign[:3], o.loosing_of_the_bond)
                start = orrim.Time.civil(*map(int, k.start.split("-")), h, mi, tz=tz)
                assert abs(start.jd_tt - o.start_jd_tt) < 1.0


def test_zodiacal_releasing_loosing_of_the_bond(sky):
    """A 20-year Gemini period runs through the twelve signs' months (211 of them in
    17.6 years) and then looses the bond to Sagittarius, opposite Gemini."""
    chart = sky.chart(orrim.Time.civil(1965, 3, 10, 14, 30, tz="Europe/Rome"), 41.9, 12.5)
    periods = T.zodiacal_releasing(chart, "spirit", 2)
    gemini = next(p for p in periods if p.sign == "Gemini")
    subs = gemini.sub_periods
    assert [s.sign for s in subs[:12]] == [*T.SIGNS[2:], *T.SIGNS[:2]]
    assert subs[12].sign == "Sagittarius" and subs[12].loosing_of_the_bond
    assert sum(s.end_jd_tt - s.start_jd_tt for s in subs[:12]) == pytest.approx(
        211 / 12 * T.TROPICAL_YEAR_DAYS)
    assert subs[-1].end_jd_tt == gemini.end_jd_tt
    assert [p.angular for p in periods[:4]] == [True, False, False, True]
    deep = T.zodiacal_releasing(chart, "fortune", 3, years=20.0, year_days=360.0)
    assert deep[0].sub_periods[0].sub_periods[0].level == 3
    assert deep[0].end_jd_tt - deep[0].start_jd_tt == pytest.approx(
        min(20.0, T.RELEASING_YEARS[T.SIGNS.index(deep[0].sign)]) * 360.0)
    for call, message in (
            (lambda: T.zodiacal_releasing(chart, "eros"), "lot must be one of fortune, "
                                                          "spirit (got 'eros')"),
            (lambda: T.zodiacal_releasing(chart, levels=4), "levels must be 1, 2 or 3, got 4"),
            (lambda: T.zodiacal_releasing(chart, year_days=10), "year_days must be a year's "
                                                                "length in days (300 to "
                                                                "400), got 10")):
        with pytest.raises(ValueError) as err:
            call()
        assert str(err.value) == message


@pytest.mark.parametrize("call,message", [
    (lambda s, c: s.primary_directions(1.0), "natal must be a Chart, not float 1.0"),
    (lambda s, c: s.timeline(c, None, orrim.Time.utc(2000, 1, 1)), "t0 must be a Time, "
                                                                    "not NoneType None"),
    (lambda s, c: s.harmogram(2451545.0, orrim.Time.utc(2000, 1, 1)), "t0 must be a Time, "
                                                                      "not float 2451545.0"),
    (lambda s, c: T.firdaria({}), "natal must be a Chart, not dict {}"),
    (lambda s, c: T.profection_at(c, orrim.Time.tt([2451545.0, 2451546.0])),
     "t must be one instant, not an array of 2"),
    (lambda s, c: orrim.speculum.speculum([1, 2]), "chart must be a Chart, not list [1, 2]"),
    (lambda s, c: orrim.progressions.solar_arc(s, c, "2000-01-01"), "target must be a Time, "
                                                                     "not str '2000-01-01'"),
    (lambda s, c: orrim.harmonics.harmonic_chart(None, 3), "chart must be a Chart, not "
                                                           "NoneType None"),
])
def test_argument_types(sky, call, message):
    import orrim.harmonics
    import orrim.progressions
    import orrim.speculum  # noqa: F401

    chart = sky.chart(orrim.Time.civil(1965, 3, 10, 14, 30, tz="Europe/Rome"), 41.9, 12.5)
    with pytest.raises(TypeError) as err:
        call(sky, chart)
    assert str(err.value) == message
