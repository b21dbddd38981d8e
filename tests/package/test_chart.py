"""Charts through the package: apparent places against Skyfield, cusps against the
Swiss Ephemeris, the engine's array path against the one-chart path, serialisation, and
every error a caller can meet."""

from __future__ import annotations

import json
import math

import numpy as np
import pytest

import orrim
from orrim.sky import BODY_NAMES, POINT_NAMES

SKYFIELD_NAMES = {"Sun": "sun", "Moon": "moon", "Mercury": "mercury barycenter",
                  "Venus": "venus barycenter", "Mars": "mars barycenter",
                  "Jupiter": "jupiter barycenter", "Saturn": "saturn barycenter",
                  "Uranus": "uranus barycenter", "Neptune": "neptune barycenter",
                  "Pluto": "pluto barycenter"}


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


def _wrap(d):
    return (d + 180.0) % 360.0 - 180.0


def test_places_of_date_agree_with_skyfield_1600_to_2500(sky):
    """Apparent geocentric longitude and latitude on the true ecliptic and equinox of
    date, at the same TT, within 1 mas for every body from 1600 to 2500."""
    from skyfield.api import load_file
    from skyfield.framelib import ecliptic_frame
    from skyfield.api import load

    ts = load.timescale(builtin=True)
    eph = load_file(sky.kernel_path)
    earth = eph["earth"]
    rng = np.random.default_rng(7)
    jds = np.concatenate([[2305447.5, 2634166.5], rng.uniform(2305447.5, 2634166.5, 18)])
    worst = 0.0
    for jd_tt in jds:
        t = orrim.Time.tt(float(jd_tt))
        chart = sky.chart(t, 0.0, 0.0)
        st = ts.tt_jd(float(jd_tt))
        for name in BODY_NAMES:
            lat, lon, dist = earth.at(st).observe(eph[SKYFIELD_NAMES[name]]).apparent() \
                .frame_latlon(ecliptic_frame)
            p = chart.points[name]
            dlon = abs(_wrap(p.lon - lon.degrees)) * math.cos(math.radians(p.lat))
            dlat = abs(p.lat - lat.degrees)
            worst = max(worst, dlon, dlat)
            assert abs(p.dist_au - dist.au) < 1e-9 * dist.au + 1e-12, name
    assert worst * 3.6e6 < 1.0, f"largest difference {worst * 3.6e6:.3f} mas"


@pytest.mark.parametrize("letter,swe_letter", [("P", b"P"), ("K", b"K"), ("R", b"R"),
                                               ("C", b"C"), ("E", b"E"), ("O", b"O"),
                                               ("W", b"W")])
def test_cusps_and_angles_agree_with_swiss_ephemeris(sky, letter, swe_letter):
    """Cusps, Ascendant, MC, ARMC and Vertex against houses_ex at the same UT1, for
    sites from 60 S to 60 N (the small differences come from the two precession-nutation
    models: both IAU 2006/2000A here, so well under an arc second)."""
    import swisseph as swe

    t = orrim.Time.utc(1987, 6, 5, 9, 41, 17.0)
    for lat in (-60.0, -33.9, 0.0, 12.3, 41.9, 60.0):
        chart = sky.chart(t, lat, 12.5, houses=letter)
        cusps, ascmc = swe.houses_ex(t.jd_ut1, lat, 12.5, swe_letter)
        for ours, theirs in zip(chart.cusps, cusps):
            assert abs(_wrap(ours - theirs)) < 2e-4, (letter, lat)
        assert abs(_wrap(chart.asc - ascmc[0])) < 2e-4
        assert abs(_wrap(chart.mc - ascmc[1])) < 2e-4
        assert abs(_wrap(chart.armc - ascmc[2])) < 2e-4
        assert abs(_wrap(chart.vertex - ascmc[3])) < 2e-4


def test_house_system_by_name_or_letter(sky):
    t = orrim.Time.utc(2000, 1, 1, 12)
    by_letter = sky.chart(t, 45.0, 7.0, houses="K")
    for name in ("Koch", "koch", "k"):
        assert sky.chart(t, 45.0, 7.0, houses=name).cusps == by_letter.cusps
    assert by_letter.houses == "Koch"


def test_engine_array_rows_equal_single_charts(sky):
    rng = np.random.default_rng(3)
    n = 100
    tt = rng.uniform(2400000.5, 2500000.5, n)
    lat = rng.uniform(-60.0, 60.0, n)
    lon = rng.uniform(-180.0, 180.0, n)
    bodies, angles, cusps = sky._engine.charts_array(tt - 0.0008, tt, tt, lat, lon, "P")
    for i in (0, 17, n - 1):
        b, a, c = sky._engine.chart(tt[i] - 0.0008, tt[i], tt[i], lat[i], lon[i], "P")
        assert tuple(bodies[i].ravel()) == b
        assert tuple(angles[i]) == a and tuple(cusps[i]) == c


