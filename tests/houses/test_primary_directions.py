"""Primary directions: spherical building blocks, pair arcs and the N x N matrices."""

import json
import math
import os
import subprocess
import sys
import types

import pytest

from support.speculum import GEO_LAT, random_points, speculum



def rising(ra, dec, geo_lat=GEO_LAT):
    """ARMC at which a point rises: its hour angle is then minus its diurnal semi-arc."""
    x = -math.tan(math.radians(geo_lat)) * math.tan(math.radians(dec))
    return ra - math.degrees(math.acos(x))


def test_speculum_point_defaults_and_fields(native):
    p = native.NativeSpeculumPoint()
    assert (p.name, p.lon, p.lat, p.ra, p.dec, p.ha, p.dsa, p.nsa, p.upper, p.f, p.is_eastern) == (
        "", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, True, 0.0, False)
    q = native.NativeSpeculumPoint("Sun", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, False, 8.0, True)
    assert (q.name, q.lon, q.lat, q.ra, q.dec, q.ha, q.dsa, q.nsa, q.upper, q.f, q.is_eastern) == (
        "Sun", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, False, 8.0, True)
    q.name = "Moon"
    q.dec = -1.5
    q.upper = True
    assert (q.name, q.dec, q.upper) == ("Moon", -1.5, True)


@pytest.mark.parametrize(
    "fn, args, expected",
    [
        ("placidian_required_ha", (1.5, 100.0, 80.0), 140.0),
        ("placidian_required_ha", (-1.5, 100.0, 80.0), -140.0),
        ("placidian_required_ha", (0.5, 100.0, 80.0), 50.0),
        ("placidian_mundane_arc", (0.5, -30.0, 100.0, 80.0), 80.0),
        ("placidian_mundane_arc", (-0.5, 10.0, 100.0, 80.0), 300.0),
        ("campanus_regio_sin_zenith_distance", (90.0, 0.0, 0.0), 1.0),
        ("campanus_regio_sin_zenith_distance", (10.0, 0.0, GEO_LAT), 0.0),
        ("regiomontanus_pole_height", (10.0, 0.0, GEO_LAT), 0.0),
        ("topocentric_pole_height", (-70.0, 70.0, 110.0, True, GEO_LAT), GEO_LAT),
        ("topocentric_pole_height", (0.0, 70.0, 110.0, True, GEO_LAT), 0.0),
        ("topocentric_pole_height", (-70.0, 70.0, 110.0, False, GEO_LAT), GEO_LAT),
        ("under_pole_w", (100.0, 20.0, True, 0.0), 100.0),
        ("under_pole_w", (10.0, 20.0, True, 30.0), 360.0 + 10.0 - math.degrees(
            math.asin(math.tan(math.radians(20)) * math.tan(math.radians(30))))),
        ("under_pole_w", (10.0, 20.0, False, 30.0), 10.0 + math.degrees(
            math.asin(math.tan(math.radians(20)) * math.tan(math.radians(30))))),
        ("under_pole_arc_native", (10.0, 0.0, True, 350.0, 0.0, 40.0), 340.0),
    ],
)
def test_worked_values(native, fn, args, expected):
    assert getattr(native, fn)(*args) == pytest.approx(expected, abs=1e-12)


def test_point_on_the_horizon_has_the_geographic_pole(native):
    # A rising point's circle of position is the horizon: pole = latitude, and its
    # oblique ascension under that pole is ARMC + 90.
    for ra, dec in [(10.0, 15.0), (200.0, -22.0), (95.0, 5.0)]:
        armc = rising(ra, dec)
        p = speculum("x", ra, dec, armc)
        assert native.regiomontanus_pole_height(p.dec, p.ha, GEO_LAT) == pytest.approx(GEO_LAT)
        assert native.topocentric_pole_height(p.ha, p.dsa, p.nsa, True, GEO_LAT) == pytest.approx(
            GEO_LAT)
        w = native.under_pole_w(ra, dec, True, GEO_LAT)
        assert (w - armc - 90.0) % 360.0 == pytest.approx(0.0, abs=1e-9)


