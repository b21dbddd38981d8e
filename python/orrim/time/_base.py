"""Types and constants every part of orrim.time shares."""

from __future__ import annotations

from collections.abc import Callable
from typing import Any, Union

import numpy as np
from numpy.typing import NDArray


FloatArray = NDArray[np.float64]
FloatOrArray = Union[float, FloatArray]
DeltaTFunction = Callable[[Any], Any]
DeltaTArgument = Union[float, int, DeltaTFunction, None]

_J2000 = 2451545.0
_DAY = 86400.0
_JD_UNIX_EPOCH = 2440587.5
_JULIAN_YEAR_DAYS = 365.25

# Periodic TDB - TT term: the constants of the native time conversion
# (src/time/leap_seconds.cpp, tt_to_tdb_jd and jd_utc_to_et_seconds_past_j2000).
_TDB_K = 1.657e-3
_TDB_EB = 1.671e-2
_TDB_M0 = 6.239996
_TDB_M1 = 1.99096871e-7

# Curvature of the long-term parabola, seconds per century squared (SMH 2016).
_PARABOLA_CURVATURE = 32.5
# Years over which the spline is blended into the first IERS value.
_BLEND_YEARS = 2.0

MODEL_USER = "user"
MODEL_OBSERVED = "IERS observed"
MODEL_PREDICTED = "IERS predicted"
MODEL_SPLINE = "SMH 2016 spline"
MODEL_PARABOLA = "SMH 2016 parabola"
MODEL_EXTRAPOLATED = "extrapolated parabola"
# Codes of the Delta T sources in array form, in time order.
_MODEL_NAMES: tuple[str, ...] = (
    MODEL_PARABOLA, MODEL_SPLINE, MODEL_OBSERVED, MODEL_PREDICTED, MODEL_EXTRAPOLATED,
    MODEL_USER,
)
_CODE_PARABOLA, _CODE_SPLINE, _CODE_OBSERVED, _CODE_PREDICTED, _CODE_EXTRAPOLATED, \
    _CODE_USER = range(6)

# The instants a Time holds: Julian dates within +-JD_LIMIT days and calendar years within
# +-YEAR_LIMIT (about 2.7 million years either side), where every scale, Delta T and the
# calendar output stay finite and exact in their integers. Beyond them a date is refused.
JD_LIMIT = 1e9
YEAR_LIMIT = 2_700_000
