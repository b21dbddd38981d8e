"""Lunar-limb point clouds: filters, spherical conversion, sky-plane projection and the
per-bin maxima against NumPy on a synthetic spherical cloud with relief."""

import ctypes
import math
from decimal import Decimal, getcontext

import numpy as np
import pytest

MOON_KM = 1737.4


def basis(native, lon_deg=30.0, lat_deg=-10.0):
    """Observer direction and sky east/north as native Vec3 plus NumPy copies."""
    lon, lat = math.radians(lon_deg), math.radians(lat_deg)
    d = np.array([math.cos(lat) * math.cos(lon), math.cos(lat) * math.sin(lon), math.sin(lat)])
    east = np.cross([0.0, 0.0, 1.0], d)
    east /= np.linalg.norm(east)
    north = np.cross(d, east)
    vecs = [native.Vec3(*map(float, v)) for v in (d, east, north)]
    return vecs, (d, east, north)


@pytest.fixture(scope="module")
def cloud_data():
    rng = np.random.default_rng(2024)
    n = 4000
    u = rng.normal(size=(n, 3))
    u /= np.linalg.norm(u, axis=1)[:, None]
    r = MOON_KM + rng.uniform(-8.0, 8.0, n)
    return u * r[:, None]


def make_cloud(native, pts):
    return native.LolaPointCloud(pts[:, 0].tolist(), pts[:, 1].tolist(), pts[:, 2].tolist())


def cloud_points(cloud):
    return np.column_stack([cloud.get_x(), cloud.get_y(), cloud.get_z()]).reshape(-1, 3)


def pa_of(e, n):
    pa = np.degrees(np.arctan2(e, n))
    return np.where(pa < 0.0, pa + 360.0, pa)


def pa_delta(pa, centre):
    d = np.abs(pa - centre)
    return np.where(d > 180.0, 360.0 - d, d)


# ---------------------------------------------------------------- construction


def test_construction_and_accessors(native):
    empty = native.LolaPointCloud()
    assert empty.size() == 0
    assert (empty.x_data(), empty.y_data(), empty.z_data()) == (0, 0, 0)
    cloud = native.LolaPointCloud([1.0, 2.0], [3.0, 4.0], [5.0, 6.0])
    assert cloud.size() == 2
    assert (cloud.get_x(), cloud.get_y(), cloud.get_z()) == ([1.0, 2.0], [3.0, 4.0], [5.0, 6.0])
    cloud.get_x()[0] = 99.0
    assert cloud.get_x() == [1.0, 2.0]
    for address, values in ((cloud.x_data(), [1.0, 2.0]), (cloud.z_data(), [5.0, 6.0])):
        assert address != 0
        assert list((ctypes.c_double * 2).from_address(address)) == values


def test_filter_with_no_survivors_has_null_address(native):
    cloud = native.LolaPointCloud([1.0], [0.0], [0.0])
    vecs, _ = basis(native, 180.0, 0.0)
    empty = cloud.filter_by_visibility(vecs[0])
    assert empty.size() == 0 and empty.x_data() == 0


def test_construction_size_mismatch(native):
    with pytest.raises(ValueError, match="^LolaPointCloud: coordinate vectors must have the same size$"):
        native.LolaPointCloud([1.0, 2.0, 3.0], [1.0, 2.0, 3.0], [1.0, 2.0])


# ---------------------------------------------------------------- filters


def test_filters_against_numpy(native, cloud_data):
    cloud = make_cloud(native, cloud_data)
    (vd, ve, vn), (d, e, n) = basis(native)
    p = cloud_data
    pe, pn, pd = p @ e, p @ n, p @ d
    pa = pa_of(pe, pn)
    rho = np.hypot(pe, pn)

    vis = cloud.filter_by_visibility(vd)
    np.testing.assert_array_equal(cloud_points(vis), p[pd > 0.0])

    by_pa = cloud.filter_by_position_angle(ve, vn, 350.0, 25.0)
    keep = (pa_delta(pa, 350.0) <= 25.0) & ~((np.abs(pe) < 1e-15) & (np.abs(pn) < 1e-15))
    np.testing.assert_array_equal(cloud_points(by_pa), p[keep])

    by_r = cloud.filter_by_radius(ve, vn, 1500.0)
    np.testing.assert_array_equal(cloud_points(by_r), p[rho >= 1500.0])

    comb = cloud.filter_combined(vd, ve, vn, 100.0, 40.0, 1200.0)
    keep = (pd > 0.0) & (rho >= 1200.0) & (rho >= 1e-15) & (pa_delta(pa, 100.0) <= 40.0)
    np.testing.assert_array_equal(cloud_points(comb), p[keep])
    assert 0 < comb.size() < vis.size()
    assert cloud.size() == len(p)  # the source cloud is unchanged


