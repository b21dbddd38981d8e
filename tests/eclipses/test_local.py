"""Local circumstances of solar eclipses at sites: contacts against pyswisseph's local
search and against an independent topocentric computation with skyfield on DE440
(same Delta T), magnitudes and obscuration, the Sun's altitude, visibility; sites
outside the penumbra; the site errors."""

import math

import pytest

from support.eclipse_reference import se_tt

RS_KM = 696000.0
RM_KM = 0.2725076 * 6378.137

# (date, site, lat, lon, height m, local kind, seen). Kinds: 1 partial, 2 annular,
# 3 total. New York 2017 and 2024 see only a partial phase of a total eclipse; New York
# 2021 June 10 has its first contact before sunrise; La Serena 2019 sees totality
# 13 degrees up and the last contact at 1 degree.
SITES = [
    ((2017, 8, 21), "Nashville", 36.1627, -86.7816, 150.0, 3, True),
    ((2017, 8, 21), "Carbondale", 37.7273, -89.2168, 120.0, 3, True),
    ((2017, 8, 21), "New York", 40.7128, -74.0060, 10.0, 1, True),
    ((2024, 4, 8), "Dallas", 32.7767, -96.7970, 131.0, 3, True),
    ((2024, 4, 8), "Mazatlan", 23.2494, -106.4111, 0.0, 3, True),
    ((2024, 4, 8), "New York", 40.7128, -74.0060, 10.0, 1, True),
    ((2023, 10, 14), "Albuquerque", 35.0844, -106.6504, 1619.0, 2, True),
    ((2021, 6, 10), "New York", 40.7128, -74.0060, 10.0, 1, True),
    ((2022, 10, 25), "London", 51.5074, -0.1278, 11.0, 1, True),
    ((2019, 7, 2), "La Serena", -29.9027, -71.2520, 0.0, 3, True),
    ((2020, 6, 21), "Dehradun", 30.3165, 78.0322, 640.0, 2, True),
    ((2026, 8, 12), "Reykjavik", 64.1466, -21.9426, 0.0, 3, True),
    ((2027, 8, 2), "Luxor", 25.6872, 32.6396, 76.0, 3, True),
]


def eclipse_of(engine, swe, date):
    day = swe.julday(*date, 0.0)
    (row,) = engine.solar_eclipses(se_tt(swe, day), se_tt(swe, day + 1.0))
    return row


@pytest.fixture(scope="module")
def circumstances(engine, swe):
    out = []
    for date, name, lat, lon, h, kind, seen in SITES:
        row = eclipse_of(engine, swe, date)
        out.append((row, engine.local_solar(row[2], lat, lon, h)))
    return out


def test_kinds_and_visibility(circumstances):
    for (date, name, *_, kind, seen), (_, local) in zip(SITES, circumstances):
        eclipsed, local_kind, contacts, maximum, _, _, _, alts, is_seen = local
        assert (eclipsed, local_kind, is_seen) == (True, kind, seen), name
        central = kind in (2, 3)
        assert [math.isnan(c) for c in contacts] == [False, not central, not central, False]
        assert contacts[0] < maximum < contacts[3]
        if central:
            assert contacts[0] < contacts[1] < maximum < contacts[2] < contacts[3]


def test_sunrise_eclipse_altitudes(circumstances):
    # New York, 2021 June 10: the Sun rises during the eclipse.
    _, local = circumstances[7]
    alts = local[7]
    assert alts[0] < -5.0 and 0.0 < alts[4] < 2.0 and alts[3] > 9.0


