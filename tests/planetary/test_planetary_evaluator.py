"""Planetary evaluator: apparent positions of the ten bodies on DE440 against Skyfield
and against a pyerfa ld/ab pipeline over jplephem states, light time against a direct
iteration, both speeds, every message, route preparation and concurrent use."""

import math

import erfa
import numpy as np
import pytest
from jplephem.spk import SPK

from support.planetary_routes import BODIES, ROUTE_PAIRS, frame_of_date, routes
from support.threads import run_threads

C_KM_PER_DAY = 25902068371.2
AU_KM = 149597870.7
MAS = 3.6e6  # milliarcseconds per degree
IDENTITY = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
# Factors 2GM/c^2 (km) of the Sun, Jupiter and Saturn; Saturn's from DE440's GM.
DEFLECTORS = (("Sun", 2.95325008), ("Jupiter", 0.00282), ("Saturn", 0.000844292))
ERFA_SRS_AU = 1.97412574336e-8

# 1600 to 2400, drawn once: several centuries either side of J2000.
EPOCHS = np.random.default_rng(51).uniform(2305447.5, 2597641.5, 24).tolist()

SKYFIELD_NAMES = {"Sun": "sun", "Moon": "moon", "Mercury": "mercury", "Venus": "venus",
                  "Mars": "mars barycenter", "Jupiter": "jupiter barycenter",
                  "Saturn": "saturn barycenter", "Uranus": "uranus barycenter",
                  "Neptune": "neptune barycenter", "Pluto": "pluto barycenter"}


@pytest.fixture(scope="module")
def kernel(native, de440_path):
    handle = native.open_spk_kernel(de440_path)
    yield handle
    handle.close()


@pytest.fixture(scope="module")
def specs(kernel):
    return routes(kernel)


@pytest.fixture(scope="module")
def evaluator(native, kernel):
    return native.NativePlanetaryEvaluator(kernel)


@pytest.fixture(scope="module")
def jpl(de440_path):
    spk = SPK.open(de440_path)
    yield spk
    spk.close()


def apparent(evaluator, specs, jd, bodies=BODIES):
    public, body = specs
    eps, rot = frame_of_date(jd)
    return evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
        bodies, public, body, jd, eps, rot)


def ecliptic(g, rot, eps_deg):
    """(longitude, latitude, distance) of g rotated by rot onto the ecliptic of eps."""
    r = np.asarray(rot) @ g
    ce, se = math.cos(math.radians(eps_deg)), math.sin(math.radians(eps_deg))
    x, y, z = r[0], ce * r[1] + se * r[2], ce * r[2] - se * r[1]
    d = math.sqrt(x * x + y * y + z * z)
    return math.degrees(math.atan2(y, x)) % 360.0, math.degrees(math.asin(z / d)), d


def lon_diff_mas(a, b, lat):
    return ((a - b + 180.0) % 360.0 - 180.0) * MAS * math.cos(math.radians(lat))


# ------------------------------------------------------------------ independent pipeline


def jpl_position(jpl, pairs, jd, jd2=0.0):
    return sum(jpl[c, t].compute(jd, jd2) for t, c in pairs)


def jpl_state(jpl, pairs, jd):
    pos = vel = 0.0
    for t, c in pairs:
        p, v = jpl[c, t].compute_and_differentiate(jd)
        pos, vel = pos + p, vel + v
    return pos, vel


EARTH = [(3, 0), (399, 3)]


def direct_light_time(jpl, name, jd, earth_pos):
    """Light time (days) iterated until it no longer changes, and the retarded vector."""
    tau = 0.0
    for _ in range(50):
        g = jpl_position(jpl, ROUTE_PAIRS[name], jd, -tau) - earth_pos
        new = np.linalg.norm(g) / C_KM_PER_DAY
        if new == tau:
            break
        tau = new
    return tau, g


