"""What astrologers expect of a chart beyond the ten bodies: the lunar nodes and apogees
("Lilith"), sidereal zodiacs (ayanamsas) and the house systems by name or letter.

Lunar points, on the true ecliptic and equinox of date like every other chart point:

    "Mean Node"          mean ascending node: the polynomial of Chapront-Touze &
                         Chapront (Lunar Tables and Programs, 1991; Meeus, Astronomical
                         Algorithms, 2nd ed., eq. 47.7), mean equinox of date, plus the
                         nutation in longitude (IAU 2000A).
    "Mean Lilith"        mean apogee: the mean perigee of the same source plus 180
                         degrees, placed on the mean orbit (inclination 5.1453964 degrees
                         on the ecliptic), so it has a latitude; plus the nutation.
    "True Node"          ascending node of the osculating orbit of the Moon's geometric
    "Osculating Lilith"  geocentric state (DE kernel, no light time or aberration) on
                         the ecliptic of date, and its apogee (the direction opposite to
                         the eccentricity vector; GM = GM_Earth + GM_Moon of DE440).

Daily motions are central differences over +/- 0.01 day.

Ayanamsas: the mean ayanamsa is the value at a reference epoch plus the IAU 2006
general precession in longitude p_A accumulated since (Capitaine et al. 2003); with
``true=True`` the nutation in longitude of the date is added (the distance of the true
equinox from the sidereal origin). The named definitions (mean values, epochs in TT):

    lahiri         23 15 00.658 true at 1956 March 21, 0h (Indian Astronomical
                   Ephemeris / Calendar Reform Committee 1955), i.e. 23 14 43.880 mean
                   after removing the IAU 2000A nutation of that instant (16.778")
    fagan_bradley  24 02 31.36 at B1950.0 (JD 2433282.4235): the Synetic Vernal Point
                   at 335 57 28.64 (Fagan & Bradley)
    raman          21 00 52 at J1900 (JD 2415020.0; B. V. Raman)
    krishnamurti   22 21 50 at J1900 (JD 2415020.0; K. S. Krishnamurti)

House systems, by pyswisseph's letters or by name: C Campanus, E Equal, K Koch,
O Porphyry, P Placidus, R Regiomontanus, W Whole Sign, B Alcabitius, M Morinus,
X Meridian, T Topocentric, D Equal from the MC, V Vehlow, and (see orrim.houses)
F Carter poli-equatorial, G Gauquelin sectors (36), H horizon, I Sunshine (Treindl),
i Sunshine (Makransky), J Savard-A, L Pullen SD, N equal from 0 Aries, Q Pullen SR,
S Sripati, U Krusinski-Pisa, Y APC. Above the polar circles Placidus, Koch,
Topocentric and the Gauquelin sectors have no cusps: ValueError, or the Porphyry cusps
with ``polar="porphyry"``.
"""

from __future__ import annotations

import math
from dataclasses import dataclass, replace
from typing import TYPE_CHECKING, Any

import numpy as np
from numpy.typing import NDArray

from ._checks import as_jd, as_time, is_real
from . import ayanamsas as _ayanamsa_table
from ._native import ensure_tables
from .ayanamsas import StarAyanamsa
from .chart import Chart, Point
from .time import Time
from .time._base import _J2000

if TYPE_CHECKING:
    from .ephemeris import Ephemeris

__all__ = [
    "AYANAMSAS",
    "STAR_AYANAMSAS",
    "HOUSE_SYSTEMS",
    "LUNAR_POINT_NAMES",
    "Ayanamsa",
    "ayanamsa",
    "complete_chart",
    "house_cusps",
    "house_system_code",
    "lunar_points",
    "lunar_points_array",
]

LUNAR_POINT_NAMES: tuple[str, ...] = ("Mean Node", "True Node", "Mean Lilith", "Osculating Lilith")
LUNAR_STEP_DAYS = 1.0 / 24.0   # the chart engine's rate step: the same points as in charts

# Barycentric evaluators the lunar points read.
_MOON_ID = 301
_EARTH_ID = 399


def _dms(d: float, m: float, s: float) -> float:
    return d + m / 60.0 + s / 3600.0


