"""Primary directions through the package: the speculum's invariants, the directions of
ten charts against kerykeion's Placidian under-the-pole directions, the native arc table
against the module's pair functions, direct and converse arcs as each other's for the
swapped pair, the true solar arc against pyswisseph's Sun, points without semi-arcs,
and every error a caller can meet."""

from __future__ import annotations

import logging
import math

import numpy as np
import pytest

import orrim
from orrim import directions as D

# Ten births across latitudes and both hemispheres, local times in their zones.
BIRTHS = [
    (1965, 3, 10, 14, 30, 41.9, 12.5, "Europe/Rome"),
    (1940, 10, 9, 18, 30, 53.4, -2.98, "Europe/London"),
    (1988, 7, 21, 4, 15, -33.87, 151.2, "Australia/Sydney"),
    (2001, 12, 2, 23, 5, 40.7, -74.0, "America/New_York"),
    (1977, 1, 30, 7, 45, 59.33, 18.07, "Europe/Stockholm"),
    (1955, 6, 14, 12, 0, 19.43, -99.13, "America/Mexico_City"),
    (1999, 9, 1, 2, 20, -23.55, -46.63, "America/Sao_Paulo"),
    (1969, 7, 20, 20, 17, 35.68, 139.69, "Asia/Tokyo"),
    (2010, 4, 5, 16, 40, 28.61, 77.21, "Asia/Kolkata"),
    (1983, 11, 22, 9, 10, 64.15, -21.94, "Atlantic/Reykjavik"),
]
KERYKEION_NAMES = {"Ascendant": "Asc", "Medium_Coeli": "MC"}
KERYKEION_POINTS = ["Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Asc",
                    "MC"]
# kerykeion's Naibod key (0.98564 degrees a year), to compare its dates with ours.
KERYKEION_RATES = {"ptolemy": 1.0, "naibod": 0.98564}


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


@pytest.fixture(scope="module")
def swe():
    import swisseph

    return swisseph


def natal(sky, birth):
    y, mo, d, h, mi, lat, lon, tz = birth
    return sky.chart(orrim.Time.civil(y, mo, d, h, mi, tz=tz), lat=lat, lon=lon)


def test_speculum_invariants(sky):
    """The angles sit where the speculum's definitions put them: the Ascendant rising
    (f = -1, on the eastern horizon), the Descendant setting (f = +1), the MC on the
    upper meridian and the IC on the lower one; every right ascension and declination is
    the ecliptic point's through the true obliquity (module's conversion)."""
    import _orrim_native as native

    chart = natal(sky, BIRTHS[0])
    rows = {r.name: r for r in chart.speculum()}
    assert math.isclose(rows["Asc"].f, -1.0, abs_tol=1e-9) and rows["Asc"].is_eastern
    assert math.isclose(rows["Dsc"].f, 1.0, abs_tol=1e-9) and not rows["Dsc"].is_eastern
    assert abs(rows["MC"].ha) < 1e-9 and rows["MC"].upper and rows["MC"].pole == 0.0
    assert math.isclose(abs(rows["IC"].ha), 180.0, abs_tol=1e-9) and not rows["IC"].upper
    assert math.isclose(rows["Asc"].pole, chart.lat, abs_tol=1e-9)
    for r in rows.values():
        ra, dec = native.ecliptic_to_equatorial(r.lon, r.lat, chart.obliquity)
        assert abs((r.ra - ra + 180.0) % 360.0 - 180.0) < 1e-9 and abs(r.dec - dec) < 1e-9
        assert math.isclose(r.dsa + r.nsa, 180.0)
        # The fraction is the inverse of the module's required hour angle.
        assert math.isclose(native.placidian_required_ha(r.f, r.dsa, r.nsa), r.ha,
                            abs_tol=1e-9)
    assert [r.name for r in D.speculum(chart, ["Moon", "Cusp 10"])] == ["Moon", "Cusp 10"]


