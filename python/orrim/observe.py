"""Where a body is in the sky: apparent and astrometric places seen from the Earth's
centre or from a site, in right ascension and declination, on the ecliptic of date and
in altitude and azimuth, with the elongation, phase, magnitude, apparent diameter and
constellation; heliocentric places.

The reduction runs natively (see ``_ObservedPlaces``): the site on the rotating WGS-84
ellipsoid through UT1 (Greenwich apparent sidereal time of IAU 2006/2000A, polar motion
on request from the IERS table), light time from the site, deflection of light by the
Sun, Jupiter, Saturn (and by the Earth for a site), aberration with the site's whole
velocity (the diurnal aberration included), IAU 2006/2000A precession-nutation."""

from __future__ import annotations

import math
import threading
import weakref
from collections.abc import Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, overload

import numpy as np
import numpy.typing as npt

from . import magnitudes
from ._checks import as_time, check_threads
from .site import Site

if TYPE_CHECKING:
    from .ephemeris import Ephemeris as Sky
    from .time import Time

FloatArray = npt.NDArray[np.float64]
_AU_KM = 149597870.7
_J2000 = 2451545.0
_ARCSEC_TO_RAD = math.pi / 648000.0

# The standard atmosphere of refraction="standard": sea-level pressure (hPa),
# temperature (deg C), and the relative humidity and wavelength (micrometres, the V band)
# every refraction here uses.
STANDARD_PRESSURE_HPA = 1013.25
STANDARD_TEMPERATURE_C = 10.0
REFRACTION_HUMIDITY = 0.0
REFRACTION_WAVELENGTH_UM = 0.55

Refraction = str | tuple[float, float] | None

# The ten bodies by name: NAIF ids as the chart reads them (Mercury and Venus the
# planets, the others their system barycentres: the Sun, the Moon, and the barycentres
# of Mars to Pluto lie within metres of the planets' centres but for Pluto's system).
_BODY_IDS: dict[str, int] = {
    "Sun": 10, "Moon": 301, "Mercury": 199, "Venus": 299, "Mars": 4, "Jupiter": 5,
    "Saturn": 6, "Uranus": 7, "Neptune": 8, "Pluto": 9}
_ID_NAMES: dict[int, str] = {
    **{v: k for k, v in _BODY_IDS.items()}, 1: "Mercury", 2: "Venus", 499: "Mars",
    599: "Jupiter", 699: "Saturn", 799: "Uranus", 899: "Neptune", 999: "Pluto"}


@dataclass(frozen=True, slots=True)
class _Target:
    name: str
    naif: int | None
    star: int | None    # index in the star catalogue
    key: tuple[str, int] = ("", 0)

    def __post_init__(self) -> None:
        object.__setattr__(self, "key", ("star", self.star) if self.star is not None
                           else ("body", int(self.naif or 0)))

    @property
    def kind(self) -> str:
        """The magnitude formula's name: a body of the ten, else ''."""
        return _ID_NAMES.get(self.naif or -1, "") if self.star is None else ""


_NAMED: dict[str, _Target] = {name: _Target(name, code, None) for name, code in _BODY_IDS.items()}


def _resolve(sky: Sky, body: object) -> _Target:
    from . import stars

    if isinstance(body, str):
        named = _NAMED.get(body)
        if named is not None:
            return named
    if isinstance(body, bool):
        raise ValueError(f"unknown body {body!r}")
    if isinstance(body, (int, np.integer)):
        code = int(body)
        if code in (399, 3, 0):
            raise ValueError(f"body {code} cannot be observed from the Earth: give a body of "
                             "the kernel other than the Earth, the Earth-Moon barycentre and "
                             "the solar-system barycentre")
        sky._evaluator(code)   # ValueError when the kernel has no segment for it
        return _Target(_ID_NAMES.get(code, sky_name(code)), code, None)
    if not isinstance(body, str):
        raise ValueError(f"body must be a name or a NAIF id, not {body!r}")
    for name, code in _BODY_IDS.items():
        if body.strip().lower() == name.lower():
            return _Target(name, code, None)
    cat = stars.default_catalogue()
    try:
        index = cat.index(body)
    except ValueError as exc:
        raise ValueError(f"unknown body {body!r}: name one of {', '.join(_BODY_IDS)}, a star "
                         f"of the catalogue (orrim.stars.star_names()), or give a NAIF id "
                         f"({exc})") from None
    return _Target(cat.stars[index].name, None, index)