@dataclass(frozen=True, slots=True)
class Ayanamsa:
    """A sidereal zodiac: its mean ayanamsa ``value_deg`` (degrees, no nutation) at the
    reference epoch ``epoch_jd_tt`` (TT Julian date). Between epochs it grows with the
    general precession in longitude."""

    value_deg: float
    epoch_jd_tt: float
    name: str = "user"

    def __post_init__(self) -> None:
        as_jd(self.epoch_jd_tt, "epoch_jd_tt")
        if not is_real(self.value_deg):
            raise TypeError(f"value_deg must be a number of degrees, not {self.value_deg!r}")
        if not math.isfinite(self.value_deg) or not math.isfinite(self.epoch_jd_tt):
            raise ValueError("Ayanamsa value_deg and epoch_jd_tt must be finite")

    def at(self, jd_tt: float | NDArray[np.float64], *, true: bool = False) -> float | NDArray[np.float64]:
        """The ayanamsa (degrees) at TT Julian date(s) jd_tt; with true=True the
        nutation in longitude is added."""
        if isinstance(jd_tt, Time):
            raise TypeError("jd_tt must be TT Julian dates (numbers), not a Time: pass its "
                            ".jd_tt, or use orrim.astro.ayanamsa(t, name)")
        jd = np.asarray(jd_tt)
        if jd.dtype.kind in "fiu" and jd.size:
            # The precession polynomials diverge far from J2000 (-1.6e26 degrees at JD 1e12).
            far = ~(np.abs(jd.astype(np.float64) - _J2000) <= _AYANAMSA_REACH_DAYS)
            if far.any():
                bad = float(jd.reshape(-1)[int(np.argmax(far.reshape(-1)))])
                raise ValueError(f"jd_tt must lie within 1e7 days (27,000 years) of J2000, "
                                 f"not {bad}")
        out = ensure_tables()._ayanamsa(jd_tt, self.epoch_jd_tt, self.value_deg, bool(true))
        if np.ndim(jd_tt) == 0:
            return float(out[0])
        return np.asarray(out).reshape(np.shape(jd_tt))


# Julian dates an ayanamsa is given for lie this close to J2000 (days).
_AYANAMSA_REACH_DAYS = 1e7

# IAU 2000A nutation in longitude at 1956 March 21, 0h TT (arcseconds); the published
# Lahiri value is the true one, the definition here keeps the mean one.
_LAHIRI_NUTATION_ARCSEC = 16.77793

AYANAMSAS: dict[str, Ayanamsa] = {
    "lahiri": Ayanamsa(_dms(23, 15, 0.658) - _LAHIRI_NUTATION_ARCSEC / 3600.0, 2435553.5, "lahiri"),
    "fagan_bradley": Ayanamsa(_dms(24, 2, 31.36), 2433282.4235, "fagan_bradley"),
    "raman": Ayanamsa(_dms(21, 0, 52.0), 2415020.0, "raman"),
    "krishnamurti": Ayanamsa(_dms(22, 21, 50.0), 2415020.0, "krishnamurti"),
}
# The further epoch definitions of orrim.ayanamsas (with their sources there).
AYANAMSAS.update({name: Ayanamsa(value, epoch, name)
                  for name, (epoch, value, _) in _ayanamsa_table.EPOCH_DEFINITIONS.items()})
# The zodiacs a star fixes (true Citra, Pushya, Mula, the Galactic Centre ones): their
# ayanamsa needs the Sky, sky.ayanamsa(t, name).
STAR_AYANAMSAS: dict[str, StarAyanamsa] = dict(_ayanamsa_table.STAR_DEFINITIONS)
_AYANAMSA_ALIASES = {"kp": "krishnamurti", "chitrapaksha": "lahiri", "true_chitra": "true_citra",
                     "galactic_center": "galactic_centre", "ushashashi": "usha_shashi",
                     "bhasin": "jn_bhasin", "kp_new": "kp_senthilathiban"}


def _resolve_ayanamsa(name_or_definition: str | Ayanamsa | StarAyanamsa) -> Ayanamsa | StarAyanamsa:
    if isinstance(name_or_definition, (Ayanamsa, StarAyanamsa)):
        return name_or_definition
    if isinstance(name_or_definition, str):
        key = name_or_definition.strip().lower().replace("-", "_").replace(" ", "_")
        key = _AYANAMSA_ALIASES.get(key, key)
        if key in AYANAMSAS:
            return AYANAMSAS[key]
        if key in STAR_AYANAMSAS:
            return STAR_AYANAMSAS[key]
        raise ValueError(
            f"unknown ayanamsa {name_or_definition!r}; accepted: "
            f"{', '.join([*AYANAMSAS, *STAR_AYANAMSAS])} or an Ayanamsa(value_deg, epoch_jd_tt)")
    raise TypeError("ayanamsa must be a name or an Ayanamsa(value_deg, epoch_jd_tt)")


