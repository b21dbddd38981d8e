"""Random calls of the package's public API, valid and invalid, in worker processes.

Every public function of the feature modules, every public method of Sky, Chart, Time
and the result types is called with arguments drawn for its parameters by name: valid
values (instants inside the kernel, latitudes, bodies, house systems, NumPy scalars
where numbers go) and invalid ones (NaN, infinities, huge and negative values, wrong
types, Times where numbers go and numbers where Times go, arrays, None, instants
outside the kernel). A call may return or raise one of the documented errors
(ValueError, TypeError, KeyError for a mapping's missing key); anything else is a
finding: another exception, a non-finite number in the result of a call whose
arguments were finite, the worker ending on a signal, or a call running past the time
limit (the worker is then killed and a new one started).

    python tests/apifuzz/api_fuzz.py --seconds 60           # the CI fuzz stage
    python tests/apifuzz/api_fuzz.py --calls 2000 --seed 7  # a fixed run

Prints one line per finding and a summary; exits 1 when there were findings."""

from __future__ import annotations

import argparse
import dataclasses
import inspect
import json
import math
import os
import random
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from typing import Any, Callable

ALLOWED = (ValueError, TypeError, KeyError)
# Findings whose fix is being made elsewhere (the Time class's own checks of huge Julian
# dates): reported, not counted as failures. (call prefix, finding prefix)
KNOWN_ELSEWHERE: tuple[tuple[str, str], ...] = (
    ("Time.", "non-finite result"),
    ("Time.", "OverflowError"),
    ("Time().", "OverflowError"),
)
# Seconds one call may take before the worker counts as hung.
CALL_LIMIT_S = 30.0


# ----------------------------------------------------------------------------- worker

