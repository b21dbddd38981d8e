"""Apparent geocentric positions of the Sun, Moon and planets on the true ecliptic and
equinox of date, from the module's native planetary evaluator.

The evaluator does the physics in one native call for all bodies: barycentric states
from the kernel (TDB), light time, gravitational deflection of light by the Sun, Jupiter
and Saturn, relativistic annual aberration. The host hands it the orientation of the
Earth: the IAU 2006 precession (Fukushima-Williams angles, frame bias included) and the
IAU 2000A nutation of date as one matrix, and the true obliquity that turns the true
equator into the true ecliptic. Only the standard library and the module itself are used.
"""

from __future__ import annotations

import math
from dataclasses import dataclass

import _orrim_native as native

AU_KM = 149597870.7
ARCSEC = math.pi / 648000.0

# The ten bodies of a chart: the Sun, the Moon and the planets' system barycentres, as
# NAIF codes in DE440.
BODIES = [("Sun", 10), ("Moon", 301), ("Mercury", 1), ("Venus", 2), ("Mars", 4),
          ("Jupiter", 5), ("Saturn", 6), ("Uranus", 7), ("Neptune", 8), ("Pluto", 9)]
SUN, EARTH = 10, 399
NAMES = {code: name for name, code in BODIES}

# (target, centre) of the segments the planetary evaluator reads, in the order of its
# public route table: Sun, Earth-Moon barycentre, Earth and Moon relative to it, Mercury
# and Venus as barycentre plus planet, then the other system barycentres.
PUBLIC_PAIRS = [(10, 0), (3, 0), (399, 3), (301, 3), (1, 0), (199, 1), (2, 0), (299, 2),
                (4, 0), (5, 0), (6, 0), (7, 0), (8, 0), (9, 0)]
# Segments summed into each body's barycentric position at the retarded time.
ROUTE_PAIRS = {"Sun": [(10, 0)], "Moon": [(3, 0), (301, 3)], "Mercury": [(1, 0), (199, 1)],
               "Venus": [(2, 0), (299, 2)], "Mars": [(4, 0)], "Jupiter": [(5, 0)],
               "Saturn": [(6, 0)], "Uranus": [(7, 0)], "Neptune": [(8, 0)], "Pluto": [(9, 0)]}


@dataclass(frozen=True)
class Position:
    """Apparent geocentric place of one body on the true ecliptic and equinox of date."""

    name: str
    lon: float        # ecliptic longitude, degrees in [0, 360)
    lat: float        # ecliptic latitude, degrees
    distance_au: float
    speed: float      # daily motion in longitude, degrees per day (negative: retrograde)

    @property
    def retrograde(self) -> bool:
        return self.speed < 0.0


class Ephemeris:
    """One kernel seen two ways: called with a NAIF body code it gives an evaluator of
    that body's barycentric state (the body's segment plus its centre's, down to the
    solar-system barycentre; built once), for the module's searches; and it holds the
    native planetary evaluator with its route tables, for apparent positions."""

    def __init__(self, handle):
        self.segments = {}
        for s in handle.catalog()["summaries"]:
            _, _, target, center, _, dtype, start_i, end_i = s["descriptor"]
            self.segments[(target, center)] = (start_i, end_i, dtype)
        self.centres = {target: center for target, center in self.segments}
        self.handle = handle
        self.planetary = native.NativePlanetaryEvaluator(handle)
        self.public_specs = [self.segments[p] for p in PUBLIC_PAIRS]
        self.body_specs = {name: [self.segments[p] for p in pairs]
                           for name, pairs in ROUTE_PAIRS.items()}
        self._evaluators = {}

    def __call__(self, body):
        if body == 0:
            return None
        if body not in self._evaluators:
            center = self.centres[body]
            start_i, end_i, dtype = self.segments[(body, center)]
            ev = self.handle.load_segment_evaluator(start_i, end_i, dtype)
            below = self(center)
            self._evaluators[body] = ev if below is None else native.SumEvaluator(ev, below)
        return self._evaluators[body]


