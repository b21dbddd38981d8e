"""Lots, midpoints, antiscia, declinations and parallels, aspect patterns and the
element and modality counts, against kerykeion 6 on ten charts and against their
definitions."""

import logging
import math

import pytest
import swisseph as swe

import orrim
from orrim import relations as rel

logging.getLogger("kerykeion").setLevel(logging.ERROR)

# (year, month, day, hour, minute, lat, lon, zone): day and night births, both
# hemispheres.
CHARTS = [
    (1990, 6, 15, 14, 30, 41.9028, 12.4964, "Europe/Rome"),
    (1985, 1, 3, 2, 10, 51.5074, -0.1276, "Europe/London"),
    (1972, 9, 21, 23, 45, -33.8688, 151.2093, "Australia/Sydney"),
    (2001, 3, 11, 6, 5, 40.7128, -74.0060, "America/New_York"),
    (1963, 11, 22, 12, 30, 32.7767, -96.7970, "America/Chicago"),
    (1999, 8, 11, 11, 0, 48.8566, 2.3522, "Europe/Paris"),
    (2010, 12, 21, 20, 15, 35.6762, 139.6503, "Asia/Tokyo"),
    (1955, 2, 24, 19, 15, 37.7749, -122.4194, "America/Los_Angeles"),
    (1947, 8, 15, 0, 1, 28.6139, 77.2090, "Asia/Kolkata"),
    (2020, 4, 30, 9, 45, -23.5505, -46.6333, "America/Sao_Paulo"),
]
KERYKEION_NAMES = {"Ascendant": "Asc", "Medium_Coeli": "MC"}
# kerykeion takes UTC for UT1: its sidereal time, and so its Ascendant, MC and lots, are
# off by UT1 - UTC (up to 0.9 s, 13.5" of ARMC; the charts here reach 7"). Our sidereal
# time is UT1's (IERS). Values from the planets alone agree to kerykeion's ephemeris.
ANGLE_ARCSEC = 20.0


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


@pytest.fixture(scope="module")
def pairs(sky):
    from kerykeion import AstrologicalSubjectFactory

    out = []
    for y, mo, d, h, mi, lat, lon, tz in CHARTS:
        subject = AstrologicalSubjectFactory.from_birth_data(
            "x", y, mo, d, h, mi, lng=lon, lat=lat, tz_str=tz, online=False,
            active_points=[*rel.PLANETS, "Ascendant", "Medium_Coeli", "Pars_Fortunae",
                           "Pars_Spiritus"])
        chart = sky.chart(orrim.Time.civil(y, mo, d, h, mi, tz=tz), lat, lon)
        out.append((subject, chart))
    return out


def _arcsec(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0) * 3600.0


def test_fortune_and_spirit_with_the_sect_agree_with_kerykeion(pairs):
    days = 0
    for subject, chart in pairs:
        got = rel.lots(chart, ["Fortune", "Spirit"])
        assert _arcsec(got["Fortune"].lon, subject.pars_fortunae.abs_pos) < ANGLE_ARCSEC
        assert _arcsec(got["Spirit"].lon, subject.pars_spiritus.abs_pos) < ANGLE_ARCSEC
        assert got["Fortune"].day == subject.is_diurnal
        days += got["Fortune"].day
    assert 0 < days < len(pairs)   # both sects are tried


def test_hermetic_lots_by_their_formulas(pairs):
    for _, chart in pairs:
        got = rel.lots(chart)
        p = {n: chart.points[n].lon for n in rel.PLANETS}
        f, s = got["Fortune"].lon, got["Spirit"].lon
        day = rel.is_day_chart(chart)
        sign = 1.0 if day else -1.0
        want = {"Eros": sign * (p["Venus"] - s), "Necessity": sign * (f - p["Mercury"]),
                "Courage": sign * (f - p["Mars"]), "Victory": sign * (p["Jupiter"] - s),
                "Nemesis": sign * (f - p["Saturn"])}
        for name, arc in want.items():
            assert _arcsec(got[name].lon, chart.asc + arc) < 1e-6
        own = rel.lot(chart, "Faith", "Jupiter", "Saturn", reverse=False)
        assert _arcsec(own.lon, chart.asc + p["Jupiter"] - p["Saturn"]) < 1e-6


