"""Apparent geocentric positions of the Sun, Moon and planets on the true ecliptic and
equinox of date, composed on the host from the module's kernel evaluators.

The chain is the classical one: barycentric states from the kernel (TDB), light time by
iteration, gravitational deflection of light by the Sun, relativistic annual aberration,
then the IAU 2006 precession (Fukushima-Williams angles, frame bias included) and the
IAU 2000A nutation of date, and the rotation to the true ecliptic by the true obliquity.
Only the standard library and the module itself are used.
"""

from __future__ import annotations

import math
from dataclasses import dataclass

import _orrim_native as native

C_KM_PER_DAY = 25902068371.2
AU_KM = 149597870.7
# Schwarzschild radius of the Sun (2GM/c^2) in au (IERS Conventions 2010, ERFA's SRS).
SUN_SCHWARZSCHILD_AU = 1.97412574336e-8
ARCSEC = math.pi / 648000.0

# The ten bodies of a chart: the Sun, the Moon and the planets' system barycentres, as
# NAIF codes in DE440.
BODIES = [("Sun", 10), ("Moon", 301), ("Mercury", 1), ("Venus", 2), ("Mars", 4),
          ("Jupiter", 5), ("Saturn", 6), ("Uranus", 7), ("Neptune", 8), ("Pluto", 9)]
SUN, EARTH = 10, 399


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


def barycentric_evaluators(handle):
    """Returns a function giving, for a NAIF body code, an evaluator of that body's
    barycentric state, composed from the kernel's segments (a body's segment plus its
    centre's, down to the solar-system barycentre). Composites are built once."""
    segments = {}
    for s in handle.catalog()["summaries"]:
        _, _, target, center, _, dtype, start_i, end_i = s["descriptor"]
        segments[target] = (center, handle.load_segment_evaluator(start_i, end_i, dtype))
    cache = {}

    def of(body):
        if body == 0:
            return None
        if body not in cache:
            center, ev = segments[body]
            below = of(center)
            cache[body] = ev if below is None else native.SumEvaluator(ev, below)
        return cache[body]

    return of


def _r1(a):
    c, s = math.cos(a), math.sin(a)
    return ((1.0, 0.0, 0.0), (0.0, c, s), (0.0, -s, c))


def _r3(a):
    c, s = math.cos(a), math.sin(a)
    return ((c, s, 0.0), (-s, c, 0.0), (0.0, 0.0, 1.0))


def _mul(a, b):
    return tuple(tuple(sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)) for i in range(3))


def _apply(m, v):
    return tuple(m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] for i in range(3))


def true_ecliptic_matrix(jd_tt: float):
    """Rotation from the ICRS (GCRS) axes to the true ecliptic and equinox of date, and
    the true obliquity in degrees.

    Frame bias and precession: IAU 2006 in the Fukushima-Williams form (Hilton et al.
    2006, Wallace & Capitaine 2006), PB = R1(-eps_A) R3(-psi) R1(phi) R3(gamma).
    Nutation: IAU 2000A (IERS Conventions 2010), N = R1(-eps) R3(-dpsi) R1(eps_A).
    Ecliptic of date: R1(eps) with eps the true obliquity."""
    t = (jd_tt - 2451545.0) / 36525.0
    gamma = (-0.052928 + t * (10.556403 + t * (0.4932044 + t * (-3.1238e-4 + t * (-2.788e-6 + t * 2.6e-8))))) * ARCSEC
    phi = (84381.412819 + t * (-46.811016 + t * (0.0511268 + t * (5.3289e-4 + t * (-4.4e-7 - t * 1.76e-8))))) * ARCSEC
    psi = (-0.041775 + t * (5038.481484 + t * (1.5584175 + t * (-1.8522e-4 + t * (-2.6452e-5 - t * 1.48e-8))))) * ARCSEC
    eps_mean = math.radians(native.mean_obliquity_p03(jd_tt))
    dpsi, deps = native.nutation_2000a(jd_tt)
    eps_true = eps_mean + math.radians(deps)
    pb = _mul(_r1(-eps_mean), _mul(_r3(-psi), _mul(_r1(phi), _r3(gamma))))
    n = _mul(_r1(-eps_true), _mul(_r3(-math.radians(dpsi)), _r1(eps_mean)))
    return _mul(_r1(eps_true), _mul(n, pb)), math.degrees(eps_true)


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _norm(a):
    return math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])