def test_contacts_against_pyswisseph(circumstances, swe):
    """pyswisseph's local search on its own ephemeris files (a JPL-fitted Moon; its
    analytic fallback is 1-2 arcseconds off, which moves the inner contacts by up to
    8 s). c1 and c4 within 1 s; c2 and c3 within 5 s but at Dehradun (5.1 s), where
    annularity lasts 14 s on the central line and its inner contacts, nearly grazing,
    move several seconds for a fraction of an arcsecond in the radii. The inner
    contacts differ the same way at every site, as a lunar radius about 1.4 km smaller
    than ours (k = 0.2725076 Earth radii) would move them; ours meet the DE440 geometry
    of that radius to 0.2 s (test_contacts_satisfy_de440_geometry)."""
    from support.swe_files import sol_eclipse_when_loc_with_files

    rows = [row for row, _ in circumstances]
    found = sol_eclipse_when_loc_with_files(
        [(row[3] - 0.6, lon, lat, h) for row, (_, _, lat, lon, h, *_) in zip(rows, SITES)])
    worst_outer = worst_inner = worst_mag = worst_obs = 0.0
    for (date, name, *_), (row, local), (flags, tret, attr) in zip(SITES, circumstances,
                                                                    found):
        assert abs(tret[0] - row[3]) < 0.3, name
        contacts = local[2]
        for i, se_c in zip(range(4), tret[1:5]):
            if math.isnan(contacts[i]):
                assert se_c == 0.0
                continue
            d = abs(contacts[i] - se_tt(swe, se_c)) * 86400.0
            if i in (0, 3):
                worst_outer = max(worst_outer, d)
            elif name == "Dehradun":
                assert d < 5.1, (name, i, d)
            else:
                worst_inner = max(worst_inner, d)
        # pyswisseph's attributes: 0 fraction of the diameter covered, 1 diameter ratio,
        # 2 obscuration (above 1 in totality, where ours is the whole disk).
        worst_mag = max(worst_mag, abs(local[4] - attr[0]), abs(local[5] - attr[1]))
        worst_obs = max(worst_obs, abs(local[6] - min(attr[2], 1.0)))
    assert worst_outer < 1.0
    assert worst_inner < 5.0
    assert worst_mag < 0.005
    assert worst_obs < 0.005


def test_contacts_satisfy_de440_geometry(circumstances, swe, de440_path):
    """At each contact, skyfield's topocentric apparent Sun and Moon (DE440, the site on
    the WGS-84 ellipsoid, the same Delta T) are separated by the sum (c1, c4) or the
    difference (c2, c3) of their angular radii to within 0.2 s of motion."""
    from skyfield.api import load, wgs84

    eph = load(de440_path)
    earth, moon, sun = eph["earth"], eph["moon"], eph["sun"]
    worst = 0.0
    for (date, name, lat, lon, h, *_), (row, local) in zip(SITES, circumstances):
        ts = load.timescale(delta_t=swe.deltat(row[3]) * 86400.0)
        site = earth + wgs84.latlon(lat, lon, elevation_m=h)

        def gap(jd_tt, inner):
            o = site.at(ts.tt_jd(jd_tt))
            s, m = o.observe(sun).apparent(), o.observe(moon).apparent()
            rs = math.asin(RS_KM / s.distance().km)
            rm = math.asin(RM_KM / m.distance().km)
            return s.separation_from(m).radians - (abs(rs - rm) if inner else rs + rm)

        for i, c in enumerate(local[2]):
            if math.isnan(c):
                continue
            f0, f1 = gap(c, i in (1, 2)), gap(c + 1.0 / 86400.0, i in (1, 2))
            worst = max(worst, abs(f0 / (f1 - f0)))
    assert worst < 0.2


def test_pyswisseph_inner_contacts_take_the_umbral_lunar_radius(circumstances, swe,
                                                                de440_path):
    """Where the inner contacts differ from pyswisseph's (up to 5.1 s), the difference
    is the Moon's radius alone: on DE440 (skyfield, the same Delta T) the instants at
    which the disks' separation equals the difference of their radii with NASA's
    umbral k = 0.2722810 (the limb's valleys; ours is the mean k = 0.2725076 for every
    contact, on which pyswisseph's global kinds agree with ours) are pyswisseph's
    contacts to 0.5 s at every central site."""
    from skyfield.api import load, wgs84

    from support.swe_files import sol_eclipse_when_loc_with_files

    eph = load(de440_path)
    earth, moon, sun = eph["earth"], eph["moon"], eph["sun"]
    rm_km = 0.2722810 * 6378.137
    central = [(site, row, local) for site, (row, local) in zip(SITES, circumstances)
               if site[5] in (2, 3)]
    found = sol_eclipse_when_loc_with_files(
        [(row[3] - 0.6, site[3], site[2], site[4]) for site, row, _ in central])
    worst = 0.0
    for ((date, name, lat, lon, h, *_), row, local), (_, tret, _) in zip(central, found):
        ts = load.timescale(delta_t=swe.deltat(row[3]) * 86400.0)
        observer = earth + wgs84.latlon(lat, lon, elevation_m=h)

        def gap(jd_tt):
            o = observer.at(ts.tt_jd(jd_tt))
            s, m = o.observe(sun).apparent(), o.observe(moon).apparent()
            rs = math.asin(RS_KM / s.distance().km)
            return s.separation_from(m).radians - abs(rs - math.asin(rm_km / m.distance().km))

        for i in (1, 2):
            t = local[2][i]
            for _ in range(3):
                f0 = gap(t)
                t -= f0 / (gap(t + 1.0 / 86400.0) - f0) / 86400.0
            worst = max(worst, abs(se_tt(swe, tret[1 + i]) - t) * 86400.0)
    assert worst < 0.5


