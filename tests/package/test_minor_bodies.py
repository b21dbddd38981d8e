"""Minor bodies from extra kernels: a Chiron kernel of type 21 (and one of type 1 under
Horizons' newer id) written by tests/support/mda.py, loaded into a Sky, its states
against CSPICE's spkgeo, its place in a chart against CSPICE's light-time and stellar-
aberration corrected state turned to the ecliptic of date by ERFA, and the errors of a
Sky without it."""

import math

import numpy as np
import pytest

import orrim
from support.mda import MdaSegment, smooth_lines, write_mda_kernel

DAY = 86400.0
J2000 = 2451545.0
T0 = orrim.Time.utc(2024, 3, 1)
ET0 = (T0.jd_tdb - J2000) * DAY


@pytest.fixture(scope="module")
def chiron_path(tmp_path_factory):
    lines, finals = smooth_lines(40, 25, 8.0, seed=11, t0=ET0 - 40 * DAY)
    return write_mda_kernel(tmp_path_factory.mktemp("k") / "chiron.bsp",
                            [MdaSegment(21, lines, finals, maxdim=25, target=2002060)])


@pytest.fixture(scope="module")
def sky(chiron_path):
    return orrim.Sky(extra_kernels=[chiron_path])


def test_chiron_is_named_and_loaded(sky, chiron_path):
    (body,) = sky.minor_bodies()
    assert (body.naif_id, body.name, body.center, body.kernel_path) == (
        2002060, "Chiron", 10, chiron_path)
    assert sky._naif("Chiron") == sky._naif("chiron") == sky._naif(2002060) == 2002060


def test_states_agree_with_cspice(sky, chiron_path, de440_path):
    import spiceypy as sp

    jd = T0.jd_tdb + np.linspace(-30.0, 30.0, 41)
    ours = sky.states("Chiron", orrim.Time.tdb(jd))
    helio = sky.states("Chiron", orrim.Time.tdb(jd), center="Sun")
    sp.furnsh(de440_path)
    sp.furnsh(chiron_path)
    try:
        for i, x in enumerate(jd):
            et = (x - J2000) * DAY
            ref, _ = sp.spkgeo(2002060, et, "J2000", 0)
            assert np.max(np.abs(ours[i, :3] - ref[:3])) < 1e-6      # km: under 1 mm
            assert np.max(np.abs(ours[i, 3:] / DAY - ref[3:])) < 1e-9  # km/s
            ref, _ = sp.spkgeo(2002060, et, "J2000", 10)
            assert np.max(np.abs(helio[i, :3] - ref[:3])) < 1e-6
    finally:
        sp.unload(chiron_path)
        sp.unload(de440_path)


def _cspice_place(de440_path, chiron_path, t):
    """Chiron's apparent longitude and latitude of date: CSPICE's light time and stellar
    aberration (no deflection) from the geocentre, turned by ERFA's IAU 2006/2000A
    bias-precession-nutation and the true obliquity."""
    import erfa
    import spiceypy as sp

    sp.furnsh(de440_path)
    sp.furnsh(chiron_path)
    try:
        state, _ = sp.spkez(2002060, (t.jd_tdb - J2000) * DAY, "J2000", "LT+S", 399)
    finally:
        sp.unload(chiron_path)
        sp.unload(de440_path)
    tt1, tt2 = 2400000.5, t.jd_tt - 2400000.5
    npb = erfa.pnm06a(tt1, tt2)
    _, deps = erfa.nut06a(tt1, tt2)
    eps = erfa.obl06(tt1, tt2) + deps
    q = npb @ np.asarray(state[:3])
    c, s = math.cos(eps), math.sin(eps)
    x, y, z = q[0], c * q[1] + s * q[2], -s * q[1] + c * q[2]
    return math.degrees(math.atan2(y, x)) % 360.0, math.degrees(math.atan2(z, math.hypot(x, y)))


def test_a_chart_holds_chiron(sky, chiron_path, de440_path):
    chart = sky.chart(T0, 45.0, 7.0)
    chiron = chart.points["Chiron"]
    assert list(chart.points)[-1] == "Chiron"
    lon, lat = _cspice_place(de440_path, chiron_path, T0)
    # The Sun's deflection (a few milliarcseconds here) is the difference.
    assert abs((chiron.lon - lon + 180.0) % 360.0 - 180.0) * 3600 < 0.02
    assert abs(chiron.lat - lat) * 3600 < 0.02
    # The array path gives the chart's values.
    p = sky.positions(orrim.Time.tt([T0.jd_tt]), bodies=["Sun", "Chiron"])
    assert (p["Chiron"].lon[0], p["Chiron"].lat[0], p["Chiron"].speed[0]) == (
        chiron.lon, chiron.lat, chiron.speed)
    assert p["Sun"].lon[0] == chart.points["Sun"].lon


