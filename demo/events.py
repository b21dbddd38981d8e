"""Event calendars of a sky: new and full moons, eclipses, stations, ingresses and the
heliacal rising of a star, from the module's native searches.

The native longitude searches work on what their evaluators deliver: geometric
positions (no light time, deflection or aberration) and, for the frame-longitude
searches (`find_conjunctions`, `find_stations`, `find_ingresses`), the longitude in the
evaluators' own x-y plane, which for DE440 is the ICRS equator. An almanac's instants
are those of the apparent longitude on the true ecliptic and equinox of date. So each
native result here is the bracket of one event, and the event itself is the root of
the apparent quantity near it, found with the module's `brent_root` on the apparent
positions of `apparent`. The eclipse searches are used as they are: their geometry is
geocentric by definition.

Epochs are TDB Julian dates (the kernel's time scale) unless a name says otherwise;
`utc_from_tdb` turns them into UTC through the leap-second kernel.
"""

from __future__ import annotations

import datetime as dt
import math
from dataclasses import dataclass

import _orrim_native as native

from apparent import EARTH, SUN, ecliptic_of_date, frame_of_date

J2000 = 2451545.0
MOON = 301
R_SUN_KM, R_MOON_KM, R_EARTH_KM = 696000.0, 1737.4, 6378.137
SIGN_NAMES = ["Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo", "Libra", "Scorpio",
              "Sagittarius", "Capricorn", "Aquarius", "Pisces"]
# Planets whose stations are listed, and the bodies whose ingresses are (the Moon,
# with some 160 ingresses a year, is left out).
STATION_BODIES = [("Mercury", 1), ("Venus", 2), ("Mars", 4), ("Jupiter", 5), ("Saturn", 6),
                  ("Uranus", 7), ("Neptune", 8), ("Pluto", 9)]
INGRESS_BODIES = [("Sun", SUN)] + STATION_BODIES
# Sirius, Hipparcos (van Leeuwen 2007): ra, dec (deg, J2000), proper motions (mas/yr,
# ra times cos dec), parallax (mas), radial velocity (km/s); visual magnitude.
SIRIUS = (101.28715533, -16.71611586, -546.01, -1223.07, 379.21, -5.50)
SIRIUS_MAG = -1.46
ROOT_TOL = 1e-8
SURFACE_ONLY = "seen from part of the surface"


# ---------------------------------------------------------------- time scales


def tdb_from_utc(jd_utc: float) -> float:
    """TDB Julian date of a UTC Julian date (leap-second kernel loaded)."""
    return native.jd_utc_to_et_seconds_past_j2000(jd_utc) / 86400.0 + J2000


def utc_from_tdb(jd_tdb: float) -> float:
    """UTC Julian date of a TDB Julian date: the inverse of tdb_from_utc by fixed-point
    iteration (TDB - UTC is constant to 2 ms between leap seconds, so three steps reach
    the last bit). Past the kernel's last leap second, UTC is TAI - (the last TAI -
    UTC): no future leap second is assumed."""
    u = jd_tdb - 69.184 / 86400.0
    for _ in range(3):
        u += jd_tdb - tdb_from_utc(u)
    return u


def datetime_from_jd(jd: float) -> dt.datetime:
    """Naive datetime of a Julian date (in the same time scale), to the microsecond."""
    return dt.datetime(2000, 1, 1, 12) + dt.timedelta(days=jd - J2000)


def minute_text(jd: float) -> str:
    """'YYYY-MM-DD HH:MM' of a Julian date, rounded to the minute."""
    t = datetime_from_jd(jd) + dt.timedelta(seconds=30)
    return t.strftime("%Y-%m-%d %H:%M")


def sign_text(lon: float) -> str:
    """Longitude within its sign, e.g. '12 deg 34' Taurus'."""
    minutes = int(round((lon % 360.0) * 60.0)) % (360 * 60)
    sign, rest = divmod(minutes, 30 * 60)
    return f"{rest // 60:2d} deg {rest % 60:02d}' {SIGN_NAMES[sign]}"


