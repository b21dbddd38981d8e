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
* Sun radius 696 000 km. The Moon's radius follows NASA's eclipse canon by default
  (``lunar_radius="nasa"``; F. Espenak and J. Meeus, Five Millennium Canon of Solar
  Eclipses, NASA TP-2006-214141): k = 0.2725076 equatorial Earth radii for the exterior
  quantities (the penumbra, first and fourth contacts, magnitudes of partial phases) and
  k = 0.272281, the mean of the limb's valleys, for the interior ones (the umbra or
  antumbra, second and third contacts, the kind, central magnitudes and durations).
  ``lunar_radius="iau"`` takes the IAU's single k = 0.2725076 for every quantity. Lunar
  eclipses do not depend on the choice.
* What a site sees: the Sun is up while its lower limb is above the horizon with
  refraction (Bennett's formula at 1013.25 mbar and 0 degrees C), the Moon while its centre
  is.
* Saros series and members in van den Bergh's numbering, as NASA's canons give them.
"""

from __future__ import annotations

import math
import threading
import weakref
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Literal

import numpy as np
import numpy.typing as npt

from ._checks import as_time, check_height, reduce_longitude, require
from .time import Time, delta_t_table

if TYPE_CHECKING:
    from .ephemeris import Ephemeris

__all__ = [
    "LocalLunarEclipse",
    "LocalSolarEclipse",
    "LunarEclipse",
    "EclipsePath",
    "LunarRadius",
    "SolarEclipse",
    "lunar_eclipse_at",
    "lunar_eclipses",
    "solar_eclipse_at",
    "solar_eclipse_path",
    "solar_eclipses",
]

SolarKind = Literal["partial", "annular", "total", "hybrid"]
LocalKind = Literal["none", "partial", "annular", "total"]
LunarKind = Literal["penumbral", "partial", "total"]
LunarRadius = Literal["nasa", "iau"]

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
    altitude there (degrees). saros, saros_member: the Saros series and the eclipse's
    number in it. lunar_radius: the convention of the lunar radii (see the module
    docstring): "nasa" (k2 = 0.272281 for the interior quantities) gives NASA's central
    magnitudes and durations, "iau" (one k = 0.2725076) central magnitudes about 0.0008
    larger and durations a few seconds different; greatest eclipse, its place and gamma do
    not depend on it.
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
    saros: int = 0
    saros_member: int = 0
    lunar_radius: LunarRadius = "nasa"

    def path_geojson(self, sky: Ephemeris, step_minutes: float = 2.0) -> dict[str, Any]:
        """The eclipse's ground path as GeoJSON (see orrim.eclipse_paths), from the kernel
        of sky."""
        return solar_eclipse_path(sky, self, step_minutes).geojson()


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
    None where the contact is absent) and ``seen`` (the Sun is up, its lower limb above the
    refracted horizon, at some moment between c1 and c4) tell what can be watched.
    magnitude: fraction of the Sun's diameter covered at maximum,
    (s_sun + s_moon - d) / (2 s_sun) with the topocentric semi-diameters s and separation
    d (above 1 in totality), the magnitude of local circumstance tables; diameter_ratio:
    the Moon's apparent diameter over the Sun's at maximum (the magnitude catalogues give
    central eclipses on the central line; 0 without eclipse). obscuration: fraction of
    the Sun's disk area covered at maximum. In a total or annular phase these take the
    interior lunar radius, otherwise the exterior one.

    What is seen, with the Sun up while its lower limb is above the refracted horizon:
    seen_at, for c1, c2, c3, c4 and the maximum, whether the Sun is up then (False for an
    absent contact); sunrise and sunset, the first ones strictly between c1 and c4 (None
    when the Sun neither rises nor sets during the eclipse); visible_start and visible_end,
    the first and last moments of the eclipse with the Sun up; visible_maximum, the
    maximum when it is seen, else the sunrise or sunset nearest it in phase, with its
    visible_magnitude and visible_obscuration (None and 0 when nothing is seen).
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
    seen_at: tuple[bool, bool, bool, bool, bool] = (False, False, False, False, False)
    sunrise: Time | None = None
    sunset: Time | None = None
    visible_start: Time | None = None
    visible_end: Time | None = None
    visible_maximum: Time | None = None
    visible_magnitude: float = 0.0
    visible_obscuration: float = 0.0

    @property
    def sun_altitude(self) -> float | None:
        """The Sun's geometric altitude at maximum (degrees), None without eclipse."""
        return self.sun_altitudes[4]

    @property
    def maximum_seen(self) -> bool:
        """Whether the Sun is up at the (geometric) maximum."""
        return self.seen_at[4]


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
    saros: int = 0
    saros_member: int = 0


@dataclass(frozen=True, slots=True)
class LocalLunarEclipse:
    """A lunar eclipse seen from one site: moon_altitudes, the topocentric geometric
    altitude of the Moon's centre (degrees, parallax included, no refraction) at p1, u1,
    u2, u3, u4, p4 and greatest eclipse (None where the contact is absent), and seen_at,
    whether the Moon's centre is above the refracted horizon then (False where absent).
    seen: the Moon is up at some contact or at greatest eclipse."""

    eclipse: LunarEclipse
    lat: float
    lon: float
    height_m: float
    moon_altitudes: tuple[float | None, ...]
    seen_at: tuple[bool, ...]

    @property
    def seen(self) -> bool:
        """Whether the Moon is up at some contact or at greatest eclipse."""
        return any(self.seen_at)


_engines: weakref.WeakKeyDictionary[Ephemeris, dict[str, Any]] = weakref.WeakKeyDictionary()
_engines_lock = threading.Lock()


def _solar_arg(e: object) -> SolarEclipse:
    require(e, SolarEclipse, "e")
    assert isinstance(e, SolarEclipse)
    return e


def _lunar_arg(e: object) -> LunarEclipse:
    require(e, LunarEclipse, "e")
    assert isinstance(e, LunarEclipse)
    return e


def _lunar_radius(lunar_radius: str) -> LunarRadius:
    if lunar_radius == "nasa":
        return "nasa"
    if lunar_radius == "iau":
        return "iau"
    raise ValueError(f"lunar_radius must be 'nasa' or 'iau', got {lunar_radius!r}")


def _engine(sky: Ephemeris, lunar_radius: str = "iau") -> Any:
    """The native eclipse engine of a Sky (its Sun, Moon and Earth evaluators and the
    package's Delta T table) for one convention of the lunar radii, built once per Sky."""
    with _engines_lock:
        per_sky = _engines.get(sky)
        if per_sky is None:
            per_sky = {}
            _engines[sky] = per_sky
        engine = per_sky.get(lunar_radius)
        if engine is None:
            jd_tt, seconds = delta_t_table()
            engine = sky._native._EclipseEngine(
                sky._evaluator(10), sky._evaluator(301), sky._evaluator(399),
                np.asarray(jd_tt, dtype=float).tolist(),
                np.asarray(seconds, dtype=float).tolist(), lunar_radius)
            per_sky[lunar_radius] = engine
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


def _solar_row(row: Any, lunar_radius: LunarRadius) -> SolarEclipse:
    return SolarEclipse(
        kind=_SOLAR_KINDS[int(row[0])], greatest=Time.tt(float(row[2])), lat=float(row[4]),
        lon=float(row[5]), magnitude=float(row[6]), gamma=float(row[7]),
        central_duration_s=_opt(row[8]), central=bool(row[1]), sun_altitude=float(row[9]),
        saros=int(row[10]), saros_member=int(row[11]), lunar_radius=lunar_radius)


def solar_eclipses(sky: Ephemeris, t0: Time, t1: Time,
                   lunar_radius: LunarRadius = "nasa") -> list[SolarEclipse]:
    """Solar eclipses with greatest eclipse in [t0, t1), in order (empty when t1 <= t0).

    Each one whose penumbra touches the Earth's ellipsoid is listed, partial eclipses seen
    only near the poles included; see SolarEclipse for the quantities and the module
    docstring for the conventions (apparent places, WGS-84, no refraction; lunar_radius
    "nasa", NASA's two lunar radii, or "iau", one). t0 and t1 must lie in the kernel's
    span (ValueError otherwise); eclipses within 4 days of its ends are not searched.
    Raises ValueError "lunar_radius must be 'nasa' or 'iau', got ..." for another
    convention."""
    convention = _lunar_radius(lunar_radius)
    a, b = _span(sky, t0, t1)
    if not b > a:
        return []
    rows = _engine(sky, convention).solar_eclipses(a, b)
    return [_solar_row(r, convention) for r in rows]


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
                     height_m: float = 0.0,
                     lunar_radius: LunarRadius | None = None) -> LocalSolarEclipse:
    """Circumstances of the solar eclipse e at a site: geodetic latitude and longitude
    (degrees, east positive) and height above the WGS-84 ellipsoid (metres).

    Topocentric geometry: the site turns with the Earth (apparent sidereal time at UT1);
    apparent places of date; the contacts and altitudes without refraction, what is seen
    with it (see LocalSolarEclipse). lunar_radius: the convention of the lunar radii, by
    default the one e was found with. A site the penumbra never reaches gets kind "none".
    Raises ValueError "site latitude must be within [-90, 90] degrees", "site longitude
    must be finite", "site height must be finite" or "lunar_radius must be 'nasa' or
    'iau', got ..."."""
    e = _solar_arg(e)
    convention = _lunar_radius(e.lunar_radius if lunar_radius is None else lunar_radius)
    lat_f, lon_f, h_f = _site(lat, lon, height_m)
    jd = float(e.greatest.jd_tt)
    sky._check_span(float(e.greatest.jd_tdb))
    (eclipsed, kind, contacts, maximum, magnitude, ratio, obscuration, alts, seen, seen_at,
     sunrise, sunset, v_start, v_end, v_max, v_mag, v_obs) = (
        _engine(sky, convention).local_circumstances(jd, lat_f, reduce_longitude(lon_f), h_f))
    c1, c2, c3, c4 = (_time(c) for c in contacts)
    a1, a2, a3, a4, am = (_opt(x) for x in alts)
    s1, s2, s3, s4, sm = (bool(x) for x in seen_at)
    return LocalSolarEclipse(
        eclipse=e, lat=lat_f, lon=lon_f, height_m=h_f, kind=_LOCAL_KINDS[int(kind)],
        c1=c1, c2=c2, c3=c3, c4=c4, maximum=_time(maximum), magnitude=float(magnitude),
        diameter_ratio=float(ratio), obscuration=float(obscuration),
        sun_altitudes=(a1, a2, a3, a4, am),
        seen=bool(seen), seen_at=(s1, s2, s3, s4, sm), sunrise=_time(sunrise),
        sunset=_time(sunset), visible_start=_time(v_start), visible_end=_time(v_end),
        visible_maximum=_time(v_max), visible_magnitude=float(v_mag),
        visible_obscuration=float(v_obs))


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
            gamma=float(row[4]), p1=p1, u1=u1, u2=u2, u3=u3, u4=u4, p4=p4,
            saros=int(row[11]), saros_member=int(row[12])))
    return out


