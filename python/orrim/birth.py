"""Birth times as records give them: ``local_time(...)`` reads a date in its calendar
and a clock in its zone or in local mean time (orrim.calendars) and gives the instant
with what was read, an orrim.calendars.LocalTime, for a chart to show."""

from __future__ import annotations

from typing import TYPE_CHECKING

from .calendars import LocalTime, read_clock
from .time import Time

if TYPE_CHECKING:
    from .places import Place
    from .time import DeltaTArgument

__all__ = ["LocalTime", "local_time"]


def local_time(year: int, month: int = 1, day: int = 1, hour: int = 0, minute: int = 0,
               second: float = 0.0, tz: str | None = None, fold: int | None = None, *,
               lon: float | None = None, calendar: object = "gregorian",
               place: Place | str | None = None,
               delta_t: DeltaTArgument = None) -> LocalTime:
    """The instant of a date and clock time as a record gives it, with what was read.

    ``tz`` is an IANA zone name, or "LMT" for the local mean time of east longitude
    ``lon`` (degrees in [-180, 360)); ``place`` (an orrim.places.Place or a name for
    orrim.places.find) gives the zone when ``tz`` is None and the longitude of "LMT"
    when ``lon`` is None. ``calendar`` as in orrim.calendars; ``fold`` as in
    Time.civil. Time.civil(...) with the same arguments is local_time(...).time."""
    r = read_clock(year, month, day, hour, minute, second, tz, fold, lon=lon,
                   calendar=calendar, place=place)
    t = Time._from_utc_day(r.utc_day, r.utc_seconds, delta_t)
    return LocalTime(r.year, r.month, r.day, r.hour, r.minute, r.second, r.zone, r.offset_s,
                     r.calendar, r.lmt_lon, t)
