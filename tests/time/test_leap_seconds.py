"""Leap-second kernel loading, UTC to ephemeris time and TT to TDB."""

import math
import os
import subprocess
import sys
import textwrap

import pytest
import spiceypy as spice


J2000 = 2451545.0


def jd0h(year, month, day):
    """Julian day at 0h UTC of a Gregorian date."""
    a = (14 - month) // 12
    y = year + 4800 - a
    m = month + 12 * a - 3
    jdn = day + (153 * m + 2) // 5 + 365 * y + y // 4 - y // 100 + y // 400 - 32045
    return jdn - 0.5


def write_lsk(tmp_path, body, name="test.tls"):
    path = tmp_path / name
    path.write_text("KPL/LSK\n\n\\begindata\n\n" + textwrap.dedent(body) + "\n\\begintext\n")
    return str(path)


@pytest.fixture
def real_lsk(native, lsk_path):
    """The real kernel loaded in the module and in spiceypy; restored afterwards."""
    native.load_naif_lsk(lsk_path)
    spice.furnsh(lsk_path)
    yield lsk_path
    spice.unload(lsk_path)
    native.load_naif_lsk(lsk_path)


def test_conversions_before_any_kernel_is_loaded():
    """A fresh interpreter: no kernel, so UTC conversion fails while TT to TDB works."""
    code = textwrap.dedent(
        """
        import _orrim_native as n
        try:
            n.jd_utc_to_et_seconds_past_j2000(2451545.0)
        except RuntimeError as e:
            print(e)
        if hasattr(n, "TtToTdbEvaluator"):
            assert abs(n.TtToTdbEvaluator.convert(2451545.0) - 2451545.0) < 2e-8
        """
    )
    out = subprocess.run(
        [sys.executable, "-c", code],
        capture_output=True,
        text=True,
        env=dict(os.environ),
        check=True,
    )
    assert out.stdout.strip() == "Native NAIF LSK is not loaded"


def leap_second_dates():
    rows = []
    for line in open(spice_lsk_text()).read().splitlines():
        if "@" in line:
            token = line.split("@")[1].split(")")[0].strip()
            y, mon, d = token.split("-")
            months = "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC".split()
            rows.append((int(y), months.index(mon) + 1, int(d)))
    return rows


def spice_lsk_text():
    from support.kernels import lsk_path

    return lsk_path()


def test_utc_to_et_matches_spice_deltet_1972_to_2030(native, real_lsk):
    """Dense grid plus every leap-second boundary, against ET = UTC + DELTET(UTC)."""
    start, end = jd0h(1972, 1, 1), jd0h(2030, 12, 31)
    epochs = [start + i * 2.7183 for i in range(int((end - start) / 2.7183))]
    for y, m, d in leap_second_dates():
        jd = jd0h(y, m, d)
        epochs += [jd, jd - 1e-9, jd + 1e-9, jd - 0.5 / 86400, jd + 0.5, jd - 0.5]
    for jd in epochs:
        if jd < start:
            continue
        s = (jd - J2000) * 86400.0
        ref = s + spice.deltet(s, "UTC")
        # Agreement to rounding: a few units in the last place of the result (0.1 us
        # in 2030), or a nanosecond near J2000 where the terms are summed differently.
        tolerance = 2 * math.ulp(ref) + 1e-9
        assert native.jd_utc_to_et_seconds_past_j2000(jd) == pytest.approx(ref, abs=tolerance)


@pytest.mark.parametrize(
    "utc",
    [
        "1972-01-01T00:00:00",
        "1972-06-30T23:59:59",
        "1972-07-01T00:00:00",
        "1985-06-30T12:00:00",
        "2000-01-01T12:00:00",
        "2016-12-31T00:00:00",
        "2016-12-31T23:59:59",
        "2017-01-01T00:00:00",
        "2017-01-01T00:00:01",
        "2030-12-31T18:00:00",
    ],
)
def test_utc_to_et_matches_spice_str2et(native, real_lsk, utc):
    """Calendar strings, leap-second days included; the Julian date itself carries
    about 40 microseconds of rounding in this era."""
    date, time = utc.split("T")
    y, m, d = map(int, date.split("-"))
    hh, mm, ss = map(int, time.split(":"))
    jd = jd0h(y, m, d) + (hh * 3600 + mm * 60 + ss) / 86400.0
    assert native.jd_utc_to_et_seconds_past_j2000(jd) == pytest.approx(
        spice.str2et(utc), abs=1e-4
    )


