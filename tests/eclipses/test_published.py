"""Solar eclipses against NASA's published figures (F. Espenak, NASA/GSFC, the Besselian
element pages of the Five Millennium Canon, VSOP87/ELP2000-82, with their own Delta T):
greatest eclipse, gamma, magnitude, place, central duration and Saros series, with
NASA's lunar radii and with the single radius; the Saros series and members of both
kinds of eclipse; the lunar-radius option's errors."""

import math

import pytest

# Copies of NASA's pages "Besselian Elements" (eclipse.gsfc.nasa.gov), as kept at
# https://mirrors.huaweicloud.com/repository/php/andrmoel/astronomy-bundle/.../
# src/Resources/besselianElements/YYYYMMDD.txt. Rows: day (0h TT, Julian date), greatest
# eclipse TD (h, m, s), Delta T (s), gamma, magnitude, latitude, longitude (degrees, east
# positive), central duration (s), Saros series.
NASA = [
    ("1626-08-21", 2315176.5, (21, 47, 42), 84.3, 0.1975, 0.9584, 23.1, -142.9, 294, 129),
    ("2017-08-21", 2457986.5, (18, 26, 40), 70.3, 0.4367, 1.0306, 37.0, -87.7, 160, 145),
    ("2023-04-20", 2460054.5, (4, 17, 56), 73.4, -0.3952, 1.0132, -9.6, 125.8, 76, 129),
    ("2378-03-29", 2589693.5, (18, 20, 23), 974.9, -0.0480, 1.0587, 1.1, -88.6, 291, 145),
    ("2414-04-20", 2602864.5, (10, 39, 39), 1107.5, -0.1279, 1.0661, 5.0, 27.7, 333, 145),
]


def one_eclipse(native, graph, day, delta_t, lunar_radius):
    engine = native._EclipseEngine(graph.bodies["sun"], graph.bodies["moon"], graph.earth,
                                   [day], [delta_t], lunar_radius)
    (row,) = engine.solar_eclipses(day, day + 1.0)
    return row


@pytest.mark.parametrize("case", NASA, ids=[c[0] for c in NASA])
def test_nasa_figures_with_nasa_lunar_radii(native, graph, nutation_tables, case):
    _, day, (h, m, s), delta_t, gamma, magnitude, lat, lon, duration, saros = case
    row = one_eclipse(native, graph, day, delta_t, "nasa")
    # Greatest eclipse to the printed second within 2 s (the theories part by up to 1.8 s
    # four centuries from now), gamma and magnitude to the printed digits (gamma of 1626
    # by one unit of the last), the place to the printed tenth of a degree, the central
    # duration within 1 s of the printed second.
    assert abs((row[2] - day) * 86400.0 - (3600 * h + 60 * m + s)) < 2.0
    assert abs(row[7] - gamma) <= 0.00015
    assert round(row[6], 4) == magnitude
    assert abs(row[4] - lat) <= 0.05 and abs(row[5] - lon) <= 0.1
    assert abs(row[8] - duration) < 1.0
    assert int(row[10]) == saros


def test_single_radius_lengthens_totality_and_enlarges_magnitudes(native, graph,
                                                                  nutation_tables):
    # The IAU's single k = 0.2725076 for the interior contacts: central magnitudes about
    # 0.0008 larger and totality 4-5 s longer than NASA's; greatest eclipse, gamma and
    # the place do not change.
    for _, day, _, delta_t, *_ in NASA:
        nasa = one_eclipse(native, graph, day, delta_t, "nasa")
        iau = one_eclipse(native, graph, day, delta_t, "iau")
        assert (nasa[2], nasa[4], nasa[5], nasa[7]) == (iau[2], iau[4], iau[5], iau[7])
        assert 0.0007 < iau[6] - nasa[6] < 0.001
        dd = iau[8] - nasa[8]
        assert (4.0 < dd < 6.0) if nasa[6] > 1.0 else (-7.0 < dd < -4.0)


