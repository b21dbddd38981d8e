"""Longitude events, occultations and the search pool on synthetic evaluators with known
answers: the host surface (EventType, result classes, argument forms), every error
message, the wrap roots, the mends of hanging angles and steps, and the pool."""

import math
import pickle
import threading

import numpy as np
import pytest

J2000 = 2451545.0
DAY = 86400.0
NAN, INF = float("nan"), float("inf")
R = 1.0e8  # km


def constant(native, state=(0.0,) * 6):
    return native.ChebyshevEvaluator(-1e10, 2e10, 1, 6, 1, list(state))


def circular(native, period_days, phase_deg=0.0, radius=R, span=(J2000 - 10, J2000 + 200), z=0.0):
    """A body on a circle in the x-y plane with uniform frame longitude
    phase + 360 (t - J2000) / period, as a Hermite interpolation of dense exact states."""
    t = np.arange(span[0], span[1] + 0.05, 0.05)
    w = 2 * math.pi / period_days
    ang = math.radians(phase_deg) + w * (t - J2000)
    rows = [radius * np.cos(ang), radius * np.sin(ang), z + 0 * t,
            -radius * w / DAY * np.sin(ang), radius * w / DAY * np.cos(ang), 0 * t]
    return native.Type13Evaluator(t.tolist(), [v for r in rows for v in r], 8)


def linear(native, y0, y1, t0, t1, x=R):
    """A body moving along the line x = const from y0 to y1 over [t0, t1] (velocity from
    the Chebyshev derivative); coefficients highest degree first, covering [t0, t1] only."""
    coeffs = [0.0, x, (y1 - y0) / 2, (y0 + y1) / 2, 0.0, 0.0]
    return native.ChebyshevEvaluator((t0 - J2000) * DAY, (t1 - t0) * DAY, 1, 3, 2, coeffs)


@pytest.fixture
def origin(native):
    return constant(native)


# ---------------------------------------------------------------- EventType surface


def test_event_type_surface(native):
    E = native.EventType
    assert [(m.name, m.value, int(m)) for m in E.__members__.values()] == [
        ("STATION", 0, 0), ("INGRESS", 1, 1), ("OCCULTATION", 2, 2)]
    assert list(E.__members__) == ["STATION", "INGRESS", "OCCULTATION"]
    assert E(1) == E.INGRESS and E(1) != E.STATION
    assert repr(E.OCCULTATION) == "<EventType.OCCULTATION: 2>"
    assert str(E.STATION) == "EventType.STATION"
    assert native.STATION is E.STATION and native.INGRESS is E.INGRESS
    assert native.OCCULTATION is E.OCCULTATION
    assert [10, 20, 30][E.OCCULTATION] == 30
    assert hash(E.INGRESS) == 1
    assert pickle.loads(pickle.dumps(E.OCCULTATION)) == E.OCCULTATION
    assert E.INGRESS.__getstate__() == 1


def test_registration_order(native):
    names = [n for n in vars(native) if not n.startswith("__")]
    order = ["NegateEvaluator", "longitude_difference", "longitude_difference_batch",
             "ecliptic_longitude_batch", "find_aspects_to_longitude", "declination_batch",
             "angular_separation", "find_conjunctions", "find_aspects", "find_stations",
             "find_ingresses", "OccultationEvent", "find_occultations", "EventType", "STATION",
             "INGRESS", "OCCULTATION", "SearchResult", "SearchPool", "Vec3"]
    assert [n for n in names if n in order] == order
    tail = ["solve_light_time", "find_solar_eclipses", "find_lunar_eclipses",
            "find_solar_syzygy_candidates", "find_lunar_syzygy_candidates", "Event",
            "radec_to_vec3"]
    assert [n for n in names if n in tail] == tail


@pytest.mark.parametrize("cls", ["OccultationEvent", "SearchResult", "Event"])
def test_result_classes_have_no_host_constructor(native, cls):
    with pytest.raises(TypeError):
        getattr(native, cls)()


def test_positional_only_functions(native, origin):
    with pytest.raises(TypeError):
        native.longitude_difference(body1=origin, body2=origin, observer=origin, jd=J2000)
    with pytest.raises(TypeError):
        native.find_stations(origin, origin, J2000, J2000 + 1, step=1.0)