def sky_name(code: int) -> str:
    from .names import NAIF_NAMES   # the names table only; no Sky is built here
    return NAIF_NAMES.get(code, f"NAIF {code}")


# One engine per sky and tuple of targets, built on first use.
_engines: weakref.WeakKeyDictionary[Any, dict[tuple[tuple[str, int], ...], Any]] = (
    weakref.WeakKeyDictionary())
_engines_lock = threading.RLock()


_chains: weakref.WeakKeyDictionary[Any, dict[int, Any]] = weakref.WeakKeyDictionary()


def chain(sky: Sky, code: int) -> Any:
    """The evaluator of a body's barycentric state for the native loops: its segment and
    its centres' summed without the shared one-entry caches of the composite evaluators
    (the same values), or the kernel layer's evaluator where the kernel's segment table
    is not at hand."""
    with _engines_lock:
        per_sky = _chains.setdefault(sky, {})
        found = per_sky.get(code)
        if found is not None:
            return found
        segments = getattr(sky, "_segments", None)
        centres = getattr(sky, "_centres", None)
        handle = getattr(sky, "_handle", None)
        parts: list[Any] = []
        c = code
        while segments is not None and centres is not None and handle is not None and c != 0:
            centre = centres.get(c)
            if centre is None or (c, centre) not in segments or len(parts) == 8:
                parts = []
                break
            parts.append(handle.load_segment_evaluator(*segments[(c, centre)]))
            c = centre
        found = sky._native._SegmentChain(parts) if parts else sky._evaluator(code)
        per_sky[code] = found
        return found


def _engine(sky: Sky, targets: Sequence[_Target]) -> Any:
    from . import stars

    key = (targets[0].key,) if len(targets) == 1 else tuple(t.key for t in targets)
    per_sky_seen = _engines.get(sky)
    if per_sky_seen is not None:
        seen = per_sky_seen.get(key)
        if seen is not None:
            return seen
    with _engines_lock:
        per_sky = _engines.setdefault(sky, {})
        engine = per_sky.get(key)
        if engine is not None:
            return engine
        specs = []
        astrometry = None
        for t in targets:
            if t.star is not None:
                if astrometry is None:
                    astrometry = stars.default_catalogue().astrometry_j2000()
                row = [float(col[t.star]) for col in astrometry]
                specs.append((sky._native.FixedStarEvaluator(*row), True, False, False, False))
            else:
                code = int(t.naif or 0)
                system = code if code < 10 else code // 100
                sky._evaluator(code)     # ValueError when the kernel has no segment for it
                specs.append((chain(sky, code), False, code == 10, system == 5, system == 6))
        engine = sky._native._ObservedPlaces(specs, chain(sky, 399), chain(sky, 10),
                                             chain(sky, 5), chain(sky, 6))
        if len(per_sky) > 64:
            per_sky.clear()
        per_sky[key] = engine
        return engine


