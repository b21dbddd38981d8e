"""Primary directions: the speculum of a chart and the arcs, keys and dates of its
directions.

Conventions (also in docs/astro.md):

- Speculum. Each point's right ascension and declination come from its ecliptic
  longitude and latitude through the chart's true obliquity (the angles, cusps, lots and
  aspect points have latitude 0). Hour angle HA = ARMC - RA reduced to [-180, 180),
  negative east of the meridian. Ascensional difference AD = asin(tan(phi) tan(dec)),
  diurnal semi-arc DSA = 90 + AD and nocturnal NSA = 90 - AD (Ptolemy, Almagest II.7;
  the semi-arc recipe of Placidus, Primum Mobile, 1657). A point is upper when
  |HA| <= DSA and eastern when HA < 0. The Placidian fraction is f = HA / DSA above the
  horizon and continues into the nocturnal semi-arc below it (f = +-(1 + (|HA| - DSA) /
  NSA)), the inverse of the module's required hour angle. A point for which
  |tan(phi) tan(dec)| > 1 never rises or sets: it has no semi-arc, takes part in no
  direction, and is listed in ``PrimaryDirections.without_semi_arc``.
- Methods. "placidus" is the Placidian mundane (semi-arc) method: the promissor is
  carried by the diurnal rotation to the significator's proportional place in its own
  semi-arcs (module: compute_placidian_arcs_matrix). "regiomontanus" and "campanus"
  direct under the pole of the significator's circle of position (module:
  compute_under_pole_arcs_matrix; the circle through the north and south points of the
  horizon is the same for both systems, so both give the same arcs). "placidus_zodiacal"
  (without latitude: the promissor's ecliptic point at latitude 0) and
  "placidus_zodiacal_latitude" (with the promissor's latitude) direct under the
  significator's Placidian pole, tan(P) = sin(AD_P) / tan(dec) with AD_P = (MD / SA) AD
  (M. Gansten, Primary Directions, 2009, ch. 6); the package composes them from the
  speculum with the module's oblique ascension under the pole (OA = RA - AD_P under
  pole P for an eastern significator, OD = RA + AD_P for a western one).
- Direct and converse. The direct arc is the rotation that brings the promissor to the
  significator. The converse is the classical one: the roles are exchanged and the arc
  is taken under the promissor's pole (or in the promissor's semi-arcs), never the
  complement of the direct arc.
- Keys (degrees of arc per year of life): "ptolemy" 1 (Ptolemy, Tetrabiblos III.10);
  "naibod" 0.98564733 = 59'08.33", the Sun's mean daily motion in longitude (V. Naibod,
  Enarratio elementorum astrologiae, 1560); "cardan" 59'12" (G. Cardano, Commentaria in
  Ptolemaeum, 1554); "solar_arc_ra" the Sun's apparent motion in right ascension on
  the day after birth; "solar_arc_ra_yearly" the true solar arc year by year (the age is
  the number of days after birth at which the Sun's right ascension has advanced by the
  arc, one day for a year: Placidus, Primum Mobile); a positive float is a user's key.
  The perfection date is the birth plus the age in tropical years of 365.24219 days.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from collections.abc import Iterator, Sequence
from typing import TYPE_CHECKING, Any

import numpy as np
from numpy.typing import NDArray

from . import charting
from ._natal_checks import require_chart, require_instant
from ._native import native
from .speculum import (_HAS, SpeculumPoint, _chart_points, _lookup, _named_longitude,
                       _speculum_columns, _speculum_rows, speculum)

if TYPE_CHECKING:
    from .chart import Chart
    from .ephemeris import Ephemeris
    from .time import Time

TROPICAL_YEAR_DAYS = 365.24219
NAIBOD_KEY = 0.98564733
CARDAN_KEY = 59.0 / 60.0 + 12.0 / 3600.0
KEYS: dict[str, str] = {
    "ptolemy": "1 degree a year (Ptolemy, Tetrabiblos III.10)",
    "naibod": "59'08.33\" a year, the Sun's mean daily motion (V. Naibod, 1560)",
    "cardan": "59'12\" a year (G. Cardano, Commentaria in Ptolemaeum, 1554)",
    "solar_arc_ra": "the Sun's motion in right ascension on the day after birth",
    "solar_arc_ra_yearly": "the true solar arc in right ascension, a day after birth for "
                           "each year (Placidus, Primum Mobile, 1657)",
}
METHODS: dict[str, str] = {
    "placidus": "Placidian mundane (semi-arc) directions",
    "regiomontanus": "under the pole of the significator's circle of position",
    "campanus": "under the pole of the significator's circle of position (as regiomontanus)",
    "placidus_zodiacal": "under the significator's Placidian pole, without latitude",
    "placidus_zodiacal_latitude": "under the significator's Placidian pole, with the "
                                  "promissor's latitude",
}
ASPECTS: dict[str, float] = {"conjunction": 0.0, "sextile": 60.0, "square": 90.0,
                             "trine": 120.0, "opposition": 180.0}
DEFAULT_PROMISSORS = ("Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn",
                      "Uranus", "Neptune", "Pluto", "True Node", "Fortune")
DEFAULT_SIGNIFICATORS = ("Asc", "MC", "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter",
                         "Saturn")


@dataclass(frozen=True)
class Direction:
    """One primary direction: ``promissor`` (with its ``aspect``, "conjunction" etc.,
    and ``side``, +1 the sinister and -1 the dexter aspect point), carried to
    ``significator``; ``arc`` in degrees; ``converse``; the ``age`` in years through the
    key and the TT Julian date ``jd_tt`` (and ``date``) it perfects."""

    promissor: str
    aspect: str
    side: int
    significator: str
    converse: bool
    arc: float
    age: float
    jd_tt: float

    @property
    def date(self) -> Time:
        """The instant the direction perfects (TT)."""
        from .time import Time

        return Time.tt(self.jd_tt)


class PrimaryDirections:
    """The directions of a chart, sorted by age, and how they were computed. The
    directions are held as columns (NumPy arrays of the same length: ``arc``, ``age``,
    ``jd_tt``, ``converse``, and the indices ``promissor_index`` into ``promissors``,
    ``aspect_index`` into ``aspects``, ``side``, ``significator_index`` into
    ``significators``); ``directions`` (and iteration, indexing) gives them as Direction
    records. ``without_semi_arc`` names the points (significators, promissors and their
    aspect points, as "Mars square sinister") that never rise or set at the latitude
    and so take part in no direction."""

    def __init__(self, method: str, key: str, key_source: str, promissors: Sequence[str],
                 aspects: Sequence[str], significators: Sequence[str],
                 columns: dict[str, NDArray[Any]], without_semi_arc: list[str]) -> None:
        self.method = method
        self.key = key
        self.key_source = key_source
        self.promissors = tuple(promissors)
        self.aspects = tuple(aspects)
        self.significators = tuple(significators)
        self.arc: NDArray[np.float64] = columns["arc"]
        self.age: NDArray[np.float64] = columns["age"]
        self.jd_tt: NDArray[np.float64] = columns["jd_tt"]
        self.converse: NDArray[np.bool_] = columns["converse"]
        self.promissor_index: NDArray[np.int64] = columns["promissor"]
        self.aspect_index: NDArray[np.int64] = columns["aspect"]
        self.side: NDArray[np.int64] = columns["side"]
        self.significator_index: NDArray[np.int64] = columns["significator"]
        self.without_semi_arc = without_semi_arc
        self._records: list[Direction] | None = None

    @property
    def directions(self) -> list[Direction]:
        """The directions as records, sorted by age."""
        if self._records is None:
            p, a, g = self.promissors, self.aspects, self.significators
            self._records = [
                Direction(p[i], a[k], sd, g[j], cv, arc, age, jd)
                for i, k, sd, j, cv, arc, age, jd in zip(
                    self.promissor_index.tolist(), self.aspect_index.tolist(),
                    self.side.tolist(), self.significator_index.tolist(),
                    self.converse.tolist(), self.arc.tolist(), self.age.tolist(),
                    self.jd_tt.tolist())]
        return self._records

    def __iter__(self) -> Iterator[Direction]:
        return iter(self.directions)

    def __len__(self) -> int:
        return int(self.arc.shape[0])

    def __getitem__(self, i: int) -> Direction:
        return self.directions[i]

    def __repr__(self) -> str:
        return (f"PrimaryDirections(method={self.method!r}, key={self.key!r}, "
                f"{len(self)} directions)")


def _check_choice(name: str, value: str, accepted: dict[str, str]) -> str:
    if isinstance(value, str) and value.strip().lower() in accepted:
        return value.strip().lower()
    raise ValueError(f"{name} must be one of {', '.join(accepted)} (got {value!r})")


def _aspect_point_name(promissor: str, aspect: str, side: int) -> str:
    """"Mars" (the conjunction), "Mars opposition", "Mars square sinister" (the aspect
    cast forward in the order of the signs) or "Mars square dexter"."""
    if aspect == "conjunction":
        return promissor
    if ASPECTS[aspect] == 180.0:
        return f"{promissor} {aspect}"
    return f"{promissor} {aspect} {'sinister' if side > 0 else 'dexter'}"


def _sun_ra_at(sky: Ephemeris, natal: Chart, days: NDArray[np.float64],
               origin: float) -> NDArray[np.float64]:
    """The Sun's apparent right ascension ``days`` after birth less ``origin``, within
    half a turn of the daily motion's count (degrees, increasing with the days)."""
    from .time import Time

    charts = charting.charts(sky, Time.tt(natal.time.jd_tt + np.asarray(days, dtype=np.float64)),
                             natal.lat, natal.lon)
    lon = np.radians(charts.points["Sun"].lon)
    lat = np.radians(charts.points["Sun"].lat)
    eps = np.radians(charts.obliquity)
    ra = np.degrees(np.arctan2(np.sin(lon) * np.cos(eps) - np.tan(lat) * np.sin(eps),
                               np.cos(lon)))
    # The Sun moves about 0.9856 degree a day in right ascension on average.
    turns = np.round((NAIBOD_KEY * np.asarray(days) - (ra - origin)) / 360.0)
    out: NDArray[np.float64] = ra - origin + 360.0 * turns
    return out