@pytest.mark.parametrize("method", ["R", "C", "M", "T"])
def test_direction_to_a_rising_significator_is_the_time_to_rise(native, method):
    # With the significator on the eastern horizon every method directs a promissor to
    # the horizon: the arc is the rotation until the promissor rises, (-DSA - HA) mod 360.
    armc = rising(40.0, 12.0)
    sig = speculum("asc", 40.0, 12.0, armc)
    for prom in random_points(12, seed=3, armc=armc):
        expected = (-prom.dsa - prom.ha) % 360.0
        direct, _ = native.compute_under_pole_pair_arcs(sig, prom, GEO_LAT, method)
        assert direct == pytest.approx(expected, abs=1e-9)
        placidian, _ = native.compute_placidian_pair_arcs(sig, prom)
        assert placidian == pytest.approx(expected, abs=1e-9)


def test_under_pole_pair_parts(native):
    armc = 77.0
    sig, prom = random_points(2, seed=11, armc=armc)
    direct, converse = native.compute_under_pole_pair_arcs(sig, prom, GEO_LAT, "Regiomontanus")
    assert direct == native.regiomontanus_under_pole_arc(
        sig.ra, sig.dec, sig.ha, sig.is_eastern, prom.ra, prom.dec, GEO_LAT)
    assert converse == native.regiomontanus_under_pole_arc(
        prom.ra, prom.dec, prom.ha, prom.is_eastern, sig.ra, sig.dec, GEO_LAT)
    direct, converse = native.compute_under_pole_pair_arcs(sig, prom, GEO_LAT, "T")
    assert direct == native.topocentric_under_pole_arc(
        sig.ra, sig.dec, sig.ha, sig.dsa, sig.nsa, sig.upper, sig.is_eastern, prom.ra, prom.dec,
        GEO_LAT)
    assert converse == native.topocentric_under_pole_arc(
        prom.ra, prom.dec, prom.ha, prom.dsa, prom.nsa, prom.upper, prom.is_eastern, sig.ra,
        sig.dec, GEO_LAT)


@pytest.mark.parametrize("mode, complementary", [("T", False), ("", False), ("X", False),
                                                 ("N", True), ("n", True), ("Nope", True)])
def test_placidian_converse_modes(native, mode, complementary):
    sig, prom = random_points(2, seed=5)
    direct, converse = native.compute_placidian_pair_arcs(sig, prom, mode)
    assert direct == native.placidian_mundane_arc(sig.f, prom.ha, prom.dsa, prom.nsa)
    if complementary:
        assert converse == pytest.approx((360.0 - direct) % 360.0)
    else:
        assert converse == native.placidian_mundane_arc(prom.f, sig.ha, sig.dsa, sig.nsa)


def test_complementary_converse_of_zero_arc_is_zero(native):
    p = types.SimpleNamespace(ra=0.0, dec=0.0, ha=-30.0, dsa=90.0, nsa=90.0, f=-1 / 3)
    assert native.compute_placidian_pair_arcs(p, p, "n") == (0.0, 0.0)
    assert native.compute_placidian_pair_arcs(p, p) == (0.0, 0.0)


def test_duck_typed_defaults(native):
    # Without is_eastern the point is eastern exactly when its hour angle is negative;
    # without upper it counts as above the horizon.
    east = types.SimpleNamespace(ra=10.0, dec=5.0, ha=-20.0, dsa=100.0, nsa=80.0)
    west = types.SimpleNamespace(ra=10.0, dec=5.0, ha=20.0, dsa=100.0, nsa=80.0, upper=None)
    prom = native.NativeSpeculumPoint(ra=50.0, dec=-10.0, ha=-60.0, dsa=80.0, nsa=100.0)
    for sig, eastern in ((east, True), (west, False)):
        full = native.NativeSpeculumPoint(ra=sig.ra, dec=sig.dec, ha=sig.ha, dsa=sig.dsa,
                                          nsa=sig.nsa, upper=True, is_eastern=eastern)
        for method in "RT":
            assert native.compute_under_pole_pair_arcs(sig, prom, GEO_LAT, method)[0] == (
                native.compute_under_pole_pair_arcs(full, prom, GEO_LAT, method)[0])