def refraction_constants(refraction: Refraction) -> tuple[float, float] | None:
    """The constants A, B (radians) of refraction ``refraction``: None for none,
    "standard" for 1013.25 hPa and 10 deg C, or (pressure_hpa, temperature_c); the
    humidity 0 and the wavelength 0.55 um in every case. ValueError for anything else or
    for values outside [0, 2000] hPa and [-90, 60] deg C."""
    if refraction is None:
        return None
    if isinstance(refraction, str):
        if refraction != "standard":
            raise ValueError(f"refraction must be None, 'standard' or (pressure_hpa, "
                             f"temperature_c), not {refraction!r}")
        pressure, temperature = STANDARD_PRESSURE_HPA, STANDARD_TEMPERATURE_C
    else:
        try:
            pressure, temperature = (float(v) for v in refraction)
        except (TypeError, ValueError):
            raise ValueError(f"refraction must be None, 'standard' or (pressure_hpa, "
                             f"temperature_c), not {refraction!r}") from None
        if not (math.isfinite(pressure) and 0.0 <= pressure <= 2000.0):
            raise ValueError(f"refraction pressure_hpa must be within [0, 2000] hPa, not "
                             f"{pressure}")
        if not (math.isfinite(temperature) and -90.0 <= temperature <= 60.0):
            raise ValueError(f"refraction temperature_c must be within [-90, 60] deg C, not "
                             f"{temperature}")
    from ._native import ensure_tables
    a, b = ensure_tables()._refraction_constants(pressure, temperature, REFRACTION_HUMIDITY,
                                                 REFRACTION_WAVELENGTH_UM)
    return float(a), float(b)


def refract(alt: FloatArray, refraction: Refraction) -> FloatArray:
    """Observed altitudes (degrees) of geometric altitudes ``alt`` under ``refraction``
    (see refraction_constants): the A tan z + B tan^3 z model as the SOFA/ERFA observed
    places apply it."""
    constants = refraction_constants(refraction)
    a = np.atleast_1d(np.asarray(alt, dtype=np.float64))
    if constants is None:
        return a
    from ._native import ensure_tables
    result: FloatArray = ensure_tables()._refracted_altitudes(a, *constants)
    return result


def _hms(hours: float, digits: int) -> str:
    total = round((hours % 24.0) * 3600.0, digits)
    if total >= 86400.0:
        total -= 86400.0
    h, rest = divmod(total, 3600.0)
    m, s = divmod(rest, 60.0)
    width = 3 + digits if digits else 2
    return f"{int(h):02d}h {int(m):02d}m {s:0{width}.{digits}f}s"


def _dms(deg: float, digits: int) -> str:
    sign = "-" if deg < 0 else "+"
    total = round(abs(deg) * 3600.0, digits)
    d, rest = divmod(total, 3600.0)
    m, s = divmod(rest, 60.0)
    width = 3 + digits if digits else 2
    return f"{sign}{int(d):02d}\u00b0 {int(m):02d}\u2032 {s:0{width}.{digits}f}\u2033"


class _Derived:
    """The quantities derived from a place's geometry, computed when first read: the
    illuminated fraction, the magnitude, the apparent diameter and the constellation."""

    _target: _Target
    _rows: FloatArray
    _tt: FloatArray

    def _attach(self, target: _Target, rows: FloatArray, tt: FloatArray) -> None:
        # Kept beside the fields, not among them: the geometry the derived values are
        # computed from.
        object.__setattr__(self, "_target", target)
        object.__setattr__(self, "_rows", rows)
        object.__setattr__(self, "_tt", tt)

    def _derived(self) -> dict[str, Any]:
        cache: dict[str, Any] = self.__dict__.setdefault("_cache", {})
        if not cache:
            cache.update(_derived_fields(self._target, self._rows, self._tt))
        return cache

    def _scalar(self, name: str) -> float:
        return float(self._derived()[name][0])


