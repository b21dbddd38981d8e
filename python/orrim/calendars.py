"""Dates and clock times as birth records give them: the Julian or the Gregorian calendar
(or the switch from one to the other on a country's own date), and local mean time.

A calendar is named by ``calendar``:

* ``"gregorian"``: the Gregorian calendar, proleptic before its introduction (the
  default, as the time-zone database and ISO 8601 count);
* ``"julian"``: the Julian calendar (a leap day every fourth year, 1700 and 1900
  included), as parish registers kept it before the reform and as the Orthodox
  countries kept it into the twentieth century;
* ``"auto"``: Julian before 1582-10-15 and Gregorian from that day on, as in Italy,
  Spain, Portugal and Poland (1582-10-04 was followed by 1582-10-15); dates in the
  gap do not exist and raise ValueError;
* a country's ISO 3166 code in GREGORIAN_ADOPTION ("GB", "SE", "RU", ...): the same
  switch on that country's first Gregorian day;
* a ``datetime.date``: the same switch with that date as the first Gregorian day.

The years are counted from 1 January (where a record counts the year from 25 March,
as England did before 1752, give the later year of a dual date such as 1731/2).

Local mean time (``tz="LMT"``) is the mean solar time of the birth place's own
meridian: UTC plus the east longitude at 4 minutes of time a degree (the clock of
towns before their country took a standard zone). The time-zone database's entries
before a zone's first standard time hold the local mean time of the zone's reference
city instead (Rome's for all of Italy), minutes off for a birth elsewhere."""

from __future__ import annotations

import datetime as _datetime
import math
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

if TYPE_CHECKING:
    from .places import Place
    from .time import Time

__all__ = ["GREGORIAN_ADOPTION", "REFORM", "ClockReading", "LocalTime", "describe",
           "julian_to_gregorian", "gregorian_to_julian", "lmt_offset", "read_clock",
           "to_gregorian"]

# The first day of the Gregorian calendar of the bull Inter gravissimas (1582).
REFORM = _datetime.date(1582, 10, 15)

# First Gregorian day of the civil calendar in countries where it changed on one date
# for the whole country (the day after the last Julian day; H. Grotefend, Taschenbuch
# der Zeitrechnung, 1898, and the national decrees: Britain's Calendar Act of 1750,
# Sweden's of 1753, the Soviet decree of 1918, Greece's of 1923). Countries whose
# regions changed on different dates (Germany, Switzerland, the Netherlands) are left
# out: pass the region's date as a datetime.date.
GREGORIAN_ADOPTION: dict[str, _datetime.date] = {
    "IT": REFORM, "ES": REFORM, "PT": REFORM, "PL": REFORM,
    "FR": _datetime.date(1582, 12, 20),
    "HU": _datetime.date(1587, 11, 1),
    "DK": _datetime.date(1700, 3, 1), "NO": _datetime.date(1700, 3, 1),
    "GB": _datetime.date(1752, 9, 14), "IE": _datetime.date(1752, 9, 14),
    "US": _datetime.date(1752, 9, 14),  # the British colonies
    "SE": _datetime.date(1753, 3, 1), "FI": _datetime.date(1753, 3, 1),
    "BG": _datetime.date(1916, 4, 14),
    "RU": _datetime.date(1918, 2, 14),
    "GR": _datetime.date(1923, 3, 1),
}

_JULIAN_MONTH_DAYS = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)
_SECONDS_PER_DEGREE = 240.0  # 86400 s of time over 360 degrees


def _julian_day_number(year: int, month: int, day: int) -> int:
    """Julian day number (the JD at noon) of a Julian-calendar date (E. G. Richards,
    "Calendars", in the Explanatory Supplement to the Astronomical Almanac, 3rd ed.,
    2013, 15.11, with the Julian calendar's parameters; exact in integers)."""
    a = (14 - month) // 12
    y = year + 4800 - a
    m = month + 12 * a - 3
    return day + (153 * m + 2) // 5 + 365 * y + y // 4 - 32083


