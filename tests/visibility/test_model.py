"""The photometric visibility model (the sky's brightness, extinction, the eye's
threshold) and the heliacal phenomena found with it, against pyswisseph's heliacal
functions (whose model is also Schaefer's) on its own ephemeris and star files."""

from __future__ import annotations

import time

import numpy as np
import pytest
import swisseph as swe

import orrim
from orrim import visibility as vis
from orrim.time import Time

SWE_PATH = None


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


@pytest.fixture(scope="module")
def native(sky):
    return sky._native


def model(native, target_zenith=0.0, moon_zenith=180.0, sun_zenith=180.0, moon_distance=180.0,
          sun_distance=180.0, phase=180.0, height=0.0, temp=15.0, rh=40.0, lat=30.0,
          month=1.0, year=1996.0, observer=(36.0, 1.0, 0.0, 1.0, 1.0)):
    return native._sky_model((height, temp, rh, lat, month, year),
                             (target_zenith, moon_zenith, sun_zenith, moon_distance,
                              sun_distance, phase), observer)


def test_the_dark_sky_and_the_naked_eye_limit(native):
    # At solar minimum, sea level and a temperate night: the V extinction near 0.2
    # magnitude per air mass, the zenith sky near 22 magnitudes per square arcsecond and
    # the naked-eye limit near 6.3 (Schaefer 1998's typical values).
    limit, b, e, k = model(native, year=1997.5)
    v_mag_arcsec2 = 22.4999 - 1.085736 * np.log(b[2] / 34.08)
    assert 0.15 < k[2] < 0.3
    assert 21.5 < v_mag_arcsec2 < 22.5
    assert 6.0 < limit - e[2] < 6.8
    # Extinction falls with the wavelength and grows towards the horizon, with humidity
    # and at sea level rather than on a mountain.
    assert list(k) == sorted(k, reverse=True)
    assert model(native, target_zenith=80.0)[2][2] > 4.0 * e[2]
    assert model(native, rh=90.0)[3][2] > k[2] > model(native, height=2500.0)[3][2]


def test_twilight_moonlight_and_an_optical_aid(native):
    # The sky brightens as the Sun climbs through the twilight, and near the Moon.
    brightness = [model(native, sun_zenith=90.0 + d, sun_distance=60.0)[1][2]
                  for d in (18, 15, 12, 9, 6, 3)]
    assert all(a < b for a, b in zip(brightness, brightness[1:]))
    near = model(native, moon_zenith=60.0, moon_distance=10.0, phase=20.0)[1][2]
    far = model(native, moon_zenith=60.0, moon_distance=90.0, phase=20.0)[1][2]
    dark = model(native)[1][2]
    assert near > 3.0 * far > 3.0 * dark
    # A 7x50 gathers (45.9 mm / 6.56 mm)^2 x 0.9 = 44 times the light of a 36-year-old's
    # pupil (the entrance limited to the magnification times the pupil) for the same sky
    # surface brightness (its exit pupil is larger than the eye's): 4.1 magnitudes, and a
    # few hundredths more as the glass dims the sky by its transmission.
    naked = model(native)[0]
    aided = model(native, observer=(36.0, 1.0, 50.0, 7.0, 0.9))[0]
    pupil = 7.0 * np.exp(-0.5 * 0.36**2)
    assert aided - naked == pytest.approx(2.5 * np.log10(0.9 * (7.0 * pupil / pupil) ** 2),
                                          abs=0.1)
    # An older eye has a smaller pupil, which matters through an aid; the observer factor
    # shifts the threshold by 2.5 log10 of itself.
    older = model(native, observer=(80.0, 1.0, 50.0, 7.0, 0.9))[0]
    assert older < aided
    assert model(native, observer=(36.0, 2.0, 0.0, 1.0, 1.0))[0] == pytest.approx(
        naked - 2.5 * np.log10(2.0), abs=1e-12)


def test_colour_under_scotopic_vision(native):
    shifts = [native._scotopic_colour_shift(bv) for bv in (-0.3, 0.0, 0.6, 1.5)]
    assert shifts[1] == pytest.approx(0.0, abs=1e-15)
    assert shifts[0] < 0.0 < shifts[2] < shifts[3] < 1.5


