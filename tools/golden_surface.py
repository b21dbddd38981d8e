"""Records a few thousand calls across the module's surface on DE440 (states, nutation,
sidereal times, houses, the planetary evaluator, searches, altitudes, harmograms, ...)
as repr lines, or compares a build's output with such a recording exactly.

    PYTHONPATH=build/<old> python tools/golden_surface.py record golden.txt
    PYTHONPATH=build/<new> python tools/golden_surface.py compare golden.txt

Used to show that a change of code shape leaves every result bit-identical."""

import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, HERE)

import _orrim_native as n  # noqa: E402
from nutation_tables import load_nutation_tables  # noqa: E402
from support.ephemeris import De440Graph  # noqa: E402
from support.kernels import de440_path, lsk_path  # noqa: E402
from support.planetary_routes import BODIES, frame_of_date, routes  # noqa: E402


def flat(value):
    """Plain nested tuples/lists/floats from a result (bound objects by their fields)."""
    if isinstance(value, (list, tuple)):
        return [flat(v) for v in value]
    if isinstance(value, dict):
        return {k: flat(v) for k, v in sorted(value.items())}
    if isinstance(value, (float, int, str, bool)) or value is None:
        return value
    if isinstance(value, n.EventType):
        return ("EventType", value.name)
    if isinstance(value, n.Vec3):
        return ("Vec3", value.x, value.y, value.z)
    fields = [a for a in dir(value) if not a.startswith("_")]
    out = {}
    for a in fields:
        v = getattr(value, a)
        if callable(v):
            continue
        out[a] = flat(v)
    return (type(value).__name__, out)