def test_the_places_of_any_body_match_the_planets(sky):
    """The minor bodies' apparent places, fed Mars's barycentre, give the planets' path's
    values (which also deflect by Jupiter and Saturn): within 1e-5 arcsecond, and the
    daily motion within 1e-6 degree per day."""
    jd = np.linspace(2440000.5, 2470000.5, 40)
    t = orrim.Time.tt(jd)
    mars = sky.positions(t)["Mars"]
    out = sky._native._minor_body_places(sky._evaluator(4), sky._evaluator(399),
                                         sky._evaluator(10), t.jd_tt, t.jd_tdb, 1 / 24, 1)
    assert np.max(np.abs((out[:, 0] - mars.lon + 180) % 360 - 180)) * 3600 < 1e-5
    assert np.max(np.abs(out[:, 1] - mars.lat)) * 3600 < 1e-5
    assert np.max(np.abs(out[:, 2] / 149597870.7 - mars.dist_au)) < 1e-10
    # Daily motion from the difference over an hour either side, against the exact rate.
    assert np.max(np.abs(out[:, 3] - mars.speed)) < 1e-6


def test_horizons_newer_ids_are_accepted(tmp_path):
    lines, finals = smooth_lines(10, 15, 8.0, seed=5, t0=ET0 - 40 * DAY)
    path = write_mda_kernel(tmp_path / "pholus.bsp",
                            [MdaSegment(1, lines, finals, target=20005145)])
    sky = orrim.Sky()
    (body,) = sky.load(path)
    assert (body.naif_id, body.name) == (20005145, "Pholus")
    assert sky.states("Pholus", T0).shape == (1, 6)
    assert "Pholus" in sky.chart(T0, 0.0, 0.0).points


def test_a_sky_without_chiron_says_how_to_get_it():
    sky = orrim.Sky()
    message = ("no kernel holds Chiron (NAIF 2002060): download its SPK file from JPL "
               "Horizons (https://ssd.jpl.nasa.gov/horizons/, target '2060;', ephemeris type "
               "'SPK file') and pass it as orrim.Sky(extra_kernels=['chiron.bsp']) or "
               "sky.load('chiron.bsp')")
    for call in (lambda: sky.states("Chiron", T0),
                 lambda: sky.positions(T0, bodies=["Chiron"])):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == message
    assert "Chiron" not in sky.chart(T0, 0.0, 0.0).points
    with pytest.raises(ValueError, match="^unknown body 'Chirone'"):
        sky.states("Chirone", T0)


def test_extra_kernel_errors(tmp_path, chiron_path):
    sky = orrim.Sky()
    missing = str(tmp_path / "none.bsp")
    with pytest.raises(ValueError, match="^extra kernel not found: "):
        sky.load(missing)
    with pytest.raises(ValueError, match="^extra kernel .* holds no segment"):
        orrim.Sky(extra_kernels=[sky.kernel_path])
    # Outside the small body's coverage.
    sky.load(chiron_path)
    with pytest.raises(ValueError, match="^instant outside the span of Chiron's kernel"):
        sky.chart(orrim.Time.utc(2030, 1, 1), 0.0, 0.0)


@pytest.mark.parametrize("houses", ["P", "K", "W", "G"])
def test_chiron_has_its_house_as_the_other_points(sky, houses):
    """Chiron's declination, house and house position come from the same reckoning as
    the other points': given the Sun's place instead, it returns the Sun's values."""
    chart = sky.chart(T0, 45.0, 7.0, houses=houses)
    chiron, sun = chart.points["Chiron"], chart.points["Sun"]
    assert chiron.house == math.floor(chiron.house_pos)
    eps = math.radians(chart.obliquity)
    dec = math.degrees(math.asin(math.sin(math.radians(chiron.lat)) * math.cos(eps)
                                 + math.cos(math.radians(chiron.lat)) * math.sin(eps)
                                 * math.sin(math.radians(chiron.lon))))
    assert chiron.dec == pytest.approx(dec, abs=1e-12)
    letter = orrim.names.house_system_letter(houses)
    rows = np.asarray(chart.cusps, dtype=float).reshape(1, -1)
    d, h, p = sky._native._house_positions_array(
        letter, np.array([chart.armc]), np.array([chart.obliquity]), np.array([chart.lat]),
        np.array([[sun.lon]]), np.array([[sun.lat]]), np.array([sun.dec]), rows, 1)
    assert (d[0, 0], h[0, 0], p[0, 0]) == (sun.dec, sun.house, sun.house_pos)
