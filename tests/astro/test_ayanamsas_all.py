"""Every named ayanamsa against pyswisseph's (set_sid_mode + get_ayanamsa_ex), mean and
true, 1900-2100, on its own ephemeris files."""

import numpy as np
import pytest

import orrim
from orrim import astro

MODES = {
    "fagan_bradley": 0, "lahiri": 1, "de_luce": 2, "raman": 3, "usha_shashi": 4,
    "krishnamurti": 5, "djwhal_khul": 6, "yukteshwar": 7, "jn_bhasin": 8,
    "babylonian_kugler1": 9, "babylonian_kugler2": 10, "babylonian_kugler3": 11,
    "babylonian_huber": 12, "babylonian_eta_piscium": 13, "babylonian_aldebaran": 14,
    "hipparchos": 15, "sassanian": 16, "galactic_centre": 17, "j2000": 18, "j1900": 19,
    "b1950": 20, "surya_siddhanta": 21, "surya_siddhanta_mean_sun": 22, "aryabhata": 23,
    "aryabhata_mean_sun": 24, "ss_revati": 25, "ss_citra": 26, "true_citra": 27,
    "true_pushya": 29, "skydram": 34, "true_mula": 35, "aryabhata_522": 37,
    "babylonian_britton": 38, "galactic_centre_cochrane": 40,
    "galactic_equator_fiorenza": 41, "vettius_valens": 42, "lahiri_1940": 43,
    "lahiri_vp285": 44, "kp_senthilathiban": 45, "lahiri_icrc": 46,
    "galactic_equator_iau1958": 31,
}


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


def test_every_definition_is_tested():
    assert set(MODES) == set(astro.AYANAMSAS) | set(astro.STAR_AYANAMSAS)


@pytest.mark.parametrize("name", sorted(MODES))
def test_ayanamsa_within_one_arcsecond_of_pyswisseph(swe, sky, name):
    swe.set_sid_mode(MODES[name], 0, 0)
    n = 5 if name in astro.STAR_AYANAMSAS else 21
    worst = 0.0
    for jd in np.linspace(2415020.5, 2488069.5, n):
        t = orrim.Time.tt(float(jd))
        for flag, true in ((swe.FLG_NONUT, False), (0, True)):
            want = swe.get_ayanamsa_ex(t.jd_tt, flag)[1]
            got = sky.ayanamsa(t, name, true=true)
            worst = max(worst, abs((got - want + 180.0) % 360.0 - 180.0) * 3600.0)
    assert worst < 1.0


def test_default_is_the_true_ayanamsa_a_sidereal_chart_subtracts(swe, sky):
    t = orrim.Time.utc(1984, 7, 2, 4, 30)
    swe.set_sid_mode(swe.SIDM_LAHIRI, 0, 0)
    assert abs(sky.ayanamsa(t) - swe.get_ayanamsa_ex_ut(t.jd_ut1, 0)[1]) * 3600.0 < 1.0
    chart = sky.chart(t, 28.6, 77.2, zodiac="true_citra")
    assert chart.extras["ayanamsa"] == sky.ayanamsa(t, "true_citra")
    # Spica sits at 0 Libra of its own zodiac, to the star place's precision.
    assert abs(sky.star("Spica", t).lon - chart.extras["ayanamsa"] - 180.0) < 1e-9


def test_star_ayanamsas_need_the_sky_and_one_instant(sky):
    with pytest.raises(ValueError) as info:
        astro.ayanamsa(orrim.Time.tt(2451545.0), "true_citra")
    assert str(info.value) == ("the ayanamsa 'true_citra' is fixed by a star and needs the sky: "
                               "use sky.ayanamsa(t, name)")
    with pytest.raises(ValueError) as info:
        sky.ayanamsa(orrim.Time.tt(np.array([2451545.0, 2451546.0])), "true_mula")
    assert str(info.value) == "the star ayanamsa 'true_mula' takes one instant, not an array of them"
    with pytest.raises(ValueError) as info:
        sky.ayanamsa(orrim.Time.tt(2451545.0), "sayana")
    assert str(info.value).startswith("unknown ayanamsa 'sayana'; accepted: lahiri, fagan_bradley,")
    assert "true_citra" in str(info.value)