class Gen:
    """Arguments for parameters by name; each draw is valid with probability p_valid."""

    def __init__(self, rng: random.Random, sky: Any, chart: Any) -> None:
        import numpy as np

        from orrim.time import Time

        self.rng, self.np, self.Time = rng, np, Time
        self.sky, self.chart = sky, chart
        self.p_valid = 0.85

    # -- pools
    def real(self, lo: float, hi: float) -> Any:
        r = self.rng
        v = r.uniform(lo, hi)
        k = r.random()
        if k < 0.15:
            return self.np.float32(v) if abs(v) < 3e38 else self.np.float64(v)
        if k < 0.25:
            return self.np.float64(v)
        if k < 0.3 and lo <= round(v) <= hi:
            return self.np.int64(round(v))
        if k < 0.4 and lo <= round(v) <= hi:
            return int(round(v))
        return v

    def bad_number(self) -> Any:
        np = self.np
        return self.rng.choice([math.nan, math.inf, -math.inf, 1e300, -1e300, 1e15, -1e17,
                                2**31 - 1, 2**63, -1, 0, np.float64(np.nan), np.int64(-5),
                                None, "45", [1.0], np.array([1.0, 2.0]), True, complex(1, 1),
                                self.time_scalar()])

    def time_scalar(self) -> Any:
        r = self.rng
        if r.random() < 0.5:
            return self.Time.utc(r.randint(1700, 2300), r.randint(1, 12), r.randint(1, 28),
                                 r.randint(0, 23), r.randint(0, 59), r.uniform(0, 59.9))
        return self.Time.tt(r.uniform(2287185.0, 2688975.0))

    def time(self) -> Any:
        r = self.rng
        if r.random() < self.p_valid:
            if r.random() < 0.8:
                return self.time_scalar()
            n = r.randint(0, 40)
            return self.Time.tt(self.np.sort(self.np.array(
                [r.uniform(2440000.0, 2470000.0) for _ in range(n)])))
        return self.bad_time()

    def bad_time(self) -> Any:
        r = self.rng
        lo, hi = self.sky.span
        return r.choice([self.Time.tt(lo), self.Time.tt(hi), self.Time.tt(lo - 1.0),
                         self.Time.tt(hi + 10.0), self.Time.tt(r.uniform(0, 1e7)),
                         self.Time.utc(1000, 1, 1), 2451545.0, None, "2020-01-01",
                         self.np.array([2451545.0]), self.np.float64(2451545.0), self.chart])

    def span(self) -> tuple[Any, Any]:
        """(t0, t1) of a search: mostly a valid span of up to 40 days."""
        r = self.rng
        if r.random() < self.p_valid:
            t0 = self.time_scalar()
            days = r.choice([0.0, 0.5, 2.0, r.uniform(0, 40), -3.0])
            return t0, self.Time.tt(float(t0.jd_tt) + days)
        # One end invalid, the other near it (a span of centuries is slow, not wrong).
        bad = self.bad_time()
        t0 = self.time_scalar()
        jd = getattr(bad, "jd_tt", None)
        if isinstance(jd, float) and math.isfinite(jd):
            t0 = self.Time.tt(jd + r.uniform(-20.0, 20.0))
        if r.random() < 0.5:
            return bad, t0
        return t0, bad

    def lat(self) -> Any:
        return self.real(-90, 90) if self.rng.random() < self.p_valid else self.rng.choice(
            [90.0000001, -91, self.bad_number()])

    def lon(self) -> Any:
        r = self.rng
        if r.random() < self.p_valid:
            return r.choice([self.real(-180, 360), self.real(-1e4, 1e4), 1e15, -1e17, 1e300])
        return self.bad_number()

    def height(self) -> Any:
        r = self.rng
        if r.random() < self.p_valid:
            return self.real(-400, 9000)
        return r.choice([1e13, 1e15, -2e4, 4e8, self.bad_number()])

    def body(self) -> Any:
        r = self.rng
        names = ["Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus",
                 "Neptune", "Pluto"]
        if r.random() < self.p_valid:
            return r.choice(names + ["Sirius", "Regulus", (101.28, -16.7)])
        return r.choice(["Vulcan", "", "sun", 5, None, (1.0,), (math.nan, 0.0), (0.0, 95.0),
                         ["Sun"], 3.5])

    def houses(self) -> Any:
        r = self.rng
        if r.random() < self.p_valid:
            return r.choice("PKRCEOWBMXTDV")
        return r.choice(["Z", "", "placidusx", 1, None])

    def threads(self) -> Any:
        r = self.rng
        if r.random() < self.p_valid:
            return r.choice([0, 1, 2, 4])
        return r.choice([-1, 50000, 100000, 2**31 - 1, 2**40, 1.5, None, "2"])

    def generic(self) -> Any:
        r = self.rng
        return r.choice([self.real(-1000, 1000), self.real(0, 10), self.bad_number(),
                         self.time_scalar(), self.chart, "x", None, [], {},
                         self.np.zeros(3), (1.0, 2.0)])

    def for_param(self, fname: str, p: inspect.Parameter) -> Any:
        n = p.name
        r = self.rng
        np = self.np
        if n in ("t", "near", "natal_time", "target", "times", "t0", "t1"):
            return self.time()
        if n in ("lat", "geo_lat"):
            return self.lat()
        if n == "lon":
            return self.lon()
        if n == "height_m":
            return self.height()
        if n in ("body", "body1", "body2"):
            return self.body()
        if n in ("houses", "system"):
            return self.houses()
        if n == "threads":
            return self.threads()
        if n in ("natal", "chart", "natal_points", "points"):
            if r.random() < self.p_valid:
                return r.choice([self.chart, self.chart.points, self.real(0, 360)]
                                if n != "chart" else [self.chart])
            return r.choice([None, 1.0, [1, 2], {"Sun": "x"}, {"Sun": math.nan}, self.time()])
        if n in ("angle", "orb"):
            return self.real(0, 180) if r.random() < self.p_valid else self.bad_number()
        if n in ("armc",):
            return self.real(0, 360) if r.random() < self.p_valid else self.bad_number()
        if n == "obliquity":
            return self.real(0, 40) if r.random() < self.p_valid else r.choice(
                [90, -1, 89.99, self.bad_number()])
        if n in ("mag", "limiting_mag", "extinction"):
            return self.real(-2, 7) if r.random() < self.p_valid else self.bad_number()
        if n == "n":
            # A count of records: a huge one is a huge (valid) allocation, not a fault.
            return r.randint(0, 500) if r.random() < self.p_valid else r.choice(
                [-1, [], 1.5, None, "3", np.int64(4)])
        if n == "search_days":
            return r.randint(1, 60) if r.random() < self.p_valid else r.choice(
                [0, -1, 10**9, 1.5, None])
        if n == "name" or n == "name_or_definition":
            return r.choice(["Sirius", "Aldebaran", "lahiri", "fagan_bradley", "Nope", 4, None])
        if n == "names":
            return r.choice([None, ["Sirius"], ["Nope"], [], "Sirius", [5]])
        if n == "zodiac":
            return r.choice(["tropical", "lahiri", "raman", "bogus", None, 5])
        if n == "polar":
            return r.choice([None, "porphyry", "x"])
        if n == "by":
            return r.choice(["longitude", "position", "x", None])
        if n == "e":
            return r.choice([None, 1.0, self.chart])
        if n == "tz":
            return r.choice(["Europe/Rome", "UTC", "Nowhere/City", None, 5])
        if n == "lower":
            return r.choice([True, False, None, 2])
        if n in ("year", "month", "day", "hour", "minute"):
            return r.choice([r.randint(1, 12), 0, -5, 13, 1e300, math.nan, None, "1",
                             np.int64(3), np.float32(2.0)])
        if n == "second":
            return r.choice([r.uniform(0, 59), 60.5, -1, math.nan, "1", None])
        if n == "digits":
            return r.choice([0, 3, 9, 10, -1, None, 2.5])
        if n in ("jd", "jd_tt", "jd_tdb", "jd_ut1", "jd_utc", "value", "epoch_jd_tt",
                 "value_deg"):
            return r.choice([self.real(2287185, 2688975), self.time_scalar(), math.nan, 1e300,
                             None, np.array([2451545.0, 2451546.0]), "x"])
        return self.generic()


