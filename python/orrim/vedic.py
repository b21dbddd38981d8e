"""The Moon's lunar mansion (nakshatra) and its quarter (pada), and the Vimshottari
dasha periods from a birth, on the sidereal zodiac of a chart.

Nakshatras: 27 equal mansions of 13 20' from 0 sidereal Aries (Ashwini first), each of
four padas of 3 20' (B. V. Raman, Hindu Predictive Astrology, 1938; K. S. Charak,
Elements of Vedic Astrology). Vimshottari dasha (Brihat Parashara Hora Shastra, ch. 46):
the lords Ketu 7, Venus 20, Sun 6, Moon 10, Mars 7, Rahu 18, Jupiter 16, Saturn 19,
Mercury 17 years (120 in all) follow the mansions' lords from the Moon's mansion at
birth; the first period is the part of it the Moon has still to cross. Sub-periods
(antardashas) divide each period in the same proportions from its own lord. Years are
Julian years of 365.25 days (other schools use 360 days or the sidereal year: pass
``year_days``).

The chart must be sidereal (sky.chart(..., zodiac="lahiri") or any orrim.astro
ayanamsa); a tropical chart's longitudes are taken less ``ayanamsa`` (default lahiri,
the true value of the instant), as kerykeion does for its tropical charts.
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

from .chart import Chart, as_chart

if TYPE_CHECKING:
    from .ephemeris import Ephemeris as Sky
    from .time import Time

__all__ = ["DASHA_LORDS", "DASHA_YEARS", "NAKSHATRAS", "Dasha", "Nakshatra", "nakshatra",
           "vimshottari"]

NAKSHATRAS: tuple[str, ...] = (
    "Ashwini", "Bharani", "Krittika", "Rohini", "Mrigashira", "Ardra", "Punarvasu",
    "Pushya", "Ashlesha", "Magha", "Purva Phalguni", "Uttara Phalguni", "Hasta", "Chitra",
    "Swati", "Vishakha", "Anuradha", "Jyeshtha", "Mula", "Purva Ashadha", "Uttara Ashadha",
    "Shravana", "Dhanishtha", "Shatabhisha", "Purva Bhadrapada", "Uttara Bhadrapada", "Revati")
DASHA_LORDS: tuple[str, ...] = ("Ketu", "Venus", "Sun", "Moon", "Mars", "Rahu", "Jupiter",
                                "Saturn", "Mercury")
DASHA_YEARS: dict[str, int] = {"Ketu": 7, "Venus": 20, "Sun": 6, "Moon": 10, "Mars": 7,
                               "Rahu": 18, "Jupiter": 16, "Saturn": 19, "Mercury": 17}
SPAN = 360.0 / 27.0


@dataclass(frozen=True, slots=True)
class Nakshatra:
    """A sidereal longitude's mansion: ``name``, ``number`` 1-27, ``pada`` 1-4, its
    dasha ``lord`` and ``fraction`` of the mansion already crossed."""

    name: str
    number: int
    pada: int
    lord: str
    fraction: float


def _sidereal_moon(sky: Sky | None, chart: Chart, ayanamsa: str) -> float:
    moon = chart.points["Moon"].lon
    if chart.extras.get("zodiac", "tropical") != "tropical" and "ayanamsa" in chart.extras:
        return moon
    if sky is None:
        raise ValueError("a tropical chart needs the sky for its ayanamsa: pass sky")
    from . import astro

    return (moon - float(astro.ayanamsa(chart.time, ayanamsa, true=True, sky=sky))) % 360.0


def nakshatra(lon: float) -> Nakshatra:
    """The mansion and pada of a sidereal longitude (degrees)."""
    pos = lon % 360.0
    quarter = min(int(pos * 108.0 / 360.0), 107)
    index = quarter // 4
    return Nakshatra(NAKSHATRAS[index], index + 1, quarter % 4 + 1, DASHA_LORDS[index % 9],
                     (pos - index * SPAN) / SPAN)


@dataclass(frozen=True, slots=True)
class Dasha:
    """A dasha period: its ``lord``, ``start`` and ``end`` (Time) and its sub-periods
    (``level`` 1 the mahadasha, 2 the antardasha)."""

    lord: str
    start: Time
    end: Time
    level: int
    sub: tuple[Dasha, ...]


def vimshottari(chart: Chart, sky: Sky | None = None, *, ayanamsa: str = "lahiri",
                year_days: float = 365.25, levels: int = 2) -> list[Dasha]:
    """The nine mahadashas from the birth (the first partial), each with its nine
    antardashas when levels is 2."""
    chart = as_chart(chart, "chart")
    if levels not in (1, 2):
        raise ValueError(f"levels must be 1 or 2, not {levels!r}")
    if not year_days > 0.0:
        raise ValueError(f"year_days must be positive, not {year_days!r}")
    n = nakshatra(_sidereal_moon(sky, chart, ayanamsa))
    first = DASHA_LORDS.index(n.lord)
    # The mahadasha running at birth began when the Moon entered the mansion.
    start = -n.fraction * DASHA_YEARS[n.lord] * year_days
    out: list[Dasha] = []
    t0 = chart.time
    for k in range(9):
        lord = DASHA_LORDS[(first + k) % 9]
        length = DASHA_YEARS[lord] * year_days
        subs: list[Dasha] = []
        if levels == 2:
            s = start
            for j in range(9):
                sl = DASHA_LORDS[(first + k + j) % 9]
                sub_len = length * DASHA_YEARS[sl] / 120.0
                subs.append(Dasha(sl, _shift(t0, max(s, 0.0) if k == 0 else s),
                                  _shift(t0, s + sub_len), 2, ()))
                s += sub_len
            if k == 0:
                subs = [d for d in subs if d.end.jd_tt > t0.jd_tt]
        out.append(Dasha(lord, _shift(t0, max(start, 0.0)), _shift(t0, start + length), 1,
                         tuple(subs)))
        start += length
    return out


def _shift(t: Time, days: float) -> Any:
    from .time import Time

    return Time.tt(float(t.jd_tt) + days)
