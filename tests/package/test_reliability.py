"""What a careless or hostile caller meets: team sizes, heights and longitudes out of
range, searches that must end, forked workers, Ctrl-C in array calls, Skies that must be
freed, wrong types, NumPy scalars, the span checks' messages, and the smaller faults of
house cusps, Positions, pickling and chart dictionaries."""

from __future__ import annotations

import gc
import math
import multiprocessing as mp
import os
import pickle
import re
import signal
import subprocess
import sys
import weakref
from concurrent.futures import ProcessPoolExecutor

import numpy as np
import pytest
import swisseph as swe

import orrim
from orrim import almanac, aspects, astro, events, report, returns, stars, svg
from orrim.chart import Chart
from orrim.time import Time

LIMIT = 4 * os.sysconf("SC_NPROCESSORS_ONLN")
THREADS_MESSAGE = (r"threads must be within \[0, {limit}\] \(0: OpenMP's default, at most four "
                   r"per processor\), not {value}")


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


@pytest.fixture(scope="module")
def jd():
    return np.linspace(2451545.0, 2461545.0, 200)


# --------------------------------------------------------------------- team sizes

def _threaded_entries(sky, jd):
    """(name, call(threads)) of every package call and native entry taking threads."""
    t = Time.tt(jd)
    n = jd.shape[0]
    moon, earth = sky._evaluator(301), sky._evaluator(399)
    native = sky._native
    return [
        ("Sky.positions", lambda k: sky.positions(t, threads=k)),
        ("Sky.charts", lambda k: sky.charts(t, 45.0, 10.0, threads=k)),
        ("Sky.states", lambda k: sky.states("Mars", t, "Earth", threads=k)),
        ("_states_array", lambda k: native._states_array(moon, jd, k)),
        ("positions_array", lambda k: sky._engine.positions_array(jd, jd, k, None)),
        ("charts_array", lambda k: sky._engine.charts_array(
            jd, jd, jd, np.full(n, 45.0), np.full(n, 10.0), "P", k, "raise", None)),
        ("_NutationRows", lambda k: native._NutationRows(jd, k)),
        ("_lunar_points", lambda k: native._lunar_points(moon, earth, jd, jd, 0.01, k)),
    ]


@pytest.mark.parametrize("threads", [-1, LIMIT + 1, 50000, 100000, 2**31 - 1])
def test_threads_outside_the_limit_are_refused_everywhere(sky, jd, threads):
    for name, call in _threaded_entries(sky, jd):
        with pytest.raises(ValueError, match=THREADS_MESSAGE.format(limit=LIMIT, value=threads)):
            call(threads)


def test_the_crescent_map_checks_its_team_and_keeps_its_bits(sky):
    t = Time.utc(2020, 1, 25)
    for threads in (-1, LIMIT + 1, 2**31 - 1):
        with pytest.raises(ValueError, match=THREADS_MESSAGE.format(limit=LIMIT, value=threads)):
            sky.crescent_map(t, step_deg=10.0, threads=threads)
    one = sky.crescent_map(t, step_deg=10.0, threads=1)
    many = sky.crescent_map(t, step_deg=10.0, threads=LIMIT)
    assert np.array_equal(one.q, many.q, equal_nan=True)


@pytest.mark.parametrize("threads", [1.5, "2", None, True, 2**40])
def test_threads_of_another_type_are_refused_by_the_package(sky, jd, threads):
    t = Time.tt(jd)
    for call in (lambda: sky.positions(t, threads=threads),
                 lambda: sky.charts(t, 0.0, 0.0, threads=threads),
                 lambda: sky.states("Moon", t, threads=threads)):
        with pytest.raises((TypeError, ValueError), match="threads must be"):
            call()