def test_central_duration_is_local_duration_on_axis(engine, swe):
    row = eclipse_of(engine, swe, (2024, 4, 8))
    local = engine.local_solar(row[2], row[4], row[5], 0.0)
    assert local[1] == 3
    assert abs((local[2][2] - local[2][1]) * 86400.0 - row[8]) < 1e-6
    assert abs(local[3] - row[2]) * 86400.0 < 1.0


@pytest.mark.parametrize(
    "date, name, lat, lon",
    [
        # Daytime sites the penumbra misses.
        ((2024, 4, 8), "Buenos Aires", -34.6037, -58.3816),
        ((2017, 8, 21), "Santiago", -33.4489, -70.6693),
        ((2026, 8, 12), "Sao Paulo", -23.5505, -46.6333),
    ],
)
def test_site_outside_the_penumbra(engine, swe, date, name, lat, lon):
    row = eclipse_of(engine, swe, date)
    eclipsed, kind, contacts, maximum, magnitude, ratio, obscuration, alts, seen = (
        engine.local_solar(row[2], lat, lon, 0.0))
    assert (eclipsed, kind, seen, magnitude, ratio, obscuration) == (
        False, 0, False, 0.0, 0.0, 0.0)
    assert all(math.isnan(c) for c in contacts) and math.isnan(maximum)
    assert all(math.isnan(a) for a in alts)
    # pyswisseph sees no eclipse there at any moment within four hours of greatest eclipse.
    for k in range(-16, 17):
        flags, _ = swe.sol_eclipse_how(row[3] + k / 96.0, (lon, lat, 0.0), swe.FLG_MOSEPH)
        assert flags == 0, (name, k)


@pytest.mark.parametrize(
    "date, lat, lon",
    [((2024, 4, 8), -33.8688, 151.2093), ((2026, 8, 12), -1.2921, 36.8219)],
)
def test_night_side_site_is_not_seen(engine, swe, date, lat, lon):
    # Sydney 2024 and Nairobi 2026: the Sun is 40 degrees below the horizon. The lines
    # of sight through the Earth still cross the Moon's penumbral cone (kind partial,
    # contacts as instants of the geometry), but the eclipse is not seen.
    row = eclipse_of(engine, swe, date)
    local = engine.local_solar(row[2], lat, lon, 0.0)
    assert local[1] == 1 and local[8] is False
    assert max(a for a in local[7] if not math.isnan(a)) < -30.0


@pytest.mark.parametrize(
    "lat, lon, h, message",
    [
        (90.5, 0.0, 0.0, "site latitude must be within [-90, 90] degrees"),
        (-91.0, 0.0, 0.0, "site latitude must be within [-90, 90] degrees"),
        (float("nan"), 0.0, 0.0, "site latitude must be within [-90, 90] degrees"),
        (10.0, float("inf"), 0.0, "site longitude must be finite"),
        (10.0, 0.0, float("nan"), "site height must be finite"),
        (10.0, 0.0, float("inf"), "site height must be finite"),
    ],
)
def test_site_errors(engine, lat, lon, h, message):
    with pytest.raises(ValueError) as info:
        engine.local_solar(2460409.26, lat, lon, h)
    assert str(info.value) == message


def test_epoch_and_bound_errors(engine, native):
    with pytest.raises(ValueError) as info:
        engine.local_solar(float("nan"), 0.0, 0.0, 0.0)
    assert str(info.value) == "eclipse epoch must be finite"
    for method in (engine.solar_eclipses, engine.lunar_eclipses):
        with pytest.raises(ValueError) as info:
            method(float("nan"), 2460000.0)
        assert str(info.value) == "eclipse search bounds must be finite"
        columns = 12 if method == engine.solar_eclipses else 13
        assert method(2460000.0, 2460000.0).shape == (0, columns)
        assert len(method(2460100.0, 2460000.0)) == 0


