"""The Time class: an instant, or an array of instants, in every time scale."""

from __future__ import annotations

import bisect
import datetime as _datetime
import math
from collections.abc import Iterator
from dataclasses import dataclass
from time import time_ns as _time_ns
from typing import TYPE_CHECKING, Any, ClassVar, cast

import numpy as np

if TYPE_CHECKING:
    from zoneinfo import ZoneInfo

from .._native import slot_builder
from ._base import (_CODE_USER, _DAY, _J2000, _JD_UNIX_EPOCH, _MODEL_NAMES, _TDB_EB, _TDB_K,
                    _TDB_M0, _TDB_M1, JD_LIMIT, DeltaTArgument, FloatArray)
from ._model import _delta_t_array, _delta_t_scalar, _model, _model_cache
from ._civil import (_ISO_FORMATS, _ISO_FORMATS_SIGNED, _check_fields, _check_fields_array,
                     _check_finite_array, _check_fold, _check_int, _clock_fields, _float_array,
                     _int_array, _is_scalar, _iso_text, _jd_day, _jd_day_array,
                     _refuse_non_dates, _utc_offset, _zone)


# --------------------------------------------------------------------------------------
# TDB


def _tdb_minus_tt_from_tdb(tdb1: Any, tdb2: Any) -> Any:
    """TDB - TT in seconds as a function of TDB (scalar or array)."""
    if isinstance(tdb1, float) and isinstance(tdb2, float):
        mm = _TDB_M0 + _TDB_M1 * (((tdb1 - _J2000) + tdb2) * _DAY)
        return _TDB_K * math.sin(mm + _TDB_EB * math.sin(mm))
    mm = _TDB_M0 + _TDB_M1 * (((np.asarray(tdb1) - _J2000) + tdb2) * _DAY)
    return _TDB_K * np.sin(mm + _TDB_EB * np.sin(mm))


def _tdb_from_tt(tt1: Any, tt2: Any) -> Any:
    """Second part of TDB (first part tt1): TDB = TT + K sin E(TDB), by fixed point.
    The map's derivative is K * M1 ~ 3e-10, so three steps reach the double limit."""
    d = _tdb_minus_tt_from_tdb(tt1, tt2)
    for _ in range(2):
        d = _tdb_minus_tt_from_tdb(tt1, tt2 + d / _DAY)
    return tt2 + d / _DAY


# --------------------------------------------------------------------------------------
# Time


def _user_delta_t(source: DeltaTArgument, jd_tt: Any) -> Any:
    if callable(source):
        value = source(jd_tt)
    else:
        value = source
    if isinstance(value, (float, int)) and not isinstance(value, bool):
        v = float(value)
        if not math.isfinite(v):
            raise ValueError(f"delta_t must be finite seconds, not {v}")
        if not isinstance(jd_tt, float):
            return np.full(np.shape(jd_tt), v)
        return v
    try:
        arr = np.asarray(value, dtype=np.float64)
    except (TypeError, ValueError):
        raise TypeError("delta_t must be seconds (a number) or a function of jd_tt "
                        f"returning seconds, got {type(value).__name__}") from None
    if not np.all(np.isfinite(arr)):
        _check_finite_array("delta_t", np.broadcast_to(arr, np.shape(jd_tt)))
    if isinstance(jd_tt, float):
        if arr.ndim != 0:
            raise ValueError("delta_t function returned an array for a scalar jd_tt")
        return float(arr)
    return np.broadcast_to(arr, np.shape(jd_tt)).astype(np.float64)


def _check_delta_t_argument(source: object) -> None:
    if source is None or callable(source):
        return
    if isinstance(source, bool) or not isinstance(source, (int, float, np.floating,
                                                           np.integer)):
        raise TypeError("delta_t must be seconds (a number) or a function of jd_tt "
                        f"returning seconds, got {type(source).__name__}")
    if not math.isfinite(float(source)):
        raise ValueError(f"delta_t must be finite seconds, not {float(source)}")


def _field_arrays(year: Any, month: Any, day: Any, hour: Any, minute: Any,
                  second: Any) -> tuple[Any, Any, Any, Any, Any, Any]:
    """The calendar fields as broadcast NumPy arrays (integers, the second a float),
    checked as dates and clock times."""
    y, mo, d, h, mi = (_int_array(n, v) for n, v in (
        ("year", year), ("month", month), ("day", day), ("hour", hour),
        ("minute", minute)))
    sec: Any = _float_array("second", second)
    y, mo, d, h, mi, sec = np.broadcast_arrays(y, mo, d, h, mi, sec)
    _check_fields_array(y, mo, d, h, mi)
    return y, mo, d, h, mi, sec


