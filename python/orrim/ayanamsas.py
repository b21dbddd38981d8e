"""The sidereal zodiacs astrologers use: each ayanamsa's definition and its source.

Two kinds:

* Epoch definitions (``orrim.astro.Ayanamsa`` values in orrim.astro.AYANAMSAS): the
  mean ayanamsa (no nutation) at a reference epoch, grown since by the IAU 2006 general precession in longitude p_A
  (Capitaine et al. 2003). Values and epochs are those the defining authors published,
  as collected in the Swiss Ephemeris documentation (Astrodienst, "Swiss Ephemeris",
  section 2.9, "Sidereal ephemerides"); epochs published in UT (the ancient ones) are
  taken as TT - the few hours of Delta T there move the ayanamsa by under 0.02".
* Star definitions (``StarAyanamsa``): the zodiac is fixed by a star (or the Galactic
  Centre) at a given sidereal longitude, so the TRUE ayanamsa of an instant is the
  star's apparent longitude of date (orrim.stars: light time, deflection, annual
  aberration, IAU 2006/2000A) less that longitude, and the mean one less the nutation
  in longitude too. They need the Sky (the Earth's motion): sky.ayanamsa(t, name).
"""

from __future__ import annotations

import math
import threading
import weakref
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

import numpy as np

if TYPE_CHECKING:
    from .ephemeris import Ephemeris as Sky
    from .time import Time

J1900 = 2415020.0
B1950 = 2433282.42345905
J2000 = 2451545.0


def _dms(d: float, m: float, s: float) -> float:
    return d + m / 60.0 + s / 3600.0