# ---------------------------------------------------------------- direct evaluations


def test_longitude_difference_and_batches(native, origin):
    a = circular(native, 100.0, 10.0)
    b = circular(native, 50.0, 350.0, radius=2 * R, z=R)
    jds = [J2000, J2000 + 3.3, J2000 + 47.0]
    want = [((10 + 3.6 * t) - (350 + 7.2 * t) + 180) % 360 - 180 for t in (0, 3.3, 47.0)]
    got = native.longitude_difference_batch(a, b, origin, jds)
    np.testing.assert_allclose(got, want, atol=1e-8)
    assert [native.longitude_difference(a, b, origin, jd) for jd in jds] == got
    assert native.longitude_difference(a, a, origin, J2000 + 1) == 0.0
    assert native.longitude_difference(origin, origin, origin, J2000) == 0.0
    assert native.longitude_difference_batch(a, b, origin, []) == []
    dec = native.declination_batch(b, origin, jds)
    np.testing.assert_allclose(dec, [math.degrees(math.atan(0.5))] * 3, atol=1e-9)
    assert native.declination_batch(a, origin, []) == []
    assert all(math.isnan(d) for d in native.declination_batch(a, a, jds))


def test_ecliptic_longitude_batch_against_erfa(native, origin, nutation_tables):
    import erfa

    a = circular(native, 100.0, 10.0, z=0.3 * R)
    jds = [J2000, J2000 + 3.3, J2000 + 3.3, J2000 + 47.0]
    got = native.ecliptic_longitude_batch(a, origin, jds)
    for jd, lon in zip(jds, got):
        p = np.array(a.evaluate(jd)[:3])
        dpsi, deps = erfa.nut06a(jd, 0.0)
        v = erfa.pnm06a(jd, 0.0) @ p
        eps = erfa.obl06(jd, 0.0) + deps
        e = np.array([[1, 0, 0], [0, math.cos(eps), math.sin(eps)], [0, -math.sin(eps), math.cos(eps)]]) @ v
        assert 0.0 <= lon < 360.0
        assert abs((lon - math.degrees(math.atan2(e[1], e[0]))) % 360.0) < 1e-7


# ---------------------------------------------------------------- scans, synthetic


def test_conjunctions_of_uniform_motion_include_oppositions(native, origin):
    a = circular(native, 20.0, 0.0)
    b = circular(native, 60.0, 90.0)
    got = native.find_conjunctions(a, b, origin, J2000, J2000 + 120.0, 0.7)
    # difference 18 - 6 = 12 deg/day starting at -90: conjunctions at 7.5 + 30k, oppositions at 22.5 + 30k
    want = sorted([J2000 + 7.5 + 30 * k for k in range(4)] + [J2000 + 22.5 + 30 * k for k in range(4)])
    np.testing.assert_allclose(got, want, atol=1e-6)
    values = [native.longitude_difference(a, b, origin, t) for t in got]
    assert [abs(v) < 1e-6 for v in values] == [True, False] * 4
    assert all(abs(abs(v) - 180) < 1e-6 for v in values[1::2])


def test_aspect_90_returns_its_wrap_root(native, origin):
    a = circular(native, 20.0, 0.0)
    b = circular(native, 60.0, 90.0)
    got = native.find_aspects(a, b, origin, 90.0, J2000 + 1, J2000 + 61.0, 0.7)
    # difference -90 + 12 t: +90 at t = 15, 45; -90 (the wrap) at t = 30, 60
    want = [J2000 + t for t in (15.0, 30.0, 45.0, 60.0)]
    np.testing.assert_allclose(got, want, atol=1e-6)


def test_huge_and_ordinary_angles_agree(native, origin):
    a = circular(native, 20.0, 0.0)
    b = circular(native, 60.0, 90.0)
    span = (J2000 + 1, J2000 + 61, 0.7)
    base = native.find_aspects(a, b, origin, 90.0, *span)
    big = 90.0 + 360.0 * 2.0**40
    np.testing.assert_allclose(native.find_aspects(a, b, origin, big, *span), base, atol=1e-6)
    assert native.find_aspects(a, b, origin, 1e300, *span)  # no hang: answers at once


