"""Coordinate conversions and the angle between two vectors, against NumPy and ERFA."""

import math

import erfa
import numpy as np
import pytest

RNG = np.random.default_rng(7)
D2R = math.pi / 180.0


def xyz(v):
    return np.array([v.x, v.y, v.z])


@pytest.mark.parametrize(
    "name, keys", [("radec_to_vec3", ("ra_deg", "dec_deg")), ("lonlat_to_vec3", ("lon_deg", "lat_deg"))]
)
def test_spherical_to_vector(native, name, keys):
    fn = getattr(native, name)
    for lon, lat, dist in zip(RNG.uniform(-720, 720, 50), RNG.uniform(-90, 90, 50), RNG.uniform(0.1, 5, 50)):
        expected = dist * erfa.s2c(lon * D2R, lat * D2R)
        np.testing.assert_allclose(xyz(fn(lon, lat, dist)), expected, rtol=0, atol=4e-15 * dist)
    v = fn(30.0, 45.0)
    assert v.norm() == pytest.approx(1.0, abs=1e-15)
    v = fn(dist=2.0, **{keys[1]: 0.0, keys[0]: 90.0})
    np.testing.assert_allclose(xyz(v), [0.0, 2.0, 0.0], atol=1e-15)


@pytest.mark.parametrize("name", ["vec3_to_radec", "vec3_to_lonlat", "vec3_to_lonlat_signed"])
def test_vector_to_spherical(native, name):
    fn = getattr(native, name)
    for p in RNG.normal(size=(50, 3)) * 10:
        lon, lat, dist = fn(native.Vec3(*p))
        theta, phi = erfa.c2s(p)
        ref_lon = math.degrees(theta)
        if name != "vec3_to_lonlat_signed":
            ref_lon %= 360.0
            assert 0.0 <= lon < 360.0
        assert lon == pytest.approx(ref_lon, abs=1e-12)
        assert lat == pytest.approx(math.degrees(phi), abs=1e-12)
        assert dist == pytest.approx(np.linalg.norm(p), rel=1e-15)
    assert fn(native.Vec3(0, 0, 0)) == (0.0, 0.0, 0.0)


def test_spherical_edge_cases(native):
    assert native.vec3_to_radec(native.Vec3(0, -1, 0)) == (270.0, 0.0, 1.0)
    assert native.vec3_to_lonlat_signed(native.Vec3(0, -1, 0)) == (-90.0, 0.0, 1.0)
    assert native.vec3_to_lonlat_signed(native.Vec3(-1, 0, 0))[0] == 180.0
    # A longitude a hair below zero wraps to 360.0 by rounding and is set to 0.
    tiny = native.Vec3(1.0, -1e-300, 0.0)
    assert native.vec3_to_radec(tiny)[0] == 0.0
    assert native.vec3_to_lonlat(tiny)[0] == 0.0
    assert native.vec3_to_lonlat_signed(tiny)[0] < 0.0
    # The latitude ratio is clamped, so the poles give exactly +-90.
    assert native.vec3_to_lonlat(native.Vec3(0, 0, -3))[1:] == (-90.0, 3.0)
    assert math.isnan(native.vec3_to_radec(native.Vec3(math.nan, 1, 0))[0])


def test_geodetic_matches_erfa(native):
    for lon, lat, h in zip(RNG.uniform(-180, 180, 40), RNG.uniform(-90, 90, 40), RNG.uniform(-500, 9000, 40)):
        v = native.geodetic_to_cartesian_wgs84(lon, lat, h)
        ref_km = erfa.gd2gc(1, lon * D2R, lat * D2R, h) / 1000.0
        np.testing.assert_allclose(xyz(v), ref_km, rtol=0, atol=1e-9)


def test_geodetic_edge_cases(native):
    assert tuple(xyz(native.geodetic_to_cartesian_wgs84(0, 0, 0))) == (6378.137, 0.0, 0.0)
    assert tuple(xyz(native.geodetic_to_cartesian_wgs84(0, 0))) == (6378.137, 0.0, 0.0)
    pole = native.geodetic_to_cartesian_wgs84(lon_deg=0.0, lat_deg=90.0)
    assert pole.z == pytest.approx(6356.752314245179, abs=1e-11)
    assert abs(pole.x) < 1e-12
    up = native.geodetic_to_cartesian_wgs84(90.0, 0.0, elevation_m=1000.0)
    assert up.y == pytest.approx(6379.137, abs=1e-12)


def rot_x(eps):
    c, s = math.cos(eps), math.sin(eps)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])


@pytest.mark.parametrize("eps", [23.4392911, 0.0, -10.0, 90.0])
def test_ecliptic_equatorial_against_rotation(native, eps):
    for lon, lat in zip(RNG.uniform(-400, 400, 40), RNG.uniform(-89, 89, 40)):
        ra, dec = native.ecliptic_to_equatorial(lon, lat, eps)
        ref = rot_x(eps * D2R) @ erfa.s2c(lon * D2R, lat * D2R)
        theta, phi = erfa.c2s(ref)
        assert 0.0 <= ra < 360.0
        assert (ra - math.degrees(theta) + 180.0) % 360.0 - 180.0 == pytest.approx(0.0, abs=1e-10)
        assert dec == pytest.approx(math.degrees(phi), abs=1e-11)
        back = native.equatorial_to_ecliptic(ra_deg=ra, dec_deg=dec, obliquity_deg=eps)
        assert back[0] == pytest.approx(lon % 360.0, abs=1e-9)
        assert back[1] == pytest.approx(lat, abs=1e-9)


def test_ecliptic_keywords_and_poles(native):
    assert native.ecliptic_to_equatorial(lon_deg=0.0, lat_deg=0.0, obliquity_deg=23.0) == (0.0, 0.0)
    ra, dec = native.ecliptic_to_equatorial(90.0, 90.0 - 23.0, 23.0)
    assert dec == pytest.approx(90.0, abs=1e-9)
    lon, lat = native.equatorial_to_ecliptic(270.0, 90.0 - 23.0, 23.0)
    assert lat == pytest.approx(90.0, abs=1e-9)


def test_angular_separation(native):
    for p, q in zip(RNG.normal(size=(40, 3)), RNG.normal(size=(40, 3)) * 100):
        ref = math.degrees(erfa.sepp(p, q))
        assert native.angular_separation(native.Vec3(*p), native.Vec3(*q)) == pytest.approx(ref, abs=1e-12)
    V = native.Vec3
    assert native.angular_separation(V(1, 0, 0), V(0, 0, 0)) == 0.0
    assert native.angular_separation(V(0, 0, 0), V(0, 0, 0)) == 0.0
    assert native.angular_separation(V(0, 3, 4), V(0, 3, 4)) == 0.0
    assert native.angular_separation(V(1, 0, 0), V(2, 0, 0)) == 0.0
    assert native.angular_separation(V(0, 3, 4), V(0, -6, -8)) == 180.0
    assert native.angular_separation(V(1, 0, 0), V(0, 5, 0)) == 90.0
    with pytest.raises(TypeError):
        native.angular_separation((1, 0, 0), (0, 1, 0))
