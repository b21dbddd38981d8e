"""The demo's event sections against independent references: new and full moons against
Skyfield's almanac, eclipses against pyswisseph's catalogue, stations and ingresses
against Skyfield's apparent longitudes of date refined with SciPy, the heliacal rising
of Sirius against the day-by-day reference of the visibility tests, and the TDB to UTC
conversion against Skyfield's timescale."""

import datetime as dt
import math
import pathlib
import sys

import numpy as np
import pytest
from scipy.optimize import brentq

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "demo"))

import events  # noqa: E402
import sky  # noqa: E402

SKYFIELD_NAMES = {"Sun": "sun", "Mercury": "mercury barycenter", "Venus": "venus barycenter",
                  "Mars": "mars barycenter", "Jupiter": "jupiter barycenter",
                  "Saturn": "saturn barycenter", "Uranus": "uranus barycenter",
                  "Neptune": "neptune barycenter", "Pluto": "pluto barycenter"}
INSTANT = "2026-03-20T12:00:00"
SECOND = 1.0 / 86400.0


@pytest.fixture(scope="module")
def env(native, de440_path, lsk_path, nutation_tables):
    from apparent import barycentric_evaluators
    from skyfield.api import load, load_file

    native.load_naif_lsk(lsk_path)
    handle = native.open_spk_kernel(de440_path)
    yield barycentric_evaluators(handle), load.timescale(builtin=True), load_file(de440_path)
    handle.close()


@pytest.fixture(scope="module")
def printed(native, env):
    """The demo's printout for INSTANT, split into its sections by title."""
    import contextlib
    import io

    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        assert sky.main(["--utc", INSTANT]) == 0
    sections = {}
    for block in out.getvalue().split("\n\n"):
        lines = block.splitlines()
        sections[lines[0].split(" ")[0]] = lines
    return sections


def utc_jd(text):
    """UTC Julian date of 'YYYY-MM-DD HH:MM'."""
    t = dt.datetime.strptime(text, "%Y-%m-%d %H:%M")
    return 2451545.0 + (t - dt.datetime(2000, 1, 1, 12)).total_seconds() / 86400.0


def jd_tdb_of(text):
    return events.tdb_from_utc(utc_jd(text))


# ---------------------------------------------------------------- time scales


@pytest.mark.parametrize("utc", ["1975-02-05T00:30:00", "2016-12-31T12:00:00", "2026-03-20T12:00:00",
                                 "2041-10-25T18:45:10"])
def test_utc_from_tdb_against_skyfield(env, utc):
    _, ts, _ = env
    when = dt.datetime.fromisoformat(utc)
    t = ts.utc(when.year, when.month, when.day, when.hour, when.minute, when.second)
    jd_utc = events.utc_from_tdb(t.tdb)
    back = events.datetime_from_jd(jd_utc)
    assert abs((back - when).total_seconds()) < 1e-4
    assert abs(events.tdb_from_utc(jd_utc) - t.tdb) < 1e-9


# ---------------------------------------------------------------- lunar phases


def skyfield_phases(env, jd_start, jd_end):
    from skyfield import almanac

    _, ts, eph = env
    t, phase = almanac.find_discrete(ts.tdb_jd(jd_start), ts.tdb_jd(jd_end), almanac.moon_phases(eph))
    names = {0: "New Moon", 2: "Full Moon"}
    return [(names[p], tt) for p, tt in zip(phase, t.tdb) if p in names]


def test_lunar_phases_against_skyfield_almanac(env):
    of, _, _ = env
    start = 2461000.5  # 2025-11-09
    ours = events.lunar_phases(of, start, start + 366.0)
    want = skyfield_phases(env, start, start + 366.0)
    assert [p.name for p in ours] == [name for name, _ in want]
    worst = max(abs(p.jd_tdb - t) for p, (_, t) in zip(ours, want))
    print(f"{len(ours)} phases, largest difference from Skyfield {worst * 86400:.3f} s")
    assert worst < 1.0 * SECOND