def test_stations_of_uniform_motion_and_of_a_loop(native, origin):
    assert native.find_stations(circular(native, 20.0), origin, J2000, J2000 + 100, 1.0) == []
    # a body on a circle seen from an observer on a faster inner circle loops backwards
    outer = circular(native, 300.0, 0.0, radius=2 * R)
    inner = circular(native, 30.0, 0.0, radius=R)
    got = native.find_stations(outer, inner, J2000, J2000 + 60, 0.5)
    t = np.linspace(J2000, J2000 + 60, 60001)
    rel = np.array([np.array(outer.evaluate(x)[:3]) - np.array(inner.evaluate(x)[:3]) for x in t[::100]])
    lon = np.unwrap(np.arctan2(rel[:, 1], rel[:, 0]))
    turns = np.nonzero(np.diff(np.sign(np.diff(lon))))[0]
    assert len(got) == len(turns) > 0
    np.testing.assert_allclose(got, t[::100][turns + 1], atol=0.2)


def test_ingresses_from_10_to_50_degrees(native, origin):
    t0, t1 = J2000, J2000 + 40.0
    y0, y1 = R * math.tan(math.radians(10)), R * math.tan(math.radians(50))
    body = linear(native, y0, y1, t0, t1)
    got = native.find_ingresses(body, origin, t0, t1, 1.0)
    s = lambda deg: t0 + (R * math.tan(math.radians(deg)) - y0) / (y1 - y0) * (t1 - t0)
    np.testing.assert_allclose(got, [s(15), s(30), s(45)], atol=1e-7)


def test_aspects_to_a_fixed_longitude(native, origin, nutation_tables):
    a = circular(native, 100.0, 10.0)
    got = native.find_aspects_to_longitude(a, origin, 100.0, 30.0, J2000, J2000 + 150, 1.0)
    lon = native.ecliptic_longitude_batch(a, origin, got)
    wrapped = [((x - 130.0 + 180) % 360) - 180 for x in lon]
    assert sum(abs(w) < 1e-8 for w in wrapped) >= 1
    assert all(abs(w) < 1e-8 or abs(abs(w) - 180) < 1e-8 for w in wrapped)
    same = native.find_aspects_to_longitude(a, origin, 100.0 + 720.0, 30.0 - 360.0, J2000, J2000 + 150, 1.0)
    np.testing.assert_allclose(same, got, atol=1e-9)


# ---------------------------------------------------------------- occultations


def passing_pair(native):
    """Body 2 (far, slow) passed by body 1 (near, fast), seen from the origin; the minimum
    separation is 0.2 deg (body 1 is lifted out of the plane)."""
    near = circular(native, 10.0, -90.0, radius=R, z=R * math.tan(math.radians(0.2)))
    far = circular(native, 1000.0, 0.0, radius=10 * R)
    return near, far


def test_occultation_events_and_contacts(native, origin):
    from scipy.optimize import brentq

    near, far = passing_pair(native)
    r1 = R * math.sin(math.radians(0.3))
    r2 = 10 * R * math.sin(math.radians(0.2))
    events = native.find_occultations(near, r1, far, r2, origin, J2000, J2000 + 6, 0.5)
    assert len(events) == 1
    e = events[0]
    sep = lambda t: native.angular_separation(near, far, origin, t)
    assert abs(e.separation_min - 0.2) < 1e-4 and not e.is_total
    tmid_ref = J2000 + 90 / (36 - 0.36)
    assert abs(e.t_mid - tmid_ref) < 1e-5
    # the radii are kept at their t_mid values; both distances are constant
    contact = math.degrees(math.asin(r1 / math.hypot(R, R * math.tan(math.radians(0.2))))) + 0.2
    assert abs(e.t_start - brentq(lambda t: sep(t) - contact, e.t_mid - 0.1, e.t_mid)) < 1e-8
    assert abs(e.t_end - brentq(lambda t: sep(t) - contact, e.t_mid, e.t_mid + 0.1)) < 1e-8
    with pytest.raises(AttributeError):
        e.t_mid = 0.0
    with pytest.raises(AttributeError):
        e.is_total = True
    assert native.find_occultations(near, 0.0, far, 0.0, origin, J2000, J2000 + 6, 0.5) == []


