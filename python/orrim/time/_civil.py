"""Civil time: the proleptic Gregorian calendar, the checks of calendar fields, and
the UTC offsets of IANA zones."""

from __future__ import annotations

import datetime as _datetime
import math
from typing import TYPE_CHECKING

import numpy as np
from numpy.typing import NDArray

if TYPE_CHECKING:
    from zoneinfo import ZoneInfo

from ._base import _DAY, _JD_UNIX_EPOCH, YEAR_LIMIT, FloatArray


# --------------------------------------------------------------------------------------
# Calendar helpers


def _is_leap_year(year: int) -> bool:
    return year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)


_MONTH_DAYS = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)


def _days_in_month(year: int, month: int) -> int:
    if month == 2 and _is_leap_year(year):
        return 29
    return _MONTH_DAYS[month - 1]


def _jd_day(year: int, month: int, day: int) -> float:
    """JD of 0h of a proleptic Gregorian date (days-from-civil, exact in integers)."""
    y = year - 1 if month <= 2 else year
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (month + (-3 if month > 2 else 9)) + 2) // 5 + day - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return float(era * 146097 + doe - 719468) + _JD_UNIX_EPOCH


# Proleptic Gregorian ordinal (datetime.date's, 1 for 0001-01-01) of 1970-01-01, and
# the last ordinal datetime knows (9999-12-31).
_ORDINAL_1970 = 719163
_ORDINAL_MAX = 3652059


def _civil_from_days(z: int) -> tuple[int, int, int]:
    """Proleptic Gregorian (year, month, day) of a day count from 1970-01-01 (years 1 to
    9999 through datetime's own conversion, the same calendar; others by integers)."""
    if 0 < z + _ORDINAL_1970 <= _ORDINAL_MAX:
        date = _fromordinal(z + _ORDINAL_1970)
        return date.year, date.month, date.day
    z += 719468
    era = z // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    d = doy - (153 * mp + 2) // 5 + 1
    mo = mp + 3 if mp < 10 else mp - 9
    return yoe + era * 400 + (1 if mo <= 2 else 0), mo, d


_fromordinal = _datetime.date.fromordinal


def _clock_fields(a: float, b: float, in_leap: bool,
                  digits: int) -> tuple[int, int, int, int, int, float]:
    """(year, month, day, hour, minute, second) of the two-part date a + b, the seconds
    of the day rounded to ``digits`` decimals first (so that rounding carries into the
    minute, hour and day); inside a leap second (``in_leap``, the day kept and b past
    1) the clock reads 23:59:60.x of the day it ends. The operations of _split_day,
    written out (this is the path of every scalar iso())."""
    whole = _floor(a - _JD_UNIX_EPOCH)
    frac = (a - _JD_UNIX_EPOCH - whole) + (0.0 if in_leap else b)
    carry = _floor(frac)
    days = whole + carry
    seconds = b * _DAY if in_leap else (frac - carry) * _DAY
    # round(x, 0) and round(x) both round the exact value half to even: the same float,
    # the second at a third of the cost.
    seconds = float(round(seconds)) if digits == 0 else round(seconds, digits)
    if in_leap and seconds < _DAY + 1.0:
        y, mo, d = _civil_from_days(days)
        return y, mo, d, 23, 59, seconds - 86340.0
    if seconds >= _DAY:
        days += 1
        seconds = 0.0
    if 0 < days + _ORDINAL_1970 <= _ORDINAL_MAX:
        date = _fromordinal(days + _ORDINAL_1970)
        y, mo, d = date.year, date.month, date.day
    else:
        y, mo, d = _civil_from_days(days)
    h = int(seconds // 3600.0)
    mi = int((seconds - h * 3600.0) // 60.0)
    if digits == 0:   # whole seconds: the difference is exact
        return y, mo, d, h, mi, seconds - h * 3600.0 - mi * 60.0
    return y, mo, d, h, mi, round(seconds - h * 3600.0 - mi * 60.0, digits)


_floor = math.floor
# iso() text by number of decimals of the second: years 0..9999 in four digits, others
# with a sign (printf formatting, which prints floats as format() does, at half the cost
# of an f-string here).
_ISO_FORMATS = tuple(f"%04d-%02d-%02dT%02d:%02d:%0{3 + n if n else 2}.{n}f" for n in range(10))
_ISO_FORMATS_SIGNED = tuple(f.replace("%04d", "%+05d", 1) for f in _ISO_FORMATS)


def _iso_text(y: int, mo: int, d: int, h: int, mi: int, s: float, digits: int) -> str:
    return ((_ISO_FORMATS if 0 <= y <= 9999 else _ISO_FORMATS_SIGNED)[digits]
            % (y, mo, d, h, mi, s))


def _jd_day_array(year: NDArray[np.int64], month: NDArray[np.int64],
                  day: NDArray[np.int64]) -> FloatArray:
    y = year - (month <= 2)
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (month + np.where(month > 2, -3, 9)) + 2) // 5 + day - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    out: FloatArray = (era * 146097 + doe - 719468).astype(np.float64) + _JD_UNIX_EPOCH
    return out


def _split_day(jd1: float, jd2: float) -> tuple[int, float]:
    """(day count from 1970-01-01, seconds of day in [0, 86400)) of jd1 + jd2."""
    a = math.floor(jd1 - _JD_UNIX_EPOCH)
    frac = (jd1 - _JD_UNIX_EPOCH - a) + jd2
    b = math.floor(frac)
    return a + b, (frac - b) * _DAY


def _format_offset(seconds: float) -> str:
    s = round(seconds)
    sign = "+" if s >= 0 else "-"
    s = abs(s)
    text = f"{sign}{s // 3600:02d}:{s // 60 % 60:02d}"
    return text + (f":{s % 60:02d}" if s % 60 else "")


def _format_clock(second: float) -> str:
    whole = int(second)
    frac = second - whole
    return f"{whole:02d}" + (f"{frac:.6f}"[1:].rstrip("0") if frac else "")


# --------------------------------------------------------------------------------------
# Argument checks


def _check_int(name: str, value: object) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name} must be an integer, got {type(value).__name__}")
    return int(value)