def test_j2000_noon_and_pre_1972(native, real_lsk):
    assert native.jd_utc_to_et_seconds_past_j2000(J2000) == pytest.approx(64.1839, abs=1e-4)
    with pytest.raises(
        RuntimeError, match="^Native NAIF LSK time admission does not support pre-1972 UTC epochs$"
    ):
        native.jd_utc_to_et_seconds_past_j2000(jd0h(1971, 12, 31))


EXACT = """
DELTET/DELTA_T_A = 3.0D1
DELTET/K         = 2.5d-1
DELTET/EB        = 0.0
DELTET/M         = ( 1.5707963267948966D0  0.0D0 )
DELTET/DELTA_AT  = ( 10, @1972-JAN-1
                     11, @1972-JUL-1
                     )
DELTET/K         = 5.0D-1
"""


def test_fortran_exponents_and_continuation_close(native, real_lsk, tmp_path):
    """With EB = 0 and M fixed at pi/2 the periodic term is exactly K, so
    ET = UTC + DELTA_AT + DELTA_T_A + K. The lone ")" ends the list, and the key after
    it is read as a key (K = 0.5), not as a row."""
    native.load_naif_lsk(write_lsk(tmp_path, EXACT))
    for jd, delta_at in [
        (jd0h(1972, 1, 1), 10),
        (jd0h(1972, 7, 1) - 1e-6, 10),
        (jd0h(1972, 7, 1), 11),
        (J2000, 11),
    ]:
        s = (jd - J2000) * 86400.0
        assert native.jd_utc_to_et_seconds_past_j2000(jd) == pytest.approx(
            s + delta_at + 30.0 + 0.5, abs=1e-6
        )


def test_single_line_list_does_not_swallow_following_lines(native, real_lsk, tmp_path):
    path = write_lsk(
        tmp_path,
        """
        DELTET/DELTA_AT = ( 10, @1972-JAN-1 )
        11, @1972-JUL-1
        """,
    )
    native.load_naif_lsk(path)
    jd = jd0h(1990, 1, 1)
    s = (jd - J2000) * 86400.0
    # Defaults for the omitted constants: same periodic term as the real kernel.
    ref = s + spice.deltet(s, "UTC") - 25 + 10
    assert native.jd_utc_to_et_seconds_past_j2000(jd) == pytest.approx(ref, abs=1e-8)


GOOD_ROWS = "DELTET/DELTA_AT = ( 10, @1972-JAN-1\n"


