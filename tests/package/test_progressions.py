"""Solar-arc directions (in longitude and in right ascension) against pyswisseph's Sun at
the progressed instants, on its own ephemeris files; the tertiary and minor instants."""

from __future__ import annotations

import math
import pathlib
import sys

import pytest

import orrim
from orrim import progressions as P

BIRTHS = [(1965, 3, 10, 14, 30, 41.9, 12.5, "Europe/Rome"),
          (1988, 7, 21, 4, 15, -33.87, 151.2, "Australia/Sydney"),
          (1940, 10, 9, 18, 30, 53.4, -2.98, "Europe/London")]


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


@pytest.fixture(scope="module")
def swe():
    import swisseph

    swisseph.set_ephe_path(str(pathlib.Path(sys.prefix) / "share" / "swisseph"))
    return swisseph


def swe_sun(swe, jd_tt, flags):
    xx, ret = swe.calc(jd_tt, swe.SUN, swe.FLG_SWIEPH | flags)
    assert ret & swe.FLG_SWIEPH
    return xx[0]


def wrap(d):
    return (d + 180.0) % 360.0 - 180.0


@pytest.mark.parametrize("birth", BIRTHS)
def test_solar_arc_against_swisseph(sky, swe, birth):
    y, mo, d, h, mi, lat, lon, tz = birth
    natal = sky.chart(orrim.Time.civil(y, mo, d, h, mi, tz=tz), lat, lon)
    for age in (1.5, 33.0, 71.25):
        target = orrim.Time.tt(natal.time.jd_tt + age * 365.2422)
        by_lon = P.solar_arc(sky, natal, target)
        by_ra = P.solar_arc(sky, natal, target, "ra")
        assert math.isclose(by_lon.progressed_jd_tt, natal.time.jd_tt + age, abs_tol=1e-9)
        for result, flags in ((by_lon, 0), (by_ra, swe.FLG_EQUATORIAL)):
            arc = (swe_sun(swe, result.progressed_jd_tt, flags)
                   - swe_sun(swe, natal.time.jd_tt, flags)) % 360.0
            assert abs(wrap(result.arc - arc)) < 1.0 / 3600.0
        assert math.isclose(by_lon.longitudes["Mars"],
                            (natal.points["Mars"].lon + by_lon.arc) % 360.0)
        # In right ascension the MC (on the ecliptic) moves by the arc in RA exactly.
        eps = math.radians(natal.obliquity)

        def ra(lam):
            return math.degrees(math.atan2(math.sin(math.radians(lam)) * math.cos(eps),
                                           math.cos(math.radians(lam))))

        assert abs(wrap(ra(by_ra.longitudes["MC"]) - ra(natal.mc) - by_ra.arc)) < 1e-9


def test_tertiary_and_minor_instants(sky):
    natal = orrim.Time.tt(2440000.5)
    target = orrim.Time.tt(2440000.5 + 10 * 365.2422)
    assert math.isclose(P.tertiary_instant(natal, target).jd_tt,
                        2440000.5 + 10 * 365.2422 / 27.321582)
    assert math.isclose(P.minor_instant(natal, target).jd_tt, 2440000.5 + 10 * 27.321582)


def test_errors(sky):
    natal = sky.chart(orrim.Time.civil(1965, 3, 10, 14, 30, tz="Europe/Rome"), 41.9, 12.5)
    with pytest.raises(ValueError, match=r"^mode must be 'longitude' or 'ra' \(got 'x'\)$"):
        P.solar_arc(sky, natal, orrim.Time.utc(2000, 1, 1), "x")
    with pytest.raises(ValueError, match=r"^target must not be before the birth$"):
        P.solar_arc(sky, natal, orrim.Time.utc(1900, 1, 1))
    with pytest.raises(TypeError, match=r"^target must be one instant, not an array of 2$"):
        P.tertiary_instant(natal.time, orrim.Time.tt([2440000.5, 2440001.5]))


def test_progressed_angles(sky):
    """Naibod in right ascension and the solar arc agree with the progressed chart's
    angles rules (its obliquity aside); the mean Sun advances the MC in longitude at
    360 / 365.2422 degrees a year; every Ascendant is the one of its ARMC."""
    import _orrim_native as native

    natal = sky.chart(orrim.Time.civil(1965, 3, 10, 14, 30, tz="Europe/Rome"), 41.9, 12.5)
    target = orrim.Time.utc(2000, 6, 1)
    years = (target.jd_tt - natal.time.jd_tt) / 365.2422
    naibod = P.progressed_angles(sky, natal, target)
    assert naibod.armc == pytest.approx((natal.armc + 360 / 365.2422 * years) % 360.0)
    chart = sky.progressed_chart(natal.time, 41.9, 12.5, target, angles="naibod")
    assert naibod.armc == pytest.approx(chart.armc, abs=1e-9)
    arc = P.progressed_angles(sky, natal, target, "solar arc")
    chart = sky.progressed_chart(natal.time, 41.9, 12.5, target, angles="solar arc")
    assert arc.mc == pytest.approx(chart.mc, abs=1e-9)
    mean = P.progressed_angles(sky, natal, target, "mean sun")
    assert mean.mc == pytest.approx((natal.mc + 360 / 365.2422 * years) % 360.0, abs=1e-9)
    for a in (naibod, arc, mean):
        assert a.asc == native.asc_from_armc(a.armc, natal.obliquity, natal.lat)
    with pytest.raises(ValueError, match=r"^method must be one of naibod, solar arc, mean sun"):
        P.progressed_angles(sky, natal, target, "kepler")