def _gregorian_day_number(year: int, month: int, day: int) -> int:
    a = (14 - month) // 12
    y = year + 4800 - a
    m = month + 12 * a - 3
    return day + (153 * m + 2) // 5 + 365 * y + y // 4 - y // 100 + y // 400 - 32045


def _check_date(year: int, month: int, day: int, julian: bool) -> None:
    if not 1 <= month <= 12:
        raise ValueError(f"month must be in 1..12, got {month}")
    leap = year % 4 == 0 if julian else (year % 4 == 0 and (year % 100 != 0
                                                            or year % 400 == 0))
    dim = _JULIAN_MONTH_DAYS[month - 1] + (1 if month == 2 and leap else 0)
    if not 1 <= day <= dim:
        which = "Julian" if julian else "Gregorian"
        raise ValueError(f"day must be in 1..{dim} for {year:04d}-{month:02d} of the "
                         f"{which} calendar, got {day}")


def julian_to_gregorian(year: int, month: int, day: int) -> tuple[int, int, int]:
    """The Gregorian (year, month, day) of a Julian-calendar date (1582-10-05 Julian is
    1582-10-15 Gregorian)."""
    _check_date(year, month, day, True)
    jdn = _julian_day_number(year, month, day)
    g = _datetime.date.fromordinal(jdn - 1721425)
    return g.year, g.month, g.day