# Fields documented as NaN in some results: a place seen from the Earth's centre has no
# altitude, azimuth or hour angle; a star has no phase angle; an evening without a
# crescent (its flag says why) has no arcs, width or criteria.
_CRESCENT_NAN = frozenset({"lag_minutes", "moon_age_hours", "arcl", "arcv", "arcl_topocentric",
                           "arcv_topocentric", "daz", "width", "width_topocentric",
                           "moon_altitude", "moon_azimuth", "sun_altitude", "sun_azimuth",
                           "yallop_q", "odeh_v", "q", "v"})
NAN_BY_DESIGN: dict[str, frozenset[str]] = {
    "Place": frozenset({"alt", "az", "hour_angle_hours", "phase_angle", "magnitude",
                        "diameter_arcsec"}),
    "Places": frozenset({"alt", "az", "hour_angle_hours", "phase_angle", "magnitude",
                         "diameter_arcsec"}),
    "Crescent": _CRESCENT_NAN,
    "CrescentMap": _CRESCENT_NAN,
}


def _non_finite(value: Any, depth: int = 0) -> str | None:
    """A path to the first non-finite number in a result, or None."""
    import numpy as np

    if depth > 6:
        return None
    if isinstance(value, bool):
        return None
    if isinstance(value, (float, np.floating)):
        return None if math.isfinite(value) else repr(value)
    if isinstance(value, np.ndarray):
        if value.dtype.kind in "fc" and value.size and not np.all(np.isfinite(value)):
            return f"array{value.shape} with non-finite values"
        return None
    if dataclasses.is_dataclass(value) and not isinstance(value, type):
        allowed = NAN_BY_DESIGN.get(type(value).__name__, frozenset())
        if type(value).__name__ == "Crescent" and getattr(value, "flag", "ok") != "ok":
            return None   # no crescent that day: its quantities are NaN, its times None
        for f in dataclasses.fields(value):
            if f.name in allowed or f.name.startswith("_"):   # private: not the result's
                continue
            bad = _non_finite(getattr(value, f.name, None), depth + 1)
            if bad:
                return f".{f.name}: {bad}"
        return None
    if isinstance(value, dict):
        for k, v in list(value.items())[:50]:
            bad = _non_finite(v, depth + 1)
            if bad:
                return f"[{k!r}]: {bad}"
        return None
    if isinstance(value, (list, tuple)):
        for i, v in enumerate(value[:50]):
            bad = _non_finite(v, depth + 1)
            if bad:
                return f"[{i}]: {bad}"
        return None
    jd = getattr(value, "jd_tt", None)
    if jd is not None and type(value).__name__ == "Time":
        return _non_finite(np.asarray(jd, dtype=float), depth + 1)
    return None


