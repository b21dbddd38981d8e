"""Ground paths of solar eclipses: the central line with its duration and width, the
northern and southern limits of the umbra (antumbra) and of the penumbra, as arrays of
latitude and longitude and as GeoJSON.

Computed natively from the searches' geometry (``orrim.eclipses``: apparent places, the
WGS-84 ellipsoid turning at UT1, the lunar radii of the eclipse's convention), sampled at
a fixed step of TT. The central line is where the shadow axis meets the ellipsoid; a limit
at an instant is the point that the cone's edge just reaches then (the observer, turning
with the Earth, touches the edge where the shadow moves tangentially past it: Meeus,
Elements of Solar Eclipses 1951-2200, 1989; Explanatory Supplement to the Astronomical
Almanac, 3rd ed., 2013, sect. 11.4). The width is the chord between the northern and
southern umbral limit points of the same instant. The shadow moves eastwards across the
fundamental plane, so the northern limit is the one left of its motion. The curves of the eclipse at sunrise and sunset are not
given.
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

import numpy as np
import numpy.typing as npt

from .eclipses import SolarEclipse, _engine

if TYPE_CHECKING:
    from .sky import Sky

__all__ = ["EclipsePath", "solar_eclipse_path"]

FloatArray = npt.NDArray[np.float64]


@dataclass(frozen=True, slots=True)
class EclipsePath:
    """The path of one solar eclipse. Each curve is an array of rows (TT Julian date,
    geodetic latitude, longitude east positive; degrees) in time order; central_duration_s
    and width_km belong to the rows of central (NaN where not defined). A non-central
    eclipse has an empty central line; a partial one no umbral limits."""

    eclipse: SolarEclipse
    step_minutes: float
    central: FloatArray
    central_duration_s: FloatArray
    width_km: FloatArray
    umbral_north: FloatArray
    umbral_south: FloatArray
    penumbral_north: FloatArray
    penumbral_south: FloatArray

    def geojson(self) -> dict[str, Any]:
        """The path as a GeoJSON FeatureCollection (RFC 7946: longitude, latitude): one
        LineString per curve, its "name" the curve's, the central line's properties with
        the durations and widths along it. Curves that cross the antimeridian are split
        into a MultiLineString."""
        features = []
        curves = (("central line", self.central), ("umbral north limit", self.umbral_north),
                  ("umbral south limit", self.umbral_south),
                  ("penumbral north limit", self.penumbral_north),
                  ("penumbral south limit", self.penumbral_south))
        for name, rows in curves:
            if len(rows) < 2:
                continue
            properties: dict[str, Any] = {"name": name, "kind": self.eclipse.kind,
                                          "greatest_tt": float(self.eclipse.greatest.jd_tt)}
            if name == "central line":
                properties["central_duration_s"] = [
                    None if np.isnan(v) else round(float(v), 2) for v in self.central_duration_s]
                properties["width_km"] = [
                    None if np.isnan(v) else round(float(v), 2) for v in self.width_km]
            features.append({"type": "Feature", "properties": properties,
                             "geometry": _line(rows)})
        return {"type": "FeatureCollection", "features": features}


def _line(rows: FloatArray) -> dict[str, Any]:
    """A LineString of (lon, lat) pairs, split where a step crosses the antimeridian."""
    parts: list[list[list[float]]] = [[]]
    prev = None
    for _, lat, lon in rows:
        if prev is not None and abs(lon - prev) > 180.0:
            parts.append([])
        parts[-1].append([round(float(lon), 5), round(float(lat), 5)])
        prev = lon
    parts = [p for p in parts if len(p) >= 2]
    if len(parts) == 1:
        return {"type": "LineString", "coordinates": parts[0]}
    return {"type": "MultiLineString", "coordinates": parts}


def solar_eclipse_path(sky: Sky, e: SolarEclipse, step_minutes: float = 2.0) -> EclipsePath:
    """The ground path of the solar eclipse e sampled every step_minutes of TT (within
    [0.1, 60]; ValueError "path step must be within [0.1, 60] minutes" otherwise)."""
    sky._check_span(float(e.greatest.jd_tdb))
    step = float(step_minutes)
    central, duration, width, un, us, pn, ps = _engine(sky, e.lunar_radius).path(
        float(e.greatest.jd_tt), step)
    return EclipsePath(
        eclipse=e, step_minutes=step, central=np.asarray(central),
        central_duration_s=np.asarray(duration), width_km=np.asarray(width),
        umbral_north=np.asarray(un), umbral_south=np.asarray(us),
        penumbral_north=np.asarray(pn), penumbral_south=np.asarray(ps))
