"""Fixed stars: the package's catalogue of named stars and their apparent places of date.

The catalogue (``data/stars_hip2.csv``) holds the bright stars and those of the
traditional lists (the fifteen Behenian stars among them) as the Hipparcos new reduction
gives them: F. van Leeuwen, A&A 474, 653 (2007), CDS catalogue I/311, distributed by the
CDS for use in a scientific context with that publication cited. Positions are ICRS at
the catalogue epoch J1991.25, with parallaxes and proper motions; the catalogue has no
radial velocities and the file gives 0 where none is known.

Apparent places: each star's space motion is carried from J1991.25 to J2000 in a straight
line (the Doppler factor 1 / (1 - v_r / c) on the proper motion and radial velocity, as
in Kaplan et al., User's Guide to NOVAS 3.1, starvectors; a star without a positive
parallax is put at 1 Gpc), and the module's FixedStarEvaluator carries it on from J2000.
The native star places see it from the Earth's barycentric state of the kernel, deflected
by the Sun, Jupiter and Saturn, with the annual aberration, on the true ecliptic and
equinox of date (IAU 2006 precession, IAU 2000A nutation) - the frame of the chart's
points.
"""

from __future__ import annotations

import difflib
import math
import os
import threading
import weakref
from collections.abc import Iterable, Mapping
from dataclasses import dataclass
from functools import lru_cache
from pathlib import Path
from typing import TYPE_CHECKING, Any

import numpy as np
import numpy.typing as npt

from ._checks import as_time
from .chart import Point, make_point

if TYPE_CHECKING:
    from .ephemeris import Ephemeris
    from .time import Time

__all__ = [
    "CATALOGUE_EPOCH_JD",
    "Star",
    "StarCatalogue",
    "StarConjunction",
    "load_catalogue",
    "star",
    "star_conjunctions",
    "star_names",
    "stars",
]

# J1991.25, the epoch of the Hipparcos positions (TT Julian date).
CATALOGUE_EPOCH_JD = 2448349.0625
J2000_JD = 2451545.0

CATALOGUE_PATH = Path(__file__).resolve().parent / "data" / "stars_hip2.csv"
HEADER = ("name", "designation", "hip", "ra_deg", "dec_deg", "parallax_mas",
          "pm_ra_cosdec_mas_yr", "pm_dec_mas_yr", "rv_km_s", "hp_mag")
# A catalogue file larger than this is refused before it is read.
MAX_CATALOGUE_BYTES = 1 << 20

AU_KM = 149597870.7
C_KM_S = 299792.458
DAY_S = 86400.0
MAS_PER_RAD = 180.0 / math.pi * 3600.0 * 1000.0
# Parallax given to a star without a positive one (1 Gpc), in mas.
FAR_PARALLAX_MAS = 1e-6
# Half the interval of the central difference giving a star's daily motion (days).
RATE_STEP_DAYS = 1.0 / 24.0

# Other names that find a star of the catalogue.
ALIASES: dict[str, str] = {
    "Pleiades": "Alcyone",
    "Alpha Centauri": "Rigil Kentaurus",
    "Deneb Kaitos": "Diphda",
    "Ras Alhague": "Rasalhague",
    "El Nath": "Elnath",
    "Zuben Elgenubi": "Zubenelgenubi",
    "Zuben Eschamali": "Zubeneschamali",
    "Cor Leonis": "Regulus",
    "Vindemiator": "Vindemiatrix",
    "Agena": "Hadar",
    "Alkes": "Algorab",
}


@dataclass(frozen=True, slots=True)
class Star:
    """One star of the catalogue as published: ICRS position at J1991.25 (degrees),
    parallax (mas), proper motion in right ascension times cos(declination) and in
    declination (mas per Julian year), radial velocity (km/s; 0 when unknown) and the
    Hipparcos magnitude Hp."""

    name: str
    designation: str
    hip: int
    ra_deg: float
    dec_deg: float
    parallax_mas: float
    pm_ra_cosdec_mas_yr: float
    pm_dec_mas_yr: float
    rv_km_s: float
    magnitude: float


@dataclass(frozen=True, slots=True)
class StarConjunction:
    """A chart point within the orb of a star in longitude: ``delta_lon`` is the point's
    longitude minus the star's, in (-180, 180] degrees; ``separation`` the great-circle
    angle between them (degrees, latitudes included)."""

    point: str
    star: str
    point_lon: float
    star_lon: float
    delta_lon: float
    separation: float

    def to_dict(self) -> dict[str, Any]:
        """Plain JSON-ready values, for a chart's output."""
        return {"point": self.point, "star": self.star, "point_lon": self.point_lon,
                "star_lon": self.star_lon, "delta_lon": self.delta_lon,
                "separation": self.separation}

    def __str__(self) -> str:
        return (f"{self.point} conjunct {self.star} ({self.delta_lon:+.2f} deg in longitude, "
                f"{self.separation:.2f} deg apart)")