def erfa_apparent(jpl, name, jd):
    """Retarded geocentric vector bent by erfa.ld for each deflector and aberrated by
    erfa.ab (the Sun's gravitational term of ab suppressed with a remote Sun)."""
    earth_pos, earth_vel = jpl_state(jpl, EARTH, jd)
    tau, g = direct_light_time(jpl, name, jd, earth_pos)
    d = np.linalg.norm(g)
    p = g / d
    if name not in ("Sun", "Moon"):
        for deflector, factor in DEFLECTORS:
            if deflector == name:
                continue
            body = jpl_position(jpl, ROUTE_PAIRS[deflector], jd) - earth_pos
            em = np.linalg.norm(body)
            q = (d * p - body) / np.linalg.norm(d * p - body)
            p = erfa.ld(factor / (ERFA_SRS_AU * AU_KM), p, q, -body / em, em / AU_KM, 1e-8)
            p = p / np.linalg.norm(p)
    v = earth_vel / C_KM_PER_DAY
    p = erfa.ab(p, v, 1e30, math.sqrt(1.0 - v @ v))
    return p * d, tau


@pytest.mark.parametrize("jd", EPOCHS[:8])
def test_matches_erfa_ld_ab_pipeline(evaluator, specs, jpl, jd):
    eps, rot = frame_of_date(jd)
    for name, lon, lat, dist, _, _ in apparent(evaluator, specs, jd):
        g, tau = erfa_apparent(jpl, name, jd)
        ref_lon, ref_lat, ref_dist = ecliptic(g, rot, eps)
        assert abs(lon_diff_mas(lon, ref_lon, lat)) < 2e-5, name
        assert abs(lat - ref_lat) * MAS < 2e-5, name
        assert dist == pytest.approx(ref_dist, rel=1e-14, abs=1e-6), name


@pytest.mark.parametrize("jd", EPOCHS[:8])
def test_light_time_matches_a_direct_iteration(evaluator, specs, jpl, jd):
    """The distance is the converged retarded distance (deflection and aberration keep
    the length), so distance / c is the light time."""
    earth_pos, _ = jpl_state(jpl, EARTH, jd)
    for name, _, _, dist, _, _ in apparent(evaluator, specs, jd):
        tau, _ = direct_light_time(jpl, name, jd, earth_pos)
        assert dist / C_KM_PER_DAY == pytest.approx(tau, rel=1e-14, abs=1e-16), name


# ---------------------------------------------------------------------- against Skyfield


@pytest.fixture(scope="module")
def skyfield_ephemeris(de440_path):
    from skyfield.api import load, load_file

    return load.timescale(builtin=True), load_file(de440_path)


def test_skyfield_apparent_positions(evaluator, specs, skyfield_ephemeris):
    """Two comparisons with Skyfield's apparent positions over 1600-2400.

    Same frame: Skyfield's apparent GCRS vector rotated by the host's pyerfa matrix and
    obliquity. The models agree to well under a microarcsecond except for the Moon,
    which Skyfield bends by the Sun (a few microarcseconds) and this evaluator does not.
    Ecliptic of date: Skyfield's own true ecliptic and equinox of date. Its precession-
    nutation (IAU 2006 precession with IAU 2000A nutation not adjusted to 2006) differs
    from pyerfa's pnm06a by up to 0.2 mas over these centuries, the same for every body.
    """
    from skyfield.framelib import ecliptic_frame

    ts, eph = skyfield_ephemeris
    earth = eph["earth"]
    same = {name: [0.0, 0.0, 0.0] for name in BODIES}
    of_date = {name: [0.0, 0.0, 0.0] for name in BODIES}
    for jd in EPOCHS:
        eps, rot = frame_of_date(jd)
        observer = earth.at(ts.tdb_jd(jd))
        for name, lon, lat, dist, _, _ in apparent(evaluator, specs, jd):
            app = observer.observe(eph[SKYFIELD_NAMES[name]]).apparent()
            ref = ecliptic(app.position.km, rot, eps)
            sf_lat, sf_lon, sf_dist = app.frame_latlon(ecliptic_frame)
            for worst, (rlon, rlat, rdist) in ((same[name], ref),
                                               (of_date[name],
                                                (sf_lon.degrees, sf_lat.degrees, sf_dist.km))):
                worst[0] = max(worst[0], abs(lon_diff_mas(lon, rlon, lat)))
                worst[1] = max(worst[1], abs(lat - rlat) * MAS)
                worst[2] = max(worst[2], abs(dist - rdist) / dist)
    for name in BODIES:
        limit = 0.01 if name == "Moon" else 0.001
        assert same[name][0] < limit and same[name][1] < limit, (name, same[name])
        assert of_date[name][0] < 0.5 and of_date[name][1] < 0.05, (name, of_date[name])
        assert same[name][2] < 1e-11 and of_date[name][2] < 1e-11, name