def test_occultation_total_and_far_contacts(native, origin):
    near, far = passing_pair(native)
    big = R * math.sin(math.radians(5.0))
    e, = native.find_occultations(near, big, far, 1.0, origin, J2000, J2000 + 6, 0.5)
    assert e.is_total
    # the disks overlap for about +-0.14 day: beyond the 0.1-day contact window
    assert e.t_start == e.t_end == e.t_mid


def test_occultation_contacts_revert_at_coverage_edge(native, origin):
    """A body whose coverage starts just after t_mid - h: the backward contact test meets
    the evaluator's refusal, which collapses both contacts onto t_mid (no error), while
    the same search over full coverage finds both contacts within h."""
    near, far = passing_pair(native)
    r1 = R * math.sin(math.radians(0.3))
    r2 = 10 * R * math.sin(math.radians(0.2))
    t_min = J2000 + 90 / (36 - 0.36)
    a, b = t_min - 0.049, t_min + 1.0
    p0, p1 = (np.array(far.evaluate(t)[:3]) for t in (a, b))
    cheb = native.ChebyshevEvaluator((a - J2000) * DAY, (b - a) * DAY, 1, 3, 2,
                                     [(p1[0] - p0[0]) / 2, (p0[0] + p1[0]) / 2,
                                      (p1[1] - p0[1]) / 2, (p0[1] + p1[1]) / 2, 0.0, 0.0])
    e, = native.find_occultations(near, r1, cheb, r2, origin, a, b, 0.05)
    assert abs(e.t_mid - t_min) < 1e-3 and e.t_mid - 0.05 < a
    assert e.t_start == e.t_end == e.t_mid
    full, = native.find_occultations(near, r1, far, r2, origin, a, b, 0.05)
    assert full.t_start < full.t_mid < full.t_end


# ---------------------------------------------------------------- errors and mends


def _calls(native, ev):
    j = J2000
    return {
        "longitude_difference": (lambda a, b, o: native.longitude_difference(a, b, o, j), 3,
                                 "longitude_difference requires body1, body2 and observer evaluators"),
        "longitude_difference_batch": (lambda a, b, o: native.longitude_difference_batch(a, b, o, [j]), 3,
                                       "longitude_difference_batch requires body1, body2 and observer evaluators"),
        "ecliptic_longitude_batch": (lambda a, o: native.ecliptic_longitude_batch(a, o, [j]), 2,
                                     "ecliptic_longitude_batch requires body and observer evaluators"),
        "declination_batch": (lambda a, o: native.declination_batch(a, o, [j]), 2,
                              "declination_batch requires body and observer evaluators"),
        "find_conjunctions": (lambda a, b, o: native.find_conjunctions(a, b, o, j, j + 2, 1.0), 3,
                              "find_conjunctions requires body1, body2 and observer evaluators"),
        "find_aspects": (lambda a, b, o: native.find_aspects(a, b, o, 60.0, j, j + 2, 1.0), 3,
                         "find_aspects requires body1, body2 and observer evaluators"),
        "find_aspects_to_longitude": (lambda a, o: native.find_aspects_to_longitude(a, o, 0.0, 0.0, j, j + 2, 1.0), 2,
                                      "find_aspects_to_longitude requires body and observer evaluators"),
        "find_stations": (lambda a, o: native.find_stations(a, o, j, j + 2, 1.0), 2,
                          "find_stations requires target and observer evaluators"),
        "find_ingresses": (lambda a, o: native.find_ingresses(a, o, j, j + 2, 1.0), 2,
                           "find_ingresses requires target and observer evaluators"),
        "find_occultations": (lambda a, b, o: native.find_occultations(a, 1.0, b, 1.0, o, j, j + 2, 1.0), 3,
                              "find_occultations requires target1, target2 and observer evaluators"),
        "add_station_task": (lambda a, o: native.SearchPool().add_station_task(a, o), 2,
                             "SearchPool.add_station_task requires target and observer evaluators"),
        "add_ingress_task": (lambda a, o: native.SearchPool().add_ingress_task(a, o), 2,
                             "SearchPool.add_ingress_task requires target and observer evaluators"),
        "add_occultation_task": (lambda a, b, o: native.SearchPool().add_occultation_task(a, 1.0, b, 1.0, o), 3,
                                 "SearchPool.add_occultation_task requires target1, target2 and observer evaluators"),
    }