@dataclass(frozen=True)
class Place(_Derived):
    """A body's place at one instant, seen from ``site`` (None: the Earth's centre).

    ``ra_hours``, ``dec``: apparent right ascension (hours) and declination (degrees) on
    the true equator and equinox of date. ``astrometric_ra_hours``, ``astrometric_dec``:
    the ICRS place with light time only. ``lon``, ``lat``: apparent place on the true
    ecliptic and equinox of date (degrees); ``distance_au`` the light-time distance.
    ``alt``, ``az`` (degrees, azimuth from north through east) and ``hour_angle_hours``
    (in (-12, 12]) without refraction, NaN without a site (see altaz for refraction).
    ``elongation`` from the Sun and ``phase_angle`` (Sun-body-observer) in degrees;
    ``illuminated`` the fraction (1 + cos phase) / 2, ``magnitude`` (V; see
    orrim.magnitudes), ``diameter_arcsec``, ``constellation`` (IAU abbreviation; see
    orrim.constellations), computed when first read. A star has its catalogue
    magnitude and NaN for its phase angle, illuminated fraction and diameter; a
    magnitude is NaN where its formula has no value."""

    body: str
    time: Time
    site: Site | None
    ra_hours: float
    dec: float
    lon: float
    lat: float
    distance_au: float
    astrometric_ra_hours: float
    astrometric_dec: float
    alt: float
    az: float
    hour_angle_hours: float
    elongation: float
    phase_angle: float
    light_time_days: float

    @property
    def illuminated(self) -> float:
        """The illuminated fraction of the disc, (1 + cos phase_angle) / 2 (NaN: a star)."""
        return self._scalar("illuminated")

    @property
    def magnitude(self) -> float:
        """Apparent visual magnitude (see orrim.magnitudes; NaN outside a formula's
        range)."""
        return self._scalar("magnitude")

    @property
    def diameter_arcsec(self) -> float:
        """Apparent diameter, arcseconds (NaN for stars and bodies without a radius)."""
        return self._scalar("diameter_arcsec")

    @property
    def constellation(self) -> str:
        """IAU abbreviation of the constellation of the astrometric place."""
        return str(self._derived()["constellation"][0])

    def altaz(self, refraction: Refraction = "standard") -> tuple[float, float]:
        """(altitude, azimuth) in degrees, the altitude refracted as ``refraction`` says
        (None: geometric; "standard"; or (pressure_hpa, temperature_c)). ValueError
        without a site."""
        if self.site is None:
            raise ValueError("altaz needs a site: take the place with site=orrim.Site(...)")
        return float(refract(np.array([self.alt]), refraction)[0]), self.az

    def ra_text(self, digits: int = 2) -> str:
        """The apparent right ascension as text, "04h 12m 33.21s"."""
        return _hms(self.ra_hours, digits)

    def dec_text(self, digits: int = 1) -> str:
        """The apparent declination as text, "+22° 15′ 03.2″"."""
        return _dms(self.dec, digits)


@dataclass(frozen=True)
class Places(_Derived):
    """A body's places over N epochs: the fields of Place as arrays of shape (N,), NaN
    where Place's is."""

    body: str
    time: Time
    site: Site | None
    ra_hours: FloatArray
    dec: FloatArray
    lon: FloatArray
    lat: FloatArray
    distance_au: FloatArray
    astrometric_ra_hours: FloatArray
    astrometric_dec: FloatArray
    alt: FloatArray
    az: FloatArray
    hour_angle_hours: FloatArray
    elongation: FloatArray
    phase_angle: FloatArray
    light_time_days: FloatArray

    def __len__(self) -> int:
        return int(self.ra_hours.shape[0])

    @property
    def illuminated(self) -> FloatArray:
        """The illuminated fraction of the disc, (1 + cos phase_angle) / 2."""
        result: FloatArray = self._derived()["illuminated"]
        return result

    @property
    def magnitude(self) -> FloatArray:
        """Apparent visual magnitudes (see orrim.magnitudes)."""
        result: FloatArray = self._derived()["magnitude"]
        return result

    @property
    def diameter_arcsec(self) -> FloatArray:
        """Apparent diameters, arcseconds."""
        result: FloatArray = self._derived()["diameter_arcsec"]
        return result

    @property
    def constellation(self) -> npt.NDArray[np.str_]:
        """IAU abbreviations of the constellations of the astrometric places."""
        result: npt.NDArray[np.str_] = self._derived()["constellation"]
        return result

    def altaz(self, refraction: Refraction = "standard") -> tuple[FloatArray, FloatArray]:
        """(altitudes, azimuths) in degrees, refracted as in Place.altaz."""
        if self.site is None:
            raise ValueError("altaz needs a site: take the places with site=orrim.Site(...)")
        return refract(self.alt, refraction), self.az


def _check_site(site: object) -> Site | None:
    if site is None or isinstance(site, Site):
        return site
    raise ValueError(f"site must be an orrim.Site or None, not {site!r}")


# --- polar motion ---