def test_visibility_drops_limb_point(native):
    cloud = native.LolaPointCloud([1.0, 0.0, 2.0], [0.0, 1.0, 0.0], [0.0, 0.0, 0.0])
    kept = cloud.filter_by_visibility(native.Vec3(1.0, 0.0, 0.0))
    assert kept.get_x() == [1.0, 2.0]


def test_position_angle_filter_edges(native):
    east, north = native.Vec3(1.0, 0.0, 0.0), native.Vec3(0.0, 1.0, 0.0)
    # PA of (e, n) = (-sin 1deg, cos 1deg) is 359 deg
    s, c = math.sin(math.radians(1.0)), math.cos(math.radians(1.0))
    cloud = native.LolaPointCloud([0.0, -s, 1.0, 0.0], [0.0, c, 0.0, -1.0], [5.0, 0.0, 0.0, 0.0])
    everything = cloud.filter_by_position_angle(east, north, 0.0, 180.0)
    assert everything.size() == 3  # the point at the sky-plane origin is dropped
    near = cloud.filter_by_position_angle(east, north, 1.0, 2.0 + 1e-9)
    assert near.get_x() == [-s]
    assert cloud.filter_by_position_angle(east, north, 1.0, 2.0 - 1e-9).size() == 0


# ---------------------------------------------------------------- spherical


def test_to_spherical_against_numpy(native, cloud_data):
    pts = np.vstack([cloud_data, [[0.0, 0.0, 0.0], [-1.0, 0.0, 0.0], [0.0, 0.0, -2.0]]])
    sph = make_cloud(native, pts).to_spherical()
    r = np.sqrt((pts**2).sum(axis=1))
    with np.errstate(invalid="ignore", divide="ignore"):
        lat = np.degrees(np.arcsin(np.clip(pts[:, 2] / r, -1, 1)))
    lon = np.degrees(np.arctan2(pts[:, 1], pts[:, 0]))
    lon[r < 1e-15] = 0.0
    lat[r < 1e-15] = 0.0
    np.testing.assert_allclose(sph.radius_km, r, rtol=1e-15)
    np.testing.assert_allclose(sph.lon_deg, lon, rtol=0, atol=1e-12)
    np.testing.assert_allclose(sph.lat_deg, lat, rtol=0, atol=1e-12)
    assert (sph.lon_deg[-3], sph.lat_deg[-3], sph.radius_km[-3]) == (0.0, 0.0, 0.0)
    assert sph.lon_deg[-2] == 180.0
    assert sph.lat_deg[-1] == -90.0


# ---------------------------------------------------------------- projection


def perspective_reference(rho, z, dist):
    """rho*D / hypot(D - z, rho) in 60-digit decimal arithmetic."""
    getcontext().prec = 60
    rho, z, dist = Decimal(rho), Decimal(z), Decimal(dist)
    return float(rho * dist / ((dist - z) ** 2 + rho**2).sqrt())


@pytest.mark.parametrize("distance", [math.inf, 384400.0, 1e6, 1e300])
def test_projection_against_numpy(native, cloud_data, distance):
    cloud = make_cloud(native, cloud_data)
    (vd, ve, vn), (d, e, n) = basis(native, -75.0, 40.0)
    proj = cloud.project_to_sky_plane(vd, ve, vn, distance)
    pe, pn, pd = cloud_data @ e, cloud_data @ n, cloud_data @ d
    rho = np.hypot(pe, pn)
    np.testing.assert_allclose(proj.east_km, pe, rtol=0, atol=1e-9)
    np.testing.assert_allclose(proj.north_km, pn, rtol=0, atol=1e-9)
    np.testing.assert_allclose(proj.pa_deg, pa_of(pe, pn), rtol=0, atol=1e-9)
    expected = rho if math.isinf(distance) else rho * distance / np.hypot(distance - pd, rho)
    np.testing.assert_allclose(proj.radius_km, expected, rtol=1e-12)
    if math.isinf(distance):
        assert proj.radius_km == np.hypot(proj.east_km, proj.north_km).tolist()