def _sun_ra_days(sky: Ephemeris, natal: Chart, days: float) -> tuple[NDArray[np.float64],
                                                               NDArray[np.float64]]:
    """Days after birth (0..days, every day) and the Sun's apparent right ascension
    there, unwrapped from the natal value (degrees)."""
    from .time import Time

    n = int(math.ceil(days)) + 2
    offsets = np.arange(n, dtype=np.float64)
    tt = natal.time.jd_tt + offsets
    times = Time.tt(tt)
    charts = charting.charts(sky, times, natal.lat, natal.lon)
    lon = np.radians(charts.points["Sun"].lon)
    lat = np.radians(charts.points["Sun"].lat)
    eps = np.radians(charts.obliquity)
    ra = np.degrees(np.arctan2(np.sin(lon) * np.cos(eps) - np.tan(lat) * np.sin(eps),
                               np.cos(lon)))
    return offsets, np.unwrap(ra, period=360.0) - ra[0]


def primary_directions(sky: Ephemeris, natal: Chart, method: str = "placidus",
                       key: str | float = "naibod",
                       promissors: Sequence[str] | None = None,
                       significators: Sequence[str] | None = None,
                       aspects: Sequence[str] | None = None, converse: bool = True,
                       ages: tuple[float, float] = (0.0, 100.0),
                       fixed_stars: Sequence[str] = ()) -> PrimaryDirections:
    """The primary directions of ``natal`` whose age falls within ``ages`` (years), sorted
    by age. ``promissors`` (default DEFAULT_PROMISSORS: the planets, the true node and
    the lot of Fortune; any chart point, angle, cusp or lot) are directed with their
    zodiacal ``aspects`` (names of ASPECTS, default all five; both sides of each aspect
    but the conjunction and the opposition) to ``significators`` (default
    DEFAULT_SIGNIFICATORS; "Cusp 1".."Cusp 12" for the cusps). ``method`` is one of
    METHODS, ``key`` one of KEYS or a positive number of degrees per year; ``converse``
    adds the converse directions. ``fixed_stars`` (names of orrim.stars' catalogue) are
    promissors too, by their bodies (the conjunction) at their apparent places of the
    birth, with their latitude except in "placidus_zodiacal". Points without a semi-arc at the latitude are left
    out and listed in the result. Raises ValueError for an unknown method, key, point
    or aspect, or for ages that are not 0 <= first < second (finite)."""
    require_chart(natal, "natal")
    method = _check_choice("method", method, METHODS)
    if isinstance(key, str) and key.strip().lower() in KEYS:
        key_name = key.strip().lower()
        key_source = KEYS[key_name]
    elif not isinstance(key, str) and isinstance(key, (int, float)) and not isinstance(key, bool) and math.isfinite(key) \
            and key > 0:
        key_name = "user"
        key_source = f"{float(key)} degrees a year (user's key)"
    else:
        raise ValueError(f"key must be one of {', '.join(KEYS)} or a positive number of "
                         f"degrees a year (got {key!r})")
    try:
        age0, age1 = float(ages[0]), float(ages[1])
    except (TypeError, ValueError, IndexError):
        raise ValueError(f"ages must be two numbers (first, last), got {ages!r}") from None
    if not (math.isfinite(age0) and math.isfinite(age1) and 0.0 <= age0 < age1):
        raise ValueError(f"ages must be finite with 0 <= first < last, got {ages!r}")
    aspect_names = list(aspects) if aspects is not None else list(ASPECTS)
    for a in aspect_names:
        if a not in ASPECTS:
            raise ValueError(f"unknown aspect {a!r}; choose among {', '.join(ASPECTS)}")
    proms = list(promissors) if promissors is not None else list(DEFAULT_PROMISSORS)
    sigs = list(significators) if significators is not None else list(DEFAULT_SIGNIFICATORS)

    points = _chart_points(natal)
    sig_lon, sig_lat = _lookup(points, sigs, natal)
    prom_lon, prom_lat = _lookup(points, proms, natal)
    # The aspect points of each promissor in the order of aspect_names: the conjunction
    # and the opposition once, the other aspects on both sides (+1 sinister, -1 dexter),
    # on the ecliptic at latitude 0 except where the method keeps the latitude (all
    # points with latitude, or the conjunction itself in the mundane and under-the-pole
    # methods).
    offsets = []
    for k, a in enumerate(aspect_names):
        angle = ASPECTS[a]
        for side in ((1,) if angle in (0.0, 180.0) else (1, -1)):
            offsets.append((k, side, side * angle))
    n_off = len(offsets)
    n_p = len(proms)
    star_names = list(fixed_stars)
    keep_all = method == "placidus_zodiacal_latitude"
    keep_conj = method in ("placidus", "regiomontanus", "campanus")
    row_prom = np.repeat(np.arange(n_p), n_off)
    row_off = np.tile(np.arange(n_off), n_p)
    off = np.array([o[2] for o in offsets])
    keep = np.array([keep_all or (keep_conj and o[2] == 0.0) for o in offsets], dtype=bool)
    lon_parts = [sig_lon, ((prom_lon[:, None] + off[None, :]) % 360.0).ravel()]
    lat_parts = [sig_lat, np.where(keep[None, :], prom_lat[:, None], 0.0).ravel()]
    if star_names:
        from .stars import stars as star_places

        places = star_places(sky, natal.time, star_names)
        conj = next((i for i, o in enumerate(offsets) if o[2] == 0.0), None)
        if conj is None:
            aspect_names.append("conjunction")
            offsets.append((len(aspect_names) - 1, 1, 0.0))
            conj = len(offsets) - 1
        row_prom = np.concatenate([row_prom, n_p + np.arange(len(star_names))])
        row_off = np.concatenate([row_off, np.full(len(star_names), conj)])
        lon_parts.append(np.array([places[n].lon for n in star_names]))
        lat_parts.append(np.array([places[n].lat if keep_all or keep_conj else 0.0
                                   for n in star_names]))
    proms = proms + star_names
    lon = np.concatenate(lon_parts)
    lat = np.concatenate(lat_parts)
    cols = _speculum_columns(natal, lon, lat)
    n_sig = len(sigs)
    has = cols[:, _HAS] != 0.0
    without = sorted({
        sigs[i] if i < n_sig else _aspect_point_name(
            proms[row_prom[i - n_sig]], aspect_names[offsets[row_off[i - n_sig]][0]],
            offsets[row_off[i - n_sig]][1])
        for i in np.flatnonzero(~has).tolist()})
    sig_idx = np.flatnonzero(has[:n_sig])
    prom_idx = np.flatnonzero(has[n_sig:]) + n_sig
    table: NDArray[np.float64] = native._primary_direction_table(
        cols, sig_idx, prom_idx, _METHOD_CODES[method], natal.lat, 0)

    # Arc -> age through the key.
    if key_name == "solar_arc_ra_yearly":
        max_arc = 1.2 * age1 + 5.0
        days, sun_ra = _sun_ra_days(sky, natal, age1 + 1.0)
        sun_ra_birth = _sun_ra_at(sky, natal, np.zeros(1), 0.0)[0]

        def to_age(arc: NDArray[np.float64]) -> NDArray[np.float64]:
            # Between the daily samples, then one Newton step on the Sun's right
            # ascension computed at that age (the daily rate as the derivative).
            age: NDArray[np.float64] = np.interp(arc, sun_ra, days, right=np.inf)
            inside = np.isfinite(age)
            if inside.any():
                rate = np.gradient(sun_ra)
                at = age[inside]
                advanced = _sun_ra_at(sky, natal, at, float(sun_ra_birth))
                age[inside] = at - (advanced - arc[inside]) / np.interp(at, days, rate)
            return age
    else:
        if key_name == "ptolemy":
            rate = 1.0
        elif key_name == "naibod":
            rate = NAIBOD_KEY
        elif key_name == "cardan":
            rate = CARDAN_KEY
        elif key_name == "solar_arc_ra":
            _, sun_ra = _sun_ra_days(sky, natal, 1.0)
            rate = float(sun_ra[1])
        else:
            rate = float(key)
        max_arc = rate * age1

        def to_age(arc: NDArray[np.float64]) -> NDArray[np.float64]:
            out: NDArray[np.float64] = arc / rate
            return out

    # Candidates: arcs within the span's largest arc, a point not directed to itself,
    # sorted by arc natively; every key's age grows with the arc, so the span is a slice.
    prom_of = row_prom[prom_idx - n_sig]
    ids: dict[str, int] = {}
    sig_id = np.array([ids.setdefault(n, len(ids)) for n in sigs], dtype=np.int64)[sig_idx]
    prom_id = np.array([ids.setdefault(n, len(ids)) for n in proms], dtype=np.int64)[prom_of]
    ii, jj, conv, arc = native._primary_direction_select(table, max_arc, sig_id, prom_id,
                                                         bool(converse))
    age = to_age(arc)
    lo = int(np.searchsorted(age, age0, side="left"))
    hi = int(np.searchsorted(age, age1, side="right"))
    ii, jj, conv, arc, age = ii[lo:hi], jj[lo:hi], conv[lo:hi], arc[lo:hi], age[lo:hi]
    which = row_off[prom_idx - n_sig][jj]
    off_aspect = np.array([o[0] for o in offsets], dtype=np.int64)
    off_side = np.array([o[1] for o in offsets], dtype=np.int64)
    columns: dict[str, NDArray[Any]] = {
        "arc": arc, "age": age,
        "jd_tt": float(natal.time.jd_tt) + age * TROPICAL_YEAR_DAYS,
        "converse": conv,
        "promissor": prom_of[jj],
        "aspect": off_aspect[which],
        "side": off_side[which],
        "significator": sig_idx[ii].astype(np.int64)}
    return PrimaryDirections(method, key_name, key_source, proms, aspect_names, sigs, columns,
                             without)


_METHOD_CODES = {"placidus": "P", "regiomontanus": "R", "campanus": "C",
                 "placidus_zodiacal": "Z", "placidus_zodiacal_latitude": "Z"}


def _speculum_table(rows: Sequence[SpeculumPoint]) -> NDArray[np.float64]:
    """The module's speculum table: ra, dec, ha, dsa, nsa, upper, f, is_eastern, pole."""
    return np.array([(r.ra, r.dec, r.ha, r.dsa, r.nsa, float(r.upper), r.f,
                      float(r.is_eastern), r.pole if r.pole is not None else math.nan)
                     for r in rows], dtype=np.float64).reshape(len(rows), 9)


def _arcs(natal: Chart, method: str, rows: Sequence[SpeculumPoint], sig: Sequence[int],
          prom: Sequence[int], threads: int = 0) -> NDArray[np.float64]:
    """(len(sig), len(prom), 2) direct and converse arcs, natively; NaN for no arc."""
    out: NDArray[np.float64] = native._primary_direction_table(
        _speculum_table(rows), np.asarray(sig, dtype=np.int64),
        np.asarray(prom, dtype=np.int64), _METHOD_CODES[method], natal.lat, threads)
    return out
