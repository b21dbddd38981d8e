"""Bad input to the observed places, each with its message; what is not an error."""

from __future__ import annotations

import math

import numpy as np
import pytest

import orrim
from orrim import observe

T = orrim.Time.utc(2026, 3, 1, 21)


@pytest.mark.parametrize("args, message", [
    ((91.0, 0.0), "lat must be within [-90, 90] degrees, not 91.0"),
    ((-90.5, 0.0), "lat must be within [-90, 90] degrees, not -90.5"),
    ((math.nan, 0.0), "lat must be finite, not nan"),
    ((0.0, math.inf), "lon must be finite, not inf"),
    ((0.0, 0.0, math.nan), "height_m must be finite, not nan"),
    ((0.0, 0.0, -20000.0), "height_m must be within [-12000, 1000000] metres, not -20000.0"),
    (("north", 0.0), "lat must be a number, not 'north'"),
])
def test_bad_sites(args, message):
    with pytest.raises(ValueError) as e:
        orrim.Site(*args)
    assert str(e.value) == message


def test_site_is_frozen_and_exact():
    site = orrim.Site(90, -0.0015, height_m=45)
    assert (site.lat, site.lon, site.height_m) == (90.0, -0.0015, 45.0)
    with pytest.raises(AttributeError):
        site.lat = 0.0  # type: ignore[misc]


@pytest.mark.parametrize("refraction, message", [
    ((-5.0, 10.0), "refraction pressure_hpa must be within [0, 2000] hPa, not -5.0"),
    ((1000.0, 99.0), "refraction temperature_c must be within [-90, 60] deg C, not 99.0"),
    ((math.nan, 10.0), "refraction pressure_hpa must be within [0, 2000] hPa, not nan"),
    ("normal", "refraction must be None, 'standard' or (pressure_hpa, temperature_c), not "
               "'normal'"),
    ((1.0,), "refraction must be None, 'standard' or (pressure_hpa, temperature_c), not "
             "(1.0,)"),
])
def test_bad_refraction(sky, refraction, message):
    p = sky.place("Mars", T, orrim.Site(51.5, 0.0))
    with pytest.raises(ValueError) as e:
        p.altaz(refraction)
    assert str(e.value) == message


def test_bad_bodies_sites_and_instants(sky):
    with pytest.raises(ValueError, match=r"^unknown body 'Marz': name one of Sun, Moon, "
                                         r"Mercury, .*, or give a NAIF id \(unknown star"):
        sky.place("Marz", T)
    with pytest.raises(ValueError, match="has no segment for NAIF body 1234"):
        sky.place(1234, T)
    with pytest.raises(ValueError, match="^body 399 cannot be observed from the Earth"):
        sky.place(399, T)
    with pytest.raises(ValueError, match="^site must be an orrim.Site or None, not"):
        sky.place("Mars", T, (51.5, 0.0))  # type: ignore[arg-type]
    with pytest.raises(ValueError, match="^place takes one instant; use places for many"):
        sky.place("Mars", orrim.Time.tt(np.array([2460000.5, 2460001.5])))
    with pytest.raises(ValueError, match="instant outside the kernel's span"):
        sky.place("Mars", orrim.Time.tt(1000000.5))
    with pytest.raises(ValueError, match="^record 1: instant outside the kernel's span"):
        sky.places("Mars", orrim.Time.tt(np.array([2460000.5, 1000000.5])))
    with pytest.raises(ValueError, match="^altaz needs a site"):
        sky.place("Mars", T).altaz()
    with pytest.raises(ValueError, match="^heliocentric places are for bodies of the kernel"):
        sky.heliocentric("Sirius", T)


def test_below_the_horizon_is_an_answer(sky):
    # The Sun at local midnight in London is well below the horizon.
    p = sky.place("Sun", orrim.Time.utc(2026, 12, 21, 0), orrim.Site(51.5, 0.0))
    assert p.alt < -50.0 and 0.0 <= p.az < 360.0
    alt, _ = p.altaz("standard")
    assert alt > p.alt           # the model's capped refraction below the horizon


def test_missing_values_are_nan(sky):
    p = sky.place("Sirius", T)
    assert all(math.isnan(v) for v in (p.alt, p.az, p.hour_angle_hours, p.phase_angle,
                                       p.illuminated, p.diameter_arcsec))
    assert math.isfinite(p.magnitude) and p.constellation == "CMa"
    assert math.isnan(sky.place("Pluto", T).magnitude)
    many = sky.places(["Sirius", "Pluto"], orrim.Time.tt(np.array([2460000.5, 2460001.5])))
    assert np.isnan(many["Sirius"].alt).all() and np.isnan(many["Sirius"].phase_angle).all()
    assert np.isnan(many["Pluto"].magnitude).all()


