"""Dignities, receptions, dominants, nakshatras, dashas and the derived charts
(harmonic, composite, Davison, relocated, houses in another chart) against kerykeion 6
on ten charts, and against their definitions."""

import logging
import math

import pytest

import orrim
from orrim import derived, dignities as dig, relations as rel, vedic

from .test_relations import CHARTS, _arcsec

logging.getLogger("kerykeion").setLevel(logging.ERROR)


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


@pytest.fixture(scope="module")
def pairs(sky):
    from kerykeion import AstrologicalSubjectFactory

    out = []
    for y, mo, d, h, mi, lat, lon, tz in CHARTS:
        kw = dict(lng=lon, lat=lat, tz_str=tz, online=False)
        subject = AstrologicalSubjectFactory.from_birth_data("x", y, mo, d, h, mi,
                                                             calculate_dignities=True, **kw)
        vedic_subject = AstrologicalSubjectFactory.from_birth_data(
            "x", y, mo, d, h, mi, zodiac_type="Sidereal", sidereal_mode="LAHIRI",
            calculate_nakshatra=True, **kw)
        t = orrim.Time.civil(y, mo, d, h, mi, tz=tz)
        out.append((subject, vedic_subject, sky.chart(t, lat, lon),
                    sky.chart(t, lat, lon, zodiac="lahiri")))
    return out


def test_dignities_agree_with_kerykeion(pairs):
    for subject, _, chart, _ in pairs:
        ours = dig.dignities(chart)
        for name in dig.CLASSICAL:
            p = getattr(subject, name.lower())
            assert ours[name].score == p.dignity_score, (name, ours[name], p.essential_dignity)


def test_ptolemaic_tables_differ_where_the_sources_do(pairs):
    # Ptolemy's own terms and Lilly's Ptolemaic triplicities (see orrim.dignities).
    assert dig.term_ruler(6.5, "egyptian") == "Venus" and dig.term_ruler(6.5, "ptolemaic") == "Venus"
    assert dig.term_ruler(13.0, "egyptian") == "Mercury" and dig.term_ruler(13.0, "ptolemaic") == "Venus"
    assert dig.face_ruler(0.0) == "Mars" and dig.face_ruler(359.0) == "Mars"
    chart = pairs[0][2]
    assert set(dig.dignities(chart, "ptolemaic", "ptolemaic")) == set(dig.CLASSICAL)
    with pytest.raises(ValueError) as info:
        dig.dignities(chart, terms="chaldean")
    assert str(info.value) == "unknown terms 'chaldean'; accepted: egyptian, ptolemaic"


def test_mutual_receptions_agree_with_kerykeion(pairs):
    from kerykeion import MutualReceptionsFactory

    for subject, _, chart, _ in pairs:
        theirs = MutualReceptionsFactory.from_subject(subject).receptions
        want = {(frozenset((r.first_planet, r.second_planet)), r.reception_type.lower())
                for r in theirs}
        got = {(frozenset((r.a, r.b)), r.kind) for r in dig.mutual_receptions(chart)}
        assert got == want