def test_midpoints_agree_with_kerykeion(pairs):
    from kerykeion.midpoints import MidpointFactory

    for subject, chart in pairs:
        theirs = MidpointFactory.compute(subject, compute_aspects=False,
                                         active_points=[*rel.PLANETS, "Ascendant",
                                                        "Medium_Coeli"])
        ours = {frozenset((m.a, m.b)): m for m in rel.midpoints(chart)}
        assert len(ours) == len(theirs) == 66
        for m in theirs:
            key = frozenset((KERYKEION_NAMES.get(m.point_a, m.point_a),
                             KERYKEION_NAMES.get(m.point_b, m.point_b)))
            tol = ANGLE_ARCSEC if key & {"Asc", "MC"} else 2.0
            assert _arcsec(ours[key].lon, m.midpoint_abs_pos) < tol
            assert _arcsec(ours[key].dial90 * 4.0, m.midpoint_modulus_90 * 4.0) < 4.0 * tol
        dial = rel.midpoints(chart, dial=True)
        assert [m.dial90 for m in dial] == sorted(m.dial90 for m in dial)


def test_declinations_agree_with_kerykeion(pairs):
    for subject, chart in pairs:
        for name in rel.PLANETS:
            theirs = getattr(subject, name.lower()).declination
            assert abs(chart.points[name].dec - theirs) * 3600.0 < 1.0


def test_antiscia_share_the_declination():
    for lon in (0.0, 17.5, 89.0, 123.4, 200.0, 271.0, 359.5):
        a, c = rel.antiscia(lon), rel.contra_antiscia(lon)
        dec = swe.cotrans((lon, 0.0, 1.0), -23.44)[1]
        assert swe.cotrans((a, 0.0, 1.0), -23.44)[1] == pytest.approx(dec, abs=1e-9)
        assert swe.cotrans((c, 0.0, 1.0), -23.44)[1] == pytest.approx(-dec, abs=1e-9)
    assert rel.antiscia(10.0) == 170.0 and rel.contra_antiscia(10.0) == 350.0


def test_parallels(pairs):
    for _, chart in pairs:
        found = rel.parallels(chart)
        decs = {n: p.dec for n, p in chart.points.items()}
        for x in found:
            d = decs[x.a] - decs[x.b] if x.kind == "parallel" else decs[x.a] + decs[x.b]
            assert abs(d) == pytest.approx(x.orb) and x.orb <= 1.0
        names = list(chart.points)
        want = sum(1 for i, a in enumerate(names) for b in names[i + 1:]
                   if abs(decs[a] - decs[b]) <= 1.0 or abs(decs[a] + decs[b]) <= 1.0)
        assert len(found) == want
    with pytest.raises(ValueError) as info:
        rel.parallels(pairs[0][1], orb=0.0)
    assert str(info.value) == "orb must be finite and positive, not 0.0"


def _fake_chart(sky, lons):
    base = sky.chart(orrim.Time.utc(2000, 1, 1, 12), 45.0, 0.0)
    from dataclasses import replace

    points = dict(base.points)
    for name, lon in lons.items():
        points[name] = replace(points[name], lon=lon)
    return replace(base, points=points)


@pytest.mark.parametrize("lons, kind, members", [
    ({"Sun": 10, "Moon": 130, "Mercury": 250}, "grand trine", ("Sun", "Moon", "Mercury")),
    ({"Sun": 10, "Moon": 190, "Mars": 100}, "T-square", ("Sun", "Moon", "Mars")),
    ({"Sun": 10, "Moon": 190, "Mars": 100, "Venus": 280}, "grand cross",
     ("Sun", "Moon", "Venus", "Mars")),
    ({"Sun": 10, "Moon": 70, "Saturn": 220}, "yod", ("Sun", "Moon", "Saturn")),
    ({"Sun": 10, "Moon": 130, "Mercury": 250, "Jupiter": 190}, "kite",
     ("Sun", "Moon", "Mercury", "Jupiter")),
    ({"Sun": 10, "Moon": 70, "Venus": 190, "Mars": 250}, "mystic rectangle",
     ("Sun", "Moon", "Venus", "Mars")),
    ({"Sun": 31, "Moon": 40, "Mercury": 55}, "stellium", ("Sun", "Moon", "Mercury")),
])
def test_patterns(sky, lons, kind, members):
    # The other planets out of the way: spread at odd angles.
    spread = {n: 3.0 + 37.0 * k + 0.5 * k * k for k, n in enumerate(rel.PLANETS)}
    spread = {n: v for n, v in spread.items() if n not in lons}
    chart = _fake_chart(sky, {**{n: v % 360 for n, v in spread.items()},
                              **{n: float(v) for n, v in lons.items()}})
    found = [p for p in rel.patterns(chart, names=list(lons)) if p.kind == kind]
    assert any(set(p.members) == set(members) for p in found), rel.patterns(chart, names=list(lons))