# ------------------------------------------------------------------------------ speeds


def test_geometric_speed_is_the_rate_of_the_geometric_longitude(evaluator, specs, jpl):
    jd = 2460000.5
    eps, _ = frame_of_date(jd)
    h = 1e-3

    def geometric_longitude(name, t):
        g = jpl_position(jpl, ROUTE_PAIRS[name], t) - jpl_position(jpl, EARTH, t)
        return ecliptic(g, IDENTITY, eps)[0]

    for name, _, _, _, speed, retro in apparent(evaluator, specs, jd):
        numeric = ((geometric_longitude(name, jd + h) - geometric_longitude(name, jd - h)
                    + 180.0) % 360.0 - 180.0) / (2 * h)
        assert speed == pytest.approx(numeric, rel=1e-6, abs=1e-9), name
        assert retro is (speed < 0.0)


def test_central_difference_speed(evaluator, specs):
    public, body = specs
    jd, step = 2460100.5, 0.25
    eps, rot = frame_of_date(jd)
    eps_m, rot_m = frame_of_date(jd - step)
    eps_p, rot_p = frame_of_date(jd + step)
    out = evaluator.evaluate_all_planets_apparent_with_speed(
        BODIES, public, body, jd, eps, rot, step, jd - step, eps_m, rot_m, jd + step, eps_p,
        rot_p)
    main = apparent(evaluator, specs, jd)
    minus = apparent(evaluator, specs, jd - step)
    plus = apparent(evaluator, specs, jd + step)
    for got, m, lo, hi in zip(out, main, minus, plus):
        assert got[:4] == m[:4]
        delta = (hi[1] - lo[1] + 540.0) % 360.0
        assert got[4] == pytest.approx((delta - 180.0) / (2 * step), rel=1e-12)
        assert got[5] is (got[4] < 0.0)


def test_speed_across_zero_longitude_and_divisor(evaluator, specs):
    """The Sun crosses 0 degrees at the March equinox of 2000 (about JD 2451623.82):
    its speed is its small true motion; the divisor is rate_step_days, not the span."""
    public, body = specs
    jd = 2451623.82
    eps, rot = frame_of_date(jd)
    frames = [frame_of_date(jd - 0.5), frame_of_date(jd + 0.5)]
    lo = apparent(evaluator, specs, jd - 0.5, ["Sun"])[0][1]
    hi = apparent(evaluator, specs, jd + 0.5, ["Sun"])[0][1]
    assert lo > 359.0 and hi < 1.0
    for step, factor in ((0.5, 1.0), (1.0, 0.5)):
        (out,) = evaluator.evaluate_all_planets_apparent_with_speed(
            ["Sun"], public, body, jd, eps, rot, step, jd - 0.5, *frames[0], jd + 0.5,
            *frames[1])
        assert out[4] == pytest.approx((hi + 360.0 - lo) * factor, rel=1e-12)
        assert 0.98 * factor < out[4] < 1.0 * factor


def test_retrograde_flag(evaluator, specs):
    """Mercury is retrograde around 2024-04-10 (JD 2460411): negative speed, flag set in
    both methods; equal rate epochs give a zero speed, flag clear."""
    public, body = specs
    jd = 2460411.0
    eps, rot = frame_of_date(jd)
    (geo,) = apparent(evaluator, specs, jd, ["Mercury"])
    assert geo[4] < 0.0 and geo[5] is True
    (diff,) = evaluator.evaluate_all_planets_apparent_with_speed(
        ["Mercury"], public, body, jd, eps, rot, 0.5, jd - 0.5, *frame_of_date(jd - 0.5),
        jd + 0.5, *frame_of_date(jd + 0.5))
    assert diff[4] < 0.0 and diff[5] is True
    (still,) = evaluator.evaluate_all_planets_apparent_with_speed(
        ["Mercury"], public, body, jd, eps, rot, 0.5, jd, eps, rot, jd, eps, rot)
    assert still[4] == 0.0 and still[5] is False


# -------------------------------------------------------------------- results and shape


def test_result_shape_order_and_sun_latitude(evaluator, specs):
    bodies = ["Pluto", "Sun", "Moon", "Sun"]
    out = apparent(evaluator, specs, 2451545.0, bodies)
    assert [r[0] for r in out] == bodies
    for r in out:
        assert isinstance(r, tuple) and len(r) == 6
        assert 0.0 <= r[1] < 360.0
        assert isinstance(r[5], bool)
    assert out[1] == out[3]
    assert abs(out[1][2]) < 1e-3  # the Sun stays on the ecliptic


