"""Eclipse paths: the central line and the umbral limits against an independent
computation from the Besselian elements (the textbook reduction: Meeus, Elements of Solar
Eclipses 1951-2200, 1989; Explanatory Supplement, 3rd ed., sect. 11), NASA's path width,
the GeoJSON form and the errors."""

import json
import math

import numpy as np
import pytest

E2 = 0.0066943799901413165  # WGS-84 first eccentricity squared
A_KM = 6378.137


def poly(c, h):
    return ((c[3] * h + c[2]) * h + c[1]) * h + c[0]


def central_point(b, jd_tt):
    """Latitude and east longitude of the axis's ground point at jd_tt from Besselian
    elements (t0, delta_t, x, y, d, mu polynomials), on the WGS-84 ellipsoid."""
    t0, delta_t, x, y, d, mu = b
    h = (jd_tt - t0) * 24.0
    xv, yv = poly(x, h), poly(y, h)
    dr, mur = math.radians(poly(d, h)), poly(mu, h)
    rho1 = math.sqrt(1.0 - E2 * math.cos(dr) ** 2)
    sd1, cd1 = math.sin(dr) / rho1, math.sqrt(1.0 - E2) * math.cos(dr) / rho1
    y1 = yv / rho1
    zeta1 = math.sqrt(1.0 - xv * xv - y1 * y1)
    H = math.degrees(math.atan2(xv, zeta1 * cd1 - y1 * sd1))
    phi1 = math.asin(y1 * cd1 + zeta1 * sd1)
    lat = math.degrees(math.atan(math.tan(phi1) / math.sqrt(1.0 - E2)))
    lon = H - mur + 1.002738 * 15.0 * delta_t / 3600.0
    return lat, (lon + 180.0) % 360.0 - 180.0


def chord_km(lat1, lon1, lat2, lon2):
    def xyz(lat, lon):
        p, l = math.radians(lat), math.radians(lon)
        n = A_KM / math.sqrt(1.0 - E2 * math.sin(p) ** 2)
        return np.array([n * math.cos(p) * math.cos(l), n * math.cos(p) * math.sin(l),
                         n * (1.0 - E2) * math.sin(p)])
    return float(np.linalg.norm(xyz(lat1, lon1) - xyz(lat2, lon2)))


@pytest.fixture(scope="module")
def nasa_engine(native, graph, nutation_tables, se_delta_t):
    jd_tt, seconds = se_delta_t
    return native._EclipseEngine(graph.bodies["sun"], graph.bodies["moon"], graph.earth,
                                 list(jd_tt), list(seconds), "nasa")


# 2017 Aug 21 total, 2023 Oct 14 annular, 2024 Apr 08 total, 2026 Aug 12 total (its path
# ends at sunset over Spain), 2027 Aug 02 total.
DAYS = [2457986.5, 2460231.5, 2460408.5, 2461264.5, 2461619.5]


@pytest.mark.parametrize("day", DAYS)
def test_central_line_against_the_besselian_reduction(nasa_engine, day):
    (row,) = nasa_engine.solar_eclipses(day, day + 1.0)
    t0, delta_t, x, y, d, mu, *_ = nasa_engine.besselian_elements(row[2])
    central, duration, width, *_ = nasa_engine.path(row[2], 3.0)
    assert len(central) > 20
    worst = 0.0
    for t, lat, lon in central:
        if abs(t - t0) * 24.0 > 3.0:
            continue  # beyond the span the elements are fitted on
        ref = central_point((t0, delta_t, x, y, d, mu), t)
        worst = max(worst, chord_km(lat, lon, *ref))
    assert worst < 1.0
    # At greatest eclipse the duration is the catalogue's.
    i = int(np.argmin(np.abs(central[:, 0] - row[2])))
    assert abs(central[i, 0] - row[2]) * 1440.0 <= 1.5
    assert abs(duration[i] - row[8]) < 3.0
    assert np.all(np.diff(central[:, 0]) > 0)


