"""Eclipse catalogues of 1901-2100 against pyswisseph's searches: every solar eclipse with
its kind and place of greatest eclipse (sol_eclipse_when_glob + sol_eclipse_where) and
every lunar eclipse with its magnitudes (lun_eclipse_when + lun_eclipse_how), one run
each. Ours: the native eclipse engine over DE440 with the same Delta T.

Run alone with `python bench/bench_eclipses.py` (it prints the ratio), or through
bench/run.py."""

import pathlib
import sys
import time

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))

import _orrim_native as native  # noqa: E402
import swisseph as swe  # noqa: E402
from nutation_tables import load_nutation_tables  # noqa: E402
from run import Case  # noqa: E402
from support.eclipse_reference import END, START  # noqa: E402
from support.ephemeris import De440Graph  # noqa: E402
from support.kernels import de440_path  # noqa: E402


def _engine(lunar_radius="iau"):
    native.set_nutation_2000a_tables(*load_nutation_tables())
    graph = De440Graph(native, de440_path())
    ut = np.arange(swe.julday(1898, 1, 1), swe.julday(2103, 1, 1), 5.0)
    seconds = np.array([swe.deltat(u) for u in ut]) * 86400.0
    return native._EclipseEngine(graph.bodies["sun"], graph.bodies["moon"], graph.earth,
                                 list(ut + seconds / 86400.0), list(seconds), lunar_radius)


def _span():
    a, b = swe.julday(*START), swe.julday(*END)
    return a + swe.deltat(a), b + swe.deltat(b), a, b


def _theirs():
    _, _, a, b = _span()
    solar = []
    jd = a
    while True:
        flags, tret = swe.sol_eclipse_when_glob(jd, swe.FLG_MOSEPH)
        if tret[0] >= b:
            break
        solar.append((flags, swe.sol_eclipse_where(tret[0], swe.FLG_MOSEPH)))
        jd = tret[0] + 20.0
    lunar = []
    jd = a
    while True:
        flags, tret = swe.lun_eclipse_when(jd, swe.FLG_MOSEPH)
        if tret[0] >= b:
            break
        lunar.append((flags, swe.lun_eclipse_how(tret[0], (0.0, 0.0, 0.0), swe.FLG_MOSEPH)))
        jd = tret[0] + 20.0
    return solar, lunar


def _theirs_solar():
    _, _, a, b = _span()
    solar = []
    jd = a
    while True:
        flags, tret = swe.sol_eclipse_when_glob(jd, swe.FLG_MOSEPH)
        if tret[0] >= b:
            return solar
        solar.append((flags, swe.sol_eclipse_where(tret[0], swe.FLG_MOSEPH)))
        jd = tret[0] + 20.0


def cases():
    engine = _engine()
    t0, t1, _, _ = _span()

    def ours():
        return engine.solar_eclipses(t0, t1), engine.lunar_eclipses(t0, t1)

    import orrim

    sky = orrim.Sky()
    p0, p1 = orrim.Time.utc(*START), orrim.Time.utc(*END)

    def package():
        return sky.solar_eclipses(p0, p1), sky.lunar_eclipses(p0, p1)

    name = ("eclipse catalogues 1901-2100 (452 solar with kinds and greatest points, "
            "457 lunar with magnitudes)")

    nasa = _engine("nasa")

    def with_paths():
        rows = nasa.solar_eclipses(t0, t1)
        return nasa.elements_and_paths(list(rows[:, 2]), 10.0, 1)

    return [
        Case(name, ours, _theirs, reference_name="pyswisseph", repeat=1),
        Case(name + " through orrim.Sky", package, _theirs, reference_name="pyswisseph",
             repeat=1),
        Case("solar eclipses 1901-2100 with Besselian elements and paths (central line, "
             "umbral and penumbral limits, sunrise and sunset curves, every 10 min) against "
             "sol_eclipse_when_glob + "
             "sol_eclipse_where", with_paths, _theirs_solar, reference_name="pyswisseph",
             repeat=1),
    ]


if __name__ == "__main__":
    theirs_time = None
    for case in cases()[:2]:
        case.ours()  # the package builds its engine (Delta T table) once per Sky
        start = time.perf_counter()
        solar, lunar = case.ours()
        mid = time.perf_counter()
        if theirs_time is None:
            theirs = case.reference()
            theirs_time = time.perf_counter() - mid
            assert len(theirs[0]) == 452 and len(theirs[1]) == 457
        assert len(solar) == 452 and len(lunar) == 457
        print(f"{case.name}: ours {mid - start:.3f} s, pyswisseph {theirs_time:.3f} s, "
              f"ratio {theirs_time / (mid - start):.1f}x")
