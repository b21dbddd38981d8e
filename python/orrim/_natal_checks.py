"""Argument checks of the timing and harmonic modules: a natal chart and one instant,
TypeError naming the argument otherwise (in the words of orrim._checks.require)."""

from __future__ import annotations

from typing import Any

from ._checks import require
from .chart import Chart
from .time import Time


def require_chart(value: Any, name: str) -> Chart:
    """``value`` when it is a Chart; TypeError naming ``name`` otherwise."""
    require(value, Chart, name)
    chart: Chart = value
    return chart


def require_instant(value: Any, name: str) -> float:
    """The TT Julian date of ``value`` when it is a Time of one instant; TypeError
    naming ``name`` otherwise."""
    require(value, Time, name)
    jd = value.jd_tt
    if not isinstance(jd, float):
        raise TypeError(f"{name} must be one instant, not an array of {len(jd)}")
    return jd