def wrap(d: float) -> float:
    """d reduced into (-180, 180]."""
    d = math.fmod(d, 360.0)
    if d > 180.0:
        return d - 360.0
    return d + 360.0 if d <= -180.0 else d


# ---------------------------------------------------------------- refinement


def refine(f, t0: float, half: float = 0.25, limit: float = 16.0) -> float:
    """The root of f near t0: brackets [t0 - h, t0 + h], h doubling from `half` to
    `limit` days, until f changes sign without a wrap jump (both ends within 90 of 0),
    then the module's brent_root. Raises RuntimeError when no bracket is found."""
    h = half
    while h <= limit:
        a, b = t0 - h, t0 + h
        fa, fb = f(a), f(b)
        if fa * fb <= 0.0 and abs(fa) < 90.0 and abs(fb) < 90.0:
            return native.brent_root(f, a, b, ROOT_TOL)
        h *= 2.0
    raise RuntimeError(f"no root within {limit} days of JD {t0:.5f}")


def apparent_longitude(of, body: int, jd_tdb: float) -> float:
    return ecliptic_of_date(of, body, jd_tdb)[0]


def apparent_speed(of, body: int, jd_tdb: float, step: float = 1.0 / 24.0) -> float:
    """Daily motion in apparent longitude of date (central difference over +-step)."""
    return wrap(apparent_longitude(of, body, jd_tdb + step)
                - apparent_longitude(of, body, jd_tdb - step)) / (2.0 * step)


def moon_sun_elongation(of, jd_tdb: float) -> float:
    """Apparent longitude of the Moon minus that of the Sun, degrees in (-180, 180]."""
    frame = frame_of_date(jd_tdb)
    return wrap(ecliptic_of_date(of, MOON, jd_tdb, frame)[0]
                - ecliptic_of_date(of, SUN, jd_tdb, frame)[0])


# ---------------------------------------------------------------- lunar phases


@dataclass(frozen=True)
class Phase:
    name: str           # "New Moon" or "Full Moon"
    jd_tdb: float
    moon_lon: float     # apparent longitude of the Moon, degrees


def lunar_phases(of, jd_start: float, jd_end: float) -> list[Phase]:
    """New and full moons in [jd_start, jd_end): the instants at which the apparent
    longitudes of date of the Moon and the Sun differ by 0 and by 180 degrees.
    `find_conjunctions` of the Moon and the Sun seen from the Earth (geometric, in the
    ICRS equator) brackets each; the apparent elongation is solved near it."""
    earth, moon, sun = of(EARTH), of(MOON), of(SUN)
    out = []
    for t0 in native.find_conjunctions(moon, sun, earth, jd_start - 2.0, jd_end + 2.0, 1.0):
        full = abs(native.longitude_difference(moon, sun, earth, t0)) > 90.0
        target = 180.0 if full else 0.0
        t = refine(lambda t: wrap(moon_sun_elongation(of, t) - target), t0)
        if jd_start <= t < jd_end:
            out.append(Phase("Full Moon" if full else "New Moon", t,
                             apparent_longitude(of, MOON, t)))
    return out


# ---------------------------------------------------------------- eclipses


def _angle(u, v) -> float:
    c = sum(a * b for a, b in zip(u, v)) / (_norm(u) * _norm(v))
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def _norm(u) -> float:
    return math.sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2])


def _asin_deg(x: float) -> float:
    return math.degrees(math.asin(max(-1.0, min(1.0, x))))


@dataclass(frozen=True)
class Eclipse:
    kind: str          # "Solar" or "Lunar"
    jd_tdb: float      # greatest phase (geocentric, geometric)
    start_tdb: float   # first contact (lunar: penumbral), or jd_tdb when not found
    end_tdb: float     # last contact, or jd_tdb
    separation: float  # degrees, of the centres (lunar: Moon from the shadow axis)
    detail: str        # e.g. "total", "partial", "penumbral", "geocentric overlap"
    found: bool        # found by the geocentric search (False: syzygy candidate only)


def geocentric_sun_moon(of):
    """Geocentric Sun and Moon evaluators (TDB, km, ICRS axes) for the eclipse searches."""
    earth = of(EARTH)
    return native.RelativeEvaluator(of(SUN), earth), native.RelativeEvaluator(of(MOON), earth)


