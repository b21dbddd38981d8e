"""Dates and times as the command line takes them: ISO text read in a zone, in local
mean time or in the Julian calendar (orrim.birth, orrim.calendars)."""

from __future__ import annotations

import datetime as dt
from typing import Any

from .time import Time

__all__ = ["parse_when"]


def parse_when(text: str, tz: str | None, fold: int | None, *, lon: float | None = None,
               calendar: str = "gregorian", place: Any = None) -> Time:
    """An ISO date and time (YYYY-MM-DDTHH:MM[:SS]) as local civil time in ``tz`` (an
    IANA name, or "LMT" with ``lon`` or ``place``), in the zone of ``place`` without a
    zone, or as UTC without either; the date in ``calendar`` (orrim.calendars)."""
    t: Time = _parse_local(text, tz, fold, lon=lon, calendar=calendar, place=place).time
    return t


def _parse_local(text: str, tz: str | None, fold: int | None, *, lon: float | None = None,
                 calendar: str = "gregorian", place: Any = None) -> Any:
    from .birth import local_time
    from .calendars import describe

    if calendar == "gregorian":
        # A Gregorian date must be a real one (a Julian 29 February 1700 is read by the
        # calendar's own rules below).
        try:
            dt.datetime.fromisoformat(text)
        except ValueError:
            raise ValueError(f"not a date and time: {text!r} (want "
                             "YYYY-MM-DDTHH:MM[:SS])") from None
    parts = _split_when(text)
    if parts is None:
        try:
            when = dt.datetime.fromisoformat(text)
        except ValueError:
            raise ValueError(f"not a date and time: {text!r} (want "
                             "YYYY-MM-DDTHH:MM[:SS])") from None
        if when.tzinfo is None:  # pragma: no cover - _split_when reads every naive form
            raise ValueError(f"not a date and time: {text!r} (want YYYY-MM-DDTHH:MM[:SS])")
        from .calendars import LocalTime, _format_offset

        t = Time.from_datetime(when)
        offset = when.utcoffset()
        offset_s = 0.0 if offset is None else offset.total_seconds()
        return LocalTime(when.year, when.month, when.day, when.hour, when.minute,
                         when.second + when.microsecond * 1e-6,
                         f"UTC{_format_offset(offset_s)}", offset_s, "gregorian", None, t)
    y, mo, d, h, mi, sec = parts
    if tz is None and place is None:
        tz = "UTC"
    if tz is not None and tz.upper() == "UTC" and calendar == "gregorian":
        t = Time.utc(y, mo, d, h, mi, sec)
        return describe(t, "UTC")
    if tz is not None and tz.upper() == "UTC":
        tz = "Etc/UTC"
    lmt = tz is not None and tz.strip().upper() == "LMT"
    return local_time(y, mo, d, h, mi, sec, tz, fold, lon=lon if lmt else None,
                      calendar=calendar, place=place)


def _split_when(text: str) -> tuple[int, int, int, int, int, float] | None:
    """The fields of a naive YYYY-MM-DD[THH:MM[:SS[.fff]]] (read without validating the
    day, so that a Julian 29 February of 1700 passes to the calendar); None for a time
    with a UTC offset."""
    import re

    m = re.fullmatch(r"\s*(\d{4})-(\d{2})-(\d{2})"
                     r"(?:[T ](\d{2})(?::(\d{2})(?::(\d{2}(?:\.\d+)?))?)?)?\s*", text)
    if m is None:
        if re.fullmatch(r".*(?:[+-]\d{2}:?\d{2}|Z)\s*", text):
            return None
        raise ValueError(f"not a date and time: {text!r} (want YYYY-MM-DDTHH:MM[:SS])")
    y, mo, d = int(m[1]), int(m[2]), int(m[3])
    h = int(m[4] or 0)
    mi = int(m[5] or 0)
    sec = float(m[6] or 0.0)
    return y, mo, d, h, mi, sec
