"""Apparent visual magnitudes of the Sun, the Moon and the planets, and apparent
diameters.

The planets follow Mallama & Hilton (2018), "Computing apparent planetary magnitudes for
The Astronomical Almanac", Astronomy and Computing 25, 10-24, eqs. 2-12 (Saturn with its
rings, eq. 10, valid to a phase angle of 6.5 degrees and a ring opening of 27 degrees;
Neptune after 2000 beyond a phase angle of 1.9 degrees; Mars without its rotational and
orbital corrections, which stay within +-0.06 mag). The Moon follows Allen's
Astrophysical Quantities (Cox 2000, sec. 12.5, as in the Explanatory Supplement, 1992,
sec. 7.431): V = 0.23 + 5 log10(r delta) + 0.026 |i| + 4e-9 i^4, r and delta in au, i
the phase angle in degrees. The Sun: V = -26.74 + 5 log10(delta) (Allen, sec. 14.1).
Where a formula has no value (Saturn outside its range, Neptune before 2000 at a large
phase angle, Pluto, stars) the magnitude is NaN.
"""

from __future__ import annotations

import numpy as np
import numpy.typing as npt

FloatArray = npt.NDArray[np.float64]

# Directions of the north poles of Saturn and Uranus in the ICRS (IAU WGCCRE 2015,
# Archinal et al. 2018: Saturn alpha0 40.589, delta0 83.537; Uranus 257.311, -15.175
# degrees, at J2000; their precession is below 0.04 degrees a century).
def _pole(ra_deg: float, dec_deg: float) -> FloatArray:
    a, d = np.radians(ra_deg), np.radians(dec_deg)
    return np.array([np.cos(d) * np.cos(a), np.cos(d) * np.sin(a), np.sin(d)])


SATURN_POLE = _pole(40.589, 83.537)
URANUS_POLE = _pole(257.311, -15.175)

# Mean equatorial radii (km) for apparent diameters (IAU WGCCRE 2015, Archinal et al.
# 2018; the Sun's nominal radius of IAU 2015 Resolution B3).
RADII_KM: dict[str, float] = {
    "Sun": 695700.0, "Moon": 1737.4, "Mercury": 2440.53, "Venus": 6051.8, "Mars": 3396.19,
    "Jupiter": 71492.0, "Saturn": 60268.0, "Uranus": 25559.0, "Neptune": 24764.0,
    "Pluto": 1188.3}


def _sub_latitude(pole: FloatArray, v: FloatArray) -> FloatArray:
    """Planetocentric latitude (degrees) of the direction -v seen from the planet, for
    v pointing at the planet (rows of vectors)."""
    u = v / np.linalg.norm(v, axis=-1, keepdims=True)
    result: FloatArray = -np.degrees(np.arcsin(np.clip(u @ pole, -1.0, 1.0)))
    return result


def planet_magnitude(body: str, r_au: FloatArray, delta_au: FloatArray, phase_deg: FloatArray,
                     helio: FloatArray | None = None, astrometric: FloatArray | None = None,
                     year: FloatArray | None = None) -> FloatArray:
    """V magnitude of ``body`` at heliocentric distance ``r_au``, distance from the
    observer ``delta_au`` and phase angle ``phase_deg`` (arrays of one shape). Saturn and
    Uranus also read ``helio`` (Sun to planet) and ``astrometric`` (observer to planet),
    rows of ICRS vectors, for the latitudes of the Sun and the observer on the planet;
    Neptune reads the Julian ``year``."""
    r = np.asarray(r_au, dtype=float)
    d = np.asarray(delta_au, dtype=float)
    a = np.asarray(phase_deg, dtype=float)
    with np.errstate(divide="ignore"):
        dist = 5.0 * np.log10(r * d)   # -inf for the Sun, whose formula reads only d
    out: FloatArray
    if body == "Mercury":
        out = -0.613 + dist + a * (6.3280e-02 + a * (-1.6336e-03 + a * (3.3644e-05 + a * (
            -3.4265e-07 + a * (1.6893e-09 + a * -3.0334e-12)))))
    elif body == "Venus":
        low = -4.384 + a * (-1.044e-03 + a * (3.687e-04 + a * (-2.814e-06 + a * 8.938e-09)))
        high = 236.05828 + a * (-2.81914 + a * 8.39034e-03)
        out = dist + np.where(a < 163.7, low, high)
    elif body == "Mars":
        out = dist + np.where(a <= 50.0, -1.601 + a * (2.267e-02 - 1.302e-04 * a),
                              -0.367 + a * (-0.02573 + 0.0003445 * a))
    elif body == "Jupiter":
        x = a / 180.0
        far = -9.428 - 2.5 * np.log10(np.maximum(
            1.0 + x * (-1.507 + x * (-0.363 + x * (-0.062 + x * (2.809 - 1.876 * x)))), 1e-300))
        out = dist + np.where(a <= 12.0, -9.395 + a * (-3.7e-04 + 6.16e-04 * a), far)
    elif body == "Saturn":
        assert helio is not None and astrometric is not None
        sun_lat = _sub_latitude(SATURN_POLE, helio)
        obs_lat = _sub_latitude(SATURN_POLE, astrometric)
        product = sun_lat * obs_lat
        beta = np.sqrt(np.where(product > 0.0, product, 0.0))
        s = np.sin(np.radians(beta))
        ringed = -8.914 - 1.825 * s + 0.026 * a - 0.378 * s * np.exp(-2.25 * a)
        out = np.where((a <= 6.5) & (beta <= 27.0), dist + ringed, np.nan)
    elif body == "Uranus":
        assert helio is not None and astrometric is not None
        lat = 0.5 * (np.abs(_sub_latitude(URANUS_POLE, helio))
                     + np.abs(_sub_latitude(URANUS_POLE, astrometric)))
        out = (-7.110 + dist - 0.00084 * lat
               + np.where(a > 3.1, a * (6.587e-03 + 1.045e-04 * a), 0.0))
    elif body == "Neptune":
        assert year is not None
        y = np.asarray(year, dtype=float)
        base = np.clip(-6.89 - 0.0054 * (y - 1980.0), -7.00, -6.89) + dist
        out = np.where(a > 1.9, np.where(y >= 2000.0,
                                         base + a * (7.944e-03 + 9.617e-05 * a), np.nan), base)
    elif body == "Moon":
        out = 0.23 + dist + 0.026 * np.abs(a) + 4.0e-9 * a ** 4
    elif body == "Sun":
        out = -26.74 + 5.0 * np.log10(d)
    else:
        out = np.full(np.shape(d), np.nan)
    return np.asarray(out, dtype=float)


def diameter_arcsec(body: str, distance_km: FloatArray) -> FloatArray:
    """Apparent diameter (arcseconds) of ``body`` at ``distance_km`` (NaN for bodies
    without a radius here)."""
    radius = RADII_KM.get(body)
    d = np.asarray(distance_km, dtype=float)
    if radius is None:
        return np.full(np.shape(d), np.nan)
    result: FloatArray = 2.0 * np.degrees(np.arcsin(np.minimum(radius / d, 1.0))) * 3600.0
    return result
