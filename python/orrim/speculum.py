"""The speculum of a chart for primary directions: each point's right ascension,
declination, hour angle, semi-arcs, hemisphere flags, Placidian fraction and pole
(the conventions are in orrim.directions and docs/astro.md)."""

from __future__ import annotations

import math
from collections.abc import Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING

import numpy as np
from numpy.typing import NDArray

from ._checks import _describe
from ._native import native

if TYPE_CHECKING:
    from .chart import Chart

__all__ = ["SpeculumPoint", "speculum"]

_ANGLES = ("Asc", "MC", "Dsc", "IC")


@dataclass(frozen=True)
class SpeculumPoint:
    """One row of a speculum (degrees): the fields of the module's NativeSpeculumPoint,
    the meridian distance ``md`` (from the upper meridian above the horizon, from the
    lower one below) and the Placidian pole (None without a semi-arc or on the
    meridian's axis)."""

    name: str
    lon: float
    lat: float
    ra: float
    dec: float
    ha: float
    dsa: float
    nsa: float
    upper: bool
    f: float
    is_eastern: bool
    md: float
    pole: float | None
    has_semi_arc: bool

    def native(self) -> object:
        """The module's record of this point."""
        return native.NativeSpeculumPoint(
            name=self.name, lon=self.lon, lat=self.lat, ra=self.ra, dec=self.dec, ha=self.ha,
            dsa=self.dsa, nsa=self.nsa, upper=self.upper, f=self.f, is_eastern=self.is_eastern)


# Columns of a speculum table: the module's nine (ra, dec, ha, dsa, nsa, upper, f,
# is_eastern, pole) and then the meridian distance and whether the point has semi-arcs.
_MD = 9
_HAS = 10


def _speculum_columns(chart: Chart, lon: NDArray[np.float64],
                      lat: NDArray[np.float64]) -> NDArray[np.float64]:
    """The speculum of ecliptic points (degrees) as an (N, 11) table, natively."""
    out: NDArray[np.float64] = native._speculum_table(lon, lat, chart.armc, chart.obliquity,
                                                      chart.lat)
    return out


def _chart_points(chart: Chart) -> dict[str, tuple[float, float]]:
    """(longitude, latitude) of every point a direction may name: the chart's points,
    the angles, the cusps ("Cusp 1".."Cusp 12") and the lots of Fortune and Spirit
    (by day Asc + Moon - Sun and Asc + Sun - Moon, reversed by night; a day birth has
    the Sun above the horizon)."""
    out = {name: (p.lon, p.lat) for name, p in chart.points.items()}
    out["Asc"] = (chart.asc, 0.0)
    out["MC"] = (chart.mc, 0.0)
    out["Dsc"] = ((chart.asc + 180.0) % 360.0, 0.0)
    out["IC"] = ((chart.mc + 180.0) % 360.0, 0.0)
    for k, cusp in enumerate(chart.cusps, start=1):
        out[f"Cusp {k}"] = (cusp, 0.0)
    sun = chart.points["Sun"]
    moon = chart.points["Moon"].lon
    day = bool(native._speculum_table([sun.lon], [sun.lat], chart.armc, chart.obliquity,
                                      chart.lat)[0, 5])
    fortune = chart.asc + moon - sun.lon if day else chart.asc + sun.lon - moon
    spirit = chart.asc + sun.lon - moon if day else chart.asc + moon - sun.lon
    out["Fortune"] = (fortune % 360.0, 0.0)
    out["Spirit"] = (spirit % 360.0, 0.0)
    return out


def _lookup(points: dict[str, tuple[float, float]], names: Sequence[str],
            chart: Chart) -> tuple[NDArray[np.float64], NDArray[np.float64]]:
    try:
        coords = [points[n] for n in names]
    except (KeyError, TypeError):
        bad = next(n for n in names if not isinstance(n, str) or n not in points)
        known = [*chart.points, *_ANGLES, "Cusp 1..Cusp 12", "Fortune", "Spirit"]
        raise ValueError(f"unknown chart point {bad!r}; choose one of "
                         f"{', '.join(known)}") from None
    arr = np.array(coords, dtype=np.float64).reshape(len(coords), 2)
    return arr[:, 0], arr[:, 1]


def _named_longitude(chart: Chart, name: str) -> tuple[float, float]:
    """(longitude, latitude) of a chart point, angle, cusp or lot."""
    lon, lat = _lookup(_chart_points(chart), [name], chart)
    return float(lon[0]), float(lat[0])


def _speculum_rows(chart: Chart, names: Sequence[str], lon: NDArray[np.float64],
                   lat: NDArray[np.float64]) -> list[SpeculumPoint]:
    cols = _speculum_columns(chart, lon, lat)
    return [SpeculumPoint(name, float(lon[i]), float(lat[i]), float(c[0]), float(c[1]),
                          float(c[2]), float(c[3]), float(c[4]),
                          bool(c[5]), float(c[6]), bool(c[7]), float(c[_MD]),
                          None if math.isnan(c[8]) else float(c[8]), bool(c[_HAS]))
            for i, (name, c) in enumerate(zip(names, cols))]


def speculum(chart: Chart, points: Sequence[str] | None = None) -> list[SpeculumPoint]:
    """The speculum of ``chart``: a row for each of ``points`` (default: the chart's
    bodies and lunar points, then Asc, MC, Dsc, IC and the twelve cusps), in that
    order. Conventions in the module docstring."""
    if not all(hasattr(chart, a) for a in ("points", "armc", "obliquity", "cusps", "time")):
        raise TypeError(f"chart must be a Chart, not {_describe(chart)}")
    names = list(points) if points is not None else [
        *chart.points, *_ANGLES, *(f"Cusp {k}" for k in range(1, 13))]
    if not names:
        return []
    lon, lat = _lookup(_chart_points(chart), names, chart)
    return _speculum_rows(chart, names, lon, lat)