def _finite_args(args: dict[str, Any]) -> bool:
    import numpy as np

    for v in args.values():
        if isinstance(v, (float, np.floating)) and not math.isfinite(v):
            return False
        if isinstance(v, tuple) and any(isinstance(x, float) and not math.isfinite(x) for x in v):
            return False
    return True


def _targets(sky: Any, chart: Any) -> list[tuple[str, Callable[..., Any], inspect.Signature]]:
    """(name, callable, signature) of every public function and method fuzzed."""
    import numpy as np

    from orrim import (almanac, arrays, aspects, astro, charting, events, geometry, names, report,
                       returns, stars, svg)
    from orrim import chart as chart_module
    from orrim.time import Time

    out: list[tuple[str, Callable[..., Any], inspect.Signature]] = []

    def add(name: str, fn: Callable[..., Any], drop_first: bool = False) -> None:
        try:
            sig = inspect.signature(fn)
        except (TypeError, ValueError):
            return
        if drop_first:
            params = list(sig.parameters.values())[1:]
            sig = sig.replace(parameters=params)
        out.append((name, fn, sig))

    for name in dir(sky):
        if name.startswith("_") or name in ("span", "kernel_path"):
            continue
        attr = getattr(sky, name)
        if callable(attr):
            add(f"Sky.{name}", attr)
    skip = {"use_time_data", "load_catalogue", "write_chart_svg", "slot_builder", "times"}
    for module in (almanac, events, returns, stars, astro, aspects, chart_module, report, svg,
                   arrays, charting, geometry, names):
        for name, fn in vars(module).items():
            if (name.startswith("_") or name in skip or not inspect.isfunction(fn)
                    or fn.__module__ != module.__name__):
                continue
            params = list(inspect.signature(fn).parameters)
            if params and params[0] in ("sky", "eph"):
                out.append((f"{module.__name__}.{name}", lambda *a, _f=fn, **k: _f(sky, *a, **k),
                            inspect.signature(fn).replace(
                                parameters=list(inspect.signature(fn).parameters.values())[1:])))
            else:
                add(f"{module.__name__}.{name}", fn)
    for name in ("to_dict", "aspects", "to_json", "to_svg", "__str__"):
        if name == "to_svg":
            add("Chart.to_svg", lambda: chart.to_svg())
            continue
        add(f"Chart.{name}", getattr(chart, name))
    add("Chart.from_dict", type(chart).from_dict)
    add("Chart.from_json", type(chart).from_json)
    for name in ("utc", "tt", "tdb", "ut1", "civil", "from_datetime", "from_iso"):
        fn = getattr(Time, name, None)
        if fn is not None:
            add(f"Time.{name}", fn)
    t = Time.utc(2020, 5, 1, 12)
    for name in dir(t):
        if name.startswith("_"):
            continue
        attr = getattr(type(t), name, None)
        if inspect.isfunction(attr):
            add(f"Time().{name}", getattr(t, name))
    from orrim.astro import AYANAMSAS, Ayanamsa
    from orrim.stars import default_catalogue

    add("Ayanamsa", Ayanamsa)
    add("Ayanamsa.at", AYANAMSAS["lahiri"].at)
    catalogue = default_catalogue()
    for name in ("get", "index", "names"):
        add(f"StarCatalogue.{name}", getattr(catalogue, name))
    positions = sky.positions(Time.tt(np.linspace(2451545.0, 2451600.0, 8)))
    add("Positions.__getitem__", positions.__getitem__)
    add("Positions.__eq__", positions.__eq__)
    return out