def test_duck_typed_point_requires_coordinates(native):
    prom = native.NativeSpeculumPoint(ra=50.0)
    with pytest.raises(AttributeError):
        native.compute_placidian_pair_arcs(types.SimpleNamespace(ra=1.0, dec=2.0), prom)
    with pytest.raises(TypeError):
        native.compute_placidian_pair_arcs(types.SimpleNamespace(ra="x", dec=2.0, ha=0.0), prom)


BAD_LAT = "Campanus-Regiomontanus geometry requires geographic latitude in (-90, 90)"
BAD_COORDS = "Campanus-Regiomontanus geometry requires finite equatorial coordinates"
SINGULAR = "Campanus-Regiomontanus house circle is singular at the horizon axis"
TOPO_LAT = "Topocentric pole requires geographic latitude in (-90, 90)"
TOPO_COORDS = "Topocentric pole requires finite equatorial coordinates"
TOPO_ARC = "Topocentric pole requires a non-zero semi-arc"
OA_COORDS = "Oblique ascension under pole requires finite coordinates"
OA_NO_SOLUTION = "Oblique ascension under pole has no real spherical solution"


@pytest.mark.parametrize(
    "fn, args, message",
    [
        ("campanus_regio_sin_zenith_distance", (10.0, 20.0, 90.0), BAD_LAT),
        ("campanus_regio_sin_zenith_distance", (10.0, 20.0, math.nan), BAD_LAT),
        ("regiomontanus_pole_height", (10.0, 20.0, -90.0), BAD_LAT),
        ("campanus_regio_sin_zenith_distance", (math.nan, 20.0, 40.0), BAD_COORDS),
        ("regiomontanus_pole_height", (10.0, math.inf, 40.0), BAD_COORDS),
        ("campanus_regio_sin_zenith_distance", (-50.0, 0.0, 40.0), SINGULAR),
        ("regiomontanus_pole_height", (50.0, 180.0, 40.0), SINGULAR),
        ("topocentric_pole_height", (10.0, 80.0, 100.0, True, 90.0), TOPO_LAT),
        ("topocentric_pole_height", (math.inf, 80.0, 100.0, True, 40.0), TOPO_COORDS),
        ("topocentric_pole_height", (10.0, 0.0, 100.0, True, 40.0), TOPO_ARC),
        ("topocentric_pole_height", (170.0, 80.0, 1e-10, False, 40.0), TOPO_ARC),
        ("under_pole_w", (math.nan, 10.0, True, 30.0), OA_COORDS),
        ("under_pole_w", (10.0, 10.0, True, math.inf), OA_COORDS),
        ("under_pole_w", (10.0, 80.0, True, 60.0), OA_NO_SOLUTION),
        ("regiomontanus_under_pole_arc", (0.0, 0.0, 0.0, True, 0.0, 0.0, 95.0), BAD_LAT),
        ("topocentric_under_pole_arc",
         (0.0, 0.0, 0.0, 0.0, 90.0, True, True, 0.0, 0.0, 40.0), TOPO_ARC),
        ("under_pole_arc_native", (0.0, 0.0, True, 0.0, 85.0, 50.0), OA_NO_SOLUTION),
    ],
)
def test_error_rows(native, fn, args, message):
    with pytest.raises(ValueError) as info:
        getattr(native, fn)(*args)
    assert str(info.value) == message


def test_topocentric_pole_passes_nan_semi_arc(native):
    assert math.isnan(native.topocentric_pole_height(10.0, math.nan, 100.0, True, 40.0))


