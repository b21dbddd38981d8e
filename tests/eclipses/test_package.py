"""orrim.eclipses through a Sky: the dataclasses, the package's Delta T, pyswisseph
agreement of the values the package shows (UT), visibility, the errors."""

import dataclasses
import math

import pytest

from support.eclipse_reference import great_circle_km


@pytest.fixture(scope="module")
def sky():
    import orrim

    return orrim.Sky()


@pytest.fixture(scope="module")
def Time():
    from orrim import Time

    return Time


@pytest.fixture(scope="module")
def eclipses():
    from orrim import eclipses

    return eclipses


@pytest.fixture(scope="module")
def year_2024(sky, Time):
    return sky.solar_eclipses(Time.utc(2024, 1, 1), Time.utc(2025, 1, 1))


def test_solar_eclipses_of_2024(year_2024, swe):
    assert [e.kind for e in year_2024] == ["total", "annular"]
    assert [e.central for e in year_2024] == [True, True]
    start = swe.julday(2024, 1, 1, 0.0)
    for e in year_2024:
        flags, tret = swe.sol_eclipse_when_glob(start, swe.FLG_MOSEPH)
        _, geo, attr = swe.sol_eclipse_where(tret[0], swe.FLG_MOSEPH)
        # UT1 of the package against pyswisseph's UT (each with its own Delta T, within
        # a second of each other in 2024).
        assert abs(e.greatest.jd_ut1 - tret[0]) * 1440 < 1.0
        assert great_circle_km(e.lat, e.lon, geo[1], geo[0]) < 50.0
        assert abs(e.magnitude - attr[8]) < 0.005
        assert abs(e.greatest.jd_tt - e.greatest.jd_ut1) * 86400 == pytest.approx(
            e.greatest.delta_t, abs=1e-3)
        assert e.central_duration_s is not None and 200 < e.central_duration_s < 500
        start = tret[0] + 20


def test_dataclasses_are_frozen_with_slots(year_2024, sky):
    e = year_2024[0]
    with pytest.raises(dataclasses.FrozenInstanceError):
        e.kind = "partial"
    assert not hasattr(e, "__dict__")
    local = sky.solar_eclipse_at(e, 32.7767, -96.7970, 131.0)
    with pytest.raises(dataclasses.FrozenInstanceError):
        local.seen = False
    assert not hasattr(local, "__dict__")


def test_local_circumstances_dallas(year_2024, sky, swe):
    e = year_2024[0]
    local = sky.solar_eclipse_at(e, 32.7767, -96.7970, 131.0)
    assert (local.kind, local.seen, local.eclipse) == ("total", True, e)
    flags, tret, attr = swe.sol_eclipse_when_loc(e.greatest.jd_ut1 - 0.6,
                                                 (-96.7970, 32.7767, 131.0), swe.FLG_MOSEPH)
    ours = [local.c1, local.c2, local.c3, local.c4]
    # Contacts in UT1 (the package's Delta T) against pyswisseph's UT: within 8 s
    # (pyswisseph's Moshier Moon is 1.8 arcseconds from DE440 on this date).
    for t, ref in zip(ours, tret[1:5]):
        assert abs(t.jd_ut1 - ref) * 86400 < 8.0
    assert local.c1.jd_tt < local.c2.jd_tt < local.maximum.jd_tt < local.c3.jd_tt < local.c4.jd_tt
    assert abs(local.magnitude - attr[0]) < 0.005
    assert abs(local.diameter_ratio - attr[1]) < 0.005
    assert local.magnitude > 1.0 and local.obscuration == 1.0
    assert all(a is not None and a > 50.0 for a in local.sun_altitudes)
    assert local.sun_altitude == local.sun_altitudes[4]


def test_partial_phase_only_and_outside(year_2024, sky):
    e = year_2024[0]
    new_york = sky.solar_eclipse_at(e, 40.7128, -74.0060)
    assert new_york.kind == "partial" and new_york.c2 is None and new_york.c3 is None
    assert 0.85 < new_york.magnitude < 0.95
    buenos_aires = sky.solar_eclipse_at(e, -34.6037, -58.3816)
    assert (buenos_aires.kind, buenos_aires.seen, buenos_aires.magnitude,
            buenos_aires.diameter_ratio, buenos_aires.obscuration) == ("none", False, 0.0,
                                                                        0.0, 0.0)
    assert buenos_aires.c1 is buenos_aires.c4 is buenos_aires.maximum is None
    assert buenos_aires.sun_altitudes == (None, None, None, None, None)