def lunar_eclipse_at(sky: Ephemeris, e: LunarEclipse, lat: float, lon: float,
                     height_m: float = 0.0) -> LocalLunarEclipse:
    """The lunar eclipse e seen from a site (geodetic latitude, longitude east positive,
    degrees; height above the WGS-84 ellipsoid, metres): the Moon's altitude at each
    contact and at greatest eclipse and whether it is up then (see LocalLunarEclipse).
    Raises the site errors of solar_eclipse_at, TypeError for an e that is not a
    LunarEclipse."""
    e = _lunar_arg(e)
    lat_f, lon_f, h_f = _site(lat, lon, height_m)
    sky._check_span(float(e.greatest.jd_tdb))
    epochs = [math.nan if t is None else float(t.jd_tt)
              for t in (e.p1, e.u1, e.u2, e.u3, e.u4, e.p4, e.greatest)]
    alts, seen = _engine(sky).local_lunar(epochs, lat_f, reduce_longitude(lon_f), h_f)
    return LocalLunarEclipse(
        eclipse=e, lat=lat_f, lon=lon_f, height_m=h_f,
        moon_altitudes=tuple(_opt(a) for a in alts), seen_at=tuple(bool(x) for x in seen))


# Ground paths (described in orrim.eclipse_paths).
FloatArray = npt.NDArray[np.float64]


