"""Solar and lunar eclipses as the catalogues give them.

Every search runs natively (``_EclipseEngine``) over the Sky's barycentric Sun, Moon and
Earth evaluators; Python only converts the rows into the dataclasses below.

Conventions shared by every function here:

* Positions are apparent geocentric places (light time, relativistic annual
  aberration) from the Sky's kernel; light deflection, diurnal aberration and
  atmospheric refraction are ignored. Altitudes are geometric altitudes of the Sun's
  centre.
* The Earth is the WGS-84 ellipsoid (a = 6378.137 km, f = 1/298.257223563); its pole
  and equinox are those of date (IAU 2006 precession, IAU 2000A nutation) and it turns
  with the Greenwich apparent sidereal time at UT1 = TT - Delta T, with the package's
  Delta T (``orrim.time.delta_t_table``). Polar motion is ignored.
* Sun radius 696 000 km; Moon radius k = 0.2725076 equatorial Earth radii
  (1738.09 km) for every contact, penumbral and umbral alike.
"""

from __future__ import annotations

import math
import threading
import weakref
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Literal

import numpy as np

from ._checks import as_time, check_height, reduce_longitude
from .time import Time, delta_t_table

if TYPE_CHECKING:
    from .ephemeris import Ephemeris

__all__ = [
    "LocalSolarEclipse",
    "LunarEclipse",
    "SolarEclipse",
    "lunar_eclipses",
    "solar_eclipse_at",
    "solar_eclipses",
]

SolarKind = Literal["partial", "annular", "total", "hybrid"]
LocalKind = Literal["none", "partial", "annular", "total"]
LunarKind = Literal["penumbral", "partial", "total"]

_SOLAR_KINDS: tuple[SolarKind, ...] = ("partial", "annular", "total", "hybrid")
_LOCAL_KINDS: tuple[LocalKind, ...] = ("none", "partial", "annular", "total")
_LUNAR_KINDS: tuple[LunarKind, ...] = ("penumbral", "partial", "total")


@dataclass(frozen=True, slots=True)
class SolarEclipse:
    """One solar eclipse of the Earth (its penumbra touches the ellipsoid).

    kind: "total", "annular" or "hybrid" when the umbra (antumbra) reaches the surface,
    decided along the central line: "hybrid" when the umbral cone's vertex crosses the
    surface along the path (total in part, annular in part); a non-central eclipse
    (the axis misses the Earth, ``central`` False) is total or annular when its umbra or
    antumbra still touches the surface at greatest eclipse, else "partial".
    greatest: greatest eclipse, the instant the shadow axis passes closest to the
    Earth's centre. lat, lon: geodetic place of greatest eclipse (degrees, east
    positive): where the axis meets the ellipsoid, or for a non-central eclipse the
    surface point nearest the axis. magnitude (Besselian elements, L1 and L2 the
    penumbral and umbral radii in the plane of that place, L2 < 0 inside the umbra):
    central eclipses (L1 - L2) / (L1 + L2), the ratio of the Moon's and Sun's apparent
    diameters there; others (L1 - d) / (L1 + L2), the fraction of the Sun's diameter
    covered at the place, d its distance from the axis. gamma: distance of the axis from
    the Earth's centre at greatest eclipse in equatorial Earth radii, positive north.
    central_duration_s: duration of totality or annularity at the place of greatest
    eclipse (seconds), None for non-central eclipses. sun_altitude: the Sun's geometric
    altitude there (degrees). Published canons that take a smaller umbral lunar radius
    (k2 = 0.272281) give central magnitudes about 0.0008 smaller and central durations a
    few seconds different; greatest eclipse, its place and gamma do not depend on it.
    """

    kind: SolarKind
    greatest: Time
    lat: float
    lon: float
    magnitude: float
    gamma: float
    central_duration_s: float | None
    central: bool
    sun_altitude: float