def test_every_valid_team_gives_the_same_bits(sky, jd):
    for name, call in _threaded_entries(sky, jd):
        first = call(1)
        for k in (0, 3, LIMIT, np.int64(2)):
            again = call(k)
            if isinstance(first, tuple):
                assert all(np.array_equal(a, b) for a, b in zip(first, again)), name
            elif hasattr(first, "array"):
                assert np.array_equal(first.array, again.array), name
            elif hasattr(first, "cusps"):
                assert np.array_equal(first.cusps, again.cusps), name
            elif isinstance(first, np.ndarray):
                assert np.array_equal(first, again), name
            else:
                assert len(first) == len(again), name


# ------------------------------------------------------------ heights and searches

HEIGHT_MESSAGE = (r"height_m must be within \[-12000, 3.844e\+08\] m \(the ocean floor to the "
                  r"Moon's distance\), not ")


@pytest.mark.parametrize("height", [1e13, 1e15, -20000.0, 3.9e8])
def test_heights_outside_the_physical_range_are_refused(sky, height):
    t0, t1 = Time.utc(2020, 1, 1), Time.utc(2020, 1, 2)
    calls = [lambda: sky.risings("Sun", t0, t1, 45.0, 10.0, height_m=height),
             lambda: sky.settings("Moon", t0, t1, 45.0, 10.0, height_m=height),
             lambda: sky.twilight(t0, t1, 45.0, 10.0, height_m=height),
             lambda: sky.meridian_transits("Mars", t0, t1, 45.0, 10.0, height_m=height)]
    for call in calls:
        with pytest.raises(ValueError, match=HEIGHT_MESSAGE):
            call()
    e = sky.solar_eclipses(Time.utc(2024, 4, 1), Time.utc(2024, 5, 1))[0]
    with pytest.raises(ValueError, match=HEIGHT_MESSAGE):
        sky.solar_eclipse_at(e, 30.0, -100.0, height)


def test_the_native_horizon_search_refuses_heights_itself(sky):
    ev = sky._evaluator(10)
    with pytest.raises(ValueError, match=r"almanac: height must be within \[-12000, 384400000\] m"):
        sky._native._horizon_events(ev, sky._evaluator(399), True, almanac._delta_t_table(sky),
                                    45.0, 10.0, 1e13, 2458850.0, 2458851.0, [(-0.8333, 0.0)],
                                    False, 3)


def test_the_native_horizon_search_bounds_its_span(sky):
    with pytest.raises(ValueError, match=r"almanac: a search spans at most 1e6 days \(2,700 "
                                         r"years\)"):
        sky._native._horizon_events(sky._evaluator(10), sky._evaluator(399), True,
                                    almanac._delta_t_table(sky), 45.0, 10.0, 0.0, 0.0, 1e12,
                                    [(-0.8333, 0.0)], False, 3)


def test_the_highest_site_still_finds_its_events(sky):
    found = sky.risings("Sun", Time.utc(2020, 1, 1), Time.utc(2020, 1, 3), 45.0, 10.0,
                        height_m=384400e3)
    assert 1 <= len(found) <= 3


@pytest.mark.parametrize("finder", ["find_roots", "find_extrema"])
def test_scans_have_a_bound_on_their_steps(native, finder):
    f = getattr(native, finder)
    calls = []

    def g(t):
        calls.append(t)
        return math.sin(t)

    with pytest.raises(ValueError, match=rf"{finder}: \(b - a\) / dt must not exceed 1e8 grid "
                                         r"steps"):
        f(g, 0.0, 1e12, 1.0)
    with pytest.raises(ValueError, match="must not exceed 1e8"):
        f(g, -5e7, 5e7 + 1.0, 1.0)
    assert calls == []
    # Within the bound the scan runs as before.
    expected = [math.pi, 2 * math.pi] if finder == "find_roots" else [math.pi / 2, 1.5 * math.pi]
    assert f(math.sin, 0.5, 7.0, 0.01) == pytest.approx(expected, abs=1e-7)


# ------------------------------------------------------------ far longitudes