def test_projection_default_distance_is_orthographic(native, cloud_data):
    cloud = make_cloud(native, cloud_data[:50])
    (vd, ve, vn), _ = basis(native)
    a = cloud.project_to_sky_plane(vd, ve, vn)
    b = cloud.project_to_sky_plane(observer_dir=vd, sky_east=ve, sky_north=vn, observer_distance_km=math.inf)
    assert a.radius_km == b.radius_km and a.pa_deg == b.pa_deg


@pytest.mark.parametrize(
    "point, distance",
    [
        ((1737.0, 0.0, -1e300), 1e300),  # D - z overflows
        ((1e300, 0.0, 5.0), 1.7e308),  # rho * D overflows
        ((1737.0, 0.0, -1.5e308), 1.7e308),
        ((1737.0, 0.0, 1.0e308), 1.7e308),
        ((1737.0, 250.0, -900.0), 1e300),
        ((1737.0, 250.0, 900.0), 1e12),
    ],
)
def test_perspective_radius_at_huge_distances(native, point, distance):
    # observer along +z, east +x, north +y
    cloud = native.LolaPointCloud([point[0]], [point[1]], [point[2]])
    vd, ve, vn = native.Vec3(0.0, 0.0, 1.0), native.Vec3(1.0, 0.0, 0.0), native.Vec3(0.0, 1.0, 0.0)
    got = cloud.project_to_sky_plane(vd, ve, vn, distance).radius_km[0]
    want = perspective_reference(math.hypot(point[0], point[1]), point[2], distance)
    assert got == pytest.approx(want, rel=1e-14)


def test_projection_point_at_observer(native):
    cloud = native.LolaPointCloud([1.0], [0.0], [10.0])
    vd, ve, vn = native.Vec3(0.0, 0.0, 1.0), native.Vec3(1.0, 0.0, 0.0), native.Vec3(0.0, 1.0, 0.0)
    with pytest.raises(ValueError, match="^project_to_sky_plane: point reaches or passes the observer$"):
        cloud.project_to_sky_plane(vd, ve, vn, 10.0)


def test_projection_non_finite_point(native):
    cloud = native.LolaPointCloud([1.0, math.nan], [0.0, 0.0], [0.0, 0.0])
    vd, ve, vn = native.Vec3(0.0, 0.0, 1.0), native.Vec3(1.0, 0.0, 0.0), native.Vec3(0.0, 1.0, 0.0)
    with pytest.raises(ValueError, match="^project_to_sky_plane: projected point coordinates must be finite$"):
        cloud.project_to_sky_plane(vd, ve, vn)


SQ = math.sqrt(0.5)


@pytest.mark.parametrize(
    "d, e, n, distance, ending",
    [
        ((0, 0, math.nan), (1, 0, 0), (0, 1, 0), math.inf, "sky-basis vectors must be finite"),
        ((0, 0, 1), (1, 0, 0), (0, math.inf, 0), math.inf, "sky-basis vectors must be finite"),
        ((0, 0, 1), (0, 0, 0), (0, 1, 0), math.inf, "sky-basis vectors must be nonzero"),
        ((0, 0, 2), (1, 0, 0), (0, 1, 0), math.inf, "sky-basis vectors must be orthonormal"),
        ((0, 0, 1), (SQ, SQ, 0), (0, 1, 0), math.inf, "sky-basis vectors must be orthonormal"),
        ((0, 0, 1), (1, 0, 0), (0, 1, 0), 0.0, "observer distance must be positive or infinity"),
        ((0, 0, 1), (1, 0, 0), (0, 1, 0), -5.0, "observer distance must be positive or infinity"),
        ((0, 0, 1), (1, 0, 0), (0, 1, 0), math.nan, "observer distance must be positive or infinity"),
        ((0, 0, 1), (1, 0, 0), (0, 1, 0), -math.inf, "observer distance must be positive or infinity"),
    ],
)
@pytest.mark.parametrize("method", ["project_to_sky_plane", "project_max_radius_per_pa_bin"])
def test_sky_basis_validation(native, d, e, n, distance, ending, method):
    cloud = native.LolaPointCloud([1.0], [1.0], [1.0])
    vecs = [native.Vec3(*map(float, v)) for v in (d, e, n)]
    with pytest.raises(ValueError) as err:
        if method == "project_to_sky_plane":
            cloud.project_to_sky_plane(*vecs, distance)
        else:
            cloud.project_max_radius_per_pa_bin(*vecs, 0.0, 360.0, 1.0, distance)
    assert str(err.value) == f"{method}: {ending}"


