"""Ground paths of solar eclipses: the central line with its duration and width, the
northern and southern limits of the umbra (antumbra) and of the penumbra, the curves of
the eclipse at sunrise and sunset, as arrays of latitude and longitude and as GeoJSON.

Computed natively from the searches' geometry (``orrim.eclipses``: apparent places, the
WGS-84 ellipsoid turning at UT1, the lunar radii of the eclipse's convention), sampled at
a fixed step of TT. The central line is where the shadow axis meets the ellipsoid; a limit
at an instant is the point that the cone's edge just reaches then (the observer, turning
with the Earth, touches the edge where the shadow moves tangentially past it: Meeus,
Elements of Solar Eclipses 1951-2200, 1989; Explanatory Supplement to the Astronomical
Almanac, 3rd ed., 2013, sect. 11.4). The width is the chord between the northern and
southern umbral limit points of the same instant. The shadow moves eastwards across the
fundamental plane, so the northern limit is the one left of its motion. The curves of
the eclipse at sunrise and sunset are where the penumbra's edge crosses the Earth's limb
seen from the Sun (the Sun's centre on the geometric horizon): first or last contact at
sunrise on the western limb, at sunset on the eastern.
"""

from __future__ import annotations

from .eclipses import EclipsePath, solar_eclipse_path

__all__ = ["EclipsePath", "solar_eclipse_path"]