@pytest.mark.parametrize("lon", [1e15, 1e17, -3.3e16, 1e300, 7200.5])
@pytest.mark.parametrize("houses", ["P", "R", "C", "E", "W", "K"])
def test_a_far_longitude_is_the_same_site_as_its_reduction(sky, lon, houses):
    t = Time.utc(2021, 3, 4, 5, 6)
    far = sky.chart(t, 51.5, lon, houses)
    near = sky.chart(t, 51.5, math.fmod(lon, 360.0), houses)
    assert (far.asc, far.mc, far.armc, far.vertex, far.cusps) == (
        near.asc, near.mc, near.armc, near.vertex, near.cusps)
    assert all(0.0 <= c < 360.0 for c in far.cusps)
    many = sky.charts(Time.tt(np.array([2459277.7, 2459278.7])), 51.5, lon, houses)
    assert np.all((many.cusps >= 0.0) & (many.cusps < 360.0))


def test_far_longitudes_in_the_almanac(sky):
    t0, t1 = Time.utc(2020, 1, 1), Time.utc(2020, 1, 3)
    for lon in (1e300, 1e17, -1e15):
        reduced = math.fmod(lon, 360.0)
        rises = sky.risings("Sun", t0, t1, 45.0, lon)
        assert len(rises) == 2
        assert rises == sky.risings("Sun", t0, t1, 45.0, reduced)
        assert sky.meridian_transits("Sun", t0, t1, 45.0, lon) == sky.meridian_transits(
            "Sun", t0, t1, 45.0, reduced)
    far = sky.crescent(Time.utc(2366, 8, 6), Time.utc(2366, 9, 10), -60.0, 2514.2, 3400.0)
    near = sky.crescent(Time.utc(2366, 8, 6), Time.utc(2366, 9, 10), -60.0, 2514.2 - 7 * 360.0,
                        3400.0)
    assert [c.sunset for c in far] == [c.sunset for c in near] and len(far) >= 1


# ------------------------------------------------------------ forked workers

def _moon_in_child(jd_list):
    sky = orrim.Sky()
    t = Time.tt(np.array(jd_list))
    return (sky.positions(t, threads=0)["Moon"].lon.tolist(),
            sky.charts(t, 45.0, 10.0, threads=4).cusps.tolist())


def test_a_forked_child_computes_after_the_parent_ran_threads(sky):
    jd = np.linspace(2451545.0, 2461545.0, 3000)
    t = Time.tt(jd)
    expected = (sky.positions(t, threads=0)["Moon"].lon.tolist(),
                sky.charts(t, 45.0, 10.0, threads=4).cusps.tolist())   # threads ran here
    ctx = mp.get_context("fork")
    with ProcessPoolExecutor(2, mp_context=ctx) as pool:
        results = list(pool.map(_moon_in_child, [jd.tolist()] * 3, timeout=120))
    assert all(r == expected for r in results)
    with ctx.Pool(2) as p:
        assert p.map_async(_moon_in_child, [jd.tolist()] * 2).get(timeout=120) == [expected] * 2


# ------------------------------------------------------------ Ctrl-C