# ---------------------------------------------------------------- per-bin maxima


def numpy_pa_bins(pts, d, e, n, lower, upper, width, distance):
    pe, pn, pd = pts @ e, pts @ n, pts @ d
    rho = np.hypot(pe, pn)
    pa = np.degrees(np.arctan2(pe, pn)) % 360.0
    u = (pa - lower % 360.0) % 360.0 + lower
    count = round((upper - lower) / width)
    b = np.floor((u - lower) / width)
    ok = (rho != 0.0) & (u >= lower) & (u < upper) & (b < count)
    radius = rho if math.isinf(distance) else rho * distance / np.hypot(distance - pd, rho)
    best = {}
    for i in np.nonzero(ok)[0]:
        key = int(b[i])
        if key not in best or radius[i] > best[key][0]:
            best[key] = (radius[i], int(i))
    bins = sorted(best)
    return bins, [best[k][0] for k in bins], [best[k][1] for k in bins], int(ok.sum()), count


@pytest.mark.parametrize(
    "lower, upper, width, distance",
    [
        (0.0, 360.0, 1.0, math.inf),
        (-30.0, 60.0, 0.5, 384400.0),
        (300.0, 480.0, 2.0, math.inf),
        (710.0, 760.0, 0.25, 1e5),
    ],
)
def test_pa_bin_maxima_against_numpy(native, cloud_data, lower, upper, width, distance):
    cloud = make_cloud(native, cloud_data)
    (vd, ve, vn), (d, e, n) = basis(native, 10.0, 5.0)
    got = cloud.project_max_radius_per_pa_bin(vd, ve, vn, lower, upper, width, distance)
    bins, radii, idx, admitted, count = numpy_pa_bins(cloud_data, d, e, n, lower, upper, width, distance)
    assert got.bin_indices == bins
    assert got.point_indices == idx
    np.testing.assert_allclose(got.radii_km, radii, rtol=1e-13)
    assert got.bin_centers_unwrapped_deg == pytest.approx([(b + 0.5) * width + lower for b in bins], abs=1e-12)
    assert got.bin_count == count
    assert got.admitted_source_point_count == admitted


def sky_point(pa_deg, radius):
    """Point in the frame with observer +z, east +x, north +y at the given PA."""
    return radius * math.sin(math.radians(pa_deg)), radius * math.cos(math.radians(pa_deg)), 0.0


def simple_frame(native):
    return native.Vec3(0.0, 0.0, 1.0), native.Vec3(1.0, 0.0, 0.0), native.Vec3(0.0, 1.0, 0.0)


def test_pa_bins_wrap_past_360(native):
    x, y, z = zip(sky_point(5.0, 2.0), sky_point(355.0, 1.0), sky_point(100.0, 3.0), (0.0, 0.0, 4.0))
    cloud = native.LolaPointCloud(list(x), list(y), list(z))
    got = cloud.project_max_radius_per_pa_bin(*simple_frame(native), 350.0, 370.0, 1.0)
    assert got.bin_indices == [5, 15]
    assert got.bin_centers_unwrapped_deg == [355.5, 365.5]
    assert got.point_indices == [1, 0]
    assert got.radii_km == pytest.approx([1.0, 2.0])
    assert got.bin_count == 20
    assert got.admitted_source_point_count == 2


def test_pa_bins_tie_keeps_lower_index(native):
    x, y, z = zip(sky_point(10.2, 5.0), sky_point(10.7, 5.0), sky_point(10.5, 4.0))
    cloud = native.LolaPointCloud(list(x), list(y), list(z))
    got = cloud.project_max_radius_per_pa_bin(*simple_frame(native), 0.0, 360.0, 1.0)
    assert got.bin_indices == [10] and got.point_indices == [0]
    assert got.admitted_source_point_count == 3


