"""House systems added for the astrologer's chart and the house positions of points,
against pyswisseph (houses_armc_ex2, house_pos) on the same ARMC, obliquity and latitude."""

import math

import numpy as np
import pytest
import swisseph as swe

import orrim
from orrim import astro
from orrim._native import ensure_tables

NEW_SYSTEMS = "FHIiJLNQSUY"
ALL_SYSTEMS = "PKORCEWBMXTDVFGHIiJLNQSUY"
LATITUDES = (0.0, 5.0, 12.5, 23.0, 30.0, 41.9, 52.0, 60.0, -5.0, -23.0, -33.9, -45.0, -60.0)
EPS = 23.4392911


@pytest.fixture(scope="module")
def native():
    return ensure_tables()


def _arc(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0)


def _cases(seed, n):
    rng = np.random.default_rng(seed)
    for lat in LATITUDES:
        for armc, sun_dec in zip(rng.uniform(0.0, 360.0, n), rng.uniform(-23.4, 23.4, n)):
            yield lat, float(armc), float(sun_dec)


@pytest.mark.parametrize("system", NEW_SYSTEMS)
def test_new_systems_agree_with_pyswisseph(native, system):
    worst = 0.0
    for lat, armc, sun_dec in _cases(11, 12):
        ours = native._house_cusps_all(armc, EPS, lat, system, "raise", sun_dec)
        theirs = swe.houses_armc_ex2(armc, lat, EPS, system.encode(), sun_dec)[0]
        worst = max(worst, max(_arc(a, b) for a, b in zip(ours, theirs, strict=True)))
    assert worst < 1e-6


def test_gauquelin_sectors_agree_with_pyswisseph(native):
    worst = 0.0
    for lat, armc, _ in _cases(12, 8):
        ours = native._house_cusps_all(armc, EPS, lat, "G")
        theirs = swe.houses_armc(armc, lat, EPS, b"G")[0]
        assert len(ours) == 36
        worst = max(worst, max(_arc(a, b) for a, b in zip(ours, theirs, strict=True)))
    # pyswisseph stops its pole iteration at 1/360000 degree; ours runs to 1e-12.
    assert worst < 1e-6


def _reference_differs_by_definition(system, lat, ours, theirs):
    """Positions where pyswisseph gives no position or a folded one (see docs/astro.md)."""
    if system == "K" and theirs == 0.0:
        return True   # no Koch position line: pyswisseph 0, ours between the cusps
    if system == "S" and theirs == 1.0 and (ours > 12.0 or ours < 1.5):
        return True   # pyswisseph sets every Sripati position past 12 to 1.0
    if system == "U" and lat == 0.0:
        return True   # pyswisseph's Krusinski formula divides by cos(90 - 1e-10 degrees)
    return False


@pytest.mark.parametrize("system", ALL_SYSTEMS)
def test_house_positions_agree_with_pyswisseph(native, system):
    rng = np.random.default_rng(ord(system))
    worst = 0.0
    checked = 0
    for lat, armc, sun_dec in _cases(ord(system) + 1, 4):
        if system in "Ii":   # pyswisseph's house_pos reads the declination kept from here
            swe.houses_armc_ex2(armc, lat, EPS, system.encode(), sun_dec)
        for lon, blat in zip(rng.uniform(0.0, 360.0, 8), rng.uniform(-8.0, 8.0, 8)):
            theirs = swe.house_pos(armc, lat, EPS, (float(lon), float(blat)), system.encode())
            ours = native._house_position(system, armc, EPS, lat, float(lon), float(blat),
                                          sun_dec)
            if _reference_differs_by_definition(system, lat, ours, theirs):
                continue
            per, turn = (10.0, 36) if system == "G" else (30.0, 12)
            worst = max(worst, abs((ours - theirs + turn / 2) % turn - turn / 2) * per)
            checked += 1
    assert checked > 300 and worst < 1e-6


def test_chart_points_carry_declination_house_and_position():
    sky = orrim.Sky()
    t = orrim.Time.utc(1971, 11, 3, 6, 12)
    for system in ("P", "K", "C", "W", "T", "I", "U", "G"):
        chart = sky.chart(t, 47.4, 8.5, houses=system)
        for p in chart.points.values():
            ra, dec, _ = swe.cotrans((p.lon, p.lat, 1.0), -chart.obliquity)
            assert abs(p.dec - dec) < 1e-9
            if system in "I":
                swe.houses_armc_ex2(chart.armc, 47.4, chart.obliquity, b"I",
                                    chart.points["Sun"].dec)
            theirs = swe.house_pos(chart.armc, 47.4, chart.obliquity, (p.lon, p.lat),
                                   system.encode())
            turn = 36 if system == "G" else 12
            assert abs((p.house_pos - theirs + turn / 2) % turn - turn / 2) < 1e-7
            assert p.house == math.floor(p.house_pos) and 1 <= p.house <= turn
        assert len(chart.cusps) == (36 if system == "G" else 12)


