"""Topocentric altitude, the Sun-altitude solver and the arcus visionis: against
Skyfield's geometric and apparent altitudes and its rising and twilight searches on DE440,
Bennett's refraction evaluated here, the arcus visionis table, and every error path."""

import math

import numpy as np
import pytest
from skyfield import almanac

from support.bodies import De440Bodies
from support.threads import run_threads
from visibility import sky

SUN, MOON = 10, 301
BODIES = {10: "sun", 301: "moon", 2: "venus barycenter", 4: "mars barycenter",
          5: "jupiter barycenter", 6: "saturn barycenter", 199: "mercury"}
ARCSEC = 1.0 / 3600.0


@pytest.fixture(scope="module")
def de440(native, de440_path, nutation_tables):
    bodies = De440Bodies(native, de440_path)
    yield bodies
    bodies.close()


def altitude_cases(seed, count):
    """(jd_ut, lat, lon, delta_t): epochs 1960-2030, latitudes -66..66."""
    rng = np.random.default_rng(seed)
    jd = rng.uniform(2436935.0, 2462502.0, size=count)
    lat = rng.uniform(-66.0, 66.0, size=count)
    lon = rng.uniform(-180.0, 180.0, size=count)
    dt = 32.184 + rng.uniform(3.0, 37.0, size=count)
    return list(zip(jd, lat, lon, dt))


def hermite_evaluator(native, jd_tt, make_state):
    """A Type13 evaluator through nine states around jd_tt (TT) from make_state(t)."""
    offsets = np.arange(-4, 5) * 0.002
    epochs = jd_tt + offsets
    pos, vel = make_state(epochs)
    states = np.concatenate([pos, vel]).ravel()  # component-major, km and km/s
    return native.Type13Evaluator(epochs.tolist(), states.tolist(), 9)


@pytest.mark.parametrize("naif_id", sorted(BODIES))
def test_geometric_altitude_matches_skyfield(native, de440, naif_id):
    """Without an Earth evaluator the altitude is that of the geometric geocentric
    position: Skyfield's site vector and horizon rotation give the same value."""
    eph = sky.ephemeris()
    body = eph[BODIES[naif_id]] - eph["earth"]
    target = de440.geocentric(naif_id)
    worst = 0.0
    for jd, lat, lon, dt in altitude_cases(naif_id, 12):
        topos = sky.site(lat, lon)
        t = sky.ut1(jd, dt)
        ref = sky.altitude_of_vector(topos, t, body.at(t).position.km)
        ours = native.target_topocentric_altitude(target, jd, lat, lon, use_refraction=False,
                                                  delta_t=dt)
        worst = max(worst, abs(ours - ref))
    # Same models (IAU 2006/2000A, GAST, WGS-84): the residual is the sidereal time's
    # polynomial taken at UT instead of TT and rounding.
    assert worst < 0.002 * ARCSEC


@pytest.mark.parametrize("naif_id", sorted(BODIES))
def test_apparent_altitude_matches_skyfield(native, de440, naif_id):
    """With the Earth evaluator (annual aberration) and a target evaluator that carries
    the light time, the altitude is Skyfield's apparent altitude up to the omitted diurnal
    aberration (0.32 arcsec cos(lat)) and light deflection."""
    eph = sky.ephemeris()
    earth = de440.barycentric(399)
    worst = 0.0
    for jd, lat, lon, dt in altitude_cases(100 + naif_id, 10):
        topos = sky.site(lat, lon)
        observer = eph["earth"] + topos

        def astrometric(epochs, topos=topos, observer=observer):
            tt = sky.timescale(dt).tt_jd(epochs)
            a = observer.at(tt).observe(eph[BODIES[naif_id]])
            s = topos.at(tt)
            return a.position.km + s.position.km, a.velocity.km_per_s + s.velocity.km_per_s

        target = hermite_evaluator(native, jd + dt / 86400.0, astrometric)
        ours = native.target_topocentric_altitude(target, jd, lat, lon, use_refraction=False,
                                                  delta_t=dt, earth_eval=earth)
        ref = sky.apparent_altitude(topos, sky.ut1(jd, dt), eph[BODIES[naif_id]])
        worst = max(worst, abs(ours - ref))
    assert worst < 0.4 * ARCSEC


@pytest.mark.parametrize("name", sorted(sky.STARS))
def test_star_apparent_altitude_matches_skyfield(native, de440, name):
    star = native.RelativeEvaluator(native.FixedStarEvaluator(*sky.STARS[name]),
                                    de440.barycentric_tdb(399))
    target = native.TtToTdbEvaluator(star)
    earth = de440.barycentric(399)
    worst = 0.0
    for jd, lat, lon, dt in altitude_cases(7, 15):
        ours = native.target_topocentric_altitude(target, jd, lat, lon, use_refraction=False,
                                                  delta_t=dt, earth_eval=earth)
        ref = sky.apparent_altitude(sky.site(lat, lon), sky.ut1(jd, dt), sky.skyfield_star(name))
        worst = max(worst, abs(ours - ref))
    assert worst < 0.4 * ARCSEC