def test_engine_chart_records_equal_chart_values(sky):
    from orrim.chart import Point, make_point
    from orrim.sky import AU_KM, POINT_NAMES

    engine = sky._engine
    args = (2451545.0 - 0.0008, 2451545.0, 2451545.0, 41.9, 12.5, "P", "raise")
    points, angles, cusps = engine.chart_records(*args, make_point, POINT_NAMES, AU_KM)
    bodies, angles_2, cusps_2 = engine.chart(*args)
    assert (angles, cusps) == (angles_2, cusps_2)
    assert list(points) == list(POINT_NAMES)
    for k, name in enumerate(POINT_NAMES):
        lon, lat, dist, speed = bodies[4 * k: 4 * k + 4]
        assert points[name] == Point(name, lon, lat, dist / AU_KM, speed)
    for builder, names, au, kind, message in [
        (len, POINT_NAMES, AU_KM, TypeError,
         "point_builder must be a record builder (from _slot_builder), not "
         "builtin_function_or_method"),
        (make_point, POINT_NAMES[:-1], AU_KM, ValueError, "names must hold 14 point names"),
        (make_point, POINT_NAMES[:-1] + (3,), AU_KM, TypeError, "names must be strings"),
        (make_point, POINT_NAMES, 0.0, ValueError, "au_km must be finite and positive"),
        (make_point, POINT_NAMES, float("nan"), ValueError, "au_km must be finite and positive"),
    ]:
        with pytest.raises(kind) as info:
            engine.chart_records(*args, builder, names, au)
        assert str(info.value) == message


def test_chart_round_trips_through_json(sky):
    chart = sky.chart(orrim.Time.utc(1999, 8, 11, 11, 3), 48.3, 10.9, houses="R")
    again = orrim.Chart.from_json(chart.to_json())
    assert again == chart
    assert json.loads(chart.to_json())["points"]["Sun"]["lon"] == chart.points["Sun"].lon


def test_daily_motions_agree_with_swiss_ephemeris(sky):
    """Daily motion in longitude (and so the retrograde flags) against calc with speed,
    every ten days of 2026 for every body: the rate of the apparent longitude agrees
    with the Swiss Ephemeris' speeds within 5e-5 degrees per day (the Moon 5e-4:
    Moshier's lunar series against DE440)."""
    import swisseph as swe

    codes = [swe.SUN, swe.MOON, swe.MERCURY, swe.VENUS, swe.MARS, swe.JUPITER, swe.SATURN,
             swe.URANUS, swe.NEPTUNE, swe.PLUTO]
    retrograde_seen = set()
    for day in range(0, 365, 10):
        t = orrim.Time.tt(2461041.5 + day)
        chart = sky.chart(t, 0.0, 0.0)
        for name, code in zip(BODY_NAMES, codes):
            speed = swe.calc(t.jd_tt, code, swe.FLG_MOSEPH | swe.FLG_SPEED)[0][3]
            p = chart.points[name]
            assert abs(p.speed - speed) < (5e-4 if name == "Moon" else 5e-5), (name, day)
            assert p.retrograde == (speed < 0.0)
            if p.retrograde:
                retrograde_seen.add(name)
    assert {"Mercury", "Venus", "Mars", "Jupiter", "Saturn"} & retrograde_seen


def test_daily_motion_is_the_rate_of_the_apparent_longitude(sky):
    """The bodies' daily motion is the derivative of the apparent longitude itself: it
    equals a central difference of the chart's own longitudes over +/- 2**-9 day (a step
    that the Julian dates hold exactly; truncation and rounding below 1e-8 degrees/day)
    within 1e-7 degrees/day (the Moon 1e-6), at random epochs over the kernel and at
    the closest approaches of the planets to the Sun in 2000-2030 outside its disc,
    where the deflection of light changes fastest (leaving out the rate of the light
    time, of the deflection, of the aberration or of the precession and nutation shows
    here as 1e-6 to 1e-3 degrees/day)."""
    grid = orrim.Time.tt(np.arange(2451544.5, 2462502.5, 0.25))
    daily = sky.positions(grid, bodies=["Sun", "Mercury", "Venus", "Mars", "Jupiter",
                                         "Saturn"])
    close = []
    for name in ("Mercury", "Venus", "Mars", "Jupiter", "Saturn"):
        separation = np.hypot(_wrap(daily[name].lon - daily["Sun"].lon), daily[name].lat)
        separation[separation < 0.3] = np.inf  # behind or before the Sun's disc
        for k in np.argsort(separation)[:3]:
            close.append(grid.jd_tt[k])
    rng = np.random.default_rng(11)
    jd = np.concatenate([close, rng.uniform(2287200.0, 2688970.0, 200)])
    step = 2.0 ** -9
    here = sky.positions(orrim.Time.tt(jd))
    before = sky.positions(orrim.Time.tt(jd - step))
    after = sky.positions(orrim.Time.tt(jd + step))
    for name in BODY_NAMES:
        difference = _wrap(after[name].lon - before[name].lon) / (2.0 * step)
        worst = np.max(np.abs(here[name].speed - difference))
        assert worst < (1e-6 if name == "Moon" else 1e-7), (name, worst)