def test_printed_phases_are_the_next_four(env, printed):
    lines = printed["Next"]
    assert lines[0] == "Next new and full moons (apparent longitudes of date; UTC)"
    start = events.tdb_from_utc(utc_jd(INSTANT.replace("T", " ")[:16]))
    want = skyfield_phases(env, start, start + 62.0)[:4]
    assert len(lines[1:]) == 4
    for line, (name, t) in zip(lines[1:], want):
        assert line.startswith(f"  {name:<10} ")
        printed_tdb = jd_tdb_of(line[13:29])
        assert abs(printed_tdb - t) <= 30.5 * SECOND, line


# ---------------------------------------------------------------- eclipses


def catalogue(kind, start_tt, end_tt):
    """(greatest eclipse as TT Julian date, kind) from pyswisseph, kind "total",
    "partial", "penumbral" (lunar) or "" (solar)."""
    import swisseph as swe

    out, t = [], start_tt - 70 * SECOND
    while True:
        if kind == "solar":
            flags, tret = swe.sol_eclipse_when_glob(t, swe.FLG_MOSEPH)
        else:
            flags, tret = swe.lun_eclipse_when(t, swe.FLG_MOSEPH)
        tt = tret[0] + swe.deltat(tret[0])
        if tt > end_tt:
            return out
        if tt >= start_tt:
            name = ("" if kind == "solar" else "total" if flags & swe.ECL_TOTAL
                    else "partial" if flags & swe.ECL_PARTIAL else "penumbral")
            out.append((tt, name))
        t = tret[0] + 10


def test_eclipses_of_twenty_years_against_pyswisseph(env):
    """Every catalogued eclipse of 2026-2046 is in the demo's list: lunar eclipses and
    solar eclipses with a geocentric overlap within two minutes of the catalogue's
    greatest eclipse, lunar ones with the catalogue's kind; the solar eclipses seen only
    from part of the surface as syzygy candidates; and nothing else is listed."""
    of, _, _ = env
    start, end = 2461041.5, 2461041.5 + 20 * 365.25
    got = events.eclipses(of, start, end)
    listed = [e for e in got if e.kind == "Lunar" or e.detail != "no eclipse"]
    lunar, solar = catalogue("lunar", start, end), catalogue("solar", start, end)
    matched, worst, worst_candidate = set(), 0.0, 0.0
    for kind, want in (("Lunar", lunar), ("Solar", solar)):
        for t, name in want:
            e = min((e for e in listed if e.kind == kind), key=lambda e: abs(e.jd_tdb - t))
            matched.add(e)
            if e.found:
                assert abs(e.jd_tdb - t) < 120 * SECOND, (kind, t, e)
                worst = max(worst, abs(e.jd_tdb - t))
            else:
                assert e.detail == events.SURFACE_ONLY and abs(e.jd_tdb - t) < 0.01, (t, e)
                worst_candidate = max(worst_candidate, abs(e.jd_tdb - t))
            if kind == "Lunar":
                assert e.detail == name, (t, e)
    surface = sum(not e.found for e in listed)
    print(f"{len(lunar)} lunar, {len(solar)} solar catalogued ({surface} surface-only); largest "
          f"difference {worst * 1440:.2f} min, candidates within {worst_candidate * 24:.2f} h")
    assert surface > 0
    assert set(listed) == matched


@pytest.mark.parametrize("kind, utc", [("Solar", "1999-08-11 11:03"), ("Lunar", "2000-01-21 04:43"),
                                       ("Solar", "2026-08-12 17:46")])
def test_eclipse_just_after_the_start_is_listed(env, kind, utc):
    """An eclipse a minute after the start of the span: its syzygy lies before the start
    (in right ascension, hours earlier), and it is listed all the same."""
    of, _, _ = env
    start = jd_tdb_of(utc)
    got = events.eclipses(of, start, start + 1.0)
    assert [e.kind for e in got] == [kind]
    assert 0.0 < got[0].jd_tdb - start < 5.0 / 1440.0


