"""The evaluator graph: leaf evaluators built from host data, composites, the site and
star evaluators against pyerfa, the evaluator form of angular_separation, and every
construction and evaluation error."""

import gc
import math

import erfa
import numpy as np
import pytest

J2000 = 2451545.0
DAY = 86400.0
NAN, INF = float("nan"), float("inf")


def constant(native, state):
    """A six-component Chebyshev evaluator returning `state` over some 600 years."""
    return native.ChebyshevEvaluator(-1e10, 2e10, 1, 6, 1, list(state))


def cheb3(native, seed=0, records=4, coeffs=5, intlen=2 * DAY, init=-DAY):
    rng = np.random.default_rng(seed)
    c = rng.uniform(-1e3, 1e3, size=(records, 3, coeffs))
    return native.ChebyshevEvaluator(init, intlen, records, 3, coeffs, c.ravel().tolist()), c, init, intlen


def test_chebyshev_evaluator_matches_numpy(native):
    ev, c, init, intlen = cheb3(native)
    for d in [0.0, 0.3 * intlen, intlen, 2.5 * intlen, 4 * intlen]:
        jd = J2000 + (init + d) / DAY
        d = (jd - J2000) * DAY - init  # the offset the Julian date stands for
        i = min(int(d // intlen), 3)
        s = (d - i * intlen) / intlen * 2 - 1
        want = [np.polynomial.chebyshev.chebval(s, c[i][k][::-1]) for k in range(3)]
        got = ev.evaluate(jd)
        assert got[:3] == pytest.approx(want, rel=1e-12, abs=1e-9)
        assert got[3:] == [0.0, 0.0, 0.0]


@pytest.mark.parametrize("d", [-1e-3, 4 * 2 * DAY + 1.0])
def test_chebyshev_evaluator_coverage(native, d):
    ev, _, init, _ = cheb3(native)
    with pytest.raises(ValueError, match="^ChebyshevEvaluator epoch is outside payload coverage$"):
        ev.evaluate(J2000 + (init + d) / DAY)


@pytest.mark.parametrize(
    "args, ending",
    [
        ((NAN, DAY, 1, 3, 1, [0.0] * 3), "init and interval must be finite with interval > 0"),
        ((0.0, 0.0, 1, 3, 1, [0.0] * 3), "init and interval must be finite with interval > 0"),
        ((0.0, INF, 1, 3, 1, [0.0] * 3), "init and interval must be finite with interval > 0"),
        ((0.0, DAY, 1, 7, 1, [0.0] * 7), "component count exceeds the six-value result vessel"),
        ((0.0, DAY, 0, 3, 1, []), "invalid payload dimensions"),
        ((0.0, DAY, 1, 0, 1, []), "invalid payload dimensions"),
        ((0.0, DAY, 1, 3, -2, [0.0] * 3), "invalid payload dimensions"),
        ((0.0, DAY, 2**40, 6, 2**40, [0.0]), "invalid payload dimensions"),
        ((0.0, DAY, 2, 3, 1, [0.0] * 3), "coefficient payload size does not match dimensions"),
        ((0.0, DAY, 1, 3, 1, [0.0, NAN, 0.0]), "coefficients must be finite"),
    ],
)
def test_chebyshev_evaluator_validation(native, args, ending):
    with pytest.raises(ValueError) as info:
        native.ChebyshevEvaluator(*args)
    assert str(info.value) == "ChebyshevEvaluator: " + ending


def type13_data(count=12):
    t = np.cumsum([0.0] + [0.3 * DAY * (1 + i % 2) for i in range(count - 1)])
    w = 2 * math.pi / (20 * DAY)
    rows = [np.cos(w * t) * 1e5, np.sin(w * t) * 1e5, t * 0.0 + 7.0,
            -np.sin(w * t) * 1e5 * w, np.cos(w * t) * 1e5 * w, t * 0.0]
    return [J2000 + x / DAY for x in t], [list(r) for r in rows]


@pytest.mark.parametrize("window", [1, 2, 5, 12])
def test_type13_evaluator_is_the_type13_record(native, window):
    epochs, rows = type13_data()
    flat = [v for r in rows for v in r]
    ev = native.LagrangeEvaluator(epochs, flat, window)
    assert type(ev) is native.Type13Evaluator
    for jd in (epochs[0] - 0.5, epochs[3], (epochs[5] + epochs[6]) / 2, epochs[-1] + 0.1):
        assert ev.evaluate(jd) == native.spk_type13_record(epochs, rows, window, jd)


@pytest.mark.parametrize(
    "epochs, states, window, ending",
    [
        ([], [], 1, "window must be in [1, epoch_count]"),
        ([0.0, 1.0], [0.0] * 12, 0, "window must be in [1, epoch_count]"),
        ([0.0, 1.0], [0.0] * 12, 3, "window must be in [1, epoch_count]"),
        ([0.0, 1.0], [0.0] * 11, 1, "states must contain six rows per epoch"),
        ([0.0, NAN], [0.0] * 12, 1, "epochs must be finite and strictly increasing"),
        ([1.0, 0.0], [0.0] * 12, 1, "epochs must be finite and strictly increasing"),
        ([0.0, 1.0], [0.0] * 11 + [INF], 1, "states must be finite"),
    ],
)
def test_type13_evaluator_validation(native, epochs, states, window, ending):
    with pytest.raises(ValueError) as info:
        native.Type13Evaluator(epochs, states, window)
    assert str(info.value) == "Type13Evaluator: " + ending


def test_composites_combine_all_six_components(native):
    a = constant(native, [1.0, 2.0, 3.0, 4.0, 5.0, 6.0])
    b = constant(native, [0.5, -1.0, 10.0, 0.25, 0.0, -6.0])
    jd = J2000 + 10.0
    sa, sb = a.evaluate(jd), b.evaluate(jd)
    assert native.RelativeEvaluator(a, b).evaluate(jd) == [x - y for x, y in zip(sa, sb)]
    assert native.SumEvaluator(a, b).evaluate(jd) == [x + y for x, y in zip(sa, sb)]
    assert native.NegateEvaluator(native.RelativeEvaluator(a, b)).evaluate(jd) == native.RelativeEvaluator(
        b, a
    ).evaluate(jd)
    assert native.NegateEvaluator(a).evaluate_batch([jd, jd + 1]) == [[-x for x in sa]] * 2


def test_composites_keep_their_operands_alive(native):
    a = constant(native, [1.0] * 6)
    rel = native.RelativeEvaluator(a, constant(native, [0.5] * 6))
    del a
    gc.collect()
    assert rel.evaluate(J2000 + 1) == [0.5] * 6


def test_operand_errors_propagate_unchanged(native):
    short, _, _, _ = cheb3(native)
    graph = native.SumEvaluator(constant(native, [0.0] * 6), native.NegateEvaluator(short))
    with pytest.raises(ValueError, match="^ChebyshevEvaluator epoch is outside payload coverage$"):
        graph.evaluate(J2000 + 50.0)  # beyond the short operand's coverage


@pytest.mark.parametrize(
    "build, message",
    [
        (lambda n, e: n.RelativeEvaluator(None, e), "RelativeEvaluator requires target and center evaluators"),
        (lambda n, e: n.RelativeEvaluator(e, None), "RelativeEvaluator requires target and center evaluators"),
        (lambda n, e: n.SumEvaluator(e, None), "SumEvaluator requires two evaluators"),
        (lambda n, e: n.NegateEvaluator(None), "NegateEvaluator requires a source evaluator"),
        (lambda n, e: n.TtToTdbEvaluator(None), "TtToTdbEvaluator requires a raw evaluator"),
        (lambda n, e: n.TopocentricEvaluator(None, 0.0, 0.0, 0.0), "TopocentricEvaluator requires a source evaluator"),
        (lambda n, e: n.angular_separation(e, None, e, J2000), "angular_separation requires three evaluators"),
    ],
)
def test_absent_operands_are_refused(native, build, message):
    with pytest.raises(ValueError) as info:
        build(native, constant(native, [0.0] * 6))
    assert str(info.value) == message


@pytest.mark.parametrize(
    "make",
    [
        lambda n: constant(n, [1.0] * 6),
        lambda n: n.RelativeEvaluator(constant(n, [1.0] * 6), constant(n, [1.0] * 6)),
        lambda n: n.SumEvaluator(constant(n, [1.0] * 6), constant(n, [1.0] * 6)),
        lambda n: n.NegateEvaluator(constant(n, [1.0] * 6)),
        lambda n: n.TopocentricEvaluator(constant(n, [1.0] * 6), 10.0, 20.0, 30.0),
        lambda n: n.FixedStarEvaluator(1.0, 2.0, 3.0, 4.0, 5.0, 6.0),
        lambda n: n.Type13Evaluator([0.0, 1.0], [0.0] * 12, 1),
    ],
)
def test_non_finite_epochs_are_refused(native, make):
    ev = make(native)
    for jd in (NAN, INF, -INF):
        with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
            ev.evaluate(jd)
    with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
        ev.evaluate_batch([J2000, INF])
    assert ev.evaluate_batch([]) == []


def test_first_result_at_any_finite_epoch_and_repeated_epochs(native):
    ev = native.Type13Evaluator([-5e5, 1.0], [1.0] * 12, 2)
    first = ev.evaluate(-1e5)  # a negative epoch is an ordinary first request
    assert ev.evaluate(-1e5) == first
    assert ev.evaluate_batch([-1e5, 0.5, -1e5]) == [first, ev.evaluate(0.5), first]


def test_tt_to_tdb_evaluator(native):
    assert abs(native.TtToTdbEvaluator.convert(J2000) - J2000) < 2e-8
    assert native.TtToTdbEvaluator.convert(jd_tt=J2000 + 100) != J2000 + 100
    ev, _, init, _ = cheb3(native)
    tt = native.TtToTdbEvaluator(raw_tdb_evaluator=ev)
    jd_tt = J2000 + 2.3
    assert tt.evaluate(jd_tt) == ev.evaluate(native.TtToTdbEvaluator.convert(jd_tt))
    with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
        tt.evaluate(NAN)


def gmst_rad(jd):
    return erfa.gmst06(jd, 0.0, jd, 0.0)


@pytest.mark.parametrize("lat, lon, elev", [(0.0, 0.0, 0.0), (51.48, -0.0015, 46.0), (-33.9, 151.2, 1200.0), (89.9, 45.0, -30.0)])
@pytest.mark.parametrize("jd", [J2000 + 0.123, 2460676.75])
def test_topocentric_evaluator_matches_erfa(native, lat, lon, elev, jd):
    source = [4e5, -2e5, 1e5, 100.0, 200.0, -300.0]
    ev = native.TopocentricEvaluator(constant(native, source), lat, lon, elev)
    site = erfa.gd2gc(1, math.radians(lon), math.radians(lat), elev) / 1000.0
    th = gmst_rad(jd)
    X = site[0] * math.cos(th) - site[1] * math.sin(th)
    Y = site[0] * math.sin(th) + site[1] * math.cos(th)
    w = 6.30038736
    want = [source[0] - X, source[1] - Y, source[2] - site[2], source[3] + w * Y, source[4] - w * X, source[5]]
    # The sidereal time formula works from the single-part date: ~1e-8 rad from ERFA's.
    assert ev.evaluate(jd) == pytest.approx(want, rel=1e-12, abs=1e-3)


def test_topocentric_evaluator_at_zero_sidereal_time(native):
    # Find the epoch where GMST is 0 by one Newton step from a close guess.
    jd = 2451544.5 + (360 - 100.4606184) / 360.9856473662862
    for _ in range(3):
        jd -= math.remainder(gmst_rad(jd), 2 * math.pi) / (2 * math.pi * 1.0027379)
    got = native.TopocentricEvaluator(constant(native, [0.0] * 6), 0.0, 0.0, 0.0).evaluate(jd)
    # A Julian date resolves the rotation to about 3e-9 rad, some 2e-5 km at the equator.
    assert got == pytest.approx([-6378.137, 0.0, 0.0, 0.0, -6378.137 * 6.30038736, 0.0], abs=1e-3)


def test_fixed_star_evaluator(native):
    far = native.FixedStarEvaluator(0, 0, 0, 0, 0, 0)
    for jd in (J2000, J2000 + 36525.0, 0.0):
        assert far.evaluate(jd) == [9.4607e18, 0.0, 0.0, 0.0, 0.0, 0.0]
    near = native.FixedStarEvaluator(ra_deg=0, dec_deg=0, pmra_mas=0, pmdec_mas=0, parallax=1000, rv=0)
    assert near.evaluate(J2000)[0] == pytest.approx(206264.80624709636 * 149597870.7, rel=1e-15)


def test_fixed_star_linear_space_motion(native):
    ra, dec, pmra, pmdec, plx, rv = 101.287, -16.716, -546.01, -1223.07, 379.21, -5.5
    star = native.FixedStarEvaluator(ra, dec, pmra, pmdec, plx, rv)
    D = (1000 / plx) * 206264.80624709636 * 149597870.7
    u = erfa.s2c(math.radians(ra), math.radians(dec))
    assert star.evaluate(J2000)[:3] == pytest.approx(D * u, rel=1e-14)
    # Fifty years later: the direction has moved by the proper motion (to first order)
    # and the distance by the radial velocity.
    t = 50.0
    pos = np.array(star.evaluate(J2000 + t * 365.25)[:3])
    mas = math.radians(1 / 3.6e6)
    p = np.array([-math.sin(math.radians(ra)), math.cos(math.radians(ra)), 0.0])
    q = np.cross(u, p)
    assert np.dot(pos, p) / D == pytest.approx(pmra * mas * t, rel=1e-9)
    assert np.dot(pos, q) / D == pytest.approx(pmdec * mas * t, rel=1e-9)
    assert np.dot(pos, u) - D == pytest.approx(rv * 3.15576e7 * t, rel=1e-6)
    assert star.evaluate(J2000 + 10)[3:] == [0.0, 0.0, 0.0]


def test_angular_separation_over_evaluators(native):
    a = constant(native, [1.0, 0.0, 0.0, 0, 0, 0])
    b = constant(native, [1.0, 1.0, 0.0, 0, 0, 0])
    o = constant(native, [0.0, 1.0, 0.0, 0, 0, 0])
    assert native.angular_separation(a, b, o, J2000 + 1) == pytest.approx(45.0, abs=1e-12)
    assert native.angular_separation(a, a, o, J2000 + 1) == pytest.approx(0.0, abs=1e-5)
    # An observer on one target: |p||q| is exactly zero.
    assert native.angular_separation(a, b, b, J2000 + 1) == 0.0
    with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
        native.angular_separation(a, b, o, NAN)


def test_interface_has_no_constructor(native):
    with pytest.raises(TypeError):
        native.IEvaluator()
    with pytest.raises(TypeError):
        native.SpkSegmentEvaluator()
    assert native.LagrangeEvaluator is native.Type13Evaluator
    assert issubclass(native.RelativeEvaluator, native.IEvaluator)


@pytest.mark.parametrize("enabled", [True, False])
def test_batches_leave_the_cycle_collector_as_they_found_it(native, enabled):
    ev = constant(native, [1.0] * 6)
    was = gc.isenabled()
    try:
        (gc.enable if enabled else gc.disable)()
        assert ev.evaluate_batch([J2000] * 3) == [[1.0] * 6] * 3
        assert gc.isenabled() is enabled
    finally:
        (gc.enable if was else gc.disable)()
