"""House cusps of the seven systems, against Swiss Ephemeris from the same ARMC,
obliquity and latitude."""

import math

import pytest
import swisseph as swe

from support.angles import arc
from support.threads import run_threads

EPS = 23.4392911
GRID = [(armc, lat) for armc in range(0, 360, 10) for lat in range(-66, 67, 6)]
RECOMPUTING = ["C", "K", "P", "R"]


def worst_difference(native, code, grid, eps=EPS):
    worst = 0.0
    for armc, lat in grid:
        ref, ascmc = swe.houses_armc(armc, lat, eps, code.encode())
        ours = native.calculate_houses_cusps(armc, eps, lat, ascmc[0], ascmc[1], code)
        assert len(ours) == 12
        worst = max(worst, max(arc(a, b) for a, b in zip(ours, ref)))
    return worst


@pytest.mark.parametrize(
    "code, tolerance",
    [("C", 1e-9), ("E", 1e-9), ("K", 1e-9), ("O", 1e-9), ("R", 1e-9), ("W", 1e-9)],
)
def test_cusps_match_swiss_ephemeris(native, code, tolerance):
    assert worst_difference(native, code, GRID) < tolerance


@pytest.mark.parametrize("code", ["C", "K", "P", "R"])
@pytest.mark.parametrize("eps", [10.0, 24.5])
def test_cusps_match_at_other_obliquities(native, code, eps):
    grid = [(armc, lat) for armc in range(5, 360, 30) for lat in range(-60, 61, 15)]
    # Placidus: the reference's iteration stops early (see below).
    assert worst_difference(native, code, grid, eps) < (1e-6 if code == "P" else 1e-9)


def test_placidus_matches_swiss_ephemeris(native):
    # Swiss Ephemeris stops its Placidus iteration at a few 1e-7 degrees at high
    # latitudes; the Newton iteration here converges fully.
    assert worst_difference(native, "P", GRID) < 2e-6
    low = [(a, l) for a, l in GRID if abs(l) <= 30]
    assert worst_difference(native, "P", low) < 1e-8


@pytest.mark.parametrize("code", RECOMPUTING)
def test_recomputing_systems_share_ascendant_and_mc(native, code):
    # Every recomputing system shares the Ascendant and the MC of the local angles.
    for armc, lat in GRID[::7]:
        cusps = native.calculate_houses_cusps(armc, EPS, lat, 0.0, 0.0, code)
        assert cusps[0] == pytest.approx(native.asc_from_armc(armc, EPS, lat), abs=1e-12)
        mc = native.mc_from_armc(armc, EPS)
        assert arc(cusps[9], mc) < 1e-12


def placidus_residual(lon, armc, lat, eps, fraction, upper):
    """Hour-angle residual of a Placidus cusp: RA - ARMC = f DSA above the horizon,
    RA - ARMC - 180 = -f NSA below (degrees)."""
    e, l = math.radians(eps), math.radians(lon)
    ra = math.degrees(math.atan2(math.sin(l) * math.cos(e), math.cos(l)))
    dec = math.asin(math.sin(e) * math.sin(l))
    dsa = math.degrees(math.acos(-math.tan(math.radians(lat)) * math.tan(dec)))
    if upper:
        return (ra - armc + 180.0) % 360.0 - 180.0 - fraction * dsa
    return (ra - armc) % 360.0 - 180.0 + fraction * (180.0 - dsa)


def test_placidus_cusps_trisect_their_semi_arcs(native):
    worst = 0.0
    for armc, lat in GRID:
        c = native.calculate_houses_cusps(armc, EPS, lat, 0.0, 0.0, "P")
        for index, fraction, upper in ((10, 1 / 3, True), (11, 2 / 3, True), (1, 2 / 3, False), (2, 1 / 3, False)):
            worst = max(worst, abs(placidus_residual(c[index], armc, lat, EPS, fraction, upper)))
    assert worst < 1e-9


@pytest.mark.parametrize("code", RECOMPUTING)
@pytest.mark.parametrize("lat", [-60.0, -20.0, 0.0, 35.0, 66.0])
def test_opposite_cusps_differ_by_180(native, code, lat):
    for armc in range(0, 360, 30):
        c = native.calculate_houses_cusps(armc, EPS, lat, 0.0, 0.0, code)
        for i in range(6):
            assert arc(c[i] + 180.0, c[i + 6]) < 1e-9


