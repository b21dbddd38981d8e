"""Calendar conversions against ERFA's proleptic Gregorian routines, round trips and the
formula's own edge cases."""

import math

import erfa
import numpy as np
import pytest

RNG = np.random.default_rng(4000)


def reference_julian_day(y, m, d, h=0.0):
    """The formula step by step, in the same order of operations."""
    if m < 3:
        y, m = y - 1, m + 12
    a = math.floor(y / 100.0)
    b = int(float(2 - a) + math.floor(0.25 * a))
    return math.floor(365.25 * (y + 4716)) + math.floor(30.6001 * (m + 1)) + d + b - 1524.5 + h / 24.0


def random_dates(n):
    years = RNG.integers(-4000, 8001, n)
    months = RNG.integers(1, 13, n)
    days = np.array([RNG.integers(1, dim(y, m) + 1) for y, m in zip(years, months)])
    return years, months, days


def dim(y, m):
    if m == 2:
        return 29 if (y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)) else 28
    return 30 if m in (4, 6, 9, 11) else 31


def test_julian_day_matches_erfa(native):
    years, months, days = random_dates(4000)
    hours = RNG.uniform(0, 24, years.size)
    djm0, djm = erfa.cal2jd(years, months, days)
    rows = zip(years.tolist(), months.tolist(), days.tolist(), hours.tolist(), (djm0 + djm).tolist())
    for y, m, d, h, ref in rows:
        assert native.julian_day(y, m, d) == ref
        jd = native.julian_day(y, m, d, h)
        assert jd == reference_julian_day(y, m, d, h)
        assert jd - ref == pytest.approx(h / 24.0, abs=1e-9)


def test_calendar_from_jd_matches_erfa(native):
    jds = RNG.uniform(erfa.cal2jd(-4000, 1, 1)[1] + 2400000.5, erfa.cal2jd(8000, 12, 31)[1] + 2400000.5, 4000)
    iy, im, iday, fd = erfa.jd2cal(jds, 0.0)
    for jd, y, m, d, f in zip(jds.tolist(), iy.tolist(), im.tolist(), iday.tolist(), fd.tolist()):
        cy, cm, cd, ch = native.calendar_from_jd(jd)
        assert (cy, cm, cd) == (y, m, d)
        assert type(cy) is int and type(cm) is int and type(cd) is int and type(ch) is float
        assert ch == pytest.approx(f * 24.0, abs=1e-6)
        # Round trip to within the rounding of a Julian date near 2.4e6 days.
        assert native.julian_day(cy, cm, cd, ch) == pytest.approx(jd, abs=2e-9)


def test_round_trip_every_day_of_leap_cycles(native):
    for start in (-4000, 1582, 1900, 2000, 7999):
        jd0 = native.julian_day(start, 1, 1)
        for k in range(0, 366 * 2):
            y, m, d, h = native.calendar_from_jd(jd0 + k)
            assert h == 0.0
            assert native.julian_day(y, m, d) == jd0 + k


@pytest.mark.parametrize(
    "date, jd",
    [
        ((2000, 1, 1, 12.0), 2451545.0),
        ((2000, 1, 1), 2451544.5),
        ((2000, 2, 29), 2451544.5 + 59),
        ((2000, 3, 1), 2451544.5 + 60),
        ((1582, 10, 15), 2299160.5),
        ((1582, 10, 14), 2299159.5),
        ((1582, 10, 4), 2299159.5 - 10),  # ten days before the Julian-calendar 4 October
        ((-4712, 1, 1, 12.0), 38.0),  # proleptic Gregorian: 38 days after JD 0
        ((2001, 1, 1), 2451910.5),
    ],
)
def test_julian_day_fixed_dates(native, date, jd):
    assert native.julian_day(*date) == jd


def test_julian_day_out_of_range_fields_follow_formula(native):
    jd = native.julian_day
    assert jd(2000, 13, 1) == jd(2001, 1, 1)
    assert jd(2000, 3, 0) == jd(2000, 2, 29)
    assert jd(2000, 1, 32) == jd(2000, 2, 1)
    assert jd(2000, 1, 1, 36.0) == jd(2000, 1, 2, 12.0)
    assert jd(year=2000, month=1, day=1, hour=-12.0) == jd(1999, 12, 31, 12.0)
    assert math.isnan(jd(2000, 1, 1, math.nan))


@pytest.mark.parametrize(
    "jd, expected",
    [
        (2451545.0, (2000, 1, 1, 12.0)),
        (2451544.5, (2000, 1, 1, 0.0)),
        (2299160.5, (1582, 10, 15, 0.0)),
        (2299159.5, (1582, 10, 14, 0.0)),
        (38.0, (-4712, 1, 1, 12.0)),
        (-0.5, (-4713, 11, 24, 0.0)),
        (2451604.75, (2000, 3, 1, 6.0)),
    ],
)
def test_calendar_from_jd_fixed_dates(native, jd, expected):
    assert native.calendar_from_jd(jd=jd) == expected


@pytest.mark.parametrize(
    "jd, message",
    [
        (math.nan, "calendar_from_jd: jd must be finite"),
        (math.inf, "calendar_from_jd: jd must be finite"),
        (-math.inf, "calendar_from_jd: jd must be finite"),
        (1e13, "calendar_from_jd: jd is outside the representable calendar range"),
        (7.9e11, "calendar_from_jd: jd is outside the representable calendar range"),
        (-7.9e11, "calendar_from_jd: jd is outside the representable calendar range"),
    ],
)
def test_calendar_from_jd_rejects_unrepresentable(native, jd, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        native.calendar_from_jd(jd)


def test_calendar_from_jd_far_years_round_trip(native):
    for jd in (7.8e11 + 0.5, -7.8e11 + 0.5):
        y, m, d, h = native.calendar_from_jd(jd)
        assert abs(y) > 2_000_000_000
        assert native.julian_day(y, m, d, h) == jd


def test_integer_arguments(native):
    with pytest.raises(TypeError):
        native.julian_day(2000.5, 1, 1)
    with pytest.raises(TypeError):
        native.julian_day(2**40, 1, 1)