@pytest.mark.parametrize("pressure,temperature", [(1013.25, 10.0), (1010.0, 10.0),
                                                  (850.0, -20.0), (1030.0, 35.0)])
def test_refraction_is_bennett(native, de440, pressure, temperature):
    sun = de440.geocentric(SUN)
    for jd, lat, lon, dt in altitude_cases(3, 25):
        geo = native.target_topocentric_altitude(sun, jd, lat, lon, pressure, temperature,
                                                 False, dt)
        refr = native.target_topocentric_altitude(sun, jd, lat, lon, pressure, temperature,
                                                  True, dt)
        expected = geo + sky.bennett(geo, pressure, temperature) if geo > -5.0 else geo
        assert refr == pytest.approx(expected, abs=1e-12)


def test_refraction_defaults_and_horizon_value(native, de440):
    sun = de440.geocentric(SUN)
    jd, lat, lon = 2460400.3, 40.0, 10.0
    assert native.target_topocentric_altitude(sun, jd, lat, lon) == native.target_topocentric_altitude(
        sun, jd, lat, lon, 1013.25, 10.0, True, 64.184, None)
    # At the horizon with 1010 mbar and 10 C Bennett's formula adds about 0.48 degrees.
    assert sky.bennett(0.0, 1010.0, 10.0) == pytest.approx(0.483, abs=1e-3)


def test_no_refraction_at_or_below_minus_five(native, de440):
    """The Sun at local midnight at 40 N is far below -5 degrees: refraction is off."""
    sun = de440.geocentric(SUN)
    jd = 2460480.5  # 0h UT near the June solstice; local midnight at longitude 0
    geo = native.target_topocentric_altitude(sun, jd, 40.0, 0.0, use_refraction=False)
    assert geo < -5.0
    assert native.target_topocentric_altitude(sun, jd, 40.0, 0.0) == geo


def test_earth_evaluator_adds_annual_aberration_only(native, de440):
    sun = de440.geocentric(SUN)
    earth = de440.barycentric(399)
    diffs = []
    for jd, lat, lon, dt in altitude_cases(11, 20):
        a = native.target_topocentric_altitude(sun, jd, lat, lon, use_refraction=False, delta_t=dt)
        b = native.target_topocentric_altitude(sun, jd, lat, lon, use_refraction=False,
                                               delta_t=dt, earth_eval=earth)
        diffs.append(abs(a - b))
    assert max(diffs) < 20.7 * ARCSEC
    assert max(diffs) > 5.0 * ARCSEC


def test_altitude_errors(native, de440):
    with pytest.raises(ValueError, match="^target_topocentric_altitude requires a target evaluator$"):
        native.target_topocentric_altitude(None, 2451545.0, 0.0, 0.0)
    with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
        native.target_topocentric_altitude(de440.geocentric(SUN), math.nan, 0.0, 0.0)
    with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
        native.target_topocentric_altitude(de440.geocentric(SUN), 2451545.0, 0.0, 0.0,
                                           delta_t=math.inf)
    with pytest.raises(TypeError):
        native.target_topocentric_altitude(de440.geocentric(SUN), "x", 0.0, 0.0)


# ---------------------------------------------------------------- Sun at an altitude

SITES = [(51.4779, -0.0015), (-33.8688, 151.2093), (29.8500, 31.2500), (64.8378, -147.7164),
         (-0.1807, -78.4678), (-54.8019, -68.3030)]
SEASONS = [2460389.5, 2460482.5, 2460576.5, 2460665.5]  # near the 2024 equinoxes, solstices


def local_midnight(jd, lon):
    return math.floor(jd + 0.5 + lon / 360.0) - 0.5 - lon / 360.0


def skyfield_crossing(jd_midnight, lat, lon, alt, morning, dt):
    eph = sky.ephemeris()
    ts = sky.timescale(dt)
    start = jd_midnight if morning else jd_midnight + 0.5
    t0, t1 = ts.ut1_jd(start), ts.ut1_jd(start + 0.5)
    find = almanac.find_risings if morning else almanac.find_settings
    t, crossed = find(eph["earth"] + sky.site(lat, lon), eph["sun"], t0, t1, horizon_degrees=alt)
    found = [ti.ut1 for ti, ok in zip(t, crossed) if ok]
    return found[0] if found else None


