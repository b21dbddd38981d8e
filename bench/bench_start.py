"""Opening a Sky on DE440: the time of orrim.Sky() against Skyfield's load_file of the
same kernel (which maps it through jplephem), each in one process after the tables are
loaded, and the resident memory each adds at open, after a chart, and after apparent
places of 1e5 epochs (fresh processes)."""

from __future__ import annotations

import subprocess
import sys

from run import Case

import orrim

orrim.Time.utc(2000, 1, 1).jd_tdb  # leap seconds, IERS table, nutation series loaded
orrim.Sky()

MEMORY = """
import os, numpy as np, orrim
def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 1e6
orrim.Time.utc(2000, 1, 1).jd_tdb
from orrim._native import ensure_tables
ensure_tables()
r0 = rss()
sky = orrim.Sky()
r1 = rss()
sky.chart(orrim.Time.utc(1990, 5, 5, 12), 45.0, 7.0)
r2 = rss()
p = sky.positions(orrim.Time.tt(np.linspace(2415020.5, 2488069.5, 100_000)))
r3 = rss()
print(r1 - r0, r2 - r1, r3 - r2, p.array.nbytes / 1e6)
"""


def _memory():
    out = subprocess.run([sys.executable, "-c", MEMORY], capture_output=True, text=True,
                         check=True).stdout.split()
    opened, chart, positions, output = map(float, out)
    print(f"  resident memory: Sky() adds {opened:.1f} MB, a chart {chart:.1f} MB more, "
          f"positions of 1e5 epochs over 1900-2100 {positions:.1f} MB more (of which "
          f"{output:.0f} MB the output)")


def cases():
    from skyfield.api import load_file

    path = orrim.Sky().kernel_path
    return [Case("orrim.Sky() on DE440", lambda: orrim.Sky(), lambda: load_file(path),
                 "skyfield load_file", repeat=20),
            Case("resident memory of Sky()", _memory, None, repeat=1)]