def test_lunar_radius_must_be_named(native, graph):
    with pytest.raises(ValueError) as info:
        native._EclipseEngine(graph.bodies["sun"], graph.bodies["moon"], graph.earth,
                              [2451545.0], [64.0], "mean")
    assert str(info.value) == "lunar_radius must be 'nasa' or 'iau', got 'mean'"


# Saros series and members in van den Bergh's numbering, as NASA's Saros tables give them:
# solar 1999 Aug 11 (145, 21st), 2017 Aug 21 (145, 22nd of 77: NASA,
# https://eclipse2017.nasa.gov/what-saros-series), 2024 Apr 08 (139, 30th of 71, the
# SE5000 catalogue as quoted at https://howlingpixel.com/i-en/Solar_eclipse_of_April_8,_2024),
# 2026 Aug 12 (126, 48th); lunar 2000 Jan 21 (124, 48th), 2015 Apr 04 (132, 30th),
# 2022 Nov 08 (136, 20th), 2025 Mar 14 (123, 53rd).
SOLAR_SAROS = [(2451401.5, 145, 21), (2457986.5, 145, 22), (2460408.5, 139, 30),
               (2461264.5, 126, 48)]
LUNAR_SAROS = [(2451564.5, 124, 48), (2457116.5, 132, 30), (2459891.5, 136, 20),
               (2460748.5, 123, 53)]


def test_saros_series_and_members(engine):
    for day, series, member in SOLAR_SAROS:
        (row,) = engine.solar_eclipses(day, day + 1.0)
        assert (int(row[10]), int(row[11])) == (series, member), day
    for day, series, member in LUNAR_SAROS:
        (row,) = engine.lunar_eclipses(day, day + 1.0)
        assert (int(row[11]), int(row[12])) == (series, member), day


def test_saros_members_run_on_through_the_catalogue(engine, swe):
    """Within a series the eclipses are 223 lunations apart and their members count up by
    one, over 1901-2100 for both kinds."""
    from support.eclipse_reference import span_tt

    a, b = span_tt(swe)
    for rows, t_col, phase in ((engine.solar_eclipses(a, b), 2, 0.0),
                               (engine.lunar_eclipses(a, b), 1, 0.5)):
        by_series = {}
        for r in rows:
            k = round((r[t_col] - 2451550.09766) / 29.530588861 - phase)
            by_series.setdefault(int(r[-2]), []).append((k, int(r[-1])))
        for members in by_series.values():
            for (k0, m0), (k1, m1) in zip(members, members[1:]):
                assert (k1 - k0, m1 - m0) == (223, 1)
        assert all(math.isfinite(r[-1]) and r[-1] >= 1 for r in rows)


# NASA's Besselian elements (F. Espenak, NASA/GSFC; the 2017 and 2023 pages as copied
# above, 2024 as quoted from the Five Millennium Canon at
# https://astrogreg.com/eclipsesGeneratingBesselianElements/generatingBesselianPolynomials.html):
# day, Delta T, t0 (TT hours), then x, y, d, mu, l1, l2 (a0..a3) and tan f1, tan f2.
BESSELIAN = [
    ("2017-08-21", 2457986.5, 70.3, 18.0,
     [(-0.1295710, 0.5406426, -0.0000294, -0.0000081),
      (0.4854160, -0.1416400, -0.0000905, 0.0000020),
      (11.8669596, -0.0136220, -0.0000020, 0.0), (89.245430, 15.003940, 0.0, 0.0),
      (0.5420930, 0.0001241, -0.0000118, 0.0), (-0.0040250, 0.0001234, -0.0000117, 0.0)],
     0.0046222, 0.0045992),
    ("2023-04-20", 2460054.5, 73.4, 4.0,
     [(0.0268500, 0.4950182, 0.0000135, -0.0000071),
      (-0.4273660, 0.2441992, -0.0000494, -0.0000037),
      (11.4117899, 0.0137410, -0.0000030, 0.0), (240.242935, 15.003420, 0.0, 0.0),
      (0.5468040, 0.0001216, -0.0000116, 0.0), (0.0006630, 0.0001210, -0.0000115, 0.0)],
     0.0046550, 0.0046318),
    ("2024-04-08", 2460408.5, 69.1, 18.0,
     [(-0.3182440, 0.5117116, 0.0000326, -0.0000084),
      (0.2197640, 0.2709589, -0.0000595, -0.0000047),
      (7.5862002, 0.0148440, -0.0000020, 0.0), (89.591217, 15.004080, 0.0, 0.0),
      (0.5358140, 0.0000618, -0.0000128, 0.0), (-0.0102720, 0.0000615, -0.0000127, 0.0)],
     0.0046683, 0.0046450),
]


