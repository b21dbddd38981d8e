"""Besselian elements of solar eclipses, as NASA's eclipse pages publish them.

The elements come from the geometry the eclipse searches use (``orrim.eclipses``: apparent
places, the true equator and equinox of date, the lunar radii of the eclipse's
convention): the exact quantities hourly from t0 - 3 h to t0 + 3 h, t0 the whole TT hour
nearest greatest eclipse, fitted by least squares with cubics for x and y, quadratics for
d, l1 and l2 and a line for mu (Explanatory Supplement to the Astronomical Almanac, 3rd
ed., 2013, sect. 11.2; F. Espenak and J. Meeus, Five Millennium Canon of Solar Eclipses,
NASA TP-2006-214141, sect. 1.3).

Quantities: x, y, the shadow axis on the fundamental plane (through the Earth's centre,
perpendicular to the axis) in equatorial Earth radii, x towards the east and y north;
d, the declination of the axis's direction (Moon to Sun), and mu, its ephemeris hour
angle (Greenwich apparent sidereal time taken at UT = TT, less the right ascension), in
degrees; l1, l2, the radii of the penumbral and umbral cones on the plane (Earth radii,
l2 < 0 where the umbra reaches it); tan f1, tan f2, the tangents of the cones' half
angles. An observer at east longitude lambda uses the hour angle mu + lambda -
1.002738 * 15 * Delta T / 3600 degrees.

Differences from NASA's printed elements: the Sun's radius here is 696 000 km (NASA's
pages take 959.63" at 1 AU, 695 990 km), which makes tan f1 and tan f2 larger by about
1e-7 and l1 and l2 by up to 5e-6; and NASA's element pages take k1 = 0.272488 for the
penumbra where the canon's contacts (and ``lunar_radius="nasa"``) take 0.2725076, which
makes l1 larger by 2e-5.
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import TYPE_CHECKING

from .eclipses import LunarRadius, SolarEclipse, _engine, _lunar_radius, _solar_arg
from .time import Time

if TYPE_CHECKING:
    from .ephemeris import Ephemeris

__all__ = ["BesselianElements", "besselian_elements"]

Polynomial = tuple[float, float, float, float]


def _poly(c: Polynomial, t: float) -> float:
    return ((c[3] * t + c[2]) * t + c[1]) * t + c[0]


@dataclass(frozen=True, slots=True)
class BesselianElements:
    """Besselian elements of one solar eclipse: each element a polynomial
    a0 + a1 t + a2 t^2 + a3 t^3 in t = hours of TT from t0 (see the module docstring for
    the quantities and units). delta_t: TT - UT1 at t0 (seconds)."""

    t0: Time
    delta_t: float
    x: Polynomial
    y: Polynomial
    d: Polynomial
    mu: Polynomial
    l1: Polynomial
    l2: Polynomial
    tan_f1: float
    tan_f2: float
    lunar_radius: LunarRadius

    def at(self, t: Time) -> dict[str, float]:
        """The elements evaluated at a time: x, y, d, mu (reduced to [0, 360)), l1, l2."""
        h = (float(t.jd_tt) - float(self.t0.jd_tt)) * 24.0
        return {"x": _poly(self.x, h), "y": _poly(self.y, h), "d": _poly(self.d, h),
                "mu": _poly(self.mu, h) % 360.0, "l1": _poly(self.l1, h),
                "l2": _poly(self.l2, h)}


def besselian_elements(sky: Ephemeris, e: SolarEclipse,
                       lunar_radius: LunarRadius | None = None) -> BesselianElements:
    """The Besselian elements of the solar eclipse e, with the lunar radii of its own
    convention unless lunar_radius ("nasa" or "iau") says otherwise. Raises ValueError
    "lunar_radius must be 'nasa' or 'iau', got ..." and the kernel-span error of the
    searches, TypeError for an e that is not a SolarEclipse."""
    e = _solar_arg(e)
    convention = _lunar_radius(e.lunar_radius if lunar_radius is None else lunar_radius)
    sky._check_span(float(e.greatest.jd_tdb))
    t0, delta_t, x, y, d, mu, l1, l2, tan_f1, tan_f2 = (
        _engine(sky, convention).besselian_elements(float(e.greatest.jd_tt)))
    return BesselianElements(
        t0=Time.tt(float(t0)), delta_t=float(delta_t), x=x, y=y, d=d, mu=mu, l1=l1, l2=l2,
        tan_f1=float(tan_f1), tan_f2=float(tan_f2), lunar_radius=convention)
