"""Longitude events and occultations on DE440 against an independent search: jplephem
positions sampled with NumPy and refined with SciPy's brentq / bounded minimisation.
Also several host threads running searches on shared evaluators."""

import math

import numpy as np
import pytest
from scipy.optimize import brentq, minimize_scalar

from support.ephemeris import De440Graph, JplReference
from support.threads import run_threads

J1990 = 2447892.5
SPAN = (J1990, J1990 + 50 * 365.25)  # 50 years
RAD = {"moon": 1737.4, "venus": 6051.8, "mars": 3389.5, "jupiter": 71492.0, "saturn": 60268.0}


@pytest.fixture(scope="module")
def graph(native, de440_path):
    return De440Graph(native, de440_path)


@pytest.fixture(scope="module")
def ref(de440_path):
    return JplReference(de440_path)


def frame_lon(p):
    return np.degrees(np.arctan2(p[1], p[0])) % 360.0


def wrap(d):
    return (np.asarray(d) + 180.0) % 360.0 - 180.0


def reference_roots(f, a, b, step, jump=None):
    """Sign changes of the vectorised f on the grid, refined with brentq; a change whose
    values differ by more than `jump` is a wrap, not a zero, and is left out."""
    t = np.arange(a, b, step)
    v = f(t)
    idx = np.nonzero(v[:-1] * v[1:] <= 0)[0]
    out = []
    for i in idx:
        if jump is not None and abs(v[i + 1] - v[i]) > jump:
            continue
        out.append(brentq(lambda x: float(f(np.array([x]))[0]), t[i], t[i + 1], xtol=1e-11))
    return np.array(out)


def zeros_only(native_roots, f, tol=1e-6):
    """The native roots at which f is about 0 (the wrap jumps removed)."""
    r = np.array(native_roots)
    return r[np.abs(f(r)) < tol] if len(r) else r


def match(got, want, tol=1e-6):
    assert len(got) == len(want) > 0
    worst = float(np.max(np.abs(np.asarray(got) - want)))
    print(f"{len(got)} events, largest difference {worst:.2e} day")
    assert worst < tol, worst
    return worst


@pytest.mark.parametrize("pair, step", [(("sun", "moon"), 1.0), (("mars", "jupiter"), 2.0),
                                        (("sun", "mercury"), 1.0)])
def test_conjunctions(native, graph, ref, pair, step):
    a, b = pair
    f = lambda t: wrap(frame_lon(ref.state(a, t)[:3]) - frame_lon(ref.state(b, t)[:3]))
    got = native.find_conjunctions(graph.bodies[a], graph.bodies[b], graph.earth, *SPAN, step)
    match(zeros_only(got, f), reference_roots(f, *SPAN, step, jump=90))


@pytest.mark.parametrize("pair, angle, step", [(("sun", "moon"), 90.0, 1.0), (("venus", "mars"), -120.0, 2.0)])
def test_aspects(native, graph, ref, pair, angle, step):
    a, b = pair
    f = lambda t: wrap(wrap(frame_lon(ref.state(a, t)[:3]) - frame_lon(ref.state(b, t)[:3])) - angle)
    got = native.find_aspects(graph.bodies[a], graph.bodies[b], graph.earth, angle, *SPAN, step)
    match(zeros_only(got, f), reference_roots(f, *SPAN, step, jump=90))


@pytest.mark.parametrize("body", ["mercury", "mars", "jupiter"])
def test_stations(native, graph, ref, body):
    def rate(t):
        s = ref.state(body, t)
        return np.degrees((s[4] * s[0] - s[3] * s[1]) / (s[0] ** 2 + s[1] ** 2))

    got = native.find_stations(graph.bodies[body], graph.earth, *SPAN, 1.0)
    match(got, reference_roots(rate, *SPAN, 1.0))


@pytest.mark.parametrize("body", ["sun", "mars", "moon"])
def test_ingresses(native, graph, ref, body):
    def offset(t):
        m = frame_lon(ref.state(body, t)[:3]) % 30.0
        return np.where(m > 15.0, m - 30.0, m)

    # the Moon's 1600 ingresses of 10 years keep the reference's scalar refinements short
    span = (SPAN[0], SPAN[0] + 3652.5) if body == "moon" else SPAN
    step = 0.25 if body == "moon" else 1.0
    got = native.find_ingresses(graph.bodies[body], graph.earth, *span, step)
    match(zeros_only(got, offset), reference_roots(offset, *span, step, jump=10))


