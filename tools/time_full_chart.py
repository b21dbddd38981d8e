"""Cost of one "full chart" and of its parts: sky.chart(t, lat, lon, houses="P", stars=1.0)
followed by chart.aspects(), over many different instants (a run over one instant would
time the caches). Prints the best of several runs per part, in microseconds per chart.

    PYTHONPATH=build/dev:python python tools/time_full_chart.py [charts] [runs]
"""

from __future__ import annotations

import random
import sys
import time
from collections.abc import Callable

import orrim
from orrim import stars

SITE = (41.9, 12.5)


def best_per_chart(fn: Callable[[], object], count: int, runs: int) -> float:
    fn()
    best = float("inf")
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return best / count * 1e6


def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    sky = orrim.Sky()
    rng = random.Random(5)
    times = [orrim.Time.civil(rng.randrange(1900, 2021), rng.randrange(1, 13),
                              rng.randrange(1, 29), rng.randrange(0, 24), rng.randrange(0, 60),
                              tz="Europe/Rome") for _ in range(count)]
    lat, lon = SITE
    charts = [sky.chart(t, lat, lon, houses="P") for t in times]

    def chart() -> None:
        for t in times:
            sky.chart(t, lat, lon, houses="P")

    def chart_with_stars() -> None:
        for t in times:
            sky.chart(t, lat, lon, houses="P", stars=1.0)

    def conjunctions() -> None:
        for c, t in zip(charts, times):
            stars.star_conjunctions(sky, c.points, t, 1.0)

    def aspects() -> None:
        for c in charts:
            c.aspects()

    def full() -> None:
        for t in times:
            sky.chart(t, lat, lon, houses="P", stars=1.0).aspects()

    for name, fn in [("chart", chart), ("chart with stars=1.0", chart_with_stars),
                     ("star_conjunctions", conjunctions), ("chart.aspects()", aspects),
                     ("full chart", full)]:
        print(f"{name:22s} {best_per_chart(fn, count, runs):8.1f} us")


if __name__ == "__main__":
    main()