@pytest.mark.parametrize("name", ["longitude_difference", "longitude_difference_batch",
                                  "ecliptic_longitude_batch", "declination_batch",
                                  "find_conjunctions", "find_aspects", "find_aspects_to_longitude",
                                  "find_stations", "find_ingresses", "find_occultations",
                                  "add_station_task", "add_ingress_task", "add_occultation_task"])
def test_absent_evaluators_are_rejected(native, origin, name):
    call, arity, message = _calls(native, origin)[name]
    for slot in range(arity):
        args = [origin] * arity
        args[slot] = None
        with pytest.raises(ValueError) as info:
            call(*args)
        assert str(info.value) == message


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda n, e: n.find_stations(e, e, NAN, J2000, 1.0), "find_stations: jd_start must be finite"),
        (lambda n, e: n.find_stations(e, e, J2000, INF, 1.0), "find_stations: jd_end must be finite"),
        (lambda n, e: n.find_ingresses(e, e, J2000, J2000 + 1, 0.0), "find_ingresses: step must be finite and positive"),
        (lambda n, e: n.find_ingresses(e, e, J2000, J2000 + 1, -1.0), "find_ingresses: step must be finite and positive"),
        (lambda n, e: n.find_conjunctions(e, e, e, J2000, J2000 + 1, NAN), "find_conjunctions: step must be finite and positive"),
        (lambda n, e: n.find_conjunctions(e, e, e, J2000, J2000 + 1, 1e-12), "find_conjunctions: step is too small to advance the scan"),
        (lambda n, e: n.find_aspects(e, e, e, NAN, J2000, J2000 + 1, 1.0), "find_aspects: angle must be finite"),
        (lambda n, e: n.find_aspects(e, e, e, INF, J2000, J2000 + 1, 1.0), "find_aspects: angle must be finite"),
        (lambda n, e: n.find_aspects(e, e, e, 90.0, J2000, -INF, 1.0), "find_aspects: jd_end must be finite"),
        (lambda n, e: n.find_aspects_to_longitude(e, e, INF, 0.0, J2000, J2000 + 1, 1.0), "find_aspects_to_longitude: longitude must be finite"),
        (lambda n, e: n.find_aspects_to_longitude(e, e, 0.0, NAN, J2000, J2000 + 1, 1.0), "find_aspects_to_longitude: angle must be finite"),
        (lambda n, e: n.find_occultations(e, 1.0, e, 1.0, e, NAN, J2000, 1.0), "find_occultations: a must be finite"),
        (lambda n, e: n.find_occultations(e, 1.0, e, 1.0, e, J2000, J2000 + 1, 0.0), "find_occultations: dt must be finite and positive"),
        (lambda n, e: n.SearchPool().run(J2000, NAN), "SearchPool.run: b must be finite"),
        (lambda n, e: n.SearchPool().run(J2000, J2000 + 1, 0.0), "SearchPool.run: dt must be finite and positive"),
        (lambda n, e: n.longitude_difference(e, e, e, NAN), "native evaluator epoch must be finite"),
        (lambda n, e: n.longitude_difference_batch(e, e, e, [J2000, INF]), "native evaluator epoch must be finite"),
        (lambda n, e: n.declination_batch(e, e, [NAN]), "native evaluator epoch must be finite"),
    ],
)
def test_bad_arguments_raise_value_error(native, origin, call, message):
    with pytest.raises(ValueError) as info:
        call(native, origin)
    assert str(info.value) == message


def test_empty_and_reversed_spans(native, origin):
    a = circular(native, 20.0)
    assert native.find_conjunctions(a, origin, origin, J2000 + 5, J2000, 1.0) == []
    assert native.find_stations(a, origin, J2000, J2000, 1.0) == []


def test_evaluator_errors_abort_the_search(native, origin):
    a = linear(native, 0.0, R, J2000, J2000 + 10)
    with pytest.raises(ValueError, match="outside"):
        native.find_ingresses(a, origin, J2000 - 50, J2000 + 10, 1.0)


