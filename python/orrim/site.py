"""A place on the Earth: geodetic latitude, longitude and height on the WGS-84 ellipsoid."""

from __future__ import annotations

import math
from dataclasses import dataclass

# Heights a site may take, metres above the ellipsoid: from below the deepest ocean floor
# to the edge of the atmosphere and well beyond it (a balloon, an aircraft, a mountain
# observatory all fit).
MIN_HEIGHT_M = -12000.0
MAX_HEIGHT_M = 1.0e6


def _number(name: str, value: object) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        try:
            v = float(value)  # type: ignore[arg-type]
        except (TypeError, ValueError):
            raise ValueError(f"{name} must be a number, not {value!r}") from None
    else:
        v = float(value)
    if not math.isfinite(v):
        raise ValueError(f"{name} must be finite, not {v}")
    return v


@dataclass(frozen=True, slots=True)
class Site:
    """An observer's site: geodetic latitude ``lat`` (degrees, north positive, within
    [-90, 90]), east longitude ``lon`` (degrees, any finite value; west negative) and
    ``height_m`` above the WGS-84 ellipsoid (metres, within [-12000, 1e6]).

    >>> orrim.Site(51.4779, -0.0015, height_m=45.0)
    Site(lat=51.4779, lon=-0.0015, height_m=45.0)

    Raises ValueError naming the argument for a value outside those ranges or not finite."""

    lat: float
    lon: float
    height_m: float = 0.0

    def __post_init__(self) -> None:
        lat = _number("lat", self.lat)
        lon = _number("lon", self.lon)
        height = _number("height_m", self.height_m)
        if not -90.0 <= lat <= 90.0:
            raise ValueError(f"lat must be within [-90, 90] degrees, not {lat}")
        if not MIN_HEIGHT_M <= height <= MAX_HEIGHT_M:
            raise ValueError(f"height_m must be within [{MIN_HEIGHT_M:.0f}, {MAX_HEIGHT_M:.0f}] "
                             f"metres, not {height}")
        object.__setattr__(self, "lat", lat)
        object.__setattr__(self, "lon", lon)
        object.__setattr__(self, "height_m", height)