@pytest.mark.parametrize("key", ["ptolemy", "naibod"])
def test_against_kerykeion(sky, key):
    """kerykeion 6's Placidian under-the-pole directions (zodiacal aspects without
    latitude) on ten charts: the same directions, arcs within 0.001 degree, dates within
    a day (its Naibod key is 0.98564). kerykeion takes UT1 as UTC, so the charts here
    are made with that Delta T (TT - UTC): with the IERS UT1 the angles move by up to
    0.9 s of rotation (0.004 degree)."""
    logging.getLogger("libephemeris").setLevel(logging.ERROR)
    from kerykeion import AstrologicalSubjectFactory, PrimaryDirectionsFactory

    worst_arc = 0.0
    worst_days = 0.0
    for birth in BIRTHS:
        y, mo, d, h, mi, lat, lon, tz = birth
        subject = AstrologicalSubjectFactory.from_birth_data(
            "x", y, mo, d, h, mi, lng=lon, lat=lat, tz_str=tz, online=False)
        theirs = [k for k in PrimaryDirectionsFactory.compute(subject, max_years=100,
                                                              rate_key=key)
                  if not k.is_converse]
        # kerykeion turns the sidereal time of UTC (UT1 - UTC taken as 0): so is ours here.
        t = orrim.Time.civil(y, mo, d, h, mi, tz=tz)
        t = orrim.Time.civil(y, mo, d, h, mi, tz=tz,
                             delta_t=(t.jd_tt - t.jd_utc) * 86400.0)
        chart = sky.chart(t, lat=lat, lon=lon)
        ours = sky.primary_directions(chart, "placidus_zodiacal", key,
                                      promissors=KERYKEION_POINTS,
                                      significators=KERYKEION_POINTS, converse=False,
                                      ages=(0.1, 100.0))
        by_pair: dict[tuple[str, str, str], list[D.Direction]] = {}
        for o in ours:
            by_pair.setdefault((o.promissor, o.aspect, o.significator), []).append(o)
        # Kerykeion keeps arcs with 0.1 < years <= 100 and rounds them to 1e-4 degree:
        # directions within rounding of the ends may fall on either side.
        edge = [o for o in ours if min(abs(o.age - 0.1), abs(o.age - 100.0)) < 1e-3]
        assert abs(len(ours) - len(theirs)) <= len(edge)
        for k in theirs:
            pair = (KERYKEION_NAMES.get(k.promissor, k.promissor), k.aspect,
                    KERYKEION_NAMES.get(k.significator, k.significator))
            best = min(by_pair[pair], key=lambda o: abs(o.arc - k.arc))
            worst_arc = max(worst_arc, abs(best.arc - k.arc))
            their_jd = chart.time.jd_tt + k.arc / KERYKEION_RATES[key] * D.TROPICAL_YEAR_DAYS
            worst_days = max(worst_days, abs(best.jd_tt - their_jd))
    assert worst_arc < 1e-3
    assert worst_days < 1.0


@pytest.mark.parametrize("method,code", [("placidus", "P"), ("regiomontanus", "R"),
                                          ("placidus_zodiacal", "Z")])
def test_table_is_the_pair_function_and_converse_is_the_swapped_direct(sky, method, code):
    """Every cell of the native table equals the module's pair function, and the
    converse of (significator S, promissor Q) is the direct arc of (Q, S): the roles
    exchanged under the promissor's pole, bit for bit."""
    import _orrim_native as native

    chart = natal(sky, BIRTHS[1])
    rows = chart.speculum([*orrim.sky.BODY_NAMES, "Asc", "MC", "Cusp 11", "Cusp 3"])
    n = len(rows)
    idx = np.arange(n)
    table = D._arcs(chart, method, rows, idx, idx)
    assert table.shape == (n, n, 2)
    for i in range(n):
        for j in range(n):
            s, q = rows[i], rows[j]
            if i == j:
                continue
            if code == "P":
                pair = native.compute_placidian_pair_arcs(s.native(), q.native(), "T")
            elif code == "R":
                pair = native.compute_under_pole_pair_arcs(s.native(), q.native(), chart.lat,
                                                           "R")
            else:
                pair = (native.under_pole_arc_native(s.ra, s.dec, s.is_eastern, q.ra, q.dec,
                                                     s.pole),
                        native.under_pole_arc_native(q.ra, q.dec, q.is_eastern, s.ra, s.dec,
                                                     q.pole))
            assert tuple(table[i, j]) == pair
            assert table[i, j, 1] == table[j, i, 0]


