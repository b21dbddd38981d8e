"""Time lords of a natal chart: annual and monthly profections with the lord of the year,
and the firdaria with their sub-periods.

Conventions (also in docs/astro.md):

- Profections (Vettius Valens, Anthology IV.11; Ptolemy, Tetrabiblos IV.10): the year
  that begins at completed age n profects the Ascendant's sign by n signs (whole signs:
  age 0 the rising sign, the 1st house; age 12 again the 1st); the lord of the year is
  that sign's traditional domicile ruler (Aries, Scorpio Mars; Taurus, Libra Venus;
  Gemini, Virgo Mercury; Cancer the Moon; Leo the Sun; Sagittarius, Pisces Jupiter;
  Capricorn, Aquarius Saturn). Monthly profections advance one further sign for each
  twelfth of the profection year. A year runs from one birthday (the solar anniversary
  taken as birth plus n tropical years of 365.24219 days) to the next.
- Firdaria (Abu Ma'shar, The Abbreviation of the Introduction to Astrology, VIII; as in
  Bonatti, Liber astronomiae VI): a day birth (the Sun above the horizon) runs Sun 10
  years, Venus 8, Mercury 13, Moon 9, Saturn 11, Jupiter 12, Mars 7, North Node 3,
  South Node 2; a night birth Moon 9, Saturn 11, Jupiter 12, Mars 7, Sun 10, Venus 8,
  Mercury 13, North Node 3, South Node 2 (75 years, then again). Each planetary period
  is divided into seven equal sub-periods ruled in the Chaldean order (Saturn, Jupiter,
  Mars, Sun, Venus, Mercury, Moon) starting from the period's own lord; the nodes' periods
  are not divided. Years are Julian years of 365.25 days.
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import TYPE_CHECKING

from ._natal_checks import require_chart, require_instant
if TYPE_CHECKING:
    from .chart import Chart
    from .time import Time

TROPICAL_YEAR_DAYS = 365.24219
JULIAN_YEAR_DAYS = 365.25
SIGNS = ("Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo", "Libra", "Scorpio",
         "Sagittarius", "Capricorn", "Aquarius", "Pisces")
DOMICILE_RULERS = ("Mars", "Venus", "Mercury", "Moon", "Sun", "Mercury", "Venus", "Mars",
                   "Jupiter", "Saturn", "Saturn", "Jupiter")
CHALDEAN_ORDER = ("Saturn", "Jupiter", "Mars", "Sun", "Venus", "Mercury", "Moon")
DAY_FIRDARIA = (("Sun", 10), ("Venus", 8), ("Mercury", 13), ("Moon", 9), ("Saturn", 11),
                ("Jupiter", 12), ("Mars", 7), ("North Node", 3), ("South Node", 2))
NIGHT_FIRDARIA = (("Moon", 9), ("Saturn", 11), ("Jupiter", 12), ("Mars", 7), ("Sun", 10),
                  ("Venus", 8), ("Mercury", 13), ("North Node", 3), ("South Node", 2))


def _time(jd_tt: float) -> Time:
    from .time import Time

    return Time.tt(jd_tt)


@dataclass(frozen=True)
class Profection:
    """One profection period: the ``age`` it starts at (years; for a month the year's
    age), ``month`` (None for the year, 1..12), the ``house`` counted from the
    Ascendant's sign, the ``sign`` and its ``lord``, from ``start_jd_tt`` to
    ``end_jd_tt``."""

    age: int
    month: int | None
    house: int
    sign: str
    lord: str
    start_jd_tt: float
    end_jd_tt: float

    @property
    def start(self) -> Time:
        return _time(self.start_jd_tt)

    @property
    def end(self) -> Time:
        return _time(self.end_jd_tt)


def _check_ages(first: int, last: int) -> tuple[int, int]:
    ok = all(isinstance(a, int) and not isinstance(a, bool) for a in (first, last))
    if not ok or not 0 <= first <= last:
        raise ValueError(f"ages must be ints with 0 <= first <= last, got ({first!r}, "
                         f"{last!r})")
    return first, last


def profections(natal: Chart, first: int = 0, last: int = 90,
                monthly: bool = False) -> list[Profection]:
    """The annual profections of completed ages ``first``..``last`` (with ``monthly``
    also the twelve months of each year, after their year)."""
    require_chart(natal, "natal")
    first, last = _check_ages(first, last)
    rising = int(natal.asc // 30.0) % 12
    birth = float(natal.time.jd_tt)
    out = []
    for age in range(first, last + 1):
        start = birth + age * TROPICAL_YEAR_DAYS
        k = (rising + age) % 12
        out.append(Profection(age, None, age % 12 + 1, SIGNS[k], DOMICILE_RULERS[k], start,
                              start + TROPICAL_YEAR_DAYS))
        if monthly:
            for m in range(12):
                km = (k + m) % 12
                s = start + m * TROPICAL_YEAR_DAYS / 12.0
                out.append(Profection(age, m + 1, (age + m) % 12 + 1, SIGNS[km],
                                      DOMICILE_RULERS[km], s, s + TROPICAL_YEAR_DAYS / 12.0))
    return out


def profection_at(natal: Chart, t: Time) -> tuple[Profection, Profection]:
    """The profection year and month in force at ``t`` (at or after birth)."""
    require_chart(natal, "natal")
    require_instant(t, "t")
    days = float(t.jd_tt) - float(natal.time.jd_tt)
    if not days >= 0.0:
        raise ValueError("t must not be before the birth")
    age = int(days // TROPICAL_YEAR_DAYS)
    year, *months = profections(natal, age, age, monthly=True)
    month = min(11, int((days - age * TROPICAL_YEAR_DAYS) // (TROPICAL_YEAR_DAYS / 12.0)))
    return year, months[month]


@dataclass(frozen=True)
class Firdar:
    """A firdaria period of ``lord`` (or a sub-period, with its ``major`` lord), from age
    ``age_start`` to ``age_end`` (Julian years) and ``start_jd_tt`` to ``end_jd_tt``;
    ``sub_periods`` for a major planetary period."""

    lord: str
    major: str | None
    age_start: float
    age_end: float
    start_jd_tt: float
    end_jd_tt: float
    sub_periods: tuple[Firdar, ...] = ()

    @property
    def start(self) -> Time:
        return _time(self.start_jd_tt)

    @property
    def end(self) -> Time:
        return _time(self.end_jd_tt)


def is_day_birth(natal: Chart) -> bool:
    """Whether the Sun is above the horizon at birth (its hour angle within its diurnal
    semi-arc)."""
    require_chart(natal, "natal")
    from .speculum import speculum

    return speculum(natal, ["Sun"])[0].upper


def firdaria(natal: Chart, cycles: int = 1) -> list[Firdar]:
    """The firdaria of a natal chart: ``cycles`` rounds of the 75-year sequence of its
    sect, each planetary period with its seven sub-periods."""
    require_chart(natal, "natal")
    if isinstance(cycles, bool) or not isinstance(cycles, int) or cycles < 1:
        raise ValueError(f"cycles must be a positive int, got {cycles!r}")
    sequence = DAY_FIRDARIA if is_day_birth(natal) else NIGHT_FIRDARIA
    birth = float(natal.time.jd_tt)
    out = []
    age = 0.0
    for _ in range(cycles):
        for lord, years in sequence:
            subs: list[Firdar] = []
            if lord in CHALDEAN_ORDER:
                k = CHALDEAN_ORDER.index(lord)
                part = years / 7.0
                for i in range(7):
                    a0 = age + i * part
                    a1 = age + years if i == 6 else age + (i + 1) * part
                    subs.append(Firdar(CHALDEAN_ORDER[(k + i) % 7], lord, a0, a1,
                                       birth + a0 * JULIAN_YEAR_DAYS,
                                       birth + a1 * JULIAN_YEAR_DAYS))
            out.append(Firdar(lord, None, age, age + years, birth + age * JULIAN_YEAR_DAYS,
                              birth + (age + years) * JULIAN_YEAR_DAYS, tuple(subs)))
            age += years
    return out


def firdar_at(natal: Chart, t: Time) -> tuple[Firdar, Firdar | None]:
    """The firdaria period and sub-period (None in a node's period) in force at ``t``."""
    require_chart(natal, "natal")
    require_instant(t, "t")
    days = float(t.jd_tt) - float(natal.time.jd_tt)
    if not days >= 0.0:
        raise ValueError("t must not be before the birth")
    cycles = int(days // (75 * JULIAN_YEAR_DAYS)) + 1
    jd = float(t.jd_tt)
    for period in firdaria(natal, cycles):
        if period.start_jd_tt <= jd < period.end_jd_tt:
            sub = next((s for s in period.sub_periods if s.start_jd_tt <= jd < s.end_jd_tt),
                       None)
            return period, sub
    raise AssertionError("unreachable: the cycles cover t")  # pragma: no cover


# Zodiacal releasing: the years of each sign (those of its ruler's minor period), Aries
# to Pisces (Vettius Valens, Anthology IV.4).
RELEASING_YEARS = (15, 8, 20, 25, 19, 20, 8, 15, 12, 27, 30, 12)
LOTS = ("fortune", "spirit")


@dataclass(frozen=True)
class ReleasingPeriod:
    """A period of zodiacal releasing at ``level`` (1 years, 2 months, 3 a further
    twelfth): its ``sign`` and ``lord``, ``start_jd_tt`` to ``end_jd_tt``, whether it
    follows a loosing of the bond, whether its sign is angular from the lot (the lot's
    sign or the 4th, 7th or 10th from it), and its ``sub_periods`` one level deeper."""

    level: int
    sign: str
    lord: str
    start_jd_tt: float
    end_jd_tt: float
    loosing_of_the_bond: bool
    angular: bool
    sub_periods: tuple[ReleasingPeriod, ...] = ()

    @property
    def start(self) -> Time:
        return _time(self.start_jd_tt)

    @property
    def end(self) -> Time:
        return _time(self.end_jd_tt)


def _releasing_level(level: int, first: int, start: float, end: float, lot_sign: int,
                     year_days: float, levels: int, lob_first: bool) -> list[ReleasingPeriod]:
    """The periods of ``level`` from sign ``first`` between ``start`` and ``end`` (TT):
    in the order of the signs; after twelve, the loosing of the bond to the sign opposite
    the first, then on in order (and again after each further twelve)."""
    out = []
    t = start
    sign = first
    count = 0
    lob = lob_first
    unit = year_days / 12.0 ** (level - 1)
    while t < end:
        length = RELEASING_YEARS[sign] * unit
        stop = min(end, t + length)
        subs: tuple[ReleasingPeriod, ...] = ()
        if level < levels:
            subs = tuple(_releasing_level(level + 1, sign, t, stop, lot_sign, year_days,
                                          levels, False))
        out.append(ReleasingPeriod(level, SIGNS[sign], DOMICILE_RULERS[sign], t, stop, lob,
                                   (sign - lot_sign) % 3 == 0, subs))
        t = stop
        count += 1
        lob = False
        if count % 12 == 0:
            sign = (sign + 7) % 12   # the sign opposite the one the cycle would return to
            lob = True
        else:
            sign = (sign + 1) % 12
    return out


def zodiacal_releasing(natal: Chart, lot: str = "fortune", levels: int = 2,
                       years: float = 100.0,
                       year_days: float = TROPICAL_YEAR_DAYS) -> list[ReleasingPeriod]:
    """Zodiacal releasing from the lot of Fortune or Spirit (by day Asc + Moon - Sun and
    Asc + Sun - Moon, reversed by night): the level-1 periods from the lot's sign for
    ``years`` of life, each sign for its years, with ``levels`` (1 to 3) levels of
    sub-periods (a sign's years as twelfths, then a further twelfth) starting from their
    parent's sign, the loosing of the bond after twelve sub-periods to the sign opposite
    the parent's (Valens, Anthology IV.4; C. Brennan, Hellenistic Astrology, 2017,
    ch. 18). ``year_days``: the tropical year by default; Valens's 360-day year as 360."""
    require_chart(natal, "natal")
    from .speculum import _chart_points

    if lot not in LOTS:
        raise ValueError(f"lot must be one of {', '.join(LOTS)} (got {lot!r})")
    if isinstance(levels, bool) or not isinstance(levels, int) or not 1 <= levels <= 3:
        raise ValueError(f"levels must be 1, 2 or 3, got {levels!r}")
    if not (isinstance(years, (int, float)) and 0 < years < 1000):
        raise ValueError(f"years must be a positive number below 1000, got {years!r}")
    if not (isinstance(year_days, (int, float)) and 300 <= year_days <= 400):
        raise ValueError(f"year_days must be a year's length in days (300 to 400), got "
                         f"{year_days!r}")
    lon = _chart_points(natal)["Fortune" if lot == "fortune" else "Spirit"][0]
    sign = int(lon // 30.0) % 12
    birth = float(natal.time.jd_tt)
    return _releasing_level(1, sign, birth, birth + years * year_days, sign,
                            float(year_days), levels, False)