def _lunar_kind(sun_geo, moon_geo, t: float) -> tuple[str, float]:
    """Kind of a lunar eclipse at greatest phase from the shadow radii of the same model
    as the search (parallax of the Moon enlarged by 1 % for the atmosphere)."""
    s, m = sun_geo.evaluate(t)[:3], moon_geo.evaluate(t)[:3]
    sep = _angle([-x for x in s], m)
    pi_moon, pi_sun = _asin_deg(R_EARTH_KM / _norm(m)), _asin_deg(R_EARTH_KM / _norm(s))
    rho_sun, rho_moon = _asin_deg(R_SUN_KM / _norm(s)), _asin_deg(R_MOON_KM / _norm(m))
    umbra = 1.01 * pi_moon + pi_sun - rho_sun
    if sep + rho_moon < umbra:
        return "total", sep
    if sep - rho_moon < umbra:
        return "partial", sep
    return "penumbral", sep


def _surface_reach(sun_geo, moon_geo, t: float) -> tuple[bool, float]:
    """Whether the Moon's disk can touch the Sun's from some point of the Earth's
    surface at t: the geocentric separation is below the sum of the angular radii plus
    the difference of the horizontal parallaxes (the largest displacement a site on the
    surface gives; equatorial radius, no refraction)."""
    s, m = sun_geo.evaluate(t)[:3], moon_geo.evaluate(t)[:3]
    sep = _angle(s, m)
    reach = (_asin_deg(R_SUN_KM / _norm(s)) + _asin_deg(R_MOON_KM / _norm(m))
             + _asin_deg(R_EARTH_KM / _norm(m)) - _asin_deg(R_EARTH_KM / _norm(s)))
    return sep < reach, sep


def eclipses(of, jd_start: float, jd_end: float) -> list[Eclipse]:
    """Solar and lunar eclipses in [jd_start, jd_end), in time order.

    Lunar eclipses: `find_lunar_eclipses` (the Moon touching the penumbra), each with its
    kind. Solar eclipses: `find_solar_eclipses` finds those whose disks overlap as seen
    from the Earth's centre; the syzygy candidates (`find_solar_syzygy_candidates`, new
    moons with the Sun-Moon angle under 3 degrees) come near every solar eclipse, and
    each candidate the geocentric search did not find is listed as well, found=False,
    with detail "seen from part of the surface" when the parallax of the Moon can
    bring the disks together and "no eclipse" otherwise."""
    sun, moon = geocentric_sun_moon(of)
    # The scans start two days early: a search finds an event only from the grid node
    # before it, and an eclipse's syzygy root (in right ascension) can precede its
    # greatest phase by hours.
    a, b = jd_start - 2.0, jd_end + 2.0
    out = []
    for e in native.find_lunar_eclipses(sun, moon, a, b, R_SUN_KM, R_MOON_KM, R_EARTH_KM, 1.0):
        kind, sep = _lunar_kind(sun, moon, e.t_mid)
        out.append(Eclipse("Lunar", e.t_mid, e.t_start, e.t_end, sep, kind, True))
    solar = native.find_solar_eclipses(sun, moon, a, b, R_SUN_KM, R_MOON_KM, 1.0)
    for e in solar:
        out.append(Eclipse("Solar", e.t_mid, e.t_start, e.t_end, e.value, "geocentric overlap", True))
    for t in native.find_solar_syzygy_candidates(sun, moon, a, b):
        if any(abs(e.t_mid - t) < 1.0 for e in solar):
            continue
        reach, sep = _surface_reach(sun, moon, t)
        out.append(Eclipse("Solar", t, t, t, sep, SURFACE_ONLY if reach else "no eclipse", False))
    out = [e for e in out if jd_start <= e.jd_tdb < jd_end]
    return sorted(out, key=lambda e: e.jd_tdb)


# ---------------------------------------------------------------- stations and ingresses