def test_pa_bin_count_limit(native):
    cloud = native.LolaPointCloud([1.0], [1.0], [0.0])
    frame = simple_frame(native)
    ok = cloud.project_max_radius_per_pa_bin(*frame, 0.0, 360.0, 360.0 / 262144)
    assert ok.bin_count == 262144 and ok.bin_indices == [32768]
    with pytest.raises(ValueError, match="integer number of bins no greater than 262144$"):
        cloud.project_max_radius_per_pa_bin(*frame, 0.0, 360.0, 360.0 / 262145)


def test_raw_shell(native):
    x, y, z = zip(sky_point(35.0, 1737.0), sky_point(65.0, 1739.0))
    cloud = native.LolaPointCloud(list(x), list(y), list(z))
    frame = simple_frame(native)
    got = cloud.project_max_radius_per_pa_bin(*frame, 0.0, 360.0, 10.0, raw_radius_min_km=1736.0, raw_radius_max_km=1740.0)
    assert got.bin_indices == [3, 6]
    with pytest.raises(ValueError) as err:
        cloud.project_max_radius_per_pa_bin(*frame, 0.0, 360.0, 10.0, math.inf, 1736.0, 1738.0)
    assert str(err.value) == "project_max_radius_per_pa_bin: point lies outside the admitted raw radial shell"


@pytest.mark.parametrize(
    "lower, upper, width, rmin, rmax, ending",
    [
        (math.nan, 10.0, 1.0, None, None, "PA bounds and bin width must be finite"),
        (0.0, 10.0, math.inf, None, None, "PA bounds and bin width must be finite"),
        (10.0, 10.0, 1.0, None, None, "unwrapped PA interval must have width in (0, 360]"),
        (0.0, 360.5, 0.5, None, None, "unwrapped PA interval must have width in (0, 360]"),
        (0.0, 10.0, 0.0, None, None, "bin width must be positive and no wider than the PA interval"),
        (0.0, 10.0, 11.0, None, None, "bin width must be positive and no wider than the PA interval"),
        (350.0, 370.0, 0.3, None, None, "PA interval must contain an integer number of bins no greater than 262144"),
        (0.0, 10.0, 1.0, 1.0, None, "raw radial shell requires both minimum and maximum bounds"),
        (0.0, 10.0, 1.0, None, 2.0, "raw radial shell requires both minimum and maximum bounds"),
        (0.0, 10.0, 1.0, -1.0, 2.0, "raw radial shell must be finite, nonnegative, and ordered"),
        (0.0, 10.0, 1.0, 3.0, 2.0, "raw radial shell must be finite, nonnegative, and ordered"),
        (0.0, 10.0, 1.0, 1.0, math.inf, "raw radial shell must be finite, nonnegative, and ordered"),
    ],
)
def test_pa_bin_argument_errors(native, lower, upper, width, rmin, rmax, ending):
    # the cloud holds a non-finite point, so each failure precedes the point loop
    cloud = native.LolaPointCloud([math.nan], [0.0], [0.0])
    with pytest.raises(ValueError) as err:
        cloud.project_max_radius_per_pa_bin(
            *simple_frame(native), lower, upper, width, raw_radius_min_km=rmin, raw_radius_max_km=rmax
        )
    assert str(err.value) == "project_max_radius_per_pa_bin: " + ending


def test_pa_bin_non_finite_point(native):
    cloud = native.LolaPointCloud([1.0, math.inf], [0.0, 0.0], [0.0, 0.0])
    with pytest.raises(ValueError, match="^project_max_radius_per_pa_bin: point coordinates must be finite$"):
        cloud.project_max_radius_per_pa_bin(*simple_frame(native), 0.0, 360.0, 1.0)


def test_pa_bin_point_reaching_observer(native):
    cloud = native.LolaPointCloud([1.0], [0.0], [20.0])
    with pytest.raises(ValueError, match="^project_max_radius_per_pa_bin: point reaches or passes the observer$"):
        cloud.project_max_radius_per_pa_bin(*simple_frame(native), 0.0, 360.0, 1.0, 10.0)