BAD_CALLS = [
    (dict(lat=91.0, lon=0.0), "latitude must be within [-90, 90] degrees, not 91.0"),
    (dict(lat=-90.5, lon=0.0), "latitude must be within [-90, 90] degrees, not -90.5"),
    (dict(lat=float("nan"), lon=0.0), "latitude must be finite, not nan"),
    (dict(lat=10.0, lon=float("inf")), "longitude must be finite, not inf"),
    (dict(lat=10.0, lon="east"), "longitude must be a number, not 'east'"),
    (dict(lat=10.0, lon=0.0, houses="Z"),
     "unknown house system 'Z'; choose one of P (Placidus), K (Koch), R (Regiomontanus), "
     "C (Campanus), E (Equal), O (Porphyry), W (Whole Sign), B (Alcabitius), M (Morinus), "
     "X (Meridian), T (Topocentric), D (Equal (MC)), V (Vehlow), F (Carter), "
     "G (Gauquelin), H (Horizon), I (Sunshine), i (Sunshine (Makransky)), J (Savard-A), "
     "L (Pullen SD), N (Equal (Aries)), Q (Pullen SR), S (Sripati), U (Krusinski-Pisa), "
     "Y (APC)"),
]


@pytest.mark.parametrize("kwargs,message", BAD_CALLS)
def test_bad_input_is_a_value_error_with_its_message(sky, kwargs, message):
    with pytest.raises(ValueError) as err:
        sky.chart(orrim.Time.utc(2000, 1, 1), **kwargs)
    assert str(err.value) == message


def test_instant_outside_the_kernel_names_the_span(sky):
    with pytest.raises(ValueError, match=r"instant outside the kernel's span: JD 2999999\.50000 "
                                         r"\(TDB\) is not within 1549-12-31 to 2650-01-24 \(JD 2287185\.00000 to "
                                         r"2688976\.00000\) of de440\.bsp$"):
        sky.chart(orrim.Time.tt(2999999.5), 0.0, 0.0)


def test_polar_placidus_is_a_value_error(sky):
    with pytest.raises(ValueError):
        sky.chart(orrim.Time.utc(2000, 1, 1), 75.0, 0.0, houses="P")
    # Porphyry and Equal have cusps everywhere.
    sky.chart(orrim.Time.utc(2000, 1, 1), 75.0, 0.0, houses="O")


def test_lunar_points_ride_along_in_every_chart(sky):
    """The four points of the lunar orbit come with each chart, computed in the same
    native call and frames as the bodies: equal to sky.lunar_points bit for bit."""
    t = orrim.Time.utc(1987, 6, 5, 9, 41, 17.0)
    chart = sky.chart(t, 41.9, 12.5)
    assert tuple(chart.points) == POINT_NAMES
    for name, p in sky.lunar_points(t).items():
        q = chart.points[name]
        assert (q.name, q.lon, q.lat, q.dist_au, q.speed) == (p.name, p.lon, p.lat, p.dist_au,
                                                              p.speed)


def test_sidereal_chart_subtracts_the_true_ayanamsa(sky):
    t = orrim.Time.utc(1987, 6, 5, 9, 41, 17.0)
    tropical = sky.chart(t, 41.9, 12.5)
    sidereal = sky.chart(t, 41.9, 12.5, zodiac="lahiri")
    offset = sky.ayanamsa(t, "lahiri", true=True)
    for name in POINT_NAMES:
        assert abs(_wrap(tropical.points[name].lon - sidereal.points[name].lon - offset)) < 1e-9
    assert abs(_wrap(tropical.asc - sidereal.asc - offset)) < 1e-9


def test_star_conjunctions_and_aspects_come_with_the_chart(sky):
    # 1970-08-23: the Sun within a degree of Regulus (about 29 Leo 50 in 1970).
    t = orrim.Time.utc(1970, 8, 22, 12, 0)
    chart = sky.chart(t, 41.9, 12.5, stars=1.0)
    found = chart.extras["star_conjunctions"]
    assert any(c.point == "Sun" and c.star == "Regulus" for c in found)
    assert "Conjunctions with fixed stars" in str(chart) and "Regulus" in str(chart)
    again = orrim.Chart.from_json(chart.to_json())
    assert again.extras["star_conjunctions"][0]["star"] == found[0].star
    kinds = {a.kind for a in chart.aspects()}
    assert kinds and kinds <= {"conjunction", "opposition", "trine", "square", "sextile",
                               "semisextile", "semisquare", "sesquiquadrate", "quincunx",
                               "quintile", "biquintile"}
    other = sky.chart(orrim.Time.utc(1972, 1, 1), 0.0, 0.0)
    assert all(a.p1 in chart.points and a.p2 in other.points for a in chart.aspects(other))