@pytest.mark.parametrize("atmosphere, observer, message", [
    ((0.0, 15.0, 140.0, 30.0, 1.0, 2000.0), (36.0, 1.0, 0.0, 1.0, 1.0),
     "atmosphere: relative humidity must be within [0, 100] percent"),
    ((20000.0, 15.0, 40.0, 30.0, 1.0, 2000.0), (36.0, 1.0, 0.0, 1.0, 1.0),
     "atmosphere: height must be within [-500, 10000] m"),
    ((0.0, 15.0, 40.0, 30.0, 13.0, 2000.0), (36.0, 1.0, 0.0, 1.0, 1.0),
     "atmosphere: month must be within [1, 13)"),
    ((0.0, 15.0, 40.0, 30.0, 1.0, 2000.0), (0.0, 1.0, 0.0, 1.0, 1.0),
     "observer: age must be within [1, 120] years"),
    ((0.0, 15.0, 40.0, 30.0, 1.0, 2000.0), (36.0, 1.0, 0.5, 1.0, 1.0),
     "observer: aperture must be 0 or within [1, 10000] mm"),
    ((0.0, 15.0, 40.0, 30.0, 1.0, 2000.0), (36.0, 1.0, 50.0, 7.0, 0.0),
     "observer: transmission must be within (0, 1]"),
])
def test_bad_parameters(native, atmosphere, observer, message):
    with pytest.raises(ValueError) as info:
        native._sky_model(atmosphere, (0.0, 180.0, 180.0, 180.0, 180.0, 180.0), observer)
    assert str(info.value) == message


def test_sky_model_at_a_place(sky):
    night = sky.sky_model(Time.utc(2026, 1, 15, 0), 30.0, 31.2, 90.0, 0.0)
    dusk = sky.sky_model(Time.utc(2026, 1, 15, 15, 45), 30.0, 31.2, 45.0, 90.0)
    assert night.limiting_magnitude > dusk.limiting_magnitude
    assert night.sky_brightness_nl < dusk.sky_brightness_nl
    assert night.extinction == pytest.approx(night.k[2], rel=0.02)
    with pytest.raises(ValueError, match=r"altitude must be within \[0, 90\] degrees \(got -3\)"):
        sky.sky_model(Time.utc(2026, 1, 15), 30.0, 31.2, -3, 0.0)


STARS = ("Sirius", "Aldebaran", "Regulus", "Spica", "Arcturus")
SITES = ((30.0, 31.2), (40.4, -3.7), (-33.9, 18.4))


def _swe_event(jd0, lat, lon, name, kind):
    swe.set_ephe_path(str(_swe_dir()))
    return swe.heliacal_ut(jd0, (lon, lat, 0.0), (1013.25, 15.0, 40.0, 0.0),
                           (36.0, 1.0, 0, 0, 0, 0), name, kind, 0)[0]


def _swe_dir():
    import pathlib
    import sys

    return pathlib.Path(sys.prefix) / "share" / "swisseph"


def test_heliacal_risings_and_settings_against_pyswisseph(sky):
    """The first morning and the last evening of five bright stars at three sites over
    two years. Both sides follow Schaefer's model with the same air (15 C, 40%) and
    observer (36 years, a normal eye), but not the same details (pyswisseph's aerosol
    and visual-range terms, its best-time rule): the dates agree to within two weeks,
    and on average to about a day."""
    diffs = []
    for lat, lon in SITES:
        for year in (2026, 2027):
            jd0 = swe.julday(year, 1, 1, 0.0)
            for star in STARS:
                for kind, event in ((1, "morning first"), (2, "evening last")):
                    ours = sky.heliacal(star, year, lat, lon, event=event)
                    theirs = _swe_event(jd0, lat, lon, star, kind)
                    assert ours is not None, (lat, star, event, year)
                    if theirs > jd0 + 366.0:   # pyswisseph's first event is next year's
                        continue
                    d = float(ours.time.jd_ut1) - theirs
                    diffs.append(d)
                    assert abs(d) < 15.0, (lat, star, event, year, ours, d)
                    # The best moment lies in the twilight, the star above the horizon and
                    # at its limit.
                    assert -18.5 < ours.sun_altitude < 0.0 and ours.target_altitude >= 0.5
                    assert ours.limiting_magnitude > ours.target_magnitude
    assert len(diffs) >= 50
    assert abs(float(np.mean(diffs))) < 3.0, np.mean(diffs)


