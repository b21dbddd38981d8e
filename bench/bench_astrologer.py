"""The astrologer's complete chart: the points with their houses and declinations, the
seven Hermetic lots, the midpoints of every pair, the aspects and the aspect patterns,
against kerykeion's subject with its aspects (its Arabic parts among the points,
AspectsFactory for the aspects) on the same ten births."""

from __future__ import annotations

import logging

from run import Case

import orrim
from orrim import relations

logging.getLogger("kerykeion").setLevel(logging.ERROR)

SITE = (41.9028, 12.4964)
ZONE = "Europe/Rome"
BIRTHS = [(1950 + 7 * k, 1 + k % 12, 1 + (3 * k) % 28, (5 * k) % 24, (11 * k) % 60)
          for k in range(10)]


def _ours():
    sky = orrim.Sky()

    def call():
        for when in BIRTHS:
            chart = sky.chart(orrim.Time.civil(*when, tz=ZONE), *SITE)
            relations.lots(chart)
            relations.midpoints(chart)
            chart.aspects()
            relations.patterns(chart)

    return call


def _kerykeion():
    from kerykeion import AspectsFactory, AstrologicalSubjectFactory
    from kerykeion.midpoints import MidpointFactory

    def call():
        for when in BIRTHS:
            subject = AstrologicalSubjectFactory.from_birth_data(
                "bench", *when, lng=SITE[1], lat=SITE[0], tz_str=ZONE, online=False,
                active_points=[*relations.PLANETS, "Ascendant", "Medium_Coeli",
                               "Mean_North_Lunar_Node", "True_North_Lunar_Node",
                               "Mean_Lilith", "Pars_Fortunae", "Pars_Spiritus",
                               "Pars_Amoris", "Pars_Fidei"])
            AspectsFactory.single_chart_aspects(subject)
            MidpointFactory.compute(subject, compute_aspects=False)

    return call


def cases() -> list[Case]:
    return [Case("10 complete charts (houses of points, lots, midpoints, aspects, patterns) "
                 "vs kerykeion subjects with aspects", _ours(), _kerykeion(), "kerykeion",
                 repeat=3)]