def gregorian_to_julian(year: int, month: int, day: int) -> tuple[int, int, int]:
    """The Julian-calendar (year, month, day) of a Gregorian date."""
    _check_date(year, month, day, False)
    jdn = _gregorian_day_number(year, month, day)
    # Inverse of the Julian day number (Richards 2013, 15.11, Julian parameters).
    e = 4 * (jdn + 1401) + 3
    h = 5 * ((e % 1461) // 4) + 2
    d = (h % 153) // 5 + 1
    m = (h // 153 + 2) % 12 + 1
    return e // 1461 - 4716 + (14 - m) // 12, m, d


def _switch_date(calendar: object) -> _datetime.date | None:
    """The first Gregorian day of a calendar argument; None for "julian" (never) and
    date.min for "gregorian" (always)."""
    if isinstance(calendar, _datetime.datetime):
        raise TypeError("calendar's switch must be a datetime.date, not a datetime")
    if isinstance(calendar, _datetime.date):
        return calendar
    if not isinstance(calendar, str):
        raise TypeError("calendar must be 'gregorian', 'julian', 'auto', a country code "
                        f"or a datetime.date, got {type(calendar).__name__}")
    key = calendar.strip()
    low = key.lower()
    if low == "gregorian":
        return _datetime.date.min
    if low == "julian":
        return None
    if low == "auto":
        return REFORM
    switch = GREGORIAN_ADOPTION.get(key.upper())
    if switch is None:
        raise ValueError(f"unknown calendar {calendar!r}: want 'gregorian', 'julian', "
                         "'auto' (the switch of 1582-10-15), a datetime.date of the first "
                         "Gregorian day, or a country code of "
                         f"{', '.join(sorted(GREGORIAN_ADOPTION))}")
    return switch


def to_gregorian(year: int, month: int, day: int, calendar: object) -> tuple[
        tuple[int, int, int], str]:
    """The proleptic Gregorian (year, month, day) of a date in ``calendar`` and the
    calendar the date was read in ("julian" or "gregorian"); ValueError for a date that
    a switch skipped."""
    switch = _switch_date(calendar)
    if switch is None:
        return julian_to_gregorian(year, month, day), "julian"
    if switch == _datetime.date.min or (year, month, day) >= (switch.year, switch.month,
                                                              switch.day):
        _check_date(year, month, day, False)
        return (year, month, day), "gregorian"
    # Before the switch: Julian, up to the last Julian day.
    last = _datetime.date.fromordinal(switch.toordinal() - 1)
    last_julian = gregorian_to_julian(last.year, last.month, last.day)
    if (year, month, day) > last_julian:
        raise ValueError(
            f"date {year:04d}-{month:02d}-{day:02d} does not exist in a calendar switching "
            f"to the Gregorian on {switch.isoformat()}: the Julian "
            f"{last_julian[0]:04d}-{last_julian[1]:02d}-{last_julian[2]:02d} was followed by "
            f"the Gregorian {switch.isoformat()}")
    return julian_to_gregorian(year, month, day), "julian"


def _check_lon(lon: object) -> float:
    if isinstance(lon, bool) or not isinstance(lon, (int, float)) and not (
            hasattr(lon, "__float__") and hasattr(lon, "dtype")):
        raise TypeError(f"lon must be a number of degrees east, got {type(lon).__name__}")
    f = float(lon)
    if not math.isfinite(f) or not -180.0 <= f < 360.0:
        raise ValueError(f"longitude must be within [-180, 360) degrees east, got {f}")
    return f - 360.0 if f > 180.0 else f


def lmt_offset(lon: float) -> float:
    """The offset of local mean time from UTC in seconds at east longitude ``lon``
    (degrees in [-180, 360); above 180 read as west): lon x 240 s."""
    return _check_lon(lon) * _SECONDS_PER_DEGREE


def _format_offset(seconds: float) -> str:
    """An offset as +HH:MM, or +HH:MM:SS to the nearest second when it is not whole
    minutes (local mean time)."""
    sign = "-" if seconds < 0 else "+"
    whole = int(round(abs(seconds)))
    text = f"{sign}{whole // 3600:02d}:{whole // 60 % 60:02d}"
    return text + (f":{whole % 60:02d}" if whole % 60 else "")


@dataclass(frozen=True, slots=True)
class LocalTime:
    """A clock time as a record gives it: the date in its ``calendar`` ("gregorian" or
    "julian"), the clock in ``zone`` (an IANA name or "LMT"), the zone's ``offset_s``
    (seconds east of UTC in force at that time), the longitude of local mean time
    (None for a zone) and the instant ``time``."""

    year: int
    month: int
    day: int
    hour: int
    minute: int
    second: float
    zone: str
    offset_s: float
    calendar: str
    lmt_lon: float | None
    time: Time

    @property
    def offset(self) -> str:
        """The offset as text, to the second: "+00:35:29"."""
        return _format_offset(self.offset_s)

    def iso(self) -> str:
        """The local date and clock as given: "1571-12-27T14:30:00"."""
        sec = f"{self.second:06.3f}".rstrip("0").rstrip(".") if self.second % 1 else \
            f"{int(self.second):02d}"
        return (f"{self.year:04d}-{self.month:02d}-{self.day:02d}T{self.hour:02d}:"
                f"{self.minute:02d}:{sec}")

    def to_dict(self) -> dict[str, Any]:
        return {"local": self.iso(), "zone": self.zone, "offset_s": self.offset_s,
                "offset": self.offset, "calendar": self.calendar, "lmt_lon": self.lmt_lon,
                "utc": self.time.iso()}

    def __str__(self) -> str:
        cal = " (Julian calendar)" if self.calendar == "julian" else ""
        zone = f"LMT {self.offset}" if self.zone == "LMT" else f"{self.zone} {self.offset}"
        return f"{self.iso().replace('T', ' ')}{cal} {zone}"


@dataclass(frozen=True, slots=True)
class ClockReading:
    """What a date and clock time read: the fields as given, the zone ("LMT" or an IANA
    name), its offset east of UTC (seconds), the calendar the date was read in, the
    longitude of local mean time (None for a zone), and the UTC instant as the Julian
    date of 0h of its UTC day (``utc_day``, proleptic Gregorian) and ``utc_seconds``
    into it."""

    year: int
    month: int
    day: int
    hour: int
    minute: int
    second: float
    zone: str
    offset_s: float
    calendar: str
    lmt_lon: float | None
    utc_day: float
    utc_seconds: float


def read_clock(year: int, month: int = 1, day: int = 1, hour: int = 0, minute: int = 0,
               second: float = 0.0, tz: str | None = None, fold: int | None = None, *,
               lon: float | None = None, calendar: object = "gregorian",
               place: Place | str | None = None) -> ClockReading:
    """A date and clock time as a record gives it, read (see orrim.birth.local_time for
    the arguments): the UTC day and seconds and what they were read as."""
    from .time._civil import _check_fold, _check_int, _jd_day, _utc_offset, _zone

    where = None
    if place is not None:
        from .places import resolve

        where = resolve(place)
    if tz is None:
        if where is None:
            raise ValueError("Time.civil needs the zone of the clock: tz='Europe/Rome' (an "
                             "IANA name), tz='LMT' with lon= (local mean time), or place=")
        tz = where.tz
    if not isinstance(tz, str):
        raise TypeError(f"tz must be an IANA zone name or 'LMT', got {type(tz).__name__}")
    if any(isinstance(v, (list, tuple)) or getattr(v, "ndim", 0) for v in (
            year, month, day, hour, minute, second)):
        raise TypeError("local mean time, calendar= and place= read one date and time "
                        "(scalars); call Time.civil once per record for arrays")
    y, mo, d, h, mi = (_check_int(n, v) for n, v in (
        ("year", year), ("month", month), ("day", day), ("hour", hour), ("minute", minute)))
    if isinstance(second, bool) or not isinstance(second, (int, float)) and not hasattr(
            second, "dtype"):
        raise TypeError(f"second must be a number, got {type(second).__name__}")
    sec = float(second)
    if not 0 <= h <= 23:
        raise ValueError(f"hour must be in 0..23, got {h}")
    if not 0 <= mi <= 59:
        raise ValueError(f"minute must be in 0..59, got {mi}")
    if not 0.0 <= sec < 60.0:
        raise ValueError(f"second must be in [0, 60) in civil time, got {sec}")
    _check_fold(fold)
    (gy, gm, gd), read_in = to_gregorian(y, mo, d, calendar)
    if not 1 <= gy <= 9999:
        raise ValueError(f"civil time needs a year in 1..9999 of the Gregorian calendar, got "
                         f"{gy}")
    lmt_lon: float | None = None
    if tz.strip().upper() == "LMT":
        if lon is None:
            if where is None:
                raise ValueError("tz='LMT' needs the longitude of the birth place: lon= "
                                 "(degrees east) or place=")
            lon = where.lon
        offset = lmt_offset(lon)
        lmt_lon = _check_lon(lon)
        zone_name = "LMT"
    else:
        if lon is not None:
            raise ValueError(f"lon is the longitude of local mean time: give it with "
                             f"tz='LMT', not with tz={tz!r}")
        offset = _utc_offset(_zone(tz), tz, gy, gm, gd, h, mi, sec, fold)
        zone_name = tz
    seconds = h * 3600.0 + mi * 60.0 + sec - offset
    shift = math.floor(seconds / 86400.0)
    return ClockReading(y, mo, d, h, mi, sec, zone_name, offset, read_in, lmt_lon,
                        _jd_day(gy, gm, gd) + shift, seconds - shift * 86400.0)


def describe(t: Time, zone: str | None, lmt_lon: float | None = None) -> LocalTime:
    """The LocalTime of an instant on the Gregorian calendar in ``zone`` (an IANA name;
    "LMT" with ``lmt_lon``; None for UTC), for a chart given a Time alone."""
    if zone is None:
        zone = "UTC"
    if zone == "LMT":
        if lmt_lon is None:
            raise ValueError("describe: 'LMT' needs lmt_lon")
        offset = lmt_offset(lmt_lon)
        tzinfo: _datetime.tzinfo = _datetime.timezone(_datetime.timedelta(seconds=offset))
    else:
        from .time._civil import _zone

        tzinfo = _datetime.timezone.utc if zone == "UTC" else _zone(zone)
    stamp: _datetime.datetime = t.utc_datetime().astimezone(tzinfo)
    off = stamp.utcoffset()
    offset_s = 0.0 if off is None else off.total_seconds()
    return LocalTime(stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute,
                     stamp.second + stamp.microsecond * 1e-6, zone, offset_s, "gregorian",
                     lmt_lon if zone == "LMT" else None, t)