def _seen(events, name: str, t: float) -> bool:
    """Whether the body already has an event within a second of t (two brackets of a
    native search may lead to one apparent event)."""
    return any(e.name == name and abs(e.jd_tdb - t) < 1.0 / 86400.0 for e in events)


@dataclass(frozen=True)
class Station:
    name: str
    jd_tdb: float
    turns: str         # "retrograde" or "direct"
    lon: float         # apparent longitude of date at the station, degrees


def stations(of, jd_start: float, jd_end: float, bodies=STATION_BODIES) -> list[Station]:
    """Stations in apparent longitude of date in [jd_start, jd_end), time order.
    `find_stations` (geometric, in right ascension for DE440's equatorial axes) brackets
    each; the apparent daily motion is solved for zero near it."""
    earth = of(EARTH)
    out = []
    for name, code in bodies:
        for t0 in native.find_stations(of(code), earth, jd_start - 10.0, jd_end + 10.0, 1.0):
            t = refine(lambda t: apparent_speed(of, code, t), t0, half=1.0, limit=32.0)
            if jd_start <= t < jd_end and not _seen(out, name, t):
                turns = "retrograde" if apparent_speed(of, code, t - 1.0) > 0.0 else "direct"
                out.append(Station(name, t, turns, apparent_longitude(of, code, t)))
    return sorted(out, key=lambda s: s.jd_tdb)


@dataclass(frozen=True)
class Ingress:
    name: str
    jd_tdb: float
    sign: int          # sign entered, 0 = Aries
    retrograde: bool   # entered moving backwards


def ingresses(of, jd_start: float, jd_end: float, bodies=INGRESS_BODIES) -> list[Ingress]:
    """Entries of the bodies into the signs (multiples of 30 degrees of apparent
    longitude of date) in [jd_start, jd_end), time order.

    `find_aspects_to_longitude` with longitude L and angle 0 searches the geometric
    longitude on the true ecliptic of date for L, and returns its crossings of L + 180
    as the wrap of its search function: the six longitudes 0, 30, ..., 150 give every
    boundary. The apparent crossing is solved near each."""
    earth = of(EARTH)
    out = []
    for name, code in bodies:
        body = of(code)
        step = 1.0 if code in (SUN, 1, 2, 4) else 4.0
        for boundary in range(0, 180, 30):
            for t0 in native.find_aspects_to_longitude(body, earth, float(boundary), 0.0,
                                                       jd_start - step, jd_end + step, step):
                lon0 = native.ecliptic_longitude_batch(body, earth, [t0])[0]
                b = round(lon0 / 30.0) * 30 % 360
                t = refine(lambda t: wrap(apparent_longitude(of, code, t) - b), t0,
                           half=0.05, limit=25.6)
                if jd_start <= t < jd_end and not _seen(out, name, t):
                    backwards = apparent_speed(of, code, t) < 0.0
                    sign = (b // 30 - (1 if backwards else 0)) % 12
                    out.append(Ingress(name, t, sign, backwards))
    return sorted(out, key=lambda i: i.jd_tdb)


# ---------------------------------------------------------------- heliacal rising


def heliacal_rising_of_sirius(of, jd_ut: float, lat: float, lon: float, delta_t: float,
                              search_days: int = 400):
    """The first heliacal rising of Sirius at the site from the UT Julian date jd_ut,
    as the module's HeliacalEvent, and the arcus visionis it used.

    The heliacal search reads its evaluators at TT = UT + delta_t: the Sun geocentric and
    the Earth barycentric (for annual aberration), both wrapped in TtToTdbEvaluator so
    that DE440 is read at TDB. The arcus visionis is the classical value for Sirius'
    magnitude under a clear sky (limiting magnitude 6.5, extinction 0.25)."""
    sun = native.TtToTdbEvaluator(native.RelativeEvaluator(of(SUN), of(EARTH)))
    earth = native.TtToTdbEvaluator(of(EARTH))
    star = native.FixedStarEvaluator(*SIRIUS)
    av = native.arcus_visionis(SIRIUS_MAG, 6.5, 0.25)
    event = native.search_heliacal_rising(star, sun, jd_ut, lat, lon, av, search_days,
                                          delta_t, earth)
    return event, av