@dataclass(frozen=True, slots=True, eq=False, repr=False)
class Time:
    """An instant, or an array of instants, in every time scale of the package.

    Build it with the class methods (utc, civil, from_datetime, from_datetime64, tt, tdb,
    ut1, tai), not with the field constructor. Internally: TT as a two-part Julian date
    (``_tt1 + _tt2``), Delta T in seconds, the code(s) of Delta T's source, the UTC
    two-part date when the instant was given in UTC (None otherwise, then derived from
    TT on use), where UT1 is the defining scale (UTC before 1972, Time.ut1), and the TDB
    Julian date once known (given to Time.tdb, or computed on first use of jd_tdb), and
    the nutation of its epochs once an array path of the Sky has computed it (kept for
    the next such call on this Time, as the frames of date are; never pickled).
    """

    _tt1: Any
    _tt2: Any
    _dt: Any
    _code: Any
    _utc1: Any
    _utc2: Any
    _ut_anchor: Any
    _tdb: Any = None
    _nutation: Any = None
    # Marks the class for the argument checks below it (orrim.time._civil).
    _is_orrim_time: ClassVar[bool] = True

    # ---- constructors ----------------------------------------------------------------

    @classmethod
    def utc(cls, year: Any, month: Any = 1, day: Any = 1, hour: Any = 0, minute: Any = 0,
            second: Any = 0.0, *, delta_t: DeltaTArgument = None) -> Time:
        """UTC calendar date and clock time; scalars or arrays broadcast like NumPy.
        Second 60 is accepted on the days that end with a leap second. Before 1972 the
        clock is UT (UT1)."""
        if (type(year) is int and type(month) is int and type(day) is int
                and type(hour) is int and type(minute) is int
                and type(second) in (float, int)):
            _check_fields(year, month, day, hour, minute)
            sec = float(second)
            if not 0.0 <= sec < 60.0:
                cls._check_leap_second(year, month, day, hour, minute, sec)
            return cls._from_utc_day(_jd_day(year, month, day),
                                     hour * 3600.0 + minute * 60.0 + sec, delta_t)
        if all(_is_scalar(v) for v in (year, month, day, hour, minute, second)):
            y = _check_int("year", year)
            mo = _check_int("month", month)
            d = _check_int("day", day)
            h = _check_int("hour", hour)
            mi = _check_int("minute", minute)
            sec = float(second)
            _check_fields(y, mo, d, h, mi)
            if not 0.0 <= sec < 60.0:
                cls._check_leap_second(y, mo, d, h, mi, sec)
            return cls._from_utc_day(_jd_day(y, mo, d), h * 3600.0 + mi * 60.0 + sec,
                                     delta_t)
        return cls._utc_array(year, month, day, hour, minute, second, delta_t)

    @staticmethod
    def _check_leap_second(year: int, month: int, day: int, hour: int, minute: int,
                           sec: float) -> None:
        if not math.isfinite(sec) or sec < 0.0 or sec >= 61.0:
            raise ValueError(f"second must be in [0, 60), got {sec}")
        m = _model()
        jd = _jd_day(year, month, day)
        if jd >= m.first_utc_day and hour == 23 and minute == 59:
            leaps = m.leaps
            i = bisect.bisect_right(leaps.utc_days, jd) - 1
            j = bisect.bisect_right(leaps.utc_days, jd + 1.0) - 1
            if leaps.dat[j] - leaps.dat[i] == 1.0:
                return
        raise ValueError(f"second must be in [0, 60), got {sec} ({year:04d}-{month:02d}-"
                         f"{day:02d} {hour:02d}:{minute:02d} is not the last minute of a "
                         "day that ends with a leap second)")

    @classmethod
    def _from_utc_day(cls, day_jd: float, seconds: float, delta_t: DeltaTArgument) -> Time:
        """The scalar core: UTC day (JD of 0h) and seconds of that day (up to 86401 on a
        day ending with a leap second) to a Time."""
        m = _model_cache[0] if _model_cache else _model()
        utc2 = seconds / _DAY
        if day_jd >= m.first_utc_day:
            leaps = m.leaps
            dat = leaps.dat[bisect.bisect_right(leaps.utc_days, day_jd) - 1]
            tt2 = (seconds + dat + leaps.tt_minus_tai) / _DAY
            if delta_t is None:
                dt, code = _delta_t_scalar(day_jd + tt2, m)
            else:
                _check_delta_t_argument(delta_t)
                dt = _user_delta_t(delta_t, day_jd + tt2)
                code = _CODE_USER
            return _make(day_jd, tt2, dt, code, day_jd, utc2, False)
        # Before the kernel UTC is UT1: TT = UT1 + Delta T(TT).
        if delta_t is not None:
            _check_delta_t_argument(delta_t)
        return cls._from_ut1_pair(day_jd, utc2, delta_t, day_jd, utc2)

    @classmethod
    def _utc_array(cls, year: Any, month: Any, day: Any, hour: Any, minute: Any,
                   second: Any, delta_t: DeltaTArgument) -> Time:
        y, mo, d, h, mi, sec = _field_arrays(year, month, day, hour, minute, second)
        bad = ~((sec >= 0.0) & (sec < 60.0))
        if bad.any():
            for k in np.flatnonzero(bad.ravel()):
                cls._check_leap_second(int(y.ravel()[k]), int(mo.ravel()[k]),
                                       int(d.ravel()[k]), int(h.ravel()[k]),
                                       int(mi.ravel()[k]), float(sec.ravel()[k]))
        day_jd = _jd_day_array(y, mo, d)
        return cls._from_utc_day_array(day_jd, h * 3600.0 + mi * 60.0 + sec, delta_t)

    @classmethod
    def _from_utc_day_array(cls, day_jd: FloatArray, seconds: FloatArray,
                            delta_t: DeltaTArgument) -> Time:
        _check_delta_t_argument(delta_t)
        m = _model()
        leaps = m.leaps
        day_jd = np.asarray(day_jd, dtype=np.float64)
        seconds = np.asarray(seconds, dtype=np.float64)
        modern = day_jd >= m.first_utc_day
        idx = np.clip(np.searchsorted(leaps.utc_days_np, day_jd, side="right") - 1, 0, None)
        dat = leaps.dat_np[idx]
        utc2 = seconds / _DAY
        tt1 = day_jd.copy()
        # Same operations as the scalar path, element by element, so that an array gives
        # the scalar results bit for bit.
        tt2 = (seconds + dat + leaps.tt_minus_tai) / _DAY

        def evaluate(jd: FloatArray) -> tuple[Any, Any]:
            if delta_t is None:
                return _delta_t_array(jd, m)
            return (_user_delta_t(delta_t, jd),
                    np.full(jd.shape, _CODE_USER, dtype=np.int8))

        if modern.all():
            dt, codes = evaluate(tt1 + tt2)
        else:
            # Before the kernel UTC is UT1: TT = UT1 + Delta T(TT).
            old = ~modern
            dt = np.empty(day_jd.shape)
            codes = np.empty(day_jd.shape, dtype=np.int8)
            if modern.any():
                dt_new, codes_new = evaluate(tt1[modern] + tt2[modern])
                dt[modern] = dt_new
                codes[modern] = codes_new
            u1, u2 = tt1[old], utc2[old]
            dt_ut: Any = np.zeros(u1.shape)
            codes_ut: Any = None
            for _ in range(3):
                dt_ut, codes_ut = evaluate(u1 + (u2 + dt_ut / _DAY))
            dt[old] = dt_ut
            codes[old] = codes_ut
            tt2[old] = u2 + dt_ut / _DAY
        return _make(tt1, tt2, dt, codes, day_jd, utc2, ~modern)

    # ---- scalar core -------------------------------------------------------------------

    @classmethod
    def _from_tt_pair(cls, tt1: float, tt2: float, delta_t: DeltaTArgument,
                      utc1: float | None = None, utc2: float | None = None) -> Time:
        if delta_t is None:
            dt, code = _delta_t_scalar(tt1 + tt2, _model())
        else:
            dt = _user_delta_t(delta_t, tt1 + tt2)
            code = _CODE_USER
        return _make(tt1, tt2, dt, code, utc1, utc2, False)

    @classmethod
    def _from_ut1_pair(cls, u1: float, u2: float, delta_t: DeltaTArgument,
                       utc1: float | None = None, utc2: float | None = None) -> Time:
        m = _model()
        dt = 0.0
        code = _CODE_USER
        for _ in range(3):
            if delta_t is None:
                dt, code = _delta_t_scalar(u1 + (u2 + dt / _DAY), m)
            else:
                dt = _user_delta_t(delta_t, u1 + (u2 + dt / _DAY))
        return _make(u1, u2 + dt / _DAY, dt, code, utc1, utc2, True)

    # ---- other constructors ------------------------------------------------------------

    @classmethod
    def civil(cls, year: Any, month: Any = 1, day: Any = 1, hour: Any = 0, minute: Any = 0,
              second: Any = 0.0, tz: str | None = None, fold: int | None = None, *,
              lon: Any = None, calendar: Any = "gregorian", place: Any = None,
              delta_t: DeltaTArgument = None) -> Time:
        """Wall-clock time in an IANA zone ``tz`` (historical rules from the time-zone
        database), required: there is no default zone. A time skipped by a clock change
        raises ValueError naming the gap; one that occurs twice raises unless ``fold`` is
        0 (the earlier) or 1 (the later). Years 1..9999. Scalars or arrays (broadcast).

        For birth records (scalars; see orrim.calendars): ``tz="LMT"`` with ``lon`` (east
        longitude, degrees) reads the clock as the place's local mean time;
        ``calendar`` "julian", "auto" (the switch of 1582-10-15), a country code or a
        datetime.date (its own switch) reads the date in that calendar; ``place`` (an
        orrim.places.Place or a name) gives the zone, and the longitude of "LMT"."""
        # --- birth-record readings: orrim.calendars ---
        if (tz is None or place is not None or lon is not None
                or not (isinstance(calendar, str) and calendar == "gregorian")
                or (isinstance(tz, str) and tz.strip().upper() == "LMT")):
            from ..calendars import read_clock

            r = read_clock(year, month, day, hour, minute, second, tz, fold, lon=lon,
                           calendar=calendar, place=place)
            return cls._from_utc_day(r.utc_day, r.utc_seconds, delta_t)
        # --- end of birth-record readings ---
        _check_fold(fold)
        zone = _zone(tz)
        if (type(year) is int and type(month) is int and type(day) is int
                and type(hour) is int and type(minute) is int
                and type(second) in (float, int)):
            y, mo, d, h, mi, sec = year, month, day, hour, minute, float(second)
        elif all(_is_scalar(v) for v in (year, month, day, hour, minute, second)):
            y = _check_int("year", year)
            mo = _check_int("month", month)
            d = _check_int("day", day)
            h = _check_int("hour", hour)
            mi = _check_int("minute", minute)
            sec = float(second)
        else:
            return cls._civil_array(year, month, day, hour, minute, second, zone, tz, fold,
                                    delta_t)
        _check_fields(y, mo, d, h, mi)
        if not 0.0 <= sec < 60.0:
            raise ValueError(f"second must be in [0, 60) in civil time, got {sec}")
        offset = _utc_offset(zone, tz, y, mo, d, h, mi, sec, fold)
        seconds = h * 3600.0 + mi * 60.0 + sec - offset
        day_jd = _jd_day(y, mo, d)
        if seconds < 0.0:
            day_jd -= 1.0
            seconds += _DAY
        elif seconds >= _DAY:
            day_jd += 1.0
            seconds -= _DAY
        return cls._from_utc_day(day_jd, seconds, delta_t)

    @classmethod
    def _civil_array(cls, year: Any, month: Any, day: Any, hour: Any, minute: Any,
                     second: Any, zone: ZoneInfo, tz: str, fold: int | None,
                     delta_t: DeltaTArgument) -> Time:
        y, mo, d, h, mi, sec = _field_arrays(year, month, day, hour, minute, second)
        bad = ~((sec >= 0.0) & (sec < 60.0))
        if bad.any():
            raise ValueError("second must be in [0, 60) in civil time, got "
                             f"{float(sec.ravel()[int(np.flatnonzero(bad.ravel())[0])])}")
        offsets = np.empty(y.shape)
        flat = offsets.reshape(-1)
        for k, (a, b, c, e, f, g) in enumerate(zip(y.ravel().tolist(), mo.ravel().tolist(),
                                                   d.ravel().tolist(), h.ravel().tolist(),
                                                   mi.ravel().tolist(),
                                                   sec.ravel().tolist())):
            flat[k] = _utc_offset(zone, tz, a, b, c, e, f, g, fold)
        seconds = h * 3600.0 + mi * 60.0 + sec - offsets
        shift = np.floor(seconds / _DAY)
        return cls._from_utc_day_array(_jd_day_array(y, mo, d) + shift,
                                       seconds - shift * _DAY, delta_t)

    @classmethod
    def now(cls, *, delta_t: DeltaTArgument = None) -> Time:
        """The present instant from the system clock, read as UTC (the clock counts
        POSIX seconds, without leap seconds, as datetime.now does), to its resolution."""
        days, ns = divmod(_time_ns(), 86_400_000_000_000)
        return cls._from_utc_day(days + _JD_UNIX_EPOCH, ns * 1e-9, delta_t)

    @classmethod
    def from_datetime(cls, value: _datetime.datetime, *,
                      delta_t: DeltaTArgument = None) -> Time:
        """An aware ``datetime`` (any tzinfo); a naive one raises ValueError."""
        if not isinstance(value, _datetime.datetime):
            raise TypeError(f"from_datetime needs a datetime, got {type(value).__name__}")
        offset = value.utcoffset()
        if offset is None:
            raise ValueError("from_datetime needs an aware datetime (tzinfo set); got a "
                             "naive one: attach a zone, e.g. "
                             "dt.replace(tzinfo=zoneinfo.ZoneInfo('Europe/Rome'))")
        seconds = (value.hour * 3600.0 + value.minute * 60.0 + value.second
                   + value.microsecond * 1e-6 - offset.total_seconds())
        day_jd = _jd_day(value.year, value.month, value.day)
        shift = math.floor(seconds / _DAY)
        return cls._from_utc_day(day_jd + shift, seconds - shift * _DAY, delta_t)

    @classmethod
    def from_datetime64(cls, value: Any, *, delta_t: DeltaTArgument = None) -> Time:
        """NumPy datetime64 value(s) of any unit, read as UTC (as NumPy does: no leap
        seconds). The day and the time of day are taken apart in the value's own unit,
        so that no unit overflows (datetime64[ns] covers only 1678-2262). NaT raises
        ValueError, as does a value beyond the dates a Time holds."""
        arr = np.asarray(value)
        if not np.issubdtype(arr.dtype, np.datetime64):
            raise TypeError(f"from_datetime64 needs datetime64 values, got dtype {arr.dtype}")
        if np.isnat(arr).any():
            raise ValueError("from_datetime64 got NaT (not a time)")
        unit, count = np.datetime_data(arr.dtype)
        if unit == "generic":
            raise ValueError("from_datetime64 needs datetime64 values with a unit, got "
                             "generic datetime64")
        if unit in ("ps", "fs", "as"):
            # These units reach no further than 106 days from 1970: nanoseconds hold them.
            ns = arr.astype("datetime64[ns]").astype(np.int64)
            days = np.floor_divide(ns, 86_400_000_000_000)
            rem_ns = ns - days * 86_400_000_000_000
        else:
            counts = arr.astype(np.int64)
            reach = float(np.abs(counts).max(initial=0)) * count * _UNIT_DAYS[unit]
            if reach > JD_LIMIT:
                raise ValueError(f"from_datetime64: a value of {arr.dtype} lies beyond "
                                 f"{JD_LIMIT:.0e} days from 1970, outside the dates a Time "
                                 "holds")
            day_values = arr.astype("datetime64[D]")   # NumPy floors to the day
            days = day_values.astype(np.int64)
            if unit in ("Y", "M", "W", "D"):
                rem_ns = np.zeros(arr.shape, dtype=np.int64)
            else:
                # The time of day in the value's unit, under a day: nanoseconds hold it.
                rem_ns = (arr - day_values).astype("timedelta64[ns]").astype(np.int64)
        rem = rem_ns.astype(np.float64) * 1e-9
        day_jd = days.astype(np.float64) + _JD_UNIX_EPOCH
        if arr.ndim == 0:
            return cls._from_utc_day(float(day_jd), float(rem), delta_t)
        return cls._from_utc_day_array(day_jd, rem, delta_t)

    @staticmethod
    def _jd_pair(name: str, jd: Any, jd2: Any) -> tuple[Any, Any, bool]:
        if _is_scalar(jd) and _is_scalar(jd2):
            a, b = float(jd), float(jd2)
            if not (math.isfinite(a) and math.isfinite(b)):
                raise ValueError(f"{name} must be finite, not {a + b}")
            if not abs(a + b) <= JD_LIMIT:
                raise ValueError(f"{name} must be a Julian date within +-{JD_LIMIT:.0e} days, "
                                 f"not {a + b}")
            return a, b, True
        for part, value in ((name, jd), (f"{name}2", jd2)):
            _refuse_non_dates(part, value)
        try:
            a_arr = np.asarray(jd, dtype=np.float64)
            b_arr = np.asarray(jd2, dtype=np.float64)
        except (TypeError, ValueError):
            raise TypeError(f"{name} must be a number or an array of numbers") from None
        a_arr, b_arr = np.broadcast_arrays(a_arr, b_arr)
        total = a_arr + b_arr
        _check_finite_array(name, total)
        far = ~(np.abs(total) <= JD_LIMIT)
        if far.any():
            k = int(np.flatnonzero(far.ravel())[0])
            raise ValueError(f"record {k}: {name} must be a Julian date within "
                             f"+-{JD_LIMIT:.0e} days, not {float(total.ravel()[k])}")
        if a_arr.ndim == 0:
            return float(a_arr), float(b_arr), True
        return a_arr.astype(np.float64), b_arr.astype(np.float64), False

    @classmethod
    def tt(cls, jd: Any, jd2: Any = 0.0, *, delta_t: DeltaTArgument = None) -> Time:
        """TT Julian date(s), optionally in two parts (jd + jd2)."""
        _check_delta_t_argument(delta_t)
        a, b, scalar = cls._jd_pair("jd", jd, jd2)
        if scalar:
            return cls._from_tt_pair(a, b, delta_t)
        return cls._from_tt_array(a, b, delta_t)

    @classmethod
    def tai(cls, jd: Any, jd2: Any = 0.0, *, delta_t: DeltaTArgument = None) -> Time:
        """TAI Julian date(s): TT = TAI + 32.184 s."""
        _check_delta_t_argument(delta_t)
        a, b, scalar = cls._jd_pair("jd", jd, jd2)
        shift = _model().leaps.tt_minus_tai / _DAY
        if scalar:
            return cls._from_tt_pair(a, b + shift, delta_t)
        return cls._from_tt_array(a, b + shift, delta_t)

    @classmethod
    def tdb(cls, jd: Any, jd2: Any = 0.0, *, delta_t: DeltaTArgument = None) -> Time:
        """TDB Julian date(s): TT = TDB - K sin E(TDB)."""
        _check_delta_t_argument(delta_t)
        a, b, scalar = cls._jd_pair("jd", jd, jd2)
        d = _tdb_minus_tt_from_tdb(a, b)
        if scalar:
            t = cls._from_tt_pair(a, b - d / _DAY, delta_t)
        else:
            t = cls._from_tt_array(a, b - d / _DAY, delta_t)
        # jd_tdb answers the TDB given, not its round trip through TT (which costs a
        # fixed-point iteration per epoch and may differ in the last bit).
        _set_tdb(t, a + b)
        return t

    @classmethod
    def ut1(cls, jd: Any, jd2: Any = 0.0, *, delta_t: DeltaTArgument = None) -> Time:
        """UT1 Julian date(s): TT = UT1 + Delta T(TT)."""
        _check_delta_t_argument(delta_t)
        a, b, scalar = cls._jd_pair("jd", jd, jd2)
        if scalar:
            return cls._from_ut1_pair(a, b, delta_t)
        m = _model()
        dt = np.zeros(np.shape(a))
        codes: Any = None
        for _ in range(3):
            guess = a + (b + dt / _DAY)
            if delta_t is None:
                dt, codes = _delta_t_array(guess, m)
            else:
                dt = _user_delta_t(delta_t, guess)
        if delta_t is not None:
            codes = np.full(np.shape(a), _CODE_USER, dtype=np.int8)
        return _make(a, b + dt / _DAY, dt, codes, None, None, np.ones(np.shape(a), bool))

    @classmethod
    def _from_tt_array(cls, tt1: FloatArray, tt2: FloatArray,
                       delta_t: DeltaTArgument) -> Time:
        jd = tt1 + tt2
        if delta_t is None:
            dt, codes = _delta_t_array(jd, _model())
        else:
            dt = _user_delta_t(delta_t, jd)
            codes = np.full(jd.shape, _CODE_USER, dtype=np.int8)
        return _make(tt1, tt2, dt, codes, None, None, np.zeros(jd.shape, bool))

    def with_delta_t(self, delta_t: DeltaTArgument) -> Time:
        """The same instant with another Delta T (seconds or a function of jd_tt; None
        for the package's model). Where the instant was given in TT, TAI, TDB or UTC
        from 1972, TT stays and UT1 moves; where it was given in UT1 (Time.ut1, or UTC
        before 1972) UT1 stays and TT moves."""
        _check_delta_t_argument(delta_t)
        if isinstance(self._tt1, float):
            if self._ut_anchor:
                return type(self)._from_ut1_pair(self._tt1, self._tt2 - self._dt / _DAY,
                                                 delta_t, self._utc1, self._utc2)
            return type(self)._from_tt_pair(self._tt1, self._tt2, delta_t, self._utc1,
                                            self._utc2)
        anchor = np.asarray(self._ut_anchor)
        u2 = self._tt2 - self._dt / _DAY
        m = _model()
        tt2 = np.array(self._tt2, dtype=np.float64)
        dt: Any = None
        codes: Any = None
        for _ in range(3):
            guess = self._tt1 + tt2
            if delta_t is None:
                dt, codes = _delta_t_array(guess, m)
            else:
                dt = _user_delta_t(delta_t, guess)
            tt2 = np.where(anchor, u2 + dt / _DAY, self._tt2)
        if delta_t is not None:
            codes = np.full(np.shape(tt2), _CODE_USER, dtype=np.int8)
        return _make(self._tt1, tt2, dt, codes, self._utc1, self._utc2, anchor)

    # ---- scales ------------------------------------------------------------------------

    @property
    def jd_tt(self) -> Any:
        """TT Julian date (float or ndarray)."""
        return self._tt1 + self._tt2

    @property
    def jd_tai(self) -> Any:
        """TAI Julian date: TT - 32.184 s."""
        return self._tt1 + (self._tt2 - _model().leaps.tt_minus_tai / _DAY)

    @property
    def jd_ut1(self) -> Any:
        """UT1 Julian date: TT - Delta T."""
        return self._tt1 + (self._tt2 - self._dt / _DAY)

    @property
    def jd_tdb(self) -> Any:
        """TDB Julian date: TT + K sin E (see the module's notes). Computed once per
        Time; an array comes back as a fresh copy each time, free to modify."""
        value = self._tdb
        if value is None:
            value = self._tt1 + _tdb_from_tt(self._tt1, self._tt2)
            _set_tdb(self, value)
        if isinstance(value, float):
            return value
        return value.copy()

    @property
    def delta_t(self) -> Any:
        """Delta T = TT - UT1, seconds."""
        return self._dt

    @property
    def delta_t_model(self) -> str:
        """Source of Delta T: "IERS observed", "IERS predicted", "SMH 2016 spline",
        "SMH 2016 parabola", "extrapolated parabola" or "user"; for arrays drawing on
        several, the names in time order joined by ", "."""
        if isinstance(self._code, int):
            return _MODEL_NAMES[self._code]
        present = np.unique(np.asarray(self._code))
        return ", ".join(_MODEL_NAMES[int(c)] for c in present)

    @property
    def dut1(self) -> Any:
        """UT1 - UTC, seconds (0 before 1972, where UTC is taken as UT1)."""
        u1, u2, _leap = self._utc_parts()
        out = ((self._tt1 - u1) + (self._tt2 - u2)) * _DAY - self._dt
        first = _model().first_utc_day
        if isinstance(u1, float):
            return 0.0 if u1 + u2 < first else out
        return np.where(u1 + u2 < first, 0.0, out)

    def _utc_parts(self) -> tuple[Any, Any, Any]:
        """UTC two-part date and the leap-second flag (True inside an inserted second,
        where the day is kept and the fraction runs past 1: the clock reads 23:59:60).
        Where UT1 precedes the kernel's first date, UTC is UT1."""
        if self._utc1 is not None:
            if isinstance(self._utc1, float):
                leap = self._utc2 >= 1.0
                return self._utc1, self._utc2, leap
            return self._utc1, self._utc2, np.asarray(self._utc2) >= 1.0
        m = _model_cache[0] if _model_cache else _model()
        leaps = m.leaps
        shift = leaps.tt_minus_tai / _DAY
        if isinstance(self._tt1, float):
            if self._tt1 + (self._tt2 - self._dt / _DAY) < m.first_utc_day:
                return self._tt1, self._tt2 - self._dt / _DAY, False
            return _utc_of_tt(self._tt1, self._tt2, leaps)
        tt1 = np.asarray(self._tt1)
        tt2 = np.asarray(self._tt2)
        tai = tt1 + (tt2 - shift)
        ka = np.clip(np.searchsorted(leaps.tai_days_np, tai, side="right") - 1, 0, None)
        u2a = tt2 - shift - leaps.dat_np[ka] / _DAY
        nxt = np.minimum(ka + 1, len(leaps.utc_days) - 1)
        leap = (ka + 1 < len(leaps.utc_days)) & (tt1 + u2a >= leaps.utc_days_np[nxt])
        days = leaps.utc_days_np[nxt] - 1.0
        u1 = np.where(leap, days, tt1)
        u2 = np.where(leap, (tt1 - days) + u2a, u2a)
        ut_side = tt1 + (tt2 - np.asarray(self._dt) / _DAY) < m.first_utc_day
        u1 = np.where(ut_side, tt1, u1)
        u2 = np.where(ut_side, tt2 - np.asarray(self._dt) / _DAY, u2)
        return u1, u2, leap & ~ut_side

    @property
    def jd_utc(self) -> Any:
        """UTC Julian date (days of 86400 s; inside a leap second it holds at the next
        0h). Before 1972 this is UT1."""
        u1, u2, leap = self._utc_parts()
        if isinstance(u1, float):
            return u1 + 1.0 if leap else u1 + u2
        return np.where(leap, u1 + 1.0, u1 + u2)

    def parts(self, scale: str) -> tuple[Any, Any]:
        """The Julian date in a scale as two parts (jd1, jd2) whose sum is the date, for
        round trips without the ~40 us rounding of one float: 'utc' (the day's 0h and
        the fraction; inside a leap second the fraction reaches past 1), 'tt', 'tai',
        'ut1', 'tdb'. Feed them back with Time.tt(jd1, jd2) and the like."""
        if scale == "utc":
            u1, u2, _leap = self._utc_parts()
            return u1, u2
        if scale == "tt":
            return self._tt1, self._tt2
        if scale == "tai":
            return self._tt1, self._tt2 - _model().leaps.tt_minus_tai / _DAY
        if scale == "ut1":
            return self._tt1, self._tt2 - self._dt / _DAY
        if scale == "tdb":
            return self._tt1, _tdb_from_tt(self._tt1, self._tt2)
        raise ValueError(f"scale must be one of 'utc', 'tt', 'tai', 'ut1', 'tdb', "
                         f"got {scale!r}")

    # ---- calendar output ---------------------------------------------------------------

    def _fields(self, scale: str, digits: int) -> list[tuple[int, int, int, int, int, float]]:
        """(year, month, day, hour, minute, second) of each instant in a scale (see
        _clock_fields)."""
        leap: Any = False
        if scale == "utc":
            u1, u2, leap = self._utc_parts()
        else:
            u1, u2 = self.parts(scale)
        if isinstance(u1, float):
            return [_clock_fields(u1, u2, leap, digits)]
        shape = np.shape(u1)
        ones = np.ravel(u1).tolist()
        twos = np.ravel(np.broadcast_to(u2, shape)).tolist()
        leaps = np.ravel(np.broadcast_to(leap, shape)).tolist()
        return [_clock_fields(a, b, in_leap, digits)
                for a, b, in_leap in zip(ones, twos, leaps)]

    def _scalar_fields(self, scale: str, digits: int) -> tuple[int, int, int, int, int, float]:
        """_fields of a scalar Time, without NumPy."""
        if scale == "utc":
            u1, u2, leap = self._utc_parts()
            return _clock_fields(u1, u2, leap, digits)
        u1, u2 = self.parts(scale)
        return _clock_fields(u1, u2, False, digits)

    def iso(self, scale: str = "utc", digits: int = 0) -> Any:
        """ISO 8601 text "YYYY-MM-DDTHH:MM:SS[.fff]" in a scale ('utc', 'tt', 'tai', 'ut1',
        'tdb'), the second rounded to ``digits`` decimals (0..9; the rounding carries into
        the minute, hour and day), with no zone or scale suffix. A leap second reads
        23:59:60. Years outside 0..9999 get a sign. A str for a scalar Time, a list of
        str for an array."""
        if type(self._tt1) is float and scale == "utc" and type(digits) is int and 0 <= digits <= 9:
            # The common case first: one instant in UTC.
            u1 = self._utc1
            if u1 is not None:
                u2 = self._utc2
                y, mo, d, h, mi, sec = _clock_fields(u1, u2, u2 >= 1.0, digits)
            else:
                y, mo, d, h, mi, sec = _clock_fields(*self._utc_parts(), digits)
            return ((_ISO_FORMATS if 0 <= y <= 9999 else _ISO_FORMATS_SIGNED)[digits]
                    % (y, mo, d, h, mi, sec))
        if isinstance(digits, bool) or not isinstance(digits, int) or not 0 <= digits <= 9:
            raise ValueError(f"digits must be an integer in 0..9, got {digits!r}")
        if scale not in _SCALES:
            raise ValueError(f"scale must be one of 'utc', 'tt', 'tai', 'ut1', 'tdb', "
                             f"got {scale!r}")
        if isinstance(self._tt1, float):
            if scale == "utc":
                u1, u2, leap = self._utc_parts()
                y, mo, d, h, mi, sec = _clock_fields(u1, u2, leap, digits)
            else:
                y, mo, d, h, mi, sec = self._scalar_fields(scale, digits)
            return ((_ISO_FORMATS if 0 <= y <= 9999 else _ISO_FORMATS_SIGNED)[digits]
                    % (y, mo, d, h, mi, sec))
        return [_iso_text(*f, digits) for f in self._fields(scale, digits)]

    def utc_datetime(self) -> Any:
        """Aware ``datetime`` (UTC) to the microsecond; a list for an array. A leap
        second reads 23:59:59.999999. Years outside 1..9999 raise ValueError."""
        if isinstance(self._tt1, float):
            return _utc_datetime(*self._scalar_fields("utc", 6))
        return [_utc_datetime(*f) for f in self._fields("utc", 6)]

    def local(self, tz: str) -> Any:
        """The instant as an aware ``datetime`` in the IANA zone ``tz`` (its UTC offset
        of that instant from the time-zone database), to the microsecond; equal to
        ``utc_datetime().astimezone(ZoneInfo(tz))``. A list for an array. Raises
        ValueError for an unknown zone or a year outside 1..9999."""
        zone = _zone(tz)
        if not isinstance(self._tt1, float):
            return [_utc_datetime(*f).astimezone(zone) for f in self._fields("utc", 6)]
        u1, u2, leap = self._utc_parts()
        return _local_datetime(u1, u2, leap, zone)

    # ---- container behaviour -----------------------------------------------------------

    @property
    def shape(self) -> tuple[int, ...]:
        """() for a scalar Time, the arrays' shape otherwise."""
        return cast(tuple[int, ...], np.shape(self._tt1))

    def __len__(self) -> int:
        if isinstance(self._tt1, float):
            raise TypeError("a scalar Time has no len()")
        return len(self._tt1)

    def __bool__(self) -> bool:
        # An instant is true (``if e.p1:``), an array of them when it is not empty; without
        # this Python would ask __len__, which a scalar Time refuses.
        if isinstance(self._tt1, float):
            return True
        return bool(np.size(self._tt1))

    def __getstate__(self) -> tuple[Any, ...]:
        # The kept nutation belongs to this process's native module: left out.
        return (self._tt1, self._tt2, self._dt, self._code, self._utc1, self._utc2,
                self._ut_anchor, self._tdb)

    def __setstate__(self, state: tuple[Any, ...]) -> None:
        _fill(self, *state)

    def __getitem__(self, index: Any) -> Time:
        if isinstance(self._tt1, float):
            raise TypeError("a scalar Time cannot be indexed")

        def pick(v: Any) -> Any:
            if v is None:
                return None
            out = np.asarray(v)[index]
            if isinstance(out, np.generic):
                return out.item()
            return out

        code = pick(self._code)
        anchor = pick(self._ut_anchor)
        picked = _make(pick(self._tt1), pick(self._tt2), pick(self._dt), code,
                       pick(self._utc1), pick(self._utc2), anchor)
        _set_tdb(picked, pick(self._tdb))
        return picked

    def __iter__(self) -> Iterator[Time]:
        for k in range(len(self)):
            yield self[k]

    def __repr__(self) -> str:
        if isinstance(self._tt1, float):
            return (f"Time('{self.iso(digits=3)} UTC', delta_t={self._dt:.3f} s, "
                    f"delta_t_model='{self.delta_t_model}')")
        if np.size(self._tt1) == 0:
            return f"Time(shape={self.shape})"
        texts = self._ends_iso()
        return f"Time(shape={self.shape}, from '{texts[0]}' to '{texts[-1]}')"

    def _ends_iso(self) -> list[str]:
        """ISO texts (UTC) of the first and last instants in storage order."""
        flat = _make(*(None if v is None else np.ravel(v) for v in (
            self._tt1, self._tt2, self._dt, self._code, self._utc1, self._utc2,
            self._ut_anchor)))
        first = flat[0].iso(digits=3) + " UTC"
        last = flat[len(flat) - 1].iso(digits=3) + " UTC"
        return [first, last]

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Time) or not isinstance(self._tt1, float) or not \
                isinstance(other._tt1, float):
            return NotImplemented
        return bool((self._tt1 - other._tt1) + (self._tt2 - other._tt2) == 0.0
                    and self._dt == other._dt)

    def __hash__(self) -> int:
        if not isinstance(self._tt1, float):
            raise TypeError("an array Time is not hashable")
        return hash((self._tt1 + self._tt2, self._dt))

    # ---- serialisation -----------------------------------------------------------------

    def to_dict(self) -> dict[str, object]:
        """Plain values of a scalar Time (the Julian dates, Delta T and its source, and
        the exact TT parts) for JSON."""
        if not isinstance(self._tt1, float):
            raise TypeError("to_dict needs a scalar Time")
        return {"jd_utc": self.jd_utc, "jd_ut1": self.jd_ut1, "jd_tt": self.jd_tt,
                "jd_tdb": self.jd_tdb, "delta_t": self._dt,
                "delta_t_model": self.delta_t_model, "tt": [self._tt1, self._tt2],
                "ut1_defined": bool(self._ut_anchor)}

    @classmethod
    def from_dict(cls, data: dict[str, object]) -> Time:
        """Inverse of to_dict (exact for the dicts it writes; from jd_tt and jd_ut1
        otherwise)."""
        try:
            model = str(data["delta_t_model"])
            if "tt" in data:
                tt = cast(list[float], data["tt"])
                tt1, tt2 = float(tt[0]), float(tt[1])
                dt = float(cast(float, data["delta_t"]))
            else:
                tt1 = float(cast(float, data["jd_tt"]))
                tt2 = 0.0
                dt = (tt1 - float(cast(float, data["jd_ut1"]))) * _DAY
        except (KeyError, TypeError, ValueError, IndexError) as error:
            raise ValueError(f"not a Time dict: {error}") from None
        code = _MODEL_NAMES.index(model) if model in _MODEL_NAMES else _CODE_USER
        return _make(tt1, tt2, dt, code, None, None, bool(data.get("ut1_defined", False)))