# name -> (epoch TT JD, mean ayanamsa at the epoch in degrees, definition and source)
EPOCH_DEFINITIONS: dict[str, tuple[float, float, str]] = {
    "de_luce": (1721057.5, 0.0,
                "R. DeLuce, Constellational Astrology (1963), p. 5: zero at 1 January 1 BC "
                "(Julian)"),
    "usha_shashi": (J1900, 360.0 - 341.33904,
                    "Usha & Shashi, Hindu Astrological Calculations (1978), as R. Hand's NOVA "
                    "gives it: 18 39 39.46 at J1900"),
    "djwhal_khul": (J1900, 360.0 - 333.0369024,
                    "the vernal point enters Aquarius on 1 July 2117 (P. Lindsay; G. Dawson): "
                    "26 57 47.15 at J1900"),
    "yukteshwar": (J1900, 360.0 - 338.917778,
                   "Sri Yukteswar, The Holy Science (1920), as D. Cochrane reads it: "
                   "21 04 56 at J1900"),
    "jn_bhasin": (J1900, 360.0 - 338.634444,
                  "J. N. Bhasin, as D. Cochrane gives it: 21 21 56 at J1900"),
    "babylonian_kugler1": (1684532.5, -5.66667,
                           "F. X. Kugler, Sternkunde und Sterndienst in Babel (1900): -5 40 at "
                           "-99 (JD 1684532.5)"),
    "babylonian_kugler2": (1684532.5, -4.26667, "Kugler's second zodiac: -4 16 at -99"),
    "babylonian_kugler3": (1684532.5, -3.41667, "Kugler's third zodiac: -3 25 at -99"),
    "babylonian_huber": (1684532.5, -4.46667,
                         "P. Huber, Centaurus 5, 192 (1958): -4 28 at -99"),
    "babylonian_eta_piscium": (1673941.0, -5.079167,
                               "R. Mercier: eta Piscium culminates with the zero point, "
                               "-5 04 45 at JD 1673941"),
    "babylonian_aldebaran": (1684532.5, -4.44138598,
                             "Aldebaran at 15 Taurus in -99: -4 26 29 at JD 1684532.5"),
    "hipparchos": (1674484.0, -9.33333, "Hipparchos' equinox: -9 20 at JD 1674484"),
    "sassanian": (1927135.8747793, 0.0, "the Sassanian zodiac: zero at JD 1927135.87 (564 CE)"),
    "j2000": (J2000, 0.0, "zero at J2000.0"),
    "j1900": (J1900, 0.0, "zero at J1900.0"),
    "b1950": (B1950, 0.0, "zero at B1950.0"),
    "surya_siddhanta": (1903396.8128654, 0.0,
                        "Surya Siddhanta: the mean Sun enters Aries at the mean equinox on "
                        "21 March 499, Ujjain (7:30:31.57 UT)"),
    "surya_siddhanta_mean_sun": (1903396.8128654, -0.21463395,
                                 "Surya Siddhanta, the true place of the mean Sun at that "
                                 "instant"),
    "aryabhata": (1903396.7895321, 0.0,
                  "Aryabhata: the same for 21 March 499 at 6:56:55.57 UT"),
    "aryabhata_mean_sun": (1903396.7895321, -0.23763238,
                           "Aryabhata, the true place of the mean Sun at that instant"),
    "ss_revati": (1903396.8128654, -0.79167046,
                  "Surya Siddhanta with Revati (zeta Psc) at polar longitude 359 50"),
    "ss_citra": (1903396.8128654, 2.11070444,
                 "Surya Siddhanta with Citra (Spica) at polar longitude 180"),
    "aryabhata_522": (1911797.740782065, 0.0,
                      "Kali 3623 = 522 CE, Ujjain, from the Kali midnight and the Surya "
                      "Siddhanta's year"),
    "babylonian_britton": (1721057.5, -3.2,
                           "J. P. Britton, Arch. Hist. Exact Sci. 64, 617 (2010), p. 630: "
                           "-3 12 at 1 BC"),
    "galactic_equator_fiorenza": (2451544.5, 25.0,
                                  "N. A. Fiorenza's galactic equatorial zodiac: 25 00 at "
                                  "1 January 2000"),
    "vettius_valens": (1775845.5, -2.9422,
                       "Vettius Valens' Moon (R. Holden 1995, p. 12): -2 56 32 at 1 January "
                       "150 CE"),
    "lahiri_1940": (J1900, 22.44597222,
                    "N. C. Lahiri, Panchanga Darpan (1940): 22 26 45.50 at J1900"),
    "lahiri_vp285": (1825235.2458513028, 0.0,
                     "Lahiri (Indian Ephemeris 1980, preface): the mean Sun at 360 in 285 CE"),
    "kp_senthilathiban": (1827424.752255678, 0.0,
                          "D. Senthilathiban, Study of KP Ayanamsa with Modern Precession "
                          "Theories (2019): the mean equinox of 291 CE"),
    "lahiri_icrc": (2435553.5, 23.25 - 0.00464207,
                    "Calendar Reform Committee (1955), before the 0.658\" correction of the "
                    "Indian Astronomical Ephemeris 1985: 23 15 00 true at 21 March 1956, "
                    "less the nutation of the day (Woolard 1953)"),
    "skydram": (2451079.734892, 30.0,
                "R. Mardyks' Skydram: the autumn equinox on the galactic equator; 30 00 at "
                "JD 2451079.73"),
}

# The north galactic pole of the IAU 1958 system (Blaauw et al., MNRAS 121, 123, 1960)
# in ICRS coordinates (The Hipparcos and Tycho Catalogues, ESA SP-1200, 1997, vol. 1,
# sec. 1.5.3).
GALACTIC_POLE_RA_DEG = 192.85948
GALACTIC_POLE_DEC_DEG = 27.12825
# Sgr A*, the Galactic Centre: M. J. Reid & A. Brunthaler, ApJ 616, 872 (2004), ICRS.
GALACTIC_CENTRE_RA_DEG = 266.416837
GALACTIC_CENTRE_DEC_DEG = -29.0078106


@dataclass(frozen=True, slots=True)
class StarAyanamsa:
    """A sidereal zodiac fixed by a star (a name of orrim.stars' catalogue, or
    "Galactic Centre") placed at ``sidereal_lon`` degrees."""

    star: str
    sidereal_lon: float
    name: str
    source: str

    def at(self, sky: Sky, t: Time, *, true: bool = True) -> float:
        """The ayanamsa at one instant t (degrees): the star's apparent longitude of date
        less its sidereal longitude; mean (less the nutation in longitude) unless
        true."""
        if np.ndim(t.jd_tt) != 0:
            raise ValueError(f"the star ayanamsa {self.name!r} takes one instant, not an "
                             "array of them")
        lon = _star_longitude(sky, self.star, t)
        a = (lon - self.sidereal_lon + 180.0) % 360.0 - 180.0
        if not true:
            a -= _nutation_longitude(float(t.jd_tt))
        return float(a)