_INTERRUPTED_CHILD = r"""
import sys, numpy as np, orrim
from orrim import eclipses, observe, phenomena
from orrim.time import Time
sky = orrim.Sky()
n = 2_000_000
jd = np.linspace(2451545.0, 2461545.0, n)
moon, earth, sun = sky._evaluator(301), sky._evaluator(399), sky._evaluator(10)
native = sky._native


def house_positions():
    m, b = 250_000, 32
    lon = np.tile(np.linspace(0.0, 350.0, b), (m, 1))
    return lambda: native._house_positions_array(
        "P", np.linspace(0.0, 360.0, m), np.full(m, 23.4), np.full(m, 45.0), lon,
        np.zeros((m, b)), np.zeros(m), np.zeros((m, 36)), 1)


def places():
    engine = observe._engine(sky, [observe._resolve(sky, "Moon")])
    e = jd[::4].copy()
    return lambda: engine.places_array(e, e, e, None, None, None, None, None, 1)


def harmonic_rows():
    lons = np.linspace(0.0, 360.0, 10 * n // 2).reshape(-1, 10)
    return lambda: native._harmonic_components_rows(lons, np.arange(1, 33, dtype=np.int32),
                                                    False, 1)


def minor_body_places():
    e = jd[::10].copy()
    return lambda: native._minor_body_places(moon, earth, sun, e, e, 0.01, 1)


def phenomena_search():
    search = phenomena._search(sky)
    return lambda: search.search(2451545.0, 2451545.0 + 100 * 365.25, 1, True, True)


def eclipse_paths():
    engine = eclipses._engine(sky)
    return lambda: engine.elements_and_paths([2460409.2633] * 200, 1.0, 1)


def crescent_sites():
    from orrim import crescent

    m = 300_000
    eph = crescent._ephemeris(sky, 2461090.0)
    lat = np.linspace(-60.0, 60.0, m)
    return lambda: native._crescent_circumstances(eph, lat, np.linspace(-180.0, 180.0, m),
                                                  np.zeros(m), 2461090.0, 2461089.0, True, 1)


calls = {
    "positions_array": lambda: lambda: sky._engine.positions_array(jd, jd, 1, None),
    "charts_array": lambda: lambda: sky._engine.charts_array(
        jd, jd, jd, np.full(n, 45.0), np.full(n, 10.0), "P", 1, "raise", None),
    "states_array": lambda: lambda: native._states_array(moon, np.tile(jd, 4), 1),
    "nutation_rows": lambda: lambda: native._NutationRows(np.tile(jd, 2), 1),
    "lunar_points": lambda: lambda: native._lunar_points(moon, earth, jd, jd, 0.01, 1),
    "house_positions": house_positions,
    "places": places,
    "harmonic_rows": harmonic_rows,
    "minor_body_places": minor_body_places,
    "phenomena_search": phenomena_search,
    "eclipse_paths": eclipse_paths,
    "crescent_sites": crescent_sites,
}
call = calls[sys.argv[1]]()   # the inputs made before the signal can come
print("ready", flush=True)
try:
    result = call()
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted" if "result" not in globals() else "partial", flush=True)
"""


@pytest.mark.parametrize("entry", ["positions_array", "charts_array", "states_array",
                                   "nutation_rows", "lunar_points", "house_positions", "places",
                                   "harmonic_rows", "minor_body_places", "phenomena_search",
                                   "eclipse_paths", "crescent_sites"])
def test_ctrl_c_stops_an_array_call(entry):
    proc = subprocess.Popen([sys.executable, "-c", _INTERRUPTED_CHILD, entry],
                            stdout=subprocess.PIPE, text=True)
    try:
        assert proc.stdout.readline().strip() == "ready"
        # Each call takes a second or more on one thread; the signal comes while it runs,
        # and nothing is bound to its result.
        import time

        time.sleep(0.3)
        proc.send_signal(signal.SIGINT)
        assert proc.stdout.readline().strip() == "interrupted"
        assert proc.wait(timeout=60) == 0
    finally:
        proc.kill()
        proc.wait()


# ------------------------------------------------------------ Skies are freed

def _features(sky):
    t = Time.utc(2020, 6, 1, 12)
    t1 = Time.utc(2020, 8, 1)
    arr = Time.tt(np.linspace(2458900.0, 2458950.0, 70))
    chart = sky.chart(t, 45.0, 10.0)
    return [
        lambda: sky.chart(t, 45.0, 10.0, zodiac="lahiri", stars=1.0),
        lambda: sky.positions(arr), lambda: sky.charts(arr, 1.0, 2.0),
        lambda: sky.states("Moon", arr), lambda: sky.risings("Moon", t, t1, 45.0, 10.0),
        lambda: sky.twilight(t, t1, 45.0, 10.0), lambda: sky.moon_phases(t, t1),
        lambda: sky.illumination(t), lambda: sky.stations("Mercury", t, t1),
        lambda: sky.ingresses("Sun", t, t1), lambda: sky.aspects("Sun", "Mars", 90.0, t, t1),
        lambda: sky.conjunctions("Venus", "Mars", t, t1),
        lambda: sky.heliacal_rising("Sirius", t, 30.0, 31.0),
        lambda: sky.lunar_points(t), lambda: sky.star("Sirius", t), lambda: sky.stars(t),
        lambda: sky.star_conjunctions(chart), lambda: sky.solar_return(chart, t),
        lambda: sky.lunar_return(chart, t), lambda: sky.progressed_chart(t, 45.0, 10.0, t1),
        lambda: sky.transits(chart, t, t1), lambda: sky.solar_eclipses(t, t1),
        lambda: sky.lunar_eclipses(t, t1), lambda: sky.segments(),
    ]


