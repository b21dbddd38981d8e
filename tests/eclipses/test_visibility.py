"""What a site sees of an eclipse: the contacts seen, sunrise and sunset within a solar
eclipse, its visible maximum and magnitude against pyswisseph's sol_eclipse_when_loc on
its own ephemeris files (same Delta T, NASA's lunar radii); the Moon's altitude at the
contacts of lunar eclipses against skyfield; the package's dataclasses."""

import math

import pytest

from support.eclipse_reference import se_tt

# (name, date of the eclipse, lat, lon): sites where the Sun rises or sets during the
# eclipse, and sites that see all of it.
SITES = [
    ("Madrid", (2026, 8, 12), 40.4168, -3.7038),      # ends after sunset
    ("London", (2028, 1, 26), 51.5074, -0.1278),      # sets before maximum
    ("Boston", (2025, 3, 29), 42.3601, -71.0589),     # rises after maximum
    ("Bilbao", (2026, 8, 12), 43.2630, -2.9350),      # total, ends after sunset
    ("Valencia", (2026, 8, 12), 39.4699, -0.3763),    # total, ends after sunset
    ("Lisbon", (2028, 1, 26), 38.7223, -9.1393),      # ends after sunset
    ("New York", (2021, 6, 10), 40.7128, -74.0060),   # begins before sunrise
    ("Toronto", (2021, 6, 10), 43.6532, -79.3832),    # begins before sunrise
    ("Muscat", (2019, 12, 26), 23.5880, 58.3829),     # begins before sunrise
    ("Tokyo", (2030, 6, 1), 35.6762, 139.6503),       # all seen
    ("Perth", (2023, 4, 20), -31.9505, 115.8605),     # all seen
    ("Havana", (2024, 4, 8), 23.1136, -82.3666),      # all seen
]


@pytest.fixture(scope="module")
def nasa_engine(native, graph, nutation_tables, se_delta_t):
    jd_tt, seconds = se_delta_t
    return native._EclipseEngine(graph.bodies["sun"], graph.bodies["moon"], graph.earth,
                                 list(jd_tt), list(seconds), "nasa")


@pytest.fixture(scope="module")
def pairs(nasa_engine, swe):
    from support.swe_files import sol_eclipse_when_loc_with_files

    found = sol_eclipse_when_loc_with_files(
        [(swe.julday(*date, 0.0) - 1.0, lon, lat, 0.0) for _, date, lat, lon in SITES])
    out = []
    for (name, date, lat, lon), se in zip(SITES, found):
        day = swe.julday(*date, 0.0)
        (row,) = nasa_engine.solar_eclipses(se_tt(swe, day), se_tt(swe, day + 1.0))
        out.append((name, nasa_engine.local_circumstances(row[2], lat, lon, 0.0), se))
    return out


def test_contacts_seen_equal_pyswisseph(pairs, swe):
    bits = (swe.ECL_1ST_VISIBLE, swe.ECL_2ND_VISIBLE, swe.ECL_3RD_VISIBLE,
            swe.ECL_4TH_VISIBLE, swe.ECL_MAX_VISIBLE)
    for name, ours, (flags, _, _) in pairs:
        assert ours[9] == tuple(bool(flags & b) for b in bits), name
        assert ours[8] == bool(flags & swe.ECL_VISIBLE), name


def test_sunrise_sunset_and_visible_maximum_against_pyswisseph(pairs, swe):
    """Maximum and visible maximum within 2 s and their magnitude within 0.001 where the
    Sun is up at maximum; sunrise and sunset, and a visible maximum at one of them,
    within 6 s and 0.0015: pyswisseph refracts the horizon by 36.7' at 1013.25 mbar and
    0 C, Bennett's formula by 36.1', which moves the Sun's limb across it 3-5 s
    differently."""
    horizon_cases = 0
    for name, ours, (_, tret, attr) in pairs:
        *_, seen_at, rise, sset, v_start, v_end, v_max, v_mag, _ = ours

        def ut(jd_tt):
            return jd_tt - swe.deltat(jd_tt)

        for t, ref in ((rise, tret[5]), (sset, tret[6])):
            assert math.isnan(t) == (ref == 0.0), name
            if ref:
                assert abs(ut(t) - ref) * 86400.0 < 6.0, name
        if seen_at[4]:
            assert v_max == ours[3]
            assert abs(ut(v_max) - tret[0]) * 86400.0 < 2.0, name
            assert abs(v_mag - attr[0]) < 0.001, name
        else:
            horizon_cases += 1
            assert abs(ut(v_max) - tret[0]) * 86400.0 < 6.0, name
            assert abs(v_mag - attr[0]) < 0.0015, name
        # The visible part of the eclipse runs from a contact or sunrise to a contact or
        # sunset and holds the visible maximum.
        contacts = ours[2]
        assert v_start == (contacts[0] if seen_at[0] else rise)
        assert v_end == (contacts[3] if seen_at[3] else sset)
        assert v_start <= v_max <= v_end
    assert horizon_cases == 2


