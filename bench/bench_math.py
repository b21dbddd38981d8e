"""Bulk column functions on one million coordinates against the same NumPy expression,
with NumPy input (read in place) and list input (converted element by element); the
results are host lists either way, so a `tolist` case shows the share of each call that
building the result lists takes. Also per-call conversions against ERFA and NumPy."""

import math

import erfa
import numpy as np

import _orrim_native as native
from run import Case

N = 1_000_000
RNG = np.random.default_rng(1)
X, Y, Z = (RNG.normal(size=N) for _ in range(3))
XL, YL, ZL = X.tolist(), Y.tolist(), Z.tolist()
REF = native.Vec3(0.3, -0.2, 0.9)
R = np.array([REF.x, REF.y, REF.z])


def np_normalize():
    r = np.sqrt(X * X + Y * Y + Z * Z)
    return X / r, Y / r, Z / r


def np_cart_to_sph():
    r = np.sqrt(X * X + Y * Y + Z * Z)
    return np.degrees(np.arctan2(Y, X)), np.degrees(np.arcsin(np.clip(Z / r, -1, 1))), r


def np_sph_to_cart():
    lo, la = np.radians(X * 180.0), np.radians(Y * 90.0)
    rc = Z * np.cos(la)
    return rc * np.cos(lo), rc * np.sin(lo), Z * np.sin(la)


def np_project():
    d = R[0] * X + R[1] * Y + R[2] * Z
    return X - d * R[0], Y - d * R[1], Z - d * R[2]


def np_longitude():
    d = np.fmod(X * 500.0 + 180.0, 360.0)
    d[d < 0] += 360.0
    return d - 180.0


LON, LAT = X * 180.0, Y * 90.0
LON_L, LAT_L = LON.tolist(), LAT.tolist()
WIDE = X * 500.0
WIDE_L = WIDE.tolist()

BULK = [
    ("normalize_vectors_bulk", (X, Y, Z), (XL, YL, ZL), np_normalize),
    ("dot_product_bulk", (X, Y, Z, REF), (XL, YL, ZL, REF), lambda: R[0] * X + R[1] * Y + R[2] * Z),
    ("cross_product_bulk", (X, Y, Z, REF), (XL, YL, ZL, REF),
     lambda: (Y * R[2] - Z * R[1], Z * R[0] - X * R[2], X * R[1] - Y * R[0])),
    ("project_onto_plane_bulk", (X, Y, Z, REF), (XL, YL, ZL, REF), np_project),
    ("cartesian_to_spherical_bulk", (X, Y, Z), (XL, YL, ZL), np_cart_to_sph),
    ("spherical_to_cartesian_bulk", (LON, LAT, Z), (LON_L, LAT_L, ZL), np_sph_to_cart),
    ("normalize_longitude_bulk", (WIDE,), (WIDE_L,), np_longitude),
]


def bulk_cases():
    out = []
    for name, arrays, lists, reference in BULK:
        fn = getattr(native, name)
        out.append(Case(f"{name} 1M ndarray", lambda fn=fn, a=arrays: fn(*a), reference,
                        "numpy", repeat=3))
        out.append(Case(f"{name} 1M list", lambda fn=fn, a=lists: fn(*a), reference,
                        "numpy", repeat=3))
    out.append(Case("tolist 1M (building one result list)", lambda: X.tolist(), None, repeat=3))
    return out


def cases():
    n = 20000
    p, q = np.array([0.1, 0.7, -0.3]), np.array([-0.5, 0.2, 0.9])
    vp, vq = native.Vec3(*p), native.Vec3(*q)
    a, b = native.Mat3.rot_z(0.3), native.Mat3.rot_x(0.2)
    na, nb = np.array(a.data), np.array(b.data)
    return [
        Case("geodetic_to_cartesian_wgs84", lambda: native.geodetic_to_cartesian_wgs84(12.5, 41.9, 50.0),
             lambda: erfa.gd2gc(1, 0.2181661564992912, 0.7313052469555681, 50.0), "erfa.gd2gc", number=n),
        Case("angular_separation Vec3", lambda: native.angular_separation(vp, vq),
             lambda: erfa.sepp(p, q), "erfa.sepp", number=n),
        Case("radec_to_vec3", lambda: native.radec_to_vec3(123.4, -21.5, 2.0),
             lambda: 2.0 * erfa.s2c(math.radians(123.4), math.radians(-21.5)), "erfa.s2c", number=n),
        Case("Mat3.mul_mat", lambda: native.Mat3.mul_mat(a, b), lambda: na @ nb, "numpy @", number=n),
        *bulk_cases(),
    ]