@dataclass(frozen=True, slots=True)
class LocalSolarEclipse:
    """A solar eclipse seen from one site.

    kind: "none" (the site stays outside the penumbra: every contact and maximum None,
    magnitude, diameter_ratio and obscuration 0), "partial", "annular" or "total" (the
    phase the site reaches). c1..c4: first to fourth contacts (c2, c3 only where
    central), maximum: least topocentric separation of the Sun's and Moon's centres.
    The contacts are computed whatever the Sun's altitude: a contact with the Sun below
    the horizon is an instant of the geometry, not of an observation; ``sun_altitudes``
    (geometric altitudes of the Sun's centre in degrees at c1, c2, c3, c4 and maximum,
    None where the contact is absent) and ``seen`` (the Sun's centre is above the horizon
    at some moment between c1 and c4, refraction ignored) tell what can be watched.
    magnitude: fraction of the Sun's diameter covered at maximum,
    (s_sun + s_moon - d) / (2 s_sun) with the topocentric semi-diameters s and separation
    d (above 1 in totality), the magnitude of local circumstance tables; diameter_ratio:
    the Moon's apparent diameter over the Sun's at maximum (the magnitude catalogues give
    central eclipses on the central line; 0 without eclipse). obscuration: fraction of
    the Sun's disk area covered at maximum.
    """


    eclipse: SolarEclipse
    lat: float
    lon: float
    height_m: float
    kind: LocalKind
    c1: Time | None
    c2: Time | None
    c3: Time | None
    c4: Time | None
    maximum: Time | None
    magnitude: float
    diameter_ratio: float
    obscuration: float
    sun_altitudes: tuple[float | None, float | None, float | None, float | None, float | None]
    seen: bool

    @property
    def sun_altitude(self) -> float | None:
        """The Sun's geometric altitude at maximum (degrees), None without eclipse."""
        return self.sun_altitudes[4]


@dataclass(frozen=True, slots=True)
class LunarEclipse:
    """One lunar eclipse.

    Shadow radii by Danjon's rule as the module applies it: penumbra
    1.01 pi_moon + pi_sun + s_sun, umbra 1.01 pi_moon + pi_sun - s_sun (pi the equatorial
    horizontal parallaxes with a = 6378.137 km, s the apparent semi-diameters), circular
    cross sections, the shadow centred on the antisolar point of the apparent Sun.
    greatest: least distance of the Moon's centre from the shadow axis. Magnitudes at
    greatest eclipse: (rho + s_moon - d) / (2 s_moon) for the umbra and the penumbra (d the
    Moon's distance from the axis; negative umbral magnitude for a penumbral eclipse).
    gamma: that least distance in equatorial Earth radii, positive north. Contacts:
    p1, p4 penumbral, u1, u4 umbral (partial and total), u2, u3 total phase; None when
    absent.
    """

    kind: LunarKind
    greatest: Time
    umbral_magnitude: float
    penumbral_magnitude: float
    gamma: float
    p1: Time | None
    u1: Time | None
    u2: Time | None
    u3: Time | None
    u4: Time | None
    p4: Time | None


_engines: weakref.WeakKeyDictionary[Ephemeris, Any] = weakref.WeakKeyDictionary()
_engines_lock = threading.Lock()


def _engine(sky: Ephemeris) -> Any:
    """The native eclipse engine of a Sky (its Sun, Moon and Earth evaluators and the
    package's Delta T table), built once per Sky."""
    with _engines_lock:
        engine = _engines.get(sky)
        if engine is None:
            jd_tt, seconds = delta_t_table()
            engine = sky._native._EclipseEngine(
                sky._evaluator(10), sky._evaluator(301), sky._evaluator(399),
                np.asarray(jd_tt, dtype=float).tolist(),
                np.asarray(seconds, dtype=float).tolist())
            _engines[sky] = engine
        return engine


def _time(jd: float) -> Time | None:
    return None if math.isnan(jd) else Time.tt(float(jd))


def _opt(x: float) -> float | None:
    return None if math.isnan(x) else float(x)


# The searches read the ephemeris up to this many days around each syzygy they examine
# (syzygy bracket, light time, contacts): eclipses this close to the ends of the kernel's
# span are outside what can be searched.
_SEARCH_REACH_DAYS = 4.0


def _span(sky: Ephemeris, t0: Time, t1: Time) -> tuple[float, float]:
    """The TT bounds of a search, checked against the kernel's span and kept
    _SEARCH_REACH_DAYS inside it."""
    a = _single(as_time(t0, "t0"), "t0")
    b = _single(as_time(t1, "t1"), "t1")
    if not (math.isfinite(a) and math.isfinite(b)):
        raise ValueError("eclipse search bounds must be finite")
    if b > a:
        sky._check_span(float(t0.jd_tdb))
        sky._check_span(float(t1.jd_tdb))
        lo, hi = sky.span
        a = max(a, lo + _SEARCH_REACH_DAYS)
        b = min(b, hi - _SEARCH_REACH_DAYS)
    return a, b