def worker(seed: int, calls: int) -> None:
    import numpy as np

    import orrim
    from orrim.time import Time

    sky = orrim.Sky()
    chart = sky.chart(Time.utc(1990, 6, 15, 8, 30), 48.85, 2.35)
    rng = random.Random(seed)
    gen = Gen(rng, sky, chart)
    targets = _targets(sky, chart)
    out = sys.stdout
    out.write(json.dumps({"targets": len(targets)}) + "\n")
    out.flush()
    for i in range(calls):
        name, fn, sig = rng.choice(targets)
        args: dict[str, Any] = {}
        positional: list[Any] = []
        for p in sig.parameters.values():
            if p.kind in (p.VAR_POSITIONAL, p.VAR_KEYWORD):
                continue
            if p.default is not p.empty and rng.random() < 0.4:
                continue
            if p.name in ("t0", "t1") and "t0" in sig.parameters and "t1" in sig.parameters:
                if p.name == "t0":
                    args["t0"], args["t1"] = gen.span()
                continue
            args[p.name] = gen.for_param(name, p)
        kinds = sorted({type(v).__name__ for v in args.values()})
        desc = f"{name}({', '.join(f'{k}={_short(v)}' for k, v in args.items())})"
        out.write(json.dumps({"call": i, "name": name, "desc": desc, "kinds": kinds}) + "\n")
        out.flush()
        outcome: str
        try:
            kw = {k: v for k, v in args.items()
                  if sig.parameters[k].kind != inspect.Parameter.POSITIONAL_ONLY}
            pos = [v for k, v in args.items()
                   if sig.parameters[k].kind == inspect.Parameter.POSITIONAL_ONLY]
            result = fn(*positional, *pos, **kw)
            bad = _non_finite(result) if _finite_args(args) else None
            outcome = f"finding: non-finite result {bad}" if bad else "ok"
            if not bad:
                # The methods of what came back (an event's local time, a result's
                # dictionary or frame), with drawn arguments.
                outcome = _follow_up(gen, name, result, out) or outcome
        except ALLOWED as exc:
            outcome = f"refused {type(exc).__name__}"
        except KeyboardInterrupt:
            raise
        except BaseException as exc:   # noqa: BLE001 - every other exception is a finding
            tb = traceback.extract_tb(exc.__traceback__)[-1]
            outcome = (f"finding: {type(exc).__name__}: {str(exc)[:160]} "
                       f"(at {os.path.basename(tb.filename)}:{tb.lineno})")
        out.write(json.dumps({"done": i, "outcome": outcome}) + "\n")
        out.flush()
    del np


_RESULT_METHODS = ("local", "to_dict", "to_pandas", "to_json", "iso", "aspects", "to_svg")


def _follow_up(gen: Gen, name: str, result: Any, out: Any) -> str | None:
    """Calls one public method of the result (or of its first item); a finding's text or
    None."""
    item = result[0] if isinstance(result, list) and result else result
    methods = [m for m in _RESULT_METHODS if callable(getattr(item, m, None))]
    if not methods or isinstance(item, type):
        return None
    method = gen.rng.choice(methods)
    fn = getattr(item, method)
    try:
        sig = inspect.signature(fn)
    except (TypeError, ValueError):
        return None
    args = {p.name: gen.for_param(method, p) for p in sig.parameters.values()
            if p.kind not in (p.VAR_POSITIONAL, p.VAR_KEYWORD) and
            (p.default is p.empty or gen.rng.random() < 0.3)}
    try:
        value = fn(**args)
        bad = _non_finite(value) if _finite_args(args) else None
        if bad:
            return f"finding: non-finite result of .{method}() {bad}"
    except ALLOWED:
        return None
    except ImportError:
        return None
    except BaseException as exc:   # noqa: BLE001 - every other exception is a finding
        tb = traceback.extract_tb(exc.__traceback__)[-1]
        return (f"finding: {type(exc).__name__} in .{method}({', '.join(map(str, args))}) of "
                f"{type(item).__name__}: {str(exc)[:120]} "
                f"(at {os.path.basename(tb.filename)}:{tb.lineno})")
    return None


def _short(v: Any) -> str:
    text = repr(v)
    return text if len(text) <= 70 else text[:67] + "..."


# ----------------------------------------------------------------------------- driver