def barycentric_evaluators(handle) -> Ephemeris:
    """The kernel's barycentric evaluators and planetary evaluator (see Ephemeris)."""
    return Ephemeris(handle)


def _r1(a):
    c, s = math.cos(a), math.sin(a)
    return ((1.0, 0.0, 0.0), (0.0, c, s), (0.0, -s, c))


def _r3(a):
    c, s = math.cos(a), math.sin(a)
    return ((c, s, 0.0), (-s, c, 0.0), (0.0, 0.0, 1.0))


def _mul(a, b):
    return tuple(tuple(sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)) for i in range(3))


def frame_of_date(jd_tt: float):
    """(rotation from the ICRS (GCRS) axes to the true equator and equinox of date, true
    obliquity in degrees) at TT Julian date jd_tt.

    Frame bias and precession: IAU 2006 in the Fukushima-Williams form (Hilton et al.
    2006, Wallace & Capitaine 2006), PB = R1(-eps_A) R3(-psi) R1(phi) R3(gamma).
    Nutation: IAU 2000A (IERS Conventions 2010), N = R1(-eps) R3(-dpsi) R1(eps_A)."""
    t = (jd_tt - 2451545.0) / 36525.0
    gamma = (-0.052928 + t * (10.556403 + t * (0.4932044 + t * (-3.1238e-4 + t * (-2.788e-6 + t * 2.6e-8))))) * ARCSEC
    phi = (84381.412819 + t * (-46.811016 + t * (0.0511268 + t * (5.3289e-4 + t * (-4.4e-7 - t * 1.76e-8))))) * ARCSEC
    psi = (-0.041775 + t * (5038.481484 + t * (1.5584175 + t * (-1.8522e-4 + t * (-2.6452e-5 - t * 1.48e-8))))) * ARCSEC
    eps_mean = math.radians(native.mean_obliquity_p03(jd_tt))
    dpsi, deps = native.nutation_2000a(jd_tt)
    eps_true = eps_mean + math.radians(deps)
    pb = _mul(_r1(-eps_mean), _mul(_r3(-psi), _mul(_r1(phi), _r3(gamma))))
    n = _mul(_r1(-eps_true), _mul(_r3(-math.radians(dpsi)), _r1(eps_mean)))
    return _mul(n, pb), math.degrees(eps_true)


def ecliptic_of_date(of: Ephemeris, body: int, jd_tdb: float, frame=None):
    """(longitude, latitude, distance in au) of a body on the true ecliptic and equinox
    of date; frame is frame_of_date(jd_tt), computed here when not given (TT differs from
    TDB by under 2 ms, immaterial to the orientation of the Earth)."""
    matrix, eps = frame_of_date(jd_tdb) if frame is None else frame
    (_, lon, lat, dist_km, _, _), = of.planetary.evaluate_all_planets_apparent_geocentric_ecliptic(
        [NAMES[body]], of.public_specs, of.body_specs, jd_tdb, eps, matrix)
    return lon, lat, dist_km / AU_KM


def positions_of_date(of: Ephemeris, jd_tdb: float, bodies=BODIES,
                      step_days: float = 1.0 / 24.0):
    """Apparent places of every body at jd_tdb in one native call, with the daily motion
    in longitude from a central difference over +-step_days."""
    (m0, e0), (m1, e1), (m2, e2) = (frame_of_date(jd)
                                    for jd in (jd_tdb, jd_tdb - step_days, jd_tdb + step_days))
    rows = of.planetary.evaluate_all_planets_apparent_with_speed(
        [name for name, _ in bodies], of.public_specs, of.body_specs, jd_tdb, e0, m0,
        step_days, jd_tdb - step_days, e1, m1, jd_tdb + step_days, e2, m2)
    return [Position(name, lon, lat, dist_km / AU_KM, speed)
            for name, lon, lat, dist_km, speed, _ in rows]