def run():
    rng = np.random.default_rng(14)
    lines = []

    def call(label, fn, *args, **kw):
        try:
            result = repr(flat(fn(*args, **kw)))
        except Exception as exc:  # recorded: an error must also stay the same
            result = f"!{type(exc).__name__}: {exc}"
        shown = tuple(a if isinstance(a, (int, float, str, bool, list, tuple, dict)) or a is None
                      else type(a).__name__ for a in args)
        lines.append(f"{label}{shown!r} -> {result}")

    path = de440_path()
    n.set_nutation_2000a_tables(*load_nutation_tables())
    n.load_naif_lsk(lsk_path())
    g = De440Graph(n, path)
    epochs = rng.uniform(2305447.5, 2597641.5, 60).tolist() + [2451545.0, 2451544.5]

    # States of every segment evaluator and the combined ones.
    for name, ev in list(g.bodies.items()) + [("earth", g.earth)]:
        call(f"eval_batch[{name}]", ev.evaluate_batch, epochs[:20])
        for jd in epochs[:10]:
            call(f"eval[{name}]", ev.evaluate, jd)
    for (t, c), spec in sorted(_specs(g.handle).items()):
        for jd in epochs[:4]:
            call(f"segpos[{t},{c}]", g.handle.segment_position, *spec, jd, 0.25)
            call(f"segpv[{t},{c}]", g.handle.segment_position_and_velocity, *spec, jd, -0.125)
    call("catalog", lambda: len(g.handle.catalog()["summaries"]))
    tt = n.TtToTdbEvaluator(g.bodies["sun"])
    for jd in epochs[:10]:
        call("tt_tdb", n.TtToTdbEvaluator.convert, jd)
        call("tt_eval", tt.evaluate, jd)
        call("topo", n.TopocentricEvaluator(g.geo["mars"], 12.5, 47.25, 300.0).evaluate, jd)
    star = n.FixedStarEvaluator(101.287, -16.716, -546.01, -1223.07, 379.21, -5.5)
    for jd in epochs[:10]:
        call("star", star.evaluate, jd)

    # Time, nutation, sidereal times, obliquity, calendar, frames.
    for jd in epochs:
        call("nut", n.nutation_2000a, jd)
        call("gmst", n.greenwich_mean_sidereal_time, jd)
        call("era", n.earth_rotation_angle, jd)
        call("gast", n.apparent_sidereal_time, jd, 0.0041, 0.409)
        call("eps", n.mean_obliquity_p03, jd)
        call("cal", n.calendar_from_jd, jd)
        call("et", n.jd_utc_to_et_seconds_past_j2000, jd)
        call("local", n.reduce_local_angles, jd, jd + 0.0008, 51.5, -0.12)
    for y, m, d, h in [(2000, 1, 1, 12.0), (1582, 10, 15, 0.0), (-4712, 1, 1, 12.0), (2100, 2, 28, 23.99)]:
        call("jd", n.julian_day, y, m, d, h)
    for v in rng.normal(0.0, 2.0e8, (20, 3)).tolist():
        call("bias", n.apply_frame_bias, v)
        call("aber", n.apply_aberration_velocity, v, [25.0, -12.0, 3.0])

    # Coordinates and angles.
    for lon, lat in rng.uniform([-720, -90], [720, 90], (40, 2)).tolist():
        call("ecl2eq", n.ecliptic_to_equatorial, lon, lat, 23.4392911)
        call("eq2ecl", n.equatorial_to_ecliptic, lon, lat, 23.4392911)
        call("ll2v", n.lonlat_to_vec3, lon, lat, 2.0)
        call("v2ll", n.vec3_to_lonlat, n.Vec3(lon, lat, 1.0))
        call("v2lls", n.vec3_to_lonlat_signed, n.Vec3(lon, -lat, 1.0))
        call("v2rd", n.vec3_to_radec, n.Vec3(-lon, lat, 3.0))
        call("rd2v", n.radec_to_vec3, lon, lat)
        call("wgs", n.geodetic_to_cartesian_wgs84, lon, lat, 1234.0)
    lons = rng.uniform(-1000, 1000, 50).tolist() + [360.0, -1e-15, 359.99999999999994, -360.0, 720.0]
    call("normlon", n.normalize_longitude_bulk, lons)
    xs, ys, zs = rng.normal(size=(3, 30)).tolist()
    call("c2s", n.cartesian_to_spherical_bulk, xs, ys, zs)
    call("s2c", n.spherical_to_cartesian_bulk, xs, ys, zs)
    call("pa_bins", n.bin_by_position_angle, lons, 17.0, 5.0)

    # Houses and local angles.
    for armc, lat in rng.uniform([0, -66], [360, 66], (30, 2)).tolist():
        asc = n.asc_from_armc(armc, 23.44, lat)
        mc = n.mc_from_armc(armc, 23.44)
        call("asc", n.asc_from_armc, armc, 23.44, lat)
        call("mc", n.mc_from_armc, armc, 23.44)
        call("vertex", n.vertex_from_armc, armc, 23.44, lat)
        call("east", n.east_point_from_armc, armc, 23.44)
        for code in "CEKOPRWB":
            call(f"houses[{code}]", n.calculate_houses_cusps, armc, 23.44, lat, asc, mc, code)

    # Relations between bodies, searches, eclipses.
    sun, moon, mars, earth = g.bodies["sun"], g.bodies["moon"], g.bodies["mars"], g.earth
    for jd in epochs[:15]:
        call("sep", n.angular_separation, sun, moon, earth, jd)
        call("londiff", n.longitude_difference, mars, sun, earth, jd)
    call("lonbatch", n.ecliptic_longitude_batch, g.bodies["venus"], earth, epochs[:30])
    call("decbatch", n.declination_batch, g.bodies["venus"], earth, epochs[:30])
    call("ldbatch", n.longitude_difference_batch, mars, sun, earth, epochs[:30])
    call("stations", n.find_stations, mars, earth, 2451545.0, 2452545.0, 1.0)
    call("ingresses", n.find_ingresses, mars, earth, 2451545.0, 2452545.0, 1.0)
    call("conj", n.find_conjunctions, mars, sun, earth, 2451545.0, 2452545.0, 1.0)
    call("aspects", n.find_aspects, mars, sun, earth, 2451545.0, 2452000.0, 90.0, 1.0)
    call("asp_lon", n.find_aspects_to_longitude, mars, earth, 123.0, 2451545.0, 2452000.0, 60.0, 1.0)
    call("solar_ecl", n.find_solar_eclipses, g.geo["sun"], g.geo["moon"], 2451545.0, 2453545.0, 696000.0, 1737.4, 0.5)
    call("lunar_ecl", n.find_lunar_eclipses, g.geo["sun"], g.geo["moon"], 2451545.0, 2453545.0, 696000.0, 1737.4, 6378.137, 0.5)
    call("syz_s", n.find_solar_syzygy_candidates, g.geo["sun"], g.geo["moon"], 2451545.0, 2452545.0)
    call("syz_l", n.find_lunar_syzygy_candidates, g.geo["sun"], g.geo["moon"], 2451545.0, 2452545.0)
    call("occ", n.find_occultations, g.bodies["moon"], 1737.4, g.bodies["venus"], 3000.0, earth, 2451545.0, 2452545.0, 0.25)
    pool = n.SearchPool()
    pool.add_station_task(mars, earth)
    pool.add_ingress_task(g.bodies["venus"], earth)
    call("pool", pool.run, 2451545.0, 2452000.0, 1.0)
    call("roots", n.find_roots, math.sin, 0.0, 40.0, 0.3)
    call("extrema", n.find_extrema, math.cos, 0.0, 40.0, 0.3)
    call("brent", n.brent_root, lambda x: x * x - 2.0, 0.0, 2.0)
    call("brentmin", n.brent_minimize, lambda x: (x - 1.3) ** 2, 0.0, 2.0)

    # Visibility, altitudes, heliacal events.
    cache = n.NutationEpochCache()
    for jd in epochs[:15]:
        for lat, lon in [(51.5, -0.12), (-33.9, 151.2), (0.0, 0.0), (69.6, 18.9)]:
            call("alt", n.target_topocentric_altitude, g.geo["moon"], jd, lat, lon)
            call("alt_ab", n.target_topocentric_altitude, g.geo["sun"], jd, lat, lon,
                 1000.0, 5.0, False, 69.0, earth)
        call("elong", n.heliacal_signed_elongation, star, g.geo["sun"], jd)
        call("elong_c", n.heliacal_signed_elongation, star, g.geo["sun"], jd, 64.0, earth, cache)
        call("sunalt", n.find_sun_at_alt, g.geo["sun"], math.floor(jd) + 0.5, 40.0, 20.0, -12.0, True)
    call("hel_r", n.search_heliacal_rising, star, g.geo["sun"], 2451545.0, 30.0, 31.0, 10.0, 365)
    call("hel_s", n.search_heliacal_setting, star, g.geo["sun"], 2451545.0, 30.0, 31.0, 10.0, 365)
    for mag in (-1.5, 0.5, 2.0):
        call("av", n.arcus_visionis, mag, 6.0, 0.25)

    # Planetary evaluator.
    public, body = routes(g.handle)
    pe = n.NativePlanetaryEvaluator(g.handle)
    for jd in epochs[:12]:
        eps, rot = frame_of_date(jd)
        call("planets", pe.evaluate_all_planets_apparent_geocentric_ecliptic, BODIES, public, body, jd, eps, rot)
        em, rm = frame_of_date(jd - 0.5)
        ep, rp = frame_of_date(jd + 0.5)
        call("planets_v", pe.evaluate_all_planets_apparent_with_speed, BODIES, public, body, jd, eps, rot,
             0.5, jd - 0.5, em, rm, jd + 0.5, ep, rp)

    # Harmograms.
    eq = "equated_to_harmonic_one"
    for conj in (True, False):
        for h in (1, 4, 7):
            for count in (360, 100):
                for orb in ("top_hat", "cosine_bell", "triangular", "gaussian", "bogus"):
                    call("intensity", n.harmogram_intensity_components, h, 1, 12, count, orb, 8.0, conj, eq, 3.0, h == 4)
            call("intensity_bad", n.harmogram_intensity_components, h, 1, 12, 360, "top_hat", 8.0, conj, "none")
    call("hcomp", n.harmogram_compute_components, lons[:20], [1, 2, 3, 5, 7, 12], False)
    call("hcomp_raw", n.harmogram_compute_components, lons[:20], [1, 2, 3, 5, 7, 12], True)
    # Payload readers and interpolators.
    seg = _specs(g.handle)
    for key in [(301, 3), (199, 1), (10, 0)]:
        start, end, dtype = seg[key]
        call("payload", lambda *a: _digest(n.read_spk_chebyshev_segment_payload(*a)), path, start, end, True, dtype)
        call("bad_payload", n.read_spk_chebyshev_segment_payload, path, start, end + 10**9, True, dtype)
    call("daf", lambda p: _digest(n.read_daf_catalog(p)), path)
    cube = rng.uniform(-1, 1, size=(5, 3, 7)).tolist()
    call("bulk", n.spk_chebyshev_series_bulk_evaluate, cube, [4, 0, 2, 2], [0.1, -1.0, 1.0, 0.5], [1.0, 2.0, 3.0, 4.0], True)
    call("bulk_bad", n.spk_chebyshev_series_bulk_evaluate, cube, [4, 5], [0.1, 0.2], [1.0, 2.0], True)
    call("rec_d", n.spk_chebyshev_series_record_with_derivative, cube, 3, 0.3, -3.0)
    xs = sorted(rng.uniform(0, 10, 7).tolist())
    ys = rng.normal(size=7).tolist()
    states = rng.normal(size=(6, 7)).tolist()
    for x in (0.5, 3.3, 9.9):
        call("lagrange", n.lagrange_interpolate, xs, ys, x)
        for w in (2, 4, 7):
            call("type13", n.spk_type13_record, xs, states, w, x)
    ev13 = n.Type13Evaluator(xs, [v for row in np.asarray(states).T.tolist() for v in row], 4)
    call("type13_ev", ev13.evaluate_batch, [0.5, 3.3, 9.9])
    bins = np.linspace(380.0, 780.0, 9).tolist()
    w = rng.uniform(0.1, 1.0, size=(2, 8))
    call("weights", n._physical_visibility_resolve_response_weights, sorted(rng.uniform(380, 780, 7).tolist()),
         rng.normal(scale=0.8, size=7).tolist(), bins, 1.7, w[0].tolist(), w[1].tolist())
    call("trace", n.harmogram_trace_batch, rng.uniform(0, 360, (5, 4)).tolist(), rng.uniform(0, 360, (5, 4)).tolist(),
         False, True, False, False, 0.3, [1, 2, 7], [(1, 0.5, 10.0), (2, 0.25, -30.0), (7, 0.1, 200.0)])
    # Sky-plane binning of a point cloud.
    for trial in range(6):
        cloud = n.LolaPointCloud(*(rng.normal(size=(3, 500)) * 1737.0).tolist())
        lower = float(rng.uniform(-400.0, 400.0))
        for width, bins in ((360.0, 360), (45.0, 7)):
            for dist in (float("inf"), 384400.0):
                call("pa_bins_max", cloud.project_max_radius_per_pa_bin, n.Vec3(0, 0, 1),
                     n.Vec3(1, 0, 0), n.Vec3(0, 1, 0), lower, lower + width, width / bins, dist)
    return lines


def _digest(value):
    """A compact exact fingerprint of a large nested result."""
    import hashlib

    return hashlib.sha256(repr(flat(value)).encode()).hexdigest()


def _specs(handle):
    out = {}
    for s in handle.catalog()["summaries"]:
        d = s["descriptor"]
        out[(d[2], d[3])] = (d[6], d[7], d[5])
    return out


def main():
    mode, path = sys.argv[1], sys.argv[2]
    lines = run()
    if mode == "record":
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        print(f"recorded {len(lines)} calls into {path}")
        return 0
    with open(path) as f:
        old = f.read().splitlines()
    diffs = [(a, b) for a, b in zip(old, lines) if a != b]
    if len(old) != len(lines):
        print(f"call count differs: {len(old)} recorded, {len(lines)} now")
    for a, b in diffs[:20]:
        print(f"- {a[:400]}\n+ {b[:400]}")
    print(f"{len(lines)} calls compared, {len(diffs)} differ")
    return 1 if diffs or len(old) != len(lines) else 0


if __name__ == "__main__":
    sys.exit(main())