_SCALES = ("utc", "tt", "tai", "ut1", "tdb")
# Days in one of each datetime64 unit from a week to a second (months and years at
# their longest), for the reach check of from_datetime64.
_UNIT_DAYS = {"Y": 366.0, "M": 31.0, "W": 7.0, "D": 1.0, "h": 1 / 24, "m": 1 / 1440,
              "s": 1 / 86400, "ms": 1 / 86_400_000, "us": 1 / 86_400_000_000,
              "ns": 1 / 86_400_000_000_000}


def as_time(value: object, name: str) -> Time:
    """``value`` when it is a Time; TypeError naming the argument otherwise (a Julian
    date, None, an array or a datetime where an instant is taken). For the feature
    functions' arguments: ``t = as_time(t, "t")``."""
    if isinstance(value, Time):
        return value
    hint = ""
    if _is_scalar(value) or isinstance(value, np.ndarray):
        hint = " (for Julian dates build one: Time.tt(jd), Time.tdb(jd), Time.ut1(jd))"
    elif isinstance(value, _datetime.datetime):
        hint = " (build one with Time.from_datetime)"
    raise TypeError(f"{name} must be an orrim Time, not {type(value).__name__}{hint}")


def as_julian_date(value: object, name: str) -> float:
    """``value`` as a float Julian date; TypeError naming the argument for a Time, text,
    a boolean or anything else that is not one real number, ValueError for a value that
    is not finite."""
    if not _is_scalar(value):
        _refuse_non_dates(name, value)
        raise TypeError(f"{name} must be a Julian date (a number), got {type(value).__name__}")
    jd = float(value)  # type: ignore[arg-type]
    if not math.isfinite(jd):
        raise ValueError(f"{name} must be finite, not {jd}")
    return jd