def test_nutation_error_propagates_before_registration():
    """Run in a fresh interpreter: before the tables are registered the true-ecliptic
    searches fail with the nutation registry's message."""
    import os
    import subprocess
    import sys

    code = (
        "import _orrim_native as n\n"
        "e = n.ChebyshevEvaluator(-1e10, 2e10, 1, 6, 1, [1e8, 2e7, 0, 0, 0, 0])\n"
        "o = n.ChebyshevEvaluator(-1e10, 2e10, 1, 6, 1, [0.0] * 6)\n"
        "for f in (lambda: n.ecliptic_longitude_batch(e, o, [2451545.0]),\n"
        "          lambda: n.find_aspects_to_longitude(e, o, 0.0, 0.0, 2451545.0, 2451546.0, 1.0)):\n"
        "    try:\n        f()\n    except RuntimeError as x:\n        print(x)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         env=dict(os.environ), check=True).stdout.splitlines()
    assert out == ["Native IERS 2000_R06 nutation tables are not registered"] * 2


# ---------------------------------------------------------------- search pool


def test_search_pool(native, origin):
    outer = circular(native, 300.0, 0.0, radius=2 * R)
    inner = circular(native, 30.0, 0.0, radius=R)
    near, far = passing_pair(native)
    pool = native.SearchPool()
    assert pool.run(J2000, J2000 + 60) == []
    pool.add_station_task(outer, inner)
    pool.add_ingress_task(outer, origin)
    pool.add_occultation_task(near, R * math.sin(math.radians(0.3)), far, 1.0, origin)
    got = pool.run(J2000, J2000 + 60, dt=0.5)
    stations = native.find_stations(outer, inner, J2000, J2000 + 60, 0.5)
    ingresses = native.find_ingresses(outer, origin, J2000, J2000 + 60, 0.5)
    occ = native.find_occultations(near, R * math.sin(math.radians(0.3)), far, 1.0, origin, J2000, J2000 + 60, 0.5)
    want = sorted([(native.STATION, t, "STATION", 0.0) for t in stations]
                  + [(native.INGRESS, t, "INGRESS", 0.0) for t in ingresses]
                  + [(native.OCCULTATION, e.t_mid, "OCCULTATION", e.separation_min) for e in occ],
                  key=lambda r: r[1])
    assert occ and stations and ingresses
    assert [(r.type, r.jd, r.description, r.value) for r in got] == want
    again = pool.run(a=J2000, b=J2000 + 60, dt=0.5)
    assert [(r.type, r.jd) for r in again] == [(r.type, r.jd) for r in got]
    assert len(pool.run(J2000, J2000 + 60)) == len(got)  # dt defaults to 0.5
    for field in ("type", "jd", "description", "value"):
        with pytest.raises(AttributeError):
            setattr(got[0], field, getattr(got[0], field))


def test_search_pool_error_aborts_the_run(native, origin):
    pool = native.SearchPool()
    pool.add_station_task(circular(native, 20.0), origin)
    pool.add_ingress_task(linear(native, 0.0, R, J2000, J2000 + 5), origin)
    with pytest.raises(ValueError, match="outside"):
        pool.run(J2000, J2000 + 50)


def test_search_pool_changed_during_a_run(native, origin):
    """A run works on the task list as it was when the run started; tasks added from
    another thread meanwhile are kept for later runs and never tear the running one."""
    body = circular(native, 20.0, span=(J2000 - 10, J2000 + 400))
    pool = native.SearchPool()
    for _ in range(40):
        pool.add_ingress_task(body, origin)
    per_task = len(native.find_ingresses(body, origin, J2000, J2000 + 380, 0.5))
    started = threading.Event()
    added = []

    def adder():
        started.wait()
        for _ in range(200):
            pool.add_ingress_task(body, origin)
            added.append(1)

    t = threading.Thread(target=adder)
    t.start()
    started.set()
    got = pool.run(J2000, J2000 + 380)
    t.join()
    assert len(got) % per_task == 0 and 40 * per_task <= len(got) <= 240 * per_task
    assert len(pool.run(J2000, J2000 + 380)) == 240 * per_task
