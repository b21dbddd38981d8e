"""Skyfield references shared by the visibility tests: a timescale with a fixed Delta T,
altitudes of geometric and apparent places for a WGS-84 site, and conversions between
our arguments and Skyfield's objects."""

from __future__ import annotations

import functools
import math

import numpy as np
from skyfield.api import Star, load, load_file, wgs84

from support.kernels import de440_path

STARS = {
    # name: (ra_deg, dec_deg, pmra_mas (times cos dec), pmdec_mas, parallax_mas, rv_km_s),
    # Hipparcos (van Leeuwen 2007) with radial velocities from SIMBAD.
    "Sirius": (101.28715533, -16.71611586, -546.01, -1223.07, 379.21, -5.50),
    "Aldebaran": (68.98016279, 16.50930235, 63.45, -188.94, 48.94, 54.26),
    "Regulus": (152.09296244, 11.96720878, -248.73, 5.59, 41.13, 5.90),
    "Spica": (201.29824736, -11.16131949, -42.35, -30.67, 13.06, 1.00),
}


@functools.lru_cache(maxsize=None)
def timescale(delta_t: float):
    """A Skyfield timescale whose TT - UT1 is delta_t seconds at every date."""
    return load.timescale(delta_t=delta_t)


@functools.lru_cache(maxsize=1)
def ephemeris():
    return load_file(de440_path())


def site(lat_deg: float, lon_deg: float):
    return wgs84.latlon(lat_deg, lon_deg)


def ut1(jd_ut, delta_t: float):
    return timescale(delta_t).ut1_jd(jd_ut)


def skyfield_star(name: str) -> Star:
    ra, dec, pmra, pmdec, plx, rv = STARS[name]
    return Star(ra_hours=ra / 15.0, dec_degrees=dec, ra_mas_per_year=pmra,
                dec_mas_per_year=pmdec, parallax_mas=plx, radial_km_per_s=rv)


def altitude_of_vector(topos, t, geocentric_km) -> np.ndarray:
    """Altitude (degrees) of geocentric GCRS vectors (km, shape (3, n)) seen from the
    site, by Skyfield's site vector and its GCRS-to-horizon rotation."""
    r = np.asarray(geocentric_km) - topos.at(t).position.km
    h = np.einsum("ij...,j...->i...", topos.rotation_at(t), r)
    return np.degrees(np.arcsin(h[2] / np.sqrt(np.sum(h * h, axis=0))))


def apparent_altitude(topos, t, body) -> np.ndarray:
    """Skyfield's apparent altitude (light time, deflection, annual and diurnal
    aberration; no refraction, no polar motion)."""
    earth = ephemeris()["earth"]
    alt, _, _ = (earth + topos).at(t).observe(body).apparent().altaz()
    return alt.degrees


def bennett(h: float, pressure_mbar: float, temperature_c: float) -> float:
    r = 1.02 / math.tan(math.radians(h + 10.3 / (h + 5.11)))
    return (283.0 / (273.0 + temperature_c)) * (pressure_mbar / 1010.0) * r / 60.0