STAR_DEFINITIONS: dict[str, StarAyanamsa] = {
    "true_citra": StarAyanamsa("Spica", 180.0, "true_citra",
                               "Citra (Spica) exactly at 0 Libra (the Chitrapaksha rule)"),
    "true_pushya": StarAyanamsa("Asellus Australis", 106.0, "true_pushya",
                                "Pushya (delta Cnc) at 16 Cancer (P. V. R. Narasimha Rao)"),
    "true_mula": StarAyanamsa("Shaula", 240.0, "true_mula",
                              "Mula (lambda Sco) at 0 Sagittarius (K. Chandra Hari)"),
    "galactic_centre": StarAyanamsa("Galactic Centre", 240.0, "galactic_centre",
                                    "the Galactic Centre (Sgr A*) at 0 Sagittarius"),
    "galactic_centre_cochrane": StarAyanamsa("Galactic Centre", 270.0,
                                             "galactic_centre_cochrane",
                                             "the Galactic Centre at 0 Capricorn (D. Cochrane)"),
    "galactic_equator_iau1958": StarAyanamsa(
        "Galactic equator", 240.0, "galactic_equator_iau1958",
        "the ascending node of the galactic equator (IAU 1958 pole) on the true ecliptic of "
        "date at 0 Sagittarius"),
}


def _nutation_longitude(jd_tt: float) -> float:
    from ._native import ensure_tables

    n = ensure_tables()
    return float(n._ayanamsa(jd_tt, 0.0, 0.0, True)[0]
                 - n._ayanamsa(jd_tt, 0.0, 0.0, False)[0])


def _star_longitude(sky: Sky, star: str, t: Time) -> float:
    from . import stars

    if star == "Galactic equator":
        return _galactic_node(float(t.jd_tt))
    if star != "Galactic Centre":
        return stars.star(sky, star, t).lon
    engine = _galactic_centre_places(sky)
    tt, tdb = stars._instant(sky, t, "the Galactic Centre's place")
    return float(engine.places(tt, tdb)[0][0])


def _galactic_node(jd_tt: float) -> float:
    """Longitude on the true ecliptic of date of the galactic equator's ascending node:
    90 degrees past the galactic pole's longitude (a plane's direction: no aberration)."""
    from ._native import ensure_tables

    rotation, _, true_obliquity, _, _ = ensure_tables()._frame_of_date(jd_tt)
    ra, dec = math.radians(GALACTIC_POLE_RA_DEG), math.radians(GALACTIC_POLE_DEC_DEG)
    v = (math.cos(dec) * math.cos(ra), math.cos(dec) * math.sin(ra), math.sin(dec))
    x, y, z = (sum(r[k] * v[k] for k in range(3)) for r in rotation)
    e = math.radians(true_obliquity)
    return (math.degrees(math.atan2(y * math.cos(e) + z * math.sin(e), x)) + 90.0) % 360.0


_gc_engines: weakref.WeakKeyDictionary[Any, Any] = weakref.WeakKeyDictionary()
_gc_lock = threading.Lock()


def _galactic_centre_places(sky: Sky) -> Any:
    from . import stars

    with _gc_lock:
        engine = _gc_engines.get(sky)
        if engine is None:
            engine = sky._native._StarPlaces(
                [GALACTIC_CENTRE_RA_DEG], [GALACTIC_CENTRE_DEC_DEG], [0.0], [0.0],
                [stars.FAR_PARALLAX_MAS], [0.0], sky._evaluator(399), sky._evaluator(10),
                sky._evaluator(5), sky._evaluator(6), stars.RATE_STEP_DAYS)
            _gc_engines[sky] = engine
        return engine


__all__ = ["EPOCH_DEFINITIONS", "STAR_DEFINITIONS", "StarAyanamsa",
           "GALACTIC_CENTRE_RA_DEG", "GALACTIC_CENTRE_DEC_DEG"]