@pytest.mark.parametrize(
    "method, geo_lat, message",
    [
        ("", GEO_LAT, "Primary direction method code cannot be empty"),
        ("r", GEO_LAT, "Unknown under-pole method code: r"),
        ("Q", GEO_LAT, "Unknown under-pole method code: Q"),
        ("R", 90.0, BAD_LAT),
        ("T", -91.0, TOPO_LAT),
    ],
)
def test_under_pole_method_errors(native, method, geo_lat, message):
    sig, prom = random_points(2)
    with pytest.raises(ValueError) as info:
        native.compute_under_pole_pair_arcs(sig, prom, geo_lat, method)
    assert str(info.value) == message
    with pytest.raises(ValueError) as info:
        native.compute_under_pole_arcs_matrix([sig, prom], geo_lat, method)
    assert str(info.value) == message
    if method:
        # A single point has no off-diagonal cell, so nothing is computed.
        assert native.compute_under_pole_arcs_matrix([sig], geo_lat, method) == [[(0.0, 0.0)]]


def test_small_matrices(native):
    assert native.compute_under_pole_arcs_matrix([], GEO_LAT, "R") == []
    assert native.compute_placidian_arcs_matrix([]) == []
    assert native.compute_placidian_arcs_matrix(random_points(1)) == [[(0.0, 0.0)]]
    with pytest.raises(TypeError):
        native.compute_placidian_arcs_matrix(iter(random_points(3)))


@pytest.mark.parametrize("n", [2, 4, 5, 9])
def test_matrix_error_ends_the_call(native, n):
    # One point too close to the pole for the others' poles: its cells fail in the
    # worker loop, the call raises that error and the module keeps working.
    points = random_points(n, seed=n)
    points[n // 2] = speculum("star", 200.0, 85.0, 123.0)
    with pytest.raises(ValueError) as info:
        native.compute_under_pole_arcs_matrix(points, GEO_LAT, "R")
    assert str(info.value) == OA_NO_SOLUTION
    ok = native.compute_under_pole_arcs_matrix(random_points(n), GEO_LAT, "R")
    assert len(ok) == n


MATRIX_SCRIPT = r"""
import json, sys, types
sys.path[:0] = sys.argv[1:3]
import _orrim_native as native
from support.speculum import GEO_LAT, random_points
points = random_points(23, seed=19)
out = {}
for method in "CRT":
    out[method] = native.compute_under_pole_arcs_matrix(points, GEO_LAT, method)
for mode in ("T", "N"):
    out["P" + mode] = native.compute_placidian_arcs_matrix(points, mode)
print(json.dumps(out))
"""


def run_matrices(native, threads):
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    module_dir = os.path.dirname(os.path.abspath(native.__file__))
    done = subprocess.run(
        [sys.executable, "-c", MATRIX_SCRIPT, here, module_dir], env=env, capture_output=True, text=True,
        check=True, cwd=here)
    return json.loads(done.stdout)


def test_matrices_equal_pair_functions_on_one_and_two_threads(native):
    points = random_points(23, seed=19)
    one, two = run_matrices(native, 1), run_matrices(native, 2)
    assert one == two
    for key, matrix in one.items():
        for i, row in enumerate(matrix):
            for j, cell in enumerate(row):
                if i == j:
                    assert cell == [0.0, 0.0]
                elif key.startswith("P"):
                    assert tuple(cell) == native.compute_placidian_pair_arcs(
                        points[i], points[j], key[1])
                else:
                    assert tuple(cell) == native.compute_under_pole_pair_arcs(
                        points[i], points[j], GEO_LAT, key)


def test_matrix_accepts_native_and_duck_typed_points(native):
    duck = random_points(6, seed=2)
    records = random_points(6, seed=2, as_native=native.NativeSpeculumPoint)
    assert native.compute_under_pole_arcs_matrix(duck, GEO_LAT, "T") == (
        native.compute_under_pole_arcs_matrix(records, GEO_LAT, "T"))
    assert native.compute_placidian_arcs_matrix(tuple(duck), "N") == (
        native.compute_placidian_arcs_matrix(records, "N"))