@pytest.mark.parametrize("name, letter", [
    ("Carter", "F"), ("gauquelin sectors", "G"), ("horizon", "H"), ("Sunshine", "I"),
    ("sunshine_makransky", "i"), ("i", "i"), ("I", "I"), ("Savard-A", "J"), ("pullen sd", "L"),
    ("Equal (Aries)", "N"), ("Pullen SR", "Q"), ("Sripati", "S"), ("Krusinski-Pisa", "U"),
    ("APC", "Y"), ("placidus", "P"), ("p", "P")])
def test_systems_by_name_and_letter(name, letter):
    from orrim.sky import house_system_letter

    assert house_system_letter(name) == letter


@pytest.mark.parametrize("name, letter", [
    ("carter_poli_equatorial", "F"), ("Gauquelin", "G"), ("azimuthal", "H"),
    ("sunshine_treindl", "I"), ("Sunshine Makransky", "i"), ("savard-a", "J"),
    ("pullen_sinusoidal_delta", "L"), ("equal_aries", "N"), ("pullen_sinusoidal_ratio", "Q"),
    ("sripati", "S"), ("krusinski pisa", "U"), ("apc", "Y"), ("i", "i"), ("y", "Y")])
def test_astro_codes_by_name(name, letter):
    assert astro.house_system_code(name) == letter


@pytest.mark.parametrize("call, message", [
    (lambda: astro.house_cusps(0.0, EPS, 45.0, "I"),
     "the Sunshine houses ('I') need the Sun's declination: pass sun_dec (degrees)"),
    (lambda: astro.house_cusps(0.0, EPS, 70.0, "G"),
     "Gauquelin sectors are undefined above the polar circle: some degrees never rise or set"),
    (lambda: astro.house_cusps(0.0, EPS, 70.0, "i", sun_dec=23.0),
     "Sunshine (Makransky) houses are undefined where the Sun is circumpolar (latitude 70, "
     "Sun's declination 23)"),
    (lambda: ensure_tables()._house_position("Z", 0.0, EPS, 45.0, 10.0),
     "Unsupported native house system: Z"),
])
def test_errors(call, message):
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value) == message


def test_polar_porphyry_rule_for_the_new_failures():
    porphyry = astro.house_cusps(0.0, EPS, 70.0, "O")
    assert astro.house_cusps(0.0, EPS, 70.0, "G", polar="porphyry") == porphyry
    assert astro.house_cusps(0.0, EPS, 70.0, "i", sun_dec=23.0, polar="porphyry") == porphyry
    chart = orrim.Sky().chart(orrim.Time.utc(2000, 6, 21, 12), 70.0, 20.0, houses="G",
                              polar="porphyry")
    assert len(chart.cusps) == 12


@pytest.mark.parametrize("system", ["P", "K", "W", "I", "Q", "U", "C"])
def test_array_path_equals_the_single_charts(system):
    from orrim.houses import houses_of_points

    sky = orrim.Sky()
    times = orrim.Time.tt(np.linspace(2440000.5, 2470000.5, 12))
    lats = np.linspace(-55.0, 58.0, 12)
    lons = np.linspace(-170.0, 175.0, 12)
    charts = sky.charts(times, lats, lons, houses=system, threads=2)
    got = houses_of_points(charts, threads=2)
    for i in range(12):
        one = sky.chart(orrim.Time.tt(float(times.jd_tt[i])), float(lats[i]), float(lons[i]),
                        houses=system)
        for b, name in enumerate(got.names):
            p = one.points[name]
            assert (got.dec[i, b], int(got.house[i, b]), got.house_pos[i, b]) == \
                (p.dec, p.house, p.house_pos)
    with pytest.raises(ValueError, match="^sky.charts takes the twelve-house systems"):
        sky.charts(times, lats, lons, houses="G")


def test_gauquelin_sector_agrees_with_pyswisseph(native, swe):
    # pyswisseph's gauquelin_sector (method 0: the body's own latitude) on its own
    # ephemeris files; ours from the same place, ARMC and true obliquity of date.
    worst = 0.0
    for jd in np.linspace(2440000.5, 2470000.5, 6):
        for lat, lon in ((48.85, 2.35), (-33.9, 151.2), (0.5, -60.0), (59.9, 10.7)):
            armc = swe.houses_ex(jd, lat, lon, b"G")[1][2]
            eps = swe.calc_ut(jd, swe.ECL_NUT)[0][0]
            for body in range(10):
                lon_b, lat_b = swe.calc_ut(jd, body, swe.FLG_SWIEPH)[0][:2]
                theirs = swe.gauquelin_sector(jd, body, 0, (lon, lat, 0.0), 0.0, 0.0,
                                              swe.FLG_SWIEPH)
                ours = native._house_position("G", armc, eps, lat, lon_b, lat_b)
                worst = max(worst, abs((ours - theirs + 18.0) % 36.0 - 18.0) * 10.0)
    assert worst < 1e-6