_pole_table: tuple[FloatArray, FloatArray, FloatArray] | None = None
_pole_lock = threading.Lock()


def pole_position(jd_tt: FloatArray) -> tuple[FloatArray, FloatArray]:
    """The pole's coordinates xp, yp (radians) at TT Julian dates, linear between the
    daily rows of the IERS finals2000A table in use (Bulletin A columns, arcseconds);
    0 outside the table."""
    global _pole_table
    with _pole_lock:
        if _pole_table is None:
            from .time import time_data_files
            _pole_table = _read_pole(time_data_files()[1])
        jd, xp, yp = _pole_table
    t = np.asarray(jd_tt, dtype=np.float64)
    x = np.interp(t, jd, xp, left=0.0, right=0.0) * _ARCSEC_TO_RAD
    y = np.interp(t, jd, yp, left=0.0, right=0.0) * _ARCSEC_TO_RAD
    return x, y


def _read_pole(path: str) -> tuple[FloatArray, FloatArray, FloatArray]:
    jd: list[float] = []
    xs: list[float] = []
    ys: list[float] = []
    with open(path, encoding="ascii", errors="replace") as f:
        for line in f:
            try:
                mjd, x, y = float(line[7:15]), float(line[18:27]), float(line[37:46])
            except ValueError:
                continue
            if math.isfinite(x) and math.isfinite(y) and abs(x) < 2.0 and abs(y) < 2.0:
                jd.append(mjd + 2400000.5)
                xs.append(x)
                ys.append(y)
    return np.array(jd), np.array(xs), np.array(ys)


# --- places ---

def _instants(times: Time) -> tuple[FloatArray, FloatArray, FloatArray]:
    from .arrays import epochs
    return (epochs(times.jd_ut1, "times"), epochs(times.jd_tt, "times"),
            epochs(times.jd_tdb, "times"))


def _block(sky: Sky, targets: Sequence[_Target], times: Time, site: Site | None,
           polar: bool, threads: int) -> tuple[FloatArray, FloatArray]:
    ut1, tt, tdb = _instants(times)
    sky._check_span_array(tdb)
    xp: FloatArray | None = None
    yp: FloatArray | None = None
    if polar:
        xp, yp = pole_position(tt)
    engine = _engine(sky, targets)
    if site is None:
        block = engine.places_array(ut1, tt, tdb, xp, yp, None, None, None, threads)
    else:
        block = engine.places_array(ut1, tt, tdb, xp, yp, np.array([site.lat]),
                                    np.array([site.lon]), np.array([site.height_m]), threads)
    return block, tt


def _fields(rows: FloatArray) -> dict[str, Any]:
    return {
        "ra_hours": rows[:, 0] / 15.0, "dec": rows[:, 1], "lon": rows[:, 2], "lat": rows[:, 3],
        "distance_au": rows[:, 4] / _AU_KM, "astrometric_ra_hours": rows[:, 5] / 15.0,
        "astrometric_dec": rows[:, 6], "alt": rows[:, 7], "az": rows[:, 8],
        "hour_angle_hours": rows[:, 9] / 15.0, "elongation": rows[:, 10],
        "phase_angle": rows[:, 11], "light_time_days": rows[:, 15]}


def _derived_fields(target: _Target, rows: FloatArray, tt: FloatArray) -> dict[str, Any]:
    from . import constellations, stars

    distance_km = rows[:, 4]
    delta = distance_km / _AU_KM
    phase = rows[:, 11]
    helio = rows[:, 12:15]
    astro = _unit(rows[:, 5], rows[:, 6]) * distance_km[:, None]
    if target.star is not None:
        mag = np.full(rows.shape[0], stars.default_catalogue().stars[target.star].magnitude)
        diameter = np.full(rows.shape[0], np.nan)
    else:
        r = np.linalg.norm(helio, axis=1) / _AU_KM
        year = 2000.0 + (tt - _J2000) / 365.25
        mag = magnitudes.planet_magnitude(target.kind, r, delta, phase, helio, astro, year)
        diameter = magnitudes.diameter_arcsec(target.kind, distance_km)
    return {"illuminated": 0.5 * (1.0 + np.cos(np.radians(phase))), "magnitude": mag,
            "diameter_arcsec": diameter,
            "constellation": constellations.constellation(rows[:, 5], rows[:, 6])}


