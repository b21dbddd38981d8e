"""Argument checks shared by the feature modules: numbers (Python's or NumPy's scalars),
team sizes, site heights and the instants of a call, each refused with the argument's
name, its value and what is accepted."""

from __future__ import annotations

import math
import numbers
import operator
import os
from typing import Any

import numpy as np

from .time import Time

# Heights a site may take, metres above the WGS-84 ellipsoid: from below the deepest
# ocean floor (Challenger Deep, about -10.9 km) to the Moon's mean distance (384,400 km).
MIN_HEIGHT_M = -12000.0
MAX_HEIGHT_M = 384400.0e3


def thread_limit() -> int:
    """The largest ``threads`` an array call takes: four per online processor."""
    try:
        processors = int(os.sysconf("SC_NPROCESSORS_ONLN"))
    except (AttributeError, ValueError, OSError):   # pragma: no cover - not Linux
        processors = os.cpu_count() or 1
    return 4 * max(processors, 1)


def check_threads(threads: object) -> int:
    """``threads`` as an int, or TypeError for a value that is not an integer and
    ValueError outside [0, thread_limit()] (0 takes OpenMP's default)."""
    if isinstance(threads, bool):
        raise TypeError(f"threads must be an integer, not {threads!r}")
    try:
        n = operator.index(threads)   # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"threads must be an integer, not {threads!r}") from None
    if n == 0:   # the default, in range whatever the processors (their count is a system call)
        return 0
    limit = thread_limit()
    if not 0 <= n <= limit:
        raise ValueError(f"threads must be within [0, {limit}] (0: OpenMP's default, at most "
                         f"four per processor), not {n}")
    return n


def is_real(value: object) -> bool:
    """True for a real number of Python or NumPy (not a bool, not an array)."""
    return (isinstance(value, (numbers.Real, np.integer, np.floating))
            and not isinstance(value, (bool, np.bool_)))


def real(value: object, name: str) -> float:
    """A Python or NumPy real number as a finite float; ValueError naming ``name``
    otherwise."""
    if not is_real(value):
        raise ValueError(f"{name} must be a number, not {value!r}")
    v = float(value)   # type: ignore[arg-type]
    if not math.isfinite(v):
        raise ValueError(f"{name} must be finite, not {v}")
    return v


def check_height(height_m: float) -> float:
    """A finite height of a site in metres, or ValueError outside [-12 km, the Moon's
    distance] (callers check the type and finiteness with their own messages first)."""
    h = float(height_m)
    if not MIN_HEIGHT_M <= h <= MAX_HEIGHT_M:
        raise ValueError(f"height_m must be within [{MIN_HEIGHT_M:g}, {MAX_HEIGHT_M:g}] m (the "
                         f"ocean floor to the Moon's distance), not {h:g}")
    return h


def reduce_longitude(lon: float) -> float:
    """An east longitude reduced exactly into (-360, 360) (math.fmod is exact and the
    identity below a full turn), so that it can be added to a sidereal angle."""
    return math.fmod(lon, 360.0)


def as_time(value: object, name: str) -> Time:
    """``value`` if it is an orrim.time.Time (or an object standing for one, with
    ``jd_tt`` and ``jd_tdb``), else TypeError naming ``name``."""
    if isinstance(value, Time):
        return value
    if hasattr(value, "jd_tt") and hasattr(value, "jd_tdb") and not isinstance(value, type):
        return value   # type: ignore[return-value]
    raise TypeError(f"{name} must be an orrim.time.Time (such as Time.utc(2024, 3, 20)), not "
                    f"{_describe(value)}")


def as_jd(value: object, name: str) -> float:
    """A Julian date given as a number; TypeError naming ``name`` for a Time (whose
    ``jd_tt`` or ``jd_tdb`` is the number wanted) or another object."""
    if isinstance(value, Time):
        raise TypeError(f"{name} must be a Julian date (a number), not a Time: pass its "
                        f".jd_tt or .jd_tdb")
    if not is_real(value):
        raise TypeError(f"{name} must be a Julian date (a number), not {_describe(value)}")
    return real(value, name)


def require(value: object, kind: type, name: str) -> None:
    """TypeError unless value is a ``kind`` (a chart, an eclipse, a Time), naming the
    argument and what it got."""
    if not isinstance(value, kind):
        raise TypeError(f"{name} must be {_article(kind.__name__)} {kind.__name__}, not "
                        f"{_describe(value)}")


def _article(word: str) -> str:
    return "an" if word[:1].lower() in "aeiou" else "a"


def _describe(value: Any) -> str:
    text = repr(value)
    if len(text) > 60:
        text = text[:57] + "..."
    return f"{type(value).__name__} {text}"