def test_keys(sky, swe):
    """Ptolemy: age = arc; Naibod and Cardan their rates; the true solar arc year by year:
    at the age in days after birth pyswisseph's Sun has advanced in right ascension by the
    arc (within 1"); the solar arc at birth: its rate is the Sun's motion that day."""
    chart = natal(sky, BIRTHS[0])
    common = dict(promissors=["Mars", "Saturn"], significators=["Asc", "MC"])
    ptolemy = sky.primary_directions(chart, "regiomontanus", "ptolemy", **common)
    naibod = sky.primary_directions(chart, "regiomontanus", "naibod", **common)
    cardan = sky.primary_directions(chart, "regiomontanus", "cardan", **common)
    user = sky.primary_directions(chart, "regiomontanus", 1.5, **common)
    assert ptolemy.key_source.startswith("1 degree") and user.key == "user"
    for d in ptolemy:
        assert d.age == d.arc
        assert math.isclose(d.jd_tt - chart.time.jd_tt, d.age * 365.24219)
    for result, rate in ((naibod, 0.98564733), (cardan, 59 / 60 + 12 / 3600), (user, 1.5)):
        assert result.directions and all(math.isclose(d.age, d.arc / rate) for d in result)
        assert all(0.0 <= d.age <= 100.0 for d in result)
    assert [d.age for d in naibod] == sorted(d.age for d in naibod)

    def sun_ra(jd_tt):
        jd_ut = jd_tt - swe.deltat(jd_tt)
        return swe.calc_ut(jd_ut, swe.SUN, swe.FLG_EQUATORIAL | swe.FLG_MOSEPH)[0][0]

    yearly = sky.primary_directions(chart, "regiomontanus", "solar_arc_ra_yearly", **common)
    birth = chart.time.jd_tt
    for d in yearly.directions[::5]:
        advanced = (sun_ra(birth + d.age) - sun_ra(birth) + 180.0) % 360.0 - 180.0
        if d.arc > 180.0:
            advanced += 360.0
        assert abs(advanced - d.arc) < 1.0 / 3600.0
    at_birth = sky.primary_directions(chart, "regiomontanus", "solar_arc_ra", **common)
    rate = (sun_ra(birth + 1.0) - sun_ra(birth)) % 360.0
    assert all(math.isclose(d.age, d.arc / rate, rel_tol=1e-5) for d in at_birth)


def test_converse_and_span(sky):
    """Converse directions are listed apart from the direct ones; the span of ages bounds
    both; a point is not directed to its own aspects."""
    chart = natal(sky, BIRTHS[2])
    both = sky.primary_directions(chart, "placidus", "naibod", ages=(20.0, 40.0))
    direct = sky.primary_directions(chart, "placidus", "naibod", ages=(20.0, 40.0),
                                    converse=False)
    assert {d for d in both if not d.converse} == set(direct.directions)
    assert any(d.converse for d in both)
    assert all(20.0 <= d.age <= 40.0 for d in both)
    assert all(d.promissor != d.significator for d in both)
    assert both.directions[0].date.jd_tt == both.directions[0].jd_tt


def test_points_without_semi_arc_are_reported(sky):
    """Above the polar circle a point that never rises or sets has no semi-arc: it is
    listed in the result and the table of the others is still given."""
    chart = sky.chart(orrim.Time.utc(2000, 6, 21, 12), lat=70.0, lon=15.6, houses="O")
    for method in D.METHODS:
        result = sky.primary_directions(chart, method, "ptolemy",
                                        significators=["Sun", "Moon", "Mars", "MC"])
        assert "Sun" in result.without_semi_arc
        assert result.directions
        assert all(d.significator != "Sun" for d in result)
    rows = {r.name: r for r in chart.speculum(["Sun"])}
    assert rows["Sun"].has_semi_arc is False and rows["Sun"].pole is None


@pytest.mark.parametrize("kwargs,message", [
    (dict(method="koch"), "method must be one of placidus, regiomontanus, campanus, "
                          "placidus_zodiacal, placidus_zodiacal_latitude (got 'koch')"),
    (dict(key="kepler"), "key must be one of ptolemy, naibod, cardan, solar_arc_ra, "
                         "solar_arc_ra_yearly or a positive number of degrees a year "
                         "(got 'kepler')"),
    (dict(key=-1.0), "key must be one of ptolemy, naibod, cardan, solar_arc_ra, "
                     "solar_arc_ra_yearly or a positive number of degrees a year (got -1.0)"),
    (dict(ages=(50, 10)), "ages must be finite with 0 <= first < last, got (50, 10)"),
    (dict(ages=(0, math.inf)), "ages must be finite with 0 <= first < last, got (0, inf)"),
    (dict(ages=5), "ages must be two numbers (first, last), got 5"),
    (dict(aspects=["quintile"]), "unknown aspect 'quintile'; choose among conjunction, "
                                 "sextile, square, trine, opposition"),
    (dict(promissors=["Vulcan"]), "unknown chart point 'Vulcan'"),
    (dict(significators=["Cusp 13"]), "unknown chart point 'Cusp 13'"),
])
def test_errors(sky, kwargs, message):
    chart = natal(sky, BIRTHS[0])
    with pytest.raises(ValueError) as err:
        sky.primary_directions(chart, **kwargs)
    assert str(err.value).startswith(message)