def test_lunar_eclipses_of_2025(sky, Time, swe):
    found = sky.lunar_eclipses(Time.utc(2025, 1, 1), Time.utc(2026, 1, 1))
    assert [e.kind for e in found] == ["total", "total"]
    start = swe.julday(2025, 1, 1, 0.0)
    for e in found:
        flags, tret = swe.lun_eclipse_when(start, swe.FLG_MOSEPH)
        _, attr = swe.lun_eclipse_how(tret[0], (0.0, 0.0, 0.0), swe.FLG_MOSEPH)
        assert abs(e.greatest.jd_ut1 - tret[0]) * 1440 < 1.0
        contacts = [e.p1, e.u1, e.u2, e.u3, e.u4, e.p4]
        for t, k in zip(contacts, (6, 2, 4, 5, 3, 7)):
            assert abs(t.jd_ut1 - tret[k]) * 1440 < 1.0
        assert abs(e.umbral_magnitude - attr[0]) < 0.01
        assert abs(e.penumbral_magnitude - attr[1]) < 0.01
        start = tret[0] + 20


def test_penumbral_lunar_eclipse_has_no_umbral_contacts(sky, Time):
    (e,) = sky.lunar_eclipses(Time.utc(2024, 3, 1), Time.utc(2024, 4, 1))
    assert e.kind == "penumbral" and e.umbral_magnitude < 0.0 < e.penumbral_magnitude
    assert e.u1 is e.u2 is e.u3 is e.u4 is None
    assert e.p1 is not None and e.p4 is not None


def test_empty_spans(sky, Time):
    t = Time.utc(2024, 4, 8)
    assert sky.solar_eclipses(t, t) == []
    assert sky.lunar_eclipses(Time.utc(2025, 1, 1), Time.utc(2024, 1, 1)) == []
    # A span with no eclipse in it.
    assert sky.solar_eclipses(Time.utc(2024, 5, 1), Time.utc(2024, 9, 1)) == []


@pytest.mark.parametrize(
    "lat, lon, height, message",
    [
        (90.001, 0.0, 0.0, "site latitude must be within [-90, 90] degrees"),
        (-95.0, 0.0, 0.0, "site latitude must be within [-90, 90] degrees"),
        (float("nan"), 0.0, 0.0, "site latitude must be within [-90, 90] degrees"),
        (0.0, float("nan"), 0.0, "site longitude must be finite"),
        (0.0, 0.0, float("inf"), "site height must be finite"),
        (0.0, 0.0, float("nan"), "site height must be finite"),
    ],
)
def test_site_errors(year_2024, sky, lat, lon, height, message):
    with pytest.raises(ValueError) as info:
        sky.solar_eclipse_at(year_2024[0], lat, lon, height)
    assert str(info.value) == message


def test_poles_are_sites(year_2024, sky):
    for lat in (90.0, -90.0):
        local = sky.solar_eclipse_at(year_2024[0], lat, 0.0)
        assert local.kind in ("none", "partial")


def test_span_outside_the_kernel(sky, Time, eclipses):
    lo = sky.span[0]
    t0 = Time.tt(lo - 10.0)
    with pytest.raises(ValueError) as expected:
        sky._check_span(t0.jd_tdb)
    assert str(expected.value).startswith("instant outside the kernel's span: JD ")
    for search in (eclipses.solar_eclipses, eclipses.lunar_eclipses):
        with pytest.raises(ValueError) as info:
            search(sky, t0, Time.tt(lo + 100.0))
        assert str(info.value) == str(expected.value)


def test_searches_at_the_ends_of_the_kernel(sky, Time):
    # Up to the kernel's first and last days: no error, the eclipses inside found.
    lo, hi = sky.span
    first = sky.solar_eclipses(Time.tdb(lo + 0.01), Time.tdb(lo + 400.0))
    last = sky.lunar_eclipses(Time.tdb(hi - 400.0), Time.tdb(hi - 0.01))
    assert len(first) >= 2 and len(last) >= 2
    assert first[0].greatest.jd_tt > lo + 4.0 and last[-1].greatest.jd_tt < hi - 4.0


def test_threads_share_one_sky(sky, Time):
    # The searches release the interpreter lock and share the Sky's evaluators: threads
    # running them together get the serial results.
    from concurrent.futures import ThreadPoolExecutor

    spans = [(Time.utc(y, 1, 1), Time.utc(y + 5, 1, 1)) for y in (2000, 2010, 2020, 2030)]
    serial = [(sky.solar_eclipses(a, b), sky.lunar_eclipses(a, b)) for a, b in spans]
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda s: (sky.solar_eclipses(*s), sky.lunar_eclipses(*s)),
                                 spans))
    assert together == serial