def _deflect_by_sun(p, q, e, em_au):
    """Light deflection by the Sun: p the unit direction observer->body, q the unit
    direction Sun->body, e the unit direction Sun->observer, em_au the Sun-observer
    distance (Explanatory Supplement 2013, eq. 7.65; ERFA eraLd with unit mass)."""
    qpe = (q[0] + e[0], q[1] + e[1], q[2] + e[2])
    qdqpe = q[0] * qpe[0] + q[1] * qpe[1] + q[2] * qpe[2]
    w = SUN_SCHWARZSCHILD_AU / em_au / max(qdqpe, 1e-9)
    eq = (e[1] * q[2] - e[2] * q[1], e[2] * q[0] - e[0] * q[2], e[0] * q[1] - e[1] * q[0])
    peq = (p[1] * eq[2] - p[2] * eq[1], p[2] * eq[0] - p[0] * eq[2], p[0] * eq[1] - p[1] * eq[0])
    return (p[0] + w * peq[0], p[1] + w * peq[1], p[2] + w * peq[2])


def apparent_direction(of, body: int, jd_tdb: float):
    """Apparent geocentric vector of a body (km, GCRS axes) at TDB Julian date jd_tdb."""
    earth = of(EARTH).evaluate(jd_tdb)
    tau = 0.0
    for _ in range(4):
        p = of(body).evaluate(jd_tdb - tau)
        g = _sub(p, earth)
        tau = _norm(g) / C_KM_PER_DAY
    dist = _norm(g)
    if body != SUN:
        sun = of(SUN).evaluate(jd_tdb - tau)
        q = _sub(p, sun)
        e = _sub(earth, sun)
        qn, en = _norm(q), _norm(e)
        u = _deflect_by_sun((g[0] / dist, g[1] / dist, g[2] / dist),
                            (q[0] / qn, q[1] / qn, q[2] / qn),
                            (e[0] / en, e[1] / en, e[2] / en), en / AU_KM)
        g = (u[0] * dist, u[1] * dist, u[2] * dist)
    return native.apply_aberration_velocity(g, earth[3:])


def ecliptic_of_date(of, body: int, jd_tdb: float, matrix=None):
    """(longitude, latitude, distance in au) of a body on the true ecliptic and equinox
    of date; matrix is true_ecliptic_matrix(jd_tt)[0], computed here when not given
    (TT differs from TDB by under 2 ms, immaterial to the orientation of the Earth)."""
    m = true_ecliptic_matrix(jd_tdb)[0] if matrix is None else matrix
    w = _apply(m, apparent_direction(of, body, jd_tdb))
    r = _norm(w)
    lon = math.degrees(math.atan2(w[1], w[0])) % 360.0
    return lon, math.degrees(math.asin(w[2] / r)), r / AU_KM


def positions_of_date(of, jd_tdb: float, bodies=BODIES, step_days: float = 1.0 / 24.0):
    """Apparent places of every body at jd_tdb, with the daily motion in longitude from
    a central difference over +-step_days."""
    now, before, after = (true_ecliptic_matrix(jd)[0]
                          for jd in (jd_tdb, jd_tdb - step_days, jd_tdb + step_days))
    rows = []
    for name, body in bodies:
        lon, lat, dist = ecliptic_of_date(of, body, jd_tdb, now)
        lon0 = ecliptic_of_date(of, body, jd_tdb - step_days, before)[0]
        lon1 = ecliptic_of_date(of, body, jd_tdb + step_days, after)[0]
        speed = ((lon1 - lon0 + 180.0) % 360.0 - 180.0) / (2.0 * step_days)
        rows.append(Position(name, lon, lat, dist, speed))
    return rows
