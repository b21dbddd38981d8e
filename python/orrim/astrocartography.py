"""Astrocartography: where on the Earth each planet stood on the Ascendant,
Descendant, Midheaven and Imum Coeli at the instant of a chart (J. Lewis's
A*C*G lines).

Lines are in mundo, from each body's apparent right ascension and declination of date
(from its ecliptic longitude and latitude and the true obliquity) and the Greenwich
apparent sidereal angle of the instant (the chart's ARMC less its east longitude):

* MC line: the meridian of east longitude RA - GAST; IC line: its antimeridian;
* ASC (DSC) line: at each latitude phi, the longitude where the hour angle is -H0
  (+H0), cos H0 = -tan(phi) tan(dec): the body on the geometric horizon (no
  refraction), rising (setting); no point where the body is circumpolar or never rises.

Longitudes are east positive in (-180, 180]. The lines come as arrays of latitude and
longitude (NumPy, one evaluation over the whole latitude grid) and as a GeoJSON
FeatureCollection of LineStrings, a line broken where it crosses the antimeridian.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Any

import numpy as np
from numpy.typing import NDArray

from .chart import Chart, as_chart

__all__ = ["Line", "lines", "to_geojson"]

KINDS = ("ASC", "DSC", "MC", "IC")


@dataclass(frozen=True, slots=True)
class Line:
    """One planet's line: ``kind`` ASC, DSC, MC or IC; ``lat`` and ``lon`` arrays."""

    planet: str
    kind: str
    lat: NDArray[np.float64]
    lon: NDArray[np.float64]


def _wrap180(x: NDArray[np.float64] | float) -> Any:
    return (np.asarray(x) + 180.0) % 360.0 - 180.0


def lines(chart: Chart, planets: list[str] | None = None, step: float = 1.0,
          lat_range: tuple[float, float] = (-66.0, 66.0)) -> list[Line]:
    """The four lines of each planet (the ten bodies by default) on a latitude grid of
    ``step`` degrees over ``lat_range``."""
    chart = as_chart(chart, "chart")
    if not (math.isfinite(step) and 1e-3 <= step <= 180.0):
        raise ValueError(f"step must be within [0.001, 180] degrees, not {step!r}")
    step = float(step)
    lo, hi = lat_range
    if not (-90.0 <= lo < hi <= 90.0):
        raise ValueError(f"lat_range must be two latitudes within [-90, 90], smaller first, "
                         f"not {lat_range!r}")
    names = planets or ["Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn",
                        "Uranus", "Neptune", "Pluto"]
    unknown = [n for n in names if n not in chart.points]
    if unknown:
        raise ValueError(f"unknown planet {unknown[0]!r}; accepted: {', '.join(chart.points)}")
    n_steps = int(round((hi - lo) / step))
    lat = lo + step * np.arange(n_steps + 1)
    lat = lat[lat <= hi + 1e-9]
    # The chart's longitude reduced exactly (fmod) before it meets the sidereal angle.
    gast = chart.armc - math.fmod(chart.lon, 360.0)
    e = math.radians(chart.obliquity)
    out: list[Line] = []
    for name in names:
        p = chart.points[name]
        lam, beta = math.radians(p.lon), math.radians(p.lat)
        ra = math.degrees(math.atan2(math.sin(lam) * math.cos(e) - math.tan(beta) * math.sin(e),
                                     math.cos(lam)))
        dec = math.asin(math.sin(beta) * math.cos(e) + math.cos(beta) * math.sin(e) * math.sin(lam))
        mc = float(_wrap180(ra - gast))
        out.append(Line(name, "MC", lat.copy(), np.full(lat.shape, mc)))
        out.append(Line(name, "IC", lat.copy(), np.full(lat.shape, float(_wrap180(mc + 180.0)))))
        cos_h0 = -np.tan(np.radians(lat)) * math.tan(dec)
        ok = np.abs(cos_h0) <= 1.0
        h0 = np.degrees(np.arccos(np.clip(cos_h0[ok], -1.0, 1.0)))
        out.append(Line(name, "ASC", lat[ok], _wrap180(mc - h0)))
        out.append(Line(name, "DSC", lat[ok], _wrap180(mc + h0)))
    return out


def to_geojson(found: list[Line]) -> dict[str, Any]:
    """The lines as a GeoJSON FeatureCollection (RFC 7946): one MultiLineString per
    line, split where consecutive points jump across the antimeridian; properties
    "planet" and "line"."""
    features = []
    for line in found:
        parts: list[list[list[float]]] = []
        current: list[list[float]] = []
        prev = None
        for la, lo in zip(line.lat.tolist(), line.lon.tolist(), strict=True):
            if prev is not None and abs(lo - prev) > 180.0:
                parts.append(current)
                current = []
            current.append([lo, la])
            prev = lo
        if current:
            parts.append(current)
        features.append({"type": "Feature",
                         "properties": {"planet": line.planet, "line": line.kind},
                         "geometry": {"type": "MultiLineString", "coordinates": parts}})
    return {"type": "FeatureCollection", "features": features}