def test_printed_eclipses_are_the_catalogued_ones(printed):
    lines = [ln for ln in printed["Eclipses"][1:] if ln.startswith(("  Lunar  ", "  Solar  "))]
    start = events.tdb_from_utc(utc_jd("2026-03-20 12:00"))
    want = sorted([(t, "Lunar", name) for t, name in catalogue("lunar", start, start + 730.5)]
                  + [(t, "Solar", "") for t, _ in catalogue("solar", start, start + 730.5)])
    assert len(lines) == len(want) == 9
    for line, (t, kind, name) in zip(lines, want):
        assert line[2:7] == kind
        tdb = jd_tdb_of(line[9:25])
        if "syzygy candidate" in line:
            assert abs(tdb - t) < 0.01, line
        else:
            assert abs(tdb - t) < 150 * SECOND, line
        assert name in line
    assert "(7 other candidates too far apart to eclipse anywhere)." in printed["Eclipses"][-1]


# ---------------------------------------------------------------- stations and ingresses


class SkyfieldLongitudes:
    """Apparent geocentric longitudes on the true ecliptic and equinox of date."""

    def __init__(self, env):
        from skyfield.framelib import ecliptic_frame

        _, self.ts, self.eph = env
        self.frame = ecliptic_frame

    def lon(self, name, jd_tdb):
        t = self.ts.tdb_jd(jd_tdb)
        _, lon, _ = (self.eph["earth"].at(t).observe(self.eph[SKYFIELD_NAMES[name]]).apparent()
                     .frame_latlon(self.frame))
        return lon.degrees

    def speed(self, name, jd_tdb, step=1.0 / 24.0):
        d = self.lon(name, np.asarray(jd_tdb) + step) - self.lon(name, np.asarray(jd_tdb) - step)
        return ((d + 180.0) % 360.0 - 180.0) / (2 * step)


@pytest.fixture(scope="module")
def reference(env):
    return SkyfieldLongitudes(env)


@pytest.fixture(scope="module")
def year(env):
    of, _, _ = env
    start = events.tdb_from_utc(utc_jd("2026-03-20 12:00"))
    return start, events.stations(of, start, start + 365.25), events.ingresses(of, start, start + 365.25)


def test_stations_against_skyfield(reference, year):
    """All the sign changes of Skyfield's apparent daily motion over the year on a
    daily grid, refined with brentq, and nothing else."""
    start, stations, _ = year
    grid = np.arange(start, start + 366.0, 1.0)
    worst = {}
    for name in SKYFIELD_NAMES:
        if name == "Sun":
            continue
        v = reference.speed(name, grid)
        want = [brentq(lambda x: float(reference.speed(name, x)), grid[i], grid[i + 1], xtol=1e-8)
                for i in np.nonzero(v[:-1] * v[1:] <= 0)[0]]
        ours = [s for s in stations if s.name == name]
        assert len(ours) == len(want), name
        for s, t in zip(ours, want):
            assert s.turns == ("retrograde" if reference.speed(name, t - 1) > 0 else "direct")
            worst[name] = max(worst.get(name, 0.0), abs(s.jd_tdb - t))
            assert abs((s.lon - reference.lon(name, t) + 180) % 360 - 180) < 1e-6
    print("largest station differences (s):", {k: round(v * 86400, 2) for k, v in worst.items()})
    # A station is the flat top of the longitude: its instant is fixed by the daily
    # motion's zero, which the two computations find within a second or so.
    assert max(worst.values()) < 5 * SECOND
    assert len(stations) >= 10