def test_text_forms(sky):
    p = sky.place("Mars", T)
    h, m, s = p.ra_text().replace("h", "").replace("m", "").replace("s", "").split()
    assert abs(int(h) + int(m) / 60 + float(s) / 3600 - p.ra_hours) < 1e-5
    assert p.dec_text()[0] in "+-" and "\u00b0" in p.dec_text()
    assert observe._hms(23.9999999999, 2) == "00h 00m 00.00s"


def test_native_engine_errors(sky):
    n = sky._native
    earth, sun, jupiter, saturn = (sky._evaluator(i) for i in (399, 10, 5, 6))
    with pytest.raises(ValueError, match="^observed places require the earth, sun, jupiter "
                                         "and saturn evaluators$"):
        n._ObservedPlaces([], None, sun, jupiter, saturn)
    with pytest.raises(ValueError, match="^observed places: target 0 has no evaluator$"):
        n._ObservedPlaces([(None, False, False, False, False)], earth, sun, jupiter, saturn)
    engine = n._ObservedPlaces([(sky._evaluator(4), False, False, False, False)], earth, sun,
                               jupiter, saturn)
    with pytest.raises(ValueError, match="^observed places epoch must be finite$"):
        engine.places(math.nan, 2460000.5, 2460000.5, None)
    jd = np.full(100, 2460000.5)
    jd[70] = math.inf
    with pytest.raises(ValueError, match="^record 70: observed places epoch must be finite$"):
        engine.places_array(jd, jd, jd, None, None, None, None, None)
    with pytest.raises(ValueError, match="^lats must hold one site or one per epoch$"):
        engine.places_array(jd, jd, jd, None, None, [1.0, 2.0], [0.0, 0.0], [0.0, 0.0])
    with pytest.raises(ValueError, match="^jd_tt must have 100 values \\(got 2\\)$"):
        engine.places_array(jd, jd[:2], jd, None, None, None, None, None)
    with pytest.raises(ValueError, match="^phenomena search requires ten body evaluators and "
                                         "the Earth's$"):
        n._PhenomenaSearch([sun] * 9, earth)
    search = n._PhenomenaSearch([sky._evaluator(i) for i in (10, 301, 199, 299, 4, 5, 6, 7,
                                                              8, 9)], earth)
    with pytest.raises(ValueError, match="^phenomena: the span must be finite and increasing$"):
        search.search(2460001.5, 2460000.5)
    # One site for every epoch, or a site per epoch: the same places.
    one = engine.places_array(jd[:2], jd[:2], jd[:2], None, None, [51.5], [0.0], [0.0])
    each = engine.places_array(jd[:2], jd[:2], jd[:2], None, None, [51.5, 51.5], [0.0, 0.0],
                               [0.0, 0.0])
    assert np.array_equal(one, each)


def test_polar_motion_moves_the_horizon_slightly(sky):
    site = orrim.Site(51.5, 0.0)
    t = orrim.Time.utc(2020, 6, 1)
    plain = sky.place("Sun", t, site)
    polar = sky.place("Sun", t, site, polar_motion=True)
    moved = math.hypot(polar.alt - plain.alt, (polar.az - plain.az) * math.cos(
        math.radians(plain.alt))) * 3600.0
    assert 0.01 < moved < 1.0
    # The place of date moves only by the site's shift (parallax, diurnal aberration).
    assert abs(polar.ra_hours - plain.ra_hours) * 15.0 * 3.6e6 < 0.1
    assert polar.elongation == plain.elongation == 0.0
    x, y = observe.pole_position(np.array([t.jd_tt, 2200000.5]))
    assert 0.0 < abs(x[0]) < 3e-6 and x[1] == 0.0 and y[1] == 0.0


def test_segment_chains_equal_the_composite_evaluators(sky):
    jd = np.linspace(2400000.5, 2500000.5, 7)
    for code in (10, 301, 399, 199, 4, 9):
        ours = sky._native._states_array(observe.chain(sky, code), jd, 1)
        theirs = sky._native._states_array(sky._evaluator(code), jd, 1)
        assert np.array_equal(ours, theirs), code
    with pytest.raises(ValueError, match="^segment chain requires 1 to 8 evaluators$"):
        sky._native._SegmentChain([])


def test_times_and_threads_are_checked(sky):
    with pytest.raises(TypeError, match="^t must be an orrim.time.Time"):
        sky.place("Mars", "2020-01-01")  # type: ignore[arg-type]
    with pytest.raises(TypeError, match="^t must be an orrim.time.Time"):
        sky.heliocentric("Mars", np.array([2451545.0]))  # type: ignore[arg-type]
    with pytest.raises(TypeError, match="^times must be an orrim.time.Time"):
        sky.places("Mars", 2451545.0)  # type: ignore[arg-type]
    with pytest.raises(TypeError, match="^t1 must be an orrim.time.Time"):
        sky.phenomena(T, 2451545.0)  # type: ignore[arg-type]
    with pytest.raises((TypeError, ValueError), match="threads"):
        sky.places("Mars", orrim.Time.tt(np.array([2451545.0])), threads=-3)
