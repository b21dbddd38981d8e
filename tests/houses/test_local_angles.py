"""MC, Ascendant, Vertex and East Point from ARMC, against Swiss Ephemeris."""

import math

import pytest
import swisseph as swe

from support.angles import arc

EPS = 23.4392911
GRID = [(armc, lat) for armc in range(0, 360, 15) for lat in range(-66, 67, 6)]


def reference(armc, lat, eps=EPS):
    _, ascmc = swe.houses_armc(armc, lat, eps, b"P")
    return ascmc


@pytest.mark.parametrize(
    "name, args, index",
    [
        ("mc_from_armc", lambda a, l: (a, EPS), 1),
        ("asc_from_armc", lambda a, l: (a, EPS, l), 0),
        ("east_point_from_armc", lambda a, l: (a, EPS), 4),
    ],
)
def test_angles_match_swiss_ephemeris(native, name, args, index):
    fn = getattr(native, name)
    worst = max(arc(fn(*args(a, l)), reference(a, l)[index]) for a, l in GRID)
    assert worst < 1e-9


def test_vertex_matches_swiss_ephemeris_off_the_equator(native):
    worst = max(
        arc(native.vertex_from_armc(a, EPS, l), reference(a, l)[3]) for a, l in GRID if l != 0
    )
    assert worst < 1e-9


def test_vertex_is_western_at_tropical_latitude(native):
    # The western intersection, not the anti-Vertex 180 degrees away.
    v = native.vertex_from_armc(15.0, EPS, 6.0)
    assert v == pytest.approx(reference(15.0, 6.0)[3], abs=1e-9)
    assert v < 90.0


@pytest.mark.parametrize("armc", [0.0, 33.0, 181.5, 359.0])
def test_vertex_on_equator_is_zero(native, armc):
    assert native.vertex_from_armc(armc, EPS, 0.0) == 0.0


@pytest.mark.parametrize("eps", [0.0, 23.5, 45.0])
def test_mc_at_cardinal_armc(native, eps):
    assert native.mc_from_armc(0.0, eps) == 0.0
    assert native.mc_from_armc(90.0, eps) == pytest.approx(90.0, abs=1e-12)


@pytest.mark.parametrize("eps", [0.0, 23.5, 45.0])
def test_east_point_for_armc_270_is_zero(native, eps):
    assert native.east_point_from_armc(270.0, eps) == 0.0


def test_east_point_right_ascension_is_armc_plus_90(native):
    for armc in range(0, 360, 7):
        ep = math.radians(native.east_point_from_armc(armc, EPS))
        ra = math.degrees(math.atan2(math.sin(ep) * math.cos(math.radians(EPS)), math.cos(ep)))
        assert arc(ra, armc + 90.0) < 1e-9


def test_ascendant_is_the_rising_candidate(native):
    assert 90.0 < native.asc_from_armc(0.0, 23.5, 45.0) < 180.0
    assert native.asc_from_armc(90.0, 23.5, 45.0) == pytest.approx(180.0, abs=1e-12)


def test_ascendant_stays_eastern_above_the_polar_circle(native):
    # Beyond the polar circle the raw branch can give the Descendant; the Ascendant's
    # right ascension stays within 90 degrees of ARMC + 90.
    for armc in range(0, 360, 10):
        asc = math.radians(native.asc_from_armc(armc, EPS, 75.0))
        ra = math.degrees(math.atan2(math.sin(asc) * math.cos(math.radians(EPS)), math.cos(asc)))
        assert arc(ra, armc + 90.0) <= 90.0


@pytest.mark.parametrize(
    "name, args",
    [
        ("mc_from_armc", (math.nan, EPS)),
        ("asc_from_armc", (10.0, EPS, math.inf)),
        ("east_point_from_armc", (math.inf, EPS)),
    ],
)
def test_non_finite_input_gives_nan(native, name, args):
    assert math.isnan(getattr(native, name)(*args))


def test_results_lie_in_range(native):
    for a, l in GRID:
        for v in (
            native.mc_from_armc(a, EPS),
            native.asc_from_armc(a, EPS, l),
            native.vertex_from_armc(a, EPS, l),
            native.east_point_from_armc(a, EPS),
        ):
            assert 0.0 <= v < 360.0
