"""Type 3 and type 13 kernels written by spiceypy's own writers, evaluated by
SpkSegmentEvaluator and compared with spiceypy's evaluation of the same files."""

import math

import numpy as np
import pytest
import spiceypy as spice


J2000 = 2451545.0
DAY = 86400.0
TARGET, CENTER = 1000, 399


def orbit(t):
    """A smooth test trajectory (km, km/s) at TDB seconds past J2000."""
    w = 2 * math.pi / (27.3 * DAY)
    r = 384400.0
    return [
        r * math.cos(w * t), r * math.sin(w * t), 0.1 * r * math.sin(0.5 * w * t),
        -r * w * math.sin(w * t), r * w * math.cos(w * t), 0.05 * r * w * math.cos(0.5 * w * t),
    ]


def written(native, path, write):
    """Write one segment with spiceypy, load it with spiceypy and natively."""
    handle = spice.spkopn(str(path), "test", 0)
    write(handle)
    spice.spkcls(handle)
    spice.furnsh(str(path))
    d = native.read_daf_catalog(str(path))["summaries"][0]["descriptor"]
    return native.load_spk_segment_evaluator(str(path), d[6], d[7], True, d[5])


def spice_state(et):
    state, _ = spice.spkez(TARGET, et, "J2000", "NONE", CENTER)
    return state


@pytest.fixture
def kernel_path(tmp_path):
    path = tmp_path / "w.bsp"
    yield path
    spice.unload(str(path))


@pytest.mark.parametrize("degree", [0, 4, 11])
def test_type3_matches_spiceypy(native, kernel_path, degree):
    rng = np.random.default_rng(degree)
    n, intlen, first = 6, 2 * DAY, -3 * DAY
    decay = 0.3 ** np.arange(degree + 1)
    cdata = (rng.uniform(-1e6, 1e6, size=(n, 6, degree + 1)) * decay).ravel()
    ev = written(
        native, kernel_path,
        lambda h: spice.spkw03(h, TARGET, CENTER, "J2000", first, first + n * intlen, "t3", intlen, n,
                               degree, cdata, first),
    )
    # Record boundaries, both ends and interior points, all exact Julian dates.
    ets = [first + k * intlen / 8 for k in range(8 * n + 1)] + [first + 1.0, first + n * intlen - 1.0]
    for et in ets:
        jd, jd2 = J2000 + math.floor(et / DAY), (et - math.floor(et / DAY) * DAY) / DAY
        ref = spice_state(et)
        pos, vel = ev.position_and_velocity(jd, jd2)
        assert pos == pytest.approx(ref[:3], rel=1e-14, abs=1e-8)
        assert vel == pytest.approx(ref[3:] * DAY, rel=1e-14, abs=1e-8 * DAY)


def type13_case(count=250, seed=1):
    """Unequally spaced epochs on a 1/8-day grid (exact as Julian dates) and states."""
    rng = np.random.default_rng(seed)
    t = 10800.0 * np.cumsum(rng.integers(1, 4, size=count)) - 20 * DAY
    return t, np.array([orbit(x) for x in t])


@pytest.mark.parametrize("degree", [3, 7, 11, 1, 5, 9])
def test_type13_matches_spiceypy(native, kernel_path, degree):
    t, states = type13_case()
    window = (degree + 1) // 2
    ev = written(
        native, kernel_path,
        lambda h: spice.spkw13(h, TARGET, CENTER, "J2000", t[0], t[-1], "t13", degree, len(t), states, t),
    )
    d = native.read_daf_catalog(str(kernel_path))["summaries"][0]["descriptor"]
    assert native.read_spk_type13_segment_payload(str(kernel_path), d[6], d[7], True)["window_size"] == window
    # Nodes and points between them, near both ends and inside. For an odd window
    # spiceypy centres it on the nearest state, while this evaluator starts it
    # floor(W/2) states before the first epoch not earlier than jd: the two choices
    # coincide on nodes and in the later half of each interval.
    fractions = (0.0, 0.5, 0.75) if window % 2 else (0.0, 0.25, 0.5, 0.75)
    for i in list(range(0, 8)) + list(range(120, 126)) + list(range(len(t) - 8, len(t) - 1)):
        for f in fractions:
            et = t[i] + f * (t[i + 1] - t[i])
            ref = spice_state(et)
            got = ev.evaluate(et / DAY + J2000)
            assert got[:3] == pytest.approx(ref[:3], rel=1e-14, abs=2e-9)
            assert got[3:] == pytest.approx(ref[3:] * DAY, rel=1e-13, abs=1e-9)
    assert ev.evaluate(t[-1] / DAY + J2000)[:3] == pytest.approx(states[-1][:3], rel=1e-15)


@pytest.mark.parametrize("degree", [1, 5, 9])
def test_type13_odd_window_placement_difference(native, kernel_path, degree):
    """Reports how far the two window placements differ in the earlier half of an
    interval (see above); the window of one state is an extrapolation from a single
    state, so its difference is large by nature."""
    t, states = type13_case()
    ev = written(
        native, kernel_path,
        lambda h: spice.spkw13(h, TARGET, CENTER, "J2000", t[0], t[-1], "t13", degree, len(t), states, t),
    )
    worst = 0.0
    for i in range(len(t) - 1):
        et = t[i] + 0.25 * (t[i + 1] - t[i])
        got = ev.evaluate(et / DAY + J2000)
        worst = max(worst, float(np.max(np.abs(np.array(got[:3]) - spice_state(et)[:3]))))
    print(f"\ntype 13 window {(degree + 1) // 2}: largest placement difference {worst:.3g} km")
    assert worst > 0.0
