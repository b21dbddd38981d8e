"""Limb-profile utilities: position-angle binning, per-bin maxima and lexicographic
ordering against NumPy; the convex hull against SciPy's Qhull; ray-hull reach."""

import math

import numpy as np
import pytest
from scipy.spatial import ConvexHull

# ---------------------------------------------------------------- binning


@pytest.mark.parametrize(
    "pa, expected",
    [(190.0, -17), (5.0, 1), (-5.0, -1), (180.0, 18), (-180.0, 18), (540.0, 18), (0.0, 0), (725.0, 1), (1e300, 0)],
)
def test_bin_by_position_angle_cases(native, pa, expected):
    assert native.bin_by_position_angle([pa], 0.0, 10.0) == [expected]


def test_bin_by_position_angle_against_numpy(native):
    rng = np.random.default_rng(8)
    pa = rng.uniform(-400.0, 760.0, 5000)
    for target, width in ((0.0, 10.0), (123.4, 0.7), (-20.0, -3.0)):
        got = native.bin_by_position_angle(pa.tolist(), target, width)
        d = (pa - target + 180.0) % 360.0 - 180.0
        d = np.where(d == -180.0, 180.0, d)
        q = d / width
        expected = (np.sign(q) * np.floor(np.abs(q) + 0.5)).astype(np.int32)
        np.testing.assert_array_equal(got, expected)


@pytest.mark.parametrize(
    "pa, target, width, message",
    [
        ([1.0], 0.0, 0.0, "bin_width_deg must be finite and nonzero"),
        ([1.0], 0.0, math.inf, "bin_width_deg must be finite and nonzero"),
        ([1.0], 0.0, math.nan, "bin_width_deg must be finite and nonzero"),
        ([1.0, math.nan], 0.0, 1.0, "pa_deg and target_pa_deg must be finite"),
        ([math.inf], 0.0, 1.0, "pa_deg and target_pa_deg must be finite"),
        ([1.0], -math.inf, 1.0, "pa_deg and target_pa_deg must be finite"),
        ([179.0], 0.0, 1e-8, "bin index exceeds the 32-bit integer range"),
    ],
)
def test_bin_by_position_angle_errors(native, pa, target, width, message):
    with pytest.raises(ValueError) as err:
        native.bin_by_position_angle(pa, target, width)
    assert str(err.value) == "bin_by_position_angle: " + message


def test_bin_by_position_angle_empty(native):
    assert native.bin_by_position_angle([], 0.0, 1.0) == []


# ---------------------------------------------------------------- maxima, lexsort


def max_per_bin_dict(result):
    assert len(result.bins) == len(result.radii_km) == len(result.point_indices)
    return {b: (r, i) for b, r, i in zip(result.bins, result.radii_km, result.point_indices)}


def test_select_max_radius_against_numpy(native):
    rng = np.random.default_rng(4)
    bins = rng.integers(-40, 40, 20000)
    radii = np.round(rng.uniform(1700.0, 1760.0, 20000), 1)  # ties occur
    got = max_per_bin_dict(native.select_max_radius_per_bin(bins.tolist(), radii.tolist()))
    expected = {}
    for b in np.unique(bins):
        idx = np.nonzero(bins == b)[0]
        first = idx[np.argmax(radii[idx])]  # argmax returns the first maximum
        expected[int(b)] = (radii[first], int(first))
    assert got == expected


def test_select_max_radius_cases(native):
    got = max_per_bin_dict(native.select_max_radius_per_bin([2, 2, 3], [1.0, 1.0, 0.5]))
    assert got == {2: (1.0, 0), 3: (0.5, 2)}
    got = max_per_bin_dict(native.select_max_radius_per_bin([1, 1, 2, 2], [math.nan, 5.0, 1.0, math.nan]))
    assert math.isnan(got[1][0]) and got[1][1] == 0
    assert got[2] == (1.0, 2)
    empty = native.select_max_radius_per_bin([], [])
    assert (empty.bins, empty.radii_km, empty.point_indices) == ([], [], [])


def test_max_per_bin_fields_are_writable(native):
    result = native.select_max_radius_per_bin([7], [1.5])
    result.bins = [9]
    result.radii_km = [2.5]
    result.point_indices = [4]
    assert (result.bins, result.radii_km, result.point_indices) == ([9], [2.5], [4])


def test_lexsort_against_numpy(native):
    rng = np.random.default_rng(6)
    bins = rng.integers(-5, 5, 5000)
    radii = np.round(rng.uniform(0.0, 10.0, 5000), 1)
    radii[rng.integers(0, 5000, 50)] = np.nan
    got = native.lexsort_by_bin_and_radius(bins.tolist(), radii.tolist())
    np.testing.assert_array_equal(got, np.lexsort((radii, bins)))


def test_lexsort_case(native):
    assert native.lexsort_by_bin_and_radius([1, 0, 1], [2.0, 5.0, 1.0]) == [1, 2, 0]
    assert native.lexsort_by_bin_and_radius([], []) == []


@pytest.mark.parametrize("name", ["select_max_radius_per_bin", "lexsort_by_bin_and_radius"])
def test_size_mismatch(native, name):
    with pytest.raises(ValueError, match="^LOLA: bin_indices and radius_km must have the same size$"):
        getattr(native, name)([1, 2], [1.0])


# ---------------------------------------------------------------- hull


def coords(points):
    return [(p.x, p.y) for p in points]


def rotate_to_start(seq):
    start = min(range(len(seq)), key=lambda k: seq[k])
    return seq[start:] + seq[:start]