def _unit(ra_deg: FloatArray, dec_deg: FloatArray) -> FloatArray:
    a, d = np.radians(ra_deg), np.radians(dec_deg)
    return np.stack([np.cos(d) * np.cos(a), np.cos(d) * np.sin(a), np.sin(d)], axis=-1)


def place(sky: Sky, body: str | int, t: Time, site: Site | None = None, *,
          polar_motion: bool = False) -> Place:
    """The place of ``body`` (one of the ten bodies by name, a star of orrim.stars'
    catalogue by name, or any body of the kernel by NAIF id) at instant ``t``, from the
    Earth's centre or from ``site`` (an orrim.Site). ``polar_motion=True`` takes the pole's
    position from the IERS table (a change of up to 0.5" in altitude and azimuth).
    ValueError for an unknown body, a site that is not a Site, an instant outside the
    kernel's span."""
    t = as_time(t, "t")
    site = _check_site(site)
    target = _resolve(sky, body)
    jd_tdb = t.jd_tdb
    if not isinstance(jd_tdb, float):
        raise ValueError("place takes one instant; use places for many")
    sky._check_span(jd_tdb)
    jd_tt = t.jd_tt
    xp = yp = 0.0
    if polar_motion:
        x, y = pole_position(np.array([jd_tt]))
        xp, yp = float(x[0]), float(y[0])
    engine = _engine(sky, [target])
    row = engine.places(t.jd_ut1, jd_tt, jd_tdb,
                        None if site is None else (site.lat, site.lon, site.height_m), xp, yp)
    v = row[0].tolist()
    p = Place(target.name, t, site, v[0] / 15.0, v[1], v[2], v[3], v[4] / _AU_KM, v[5] / 15.0,
              v[6], v[7], v[8], v[9] / 15.0, v[10], v[11], v[15])
    p._attach(target, row, np.array([jd_tt]))
    return p


@overload
def places(sky: Sky, body: str | int, times: Time, site: Site | None = None, *,
           polar_motion: bool = False, threads: int = 0) -> Places: ...
@overload
def places(sky: Sky, body: list[str | int] | tuple[str | int, ...] | list[str], times: Time,
           site: Site | None = None, *, polar_motion: bool = False,
           threads: int = 0) -> dict[str, Places]: ...
def places(sky: Sky, body: str | int | Sequence[str | int], times: Time,
           site: Site | None = None, *, polar_motion: bool = False,
           threads: int = 0) -> Places | dict[str, Places]:
    """The places of ``body`` at every epoch of ``times`` (an array Time) as arrays, or
    for a sequence of bodies a dict of them by name, computed natively in one pass (the
    epochs on OpenMP threads, ``threads`` 0: OpenMP's default). Bodies and site as in
    place."""
    times = as_time(times, "times")
    threads = check_threads(threads)
    site = _check_site(site)
    single = isinstance(body, (str, int, np.integer))
    names: list[Any] = [body] if single else list(body)  # type: ignore[arg-type]
    targets = [_resolve(sky, b) for b in names]
    if not targets:
        raise ValueError("body must name at least one body")
    block, tt = _block(sky, targets, times, site, polar_motion, threads)
    out = {}
    for k, t in enumerate(targets):
        rows = block[:, k, :]
        p = Places(t.name, times, site, **_fields(rows))
        p._attach(t, rows, tt)
        out[t.name] = p
    return out[targets[0].name] if single else out


# --- heliocentric ---

@dataclass(frozen=True, slots=True)
class Heliocentric:
    """A body's geometric place seen from the Sun's centre at one instant: ``lon``,
    ``lat`` on the true ecliptic and equinox of date, ``lon_j2000``, ``lat_j2000`` on
    the ecliptic and equinox of J2000 (NAIF's ECLIPJ2000: the ICRF axes turned by the
    obliquity 84381.448"), degrees; ``radius_au``."""

    body: str
    time: Time
    lon: float
    lat: float
    lon_j2000: float
    lat_j2000: float
    radius_au: float