def _solar_row(row: Any) -> SolarEclipse:
    return SolarEclipse(
        kind=_SOLAR_KINDS[int(row[0])], greatest=Time.tt(float(row[2])), lat=float(row[4]),
        lon=float(row[5]), magnitude=float(row[6]), gamma=float(row[7]),
        central_duration_s=_opt(row[8]), central=bool(row[1]), sun_altitude=float(row[9]))


def solar_eclipses(sky: Ephemeris, t0: Time, t1: Time) -> list[SolarEclipse]:
    """Solar eclipses with greatest eclipse in [t0, t1), in order (empty when t1 <= t0).

    Each one whose penumbra touches the Earth's ellipsoid is listed, partial eclipses seen
    only near the poles included; see SolarEclipse for the quantities and the module
    docstring for the conventions (apparent places, WGS-84, no refraction). t0 and t1
    must lie in the kernel's span (ValueError otherwise); eclipses within 4 days of its
    ends are not searched."""
    a, b = _span(sky, t0, t1)
    if not b > a:
        return []
    rows = _engine(sky).solar_eclipses(a, b)
    return [_solar_row(r) for r in rows]


def _single(t: Time, name: str) -> float:
    jd = np.asarray(t.jd_tt, dtype=np.float64)
    if jd.ndim != 0:
        raise ValueError(f"{name} must be a single instant, not an array of them")
    return float(jd)


def _site(lat: float, lon: float, height_m: float) -> tuple[float, float, float]:
    lat_f, lon_f, h_f = float(lat), float(lon), float(height_m)
    if not (math.isfinite(lat_f) and -90.0 <= lat_f <= 90.0):
        raise ValueError("site latitude must be within [-90, 90] degrees")
    if not math.isfinite(lon_f):
        raise ValueError("site longitude must be finite")
    if not math.isfinite(h_f):
        raise ValueError("site height must be finite")
    check_height(h_f)
    return lat_f, lon_f, h_f


def solar_eclipse_at(sky: Ephemeris, e: SolarEclipse, lat: float, lon: float,
                     height_m: float = 0.0) -> LocalSolarEclipse:
    """Circumstances of the solar eclipse e at a site: geodetic latitude and longitude
    (degrees, east positive) and height above the WGS-84 ellipsoid (metres).

    Topocentric geometry: the site turns with the Earth (apparent sidereal time at UT1);
    apparent places of date; refraction ignored. A site the penumbra never reaches gets
    kind "none". Raises ValueError "site latitude must be within [-90, 90] degrees",
    "site longitude must be finite" or "site height must be finite"."""
    if not isinstance(e, SolarEclipse):
        raise TypeError(f"e must be a SolarEclipse (from solar_eclipses), not "
                        f"{type(e).__name__}")
    lat_f, lon_f, h_f = _site(lat, lon, height_m)
    jd = float(e.greatest.jd_tt)
    sky._check_span(float(e.greatest.jd_tdb))
    eclipsed, kind, contacts, maximum, magnitude, ratio, obscuration, alts, seen = (
        _engine(sky).local_solar(jd, lat_f, reduce_longitude(lon_f), h_f))
    c1, c2, c3, c4 = (_time(c) for c in contacts)
    a1, a2, a3, a4, am = (_opt(x) for x in alts)
    return LocalSolarEclipse(
        eclipse=e, lat=lat_f, lon=lon_f, height_m=h_f, kind=_LOCAL_KINDS[int(kind)],
        c1=c1, c2=c2, c3=c3, c4=c4, maximum=_time(maximum), magnitude=float(magnitude),
        diameter_ratio=float(ratio), obscuration=float(obscuration),
        sun_altitudes=(a1, a2, a3, a4, am),
        seen=bool(seen))


def lunar_eclipses(sky: Ephemeris, t0: Time, t1: Time) -> list[LunarEclipse]:
    """Lunar eclipses with greatest eclipse in [t0, t1), in order (empty when t1 <= t0);
    penumbral eclipses included. See LunarEclipse for the shadow convention. Bounds as
    for solar_eclipses."""
    a, b = _span(sky, t0, t1)
    if not b > a:
        return []
    out: list[LunarEclipse] = []
    for row in _engine(sky).lunar_eclipses(a, b):
        p1, u1, u2, u3, u4, p4 = (_time(c) for c in row[5:11])
        out.append(LunarEclipse(
            kind=_LUNAR_KINDS[int(row[0])], greatest=Time.tt(float(row[1])),
            umbral_magnitude=float(row[2]), penumbral_magnitude=float(row[3]),
            gamma=float(row[4]), p1=p1, u1=u1, u2=u2, u3=u3, u4=u4, p4=p4))
    return out
