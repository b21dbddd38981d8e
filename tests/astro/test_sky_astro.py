"""The astrological extensions through Sky: lunar points of a chart's instant, the
ayanamsa, sidereal charts and the added house systems in sky.chart."""

from __future__ import annotations

import math

import numpy as np
import pytest

import orrim
from orrim import astro


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


def wrap(x):
    return (np.asarray(x) + 180.0) % 360.0 - 180.0


def test_lunar_points_are_chart_points(sky, swe):
    t = orrim.Time.utc(1990, 5, 17, 14, 30)
    pts = sky.lunar_points(t)
    assert list(pts) == ["Mean Node", "True Node", "Mean Lilith", "Osculating Lilith"]
    for name, p in pts.items():
        assert p.name == name
        assert 0.0 <= p.lon < 360.0
    assert pts["Mean Node"].lat == 0.0 and pts["True Node"].lat == 0.0
    assert pts["Mean Node"].retrograde
    mean_node = swe.calc(t.jd_tt, swe.MEAN_NODE, swe.FLG_MOSEPH | swe.FLG_SPEED)[0]
    assert abs(wrap(pts["Mean Node"].lon - mean_node[0])) * 3600.0 < 1.0
    assert pts["Mean Node"].dist_au == pytest.approx(384400.0 / 149597870.7)


def test_lunar_points_arrays_match_single_instants(sky):
    t = orrim.Time.tt(np.array([2451545.0, 2460000.5, 2470000.25]))
    rows = astro.lunar_points_array(sky, t)
    assert rows.shape == (3, 4, 4)
    for i, jd in enumerate(t.jd_tt):
        one = sky.lunar_points(orrim.Time.tt(float(jd)))
        for k, name in enumerate(astro.LUNAR_POINT_NAMES):
            assert rows[i, k, 0] == one[name].lon
            assert rows[i, k, 3] == one[name].speed


def test_lunar_points_refuse_arrays_and_instants_outside_the_kernel(sky):
    with pytest.raises(ValueError, match="^lunar_points takes one instant; use lunar_points_array for arrays$"):
        sky.lunar_points(orrim.Time.tt(np.array([2451545.0, 2451546.0])))
    with pytest.raises(ValueError, match="^instant outside the kernel's span"):
        sky.lunar_points(orrim.Time.tt(sky.span[1] + 10.0))


def test_sky_ayanamsa(sky, swe):
    t = orrim.Time.utc(2024, 2, 29, 6, 15)
    swe.set_sid_mode(swe.SIDM_LAHIRI, 0, 0)
    want = swe.get_ayanamsa_ex(t.jd_tt, swe.FLG_NONUT)[1]
    assert abs(sky.ayanamsa(t, true=False) - want) * 3600.0 < 1.0
    import erfa

    dpsi = math.degrees(erfa.nut06a(2400000.5, t.jd_tt - 2400000.5)[0])
    assert sky.ayanamsa(t, "lahiri") - sky.ayanamsa(t, true=False) == pytest.approx(dpsi, abs=1e-9)
    user = astro.Ayanamsa(24.0, 2451545.0)
    assert sky.ayanamsa(orrim.Time.tt(2451545.0), user, true=False) == pytest.approx(24.0, abs=1e-12)


