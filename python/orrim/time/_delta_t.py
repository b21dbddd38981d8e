"""Long-term Delta T = TT - UT1 before the IERS series: the published spline of the
Earth's clock error from 720 BC and the long-term parabola outside it.

Sources of every number in this file:

* The cubic spline: F. R. Stephenson, L. V. Morrison and C. Y. Hohenkerk, "Measurement of
  the Earth's rotation: 720 BC to AD 2015", Proc. R. Soc. A 472: 20160404 (2016),
  electronic supplement Table S15, in the revision published with L. V. Morrison,
  F. R. Stephenson, C. Y. Hohenkerk and M. Zawilski, "Addendum 2020 to 'Measurement of
  the Earth's rotation: 720 BC to AD 2015'", Proc. R. Soc. A 477: 20200776 (2021)
  (HM Nautical Almanac Office, Table-S15.2020). Each row covers the years [K_i, K_i+1)
  and gives Delta T = a0 + a1 t + a2 t^2 + a3 t^3 seconds with t = (y - K_i) / (K_i+1 -
  K_i). Before 1600 the spline is fitted to the eclipse and occultation record of the
  2016 paper (sections 2 and 3); from 1600 to 1955 to the telescopic observations of
  lunar occultations (section 4, the telescopic-era table in smoothed form); after 1955
  to the atomic-time values. The package uses the rows up to 1974 only; later rows are
  never reached because the IERS series takes over in January 1973.
* The long-term parabola before 720 BC: Delta T = -320 + 32.5 u^2 seconds,
  u = (y - 1825) / 100 (the same paper, section 5), shifted by a constant so that it
  meets the spline at -720 (the 2016 paper joins its parabola to the spline the same
  way); the shift is computed below, not typed in.
* The extrapolation after the IERS predictions keeps the parabola's curvature,
  32.5 s per century squared (the same paper), from the value and slope at the end of
  the predictions; see orrim.time._model.

Years are decimal years, y = 2000 + (JD_TT - 2451545) / 365.25.
"""

from __future__ import annotations

import bisect

import numpy as np
from numpy.typing import NDArray

# Knot years K_i (rows -720 .. 1971 of Table S15.2020); the last row ends at 1974.
_KNOTS: tuple[float, ...] = (
    -720.0, -100.0, 400.0, 1000.0, 1150.0, 1300.0, 1500.0, 1600.0, 1650.0, 1720.0,
    1800.0, 1810.0, 1820.0, 1830.0, 1840.0, 1850.0, 1855.0, 1860.0, 1865.0, 1870.0,
    1875.0, 1880.0, 1885.0, 1890.0, 1895.0, 1900.0, 1905.0, 1910.0, 1915.0, 1920.0,
    1925.0, 1930.0, 1935.0, 1940.0, 1945.0, 1950.0, 1953.0, 1956.0, 1959.0, 1962.0,
    1965.0, 1968.0, 1971.0, 1974.0,
)
# Coefficients a0 .. a3 of each row, seconds (Table S15.2020, same order as _KNOTS).
_A0: tuple[float, ...] = (
    20371.848, 11557.668, 6535.116, 1650.393, 1056.647, 681.149, 292.343, 109.127,
    43.952, 12.068, 18.367, 15.678, 16.516, 10.804, 7.634, 9.338, 10.357, 9.04, 8.255,
    2.371, -1.126, -3.21, -4.388, -3.884, -5.017, -1.977, 4.923, 11.142, 17.479,
    21.617, 23.789, 24.418, 24.164, 24.426, 27.05, 28.932, 30.002, 30.76, 32.652,
    33.621, 35.093, 37.956, 40.951,
)
_A1: tuple[float, ...] = (
    -9999.586, -5822.27, -5671.519, -753.21, -459.628, -421.345, -192.841, -78.697,
    -68.089, 2.507, -3.481, 0.021, -2.157, -6.018, -0.416, 1.642, -0.486, -0.591,
    -3.456, -5.593, -2.314, -1.893, 0.101, -0.531, 0.134, 5.715, 6.828, 6.33, 5.518,
    3.02, 1.333, 0.052, -0.419, 1.645, 2.499, 1.127, 0.737, 1.409, 1.577, 0.868,
    2.275, 3.035, 3.157,
)
_A2: tuple[float, ...] = (
    776.247, 1303.151, -298.291, 184.811, 108.771, 61.953, -6.572, 10.505, 38.333,
    41.731, -1.126, 4.629, -6.806, 2.944, 2.658, 0.261, -2.389, 2.284, -5.148, 3.011,
    0.269, 0.152, 1.842, -2.474, 3.138, 2.443, -1.329, 0.831, -1.643, -0.856, -0.831,
    -0.449, -0.022, 2.086, -1.232, 0.22, -0.61, 1.282, -1.115, 0.406, 1.002, -0.242,
    0.364,
)
_A3: tuple[float, ...] = (
    409.16, -503.433, 1085.087, -25.346, -24.641, -29.414, 16.197, 3.018, -2.127,
    -37.939, 1.918, -3.812, 3.25, -0.096, -0.539, -0.883, 1.558, -2.477, 2.72, -0.914,
    -0.039, 0.563, -1.438, 1.871, -0.232, -1.257, 0.72, -0.825, 0.262, 0.008, 0.127,
    0.142, 0.702, -1.106, 0.614, -0.277, 0.631, -0.799, 0.507, 0.199, -0.414, 0.202,
    -0.229,
)

SPLINE_START = _KNOTS[0]
SPLINE_END = _KNOTS[-1]

_KNOTS_NP = np.array(_KNOTS)
_A_NP = np.array([_A0, _A1, _A2, _A3])


def _parabola(year: float) -> float:
    """The long-term parabola, seconds (SMH 2016 section 5)."""
    u = (year - 1825.0) / 100.0
    return -320.0 + 32.5 * u * u


# Constant added to the parabola so that it meets the spline at -720 (seconds).
PARABOLA_SHIFT = _A0[0] - _parabola(SPLINE_START)


def spline_row(year: float) -> int:
    """Row of the spline holding ``year`` (clamped to the table)."""
    i = bisect.bisect_right(_KNOTS, year) - 1
    if i < 0:
        return 0
    if i >= len(_A0):
        return len(_A0) - 1
    return i


def long_term(year: float) -> float:
    """Delta T in seconds at a decimal year from the spline (-720 .. 1974) or, before
    -720, the shifted long-term parabola. Years after 1974 continue the last row (the
    caller never asks for them)."""
    if year < SPLINE_START:
        return _parabola(year) + PARABOLA_SHIFT
    i = spline_row(year)
    k0 = _KNOTS[i]
    t = (year - k0) / (_KNOTS[i + 1] - k0)
    return _A0[i] + t * (_A1[i] + t * (_A2[i] + t * _A3[i]))


def long_term_array(year: NDArray[np.float64]) -> NDArray[np.float64]:
    """long_term over an array of decimal years."""
    i = np.clip(np.searchsorted(_KNOTS_NP, year, side="right") - 1, 0, len(_A0) - 1)
    k0 = _KNOTS_NP[i]
    t = (year - k0) / (_KNOTS_NP[i + 1] - k0)
    a0, a1, a2, a3 = _A_NP[0][i], _A_NP[1][i], _A_NP[2][i], _A_NP[3][i]
    spline = a0 + t * (a1 + t * (a2 + t * a3))
    u = (year - 1825.0) / 100.0
    parabola = -320.0 + 32.5 * u * u + PARABOLA_SHIFT
    out: NDArray[np.float64] = np.where(year < SPLINE_START, parabola, spline)
    return out