_floor = math.floor
_fromtimestamp = _datetime.datetime.fromtimestamp
# Days from 1970-01-01 between which local() takes the POSIX-seconds path: 0002-01-01
# to 9998-12-31, inside datetime's range whatever the zone's offset.
_LOCAL_FIRST_DAY = -719162 + 365
_LOCAL_LAST_DAY = 2932896 - 365
_datetime_of = _datetime.datetime
_UTC = _datetime.UTC


def _utc_datetime(y: int, mo: int, d: int, h: int, mi: int, s: float) -> _datetime.datetime:
    """The aware UTC datetime of clock fields rounded to the microsecond (a leap second
    reads 23:59:59.999999)."""
    if not 1 <= y <= 9999:
        raise ValueError(f"year {y} is outside datetime's range 1..9999")
    if s >= 60.0:
        return _datetime_of(y, mo, d, h, mi, 59, 999999, tzinfo=_UTC)
    micro = round(s * 1e6)
    return _datetime_of(y, mo, d, h, mi, micro // 1_000_000, micro % 1_000_000, tzinfo=_UTC)


def _utc_of_tt(tt1: float, tt2: float, leaps: Any) -> tuple[float, float, bool]:
    """UTC two-part date and leap-second flag of a TT two-part date on or after the
    leap-second kernel's first date (Time._utc_parts)."""
    shift = leaps.tt_minus_tai / _DAY
    tai = tt1 + (tt2 - shift)
    k = max(0, bisect.bisect_right(leaps.tai_days, tai) - 1)
    u2 = tt2 - shift - leaps.dat[k] / _DAY
    if k + 1 < len(leaps.utc_days) and tt1 + u2 >= leaps.utc_days[k + 1]:
        # Inside an inserted leap second: keep the day, count past 86400 s.
        day = leaps.utc_days[k + 1] - 1.0
        return day, (tt1 - day) + u2, True
    return tt1, u2, False


def _local_datetime(u1: float, u2: float, leap: bool, zone: ZoneInfo) -> _datetime.datetime:
    """The aware datetime in zone of a UTC two-part date (Time.local of one instant)."""
    if not leap:
        # The microsecond of the day that utc_datetime rounds to, by the operations of
        # _clock_fields; the zone applied to whole POSIX seconds by datetime itself.
        whole = _floor(u1 - _JD_UNIX_EPOCH)
        frac = (u1 - _JD_UNIX_EPOCH - whole) + u2
        carry = _floor(frac)
        days = whole + carry
        seconds = round((frac - carry) * _DAY, 6)
        if seconds >= _DAY:
            days += 1
            seconds = 0.0
        if _LOCAL_FIRST_DAY <= days <= _LOCAL_LAST_DAY:
            second, micro = divmod(round(seconds * 1e6), 1_000_000)
            return _fromtimestamp(days * 86400 + second, zone).replace(microsecond=micro)
    return _utc_datetime(*_clock_fields(u1, u2, leap, 6)).astimezone(zone)


def local_of_tt(jd_tt: float, tz: str) -> _datetime.datetime:
    """Time.tt(jd_tt).local(tz), without building the Time where that is not needed
    (from the leap-second kernel's first date on, where UTC follows from TT alone):
    the local time of an event of a search."""
    m = _model_cache[0] if _model_cache else _model()
    if type(jd_tt) is float and m.first_utc_day + 1.0 <= jd_tt <= JD_LIMIT:
        zone = _zone(tz)
        return _local_datetime(*_utc_of_tt(jd_tt, 0.0, m.leaps), zone)
    local: _datetime.datetime = Time.tt(jd_tt).local(tz)
    return local


_new_object = object.__new__
_set_tt1 = Time.__dict__["_tt1"].__set__
_set_tt2 = Time.__dict__["_tt2"].__set__
_set_dt = Time.__dict__["_dt"].__set__
_set_code = Time.__dict__["_code"].__set__
_set_utc1 = Time.__dict__["_utc1"].__set__
_set_utc2 = Time.__dict__["_utc2"].__set__
_set_anchor = Time.__dict__["_ut_anchor"].__set__
_set_tdb = Time.__dict__["_tdb"].__set__
_set_nutation = Time.__dict__["_nutation"].__set__


def _fill(self: Time, tt1: Any, tt2: Any, dt: Any, code: Any, utc1: Any, utc2: Any,
          anchor: Any, tdb: Any = None) -> None:
    """Sets the fields of a new Time (no nutation kept yet)."""
    _set_tt1(self, tt1)
    _set_tt2(self, tt2)
    _set_dt(self, dt)
    _set_code(self, code)
    _set_utc1(self, utc1)
    _set_utc2(self, utc2)
    _set_anchor(self, anchor)
    _set_tdb(self, tdb)
    _set_nutation(self, None)


# Time(*fields) through its slots, made natively (orrim._native.slot_builder).
_build = slot_builder(Time)


def _make(tt1: Any, tt2: Any, dt: Any, code: Any, utc1: Any, utc2: Any,
          anchor: Any) -> Time:
    """Builds a Time from its fields without the frozen dataclass's per-field checks
    (this is on the path of every scalar constructor); no TDB or nutation kept yet."""
    t: Time = _build(tt1, tt2, dt, code, utc1, utc2, anchor, None, None)
    return t
