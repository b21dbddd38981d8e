"""A chart from a civil time, the way users meet it: the local time of a birth in an IANA
zone turned into the time scales, the ten bodies with daily motion, Placidus cusps and
angles. Against pyswisseph (calc_ut with speed for the ten bodies plus houses_ex, after
its own civil-time conversion) and against kerykeion's subject (its DE440 engine and time
zone handling). Also the time from a fresh `import orrim` to the first chart, in a child
process."""

from __future__ import annotations

import pathlib
import random
import subprocess
import sys

from run import Case

import orrim

SITE = (41.9, 12.5)
SWISSEPH_FILES = pathlib.Path(sys.prefix) / "share" / "swisseph"
WHEN = (1965, 3, 10, 14, 30)
ZONE = "Europe/Rome"
# Every chart of a run is of a different birth time (1900-2020, to the minute): both
# libraries keep the last instant's results, and a loop over one instant would time
# their caches instead of their work.
_rng = random.Random(11)
BIRTHS = [(_rng.randrange(1900, 2021), _rng.randrange(1, 13), _rng.randrange(1, 29),
           _rng.randrange(0, 24), _rng.randrange(0, 60)) for _ in range(500)]


def _ours():
    sky = orrim.Sky()

    def call():
        for when in BIRTHS:
            t = orrim.Time.civil(*when, tz=ZONE)
            sky.chart(t, lat=SITE[0], lon=SITE[1], houses="P")

    return call


def _swisseph(files: bool = False):
    """pyswisseph on its Moshier series, or (files) on its own ephemeris files, what
    astrologers install (.venv/share/swisseph)."""
    import swisseph as swe
    from zoneinfo import ZoneInfo
    import datetime as dt

    bodies = [swe.SUN, swe.MOON, swe.MERCURY, swe.VENUS, swe.MARS, swe.JUPITER, swe.SATURN,
              swe.URANUS, swe.NEPTUNE, swe.PLUTO]
    flags = swe.FLG_MOSEPH | swe.FLG_SPEED
    if files:
        swe.set_ephe_path(str(SWISSEPH_FILES))
        flags = swe.FLG_SWIEPH | swe.FLG_SPEED
        # The files must answer: a missing file makes pyswisseph fall back to Moshier.
        if swe.calc_ut(2440000.5, swe.MOON, flags)[1] & swe.FLG_SWIEPH == 0:
            raise RuntimeError(f"pyswisseph's ephemeris files are not in {SWISSEPH_FILES}")
    zone = ZoneInfo(ZONE)

    def call():
        for when in BIRTHS:
            local = dt.datetime(*when, tzinfo=zone)
            off = local.utcoffset().total_seconds() / 3600.0
            y, m, d, h, mi, s = swe.utc_time_zone(*when, 0.0, off)
            _, jd_ut = swe.utc_to_jd(y, m, d, h, mi, s, swe.GREG_CAL)
            [swe.calc_ut(jd_ut, b, flags)[0] for b in bodies]
            swe.houses_ex(jd_ut, SITE[0], SITE[1], b"P")

    return call


def _kerykeion():
    from kerykeion import AstrologicalSubjectFactory

    def call():
        for when in BIRTHS[:20]:
            AstrologicalSubjectFactory.from_birth_data(
                "bench", *when, lng=SITE[1], lat=SITE[0], tz_str=ZONE, online=False)

    return call


def _ours_first_20():
    sky = orrim.Sky()

    def call():
        for when in BIRTHS[:20]:
            sky.chart(orrim.Time.civil(*when, tz=ZONE), lat=SITE[0], lon=SITE[1], houses="P")

    return call


FIRST_CHART = """
import time
t0 = time.perf_counter()
import orrim
sky = orrim.Sky()
c = sky.chart(orrim.Time.civil(1965, 3, 10, 14, 30, tz="Europe/Rome"), lat=41.9, lon=12.5)
print(time.perf_counter() - t0)
"""


def _first_chart_seconds() -> float:
    out = subprocess.run([sys.executable, "-c", FIRST_CHART], capture_output=True, text=True,
                         check=True)
    return float(out.stdout.strip())


def cases():
    ours = _ours()
    first = _first_chart_seconds()
    print(f"  import orrim to the first chart: {first * 1e3:.0f} ms (fresh process)")
    return [
        Case("500 charts from civil times (10 bodies + speed, Placidus)", ours, _swisseph(),
             "pyswisseph (Moshier, calc_ut + houses_ex)", repeat=7),
        Case("500 charts from civil times (10 bodies + speed, Placidus) vs files", ours,
             _swisseph(files=True), "pyswisseph (its ephemeris files, calc_ut + houses_ex)",
             repeat=7),
        Case("20 charts from civil times vs kerykeion subjects", _ours_first_20(),
             _kerykeion(), "kerykeion", repeat=3),
        *full_cases(),
    ]


def _ours_full():
    sky = orrim.Sky()

    def call():
        for when in BIRTHS[:20]:
            chart = sky.chart(orrim.Time.civil(*when, tz=ZONE), lat=SITE[0], lon=SITE[1],
                              houses="P", stars=1.0)
            chart.aspects()

    return call


def _kerykeion_full():
    from kerykeion import AspectsFactory, AstrologicalSubjectFactory

    def call():
        for when in BIRTHS[:20]:
            subject = AstrologicalSubjectFactory.from_birth_data(
                "bench", *when, lng=SITE[1], lat=SITE[0], tz_str=ZONE, online=False)
            AspectsFactory.single_chart_aspects(subject)

    return call


def full_cases():
    return [Case("20 full charts (14 points, aspects, star conjunctions) vs kerykeion "
                 "subjects with aspects", _ours_full(), _kerykeion_full(), "kerykeion",
                 repeat=3)]
