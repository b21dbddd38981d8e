"""Bulk column functions against the same NumPy expressions, for host lists, float64
buffers (NumPy arrays, array.array) and mixtures of both."""

import array
import math

import numpy as np
import pytest

RNG = np.random.default_rng(11)
N = 257
X, Y, Z = (RNG.normal(size=N) * 1e3 for _ in range(3))
X[:3], Y[:3], Z[:3] = 0.0, 0.0, 0.0
X[1], X[2] = 1e-16, 1.0  # below and above the zero-length threshold
REF = (0.3, -1.5, 2.25)


def norm(x, y, z):
    return np.sqrt(x * x + y * y + z * z)


def expected_normalize(x, y, z):
    r = norm(x, y, z)
    safe = np.where(r < 1e-15, 1.0, r)
    return tuple(np.where(r < 1e-15, 0.0, c / safe) for c in (x, y, z))


def expected_cart_to_sph(x, y, z):
    r = norm(x, y, z)
    safe = np.where(r < 1e-15, 1.0, r)
    lon = np.where(r < 1e-15, 0.0, np.degrees(np.arctan2(y, x)))
    lat = np.where(r < 1e-15, 0.0, np.degrees(np.arcsin(np.clip(z / safe, -1, 1))))
    return lon, lat, r


def expected_sph_to_cart(lon, lat, r):
    lo, la = np.radians(lon), np.radians(lat)
    return r * np.cos(la) * np.cos(lo), r * np.cos(la) * np.sin(lo), r * np.sin(la)


def expected_project(x, y, z, n):
    d = n[0] * x + n[1] * y + n[2] * z
    return x - d * n[0], y - d * n[1], z - d * n[2]


# name, extra argument, expected function, result is a tuple of three lists
CASES = [
    ("normalize_vectors_bulk", None, expected_normalize, True),
    ("dot_product_bulk", REF, lambda x, y, z: REF[0] * x + REF[1] * y + REF[2] * z, False),
    ("cross_product_bulk", REF, lambda x, y, z: tuple(np.cross(np.stack([x, y, z], 1), REF).T), True),
    ("project_onto_plane_bulk", REF, lambda x, y, z: expected_project(x, y, z, REF), True),
    ("cartesian_to_spherical_bulk", None, expected_cart_to_sph, True),
    ("spherical_to_cartesian_bulk", None, expected_sph_to_cart, True),
]

FORMS = {
    "list": lambda a: a.tolist(),
    "tuple": lambda a: tuple(a.tolist()),
    "ndarray": lambda a: a,
    "array.array": lambda a: array.array("d", a),
    "memoryview": lambda a: memoryview(a),
    "float32": lambda a: a.astype(np.float32),
    "strided": lambda a: np.repeat(a, 2)[::2],
    "big-endian": lambda a: a.astype(">f8"),
}


def call(native, name, extra, cols):
    fn = getattr(native, name)
    return fn(*cols) if extra is None else fn(*cols, native.Vec3(*extra))


def check_result(result, expected, is_triple):
    if is_triple:
        assert isinstance(result, tuple) and len(result) == 3
        for got, exp in zip(result, expected):
            assert isinstance(got, list) and all(type(v) is float for v in got)
            np.testing.assert_allclose(got, exp, rtol=1e-14, atol=1e-12)
    else:
        assert isinstance(result, list) and all(type(v) is float for v in result)
        np.testing.assert_allclose(result, expected, rtol=1e-14, atol=1e-12)


@pytest.mark.parametrize("name, extra, expected, is_triple", CASES, ids=[c[0] for c in CASES])
@pytest.mark.parametrize("form", list(FORMS))
def test_bulk_matches_numpy(native, name, extra, expected, is_triple, form):
    cols = (X, Y, Z) if name != "spherical_to_cartesian_bulk" else (X % 360 - 180, Y % 180 - 90, np.abs(Z))
    cols_in = tuple(FORMS[form](c) for c in cols)
    used = tuple(np.asarray(c, dtype=np.float64) for c in cols_in)
    check_result(call(native, name, extra, cols_in), expected(*used), is_triple)