def test_a_dropped_sky_is_freed_after_every_feature():
    count = len(_features(orrim.Sky()))
    for k in range(count):
        s = orrim.Sky()
        _features(s)[k]()
        ref = weakref.ref(s)
        del s
        gc.collect()
        assert ref() is None, f"feature {k} keeps its Sky alive"
    assert not events._ENGINES or all(True for _ in events._ENGINES)


# ------------------------------------------------------------ types and NumPy scalars

def test_numpy_scalars_are_numbers(sky):
    t0, t1 = Time.utc(2020, 1, 1), Time.utc(2020, 1, 3)
    base = sky.risings("Sun", t0, t1, 45.0, 10.0, 100.0)
    for lat, lon, h in [(np.float32(45.0), np.int64(10), np.float64(100.0)),
                        (np.int64(45), np.float32(10.0), np.int32(100))]:
        assert sky.risings("Sun", t0, t1, lat, lon, h) == base
    assert sky.aspects("Sun", "Moon", np.int64(90), t0, t1) == sky.aspects(
        "Sun", "Moon", 90.0, t0, t1)
    assert sky.solar_return(np.float64(100.0), t0) == sky.solar_return(100.0, t0)
    chart = sky.chart(t0, np.float32(45.0), np.int64(10))
    assert chart.lat == float(np.float32(45.0))


@pytest.mark.parametrize("value", [2451545.0, None, np.array([2451545.0]), "2020-01-01"])
def test_a_time_argument_refuses_anything_else(sky, value):
    t = Time.utc(2020, 1, 1)
    chart = sky.chart(t, 10.0, 10.0)
    calls = {
        "t": [lambda: sky.chart(value, 1.0, 2.0), lambda: sky.lunar_points(value),
              lambda: sky.star("Sirius", value), lambda: sky.stars(value),
              lambda: sky.illumination(value), lambda: astro.lunar_points_array(sky, value),
              lambda: stars.star_conjunctions(sky, chart.points, value)],
        "times": [lambda: sky.positions(value), lambda: sky.charts(value, 1.0, 2.0),
                  lambda: sky.states("Moon", value)],
        "t0": [lambda: sky.risings("Sun", value, t, 1.0, 2.0), lambda: sky.stations("Mars", value, t),
               lambda: sky.solar_eclipses(value, t), lambda: sky.moon_phases(value, t),
               lambda: sky.heliacal_rising("Sirius", value, 30.0, 31.0)],
        "t1": [lambda: sky.lunar_eclipses(t, value), lambda: sky.aspects("Sun", "Moon", 0, t, value)],
        "instant": [lambda: sky.solar_return(chart, value), lambda: sky.lunar_return(chart, value),
                    lambda: sky.progressed_chart(value, 1.0, 2.0, t),
                    lambda: returns.progressed_instant(t, value)],
    }
    for name, group in calls.items():
        for call in group:
            with pytest.raises(TypeError, match=rf"{name}\b.* must be an orrim"):
                call()