def test_empty_request(evaluator, specs):
    public, body = specs
    assert apparent(evaluator, specs, 2451545.0, []) == []
    with pytest.raises(RuntimeError,
                       match="^admitted planetary evaluator requires 14 public route specs$"):
        evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            [], public[:13], body, 2451545.0, 23.4, IDENTITY)


def test_longitude_that_rounds_to_360_is_zero(evaluator, specs):
    """Frames turned so the Sun lies a hair either side of the x axis: a longitude just
    below 0 rounds to 360 and is reported as 0, never as 360."""
    public, body = specs
    jd = 2451545.0
    (sun,) = evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
        ["Sun"], public, body, jd, 0.0, IDENTITY)
    lam = math.radians(sun[1])
    seen = set()
    for k in range(-40, 41):
        a = lam + k * 1e-17
        rot = [[math.cos(a), math.sin(a), 0.0], [-math.sin(a), math.cos(a), 0.0],
               [0.0, 0.0, 1.0]]
        (out,) = evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            ["Sun"], public, body, jd, 0.0, rot)
        assert 0.0 <= out[1] < 360.0
        seen.add(out[1] == 0.0)
    assert True in seen


# ---------------------------------------------------------------------------- messages


@pytest.mark.parametrize("count", [0, 13, 15])
def test_public_spec_count_checked_before_any_segment(native, de440_path, specs, count):
    public, body = specs
    handle = native.open_spk_kernel(de440_path)
    evaluator = native.NativePlanetaryEvaluator(handle)
    handle.close()  # touching a segment would now fail with the handle's error
    padded = (public * 2)[:count]
    with pytest.raises(RuntimeError,
                       match="^admitted planetary evaluator requires 14 public route specs$"):
        evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            ["Sun"], padded, body, 2451545.0, 23.4, IDENTITY)


def test_constructor_requires_a_kernel(native):
    with pytest.raises(RuntimeError,
                       match="^NativePlanetaryEvaluator requires a live NativeSpkKernelHandle$"):
        native.NativePlanetaryEvaluator(None)
    with pytest.raises(TypeError):
        native.NativePlanetaryEvaluator("de440.bsp")


@pytest.mark.parametrize("name", ["Earth", "moon", "EMB", ""])
def test_unsupported_body(evaluator, specs, name):
    public, body = specs
    body = dict(body, **{name: body["Sun"]})
    with pytest.raises(RuntimeError,
                       match=f"^admitted evaluator received unsupported body: {name}$"):
        evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            ["Sun", name], public, body, 2451545.0, 23.4, IDENTITY)


def test_missing_route(evaluator, specs):
    public, body = specs
    body = {k: v for k, v in body.items() if k != "Mars"}
    body["Earth"] = body["Sun"]  # other names may appear but are never requested
    with pytest.raises(RuntimeError, match="^missing admitted route specs for body: Mars$"):
        evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            ["Sun", "Mars"], public, body, 2451545.0, 23.4, IDENTITY)
    with pytest.raises(RuntimeError, match="^missing admitted route specs for body: Mars$"):
        evaluator.evaluate_all_planets_apparent_with_speed(
            ["Mars"], public, body, 2451545.0, 23.4, IDENTITY, 0.5, 2451544.5, 23.4, IDENTITY,
            2451545.5, 23.4, IDENTITY)


def test_spec_shapes(evaluator, specs):
    public, body = specs
    as_lists = [list(s) for s in public]
    by_lists = {k: [list(s) for s in v] for k, v in body.items()}
    ref = apparent(evaluator, specs, 2451545.0)
    eps, rot = frame_of_date(2451545.0)
    assert evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
        BODIES, iter(as_lists), by_lists, 2451545.0, eps, rot) == ref
    bad_public = public[:13] + [public[13][:2]]
    with pytest.raises(RuntimeError, match="^public segment spec must be a 3-tuple$"):
        evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            BODIES, bad_public, body, 2451545.0, eps, rot)
    bad_body = dict(body, Mars=[body["Mars"][0] + (1,)])
    with pytest.raises(RuntimeError, match="^body segment spec must be a 3-tuple$"):
        evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            BODIES, public, bad_body, 2451545.0, eps, rot)
    with pytest.raises(TypeError):
        evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            BODIES, public[:13] + [(1.5, 2, 2)], body, 2451545.0, eps, rot)
    with pytest.raises(TypeError):
        evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            BODIES, public, dict(body, Mars=5), 2451545.0, eps, rot)
    with pytest.raises(TypeError):
        evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            ["Sun", 3], public, body, 2451545.0, eps, rot)