def test_dominants(pairs):
    for _, _, chart, _ in pairs:
        d = dig.dominants(chart)
        assert d["chart ruler"] == dig.DOMICILES[orrim.chart.SIGNS[int(chart.asc // 30)]]
        scores = dig.dignities(chart)
        assert scores[d["almuten"]].score == max(s.score for s in scores.values())


def test_nakshatras_agree_with_kerykeion(pairs, sky):
    for _, vs, chart, sidereal in pairs:
        n = vedic.nakshatra(sidereal.points["Moon"].lon)
        assert (n.name, n.pada, n.lord) == (vs.moon.nakshatra, vs.moon.nakshatra_pada,
                                            vs.moon.nakshatra_lord)
        # A tropical chart takes the sky's true Lahiri ayanamsa.
        assert vedic.vimshottari(chart, sky)[0].lord == n.lord


def test_vimshottari_periods(pairs):
    _, _, _, sidereal = pairs[0]
    periods = vedic.vimshottari(sidereal)
    n = vedic.nakshatra(sidereal.points["Moon"].lon)
    assert [p.lord for p in periods][0] == n.lord and len(periods) == 9
    first = periods[0]
    left = (first.end.jd_tt - sidereal.time.jd_tt) / 365.25
    assert left == pytest.approx((1.0 - n.fraction) * vedic.DASHA_YEARS[n.lord], abs=1e-9)
    total = (periods[-1].end.jd_tt - sidereal.time.jd_tt) / 365.25
    assert total == pytest.approx(120.0 - n.fraction * vedic.DASHA_YEARS[n.lord], abs=1e-9)
    for p in periods[1:]:
        assert sum(s.end.jd_tt - s.start.jd_tt for s in p.sub) == pytest.approx(
            p.end.jd_tt - p.start.jd_tt, abs=1e-6)
        assert p.sub[0].lord == p.lord
    with pytest.raises(ValueError) as info:
        vedic.vimshottari(pairs[0][2])
    assert str(info.value) == "a tropical chart needs the sky for its ayanamsa: pass sky"


def test_harmonic_chart(pairs):
    for _, _, chart, _ in pairs:
        h = derived.harmonic(chart, 5)
        for k, p in chart.points.items():
            assert h.points[k].lon == pytest.approx((p.lon * 5) % 360.0)
        assert h.asc == pytest.approx((chart.asc * 5) % 360.0)
    with pytest.raises(ValueError) as info:
        derived.harmonic(pairs[0][2], 0)
    assert str(info.value) == "the harmonic must be a positive integer, not 0"


def test_composite_agrees_with_kerykeion(pairs):
    from kerykeion import CompositeSubjectFactory

    for i, (s1, _, c1, _) in enumerate(pairs):
        s2, _, c2, _ = pairs[(i + 1) % len(pairs)]
        theirs = CompositeSubjectFactory(s1, s2).get_midpoint_composite_subject_model()
        for method in ("derived_mc", "cusps"):
            ours = derived.composite(c1, c2, houses=method)
            for name in rel.PLANETS:
                assert _arcsec(ours.points[name].lon, getattr(theirs, name.lower()).abs_pos) < 2.0
            assert 1 <= ours.points["Sun"].house <= 12
        cusps = derived.composite(c1, c2, houses="cusps").cusps
        assert all(_arcsec(c, derived._mid(a, b)) < 1e-6
                   for c, a, b in zip(cusps, c1.cusps, c2.cusps))


def test_davison_chart(sky, pairs):
    from kerykeion import CompositeSubjectFactory

    for i, (s1, _, c1, _) in enumerate(pairs):
        s2, _, c2, _ = pairs[(i + 1) % len(pairs)]
        ours = derived.davison(sky, c1, c2, polar="porphyry")
        theirs = CompositeSubjectFactory(s1, s2).get_davison_composite_subject_model()
        # Same mean instant (kerykeion's mean of the UT dates, ours of TT: the same to
        # half the Delta T difference, seconds): the planets agree but the fast Moon.
        for name in rel.PLANETS[2:]:
            assert _arcsec(ours.points[name].lon, getattr(theirs, name.lower()).abs_pos) < 2.0
        # The place: the great-circle midpoint (kerykeion averages the latitudes).
        lat, lon = ours.lat, ours.lon
        d1 = _gc(lat, lon, c1.lat, c1.lon)
        d2 = _gc(lat, lon, c2.lat, c2.lon)
        assert d1 == pytest.approx(d2, abs=1e-9)
        assert d1 + d2 == pytest.approx(_gc(c1.lat, c1.lon, c2.lat, c2.lon), abs=1e-9)


def _gc(la1, lo1, la2, lo2):
    p1, l1, p2, l2 = map(math.radians, (la1, lo1, la2, lo2))
    return math.acos(min(1.0, math.sin(p1) * math.sin(p2)
                         + math.cos(p1) * math.cos(p2) * math.cos(l1 - l2)))


def test_relocated_chart_and_houses_in_another(sky, pairs):
    _, _, chart, _ = pairs[0]
    moved = derived.relocated(sky, chart, 51.5, -0.13)
    assert all(moved.points[k].lon == p.lon for k, p in chart.points.items())
    assert (moved.lat, moved.lon) == (51.5, -0.13)
    other = pairs[1][2]
    placed = derived.houses_in(chart, other)
    for k, p in chart.points.items():
        house, pos = placed[k]
        if k in other.points and other.points[k].lon == p.lon:
            assert pos == pytest.approx(other.points[k].house_pos)
        assert house == int(pos) and 1 <= house <= 12
    # A chart's own points in its own houses are its house positions.
    own = derived.houses_in(chart, chart)
    assert all(own[k][1] == pytest.approx(p.house_pos, abs=1e-12) for k, p in chart.points.items())
