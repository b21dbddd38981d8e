"""The six added house systems against pyswisseph's houses_armc at latitudes 0 to 60
north and south, the polar rule, and the names and letters."""

import math

import numpy as np
import pytest

NEW = ["B", "M", "X", "T", "D", "V"]
ALL = ["B", "C", "D", "E", "K", "M", "O", "P", "R", "T", "V", "W", "X"]


def wrap(x):
    return (np.asarray(x) + 180.0) % 360.0 - 180.0


def cases(seed, lat_lo, lat_hi, n=400):
    rng = np.random.default_rng(seed)
    armc = rng.uniform(0.0, 360.0, n)
    lat = rng.uniform(lat_lo, lat_hi, n) * rng.choice([-1.0, 1.0], n)
    eps = rng.uniform(22.0, 24.5, n)
    # Grid corners too: the equator, +/-60, ARMC on the quadrant points.
    corners = [(a, la, 23.4392911) for a in (0.0, 90.0, 180.0, 270.0) for la in (0.0, 60.0, -60.0)]
    return list(zip(armc, lat, eps)) + corners


@pytest.mark.parametrize("code", NEW)
def test_new_systems_match_pyswisseph_to_1e6_degree(native, swe, code):
    worst = 0.0
    for armc, lat, eps in cases(11, 0.0, 60.0):
        want = swe.houses_armc(armc, lat, eps, code.encode())[0]
        got = native._house_cusps_ext(armc, eps, lat, code)
        worst = max(worst, float(np.abs(wrap(np.array(got) - np.array(want))).max()))
    assert worst < 1e-6


@pytest.mark.parametrize("code", ["B", "M", "X", "D", "V"])
def test_systems_without_polar_failure_match_beyond_the_polar_circle(native, swe, code):
    worst = 0.0
    for armc, lat, eps in cases(12, 67.0, 89.5, 200)[:200]:
        want = swe.houses_armc(armc, lat, eps, code.encode())[0]
        got = native._house_cusps_ext(armc, eps, lat, code)
        worst = max(worst, float(np.abs(wrap(np.array(got) - np.array(want))).max()))
    assert worst < 1e-6


def test_array_entry_is_the_scalar_entry(native):
    rows = cases(13, 0.0, 60.0, 50)
    armc, lat, eps = (np.array(c) for c in zip(*rows))
    for code in NEW:
        got = native._house_cusps_ext_array(armc, eps, lat, code)
        want = [native._house_cusps_ext(a, e, la, code) for a, la, e in rows]
        assert np.array_equal(got, np.array(want))


@pytest.mark.parametrize("code, name", [("P", "Placidus"), ("K", "Koch"), ("T", "Topocentric")])
@pytest.mark.parametrize("lat", [66.6, -70.0, 89.0])
def test_polar_failure_and_porphyry_fallback(native, swe, code, name, lat):
    eps = 23.44
    message = (f"{name} houses are undefined above the polar circle "
               f"(latitude {lat:.6g}, obliquity 23.44): some cusp degrees never rise or set")
    with pytest.raises(ValueError) as info:
        native._house_cusps_ext(123.0, eps, lat, code)
    assert str(info.value) == message
    got = native._house_cusps_ext(123.0, eps, lat, code, "porphyry")
    assert got == native._house_cusps_ext(123.0, eps, lat, "O")
    # pyswisseph refuses Placidus and Koch there too.
    if code in "PK" and abs(lat) >= 70.0:
        with pytest.raises(Exception):
            swe.houses_armc(123.0, lat, eps, code.encode())


def test_just_inside_the_polar_circle_still_computes(native):
    eps = 23.44
    for code in "PKT":
        assert len(native._house_cusps_ext(200.0, eps, 66.55, code)) == 12


@pytest.mark.parametrize("code", ALL)
def test_the_seven_codes_are_the_module_function(native, code):
    if code in NEW:
        return
    from_armc = native.asc_from_armc(77.0, 23.44, 45.0), native.mc_from_armc(77.0, 23.44)
    want = native.calculate_houses_cusps(77.0, 23.44, 45.0, from_armc[0], from_armc[1], code)
    assert native._house_cusps_ext(77.0, 23.44, 45.0, code) == tuple(want)


@pytest.mark.parametrize(
    "args, message",
    [
        ((0.0, 23.44, 45.0, "Z"), "Unsupported native house system: Z"),
        ((0.0, 23.44, 45.0, "PP"), "house system code must be one letter (got 'PP')"),
        ((0.0, 23.44, 45.0, ""), "house system code must be one letter (got '')"),
        ((0.0, 23.44, 45.0, "P", "equal"), "polar must be 'raise' or 'porphyry' (got 'equal')"),
        ((math.nan, 23.44, 45.0, "B"), "house cusps need a finite armc, obliquity and latitude"),
        ((0.0, 23.44, 91.0, "B"), "house cusps latitude must be within [-90, 90]"),
    ],
)
def test_errors(native, args, message):
    with pytest.raises(ValueError) as info:
        native._house_cusps_ext(*args)
    assert str(info.value) == message


def test_module_function_keeps_its_seven_codes(native):
    for code in NEW:
        with pytest.raises(ValueError, match=f"^Unsupported native house system: {code}$"):
            native.calculate_houses_cusps(0.0, 23.44, 45.0, 0.0, 0.0, code)


@pytest.fixture(scope="module")
def astro():
    from orrim import astro

    return astro


@pytest.mark.parametrize(
    "system, code",
    [("Alcabitius", "B"), ("morinus", "M"), ("Meridian", "X"), ("axial-rotation", "X"),
     ("Topocentric", "T"), ("polich page", "T"), ("equal_mc", "D"), ("Vehlow", "V"),
     ("Whole Sign", "W"), ("placidus", "P"), ("b", "B"), ("T", "T")],
)
def test_names_and_letters(astro, system, code):
    assert astro.house_system_code(system) == code


def test_package_house_cusps(astro, native):
    assert astro.house_cusps(10.0, 23.44, 52.0, "alcabitius") == native._house_cusps_ext(10.0, 23.44, 52.0, "B")
    assert astro.house_cusps(10.0, 23.44, 75.0, "placidus", polar="porphyry") == \
        native._house_cusps_ext(10.0, 23.44, 75.0, "O")
    with pytest.raises(ValueError) as info:
        astro.house_cusps(10.0, 23.44, 75.0, "koch")
    assert str(info.value) == ("Koch houses are undefined above the polar circle (latitude 75, "
                               "obliquity 23.44): some cusp degrees never rise or set")
    with pytest.raises(ValueError) as info:
        astro.house_cusps(10.0, 23.44, 75.0, "koch", polar="equal")
    assert str(info.value) == "polar must be None or 'porphyry' (got 'equal')"
    with pytest.raises(ValueError) as info:
        astro.house_system_code("campanile")
    assert str(info.value).startswith("unknown house system 'campanile'; accepted: placidus, koch,")