@pytest.mark.parametrize("case", BESSELIAN, ids=[c[0] for c in BESSELIAN])
def test_besselian_elements_against_nasa(native, graph, nutation_tables, case):
    """x, y within 6e-6 Earth radii (40 m), d and mu within 2e-5 degree, the rates to a
    few units of the last printed digit; l1, l2 and tan f within what the two constants
    that differ explain: NASA's Sun radius 959.63" (695 990 km, ours 696 000 km: tan f
    larger by up to 1.1e-7, l1 and l2 by up to 5e-6 through z tan f) and the element
    pages' penumbral k1 = 0.272488 (ours 0.2725076: l1 larger by 1.96e-5)."""
    _, day, delta_t, t0_hours, polys, tan_f1, tan_f2 = case
    engine = native._EclipseEngine(graph.bodies["sun"], graph.bodies["moon"], graph.earth,
                                   [day], [delta_t], "nasa")
    (row,) = engine.solar_eclipses(day, day + 1.0)
    t0, dt, x, y, d, mu, l1, l2, tf1, tf2 = engine.besselian_elements(row[2])
    assert round((t0 - day) * 24.0, 6) == t0_hours
    assert abs(dt - delta_t) < 1e-4
    limits = [(6e-6, 1e-6, 1e-6, 1e-7), (6e-6, 1e-6, 1e-6, 1e-7), (2e-5, 1e-6, 1e-6, 0.0),
              (2e-5, 4e-6, 0.0, 0.0), (5e-6, 4e-7, 1e-7, 0.0), (5e-6, 4e-7, 1e-7, 0.0)]
    offsets = [0.0, 0.0, 0.0, 0.0, (0.2725076 - 0.272488) / math.cos(math.atan(tf1)), 0.0]
    for ours, ref, lim, off in zip((x, y, d, mu, l1, l2), polys, limits, offsets):
        assert abs(ours[0] - off - ref[0]) < lim[0]
        for o, r, tol in zip(ours[1:], ref[1:], lim[1:]):
            assert abs(o - r) <= tol + 1e-12
    assert 0.0 <= tf1 - tan_f1 < 1.1e-7 and 0.0 <= tf2 - tan_f2 < 1.1e-7


def test_besselian_elements_reproduce_the_exact_geometry(engine, swe):
    """Over t0 +- 3 h the polynomials stay within 2e-7 Earth radii (1.3 m) of the exact x,
    y, l1, l2, within 3e-6 degree of d and 2e-5 degree of mu (a line, as published)."""
    from support.eclipse_reference import span_tt

    a, _ = span_tt(swe)
    for row in engine.solar_eclipses(a + 365.25 * 120, a + 365.25 * 122):
        t0, _, *polys, _, _ = engine.besselian_elements(row[2])
        for h in (-3.0, -1.5, 0.0, 0.7, 2.2, 3.0):
            exact = engine.besselian_at(t0 + h / 24.0)
            for i, (c, tol) in enumerate(zip(polys, (2e-7, 2e-7, 3e-6, 2e-5, 2e-7, 2e-7))):
                v = ((c[3] * h + c[2]) * h + c[1]) * h + c[0]
                diff = v - exact[i]
                if i == 3:
                    diff = (diff + 180.0) % 360.0 - 180.0
                assert abs(diff) < tol, (i, h)
