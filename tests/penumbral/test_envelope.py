"""Penumbral envelope candidates and the lawful azimuth arc: candidates lie on the
WGS-84 ellipsoid (checked with erfa.gc2gd), are roots of the before/after clearance
difference (checked with a NumPy computation), and every failure carries its message."""

import math

import erfa
import numpy as np
import pytest

A2 = 40680631.59076899
B2 = 40408299.98466144
TWO_PI = 2.0 * math.pi
MIN_GAP = 1.7453292519943296e-06


def unit(v):
    v = np.asarray(v, dtype=float)
    return v / np.linalg.norm(v)


class Cone:
    """A penumbral cone whose axis passes gamma_km from the Earth's centre along U."""

    def __init__(self, axis, gamma_km, c0=3500.0, c1=0.0046, s_moon=-380000.0):
        self.a = unit(axis)
        pole = [0.0, 0.0, 1.0] if abs(self.a[2]) < 0.9 else [1.0, 0.0, 0.0]
        self.u = unit(np.cross(self.a, pole))
        self.v = np.cross(self.a, self.u)
        self.p = gamma_km * self.u
        self.c0, self.c1, self.s_moon = c0, c1, s_moon

    def basis_row(self):
        return [*self.p, *self.a, self.c0, self.c1, self.s_moon, *self.u, *self.v]

    def shifted_row(self, shift_km, c0_change=0.0):
        """The same cone moved by shift_km (a 3-vector) at another epoch."""
        return [*(self.p + np.asarray(shift_km)), *self.a, self.c0 + c0_change, self.c1]

    def generator(self, theta):
        """Start points Q and directions D of the generators at the azimuths theta."""
        theta = np.atleast_1d(np.asarray(theta, dtype=float))[:, None]
        e = np.cos(theta) * self.u + np.sin(theta) * self.v
        return self.p + self.c0 * e, self.a + self.c1 * e

    def quadratic(self, theta):
        q, d = self.generator(theta)
        w = np.array([1.0 / A2, 1.0 / A2, 1.0 / B2])
        k2 = np.sum(w * d * d, axis=1)
        k1 = np.sum(w * q * d, axis=1)
        k0 = np.sum(w * q * q, axis=1) - 1.0
        return k2, k1, k0, q, d

    def half_chord_sq(self, theta):
        k2, k1, k0, _, d = self.quadratic(theta)
        h = np.sum(d * d, axis=1) * (k1 * k1 - k2 * k0) / (k2 * k2)
        return h if np.ndim(theta) else h[0]

    def ground_point(self, theta):
        """Nearest ellipsoid intersection beyond the Moon (quadratic formula)."""
        k2, k1, k0, q, d = self.quadratic(theta)
        r = np.sqrt(np.maximum(k1 * k1 - k2 * k0, 0.0))
        t = np.where((-k1 - r) / k2 >= self.s_moon, (-k1 - r) / k2, (-k1 + r) / k2)
        x = q + t[:, None] * d
        return x if np.ndim(theta) else x[0]


def clearance(site, shadow):
    """kappa = c0 + c1*s - |d - s*A| with d = X - P, s = d.A, for one or many sites."""
    p, a = np.asarray(shadow[0:3]), np.asarray(shadow[3:6])
    d = np.asarray(site) - p
    s = d @ a
    return shadow[6] + shadow[7] * s - np.linalg.norm(d - np.multiply.outer(s, a), axis=-1)


def objective(site, before, after):
    return clearance(site, before) - clearance(site, after)


AXES = [(0.3, -0.8, 0.5), (0.0, 0.0, 1.0), (-0.9, 0.2, -0.1)]


@pytest.mark.parametrize("axis", AXES)
def test_full_cone(native, axis):
    cone = Cone(axis, gamma_km=500.0)
    start, end, full = native.penumbral_lawful_azimuth_interval(cone.basis_row())
    assert full == 1.0
    assert end == pytest.approx(start + TWO_PI, abs=1e-15)
    assert 0.0 <= start < TWO_PI
    # The start is the azimuth of the longest chord (the generator nearest the centre).
    grid = np.linspace(0.0, TWO_PI, 36001)
    h = cone.half_chord_sq(grid)
    assert min(abs(start - grid[h.argmax()]), TWO_PI - abs(start - grid[h.argmax()])) < 2e-4
    assert cone.half_chord_sq(start) >= h.max()


@pytest.mark.parametrize("axis", AXES)
@pytest.mark.parametrize("gamma_km", [4000.0, 7000.0, 9500.0])
def test_partial_arc_ends_are_limb_zeros(native, axis, gamma_km):
    cone = Cone(axis, gamma_km=gamma_km)
    start, end, full = native.penumbral_lawful_azimuth_interval(cone.basis_row())
    assert full == 0.0
    assert start < end < start + TWO_PI
    # The maximum points from the axis towards the Earth's centre (azimuth pi).
    assert start < math.pi < end
    scale = cone.half_chord_sq(math.pi)
    for limb in (start, end):
        assert abs(cone.half_chord_sq(limb)) < 1e-9 * scale
    assert np.all(cone.half_chord_sq(np.linspace(start, end, 50)[1:-1]) > 0.0)