def _jd_tt(t: Any) -> float | NDArray[np.float64]:
    jd = getattr(t, "jd_tt", None)
    if jd is None:
        raise TypeError("t must be an orrim.Time")
    return jd  # type: ignore[no-any-return]


def ayanamsa(t: Time, name_or_definition: str | Ayanamsa, *, true: bool = False,
             sky: Ephemeris | None = None) -> float | NDArray[np.float64]:
    """The ayanamsa in degrees at t (a Time, scalar or array) for a named sidereal zodiac
    (see AYANAMSAS and STAR_AYANAMSAS) or a user-defined Ayanamsa; mean unless
    true=True. The star zodiacs need ``sky`` and one instant (sky.ayanamsa passes
    itself)."""
    definition = _resolve_ayanamsa(name_or_definition)
    if isinstance(definition, StarAyanamsa):
        if sky is None:
            raise ValueError(f"the ayanamsa {definition.name!r} is fixed by a star and needs "
                             "the sky: use sky.ayanamsa(t, name)")
        return definition.at(sky, t, true=true)
    return definition.at(_jd_tt(t), true=true)


def lunar_points_array(sky: Ephemeris, t: Time) -> NDArray[np.float64]:
    """The lunar points at the instants of t: array (N, 4, 4) in the order of
    LUNAR_POINT_NAMES, each row lon, lat (degrees), dist (au), speed (degrees/day)."""
    as_time(t, "t")
    jd_tt = np.atleast_1d(np.asarray(t.jd_tt, dtype=np.float64))
    jd_tdb = np.atleast_1d(np.asarray(t.jd_tdb, dtype=np.float64))
    if jd_tdb.size and bool(np.all(np.isfinite(jd_tdb))):
        # Non-finite instants are refused natively, naming the record.
        # The span keeps its margin for the rate step; the instants passed are quoted.
        sky._check_span(float(jd_tdb.min()))
        sky._check_span(float(jd_tdb.max()))
    out = sky._native._lunar_points(sky._evaluator(_MOON_ID), sky._evaluator(_EARTH_ID), jd_tt, jd_tdb,
                               LUNAR_STEP_DAYS)
    return np.asarray(out)


def lunar_points(sky: Ephemeris, t: Time) -> dict[str, Point]:
    """The mean and true node and the mean and osculating apogee at one instant, by name
    ("Mean Node", "True Node", "Mean Lilith", "Osculating Lilith")."""
    if np.ndim(as_time(t, "t").jd_tt) != 0:
        raise ValueError("lunar_points takes one instant; use lunar_points_array for arrays")
    rows = lunar_points_array(sky, t)[0]
    return {name: Point(name, float(r[0]), float(r[1]), float(r[2]), float(r[3]))
            for name, r in zip(LUNAR_POINT_NAMES, rows, strict=True)}


HOUSE_SYSTEMS: dict[str, str] = {
    "placidus": "P",
    "koch": "K",
    "porphyry": "O",
    "regiomontanus": "R",
    "campanus": "C",
    "equal": "E",
    "whole_sign": "W",
    "alcabitius": "B",
    "morinus": "M",
    "meridian": "X",
    "axial_rotation": "X",
    "topocentric": "T",
    "polich_page": "T",
    "equal_mc": "D",
    "vehlow": "V",
    "carter": "F",
    "carter_poli_equatorial": "F",
    "gauquelin": "G",
    "gauquelin_sectors": "G",
    "horizon": "H",
    "azimuthal": "H",
    "sunshine": "I",
    "sunshine_treindl": "I",
    "sunshine_makransky": "i",
    "savard_a": "J",
    "pullen_sd": "L",
    "pullen_sinusoidal_delta": "L",
    "pullen_sr": "Q",
    "pullen_sinusoidal_ratio": "Q",
    "equal_aries": "N",
    "sripati": "S",
    "krusinski": "U",
    "krusinski_pisa": "U",
    "apc": "Y",
}
_LETTERS = frozenset(HOUSE_SYSTEMS.values())


