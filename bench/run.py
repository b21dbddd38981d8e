"""Runs every benchmark: for each case it times our call and the reference library's
call on the same work in this run and prints `name: ours, reference, ratio`.

Each bench/bench_*.py module defines ``cases()`` returning a list of ``Case``. A case
whose reference is None reports a plain time (for example one thread against two is
expressed as two cases, or as a reference that is our own one-thread call).
Usage: python bench/run.py [substring filter]
"""

from __future__ import annotations

import importlib.util
import pathlib
import subprocess
import sys
import time
from dataclasses import dataclass
from typing import Callable

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests"))


@dataclass
class Case:
    name: str
    ours: Callable[[], object]
    reference: Callable[[], object] | None
    reference_name: str = "reference"
    repeat: int = 5
    number: int = 1  # calls per timing; times are reported per call


def best_time(fn: Callable[[], object], repeat: int, number: int) -> float:
    fn()  # warm up
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        for _ in range(number):
            fn()
        best = min(best, (time.perf_counter() - t0) / number)
    return best


def fmt(seconds: float) -> str:
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def main() -> int:
    pattern = sys.argv[1] if len(sys.argv) > 1 else ""
    here = pathlib.Path(__file__).resolve().parent
    for path in sorted(here.glob("bench_*.py")):
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        for case in module.cases():
            if pattern not in case.name:
                continue
            ours = best_time(case.ours, case.repeat, case.number)
            if case.reference is None:
                print(f"{case.name}: ours {fmt(ours)}", flush=True)
                continue
            ref = best_time(case.reference, case.repeat, case.number)
            print(
                f"{case.name}: ours {fmt(ours)}, {case.reference_name} {fmt(ref)}, "
                f"ratio {ref / ours:.2f}x",
                flush=True,
            )
    # Native microbenchmarks of the inner kernels, when the build tree holds them.
    root = here.parent
    for exe in (root / "build" / "release" / "orrim_native_bench", root / "build" / "dev" / "orrim_native_bench"):
        if exe.exists() and pattern in "native":
            subprocess.run([str(exe)], check=True)
            break
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
