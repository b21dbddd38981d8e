"""Earth rotation angle, sidereal times and mean obliquity: the formulas' own operation
order (bit for bit) and agreement with ERFA's IAU 2000/2006 routines."""

import math

import erfa
import numpy as np
import pytest

J2000 = 2451545.0
TWO_PI = 6.283185307179586
AS2R = 4.84813681109536e-6
RNG = np.random.default_rng(2006)
# 1800 to 2200, and a wider span for the bit-for-bit checks.
JD_MODERN = RNG.uniform(2378496.5, 2524593.5, 2000)
JD_WIDE = np.concatenate([RNG.uniform(-1e6, 5e6, 500), [J2000, 0.0, -0.0, 1e-300, 2451544.5]])


def wrap(x):
    return x - 360.0 * math.floor(x / 360.0)


def ref_era(jd):
    f = 0.779057273264 + 1.0027378119113546 * (jd - J2000)
    return (f - math.floor(f)) * 360.0


def ref_gmst(jd):
    f = 0.779057273264 + 1.0027378119113546 * (jd - J2000)
    t = (jd - J2000) / 36525.0
    t2 = t * t
    t3 = t2 * t
    t4 = t3 * t
    t5 = t4 * t
    p = (0.014506 + 4612.156534 * t + 1.3915817 * t2 - 4.4e-7 * t3 - 2.9956e-5 * t4 - 3.68e-8 * t5) / 3600.0
    return wrap(p + (f - math.floor(f)) * 360.0)


def ref_gast(jd, dpsi, eps):
    g = ref_gmst(jd)
    t = (jd - J2000) / 36525.0
    t2 = t * t
    t3 = t2 * t

    def red(x):
        return x - TWO_PI * math.floor(x / TWO_PI)

    om = red((450160.398036 - 6962890.5431 * t + 7.4722 * t2 + 0.007702 * t3) * AS2R)
    f = red((335779.526232 + 1739527262.8478 * t) * AS2R)
    d = red((1072260.703692 + 1602961601.209 * t) * AS2R)
    s = math.sin
    c = (
        0.00264096 * s(om)
        + 6.352e-5 * s(2.0 * om)
        + 1.175e-5 * s(2.0 * f - 2.0 * d + 3.0 * om)
        + 1.121e-5 * s(2.0 * f - 2.0 * d + om)
        - 4.55e-6 * s(2.0 * f - 2.0 * d + 2.0 * om)
        + 2.02e-6 * s(2.0 * f + 3.0 * om)
        + 1.98e-6 * s(2.0 * f + om)
        - 1.72e-6 * s(3.0 * om)
        - 8.7e-7 * t * s(om)
    )
    return wrap(c / 3600.0 + dpsi * math.cos(eps * 0.017453292519943295) + g)


def ref_obliquity(jd):
    t = (jd - J2000) / 36525.0
    t2 = t * t
    t3 = t2 * t
    t4 = t3 * t
    t5 = t4 * t
    return (84381.406 - 46.836769 * t - 1.831e-4 * t2 + 0.0020034 * t3 - 5.76e-7 * t4 - 4.34e-8 * t5) / 3600.0


def angle_diff(a, b):
    d = (a - b) % 360.0
    return np.minimum(d, 360.0 - d)


def test_formulas_bit_for_bit(native):
    for jd in JD_WIDE.tolist():
        assert native.earth_rotation_angle(jd) == ref_era(jd)
        assert native.greenwich_mean_sidereal_time(jd) == ref_gmst(jd)
        assert native.mean_obliquity_p03(jd) == ref_obliquity(jd)
        dpsi, eps = RNG.uniform(-0.006, 0.006), RNG.uniform(22, 25)
        assert native.apparent_sidereal_time(jd, dpsi, eps) == ref_gast(jd, dpsi, eps)