def _check_fields(year: int, month: int, day: int, hour: int, minute: int) -> None:
    if not -YEAR_LIMIT <= year <= YEAR_LIMIT:
        raise ValueError(f"year must be in -{YEAR_LIMIT}..{YEAR_LIMIT}, got {year}")
    if not 1 <= month <= 12:
        raise ValueError(f"month must be in 1..12, got {month}")
    dim = _days_in_month(year, month)
    if not 1 <= day <= dim:
        raise ValueError(f"day must be in 1..{dim} for {year:04d}-{month:02d}, got {day}")
    if not 0 <= hour <= 23:
        raise ValueError(f"hour must be in 0..23, got {hour}")
    if not 0 <= minute <= 59:
        raise ValueError(f"minute must be in 0..59, got {minute}")


def _is_scalar(value: object) -> bool:
    return isinstance(value, (int, float, np.integer, np.floating)) and not isinstance(
        value, bool)


def _float_array(name: str, value: object) -> NDArray[np.float64]:
    """value as float64 (NumPy's broadcasting shapes), or TypeError naming the argument
    for anything but numbers (text, booleans, datetime64, objects)."""
    arr = np.asarray(value)
    if arr.dtype.kind not in "fiu":
        shown = f"dtype {arr.dtype}" if isinstance(value, np.ndarray) else type(value).__name__
        raise TypeError(f"{name} must be a number or an array of numbers, got {shown}")
    return arr.astype(np.float64)


def _refuse_non_dates(name: str, value: object) -> None:
    """TypeError naming the argument for a value that is not a Julian date: a Time,
    text, a boolean, datetime64 or timedelta64 values."""
    if getattr(type(value), "_is_orrim_time", False):
        raise TypeError(f"{name} must be a Julian date (a number), got an orrim Time; pass "
                        "the Time itself where one is taken, or its jd_tt/jd_tdb")
    if isinstance(value, (str, bytes, bool, np.bool_)):
        raise TypeError(f"{name} must be a number or an array of numbers, got "
                        f"{type(value).__name__}")
    kind = getattr(getattr(value, "dtype", None), "kind", None)
    if kind is None and isinstance(value, (list, tuple)):
        kind = np.asarray(value).dtype.kind
    if kind in ("M", "m"):
        raise TypeError(f"{name} must be Julian dates (numbers), got datetime64 values; use "
                        "Time.from_datetime64")
    if kind in ("b", "U", "S", "O"):
        raise TypeError(f"{name} must be a number or an array of numbers, got "
                        f"{'dtype ' + str(value.dtype) if hasattr(value, 'dtype') else type(value).__name__}")