def test_native_table_errors_and_bad_cells():
    import _orrim_native as native

    row = [10.0, 5.0, -20.0, 95.0, 85.0, 1.0, -0.2, 1.0, 30.0]
    table = np.array([row, row], dtype=np.float64)
    with pytest.raises(ValueError, match=r"^direction method must be one of P, C, M, R, T, "
                                         r"Z, not 'Q'$"):
        native._primary_direction_table(table, [0], [1], "Q", 40.0)
    with pytest.raises(ValueError, match=r"^speculum must have shape \(N, 9\)"):
        native._primary_direction_table(table[:, :8], [0], [1], "P", 40.0)
    # An index outside the speculum and a geometry without solution give NaN cells.
    out = native._primary_direction_table(table, [0, 5], [1], "R", 95.0)
    assert np.isnan(out).all()
    out = native._primary_direction_table(table, [0, 5], [1], "P", 40.0)
    assert np.isfinite(out[0]).all() and np.isnan(out[1]).all()


def test_fixed_stars_as_promissors(sky):
    """A star directs by its body, at its apparent place with its latitude: its arc to
    the Ascendant is the module's pair arc of the two speculum records."""
    import _orrim_native as native
    from orrim.stars import star

    chart = natal(sky, BIRTHS[0])
    result = sky.primary_directions(chart, "regiomontanus", "ptolemy", promissors=["Mars"],
                                    significators=["Asc", "MC"], aspects=["square"],
                                    fixed_stars=["Regulus", "Spica"])
    stars = [d for d in result if d.promissor in ("Regulus", "Spica")]
    assert stars and all(d.aspect == "conjunction" for d in stars)
    assert {d.aspect for d in result if d.promissor == "Mars"} == {"square"}
    regulus = star(sky, "Regulus", chart.time)
    rows = D._speculum_rows(chart, ["Regulus"], np.array([regulus.lon]),
                            np.array([regulus.lat]))
    asc = chart.speculum(["Asc"])[0]
    direct, converse = native.compute_under_pole_pair_arcs(asc.native(), rows[0].native(),
                                                           chart.lat, "R")
    mine = {(d.significator, d.converse): d.arc for d in stars if d.promissor == "Regulus"}
    assert mine[("Asc", False)] == direct
    if ("Asc", True) in mine:
        assert mine[("Asc", True)] == converse


def test_native_select():
    """The cells within the largest arc, NaN never, a point's own pairs left out, sorted
    by arc (direct before converse among equal arcs)."""
    import _orrim_native as native

    table = np.array([[[10.0, 50.0], [np.nan, 5.0], [30.0, 30.0]],
                      [[1.0, 2.0], [70.0, 40.0], [3.0, 90.0]]])
    sig, prom, conv, arc = native._primary_direction_select(table, 45.0, [0, 1], [5, 1, 6])
    assert arc.tolist() == [1.0, 2.0, 3.0, 5.0, 10.0, 30.0, 30.0]
    assert list(zip(sig.tolist(), prom.tolist(), conv.tolist())) == [
        (1, 0, False), (1, 0, True), (1, 2, False), (0, 1, True), (0, 0, False),
        (0, 2, False), (0, 2, True)]
    _, _, conv, arc = native._primary_direction_select(table, 45.0, [0, 1], [5, 1, 6], False)
    assert not conv.any() and arc.tolist() == [1.0, 3.0, 10.0, 30.0]
    with pytest.raises(ValueError, match=r"^table must have shape \(len\(sig_group\), "
                                         r"len\(prom_group\), 2\)$"):
        native._primary_direction_select(table, 45.0, [0], [5, 1, 6])