def test_limits_bound_the_central_line_and_width_is_nasas(nasa_engine):
    # 2024 Apr 08: NASA gives the path width at greatest eclipse as 197.5 km.
    day = 2460408.5
    (row,) = nasa_engine.solar_eclipses(day, day + 1.0)
    central, duration, width, un, us, pn, ps, rise, sset = nasa_engine.path(row[2], 2.0)
    i = int(np.argmin(np.abs(central[:, 0] - row[2])))
    assert abs(width[i] - 197.5) < 1.5
    # A limit point just touches the cone's edge at its instant, its deepest moment: at an
    # umbral limit the local maximum is then, the limbs internally tangent; at a penumbral
    # limit magnitude 0 (externally tangent).
    for limit, magnitude in ((un, 1.0), (us, 1.0), (pn, 0.0), (ps, 0.0)):
        for j in (len(limit) // 4, len(limit) // 2, 3 * len(limit) // 4):
            t, lat, lon = limit[j]
            local = nasa_engine.local_solar(t, lat, lon, 0.0)
            if magnitude:
                assert abs(local[3] - t) * 86400.0 < 2.0
                # 1 with the interior radius; a site just outside the central phase
                # takes the exterior one, 1 + (k1 - k2) / (2 k_sun) = 1.00044.
                assert -1e-5 < local[4] - magnitude < 4.5e-4
            else:
                assert local[4] < 1e-4
    assert np.mean(un[:, 1]) > np.mean(central[:, 1]) > np.mean(us[:, 1])
    assert np.mean(pn[:, 1]) > np.mean(un[:, 1]) and np.mean(ps[:, 1]) < np.mean(us[:, 1])
    # On the sunrise and sunset curves a contact happens then with the Sun's centre on the
    # horizon: the site's first or last contact at the curve's instant, altitude 0.
    for curve in (rise, sset):
        assert len(curve) > 20
        for t, lat, lon in curve[:: max(1, len(curve) // 6)]:
            local = nasa_engine.local_solar(t, lat, lon, 0.0)
            (c1, _, _, c4), alts = local[2], local[7]
            k = 0 if abs(c1 - t) < abs(c4 - t) else 3
            assert abs(local[2][k] - t) * 86400.0 < 2.0
            assert abs(alts[k]) < 0.02


def test_partial_eclipse_has_no_central_line(nasa_engine):
    day = 2460763.5  # 2025 Mar 29, partial
    (row,) = nasa_engine.solar_eclipses(day, day + 1.0)
    central, duration, width, un, us, pn, ps, *_ = nasa_engine.path(row[2], 5.0)
    assert central.shape == (0, 3) and duration.shape == (0,) and len(un) == len(us) == 0
    assert len(pn) + len(ps) > 0


def test_path_errors(nasa_engine):
    for step in (0.05, 61.0, float("nan")):
        with pytest.raises(ValueError) as info:
            nasa_engine.path(2460409.26, step)
        assert str(info.value) == "path step must be within [0.1, 60] minutes"
    with pytest.raises(ValueError) as info:
        nasa_engine.path(float("inf"), 2.0)
    assert str(info.value) == "eclipse epoch must be finite"


def test_geojson_through_the_package():
    import orrim

    sky = orrim.Sky()
    (e,) = sky.solar_eclipses(orrim.Time.utc(2024, 4, 1), orrim.Time.utc(2024, 5, 1))
    doc = json.loads(json.dumps(e.path_geojson(sky)))
    assert doc["type"] == "FeatureCollection"
    names = [f["properties"]["name"] for f in doc["features"]]
    assert names == ["central line", "umbral north limit", "umbral south limit",
                     "penumbral north limit", "penumbral south limit", "sunrise curve",
                     "sunset curve"]
    line = doc["features"][0]
    lon, lat = line["geometry"]["coordinates"][len(line["geometry"]["coordinates"]) // 2]
    assert -180.0 <= lon < 180.0 and -90.0 <= lat <= 90.0
    assert len(line["properties"]["width_km"]) == len(line["geometry"]["coordinates"])
    path = sky.eclipse_path(e, step_minutes=10.0)
    assert path.central.shape[1] == 3 and path.step_minutes == 10.0


def test_elements_and_paths_batch_equals_single_calls(nasa_engine):
    rows = nasa_engine.solar_eclipses(2460300.0, 2461700.0)
    jds = list(rows[:, 2])
    for threads in (1, 0):
        batch = nasa_engine.elements_and_paths(jds, 15.0, threads)
        assert len(batch) == len(jds)
        for jd, (elements, path) in zip(jds, batch):
            assert elements == nasa_engine.besselian_elements(jd)
            for a, b in zip(path, nasa_engine.path(jd, 15.0)):
                assert np.array_equal(a, b, equal_nan=True)
    with pytest.raises(ValueError) as info:
        nasa_engine.elements_and_paths([jds[0], float("nan")], 15.0, 1)
    assert str(info.value) == "record 1: eclipse epoch must be finite"