def test_ingresses_against_skyfield(reference, year):
    start, _, ingresses = year
    grid = np.arange(start, start + 366.0, 1.0)
    worst = 0.0
    for name in SKYFIELD_NAMES:
        lon = reference.lon(name, grid)
        sign = np.floor(lon / 30.0).astype(int)
        want = []
        for i in np.nonzero(sign[:-1] != sign[1:])[0]:
            forward = (lon[i + 1] - lon[i] + 180) % 360 - 180 > 0
            boundary = 30.0 * (sign[i + 1] if forward else sign[i])
            f = lambda x: (float(reference.lon(name, x)) - boundary + 180) % 360 - 180  # noqa: E731
            want.append((brentq(f, grid[i], grid[i + 1], xtol=1e-8), int(sign[i + 1]), not forward))
        ours = [i for i in ingresses if i.name == name]
        assert [(i.sign, i.retrograde) for i in ours] == [(s, r) for _, s, r in want], name
        for i, (t, _, _) in zip(ours, want):
            worst = max(worst, abs(i.jd_tdb - t))
    print(f"{len(ingresses)} ingresses, largest difference from Skyfield {worst * 86400:.3f} s")
    assert worst < 2 * SECOND


def test_printed_stations_and_ingresses(year, printed):
    _, stations, ingresses = year
    lines = printed["Stations"][1:]
    assert len(lines) == len(stations)
    for line, s in zip(lines, stations):
        assert line == (f"  {events.minute_text(events.utc_from_tdb(s.jd_tdb))}  {s.name:<8} "
                        f"turns {s.turns:<10} at {events.sign_text(s.lon)}")
    lines = printed["Ingresses"][1:]
    assert len(lines) == len(ingresses)
    assert lines[0] == "  2026-03-20 14:46  Sun      enters Aries"
    assert "  2026-10-25 09:10  Venus    enters Libra (retrograde)" in lines


# ---------------------------------------------------------------- heliacal rising


def test_heliacal_rising_against_reference(native, env, printed):
    """The printed morning is the module's search with the demo's inputs, and the day
    and instant agree with the independent day-by-day reference (Skyfield altitudes,
    pyerfa elongations)."""
    from visibility import sky as vis
    from visibility.heliacal_reference import AU_KM, Reference

    assert events.SIRIUS == vis.STARS["Sirius"]
    of, _, eph = env
    lat, lon, delta_t = 51.4779, -0.0015, 69.184
    jd_ut = utc_jd("2026-03-20 12:00")
    event, av = events.heliacal_rising_of_sirius(of, jd_ut, lat, lon, delta_t)
    assert event.is_found and av == 7.5
    line = next(ln for ln in printed["Heliacal"] if ln.startswith("  first seen "))
    assert line == (f"  first seen {events.minute_text(event.jd_ut)} UTC, when the Sun stands "
                    "7.5 deg below the horizon:")
    assert "Delta T = 32.184 s + 37 leap seconds = 69.184 s" in "\n".join(printed["Heliacal"])

    star = vis.skyfield_star("Sirius")
    p, v = star._position_au, star._velocity_au_per_d
    ts = vis.timescale(delta_t)
    sun = eph["sun"] - eph["earth"]
    ref = Reference(lambda tt: (p + v * (tt - star.epoch)) * AU_KM,
                    lambda tt: sun.at(ts.tt_jd(tt)).position.km,
                    lambda tt: eph["earth"].at(ts.tt_jd(tt)).velocity.km_per_s * 86400.0,
                    lat, lon, delta_t)
    restart = ref.first_midnight(jd_ut) + event.day_offset - 5 + 0.5
    day, (t, w, alt) = ref.rising(restart, av, 30)
    assert day == 5
    assert abs(t - event.jd_ut) < 1.0 * SECOND
    assert event.elongation == pytest.approx(w, abs=1e-5)
    assert event.star_altitude == pytest.approx(alt, abs=1e-3)
    assert math.floor(event.jd_ut - jd_ut) == math.floor(t - jd_ut)


def test_sirius_never_rises_heliacally_far_north(native, env):
    of, _, _ = env
    event, _ = events.heliacal_rising_of_sirius(of, utc_jd("2026-03-20 12:00"), 75.0, 0.0, 69.184)
    assert not event.is_found