@pytest.mark.parametrize(
    "shift, c0_change",
    [
        ((0.0, 150.0, 0.0), 0.0),  # motion along V: roots at azimuths 0 and pi
        ((40.0, 300.0, 90.0), -25.0),  # oblique motion and a shrinking cone
        ((-200.0, 30.0, 0.0), 60.0),
    ],
)
@pytest.mark.parametrize(
    "axis, gamma_km", [(AXES[0], 500.0), (AXES[0], 7000.0), (AXES[2], 3000.0), (AXES[1], 9000.0)]
)
def test_candidates_are_surface_roots(native, axis, gamma_km, shift, c0_change):
    cone = Cone(axis, gamma_km=gamma_km)
    local = np.array(shift)
    world_shift = local[0] * cone.u + local[1] * cone.v + local[2] * cone.a
    before = cone.shifted_row(-world_shift / 2.0)
    after = cone.shifted_row(world_shift / 2.0, c0_change)
    candidates = native.penumbral_envelope_candidates(cone.basis_row(), before, after)

    start, end, _ = native.penumbral_lawful_azimuth_interval(cone.basis_row())
    grid = np.linspace(start, end, 2001)
    g = objective(cone.ground_point(grid), before, after)
    roots_on_grid = int(np.sum(g[1:] * g[:-1] < 0.0) + np.sum(g == 0.0))
    assert len(candidates) == roots_on_grid

    azimuths = [c.azimuth_rad for c in candidates]
    assert azimuths == sorted(azimuths)
    assert all(0.0 <= a < TWO_PI for a in azimuths)
    if len(azimuths) > 1:
        assert np.diff(azimuths + [azimuths[0] + TWO_PI]).min() > MIN_GAP

    for c in candidates:
        x = np.array(c.xyz_itrf_km)
        # On the ellipsoid, at the numpy ground point of its generator.
        assert (x[0] ** 2 + x[1] ** 2) / A2 + x[2] ** 2 / B2 == pytest.approx(1.0, abs=1e-14)
        np.testing.assert_allclose(x, cone.ground_point(c.azimuth_rad), rtol=0, atol=1e-8)
        # Geodetic latitude and longitude as pyerfa computes them.
        elong, phi, height = erfa.gc2gd(1, x * 1000.0)
        assert abs(height) < 1e-6
        assert c.latitude_deg == pytest.approx(math.degrees(phi), abs=1e-10)
        assert c.longitude_deg == pytest.approx(math.degrees(elong), abs=1e-10)
        assert -180.0 <= c.longitude_deg < 180.0
        # A root of the clearance difference, to the objective's tolerance.
        assert abs(objective(x, before, after)) < 1e-9
        h = cone.half_chord_sq(c.azimuth_rad)
        assert c.signed_half_chord_sq_km2 == pytest.approx(h, rel=1e-12)


def test_symmetric_motion_roots(native):
    cone = Cone(AXES[0], gamma_km=500.0)
    before = cone.shifted_row(-100.0 * cone.v)
    after = cone.shifted_row(100.0 * cone.v)
    candidates = native.penumbral_envelope_candidates(cone.basis_row(), before, after)
    azimuths = [c.azimuth_rad for c in candidates]
    assert azimuths == pytest.approx([0.0, math.pi], abs=1e-12) or azimuths == pytest.approx(
        [math.pi, TWO_PI], abs=1e-12
    )


def test_candidate_attributes_are_read_only(native):
    cone = Cone(AXES[0], gamma_km=500.0)
    candidate = native.penumbral_envelope_candidates(
        shadow_row=cone.basis_row(),
        before_shadow_row=cone.shifted_row(-100.0 * cone.v),
        after_shadow_row=cone.shifted_row(100.0 * cone.v),
    )[0]
    names = ("azimuth_rad", "xyz_itrf_km", "latitude_deg", "longitude_deg", "signed_half_chord_sq_km2")
    for name in names:
        with pytest.raises(AttributeError):
            setattr(candidate, name, 0.0)
    with pytest.raises(TypeError):
        native.PenumbralEnvelopeCandidate()


def geometry_cases():
    base = Cone(AXES[0], gamma_km=500.0)
    row = base.basis_row()

    def with_(**changes):
        r = list(row)
        for index, value in changes.items():
            r[int(index[1:])] = value
        return r

    return [
        (
            Cone(AXES[0], gamma_km=20000.0).basis_row(),
            "penumbral cone has no strict WGS-84 intersection",
            True,
        ),
        (with_(i6=1e200), "penumbral azimuth objective must remain finite", True),
        (with_(i7=1e300), "ellipsoid-intersection line has no finite direction", True),
        # The Moon lies less than one lunar radius before every ground point.
        (
            with_(i8=-5000.0),
            "penumbral generator has no physical Earth intersection beyond the Moon",
            False,
        ),
        # Every intersection lies before the Moon's axial coordinate.
        (with_(i8=10000.0), "penumbral envelope root escaped its cone arc", False),
    ]