@pytest.mark.parametrize("name, extra, expected, is_triple", CASES, ids=[c[0] for c in CASES])
def test_bulk_mixed_forms_and_keywords(native, name, extra, expected, is_triple):
    names = {
        "project_onto_plane_bulk": ("x_in", "y_in", "z_in", "plane_normal"),
        "spherical_to_cartesian_bulk": ("lon_deg", "lat_deg", "radius_km"),
    }.get(name, ("x", "y", "z", "reference"))
    kwargs = {names[0]: X, names[1]: Y.tolist(), names[2]: array.array("d", Z)}
    if extra is not None:
        kwargs[names[3]] = native.Vec3(*extra)
    check_result(getattr(native, name)(**kwargs), expected(X, Y, Z), is_triple)


@pytest.mark.parametrize("name, extra", [(c[0], c[1]) for c in CASES])
@pytest.mark.parametrize("lengths", [(3, 3, 2), (2, 3, 3), (3, 0, 3)])
@pytest.mark.parametrize("as_array", [False, True])
def test_bulk_length_mismatch(native, name, extra, lengths, as_array):
    cols = [np.ones(n) if as_array else [1.0] * n for n in lengths]
    with pytest.raises(ValueError, match="^LOLA: Coordinate vectors must have the same size$"):
        call(native, name, extra, cols)


@pytest.mark.parametrize("name, extra, expected, is_triple", CASES, ids=[c[0] for c in CASES])
def test_bulk_empty(native, name, extra, expected, is_triple):
    result = call(native, name, extra, ([], np.empty(0), []))
    assert result == (([], [], []) if is_triple else [])


@pytest.mark.parametrize("bad", [np.ones((2, 3)), "abc", b"abcdefgh", [1.0, "x"], None])
def test_bulk_rejects_non_columns(native, bad):
    with pytest.raises(TypeError):
        native.normalize_vectors_bulk(bad, bad, bad)
    with pytest.raises(TypeError):
        native.normalize_longitude_bulk(bad)


def test_bulk_reference_must_be_vec3(native):
    with pytest.raises(TypeError):
        native.dot_product_bulk([1.0], [2.0], [3.0], (1.0, 0.0, 0.0))


def test_project_onto_plane_uses_normal_as_given(native):
    out = native.project_onto_plane_bulk([1.0], [2.0], [3.0], native.Vec3(0, 0, 2))
    assert out == ([1.0], [2.0], [3.0 - 6.0 * 2.0])


def test_bulk_non_finite_propagates(native):
    lon, lat, r = native.cartesian_to_spherical_bulk([math.inf], [0.0], [0.0])
    assert r == [math.inf]
    out = native.normalize_vectors_bulk([math.nan], [0.0], [0.0])
    assert math.isnan(out[0][0])


@pytest.mark.parametrize(
    "lon, expected",
    [
        ([180.0, -180.0, 540.0], [-180.0, -180.0, -180.0]),
        ([0.0, 179.5, -179.5, 360.0, -360.0, 725.0, -725.0], [0.0, 179.5, -179.5, 0.0, 0.0, 5.0, -5.0]),
        # A remainder a hair below zero rounds up to 360 when shifted; it is the start of
        # the range, -180.
        ([-180.0 - 1e-14], [-180.0]),
        ([], []),
    ],
)
def test_normalize_longitude(native, lon, expected):
    assert native.normalize_longitude_bulk(lon) == expected
    assert native.normalize_longitude_bulk(lon_deg=np.array(lon, dtype=float)) == expected


def test_normalize_longitude_matches_numpy(native):
    lon = RNG.uniform(-2000, 2000, 500)
    out = np.array(native.normalize_longitude_bulk(lon))
    assert np.all((out >= -180.0) & (out < 180.0))
    turns = (out - lon) % 360.0
    np.testing.assert_allclose(np.minimum(turns, 360.0 - turns), 0.0, atol=1e-10)
    assert math.isnan(native.normalize_longitude_bulk([math.nan])[0])


def test_bulk_concurrent_threads_match_serial(native):
    from concurrent.futures import ThreadPoolExecutor

    cols = (X, Y.tolist(), Z)
    serial = native.cartesian_to_spherical_bulk(*cols)
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda _: native.cartesian_to_spherical_bulk(*cols), range(8)))
    assert all(r == serial for r in results)