def house_system_code(system: str) -> str:
    """The one-letter code of a house system given by name (case and spaces or hyphens
    ignored: "Whole Sign", "equal-mc") or by its letter ("P", "B", ...)."""
    if not isinstance(system, str):
        raise TypeError("house system must be a name or a letter")
    if len(system) == 1 and system in _LETTERS:
        return system
    if len(system) == 1 and system.upper() in _LETTERS:
        return system.upper()
    key = system.strip().lower().replace("-", "_").replace(" ", "_")
    if key in HOUSE_SYSTEMS:
        return HOUSE_SYSTEMS[key]
    raise ValueError(
        f"unknown house system {system!r}; accepted: {', '.join(HOUSE_SYSTEMS)} "
        f"or one of the letters {', '.join(sorted(_LETTERS))}")


def house_cusps(armc: float, obliquity: float, lat: float, system: str,
                polar: str | None = None, sun_dec: float | None = None) -> tuple[float, ...]:
    """Twelve cusps (degrees, cusp 1 first) of a house system by name or letter from the
    right ascension of the Midheaven, the obliquity and the latitude (degrees); 36 for
    the Gauquelin sectors ("G", sector 1 from the Ascendant, clockwise).

    The Sunshine systems ("I" Treindl's, "i" Makransky's) need the Sun's declination
    ``sun_dec`` (degrees). Above the polar circles (|lat| > 90 - obliquity) Placidus,
    Koch, Topocentric and the Gauquelin sectors raise ValueError with the reason, as
    Makransky's Sunshine does for a circumpolar Sun, unless polar="porphyry" asks for
    the Porphyry cusps instead (twelve of them)."""
    if polar is not None and polar != "porphyry":
        raise ValueError(f"polar must be None or 'porphyry' (got {polar!r})")
    code = house_system_code(system)
    if code in ("I", "i") and sun_dec is None:
        raise ValueError(f"the Sunshine houses ({code!r}) need the Sun's declination: "
                         "pass sun_dec (degrees)")
    cusps = ensure_tables()._house_cusps_all(float(armc), float(obliquity), float(lat), code,
                                             "raise" if polar is None else "porphyry",
                                             math.nan if sun_dec is None else float(sun_dec))
    return tuple(float(c) for c in cusps)


def _sidereal(lon: float, offset: float) -> float:
    v = (lon - offset) % 360.0
    return 0.0 if v >= 360.0 else v


def complete_chart(sky: Ephemeris, chart: Chart, zodiac: str | Ayanamsa | StarAyanamsa = "tropical",
                   *, lunar: bool = True) -> Chart:
    """The chart with the lunar points (LUNAR_POINT_NAMES) added to ``points`` and, for a
    sidereal zodiac (a name of AYANAMSAS or an Ayanamsa), every longitude - the points,
    the cusps, the Ascendant, Midheaven, Vertex and East Point - less the TRUE ayanamsa
    of the instant (the chart's longitudes are on the true equinox of date). ARMC,
    latitudes, distances and daily motions are unchanged. ``extras`` records
    "zodiac" and, when sidereal, "ayanamsa" (degrees)."""
    if not isinstance(chart, Chart):
        raise TypeError(f"chart must be an orrim Chart, not {type(chart).__name__}")
    points = dict(chart.points)
    if lunar:
        points.update(lunar_points(sky, chart.time))
    extras = dict(chart.extras)
    if isinstance(zodiac, str) and zodiac.strip().lower() == "tropical":
        extras["zodiac"] = "tropical"
        return replace(chart, points=points, extras=extras)
    definition = _resolve_ayanamsa(zodiac)
    if isinstance(definition, StarAyanamsa):
        offset = definition.at(sky, chart.time, true=True)
    else:
        offset = float(definition.at(float(_jd_tt(chart.time)), true=True))
    extras["zodiac"] = definition.name
    extras["ayanamsa"] = offset
    points = {name: replace(p, lon=_sidereal(p.lon, offset)) for name, p in points.items()}
    return replace(chart, points=points,
                   cusps=tuple(_sidereal(c, offset) for c in chart.cusps),
                   asc=_sidereal(chart.asc, offset), mc=_sidereal(chart.mc, offset),
                   vertex=_sidereal(chart.vertex, offset),
                   east_point=_sidereal(chart.east_point, offset), extras=extras)
