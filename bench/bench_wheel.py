"""The chart wheel: Chart.to_svg of a natal chart with its major aspects and the aspect
grid (the default), against kerykeion's ChartDrawer drawing the SVG of the same birth
from its chart data (its own aspects and grid); and our bi-wheel alone. Twenty births,
each drawn once a call; the charts are computed before the timing."""

from __future__ import annotations

import random

from run import Case

import orrim

SITE = (41.9, 12.5)
ZONE = "Europe/Rome"
_rng = random.Random(5)
BIRTHS = [(_rng.randrange(1900, 2021), _rng.randrange(1, 13), _rng.randrange(1, 29),
           _rng.randrange(0, 24), _rng.randrange(0, 60)) for _ in range(20)]


def _charts():
    sky = orrim.Sky()
    return [sky.chart(orrim.Time.civil(*when, tz=ZONE), lat=SITE[0], lon=SITE[1])
            for when in BIRTHS]


def _ours():
    charts = _charts()

    def call():
        for c in charts:
            c.to_svg()

    return call


def _biwheel():
    charts = _charts()

    def call():
        for k, c in enumerate(charts):
            c.to_svg(outer=charts[k - 1])

    return call


def _kerykeion():
    from kerykeion import AstrologicalSubjectFactory, ChartDataFactory, ChartDrawer

    data = [ChartDataFactory.create_natal_chart_data(
        AstrologicalSubjectFactory.from_birth_data("bench", *when, lng=SITE[1], lat=SITE[0],
                                                   tz_str=ZONE, online=False))
            for when in BIRTHS]

    def call():
        for d in data:
            ChartDrawer(d).generate_svg_string()

    return call


def cases():
    return [Case("20 chart wheels (to_svg, major aspects and grid) vs kerykeion ChartDrawer",
                 _ours(), _kerykeion(), "kerykeion", repeat=3),
            Case("20 bi-wheels (to_svg with outer=)", _biwheel(), None, repeat=3)]