def test_phenomena_that_do_not_happen_return_none_quickly(sky):
    t = time.perf_counter()
    # Canopus never rises at 50 N; Polaris never leaves the night sky there.
    assert sky.heliacal("Canopus", 2026, 50.0, 10.0) is None
    assert sky.heliacal("Polaris", 2026, 50.0, 10.0, event="evening last") is None
    assert time.perf_counter() - t < 60.0   # bounded: a year of days, no unbounded loop


PLANETS = ("Mercury", "Venus", "Mars", "Jupiter", "Saturn")


def test_planets_against_pyswisseph(sky):
    """The phenomena of the five naked-eye planets over 2026-2027 at 30 N, with their
    magnitudes of each day: every one of pyswisseph's (Mercury's and Venus's four kinds,
    the outer planets' morning first and evening last) is found by ours within two
    weeks, searching from three weeks before it (Mars within five: near its conjunction
    its elongation changes by a third of a degree a day, so that the two models' small
    difference of threshold at the horizon moves its date by weeks); where ours finds
    one earlier, it is an apparition of Mercury so faint that pyswisseph's stricter
    threshold misses it (the planet fainter than magnitude +1 at its best moment)."""
    swe.set_ephe_path(str(_swe_dir()))
    found = early = 0
    for planet in PLANETS:
        kinds = ((1, "morning first"), (2, "evening last"))
        if planet in ("Mercury", "Venus"):
            kinds += ((3, "evening first"), (4, "morning last"))
        for kind, event in kinds:
            jd = swe.julday(2026, 1, 1, 0.0)
            while True:
                theirs = swe.heliacal_ut(jd, (31.2, 30.0, 0.0), (1013.25, 15.0, 40.0, 0.0),
                                         (36.0, 1.0, 0, 0, 0, 0), planet, kind, 0)[0]
                if theirs > swe.julday(2028, 1, 1, 0.0):
                    break
                ours = sky.heliacal(planet, Time.tt(theirs - 21.0), 30.0, 31.2, event=event)
                assert ours is not None, (planet, event, theirs)
                d = float(ours.time.jd_ut1) - theirs
                if d < -15.0:
                    assert planet == "Mercury" and ours.target_magnitude > 1.0, (planet, event, d)
                    early += 1
                else:
                    assert abs(d) < (35.0 if planet == "Mars" else 15.0), (planet, event, ours,
                                                                            theirs)
                    found += 1
                jd = theirs + 20.0
    assert found >= 20, (found, early)
    # A magnitude given holds for the whole year instead.
    fixed = sky.heliacal("Jupiter", 2026, 30.0, 31.2, magnitude=-1.9)
    assert fixed is not None and fixed.target_magnitude > -2.0


@pytest.mark.parametrize("kwargs, error, message", [
    ({"method": "eye"}, ValueError,
     "unknown method 'eye'; choose 'photometric' or 'arcus visionis'"),
    ({"method": "arcus visionis", "event": "setting"}, ValueError,
     "the arcus visionis method gives the morning first (the heliacal rising) only, not "
     "'evening last'"),
    ({"event": "noon"}, ValueError, "unknown event 'noon'; choose one of morning first, "
     "evening last, evening first, morning last, rising, heliacal rising, setting, "
     "heliacal setting, acronychal rising, cosmic setting"),
    ({"atmosphere": vis.Atmosphere(relative_humidity=120.0)}, ValueError,
     "atmosphere: relative humidity must be within [0, 100] percent"),
    ({"observer": vis.Observer(transmission=2.0)}, ValueError,
     "observer: transmission must be within (0, 1]"),
])
def test_heliacal_bad_arguments(sky, kwargs, error, message):
    with pytest.raises(error) as info:
        sky.heliacal("Sirius", 2026, 30.0, 31.2, **kwargs)
    assert str(info.value) == message