@pytest.mark.parametrize("code", RECOMPUTING)
def test_equator_chart_at_armc_zero(native, code):
    c = native.calculate_houses_cusps(0.0, 23.5, 0.0, 0.0, 0.0, code)
    assert arc(c[9], 0.0) < 1e-12
    assert c[3] == pytest.approx(180.0, abs=1e-12)


def test_intermediate_cusps_stay_in_their_quadrants(native):
    results = {}
    for code in RECOMPUTING:
        c = native.calculate_houses_cusps(0.0, 23.5, 45.0, 0.0, 0.0, code)
        asc, mc = c[0], c[9]
        assert asc == pytest.approx(native.asc_from_armc(0.0, 23.5, 45.0), abs=1e-12)
        assert arc(mc, 0.0) < 1e-12
        assert mc < c[10] < c[11] < asc  # MC -> Ascendant
        assert asc < c[1] < c[2] < 180.0  # Ascendant -> IC
        results[code] = (c[10], c[11], c[1], c[2])
    assert len(set(results.values())) == len(RECOMPUTING)


def test_placidus_fails_where_a_semi_arc_does_not_exist(native):
    with pytest.raises(ValueError, match="^placidus semi-arc event out of domain$"):
        native.calculate_houses_cusps(0.0, 23.5, 70.0, 0.0, 0.0, "P")
    koch = native.calculate_houses_cusps(0.0, 23.5, 70.0, 0.0, 0.0, "K")
    assert len(koch) == 12
    assert all(0.0 <= v < 360.0 for v in koch)


@pytest.mark.parametrize("code", ["C", "R"])
def test_midheaven_flipped_above_the_horizon(native, code):
    # At latitude 80 an MC degree near 270 culminates below the horizon (declination
    # -23.4, altitude -13.4); the systems that keep the MC above the horizon use 90.
    mc = native.mc_from_armc(270.0, EPS)
    c = native.calculate_houses_cusps(270.0, EPS, 80.0, 0.0, 0.0, code)
    assert arc(c[9], mc + 180.0) < 1e-12
    assert arc(c[3], mc) < 1e-12
    koch = native.calculate_houses_cusps(270.0, EPS, 80.0, 0.0, 0.0, "K")
    assert arc(koch[9], mc) < 1e-12


def test_equal_houses(native):
    c = native.calculate_houses_cusps(0.0, EPS, 45.0, 350.0, 0.0, "E")
    assert c == pytest.approx([(350.0 + 30.0 * i) % 360.0 for i in range(12)], abs=1e-12)


def test_whole_sign_houses(native):
    c = native.calculate_houses_cusps(0.0, EPS, 45.0, 47.5, 0.0, "W")
    assert c == [30.0 * ((i + 1) % 12) for i in range(12)]


def test_porphyry_keeps_given_angles_unchanged(native):
    c = native.calculate_houses_cusps(0.0, EPS, 45.0, 400.0, -20.0, "O")
    assert c[0] == 400.0 and c[9] == -20.0
    assert c[3] == pytest.approx(160.0) and c[6] == pytest.approx(220.0)
    assert c[1] == pytest.approx(80.0) and c[2] == pytest.approx(120.0)


@pytest.mark.parametrize(
    "system, error, message",
    [
        ("", ValueError, "House system code cannot be empty"),
        ("p", ValueError, "Unsupported native house system: p"),
        ("X", ValueError, "Unsupported native house system: X"),
        ("Bogus", ValueError, "Unsupported native house system: B"),
    ],
)
def test_bad_system_codes(native, system, error, message):
    with pytest.raises(error) as info:
        native.calculate_houses_cusps(10.0, EPS, 45.0, 0.0, 0.0, system)
    assert str(info.value) == message


def test_only_first_character_selects(native):
    a = native.calculate_houses_cusps(10.0, EPS, 45.0, 0.0, 0.0, "Placidus")
    b = native.calculate_houses_cusps(10.0, EPS, 45.0, 0.0, 0.0, "P")
    assert a == b


def test_concurrent_calls_agree(native):
    args = [(armc, EPS, 48.0, 0.0, 0.0, "P") for armc in range(0, 360, 3)]
    expected = [native.calculate_houses_cusps(*a) for a in args]
    results, _ = run_threads(2, lambda k: [native.calculate_houses_cusps(*a) for a in args])
    assert results == [expected, expected]