def run(seconds: float | None, calls: int | None, seed: int, per_worker: int = 400
        ) -> dict[str, Any]:
    """Runs workers until the time or the number of calls is spent; returns the counts
    and the findings (each with the call that caused it)."""
    deadline = time.monotonic() + seconds if seconds else None
    scratch = tempfile.mkdtemp(prefix="orrim-api-fuzz-")
    total = 0
    refused = 0
    findings: list[dict[str, str]] = []
    kinds: set[str] = set()
    names: set[str] = set()
    n_targets = 0
    worker_seed = seed
    while True:
        if calls is not None and total >= calls:
            break
        if deadline is not None and time.monotonic() >= deadline:
            break
        batch = per_worker if calls is None else min(per_worker, calls - total)
        # Workers run in a directory of their own: a call may write a file by a drawn name.
        proc = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--worker", "--seed", str(worker_seed),
             "--calls", str(batch)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            start_new_session=True, cwd=scratch)
        worker_seed += 1
        assert proc.stdout is not None
        sel = selectors.DefaultSelector()
        sel.register(proc.stdout, selectors.EVENT_READ)
        pending: dict[str, Any] | None = None
        last = time.monotonic()
        while True:
            limit = CALL_LIMIT_S if pending is not None else 120.0
            if not sel.select(timeout=max(0.0, limit - (time.monotonic() - last))):
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                if pending is not None:
                    findings.append({"finding": f"hang past {CALL_LIMIT_S:g} s",
                                     "call": pending["desc"]})
                    total += 1
                break
            line = proc.stdout.readline()
            if not line:
                proc.wait()
                if pending is not None:
                    findings.append({"finding": f"worker ended with status {proc.returncode}",
                                     "call": pending["desc"]})
                    total += 1
                elif proc.returncode != 0:
                    err = proc.stderr.read() if proc.stderr else ""
                    findings.append({"finding": f"worker failed: {err[-400:]}", "call": "-"})
                break
            msg = json.loads(line)
            last = time.monotonic()
            if "targets" in msg:
                n_targets = msg["targets"]
            elif "call" in msg:
                pending = msg
                names.add(msg["name"])
                kinds.update(msg["kinds"])
            elif "done" in msg:
                total += 1
                outcome = msg["outcome"]
                if outcome.startswith("finding"):
                    assert pending is not None
                    findings.append({"finding": outcome[9:], "call": pending["desc"]})
                elif outcome.startswith("refused"):
                    refused += 1
                pending = None
                if deadline is not None and time.monotonic() >= deadline:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()
                    break
        sel.close()
        if proc.stdout:
            proc.stdout.close()
        if proc.stderr:
            proc.stderr.close()
    shutil.rmtree(scratch, ignore_errors=True)
    return {"calls": total, "refused": refused, "targets": n_targets,
            "functions_called": len(names), "argument_kinds": sorted(kinds),
            "findings": findings}


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seconds", type=float, default=None)
    ap.add_argument("--calls", type=int, default=None)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    ns = ap.parse_args()
    seed = ns.seed if ns.seed is not None else int(time.time())
    if ns.worker:
        worker(seed, ns.calls or 400)
        return 0
    if ns.seconds is None and ns.calls is None:
        ns.seconds = 60.0
    report = run(ns.seconds, ns.calls, seed)
    # Findings grouped by their first line (the same fault from many calls).
    groups: dict[str, list[str]] = {}
    known: list[dict[str, str]] = []
    for f in report["findings"]:
        if any(f["call"].startswith(c) and f["finding"].startswith(k)
               for c, k in KNOWN_ELSEWHERE):
            known.append(f)
            continue
        groups.setdefault(f["finding"], []).append(f["call"])
    for f in known[:5]:
        print(f"known elsewhere: {f['finding']}\n    e.g. {f['call']}")
    for finding, calls in sorted(groups.items()):
        print(f"FINDING ({len(calls)}x): {finding}\n    e.g. {calls[0]}")
    print(f"api fuzz: seed {seed}, {report['calls']} calls of {report['functions_called']} of "
          f"{report['targets']} functions, {report['refused']} refused as documented, "
          f"{sum(len(c) for c in groups.values())} findings in {len(groups)} kinds "
          f"({len(known)} known elsewhere); argument kinds: "
          f"{', '.join(report['argument_kinds'])}")
    return 1 if groups else 0


if __name__ == "__main__":
    sys.exit(main())
