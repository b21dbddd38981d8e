"""The constellation of a direction: the IAU boundaries (Delporte 1930) as Roman (1987)
tabulated them for the equinox B1875.0 (CDS VI/42, shipped as package data), the
direction precessed from the ICRS axes to the mean equator and equinox of B1875.0 by
the IAU 2006 bias-precession matrix."""

from __future__ import annotations

import math
import threading
from importlib import resources

import numpy as np
import numpy.typing as npt

FloatArray = npt.NDArray[np.float64]

# The TT Julian date of the Besselian epoch B1875.0 (Lieske 1979: JD 2415020.31352 +
# 365.242198781 (B - 1900)).
B1875_JD_TT = 2415020.31352 + 365.242198781 * (1875.0 - 1900.0)

_lock = threading.Lock()
_table: tuple[FloatArray, FloatArray, FloatArray, npt.NDArray[np.str_]] | None = None
_names: dict[str, str] | None = None
_matrix: FloatArray | None = None


def _load() -> tuple[FloatArray, FloatArray, FloatArray, npt.NDArray[np.str_]]:
    global _table, _names
    with _lock:
        if _table is None:
            data = resources.files("orrim").joinpath("data/constellations_roman87.dat")
            lo, hi, dec, abbr = [], [], [], []
            for line in data.read_text(encoding="utf-8").splitlines():
                if line.startswith("#") or not line.strip():
                    continue
                a, b, d, c = line.split()
                lo.append(float(a))
                hi.append(float(b))
                dec.append(float(d))
                abbr.append(c)
            _table = (np.array(lo), np.array(hi), np.array(dec), np.array(abbr))
            text = resources.files("orrim").joinpath("data/constellation_names.dat")
            _names = {}
            for line in text.read_text(encoding="utf-8").splitlines():
                if line.startswith("#") or not line.strip():
                    continue
                key, name = line.split(None, 1)
                _names[key] = name.strip()
        return _table


def names() -> dict[str, str]:
    """The 88 constellations: IAU abbreviation -> name ("Ori" -> "Orion")."""
    _load()
    assert _names is not None
    return dict(_names)


def _precession_b1875() -> FloatArray:
    """The rotation from the ICRS axes to the mean equator and equinox of B1875.0: the
    frame of date's N PB with the nutation N taken off (N = R1(-eps_true) R3(-dpsi)
    R1(eps_mean))."""
    global _matrix
    if _matrix is None:
        from ._native import ensure_tables

        rotation, eps_mean, eps_true, dpsi, _ = ensure_tables()._frame_of_date(B1875_JD_TT)

        def r1(a: float) -> FloatArray:
            c, s = math.cos(a), math.sin(a)
            return np.array([[1.0, 0.0, 0.0], [0.0, c, s], [0.0, -s, c]])

        def r3(a: float) -> FloatArray:
            c, s = math.cos(a), math.sin(a)
            return np.array([[c, s, 0.0], [-s, c, 0.0], [0.0, 0.0, 1.0]])

        n = r1(-math.radians(eps_true)) @ r3(-math.radians(dpsi)) @ r1(math.radians(eps_mean))
        _matrix = n.T @ np.array(rotation)
    return _matrix


def constellation(ra_deg: object, dec_deg: object) -> npt.NDArray[np.str_]:
    """IAU abbreviations of the constellations of directions given by right ascension
    and declination on the ICRS axes (degrees; arrays of one shape or scalars), as an
    array of that shape. ValueError for values that are not finite."""
    ra = np.asarray(ra_deg, dtype=np.float64)
    dec = np.asarray(dec_deg, dtype=np.float64)
    if not (np.all(np.isfinite(ra)) and np.all(np.isfinite(dec))):
        raise ValueError("ra_deg and dec_deg must be finite")
    shape = np.broadcast(ra, dec).shape
    a = np.radians(np.broadcast_to(ra, shape).ravel())
    d = np.radians(np.broadcast_to(dec, shape).ravel())
    v = np.stack([np.cos(d) * np.cos(a), np.cos(d) * np.sin(a), np.sin(d)])
    w = _precession_b1875() @ v
    ra_h = (np.degrees(np.arctan2(w[1], w[0])) % 360.0) / 15.0
    ra_h = np.where(ra_h >= 24.0, 0.0, ra_h)
    de = np.degrees(np.arcsin(np.clip(w[2], -1.0, 1.0)))
    lo, hi, dec_lo, abbr = _load()
    out = np.empty(ra_h.shape[0], dtype=abbr.dtype)
    step = 4096
    for s in range(0, ra_h.shape[0], step):
        r = ra_h[s:s + step, None]
        e = de[s:s + step, None]
        hit = (e >= dec_lo) & (r >= lo) & (r < hi)
        out[s:s + step] = abbr[np.argmax(hit, axis=1)]
    return out.reshape(shape)