def _key(name: str) -> str:
    return "".join(ch for ch in name.casefold() if ch.isalnum())


def _error(path: Path, line: int, what: str) -> ValueError:
    return ValueError(f"star catalogue {path}, line {line}: {what}")


def _number(path: Path, line: int, column: str, text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise _error(path, line, f"{column} is not a number: {text!r}") from None
    if not math.isfinite(value):
        raise _error(path, line, f"{column} must be finite: {text!r}")
    return value


def _parse_row(path: Path, line: int, fields: list[str]) -> Star:
    if len(fields) != len(HEADER):
        raise _error(path, line, f"expected {len(HEADER)} fields, found {len(fields)}")
    name, designation, hip_text = (f.strip() for f in fields[:3])
    if not name:
        raise _error(path, line, "name is empty")
    try:
        hip = int(hip_text)
    except ValueError:
        raise _error(path, line, f"hip is not an integer: {hip_text!r}") from None
    if hip <= 0:
        raise _error(path, line, f"hip must be positive: {hip}")
    ra, dec, plx, pmra, pmdec, rv, mag = (
        _number(path, line, column, text.strip())
        for column, text in zip(HEADER[3:], fields[3:], strict=True))
    if not 0.0 <= ra < 360.0:
        raise _error(path, line, f"ra_deg must be within [0, 360): {ra!r}")
    if not -90.0 <= dec <= 90.0:
        raise _error(path, line, f"dec_deg must be within [-90, 90]: {dec!r}")
    if not abs(rv) < C_KM_S:
        raise _error(path, line, f"rv_km_s must be below the speed of light: {rv!r}")
    return Star(name, designation, hip, ra, dec, plx, pmra, pmdec, rv, mag)


class StarCatalogue:
    """The stars of one catalogue file, found by name (case, spaces and punctuation
    ignored), by one of ALIASES, by designation ("alpha Leo") or as "HIP <number>"."""

    def __init__(self, stars: Iterable[Star], path: Path) -> None:
        self.path = path
        self.stars: tuple[Star, ...] = tuple(stars)
        # The names in catalogue order, for the native conjunction search.
        self._name_tuple: tuple[str, ...] = tuple(s.name for s in self.stars)
        self._index: dict[str, int] = {}
        for i, s in enumerate(self.stars):
            self._index[_key(s.name)] = i
        for i, s in enumerate(self.stars):
            for extra in (s.designation, f"HIP {s.hip}"):
                self._index.setdefault(_key(extra), i)
        for alias, target in ALIASES.items():
            if _key(target) in self._index:
                self._index.setdefault(_key(alias), self._index[_key(target)])

    def __len__(self) -> int:
        return len(self.stars)

    def names(self) -> list[str]:
        return [s.name for s in self.stars]

    def index(self, name: str) -> int:
        if not isinstance(name, str):
            raise TypeError(f"star name must be a str, not {type(name).__name__}")
        found = self._index.get(_key(name))
        if found is not None:
            return found
        names = self.names()
        close = difflib.get_close_matches(name, names, n=3, cutoff=0.6)
        if not close:
            by_key = {_key(n): n for n in names}
            close = [by_key[k] for k in difflib.get_close_matches(_key(name), list(by_key),
                                                                   n=3, cutoff=0.6)]
        if close:
            hint = " or ".join(repr(c) for c in close)
            raise ValueError(f"unknown star {name!r}; did you mean {hint}? "
                             f"(star_names() lists the {len(names)} accepted names)")
        raise ValueError(f"unknown star {name!r}; accepted names: {', '.join(names)}")

    def get(self, name: str) -> Star:
        return self.stars[self.index(name)]

    def astrometry_j2000(self) -> tuple[npt.NDArray[np.float64], ...]:
        """(ra_deg, dec_deg, pm_ra_mas, pm_dec_mas, parallax_mas, rv_km_s) at J2000 as
        FixedStarEvaluator takes them: the straight-line space motion of each star from
        J1991.25, with the Doppler factor on its velocity."""
        return _to_j2000(self.stars)


def _to_j2000(stars: tuple[Star, ...]) -> tuple[npt.NDArray[np.float64], ...]:
    ra = np.radians([s.ra_deg for s in stars])
    dec = np.radians([s.dec_deg for s in stars])
    plx = np.array([s.parallax_mas for s in stars])
    plx = np.where(plx > 0.0, plx, FAR_PARALLAX_MAS)
    pmra = np.array([s.pm_ra_cosdec_mas_yr for s in stars])
    pmdec = np.array([s.pm_dec_mas_yr for s in stars])
    rv = np.array([s.rv_km_s for s in stars])

    def axes(a: npt.NDArray[np.float64], d: npt.NDArray[np.float64]) -> tuple[
            npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.float64]]:
        ca, sa, cd, sd = np.cos(a), np.sin(a), np.cos(d), np.sin(d)
        u = np.stack([cd * ca, cd * sa, sd], axis=1)
        p = np.stack([-sa, ca, np.zeros_like(a)], axis=1)
        q = np.stack([-sd * ca, -sd * sa, cd], axis=1)
        return u, p, q

    u0, p0, q0 = axes(ra, dec)
    dist_au = 1.0 / np.sin(plx / MAS_PER_RAD)
    k = 1.0 / (1.0 - rv / C_KM_S)
    # Velocity in au/day: proper motion over parallax gives au per year.
    vel = (((pmra / (plx * 365.25)) * k)[:, None] * p0
           + ((pmdec / (plx * 365.25)) * k)[:, None] * q0
           + (rv * DAY_S / AU_KM * k)[:, None] * u0)
    pos = dist_au[:, None] * u0 + vel * (J2000_JD - CATALOGUE_EPOCH_JD)
    d1 = np.linalg.norm(pos, axis=1)
    u1 = pos / d1[:, None]
    ra1 = np.arctan2(u1[:, 1], u1[:, 0]) % (2.0 * np.pi)
    dec1 = np.arcsin(np.clip(u1[:, 2], -1.0, 1.0))
    _, p1, q1 = axes(ra1, dec1)
    pm_ra1 = np.sum(vel * p1, axis=1) / d1 * 365.25 * MAS_PER_RAD
    pm_dec1 = np.sum(vel * q1, axis=1) / d1 * 365.25 * MAS_PER_RAD
    rv1 = np.sum(vel * u1, axis=1) * AU_KM / DAY_S
    plx1 = MAS_PER_RAD / d1
    return np.degrees(ra1), np.degrees(dec1), pm_ra1, pm_dec1, plx1, rv1