@pytest.mark.parametrize("matrix, message", [
    ([[1.0, 0.0, 0.0], [0.0, 1.0, 0.0]], "^mat3 must have exactly 3 rows$"),
    ([[1.0, 0.0], [0.0, 1.0], [0.0, 0.0]], "^mat3 rows must have exactly 3 columns$"),
])
def test_matrix_messages(evaluator, specs, matrix, message):
    public, body = specs
    with pytest.raises(RuntimeError, match=message):
        evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            ["Sun"], public, body, 2451545.0, 23.4, matrix)
    with pytest.raises(RuntimeError, match=message):
        evaluator.evaluate_all_planets_apparent_with_speed(
            ["Sun"], public, body, 2451545.0, 23.4, IDENTITY, 0.5, 2451544.5, 23.4, IDENTITY,
            2451545.5, 23.4, matrix)


def test_zero_rotation_matrix(evaluator, specs):
    public, body = specs
    zero = [[0.0] * 3] * 3
    with pytest.raises(RuntimeError, match="^native planetary evaluator received a "
                                           "zero-magnitude equatorial vector$"):
        evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            ["Sun"], public, body, 2451545.0, 23.4, zero)
    # Only the longitude is formed at the rate epochs: a zero matrix there is no error.
    (out,) = evaluator.evaluate_all_planets_apparent_with_speed(
        ["Sun"], public, body, 2451545.0, 23.4, IDENTITY, 0.5, 2451544.5, 23.4, zero,
        2451545.5, 23.4, zero)
    assert out[4] == 0.0


@pytest.mark.parametrize("jd", [2287184.0, 2688977.0])  # before 1550, after 2650
def test_epoch_outside_coverage(evaluator, specs, jd):
    public, body = specs
    with pytest.raises(ValueError, match="^SPK evaluator epoch is outside descriptor coverage$"):
        evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            ["Sun"], public, body, jd, 23.4, IDENTITY)


# ------------------------------------------------------------- preparation and threads


def test_segment_evaluators_kept_after_the_kernel_closes(native, de440_path, specs):
    public, body = specs
    handle = native.open_spk_kernel(de440_path)
    evaluator = native.NativePlanetaryEvaluator(handle)
    first = evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
        BODIES, public, body, 2451545.0, 23.4, IDENTITY)
    handle.close()
    again = evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
        BODIES, public, body, 2451545.0, 23.4, IDENTITY)
    assert again == first
    # A route naming a segment not prepared before the close needs the handle.
    with pytest.raises(RuntimeError, match="^native SPK kernel handle is closed$"):
        evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
            ["Sun"], public, dict(body, Extra=[(1, 2, 3)]), 2451545.0, 23.4, IDENTITY)


def test_threads_share_one_evaluator(native, de440_path, specs):
    """Four threads share a fresh evaluator (so route preparation races too) and run
    both methods at their own epochs; each result equals the sequential one."""
    public, body = specs
    handle = native.open_spk_kernel(de440_path)
    shared = native.NativePlanetaryEvaluator(handle)
    epochs = [[2451545.0 + 97.3 * (4 * k + slot) for k in range(12)] for slot in range(4)]

    def run(evaluator, slot):
        out = []
        for jd in epochs[slot]:
            eps, rot = frame_of_date(jd)
            out.append(evaluator.evaluate_all_planets_apparent_geocentric_ecliptic(
                BODIES, public, body, jd, eps, rot))
            out.append(evaluator.evaluate_all_planets_apparent_with_speed(
                BODIES, public, body, jd, eps, rot, 0.5, jd - 0.5, eps, rot, jd + 0.5, eps,
                rot))
        return out

    parallel, _ = run_threads(4, lambda slot: run(shared, slot))
    sequential = [run(native.NativePlanetaryEvaluator(handle), slot) for slot in range(4)]
    assert parallel == sequential
    handle.close()
