"""Ayanamsas: the native accumulation of the general precession against pyswisseph's
mean ayanamsa (get_ayanamsa_ex with FLG_NONUT) and the named definitions."""

import math

import erfa
import numpy as np
import pytest

J2000 = 2451545.0
EPOCHS = np.linspace(2415020.5, 2488069.5, 97)  # 1900 to 2100, TT

# name -> pyswisseph sidereal mode attribute
MODES = {
    "lahiri": "SIDM_LAHIRI",
    "fagan_bradley": "SIDM_FAGAN_BRADLEY",
    "raman": "SIDM_RAMAN",
    "krishnamurti": "SIDM_KRISHNAMURTI",
}


def p_a_arcsec(jd):
    t = (jd - J2000) / 36525.0
    return 5028.796195 * t + 1.1054348 * t**2 + 0.00007964 * t**3 - 0.000023857 * t**4 - 3.83e-8 * t**5


def test_general_precession_is_the_iau_2006_polynomial(native):
    for jd in [2415020.0, J2000, 2469807.5, 2488070.0]:
        assert native._general_precession_longitude(jd) * 3600.0 == pytest.approx(p_a_arcsec(jd), abs=1e-9)


@pytest.fixture(scope="module")
def astro():
    from orrim import astro

    return astro


@pytest.mark.parametrize("name", sorted(MODES))
def test_named_ayanamsas_match_pyswisseph_within_one_arcsecond(swe, astro, name):
    swe.set_sid_mode(getattr(swe, MODES[name]), 0, 0)
    want = np.array([swe.get_ayanamsa_ex(jd, swe.FLG_NONUT)[1] for jd in EPOCHS])
    got = astro.AYANAMSAS[name].at(EPOCHS)
    assert np.abs(got - want).max() * 3600.0 < 1.0


@pytest.mark.parametrize("name", sorted(MODES))
def test_true_ayanamsa_adds_the_nutation(swe, astro, name, nutation_tables):
    swe.set_sid_mode(getattr(swe, MODES[name]), 0, 0)
    want = np.array([swe.get_ayanamsa_ex(jd, 0)[1] for jd in EPOCHS])
    got = astro.AYANAMSAS[name].at(EPOCHS, true=True)
    assert np.abs(got - want).max() * 3600.0 < 1.0
    mean = astro.AYANAMSAS[name].at(EPOCHS)
    dpsi = np.array([math.degrees(erfa.nut06a(2400000.5, jd - 2400000.5)[0]) for jd in EPOCHS])
    assert np.abs(got - mean - dpsi).max() * 3600.0 < 1e-4


@pytest.mark.parametrize("epoch, value", [(2415020.0, 22.0), (J2000, 24.0), (2460000.5, 0.0)])
def test_user_ayanamsa_matches_pyswisseph_user_mode(swe, astro, epoch, value):
    swe.set_sid_mode(swe.SIDM_USER, epoch, value)
    want = np.array([swe.get_ayanamsa_ex(jd, swe.FLG_NONUT)[1] for jd in EPOCHS])
    got = astro.Ayanamsa(value, epoch).at(EPOCHS)
    assert np.abs((got - want + 180.0) % 360.0 - 180.0).max() * 3600.0 < 0.01
    assert astro.Ayanamsa(value, epoch).at(epoch) == pytest.approx(value, abs=1e-12)


def test_lahiri_definition_keeps_the_published_true_value(astro, native, nutation_tables):
    # 23 15 00.658 true at 1956 March 21, 0h TT.
    got = astro.AYANAMSAS["lahiri"].at(2435553.5, true=True)
    assert got * 3600.0 == pytest.approx((23 * 60 + 15) * 60 + 0.658, abs=1e-4)


def test_ayanamsa_takes_time_objects_and_names(astro):
    class T:
        jd_tt = 2451545.0

    assert astro.ayanamsa(T(), "Lahiri") == astro.AYANAMSAS["lahiri"].at(2451545.0)
    assert astro.ayanamsa(T(), "fagan-bradley") == astro.AYANAMSAS["fagan_bradley"].at(2451545.0)


@pytest.mark.parametrize(
    "arg, exc, message",
    [
        ("galactic", ValueError,
         "unknown ayanamsa 'galactic'; accepted: lahiri, fagan_bradley, raman, krishnamurti, "
         "de_luce, usha_shashi, djwhal_khul, yukteshwar, jn_bhasin, babylonian_kugler1, "
         "babylonian_kugler2, babylonian_kugler3, babylonian_huber, babylonian_eta_piscium, "
         "babylonian_aldebaran, hipparchos, sassanian, j2000, j1900, b1950, surya_siddhanta, "
         "surya_siddhanta_mean_sun, aryabhata, aryabhata_mean_sun, ss_revati, ss_citra, "
         "aryabhata_522, babylonian_britton, galactic_equator_fiorenza, vettius_valens, "
         "lahiri_1940, lahiri_vp285, kp_senthilathiban, lahiri_icrc, skydram, true_citra, "
         "true_pushya, true_mula, galactic_centre, galactic_centre_cochrane, "
         "galactic_equator_iau1958 "
         "or an Ayanamsa(value_deg, epoch_jd_tt)"),
        (24, TypeError, "ayanamsa must be a name or an Ayanamsa(value_deg, epoch_jd_tt)"),
    ],
)
def test_ayanamsa_errors(astro, arg, exc, message):
    class T:
        jd_tt = 2451545.0

    with pytest.raises(exc) as info:
        astro.ayanamsa(T(), arg)
    assert str(info.value) == message


def test_ayanamsa_definition_errors(astro, native):
    with pytest.raises(ValueError, match=r"^Ayanamsa value_deg and epoch_jd_tt must be finite$"):
        astro.Ayanamsa(math.nan, J2000)
    with pytest.raises(ValueError, match=r"^record 1: ayanamsa time must be finite$"):
        native._ayanamsa([J2000, math.inf], J2000, 24.0)
    with pytest.raises(ValueError, match=r"^ayanamsa epoch and value must be finite$"):
        native._ayanamsa([J2000], math.nan, 24.0)