_OBLIQUITY_J2000_RAD = 84381.448 * _ARCSEC_TO_RAD


def _lonlat(v: FloatArray) -> tuple[float, float]:
    lon = math.degrees(math.atan2(v[1], v[0])) % 360.0
    lat = math.degrees(math.atan2(v[2], math.hypot(v[0], v[1])))
    return (0.0 if lon >= 360.0 else lon), lat


def heliocentric(sky: Sky, body: str | int, t: Time) -> Heliocentric:
    """The heliocentric place of ``body`` (as in place, or the Earth; not a star) at
    instant ``t``."""
    t = as_time(t, "t")
    earth = body == 399 or (isinstance(body, str) and body.strip().lower() == "earth")
    target = _Target("Earth", 399, None) if earth else _resolve(sky, body)
    if target.naif is None:
        raise ValueError(f"heliocentric places are for bodies of the kernel, not the star "
                         f"{target.name!r}")
    if target.naif == 10:
        raise ValueError("body must not be the Sun for a heliocentric place")
    jd_tdb = t.jd_tdb
    if not isinstance(jd_tdb, float):
        raise ValueError("heliocentric takes one instant")
    sky._check_span(jd_tdb)
    jd = np.array([jd_tdb])
    v = (sky._native._states_array(sky._evaluator(target.naif), jd, 1)[0, :3]
         - sky._native._states_array(sky._evaluator(10), jd, 1)[0, :3])
    rotation, _, true_obliquity, _, _ = sky._native._frame_of_date(float(t.jd_tt))
    w = np.array(rotation) @ v
    ce, se = math.cos(math.radians(true_obliquity)), math.sin(math.radians(true_obliquity))
    lon, lat = _lonlat(np.array([w[0], ce * w[1] + se * w[2], ce * w[2] - se * w[1]]))
    c0, s0 = math.cos(_OBLIQUITY_J2000_RAD), math.sin(_OBLIQUITY_J2000_RAD)
    lon0, lat0 = _lonlat(np.array([v[0], c0 * v[1] + s0 * v[2], c0 * v[2] - s0 * v[1]]))
    return Heliocentric(target.name, t, lon, lat, lon0, lat0,
                        float(np.linalg.norm(v)) / _AU_KM)


# --- topocentric charts ---

# Half-step of the central difference that gives the topocentric daily motions, days: the
# site's turning changes the Moon's motion within hours, so the step is short.
_TOPOCENTRIC_RATE_STEP_DAYS = 1e-3


def topocentric_points(sky: Sky, points: dict[str, Any], t: Time, lat: float, lon: float,
                       height_m: float) -> None:
    """Replaces the ten bodies of a chart's ``points`` by their apparent places on the
    true ecliptic of date seen from the site (light time from the site, the diurnal
    aberration and the parallax included), each daily motion the central difference of
    the topocentric longitudes over 1e-3 day either side, the records made by the chart's
    own builder. The points of the lunar orbit stay geocentric."""
    from .chart import make_point
    from .names import BODY_NAMES

    site = Site(lat, lon, height_m)
    targets = [_NAMED[name] for name in BODY_NAMES]
    h = _TOPOCENTRIC_RATE_STEP_DAYS
    steps = np.array([-h, 0.0, h])
    rows = _engine(sky, targets).places_array(
        t.jd_ut1 + steps, t.jd_tt + steps, t.jd_tdb + steps, None, None, np.array([site.lat]),
        np.array([site.lon]), np.array([site.height_m]), 1)
    for k, name in enumerate(BODY_NAMES):
        turn = (rows[2, k, 2] - rows[0, k, 2] + 540.0) % 360.0 - 180.0
        points[name] = make_point(name, float(rows[1, k, 2]), float(rows[1, k, 3]),
                                  float(rows[1, k, 4]) / _AU_KM, float(turn / (2.0 * h)))