def test_madrid_and_london_as_the_eclipse_pages_show_them(pairs, swe):
    by_name = {name: ours for name, ours, _ in pairs}

    def clock(jd_tt):
        ut = jd_tt - swe.deltat(jd_tt)
        return swe.revjul(ut)[3]

    # Madrid 2026-08-12: c4 (19:24:32) after sunset (19:13), maximum seen.
    madrid = by_name["Madrid"]
    assert madrid[9] == (True, False, False, False, True)
    assert 19 + 13 / 60 < clock(madrid[11]) < 19 + 14 / 60
    assert madrid[13] == madrid[11] and madrid[12] == madrid[2][0]
    # London 2028-01-26: the Sun sets at 16:34, before the maximum (16:49, magnitude
    # 0.671); the visible maximum is at sunset, magnitude 0.615.
    london = by_name["London"]
    assert london[9] == (True, False, False, False, False)
    assert 16 + 48 / 60 < clock(london[3]) < 16 + 49 / 60
    assert round(london[4], 2) == 0.67
    assert london[14] == london[11] and abs(london[15] - 0.615) < 0.001


def test_lunar_moon_altitudes_against_skyfield(native, graph, nutation_tables, se_delta_t,
                                               swe, de440_path):
    """The Moon's topocentric altitude at the contacts of two lunar eclipses at three
    sites (skyfield on DE440, the same Delta T, geometric apparent places) within 0.01
    degree; seen where the refracted centre is above the horizon."""
    from skyfield.api import load, wgs84

    jd_tt, seconds = se_delta_t
    engine = native._EclipseEngine(graph.bodies["sun"], graph.bodies["moon"], graph.earth,
                                   list(jd_tt), list(seconds))
    eph = load(de440_path)
    earth, moon = eph["earth"], eph["moon"]
    sites = [(40.4168, -3.7038, 650.0), (-33.8688, 151.2093, 0.0), (35.6762, 139.6503, 40.0)]
    checked = 0
    for day in (2461102.5, 2461280.5):  # 2026-03-03 total, 2026-08-28 partial
        (row,) = engine.lunar_eclipses(day, day + 1.0)
        epochs = [*row[5:11], row[1]]
        ts = load.timescale(delta_t=swe.deltat(row[1]) * 86400.0)
        for lat, lon, h in sites:
            alts, seen = engine.local_lunar(epochs, lat, lon, h)
            observer = earth + wgs84.latlon(lat, lon, elevation_m=h)
            for t, a, s in zip(epochs, alts, seen):
                if math.isnan(t):
                    assert math.isnan(a) and s is False
                    continue
                ref = observer.at(ts.tt_jd(t)).observe(moon).apparent().altaz()[0].degrees
                assert abs(a - ref) < 0.01
                assert s == (a > -0.6 if abs(a + 0.6) > 0.1 else s)
                checked += 1
    assert checked > 30


def test_lunar_site_errors(engine):
    epochs = [2461102.9] * 7
    with pytest.raises(ValueError) as info:
        engine.local_lunar(epochs, 91.0, 0.0, 0.0)
    assert str(info.value) == "site latitude must be within [-90, 90] degrees"
    with pytest.raises(ValueError) as info:
        engine.local_lunar([*epochs[:6], float("nan")], 0.0, 0.0, 0.0)
    assert str(info.value) == "eclipse epoch must be finite"