@pytest.mark.parametrize("shadow_row, message, in_interval", geometry_cases())
def test_geometric_failures_are_arithmetic_errors(native, shadow_row, message, in_interval):
    before = shadow_row[:8]
    after = list(before)
    after[1] += 100.0
    with pytest.raises(ArithmeticError, match=f"^{message}$") as info:
        native.penumbral_envelope_candidates(shadow_row, before, after)
    assert type(info.value) is ArithmeticError
    if in_interval:
        with pytest.raises(ArithmeticError, match=f"^{message}$"):
            native.penumbral_lawful_azimuth_interval(shadow_row)


def test_nonfinite_objective(native):
    cone = Cone(AXES[0], gamma_km=500.0)
    before = cone.shifted_row((0.0, 0.0, 0.0), c0_change=1e308)
    after = cone.shifted_row((0.0, 0.0, 0.0), c0_change=-1e308)
    after[6] = -1e308
    with pytest.raises(ArithmeticError, match="^azimuth root objective must remain finite$"):
        native.penumbral_envelope_candidates(cone.basis_row(), before, after)


def test_margin_error_only_where_the_ground_is_reached(native):
    # The lawful arc itself needs no ground point, so a Moon placed too close does not
    # disturb it.
    row = Cone(AXES[0], gamma_km=500.0).basis_row()
    row[8] = -5000.0
    assert native.penumbral_lawful_azimuth_interval(row)[2] == 1.0


def basis_validation_cases():
    row = Cone(AXES[1], gamma_km=500.0).basis_row()  # A = z, U and V in the xy plane

    def with_(pairs):
        r = list(row)
        for index, value in pairs:
            r[index] = value
        return r

    u = row[9:12]
    return [
        (with_([(0, math.nan)]), "penumbral shadow plane point must be finite"),
        (with_([(5, 1.0 + 1e-3)]), "penumbral shadow axis must be unit length"),
        (with_([(8, math.inf)]), "penumbral shadow axis projection must be finite"),
        (with_([(9, math.nan)]), "penumbral shadow basis must be finite"),
        (
            with_([(9, u[0] * (1.0 + 1e-3)), (10, u[1] * (1.0 + 1e-3))]),
            "penumbral shadow basis must be unit length",
        ),
        (with_([(9, 0.0), (10, 0.0), (11, 1.0)]), "penumbral shadow basis must be axis-orthogonal"),
        (with_([(14, math.nan)]), "penumbral shadow basis must be finite"),
        (with_([(12, row[12] * 1.001)]), "penumbral shadow basis must be unit length"),
        (with_([(12, 0.0), (13, 0.0), (14, 1.0)]), "penumbral shadow basis must be axis-orthogonal"),
        (with_([(12, u[0]), (13, u[1]), (14, u[2])]), "penumbral shadow basis must be orthogonal"),
    ]


@pytest.mark.parametrize("shadow_row, message", basis_validation_cases())
def test_basis_row_validation(native, shadow_row, message):
    good = Cone(AXES[1], gamma_km=500.0).basis_row()[:8]
    with pytest.raises(ValueError, match=f"^{message}$"):
        native.penumbral_lawful_azimuth_interval(shadow_row)
    with pytest.raises(ValueError, match=f"^{message}$"):
        native.penumbral_envelope_candidates(shadow_row, good, good)


def test_before_and_after_rows_are_validated(native):
    row = Cone(AXES[0], gamma_km=500.0).basis_row()
    good = row[:8]
    bad = list(good)
    bad[7] = math.nan
    for args in ((row, bad, good), (row, good, bad)):
        with pytest.raises(ValueError, match="^penumbral shadow cone terms must be finite$"):
            native.penumbral_envelope_candidates(*args)
    with pytest.raises(TypeError):
        native.penumbral_envelope_candidates(row, good[:7], good)
    with pytest.raises(TypeError):
        native.penumbral_lawful_azimuth_interval(row[:14])


@pytest.mark.parametrize("c0_change, half_gap", [(-149.99, 0.0115), (-149.9999, 0.00115)])
def test_roots_closer_than_the_grid(native, c0_change, half_gap):
    # The shrinking cone moving along V is internally tangent to the earlier one at
    # azimuth pi/2 when the radius shrinks by the full 150 km; slightly less gives a
    # pair of roots straddling pi/2, much closer together than the 1-degree grid.
    cone = Cone(AXES[0], gamma_km=500.0)
    before = cone.shifted_row(-75.0 * cone.v)
    after = cone.shifted_row(75.0 * cone.v, c0_change)
    candidates = native.penumbral_envelope_candidates(cone.basis_row(), before, after)
    azimuths = [c.azimuth_rad for c in candidates]
    assert azimuths == pytest.approx([math.pi / 2 - half_gap, math.pi / 2 + half_gap], abs=2e-4)
    for c in candidates:
        assert abs(objective(np.array(c.xyz_itrf_km), before, after)) < 1e-9


def test_no_roots_when_the_cones_never_balance(native):
    cone = Cone(AXES[0], gamma_km=500.0)
    before = cone.shifted_row(-75.0 * cone.v)
    after = cone.shifted_row(75.0 * cone.v, -150.1)
    assert native.penumbral_envelope_candidates(cone.basis_row(), before, after) == []
