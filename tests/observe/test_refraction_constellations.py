"""Refraction against ERFA (refco and the observed places of atco13) and constellations
against astropy's get_constellation."""

from __future__ import annotations

import numpy as np
import pytest

from orrim import constellations, observe

ATMOSPHERES = [(1013.25, 10.0), (800.0, -20.0), (1040.0, 35.0)]


@pytest.mark.parametrize("pressure, temperature", ATMOSPHERES)
def test_refraction_against_erfa(pressure, temperature):
    import erfa

    a, b = observe.refraction_constants((pressure, temperature))
    assert (a, b) == tuple(float(x) for x in erfa.refco(pressure, temperature, 0.0, 0.55))
    # ERFA's observed places of a fan of ICRS directions at a site, with and without air:
    # the difference of the zenith distances is its refraction of the geometric altitude.
    ra, dec = (np.radians(x).ravel() for x in np.meshgrid(np.linspace(0.0, 360.0, 181),
                                                          np.linspace(-40.0, 89.0, 44)))
    args = (0.0, 0.0, 0.0, 0.0, 2460676.5, 0.25, 0.1, np.radians(5.0), np.radians(48.0),
            200.0, 0.0, 0.0)
    _, z_vacuum, *_ = erfa.atco13(ra, dec, *args, 0.0, temperature, 0.0, 0.55)
    _, z_air, *_ = erfa.atco13(ra, dec, *args, pressure, temperature, 0.0, 0.55)
    alt = 90.0 - np.degrees(z_vacuum)
    keep = alt > -1.0
    assert keep.sum() > 100 and alt.max() > 80.0
    theirs = np.degrees(z_vacuum - z_air)[keep]
    ours = observe.refract(alt[keep], (pressure, temperature)) - alt[keep]
    assert np.abs(ours - theirs).max() * 3600.0 < 0.1


def test_standard_refraction_at_the_horizon():
    # 1013.25 hPa and 10 C: about 1' at 45 degrees; at the horizon the model holds
    # tan z at its value of altitude 2.87 degrees, which gives 11' (observed refraction
    # near the horizon is 34': the model is meant for altitudes above about 5 degrees).
    assert abs(observe.refract(np.array([45.0]), "standard")[0] - 45.0 - 60.0 / 3600) < 2 / 3600
    assert 0.17 < observe.refract(np.array([0.0]), "standard")[0] < 0.2
    assert observe.refract(np.array([12.5]), None)[0] == 12.5


def test_constellations_against_astropy():
    """100,000 random directions on the ICRS axes. astropy precesses a GCRS direction to
    B1875 with the IAU 2006 bias-precession (at the same obstime); the two agree except
    within 1" of a boundary, where rounding of the precession may put a direction on
    either side: those are counted and must be few."""
    import astropy.units as u
    from astropy.coordinates import GCRS, SkyCoord, get_constellation
    from astropy.time import Time

    rng = np.random.default_rng(1930)
    n = 100_000
    ra = rng.uniform(0.0, 360.0, n)
    dec = np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, n)))
    ours = constellations.constellation(ra, dec)
    coords = SkyCoord(ra * u.deg, dec * u.deg, frame=GCRS(obstime=Time("J2000")))
    theirs = get_constellation(coords, short_name=True)
    differ = np.flatnonzero(ours != theirs)
    near = np.zeros(differ.size, dtype=bool)
    one = 1.0 / 3600.0
    for dra, ddec in ((one, 0.0), (-one, 0.0), (0.0, one), (0.0, -one)):
        shifted = constellations.constellation(ra[differ] + dra / np.cos(np.radians(
            dec[differ])), np.clip(dec[differ] + ddec, -90.0, 90.0))
        near |= shifted != ours[differ]
    assert near.all(), list(zip(ra[differ][~near], dec[differ][~near]))
    assert differ.size <= 5


def test_constellation_names_and_examples():
    names = constellations.names()
    assert len(names) == 88 and names["Ori"] == "Orion"
    # Betelgeuse, Polaris, the south celestial pole.
    got = constellations.constellation([88.7929, 37.9546, 0.0], [7.4071, 89.2641, -90.0])
    assert list(got) == ["Ori", "UMi", "Oct"]
    with pytest.raises(ValueError, match="ra_deg and dec_deg must be finite"):
        constellations.constellation(np.nan, 0.0)
