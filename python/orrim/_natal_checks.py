"""Argument checks of the timing and harmonic modules: a natal chart and one instant,
TypeError naming the argument otherwise."""

from __future__ import annotations

from typing import Any

from .chart import Chart
from .time import Time


def require_chart(value: Any, name: str) -> Chart:
    """``value`` when it is a Chart; TypeError naming ``name`` otherwise."""
    if not isinstance(value, Chart):
        raise TypeError(f"{name} must be a Chart, not {type(value).__name__}")
    return value


def require_instant(value: Any, name: str) -> float:
    """The TT Julian date of ``value`` when it is a Time of one instant; TypeError
    naming ``name`` otherwise."""
    if not isinstance(value, Time):
        raise TypeError(f"{name} must be a Time, not {type(value).__name__}")
    jd = value.jd_tt
    if not isinstance(jd, float):
        raise TypeError(f"{name} must be one instant, not an array of {len(jd)}")
    return jd
