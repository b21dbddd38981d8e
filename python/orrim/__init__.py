"""Orrim: the sky of any date, for astronomers and astrologers.

    >>> import orrim
    >>> sky = orrim.Sky()
    >>> t = orrim.Time.civil(1965, 3, 10, 14, 30, tz="Europe/Rome")
    >>> chart = sky.chart(t, lat=41.9, lon=12.5, houses="P")
"""

from . import birth, calendars, places
from .chart import Chart, Point
from .site import Site
from .sky import Sky
from .time import Time

__all__ = ["Chart", "Point", "Site", "Sky", "Time", "birth", "calendars", "places"]