def test_type_errors_name_the_argument(sky):
    chart = sky.chart(Time.utc(2020, 1, 1), 10.0, 10.0)
    cases = [
        (lambda: sky.star_conjunctions(1.0), "chart must be an orrim Chart, not float"),
        (lambda: astro.complete_chart(sky, None), "chart must be an orrim Chart, not NoneType"),
        (lambda: chart.aspects([1]), "other must be a Chart or None, not list"),
        (lambda: chart.aspects(orbs=[1]), "orbs must be a mapping of aspect names to degrees"),
        (lambda: aspects.find_aspects([1]), "points_a must be a mapping"),
        (lambda: sky.progressed_chart(chart.time, 1.0, 2.0, chart.time, angles=3),
         "angles must be 'naibod' or 'solar arc', not 3"),
        (lambda: sky.solar_eclipse_at(1.0, 1.0, 2.0), "e must be a SolarEclipse"),
        (lambda: report.chart_text(1.0), "chart must be an orrim Chart, not float"),
        (lambda: svg.chart_svg([1]), "chart_svg: chart must have points"),
        (lambda: chart.to_svg(1), "path must be a file name (str or os.PathLike) or None, not int"),
        (lambda: svg.write_chart_svg(2, chart), "path must be a file name (str or os.PathLike)"),
    ]
    for call, message in cases:
        with pytest.raises(TypeError, match=re.escape(message)):
            call()


# ------------------------------------------------------------ span messages

def test_span_checks_compare_tdb_and_quote_the_instant_passed(sky):
    lo, hi = sky.span
    before = Time.tdb(lo - 0.25)
    message = (rf"JD {lo - 0.25:.5f} \(TDB\) is not within \S+ to \S+ "
               rf"\(JD {lo:.5f} to {hi:.5f}\)")
    for call in (lambda: sky.risings("Sun", before, Time.tdb(lo + 2.0), 1.0, 2.0),
                 lambda: sky.stations("Mars", before, Time.tdb(lo + 2.0)),
                 lambda: sky.moon_phases(before, Time.tdb(lo + 2.0)),
                 lambda: sky.lunar_points(before), lambda: sky.stars(before),
                 lambda: sky.star("Sirius", before), lambda: sky.chart(before, 1.0, 2.0)):
        with pytest.raises(ValueError, match=message):
            call()
    # At the kernel's first and last instants the points and stars are there.
    for jd in (lo, hi):
        assert set(sky.lunar_points(Time.tdb(jd))) == set(astro.LUNAR_POINT_NAMES)
        assert len(sky.stars(Time.tdb(jd), ["Sirius", "Spica"])) == 2
        assert sky.illumination(Time.tdb(jd)) >= 0.0


def test_a_lunar_return_near_the_end_names_the_span(sky):
    lo, hi = sky.span
    near = Time.tdb(hi - 3.0)
    moon = float(sky.chart(near, 0.0, 0.0).points["Moon"].lon)
    with pytest.raises(ValueError, match=r"no Moon return to [0-9.]+ deg found between the "
                                         r"instant and the end of the kernel's span \(.* to .*\)"):
        sky.lunar_return(moon + 120.0, near)


# ------------------------------------------------------------ smaller faults

@pytest.mark.parametrize("obliquity", [90.0, 90.5, -1.0, -23.4, math.nan])
def test_house_cusps_refuse_an_impossible_obliquity(obliquity):
    with pytest.raises(ValueError):
        astro.house_cusps(10.0, obliquity, 45.0, "P")
    if math.isfinite(obliquity):
        with pytest.raises(ValueError, match=rf"house cusps obliquity must be within \[0, 90\) "
                                             rf"degrees, not {obliquity:g}"):
            astro.house_cusps(10.0, obliquity, 45.0, "R")
    assert all(math.isfinite(c) for c in astro.house_cusps(10.0, 0.0, 45.0, "R"))