def test_engine_requires_evaluators(native, graph):
    with pytest.raises(ValueError) as info:
        native._EclipseEngine(None, graph.bodies["moon"], graph.earth, [2451545.0], [64.0])
    assert str(info.value) == "eclipse engine requires Sun, Moon and Earth evaluators"
    with pytest.raises(ValueError) as info:
        native._EclipseEngine(graph.bodies["sun"], graph.bodies["moon"], graph.earth,
                              [2451545.0, 2451545.0], [64.0, 64.0])
    assert str(info.value) == "delta_t table: jd_tt must be strictly increasing"


# NASA TP 2002-211618 (F. Espenak, J. Anderson), table 1.7: local circumstances for
# Iceland of the annular eclipse of 2003 May 31, computed with Delta T = 64.7 s and the
# lunar radii k1 = 0.272488 (c1, c4) and k2 = 0.272281 (c2, c3). Rows: site, latitude,
# west longitude, contacts c1..c4 and maximum (UT h, m, s; None where the Sun is below
# the horizon), altitudes at c1, c4 and maximum (degrees), magnitude, obscuration.
ICELAND_2003 = [
    ("Akranes", (64, 18), (22, 2), None, (4, 2, 43.6), (4, 6, 19.5), (5, 1, 36.2),
     (4, 4, 31.6), (None, 6, 2), 0.968, 0.880),
    ("Akureyri", (65, 44), (18, 8), (3, 7, 19.5), (4, 1, 59.7), (4, 5, 36.4), (5, 1, 44.8),
     (4, 3, 48.1), (1, 8, 4), 0.967, 0.881),
    ("Bakkafjordur", (66, 4), (14, 45), (3, 5, 29.7), (4, 0, 33.4), (4, 4, 7.7),
     (5, 0, 46.2), (4, 2, 20.6), (2, 9, 5), 0.964, 0.881),
    ("Blonduos", (65, 39), (20, 15), (3, 8, 36.6), (4, 3, 6.0), (4, 6, 42.8), (5, 2, 36.0),
     (4, 4, 54.4), (1, 7, 3), 0.968, 0.881),
    ("Borgarnes", (64, 35), (21, 53), None, (4, 2, 55.7), (4, 6, 31.8), (5, 1, 54.7),
     (4, 4, 43.8), (None, 6, 2), 0.968, 0.880),
]


@pytest.mark.parametrize("site", ICELAND_2003, ids=[s[0] for s in ICELAND_2003])
def test_published_local_circumstances_iceland_2003(native, graph, nutation_tables, site):
    name, (lad, lam), (lod, lom), c1, c2, c3, c4, mx, alts, magnitude, obscuration = site
    engine = native._EclipseEngine(graph.bodies["sun"], graph.bodies["moon"], graph.earth,
                                   [2452790.5], [64.7])
    day = 2452790.5  # 2003 May 31, 0h
    (row,) = engine.solar_eclipses(day, day + 1.0)
    lat, lon = lad + lam / 60.0, -(lod + lom / 60.0)
    eclipsed, kind, contacts, maximum, mag, ratio, obs, our_alts, seen = (
        engine.local_solar(row[2], lat, lon, 0.0))
    assert (eclipsed, kind, seen) == (True, 2, True)

    def ut_seconds(jd_tt):
        return (jd_tt - 64.7 / 86400.0 - day) * 86400.0

    # Within 2 s: the remaining offsets are the published ones' lunar radii (our single k
    # is larger than k2, so annularity starts 1.7 s later and ends 1 s earlier).
    for ours, published in zip((*contacts, maximum), (c1, c2, c3, c4, mx)):
        if published is not None:
            h, m, s = published
            assert abs(ut_seconds(ours) - (3600 * h + 60 * m + s)) < 2.0
    # A contact the table leaves out has the Sun below the horizon.
    if c1 is None:
        assert our_alts[0] < 0.0
    # The table's altitudes are whole degrees and, near the horizon, above ours by the
    # refraction (about 0.6 degree) ours leave out.
    for ours, published in zip((our_alts[0], our_alts[3], our_alts[4]), alts):
        if published is not None:
            assert -1.1 < ours - published < 0.5
    assert abs(mag - magnitude) < 0.003
    assert abs(obs - obscuration) < 0.003
