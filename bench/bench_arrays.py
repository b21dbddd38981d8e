"""Work over many epochs through orrim's array paths, against the vectorised NumPy paths
of the references: ten bodies' apparent places of date at 100,000 epochs (Skyfield; once
on new times, the frames of date computed within the timing on both sides, and again on
the same times, where each reuses the nutation its Time object keeps),
Mars's barycentric state at 1,000,000 epochs (jplephem's compute_and_differentiate),
charts for 100,000 records on one OpenMP thread and on two. Prints charts per second,
and the peak memory of 1e6 epochs x 10 bodies against the size of the output."""

from __future__ import annotations

import os
import subprocess
import sys

import numpy as np

from run import Case

import orrim

SKY = orrim.Sky()
LO, HI = 2415020.5, 2488069.5   # 1900 to 2100


def _epochs(n, seed=1):
    return np.sort(np.random.default_rng(seed).uniform(LO, HI, n))


def _positions_cases():
    jd = _epochs(100_000)
    t = orrim.Time.tt(jd)

    from skyfield.api import load, load_file
    from skyfield.framelib import ecliptic_frame

    ts = load.timescale(builtin=True)
    eph = load_file(SKY.kernel_path)
    earth = eph["earth"]
    names = ["sun", "moon", "mercury barycenter", "venus barycenter", "mars barycenter",
             "jupiter barycenter", "saturn barycenter", "uranus barycenter",
             "neptune barycenter", "pluto barycenter"]
    def skyfield(st):
        # Longitude and latitude of date. Daily motion is left out of the reference's
        # work; ours computes it too (the rate of each apparent longitude).
        return [earth.at(st).observe(eph[n]).apparent().frame_latlon(ecliptic_frame)
                for n in names]

    # What a user meets: one call on times made for it, so each side computes the
    # precession and nutation of every epoch within the timing.
    fresh = Case("apparent places of date, 10 bodies x 1e5 epochs, one call on new times "
                 "(frames of date included)",
                 lambda: SKY.positions(orrim.Time.tt(jd)), lambda: skyfield(ts.tt_jd(jd)),
                 "skyfield vectorised", repeat=2)
    # The same times again: Skyfield keeps the precession-nutation matrices on its Time
    # object and ours keeps the nutation on its own, so both repeats skip that work.
    st = ts.tt_jd(jd)
    again = Case("apparent places of date, 10 bodies x 1e5 epochs, again on the same times "
                 "(each keeps its frames' nutation on its Time)",
                 lambda: SKY.positions(t), lambda: skyfield(st), "skyfield vectorised",
                 repeat=2)
    return [fresh, again]


def _states_case():
    jd = _epochs(1_000_000, seed=2)
    t = orrim.Time.tdb(jd)
    from jplephem.spk import SPK

    kernel = SPK.open(SKY.kernel_path)
    seg = kernel[0, 4]

    return Case("Mars barycentric state, 1e6 epochs into an (N, 6) array",
                lambda: SKY.states("Mars", t), lambda: seg.compute_and_differentiate(jd),
                "jplephem vectorised", repeat=3)


def _charts_cases():
    n = 100_000
    jd = _epochs(n, seed=3)
    rng = np.random.default_rng(4)
    lat = rng.uniform(-60.0, 60.0, n)
    lon = rng.uniform(-180.0, 180.0, n)
    import time

    # New times for every call: a Time keeps the nutation of its epochs after its first
    # call, which would spare the repeats a third of their work.
    def rate(threads):
        t = orrim.Time.tt(jd)
        t0 = time.perf_counter()
        SKY.charts(t, lat, lon, threads=threads)
        return n / (time.perf_counter() - t0)

    def report():
        one, two = max(rate(1) for _ in range(2)), max(rate(2) for _ in range(2))
        print(f"  charts for 1e5 records: {one:,.0f}/s on one thread, {two:,.0f}/s on two "
              f"({two / one:.2f}x)")

    times = iter([orrim.Time.tt(jd) for _ in range(6)])  # one for each call below
    return [Case("charts per second, 1e5 records", report, None, repeat=1),Case("charts, 1e5 records, two threads vs one",
                 lambda: SKY.charts(next(times), lat, lon, threads=2),
                 lambda: SKY.charts(next(times), lat, lon, threads=1), "one thread",
                 repeat=2)]


MEMORY = """
import resource, numpy as np, orrim
sky = orrim.Sky()
jd = np.linspace(2415020.5, 2488069.5, 1_000_000)
t = orrim.Time.tt(jd)
t.jd_tdb
import os
with open("/proc/self/statm") as f:
    before = int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024  # resident now
import tracemalloc
tracemalloc.start()
p = sky.positions(t)
current, peak = tracemalloc.get_traced_memory()
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(p.array.nbytes, peak, (after - before) * 1024)
"""


def _memory():
    out = subprocess.run([sys.executable, "-c", MEMORY], capture_output=True, text=True,
                         check=True, env={**os.environ, "OMP_NUM_THREADS": "2"})
    size, peak, rss = map(int, out.stdout.split())
    # tracemalloc sees NumPy's allocations; the process's peak resident size over its
    # resident size before the call sees the native ones too (the nutation the Time
    # keeps, the threads' buffers).
    print(f"  positions of 1e6 epochs x 10 bodies: output {size / 1e6:.0f} MB, traced peak "
          f"{peak / 1e6:.0f} MB ({peak / size:.2f}x the output), peak resident size "
          f"{rss / 1e6:.0f} MB over the size before ({rss / size:.2f}x)")


def cases():
    return [Case("memory of 1e6 epochs x 10 bodies", _memory, None, repeat=1),*_positions_cases(), _states_case(), *_charts_cases()]