@pytest.mark.parametrize(
    "body, exc, message",
    [
        (GOOD_ROWS + "11 @1972-JUL-1 )", RuntimeError,
         "Malformed DELTET/DELTA_AT row in LSK: 11 @1972-JUL-1"),
        (GOOD_ROWS + "11, 1972-JUL-1 )", RuntimeError,
         "Invalid NAIF date token in LSK: 1972-JUL-1"),
        (GOOD_ROWS + "11, @ )", RuntimeError, "Invalid NAIF date token in LSK: @"),
        (GOOD_ROWS + "11, @1972-JUL )", RuntimeError,
         "Unsupported NAIF date token format in LSK: @1972-JUL"),
        (GOOD_ROWS + "11, @1972-JUL-1-2 )", RuntimeError,
         "Unsupported NAIF date token format in LSK: @1972-JUL-1-2"),
        (GOOD_ROWS + "11, @1972-jul-1 )", RuntimeError,
         "Unsupported NAIF month token in LSK: jul"),
        # Numbers that do not convert name the offending row or line.
        (GOOD_ROWS + "x11, @1972-JUL-1 )", RuntimeError,
         "Malformed DELTET/DELTA_AT row in LSK: x11, @1972-JUL-1"),
        (GOOD_ROWS + "1e999, @1972-JUL-1 )", RuntimeError,
         "Malformed DELTET/DELTA_AT row in LSK: 1e999, @1972-JUL-1"),
        (GOOD_ROWS + "11, @YYYY-JUL-1 )", RuntimeError,
         "Malformed DELTET/DELTA_AT row in LSK: 11, @YYYY-JUL-1"),
        (GOOD_ROWS + "11, @1972-JUL-99999999999 )", RuntimeError,
         "Malformed DELTET/DELTA_AT row in LSK: 11, @1972-JUL-99999999999"),
        ("DELTET/DELTA_T_A = \n" + GOOD_ROWS + ")", RuntimeError,
         "Malformed DELTET/DELTA_T_A value in LSK: DELTET/DELTA_T_A ="),
        ("DELTET/K = abc\n" + GOOD_ROWS + ")", RuntimeError,
         "Malformed DELTET/K value in LSK: DELTET/K = abc"),
        ("DELTET/M = ( 6.2 )\n" + GOOD_ROWS + ")", RuntimeError,
         "Malformed DELTET/M value in LSK: DELTET/M = ( 6.2 )"),
        ("DELTET/EB = 1D999\n" + GOOD_ROWS + ")", RuntimeError,
         "Malformed DELTET/EB value in LSK: DELTET/EB = 1D999"),
    ],
)
def test_malformed_kernels_leave_previous_state(native, real_lsk, tmp_path, body, exc, message):
    before = native.jd_utc_to_et_seconds_past_j2000(J2000)
    with pytest.raises(exc) as info:
        native.load_naif_lsk(write_lsk(tmp_path, body))
    assert str(info.value) == message
    assert native.jd_utc_to_et_seconds_past_j2000(J2000) == before


def test_kernel_without_rows_and_missing_file(native, real_lsk, tmp_path):
    path = write_lsk(tmp_path, "DELTET/DELTA_T_A = 32.184\nDELTET/K = 1.657D-3\n")
    with pytest.raises(RuntimeError) as info:
        native.load_naif_lsk(path)
    assert str(info.value) == "NAIF LSK did not provide any DELTET/DELTA_AT entries: " + path
    missing = str(tmp_path / "absent.tls")
    with pytest.raises(RuntimeError) as info:
        native.load_naif_lsk(missing)
    assert str(info.value) == "Could not open NAIF LSK: " + missing
    assert native.jd_utc_to_et_seconds_past_j2000(J2000) == pytest.approx(64.1839, abs=1e-4)


def test_reload_replaces_the_whole_table(native, real_lsk, tmp_path):
    native.load_naif_lsk(write_lsk(tmp_path, "DELTET/DELTA_AT = ( 20, @1980-JAN-1 )"))
    with pytest.raises(RuntimeError, match="pre-1972"):
        native.jd_utc_to_et_seconds_past_j2000(jd0h(1975, 1, 1))
    native.load_naif_lsk(real_lsk)
    native.jd_utc_to_et_seconds_past_j2000(jd0h(1975, 1, 1))


def tt_to_tdb(native):
    return native.TtToTdbEvaluator.convert


def test_tt_to_tdb_matches_spice_unitim(native, real_lsk):
    convert = tt_to_tdb(native)
    worst = 0.0
    for i in range(2000):
        jd_tt = 2378496.5 + i * 91.3  # 1800 to about 2300
        s_tt = (jd_tt - J2000) * 86400.0
        ref_days = (spice.unitim(s_tt, "TDT", "TDB") - s_tt) / 86400.0
        got_days = convert(jd_tt) - jd_tt
        assert abs(got_days) * 86400.0 <= 0.001657 + 1e-9
        worst = max(worst, abs(got_days - ref_days))
    # One unit in the last place of a Julian date near 2.4e6 is 4.7e-10 days.
    assert worst <= 4.7e-10, worst


@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf])
def test_tt_to_tdb_rejects_non_finite(native, bad):
    convert = tt_to_tdb(native)
    with pytest.raises(ValueError, match="^TT evaluator epoch must be finite$"):
        convert(bad)