def test_element_and_modality_counts_use_kerykeions_signs(pairs):
    for subject, chart in pairs:
        signs = [getattr(subject, n.lower()).sign for n in rel.PLANETS]
        assert [chart.points[n].sign[:3] for n in rel.PLANETS] == signs
        counts = rel.element_counts(chart)
        assert sum(counts.values()) == 10 and sum(rel.modality_counts(chart).values()) == 10
        fire = sum(s in ("Ari", "Leo", "Sag") for s in signs)
        assert counts["fire"] == fire


def test_unknown_names(pairs):
    chart = pairs[0][1]
    with pytest.raises(ValueError) as info:
        rel.lots(chart, ["Fortune", "Treasure"])
    assert str(info.value) == ("unknown lot 'Treasure'; accepted: Fortune, Spirit, Eros, "
                               "Necessity, Courage, Victory, Nemesis (or relations.lot for one "
                               "of your own)")
    with pytest.raises(ValueError) as info:
        rel.lot(chart, "x", "Chiron", "Sun")
    assert str(info.value).startswith("unknown point 'Chiron' for a lot; accepted: Sun, Moon,")


def test_sect_is_the_suns_altitude(pairs):
    for _, chart in pairs:
        sun = chart.points["Sun"]
        xp = swe.azalt(chart.time.jd_ut1, swe.EQU2HOR, (chart.lon, chart.lat, 0.0), 0.0, 10.0,
                       (*swe.cotrans((sun.lon, sun.lat, 1.0), -chart.obliquity)[:2], 1.0))
        assert math.isfinite(xp[1])
        assert abs(rel.sun_altitude(chart) - xp[1]) < 0.01


@pytest.mark.parametrize("call", [
    lambda: rel.lots({"Sun": 1.0}), lambda: rel.midpoints(None), lambda: rel.patterns(1.0),
    lambda: rel.parallels([1, 2]), lambda: rel.element_counts("chart")])
def test_a_chart_is_required(call):
    from orrim import derived, dignities, vedic

    with pytest.raises(TypeError, match=r"^chart must be an orrim Chart \(sky.chart\), not "):
        call()
    with pytest.raises(TypeError, match=r"^b must be an orrim Chart"):
        derived.composite(orrim.Sky().chart(orrim.Time.utc(2000, 1, 1), 0.0, 0.0), None)
    with pytest.raises(TypeError, match=r"^chart must be an orrim Chart"):
        dignities.dignities({})
    with pytest.raises(TypeError, match=r"^chart must be an orrim Chart"):
        vedic.vimshottari([1, 2])


def test_native_relations_refuse_bad_input():
    from orrim._native import ensure_tables

    n = ensure_tables()
    orbs = [8.0, 6.0, 8.0, 8.0, 3.0, 8.0]
    for call, message in [
        (lambda: n._aspect_patterns([0.0] * 65, orbs), "aspect patterns take at most 64 points"),
        (lambda: n._aspect_patterns([0.0, float("nan")], orbs),
         "aspect patterns: longitudes must be finite"),
        (lambda: n._aspect_patterns([0.0, 1.0], [8.0, 6.0, -1.0, 8.0, 3.0, 8.0]),
         "aspect patterns: orbs must be finite and not negative"),
        (lambda: n._midpoints(("a", "b"), [0.0, float("inf")], rel._make_midpoint),
         "midpoints: longitudes must be finite"),
        (lambda: n._midpoints(("a",), [0.0, 1.0], rel._make_midpoint),
         "midpoints: names and lon must have the same length"),
    ]:
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == message
    assert n._midpoints((), [], rel._make_midpoint) == []
    # Exactly opposite points: the plain mean of their longitudes.
    assert [m.lon for m in n._midpoints(("a", "b"), [350.0, 170.0], rel._make_midpoint)] == [260.0]
    assert [m.lon for m in n._midpoints(("a", "b"), [350.0, 20.0], rel._make_midpoint)] == [5.0]
