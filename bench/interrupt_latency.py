"""Latency of Ctrl-C in the native array calls: each call runs in a child process on a
few million records, SIGINT is sent while it runs, and the time from the signal to the
child's KeyboardInterrupt handler is printed (goal: under 0.2 s), for one thread and
for OpenMP's default team.

Usage: python bench/interrupt_latency.py [repeats]
"""

from __future__ import annotations

import signal
import subprocess
import sys
import time

CHILD = r"""
import sys, time, numpy as np, orrim
sky = orrim.Sky()
threads = int(sys.argv[2])
n = 2_000_000
jd = np.linspace(2451545.0, 2461545.0, n)
moon, earth = sky._evaluator(301), sky._evaluator(399)
calls = {
    "positions_array": lambda: sky._engine.positions_array(jd, jd, threads, None),
    "charts_array": lambda: sky._engine.charts_array(jd, jd, jd, np.full(n, 45.0),
                                                    np.full(n, 10.0), "P", threads, "raise", None),
    "_states_array": lambda: sky._native._states_array(moon, np.tile(jd, 4), threads),
    "_NutationRows": lambda: sky._native._NutationRows(np.tile(jd, 4), threads),
    "_lunar_points": lambda: sky._native._lunar_points(moon, earth, jd, jd, 0.01, threads),
}
call = calls[sys.argv[1]]
print("ready", flush=True)
try:
    call()
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted %.6f" % time.time(), flush=True)
"""
ENTRIES = ("positions_array", "charts_array", "_states_array", "_NutationRows", "_lunar_points")


def latency(entry: str, threads: int, delay: float = 0.5) -> float | None:
    """Seconds from SIGINT to KeyboardInterrupt, or None when the call ended first."""
    proc = subprocess.Popen([sys.executable, "-c", CHILD, entry, str(threads)],
                            stdout=subprocess.PIPE, text=True)
    assert proc.stdout is not None
    try:
        assert proc.stdout.readline().strip() == "ready"
        time.sleep(delay)
        sent = time.time()
        proc.send_signal(signal.SIGINT)
        out = proc.stdout.readline().split()
        return float(out[1]) - sent if out and out[0] == "interrupted" else None
    finally:
        proc.kill()
        proc.wait()


def main() -> None:
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    for entry in ENTRIES:
        for threads in (1, 0):
            got = [latency(entry, threads) for _ in range(repeats)]
            done = [g for g in got if g is not None]
            worst = f"{max(done) * 1000:.1f} ms" if done else "n/a"
            print(f"{entry} threads={threads}: worst {worst} over {len(done)} interrupted runs"
                  + (f" ({len(got) - len(done)} finished first)" if len(done) < len(got) else ""))


if __name__ == "__main__":
    main()