def test_era_matches_erfa(native):
    ours = np.array([native.earth_rotation_angle(jd) for jd in JD_MODERN])
    ref = np.degrees(erfa.era00(JD_MODERN, 0.0))
    # The single-double date limits both to a few nanodegrees over four centuries.
    assert angle_diff(ours, ref).max() < 1e-8


def test_gmst_matches_erfa(native):
    ours = np.array([native.greenwich_mean_sidereal_time(jd) for jd in JD_MODERN])
    ref = np.degrees(erfa.gmst06(JD_MODERN, 0.0, JD_MODERN, 0.0))
    assert angle_diff(ours, ref).max() < 1e-8


def test_gast_matches_erfa(native):
    dpsi, deps = erfa.nut06a(JD_MODERN, 0.0)
    eps = erfa.obl06(JD_MODERN, 0.0) + deps
    ours = np.array(
        [
            native.apparent_sidereal_time(jd, math.degrees(p), math.degrees(e))
            for jd, p, e in zip(JD_MODERN.tolist(), dpsi.tolist(), eps.tolist())
        ]
    )
    gmst = erfa.gmst06(JD_MODERN, 0.0, JD_MODERN, 0.0)
    ref = np.degrees(erfa.anp(gmst + erfa.ee00(JD_MODERN, 0.0, eps, dpsi)))
    # The complementary terms keep the eight leading terms and the T term of the full
    # series; the omitted ones add up to a few microarcseconds.
    assert angle_diff(ours, ref).max() < 1e-8


def test_mean_obliquity_matches_erfa(native):
    ours = np.array([native.mean_obliquity_p03(jd) for jd in JD_MODERN])
    ref = np.degrees(erfa.obl06(JD_MODERN, 0.0))
    np.testing.assert_allclose(ours, ref, rtol=0, atol=1e-12)


def test_epoch_values(native):
    assert native.earth_rotation_angle(J2000) == 0.779057273264 * 360.0
    gmst = native.greenwich_mean_sidereal_time(jd_ut=J2000)
    assert gmst == pytest.approx(0.779057273264 * 360.0 + 0.014506 / 3600.0, abs=1e-12)
    assert native.mean_obliquity_p03(jd_tt=J2000) == 84381.406 / 3600.0
    # With no nutation only the complementary terms separate GAST from GMST.
    gast = native.apparent_sidereal_time(jd_ut=J2000, nutation_longitude=0.0, obliquity=23.4)
    assert gast - gmst == pytest.approx(math.degrees(erfa.eect00(J2000, 0.0)), abs=1e-9)
    # The equation of the equinoxes adds dpsi cos(eps).
    shifted = native.apparent_sidereal_time(J2000, 0.01, 60.0)
    assert shifted - gast == pytest.approx(0.005, abs=1e-12)


@pytest.mark.parametrize("name", ["earth_rotation_angle", "greenwich_mean_sidereal_time"])
def test_results_lie_in_range(native, name):
    fn = getattr(native, name)
    for jd in np.concatenate([JD_WIDE, RNG.uniform(-1e8, 1e8, 200)]).tolist():
        assert 0.0 <= fn(jd) < 360.0
    for jd in JD_WIDE.tolist():
        assert 0.0 <= native.apparent_sidereal_time(jd, -1.0, 23.0) < 360.0
    # A negative intermediate wraps to the top of the range.
    assert native.apparent_sidereal_time(J2000, -(ref_gmst(J2000) + 1.0), 0.0) > 358.0


def test_non_finite_gives_nan(native):
    for fn in (native.earth_rotation_angle, native.greenwich_mean_sidereal_time, native.mean_obliquity_p03):
        assert math.isnan(fn(math.nan))
        assert math.isnan(fn(math.inf)) or fn is native.mean_obliquity_p03
    assert math.isnan(native.apparent_sidereal_time(J2000, math.nan, 23.0))


def test_docstring(native):
    assert native.mean_obliquity_p03.__doc__.strip().endswith("IAU 2006 Mean Obliquity (P03 model).")