def _int_array(name: str, value: object) -> NDArray[np.int64]:
    arr = np.asarray(value)
    if arr.dtype == np.bool_ or not np.issubdtype(arr.dtype, np.integer):
        raise TypeError(f"{name} must be integers, got dtype {arr.dtype}")
    return arr.astype(np.int64)


def _check_fields_array(year: NDArray[np.int64], month: NDArray[np.int64],
                        day: NDArray[np.int64], hour: NDArray[np.int64],
                        minute: NDArray[np.int64]) -> None:
    def first_bad(mask: NDArray[np.bool_]) -> int | None:
        return int(np.flatnonzero(mask)[0]) if mask.any() else None

    for name, arr, lo, hi in (("year", year, -YEAR_LIMIT, YEAR_LIMIT), ("month", month, 1, 12),
                              ("hour", hour, 0, 23),
                              ("minute", minute, 0, 59)):
        k = first_bad(((arr < lo) | (arr > hi)).ravel())
        if k is not None:
            raise ValueError(f"{name} must be in {lo}..{hi}, got {int(arr.ravel()[k])}")
    leap = (year % 4 == 0) & ((year % 100 != 0) | (year % 400 == 0))
    dim = np.array(_MONTH_DAYS)[month - 1] + ((month == 2) & leap)
    k = first_bad(((day < 1) | (day > dim)).ravel())
    if k is not None:
        y, mo, d = int(year.ravel()[k]), int(month.ravel()[k]), int(day.ravel()[k])
        raise ValueError(f"day must be in 1..{_days_in_month(y, mo)} for {y:04d}-{mo:02d}, "
                         f"got {d}")


def _check_finite_array(name: str, arr: NDArray[np.float64]) -> None:
    """ValueError naming the first non-finite element in storage order, in the form
    "record <k>: <name> must be finite, not <value>"."""
    bad = ~np.isfinite(arr)
    if bad.any():
        k = int(np.flatnonzero(bad.ravel())[0])
        raise ValueError(f"record {k}: {name} must be finite, not {float(arr.ravel()[k])}")


def _check_fold(fold: object) -> None:
    if fold is not None and (isinstance(fold, bool) or fold not in (0, 1)):
        raise ValueError(f"fold must be None, 0 or 1, got {fold!r}")


_zone_cache: dict[str, ZoneInfo] = {}


def _zone(tz: object) -> ZoneInfo:
    if not isinstance(tz, str):
        raise TypeError(f"tz must be an IANA zone name (str), got {type(tz).__name__}")
    zone = _zone_cache.get(tz)
    if zone is not None:
        return zone
    from zoneinfo import ZoneInfo, ZoneInfoNotFoundError   # on first use: a chart needs none

    try:
        zone = ZoneInfo(tz)
    except (ZoneInfoNotFoundError, ValueError, OSError):
        raise ValueError(f"unknown time zone {tz!r}: not an IANA zone name in the "
                         "time-zone database") from None
    _zone_cache[tz] = zone
    return zone


def _utc_offset(zone: ZoneInfo, tz: str, year: int, month: int, day: int, hour: int,
                minute: int, second: float, fold: int | None) -> float:
    """UTC offset (seconds) of a wall-clock time in a zone; ValueError for a time in a
    gap, or occurring twice when ``fold`` is None."""
    if not 1 <= year <= 9999:
        raise ValueError(f"civil time needs a year in 1..9999 (the time-zone database's "
                         f"range), got {year}")
    wall = _datetime.datetime(year, month, day, hour, minute, int(second))
    o0 = zone.utcoffset(wall)
    o1 = zone.utcoffset(wall.replace(fold=1))
    if o0 is None or o1 is None:  # pragma: no cover - zoneinfo always answers
        raise ValueError(f"time zone {tz!r} gives no UTC offset")
    if o0 == o1:
        return o0.total_seconds()
    when = f"{year:04d}-{month:02d}-{day:02d} {hour:02d}:{minute:02d}:{_format_clock(second)}"
    a, b = o0.total_seconds(), o1.total_seconds()
    if a < b:
        raise ValueError(f"local time {when} does not exist in {tz}: it falls in the gap "
                         f"where the clocks jumped from UTC{_format_offset(a)} to "
                         f"UTC{_format_offset(b)}")
    if fold is None:
        raise ValueError(f"local time {when} occurs twice in {tz}, at UTC{_format_offset(a)} "
                         f"and then at UTC{_format_offset(b)}; pass fold=0 for the earlier "
                         "or fold=1 for the later")
    return a if fold == 0 else b