def test_lunar_radius_conventions(sky, Time, year_2024):
    # NASA's lunar radii by default: 2024 Apr 08, magnitude 1.0566 and 4m28s on the
    # central line (NASA's figures); the single radius widens both.
    e = year_2024[0]
    assert (e.lunar_radius, e.saros, e.saros_member) == ("nasa", 139, 30)
    assert round(e.magnitude, 4) == 1.0566 and round(e.central_duration_s) == 268
    (iau,) = sky.solar_eclipses(Time.utc(2024, 4, 1), Time.utc(2024, 5, 1),
                                lunar_radius="iau")
    assert iau.lunar_radius == "iau" and iau.greatest.jd_tt == e.greatest.jd_tt
    assert 0.0007 < iau.magnitude - e.magnitude < 0.001
    assert 3.0 < iau.central_duration_s - e.central_duration_s < 6.0
    # A site follows the eclipse's convention unless told otherwise.
    on_axis = sky.solar_eclipse_at(e, e.lat, e.lon)
    assert abs((on_axis.c3.jd_tt - on_axis.c2.jd_tt) * 86400 - e.central_duration_s) < 0.01
    wide = sky.solar_eclipse_at(e, e.lat, e.lon, lunar_radius="iau")
    assert wide.c3.jd_tt - wide.c2.jd_tt > on_axis.c3.jd_tt - on_axis.c2.jd_tt
    for call in (lambda: sky.solar_eclipses(Time.utc(2024, 4, 1), Time.utc(2024, 5, 1),
                                            lunar_radius="mean"),
                 lambda: sky.solar_eclipse_at(e, 0.0, 0.0, lunar_radius="mean")):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == "lunar_radius must be 'nasa' or 'iau', got 'mean'"


def test_what_london_sees_of_2028_january_26(sky, Time):
    (e,) = sky.solar_eclipses(Time.utc(2028, 1, 20), Time.utc(2028, 2, 1))
    loc = sky.solar_eclipse_at(e, 51.5074, -0.1278)
    assert loc.kind == "partial" and loc.seen and not loc.maximum_seen
    assert loc.seen_at == (True, False, False, False, False)
    assert loc.sunrise is None and loc.sunset is not None
    assert loc.sunset.iso()[11:16] == "16:34" and loc.maximum.iso()[11:16] == "16:48"
    assert loc.visible_start is loc.c1 or loc.visible_start == loc.c1
    assert loc.visible_end == loc.sunset == loc.visible_maximum
    assert abs(loc.visible_magnitude - 0.615) < 0.001 < loc.magnitude - loc.visible_magnitude
    assert 0.0 < loc.visible_obscuration < loc.obscuration


def test_lunar_eclipse_at_a_site(sky, Time):
    first, second = sky.lunar_eclipses(Time.utc(2026, 1, 1), Time.utc(2027, 1, 1))
    # 2026-03-03 (Saros 133): the Moon is down in Madrid, up in Sydney and Tokyo.
    assert (first.saros, first.saros_member) == (133, 27)
    madrid = sky.lunar_eclipse_at(first, 40.4168, -3.7038)
    assert not madrid.seen and all(a < 0 for a in madrid.moon_altitudes)
    tokyo = sky.lunar_eclipse_at(first, 35.6762, 139.6503)
    assert tokyo.seen and len(tokyo.moon_altitudes) == 7
    # 2026-08-28 partial: no inner contacts of totality, so those are absent.
    madrid = sky.lunar_eclipse_at(second, 40.4168, -3.7038)
    assert madrid.moon_altitudes[2] is None and madrid.seen_at[2] is False
    assert madrid.seen_at[:2] == (True, True) and madrid.seen_at[5] is False
    with pytest.raises(ValueError) as info:
        sky.lunar_eclipse_at(first, 0.0, float("inf"))
    assert str(info.value) == "site longitude must be finite"


def test_besselian_elements_through_the_sky(sky, year_2024, Time):
    e = year_2024[0]
    b = sky.besselian_elements(e)
    assert b.lunar_radius == "nasa" and round((b.t0.jd_tt - 2460408.5) * 24.0, 6) == 18.0
    assert round(b.x[0], 3) == -0.318 and round(b.mu[1], 3) == 15.004
    assert abs(b.delta_t - e.greatest.delta_t) < 0.01
    # At greatest eclipse the axis passes closest to the centre: gamma = +-sqrt(x^2 + y^2).
    v = b.at(e.greatest)
    assert abs(math.hypot(v["x"], v["y"]) - abs(e.gamma)) < 2e-5
    assert b.l2[0] < 0.0 < b.l1[0]
    assert sky.besselian_elements(e, lunar_radius="iau").l2[0] < b.l2[0]


def test_eclipse_arguments_must_be_eclipses(sky, year_2024):
    from orrim import besselian, eclipses, maps

    lunar = sky.lunar_eclipses(sky_time(2026, 1, 1), sky_time(2026, 6, 1))[0]
    # Through the facade and through the modules alike.
    calls = [
        (lambda: sky.solar_eclipse_at(None, 0.0, 0.0), "e must be a SolarEclipse, not NoneType"),
        (lambda: besselian.besselian_elements(sky, lunar), "e must be a SolarEclipse, not Lunar"),
        (lambda: eclipses.solar_eclipse_path(sky, 1.0), "e must be a SolarEclipse, not float"),
        (lambda: maps.lunar_eclipse_map_svg(sky, year_2024[0]),
         "e must be a LunarEclipse, not SolarEclipse"),
        (lambda: eclipses.lunar_eclipse_at(sky, year_2024[0], 0.0, 0.0),
         "e must be a LunarEclipse, not SolarEclipse"),
    ]
    for call, message in calls:
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value).startswith(message)


def sky_time(*ymd):
    from orrim import Time

    return Time.utc(*ymd)