@pytest.mark.parametrize("alt", [-0.8333, -6.0, -18.0])
@pytest.mark.parametrize("morning", [True, False])
def test_find_sun_at_alt_matches_skyfield(native, de440, alt, morning):
    sun = de440.geocentric(SUN)
    earth = de440.barycentric(399)
    dt = 69.2
    compared = 0
    for lat, lon in SITES:
        for season in SEASONS:
            m = local_midnight(season, lon)
            ours = native.find_sun_at_alt(sun, m, lat, lon, alt, morning, dt, earth)
            ref = skyfield_crossing(m, lat, lon, alt, morning, dt)
            if ref is None:
                assert ours is None
                continue
            assert ours is not None
            assert abs(ours - ref) * 86400.0 < 1.0
            compared += 1
    assert compared >= 15


@pytest.mark.parametrize("season,alt", [(2460482.5, -0.8333), (2460665.5, -0.8333),
                                        (2460482.5, -6.0)])
def test_find_sun_at_alt_polar_day_and_night(native, de440, season, alt):
    """Tromso: midnight sun in June, polar night in December; no crossing either way."""
    lat, lon = 69.6492, 18.9553
    m = local_midnight(season, lon)
    sun = de440.geocentric(SUN)
    for morning in (True, False):
        assert native.find_sun_at_alt(sun, m, lat, lon, alt, morning) is None
        assert skyfield_crossing(m, lat, lon, alt, morning, 64.184) is None


def test_find_sun_at_alt_window_end_and_halves(native, de440):
    sun = de440.geocentric(SUN)
    lat, lon = 29.85, 31.25
    m = local_midnight(2460400.0, lon)
    h_end = native.target_topocentric_altitude(sun, m + 0.5, lat, lon, use_refraction=False)
    assert native.find_sun_at_alt(sun, m, lat, lon, h_end, True) == m + 0.5
    evening = native.find_sun_at_alt(sun, m, lat, lon, -6.0, False)
    assert m + 0.5 <= evening <= m + 1.0
    morning = native.find_sun_at_alt(sun, m, lat, lon, -6.0, True)
    assert m <= morning <= m + 0.5
    assert native.find_sun_at_alt(sun, m, lat, lon, math.nan, True) is None
    assert native.find_sun_at_alt(sun, m, lat, lon, 95.0, True) is None


def test_find_sun_at_alt_errors(native, de440):
    with pytest.raises(ValueError, match="^find_sun_at_alt requires a Sun evaluator$"):
        native.find_sun_at_alt(None, 2460400.0, 0.0, 0.0, -6.0, True)
    with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
        native.find_sun_at_alt(de440.geocentric(SUN), math.nan, 0.0, 0.0, -6.0, True)


def test_released_calls_agree_across_threads(native, de440):
    sun = de440.geocentric(SUN)
    earth = de440.barycentric(399)
    cases = [(local_midnight(2460400.0 + k, 31.25), 29.85, 31.25) for k in range(8)]

    def work(slot):
        return [(native.find_sun_at_alt(sun, m + slot, lat, lon, -10.0, True, 69.0, earth),
                 native.target_topocentric_altitude(sun, m + 0.3, lat, lon, earth_eval=earth))
                for m, lat, lon in cases]

    serial = [work(slot) for slot in range(4)]
    threaded, _ = run_threads(4, work)
    assert threaded == serial


# ---------------------------------------------------------------- arcus visionis

@pytest.mark.parametrize("mag,base", [(-5.0, 5.0), (-4.0, 5.0), (-3.999, 6.5), (-2.0, 6.5),
                                      (-1.5, 7.5), (-1.0, 7.5), (-0.5, 9.0), (0.0, 9.0),
                                      (0.5, 10.0), (1.0, 10.0), (1.5, 11.0), (2.0, 11.0),
                                      (2.5, 12.0), (3.0, 12.0), (3.5, 13.0), (4.0, 13.0),
                                      (4.001, 14.5), (math.nan, 14.5)])
def test_arcus_visionis_base_table(native, mag, base):
    assert native.arcus_visionis(mag, 6.5, 0.25) == base


@pytest.mark.parametrize("mag,limit,k,expected", [(1.0, 6.5, 0.25, 10.0), (1.0, 5.5, 0.25, 10.8),
                                                  (1.0, 6.5, 0.5, 11.0), (-4.0, 12.0, 0.25, 3.0),
                                                  (1.0, 30.0, 0.1, 3.0), (1.0, math.nan, 0.25, 3.0),
                                                  (1.0, 6.5, math.nan, 3.0)])
def test_arcus_visionis_corrections_and_floor(native, mag, limit, k, expected):
    assert native.arcus_visionis(mag=mag, limiting_mag=limit, extinction_k=k) == pytest.approx(expected)