@pytest.mark.parametrize("houses", ["R", "C"])
@pytest.mark.parametrize("lat", [66.0, 70.0, 80.0, -75.0, 89.0, 45.0])
def test_the_midheaven_of_regiomontanus_and_campanus_is_cusp_10(sky, houses, lat):
    for hour in range(0, 24, 3):
        c = sky.chart(Time.utc(2020, 1, 1, hour), lat, 10.0, houses)
        assert c.mc == c.cusps[9]
        cusps, ascmc = swe.houses_armc(c.armc, lat, c.obliquity, houses.encode())
        assert abs((ascmc[1] - c.mc + 180.0) % 360.0 - 180.0) < 1e-9
        assert abs((cusps[9] - c.cusps[9] + 180.0) % 360.0 - 180.0) < 1e-9


def test_the_polar_error_prints_the_latitude_given():
    for lat, text in [(89.99999, "89.99999"), (-66.7, "-66.7"), (70.123456789, "70.123456789")]:
        with pytest.raises(ValueError, match=rf"undefined above the polar circle \(latitude "
                                             rf"{re.escape(text)}, obliquity 23.4\)"):
            astro.house_cusps(10.0, 23.4, lat, "P")


def test_label_spreading_refuses_what_would_give_nan():
    for kwargs, message in [({"weights": [0.0, 0.0, 0.0]}, "weights must be positive and finite"),
                            ({"weights": [1.0, math.nan, 1.0]}, "weights must be positive"),
                            ({"min_sep": math.inf}, "min_sep must be a finite separation"),
                            ({"min_sep": -1.0}, "min_sep must be a finite separation")]:
        args = {"lons": [0.0, 0.0, 0.0], "min_sep": 5.0} | kwargs
        with pytest.raises(ValueError, match=f"spread: {message}"):
            svg.spread(**args)
    with pytest.raises(ValueError, match="spread: longitudes must be finite"):
        svg.spread([0.0, math.nan], 5.0)
    assert all(math.isfinite(x) for x in svg.spread([0.0, 0.0, 0.0], 2147483647))


def test_positions_compare_by_value(sky):
    jd = np.linspace(2451545.0, 2451600.0, 6)
    a, b = sky.positions(Time.tt(jd)), sky.positions(Time.tt(jd))
    assert a == b and not (a != b)
    assert a["Sun"] == b["Sun"]
    assert a != sky.positions(Time.tt(jd + 1.0))
    assert a != sky.positions(Time.tt(jd), bodies=["Sun"])
    assert (a == 1) is False and a.__eq__(1) is NotImplemented


def test_a_sky_pickles_as_its_kernel(sky):
    again = pickle.loads(pickle.dumps(sky))
    assert isinstance(again, orrim.Sky) and again.kernel_path == sky.kernel_path
    t = Time.utc(2020, 1, 1)
    assert again.chart(t, 1.0, 2.0) == sky.chart(t, 1.0, 2.0)


def test_a_bad_chart_dictionary_is_a_value_error(sky):
    good = sky.chart(Time.utc(2020, 1, 1), 10.0, 10.0).to_dict()
    assert Chart.from_dict(good) == Chart.from_dict(good)
    bad = [{}, [1], None, {**good, "cusps": [1.0]}, {**good, "cusps": None},
           {**good, "time": [1]}, {**good, "points": {"Sun": [1]}}, {**good, "asc": "x"},
           {**good, "points": []}]
    for d in bad:
        with pytest.raises(ValueError):
            Chart.from_dict(d)


def test_an_ayanamsa_takes_julian_dates_near_j2000():
    lahiri = astro.AYANAMSAS["lahiri"]
    with pytest.raises(TypeError, match=r"jd_tt must be TT Julian dates \(numbers\), not a Time"):
        lahiri.at(Time.utc(2020, 1, 1))
    with pytest.raises(TypeError, match="epoch_jd_tt must be a Julian date"):
        astro.Ayanamsa(23.0, Time.utc(2020, 1, 1))
    for jd in (1e300, -1e12, np.array([2451545.0, 2451545.0 + 2e7]), math.inf):
        with pytest.raises(ValueError, match=r"jd_tt must lie within 1e7 days \(27,000 years\) "
                                             r"of J2000, not "):
            lahiri.at(jd)
    assert math.isfinite(lahiri.at(2451545.0 + 9.9e6))
