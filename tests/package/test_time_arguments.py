"""What a Time takes and refuses: datetime64 of every unit across DE440's span (and the
pandas path of scale.charts_frame on such columns), Julian dates that a Time cannot
hold, text and datetime64 where numbers belong, a Time where a Julian date belongs and
the reverse (orrim.time.as_time, as_julian_date)."""

import datetime as dt

import numpy as np
import pandas as pd
import pytest

from orrim import Time
from orrim.time import as_julian_date, as_time, delta_t, delta_t_model_at

STAMPS = ["1550-01-01T00:00:00", "1677-09-21T00:12:43", "2262-04-11T23:47:16",
          "2649-12-31T12:34:56"]


def expected(unit):
    """The instants as whole-unit datetimes (NumPy's truncation), then as ISO text."""
    return [dt.datetime.fromisoformat(s) for s in
            np.array(STAMPS, dtype="datetime64[s]").astype(f"datetime64[{unit}]")
            .astype("datetime64[s]").astype(str)]


@pytest.mark.parametrize("unit", ["Y", "M", "W", "D", "h", "m", "s", "ms", "us"])
def test_from_datetime64_reads_every_unit_across_the_kernel(unit):
    values = np.array(STAMPS, dtype="datetime64[s]").astype(f"datetime64[{unit}]")
    t = Time.from_datetime64(values)
    got = [dt.datetime.fromisoformat(s) for s in t.iso()]
    assert got == expected(unit)
    # The same instants one by one, and as the UTC calendar gives them.
    for k, v in enumerate(values):
        assert Time.from_datetime64(v).iso() == t.iso()[k]
    want = [Time.utc(d.year, d.month, d.day, d.hour, d.minute, d.second) for d in expected(unit)]
    assert np.array_equal(t.jd_tt, [w.jd_tt for w in want])


@pytest.mark.parametrize("values, text", [
    (np.array(["1700-01-01T00:00:00.123456789", "2200-12-31T23:59:59.999999999"],
              dtype="datetime64[ns]"),
     ["1700-01-01T00:00:00.123456789", "2200-12-31T23:59:59.999999999"]),
    (np.array([-5 * 10**18, 5 * 10**18], dtype="datetime64[as]"),
     ["1969-12-31T23:59:55.000000000", "1970-01-01T00:00:05.000000000"]),
    (np.array([-3600 * 10**12, 1], dtype="datetime64[ps]"),
     ["1969-12-31T23:00:00.000000000", "1970-01-01T00:00:00.000000000"]),
    (np.array([17, -1], dtype="datetime64[10m]"),
     ["1970-01-01T02:50:00.000000000", "1969-12-31T23:50:00.000000000"]),
])
def test_from_datetime64_fine_and_multiple_units(values, text):
    assert Time.from_datetime64(values).iso(digits=9) == text


@pytest.mark.parametrize("value, error, message", [
    (np.array(["NaT"], dtype="datetime64[s]"), ValueError, "NaT"),
    (np.array([10**12], dtype="datetime64[Y]"), ValueError, "beyond 1e\\+09 days from 1970"),
    (np.array([1.0]), TypeError, "needs datetime64 values, got dtype float64"),
])
def test_from_datetime64_refusals(value, error, message):
    with pytest.raises(error, match=message):
        Time.from_datetime64(value)


@pytest.mark.parametrize("unit", ["s", "ms", "us"])
def test_charts_frame_reads_columns_beyond_nanoseconds(unit):
    from orrim.scale import charts_frame

    stamps = np.array(["1600-03-01T12:00:00", "2600-07-01T06:30:00"],
                      dtype="datetime64[s]").astype(f"datetime64[{unit}]")
    records = pd.DataFrame({"utc": stamps, "lat": [41.9, -33.9], "lon": [12.5, 151.2]})
    frame = charts_frame(records)
    import orrim

    sky = orrim.Sky()
    for k, row in frame.iterrows():
        c = sky.chart(Time.from_datetime64(stamps[k]), row["lat"], row["lon"])
        assert row["sun_lon"] == c.points["Sun"].lon and row["asc"] == c.asc


@pytest.mark.parametrize("call, error, message", [
    (lambda: Time.tt(1e300), ValueError, "jd must be a Julian date within \\+-1e\\+09 days, not 1e\\+300"),
    (lambda: Time.tdb(np.array([2451545.0, -1e300])), ValueError, "record 1: jd must be a Julian date within"),
    (lambda: Time.utc(10**7, 1, 1), ValueError, "year must be in -2700000..2700000, got 10000000"),
    (lambda: Time.utc(2020, 1, 1, 0, 0, "1"), TypeError, "second must be a number or an array of numbers, got str"),
    (lambda: Time.utc([2020], 1, 1, 0, 0, ["1"]), TypeError, "second must be a number .* got list"),
    (lambda: Time.civil(2020, 1, 1, 0, 0, "1", "Europe/Rome"), TypeError, "second must be a number"),
    (lambda: Time.tt("2451545"), TypeError, "jd must be a number or an array of numbers, got str"),
    (lambda: Time.tt(np.array(["2000-01-01"], dtype="datetime64[D]")), TypeError,
     "jd must be Julian dates \\(numbers\\), got datetime64 values; use Time.from_datetime64"),
    (lambda: Time.ut1(Time.tt(2451545.0)), TypeError, "jd must be a Julian date \\(a number\\), got an orrim Time"),
    (lambda: Time.tt(2451545.0, Time.tt(0.0)), TypeError, "jd2 must be a Julian date"),
    (lambda: delta_t(Time.tt(2451545.0)), TypeError, "jd_tt must be a Julian date \\(a number\\), got an orrim Time"),
    (lambda: delta_t_model_at(Time.tt(2451545.0)), TypeError, "jd_tt must be a Julian date"),
    (lambda: as_time(2451545.0, "t0"), TypeError, "t0 must be an orrim Time, not float \\(for Julian dates build one"),
    (lambda: as_time(None, "t1"), TypeError, "t1 must be an orrim Time, not NoneType"),
    (lambda: as_time(np.zeros(3), "times"), TypeError, "times must be an orrim Time, not ndarray"),
    (lambda: as_time(dt.datetime.now(), "t"), TypeError, "Time.from_datetime"),
    (lambda: as_julian_date(Time.tt(2451545.0), "jd"), TypeError, "jd must be a Julian date \\(a number\\), got an orrim Time"),
    (lambda: as_julian_date("1", "jd"), TypeError, "jd must be a number or an array of numbers, got str"),
    (lambda: as_julian_date(float("inf"), "jd"), ValueError, "jd must be finite, not inf"),
])
def test_refusals_name_the_argument(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_what_is_accepted_stays():
    t = Time.tt(2451545.0)
    assert as_time(t, "t") is t
    assert as_julian_date(np.float32(2.5), "jd") == 2.5 and as_julian_date(7, "jd") == 7.0
    big = Time.tt(1e9)
    assert big.iso().startswith("+2733194") and "2733194" in repr(big)
    assert Time.utc(2020, 1, 1, 0, 0, np.float64(1.5)).iso(digits=1) == "2020-01-01T00:00:01.5"
    assert Time.utc(2020, [1, 2], 1, 0, 0, [0, 30.5]).iso(digits=1) == [
        "2020-01-01T00:00:00.0", "2020-02-01T00:00:30.5"]