@pytest.mark.parametrize("zodiac", ["lahiri", "fagan_bradley", "raman", "krishnamurti"])
def test_sidereal_chart_against_pyswisseph(sky, swe, zodiac):
    t = orrim.Time.utc(1987, 10, 4, 3, 20)
    tropical = sky.chart(t, 28.6, 77.2, "P")
    chart = astro.complete_chart(sky, tropical, zodiac)
    mode = {"lahiri": swe.SIDM_LAHIRI, "fagan_bradley": swe.SIDM_FAGAN_BRADLEY,
            "raman": swe.SIDM_RAMAN, "krishnamurti": swe.SIDM_KRISHNAMURTI}[zodiac]
    swe.set_sid_mode(mode, 0, 0)
    for name, body in [("Sun", swe.SUN), ("Mars", swe.MARS), ("Saturn", swe.SATURN)]:
        want = swe.calc(t.jd_tt, body, swe.FLG_MOSEPH | swe.FLG_SIDEREAL)[0][0]
        assert abs(wrap(chart.points[name].lon - want)) * 3600.0 < 2.0, name
    offset = chart.extras["ayanamsa"]
    assert all(abs(wrap(a - b + offset)) < 1e-9 for a, b in zip(chart.cusps, tropical.cusps))
    assert abs(wrap(chart.asc - tropical.asc + offset)) < 1e-9
    assert chart.armc == tropical.armc
    assert "Osculating Lilith" in chart.points
    assert chart.extras["zodiac"] == zodiac


def test_complete_chart_tropical_adds_only_the_lunar_points(sky):
    t = orrim.Time.utc(2001, 9, 9, 12, 0)
    c = sky.chart(t, 45.0, 9.0)
    full = astro.complete_chart(sky, c)
    assert set(full.points) == set(c.points) | set(astro.LUNAR_POINT_NAMES)
    assert full.cusps == c.cusps
    with pytest.raises(ValueError, match="^unknown ayanamsa 'sayana'"):
        astro.complete_chart(sky, c, "sayana")


@pytest.mark.parametrize("letter", ["B", "M", "X", "T", "D", "V"])
def test_sky_chart_takes_the_added_systems(sky, swe, letter):
    t = orrim.Time.utc(1975, 6, 21, 18, 45)
    c = sky.chart(t, -33.9, 18.4, letter)
    want = swe.houses_armc(c.armc, -33.9, c.obliquity, letter.encode())[0]
    assert np.abs(wrap(np.array(c.cusps) - np.array(want))).max() < 1e-6


def test_sky_chart_refuses_topocentric_in_the_polar_circle(sky):
    t = orrim.Time.utc(1975, 6, 21, 18, 45)
    with pytest.raises(ValueError, match="^Topocentric houses are undefined above the polar circle"):
        sky.chart(t, 78.2, 15.6, "Topocentric")


def test_lunar_points_array_names_a_bad_record(sky):
    t = orrim.Time.tt(np.array([2451545.0, 2451546.0]))
    jd = np.array([2451545.0, np.nan])

    class BadTime:
        jd_tt = jd
        jd_tdb = jd

    with pytest.raises(ValueError, match="^record 1: lunar points epoch must be finite$"):
        astro.lunar_points_array(sky, BadTime())  # type: ignore[arg-type]
    assert astro.lunar_points_array(sky, t).shape == (2, 4, 4)


@pytest.mark.parametrize("houses", ["P", "K", "T"])
def test_sky_chart_polar_porphyry_fallback(sky, houses):
    t = orrim.Time.utc(1975, 6, 21, 18, 45)
    fallback = sky.chart(t, 78.2, 15.6, houses, polar="porphyry")
    porphyry = sky.chart(t, 78.2, 15.6, "O")
    assert fallback.cusps == porphyry.cusps
    # Below the polar circle the fallback changes nothing.
    assert sky.chart(t, 59.9, 10.7, houses, polar="porphyry").cusps == sky.chart(t, 59.9, 10.7, houses).cusps
    rows = sky.charts(orrim.Time.tt(np.array([2442585.3, 2442586.3])), 78.2, 15.6, houses,
                      polar="porphyry")
    assert np.array_equal(rows.cusps[0], np.array(sky.chart(orrim.Time.tt(2442585.3), 78.2, 15.6, "O").cusps))
    with pytest.raises(ValueError, match=r"^record 0: .* houses are undefined above the polar circle"):
        sky.charts(orrim.Time.tt(np.array([2442585.3])), 78.2, 15.6, houses)
    with pytest.raises(ValueError, match=r"^polar must be None or 'porphyry' \(got 'equal'\)$"):
        sky.chart(t, 78.2, 15.6, houses, polar="equal")