@pytest.mark.parametrize("n, seed", [(10, 1), (1000, 2), (50000, 3)])
def test_hull_against_scipy(native, n, seed):
    rng = np.random.default_rng(seed)
    pts = rng.normal(size=(n, 2)) * [3.0, 1.0]
    pts[: n // 10] = pts[n // 10 : 2 * (n // 10)]  # duplicates
    hull = coords(native.convex_hull_2d([native.Point2D(float(x), float(y)) for x, y in pts]))
    ref = ConvexHull(pts)
    expected = rotate_to_start([tuple(map(float, pts[i])) for i in ref.vertices])  # Qhull: counter-clockwise
    assert hull == expected


def test_hull_of_circle_points_against_scipy(native):
    theta = np.linspace(0.0, 2 * np.pi, 721)[:-1]
    pts = np.column_stack([1737.0 * np.sin(theta), 1737.0 * np.cos(theta)])
    inner = 0.5 * pts
    allpts = np.vstack([inner, pts])
    hull = coords(native.convex_hull_2d([native.Point2D(float(x), float(y)) for x, y in allpts]))
    ref = ConvexHull(allpts)
    assert sorted(hull) == sorted(tuple(map(float, allpts[i])) for i in ref.vertices)
    assert hull == rotate_to_start(hull)


@pytest.mark.parametrize(
    "points, expected",
    [
        ([(1, 1), (0, 1), (0, 0), (1, 0)], [(0, 0), (1, 0), (1, 1), (0, 1)]),
        ([(0, 1), (1, 0), (1, 1), (0, 0), (0.5, 0.5), (0.5, 0)], [(0, 0), (1, 0), (1, 1), (0, 1)]),
        ([(2, 2), (0, 0), (1, 1)], [(0, 0), (2, 2)]),
        ([(3, 4), (3, 4), (3, 4)], [(3, 4)]),
        ([(1, 0), (0, 0)], [(0, 0), (1, 0)]),
        ([(5, -1)], [(5, -1)]),
        ([], []),
    ],
)
def test_hull_cases(native, points, expected):
    hull = native.convex_hull_2d([native.Point2D(float(x), float(y)) for x, y in points])
    assert coords(hull) == [(float(x), float(y)) for x, y in expected]


def test_hull_of_grid_keeps_only_corners(native):
    grid = [native.Point2D(float(x), float(y)) for x in range(-10, 11) for y in range(-5, 6)]
    assert coords(native.convex_hull_2d(grid)) == [(-10.0, -5.0), (10.0, -5.0), (10.0, 5.0), (-10.0, 5.0)]
    line = [native.Point2D(float(t), 2.0 * t) for t in range(100, 0, -1)]
    assert coords(native.convex_hull_2d(line)) == [(1.0, 2.0), (100.0, 200.0)]


@pytest.mark.parametrize("bad", [math.nan, math.inf])
def test_hull_rejects_non_finite_points(native, bad):
    with pytest.raises(ValueError, match="^convex_hull_2d: point coordinates must be finite$"):
        native.convex_hull_2d([native.Point2D(0.0, 0.0), native.Point2D(bad, 1.0), native.Point2D(1.0, 0.0)])


def test_point2d(native):
    p = native.Point2D(1.5, -2.0)
    p.x = 3.0
    assert (p.x, p.y) == (3.0, -2.0)


# ---------------------------------------------------------------- ray-hull


def square(native):
    return [native.Point2D(x, y) for x, y in ((-1, -1), (1, -1), (1, 1), (-1, 1))]


@pytest.mark.parametrize("pa, expected", [(0.0, 1.0), (45.0, math.sqrt(2.0)), (90.0, 1.0), (200.0, 1.0 / math.cos(math.radians(20.0)))])
def test_ray_square(native, pa, expected):
    assert native.ray_hull_intersection(square(native), pa, -1.0) == pytest.approx(expected, rel=1e-12)


def test_ray_fallbacks(native):
    assert native.ray_hull_intersection([], 10.0, 1737.4) == 1737.4
    # a hull entirely to the east is missed by a ray pointing west
    east = [native.Point2D(x, y) for x, y in ((5, -1), (6, -1), (6, 1), (5, 1))]
    assert native.ray_hull_intersection(east, 270.0, 42.0) == 42.0
    assert native.ray_hull_intersection(east, 90.0, 42.0) == pytest.approx(6.0)
    # one vertex: the degenerate edge is parallel to everything
    assert native.ray_hull_intersection([native.Point2D(1.0, 1.0)], 45.0, 7.0) == 7.0


def test_ray_on_limb_hull(native):
    theta = np.linspace(0.0, 2 * np.pi, 3601)[:-1]
    r = 1737.4 + 3.0 * np.sin(5 * theta)
    pts = [native.Point2D(float(a), float(b)) for a, b in zip(r * np.sin(theta), r * np.cos(theta))]
    hull = native.convex_hull_2d(pts)
    hx = np.array([p.x for p in hull])
    hy = np.array([p.y for p in hull])
    for pa in np.linspace(0.0, 359.0, 37):
        got = native.ray_hull_intersection(hull, float(pa), 0.0)
        # the ray's reach lies between the nearest and farthest hull vertex radii around it
        ang = np.degrees(np.arctan2(hx, hy)) % 360.0
        near = np.abs((ang - pa + 180.0) % 360.0 - 180.0) < 0.5
        radii = np.hypot(hx[near], hy[near])
        assert radii.min() - 1e-9 <= got <= radii.max() + 1e-9