def test_aspects_to_longitude_against_erfa(native, graph, ref, nutation_tables):
    import erfa

    def true_ecliptic_lon(t):
        out = []
        for jd in np.atleast_1d(t):
            p = ref.state("sun", jd)[:3]
            dpsi, deps = erfa.nut06a(jd, 0.0)
            v = erfa.pnm06a(jd, 0.0) @ p
            eps = erfa.obl06(jd, 0.0) + deps
            out.append(math.degrees(math.atan2(v[1] * math.cos(eps) + v[2] * math.sin(eps), v[0])))
        return np.array(out)

    f = lambda t: wrap(true_ecliptic_lon(t) - 100.0 - (-10.0))
    span = (J1990, J1990 + 50 * 365.25)
    got = native.find_aspects_to_longitude(graph.bodies["sun"], graph.earth, 100.0, -10.0, *span, 5.0)
    match(zeros_only(got, f), reference_roots(f, *span, 5.0, jump=90))


def test_occultations_by_the_moon(native, graph, ref):
    """Geocentric overlaps of the Moon's disk with planets' disks over 2022-2026 against a
    fine NumPy sampling refined with SciPy; contacts against brentq."""
    a, b, dt = 2459580.5, 2459580.5 + 5 * 365.25, 0.5
    found = 0
    for planet in ("venus", "mars", "jupiter", "saturn"):
        def sep(t):
            p, q = ref.state("moon", t)[:3], ref.state(planet, t)[:3]
            c = np.sum(p * q, axis=0) / np.linalg.norm(p, axis=0) / np.linalg.norm(q, axis=0)
            return np.degrees(np.arccos(np.clip(c, -1, 1)))

        def radii(t):
            dm = np.linalg.norm(ref.state("moon", t)[:3])
            dp = np.linalg.norm(ref.state(planet, t)[:3])
            return math.degrees(math.asin(RAD["moon"] / dm)) + math.degrees(math.asin(RAD[planet] / dp))

        t = np.arange(a, b, 0.02)
        s = sep(t)
        want = []
        for i in np.nonzero((s[1:-1] < s[:-2]) & (s[1:-1] < s[2:]))[0] + 1:
            # minimised in an offset from the grid node: the bounded method's relative
            # tolerance at Julian-date scale would be some 0.04 day
            tm = t[i] + minimize_scalar(lambda x: float(sep(np.array([t[i] + x]))[0]), bounds=(-0.02, 0.02),
                                        method="bounded", options={"xatol": 1e-9}).x
            if sep(np.array([tm]))[0] < radii(tm):
                want.append(tm)
        got = native.find_occultations(graph.bodies["moon"], RAD["moon"], graph.bodies[planet],
                                       RAD[planet], graph.earth, a, b, dt)
        assert len(got) == len(want)
        for e, tm in zip(got, want):
            assert abs(e.t_mid - tm) < 2e-5
            contact = radii(e.t_mid)
            c = lambda x: float(sep(np.array([x]))[0]) - contact
            assert abs(e.t_start - brentq(c, e.t_mid - 0.1, e.t_mid, xtol=1e-11)) < 1e-7
            assert abs(e.t_end - brentq(c, e.t_mid, e.t_mid + 0.1, xtol=1e-11)) < 1e-7
            assert e.is_total == (sep(np.array([e.t_mid]))[0] < abs(
                math.degrees(math.asin(RAD["moon"] / np.linalg.norm(ref.state("moon", e.t_mid)[:3])))
                - math.degrees(math.asin(RAD[planet] / np.linalg.norm(ref.state(planet, e.t_mid)[:3])))))
        found += len(got)
    assert found >= 3


def test_threads_share_evaluators(native, graph, nutation_tables):
    """Four host threads running different searches on the same evaluators at once get
    the sequential results."""
    span = (J1990, J1990 + 5 * 365.25)
    jobs = [
        lambda: native.find_stations(graph.bodies["mercury"], graph.earth, *span, 1.0),
        lambda: native.find_conjunctions(graph.bodies["sun"], graph.bodies["moon"], graph.earth, *span, 1.0),
        lambda: native.find_ingresses(graph.bodies["mercury"], graph.earth, *span, 1.0),
        lambda: native.find_aspects_to_longitude(graph.bodies["moon"], graph.earth, 0.0, 0.0, *span, 1.0),
    ]
    want = [job() for job in jobs]
    pool = native.SearchPool()
    pool.add_station_task(graph.bodies["mercury"], graph.earth)
    pool.add_occultation_task(graph.bodies["moon"], 1737.4, graph.bodies["mercury"], 2439.7, graph.earth)
    want_pool = [(r.type, r.jd, r.value) for r in pool.run(*span)]
    for _ in range(2):
        got, _ = run_threads(5, lambda slot: jobs[slot]() if slot < 4 else
                             [(r.type, r.jd, r.value) for r in pool.run(*span)])
        assert got[:4] == want
        assert got[4] == want_pool