@dataclass(frozen=True, slots=True)
class EclipsePath:
    """The ground path of one solar eclipse (see orrim.eclipse_paths). Each curve is an
    array of rows (TT Julian date, geodetic latitude, longitude east positive; degrees) in
    time order; central_duration_s
    and width_km belong to the rows of central (NaN where not defined). A non-central
    eclipse has an empty central line; a partial one no umbral limits. sunrise and sunset:
    the curves where the eclipse begins or ends with the Sun on the horizon, each loop one
    sequence (one branch forward in time, the other back)."""

    eclipse: SolarEclipse
    step_minutes: float
    central: FloatArray
    central_duration_s: FloatArray
    width_km: FloatArray
    umbral_north: FloatArray
    umbral_south: FloatArray
    penumbral_north: FloatArray
    penumbral_south: FloatArray
    sunrise: FloatArray
    sunset: FloatArray

    def geojson(self) -> dict[str, Any]:
        """The path as a GeoJSON FeatureCollection (RFC 7946: longitude, latitude): one
        LineString per curve, its "name" the curve's, the central line's properties with
        the durations and widths along it. Curves that cross the antimeridian are split
        into a MultiLineString."""
        features = []
        curves = (("central line", self.central), ("umbral north limit", self.umbral_north),
                  ("umbral south limit", self.umbral_south),
                  ("penumbral north limit", self.penumbral_north),
                  ("penumbral south limit", self.penumbral_south),
                  ("sunrise curve", self.sunrise), ("sunset curve", self.sunset))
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


def solar_eclipse_path(sky: Ephemeris, e: SolarEclipse, step_minutes: float = 2.0) -> EclipsePath:
    """The ground path of the solar eclipse e sampled every step_minutes of TT (within
    [0.1, 60]; ValueError "path step must be within [0.1, 60] minutes" otherwise;
    TypeError for an e that is not a SolarEclipse)."""
    e = _solar_arg(e)
    sky._check_span(float(e.greatest.jd_tdb))
    step = float(step_minutes)
    central, duration, width, un, us, pn, ps, rise, sset = _engine(sky, e.lunar_radius).path(
        float(e.greatest.jd_tt), step)
    return EclipsePath(
        eclipse=e, step_minutes=step, central=np.asarray(central),
        central_duration_s=np.asarray(duration), width_km=np.asarray(width),
        umbral_north=np.asarray(un), umbral_south=np.asarray(us),
        penumbral_north=np.asarray(pn), penumbral_south=np.asarray(ps),
        sunrise=np.asarray(rise), sunset=np.asarray(sset))
