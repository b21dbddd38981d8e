"""One timeline of a natal chart over a span of time: transits, solar returns, primary
directions, profections, firdaria and zodiacal releasing, sorted by date (each entry with the record of the
technique that made it)."""

from __future__ import annotations

from dataclasses import dataclass
from typing import TYPE_CHECKING

from . import directions, returns, timelords

from ._natal_checks import require_chart, require_instant
if TYPE_CHECKING:
    from collections.abc import Sequence

    from .chart import Chart
    from .ephemeris import Ephemeris
    from .time import Time

KINDS = ("transit", "solar return", "primary direction", "profection", "firdaria",
         "zodiacal releasing")
_SLOW_BODIES = ("Jupiter", "Saturn", "Uranus", "Neptune", "Pluto")


@dataclass(frozen=True)
class TimelineEntry:
    """An event of the timeline: its TT Julian date, its ``kind`` (one of KINDS), a line
    of ``text``, and the technique's own record in ``detail`` (a returns.Transit, the
    return's Time, a directions.Direction, a timelords.Profection, Firdar or ReleasingPeriod)."""

    jd_tt: float
    kind: str
    text: str
    detail: object

    @property
    def time(self) -> Time:
        from .time import Time

        return Time.tt(self.jd_tt)


def timeline(sky: Ephemeris, natal: Chart, t0: Time, t1: Time,
             kinds: Sequence[str] = KINDS, transit_bodies: Sequence[str] = _SLOW_BODIES,
             method: str = "placidus", key: str | float = "naibod") -> list[TimelineEntry]:
    """The events of ``kinds`` in [t0, t1) for ``natal``, sorted by date: transits of
    ``transit_bodies`` to the natal points (major aspects), solar returns, primary
    directions perfecting by ``method`` and ``key`` (direct and converse, the default
    promissors and significators), the starts of profection years and months, of
    firdaria periods and sub-periods, and of the periods of zodiacal releasing from
    Fortune (levels 1 and 2)."""
    require_chart(natal, "natal")
    require_instant(t0, "t0")
    require_instant(t1, "t1")
    from .time import Time

    for k in kinds:
        if k not in KINDS:
            raise ValueError(f"unknown timeline kind {k!r}; choose among {', '.join(KINDS)}")
    a, b = float(t0.jd_tt), float(t1.jd_tt)
    if not b > a:
        raise ValueError("t1 must be after t0")
    birth = float(natal.time.jd_tt)
    out: list[TimelineEntry] = []
    if "transit" in kinds:
        for tr in returns.transits(sky, natal, t0, t1, bodies=transit_bodies):
            jd = float(tr.time.jd_tt)
            if a <= jd < b:
                out.append(TimelineEntry(jd, "transit", f"{tr.body} {tr.aspect} natal "
                                         f"{tr.natal}", tr))
    if "solar return" in kinds:
        year = directions.TROPICAL_YEAR_DAYS
        first = max(1, int((a - birth) // year))
        last = int((b - birth) // year) + 1
        for n in range(first, last + 1):
            ret = returns.solar_return(sky, natal, Time.tt(birth + n * year))
            jd = float(ret.jd_tt)
            if a <= jd < b:
                out.append(TimelineEntry(jd, "solar return", f"solar return {n}", ret))
    age0 = max(0.0, (a - birth) / directions.TROPICAL_YEAR_DAYS)
    age1 = (b - birth) / directions.TROPICAL_YEAR_DAYS
    if "primary direction" in kinds and age1 > age0:
        for d in directions.primary_directions(sky, natal, method, key, ages=(age0, age1)):
            if a <= d.jd_tt < b:
                side = "converse" if d.converse else "direct"
                out.append(TimelineEntry(d.jd_tt, "primary direction",
                                         f"{d.promissor} {d.aspect} -> {d.significator} "
                                         f"({side}, arc {d.arc:.3f})", d))
    if age1 > 0:
        first_age, last_age = int(age0), int(age1)
        if "profection" in kinds:
            for p in timelords.profections(natal, first_age, last_age, monthly=True):
                if a <= p.start_jd_tt < b:
                    what = "year" if p.month is None else f"month {p.month}"
                    out.append(TimelineEntry(p.start_jd_tt, "profection",
                                             f"profection {what}: {p.sign}, lord {p.lord}", p))
        if "firdaria" in kinds:
            cycles = int(age1 // 75) + 1
            for period in timelords.firdaria(natal, cycles):
                for f in (period, *period.sub_periods):
                    if a <= f.start_jd_tt < b:
                        text = (f"firdaria of {f.lord}" if f.major is None
                                else f"firdaria sub-period of {f.lord} in {f.major}")
                        out.append(TimelineEntry(f.start_jd_tt, "firdaria", text, f))
    if "zodiacal releasing" in kinds and age1 > 0:
        for released in timelords.zodiacal_releasing(natal, "fortune", 2, years=age1 + 1.0):
            for r in (released, *released.sub_periods):
                if a <= r.start_jd_tt < b:
                    bond = ", loosing of the bond" if r.loosing_of_the_bond else ""
                    out.append(TimelineEntry(r.start_jd_tt, "zodiacal releasing",
                                             f"releasing from Fortune L{r.level}: {r.sign}, "
                                             f"lord {r.lord}{bond}", r))
    out.sort(key=lambda e: e.jd_tt)
    return out