def load_catalogue(path: str | os.PathLike[str] | None = None) -> StarCatalogue:
    """Reads and checks a star catalogue file in the format of data/stars_hip2.csv (lines
    starting with '#' are comments; then the header line; then one star a line).
    Raises ValueError naming the file, and the line, for a missing or unreadable file, a
    file over 1 MiB, text that is not UTF-8, a missing or different header, a row with
    the wrong number of fields or a bad value, a name used twice, or no star at all."""
    p = CATALOGUE_PATH if path is None else Path(path)
    try:
        size = p.stat().st_size
        if size > MAX_CATALOGUE_BYTES:
            raise ValueError(f"star catalogue {p}: file too large ({size} bytes, at most "
                             f"{MAX_CATALOGUE_BYTES})")
        raw = p.read_bytes()
    except OSError as e:
        raise ValueError(f"star catalogue {p}: cannot be read ({e.strerror or e})") from None
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        bad_line = raw[:e.start].count(b"\n") + 1
        raise _error(p, bad_line, "not UTF-8 text") from None
    header_seen = False
    stars: list[Star] = []
    names: dict[str, int] = {}
    line_no = 0
    for line_no, line in enumerate(text.splitlines(), start=1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split(",")
        if not header_seen:
            if tuple(f.strip() for f in fields) != HEADER:
                raise _error(p, line_no, f"expected the header {','.join(HEADER)}")
            header_seen = True
            continue
        s = _parse_row(p, line_no, fields)
        key = _key(s.name)
        if key in names:
            raise _error(p, line_no, f"star {s.name!r} already given on line {names[key]}")
        names[key] = line_no
        stars.append(s)
    if not header_seen:
        raise ValueError(f"star catalogue {p}: no header line")
    if not stars:
        raise ValueError(f"star catalogue {p}: no stars")
    if not text.endswith("\n"):
        # A last line without its newline is where a cut-off file ends.
        raise _error(p, line_no, "the file ends inside a line (truncated?)")
    return StarCatalogue(stars, p)


@lru_cache(maxsize=1)
def default_catalogue() -> StarCatalogue:
    """The package's catalogue, read once."""
    return load_catalogue()


def star_names() -> list[str]:
    """Names of the package's stars, in catalogue order."""
    return default_catalogue().names()


# Star places of each sky for the package's catalogue, built on first use.
_places: weakref.WeakKeyDictionary[Any, Any] = weakref.WeakKeyDictionary()
_places_lock = threading.Lock()


def _star_places(sky: Ephemeris) -> Any:
    with _places_lock:
        engine = _places.get(sky)
        if engine is None:
            cat = default_catalogue()
            ra, dec, pmra, pmdec, plx, rv = cat.astrometry_j2000()
            engine = sky._native._StarPlaces(
                ra.tolist(), dec.tolist(), pmra.tolist(), pmdec.tolist(), plx.tolist(),
                rv.tolist(), sky._evaluator(399), sky._evaluator(10), sky._evaluator(5),
                sky._evaluator(6), RATE_STEP_DAYS)
            _places[sky] = engine
        return engine


def _instant(sky: Ephemeris, t: Time, what: str) -> tuple[float, float]:
    jd_tt, jd_tdb = as_time(t, "t").jd_tt, t.jd_tdb
    if np.ndim(jd_tt) != 0:
        raise ValueError(f"{what} takes one instant, not an array of them")
    tt, tdb = float(jd_tt), float(jd_tdb)
    # The span keeps its margin for the rate step; the instant passed is quoted.
    sky._check_span(tdb)
    return tt, tdb


def _points(rows: npt.NDArray[np.float64], names: list[str],
            indices: Iterable[int]) -> dict[str, Point]:
    values = rows.tolist()
    return {names[i]: make_point(names[i], values[i][0], values[i][1], values[i][2] / AU_KM,
                                 values[i][3])
            for i in indices}


def star(sky: Ephemeris, name: str, t: Time) -> Point:
    """Apparent geocentric place of the named star at t on the true ecliptic and equinox
    of date: ``.lon``, ``.lat`` (degrees), ``.dist_au``, ``.speed`` (degrees/day).
    Unknown names raise ValueError with the closest accepted names."""
    cat = default_catalogue()
    i = cat.index(name)
    tt, tdb = _instant(sky, t, "star()")
    rows = _star_places(sky).places(tt, tdb)
    return _points(rows, cat.names(), [i])[cat.names()[i]]


def stars(sky: Ephemeris, t: Time, names: Iterable[str] | None = None) -> dict[str, Point]:
    """Apparent places of the named stars (all of the catalogue when names is None) at t,
    by catalogue name, in the order asked."""
    cat = default_catalogue()
    indices = (list(range(len(cat))) if names is None
               else [cat.index(n) for n in names])
    tt, tdb = _instant(sky, t, "stars()")
    rows = _star_places(sky).places(tt, tdb)
    return _points(rows, cat.names(), indices)


_conjunction_records: list[Any] = []


def _conjunction_record() -> Any:
    if not _conjunction_records:
        from ._native import slot_builder

        _conjunction_records.append(slot_builder(StarConjunction))
    return _conjunction_records[0]


def star_conjunctions(sky: Ephemeris, points: Mapping[str, Point] | Iterable[Point], t: Time,
                      orb: float = 1.0, by: str = "longitude") -> list[StarConjunction]:
    """The chart points within orb degrees of a star at t (the chart's instant), closest
    first (ties by point name, then star name). points: a chart's ``points`` mapping or
    any Points. by "longitude" (the astrological rule) compares ecliptic longitudes
    alone, whatever the latitudes; by "separation" the great-circle angle between point
    and star. Raises ValueError for a bad orb or by, a point whose lon or lat is not
    finite, or an instant outside the kernel's span; TypeError for an item that is not
    a Point."""
    orb_f = _check_conjunction_args(orb, by)
    plist = list(points.values()) if isinstance(points, Mapping) else list(points)
    for p in plist:
        if not isinstance(p, Point):
            raise TypeError(f"points must be Point objects, not {type(p).__name__}")
    jd_tt, jd_tdb = as_time(t, "t").jd_tt, t.jd_tdb
    if np.ndim(jd_tt) != 0:
        raise ValueError("star_conjunctions() takes one instant, not an array of them")
    tt, tdb = float(jd_tt), float(jd_tdb)
    sky._check_span(tdb)
    if not plist:
        return []
    return _conjunctions(sky, plist, tt, tdb, orb_f, by)


def _check_conjunction_args(orb: float, by: str) -> float:
    orb_f = float(orb)
    if not (math.isfinite(orb_f) and 0.0 <= orb_f <= 180.0):
        raise ValueError(f"orb must be within [0, 180] degrees: {orb!r}")
    if by not in ("longitude", "separation"):
        raise ValueError(f"by must be 'longitude' or 'separation', not {by!r}")
    return orb_f


def _conjunctions(sky: Ephemeris, plist: list[Point], tt: float, tdb: float, orb: float,
                  by: str) -> list[StarConjunction]:
    """star_conjunctions for checked arguments: Points, an instant within the kernel's
    span (TT and TDB Julian dates), an orb within [0, 180], by "longitude" or
    "separation". The native star places find the pairs and make the records: longitude
    differences wrapped into (-180, 180] as ((d + 180) mod 360) - 180, the separation
    by the haversine form, sorted on (|delta_lon| or separation, point, star)."""
    found: list[StarConjunction] = _star_places(sky).conjunctions(
        tt, tdb, plist, orb, by == "longitude", default_catalogue()._name_tuple,
        _conjunction_record())
    return found
