"""The demo's printout against independent references: the apparent places against
Skyfield at the printed TT, new and full moons against Skyfield's almanac, eclipses
against pyswisseph's catalogue, the ingress of the Sun against Skyfield; the chart
wheel draws the printed places and cusps; the time options and their errors."""

import datetime as dt
import math
import pathlib
import sys
import xml.etree.ElementTree as ET

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "demo"))

import sky  # noqa: E402

SKYFIELD_NAMES = {"Sun": "sun", "Moon": "moon", "Mercury": "mercury barycenter",
                  "Venus": "venus barycenter", "Mars": "mars barycenter",
                  "Jupiter": "jupiter barycenter", "Saturn": "saturn barycenter",
                  "Uranus": "uranus barycenter", "Neptune": "neptune barycenter",
                  "Pluto": "pluto barycenter"}
POINTS = list(SKYFIELD_NAMES) + ["Mean Node", "True Node", "Mean Lilith", "Osculating Lilith"]
# Instants chosen for variety: a J2000 reference, Mercury close to the Sun and
# retrograde, dates across two centuries, and one before UTC had leap seconds.
INSTANTS = ["2000-01-01T12:00:00", "2026-03-20T12:00:00", "1975-02-05T00:30:00",
            "2041-10-25T18:45:10", "1962-02-05T00:30:00"]
INSTANT = "2026-03-20T12:00:00"
MINUTE = 1.0 / 1440.0


def run_demo(capsys, *args):
    assert sky.main(list(args)) == 0
    return capsys.readouterr().out


def sections(out):
    """The printout's sections by the first word of their title."""
    return {block.splitlines()[0].split(" ")[0]: block.splitlines()
            for block in out.split("\n\n")}


def position_rows(out):
    lines = sections(out)["Apparent"][2:]
    rows = {}
    for line in lines:
        name = line[2:20].strip()
        f = line[20:].split()
        rows[name] = {"lon": f[0], "lat": f[4], "dist": f[5], "speed": f[6],
                      "retro": f[-1] == "R"}
    return rows


def printed_jd_tt(out):
    line = next(ln for ln in out.splitlines() if ln.startswith("  Julian date TT "))
    return float(line.split()[-1])


def decimals(text):
    return len(text.split(".")[1])


@pytest.fixture(scope="module")
def skyfield_env(de440_path):
    from skyfield.api import load, load_file

    return load.timescale(builtin=True), load_file(de440_path)


@pytest.fixture(scope="module")
def printed():
    import contextlib
    import io

    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        assert sky.main(["--utc", INSTANT]) == 0
    return sections(out.getvalue())


def skyfield_lon_lat_dist(ts, eph, name, jd_tt):
    from skyfield.framelib import ecliptic_frame

    t = ts.tt_jd(jd_tt)
    lat, lon, dist = eph["earth"].at(t).observe(eph[SKYFIELD_NAMES[name]]).apparent() \
        .frame_latlon(ecliptic_frame)
    return lon.degrees, lat.degrees, dist.au


@pytest.mark.parametrize("utc", INSTANTS)
def test_printed_positions_agree_with_skyfield(capsys, skyfield_env, utc):
    ts, eph = skyfield_env
    out = run_demo(capsys, "--utc", utc)
    rows = position_rows(out)
    assert list(rows) == POINTS
    # the printed TT has six decimals (0.04 s): the reference is read at the instant
    # the demo computed, which is also checked against Skyfield's UTC after 1972
    jd_tt = printed_jd_tt(out)
    when = dt.datetime.fromisoformat(utc)
    if when.year >= 1972:
        t = ts.utc(when.year, when.month, when.day, when.hour, when.minute, when.second)
        assert abs(t.tt - jd_tt) < 1e-6
        jd_tt = t.tt
    # the printed daily motion is the rate of the apparent longitude: Skyfield's over a
    # step of 2**-9 day (exact in a Julian date; truncation under 1e-7 degrees/day)
    step = 2.0 ** -9
    for name in SKYFIELD_NAMES:
        row = rows[name]
        lon, lat, dist = skyfield_lon_lat_dist(ts, eph, name, jd_tt)
        lon0 = skyfield_lon_lat_dist(ts, eph, name, jd_tt - step)[0]
        lon1 = skyfield_lon_lat_dist(ts, eph, name, jd_tt + step)[0]
        speed = ((lon1 - lon0 + 180.0) % 360.0 - 180.0) / (2 * step)
        # before 1972 the printed TT is rounded: allow the Moon's motion over 0.05 s
        slack = 0.0 if when.year >= 1972 else 1e-5
        for key, ref in (("lon", lon), ("lat", lat), ("dist", dist), ("speed", speed)):
            half_unit = 0.5 * 10.0 ** -decimals(row[key])
            diff = float(row[key]) - ref
            if key == "lon":
                diff = (diff + 180.0) % 360.0 - 180.0
            assert abs(diff) <= half_unit + slack, (name, key, row[key], ref)
        assert row["retro"] == (speed < 0.0), name


def test_positions_are_of_date_not_of_j2000(capsys, skyfield_env):
    """Fifty years after J2000 the equinox of date has moved some 0.7 degrees along the
    ecliptic; every printed longitude is ahead of its J2000 value by that much."""
    from skyfield.framelib import ecliptic_J2000_frame

    ts, eph = skyfield_env
    rows = position_rows(run_demo(capsys, "--utc", "2050-06-21T00:00:00"))
    t = ts.utc(2050, 6, 21)
    # general precession in longitude, IAU 2006: 5028.796195" per Julian century
    shift = 5028.796195 / 3600.0 * (t.tt - 2451545.0) / 36525.0
    for name in SKYFIELD_NAMES:
        _, lon_j2000, _ = eph["earth"].at(t).observe(eph[SKYFIELD_NAMES[name]]).apparent() \
            .frame_latlon(ecliptic_J2000_frame)
        # nutation and the ecliptic's own motion add up to some 0.01 degrees
        assert abs((float(rows[name]["lon"]) - lon_j2000.degrees) % 360.0 - shift) < 0.02, name


def test_time_scales_are_printed(printed):
    lines = printed["Time"]
    assert lines[1] == "  UTC                       2026-03-20T12:00:00.000"
    assert lines[2] == "  Julian date UTC           2461120.000000"
    # TT - UTC is 32.184 s plus 37 leap seconds
    assert lines[4] == f"  Julian date TT            {2461120.0 + 69.184 / 86400:.6f}"
    delta_t = next(ln for ln in lines if ln.startswith("  Delta T = TT - UT1"))
    assert delta_t.endswith("s (IERS observed)")
    ut1_utc = float(next(ln for ln in lines if ln.startswith("  UT1 - UTC")).split()[-2])
    assert abs(69.184 - float(delta_t.split()[-4]) - ut1_utc) < 1e-3
    assert "     2500      878.8 s  extrapolated parabola" in lines


def test_angles_and_cusps_are_printed(printed):
    lines = printed["Local"]
    assert lines[0] == ("Local angles at latitude +51.4779, longitude -0.0015 "
                        "(true ecliptic and equinox of date)")
    for label, line in zip(("Placidus", "Koch", "Regiomontanus", "Equal"), lines[2:]):
        assert line.startswith(f"  {label:<14} ")
        assert len(line.split()) == 13


def test_polar_site_prints_why_placidus_has_no_cusps(capsys):
    out = sections(run_demo(capsys, "--utc", "1950-01-01T00:00", "--lat", "70", "--lon", "20"))
    assert out["Local"][2] == (
        "  Placidus       Placidus houses are undefined above the polar circle (latitude 70, "
        "obliquity 23.4481): some cusp degrees never rise or set")
    assert len(out["Local"][5].split()) == 13    # Equal houses exist everywhere


def test_printed_moons_against_skyfield_almanac(skyfield_env, printed):
    from skyfield import almanac

    ts, eph = skyfield_env
    lines = printed["Next"]
    assert lines[0] == "Next new and full moons (apparent longitudes of date; UTC)"
    t0 = ts.utc(2026, 3, 20, 12)
    t, phase = almanac.find_discrete(t0, ts.tt_jd(t0.tt + 62.0), almanac.moon_phases(eph))
    names = {0: "New Moon", 2: "Full Moon"}
    want = [(names[p], tt.utc_datetime()) for p, tt in zip(phase, t) if p in names][:4]
    assert len(lines[1:]) == 4
    for line, (name, when) in zip(lines[1:], want):
        assert line.startswith(f"  {name:<10} ")
        shown = dt.datetime.strptime(line[13:29], "%Y-%m-%d %H:%M").replace(tzinfo=dt.UTC)
        assert abs((shown - when).total_seconds()) <= 30.5, line


def swe_catalogue(start_tt, end_tt):
    """(greatest eclipse as TT Julian date, "Solar"/"Lunar", kind) from pyswisseph."""
    import swisseph as swe

    out = []
    for solar in (True, False):
        t = start_tt - 0.1
        while True:
            if solar:
                flags, tret = swe.sol_eclipse_when_glob(t, swe.FLG_MOSEPH)
                kind = ("hybrid" if flags & swe.ECL_ANNULAR_TOTAL else "total"
                        if flags & swe.ECL_TOTAL else "annular" if flags & swe.ECL_ANNULAR
                        else "partial")
            else:
                flags, tret = swe.lun_eclipse_when(t, swe.FLG_MOSEPH)
                kind = ("total" if flags & swe.ECL_TOTAL else "partial"
                        if flags & swe.ECL_PARTIAL else "penumbral")
            tt = tret[0] + swe.deltat(tret[0])
            if tt > end_tt:
                break
            if tt >= start_tt:
                out.append((tt, "Solar" if solar else "Lunar", kind))
            t = tret[0] + 10
    return sorted(out)


def test_printed_eclipses_are_the_catalogued_ones(printed):
    import orrim

    lines = [ln for ln in printed["Eclipses"][2:]]
    start = orrim.Time.utc(2026, 3, 20, 12).jd_tt
    want = swe_catalogue(start, start + 2 * 365.25)
    assert len(lines) == len(want) == 9
    for line, (tt, body, kind) in zip(lines, want):
        assert line[2:7] == body
        shown = dt.datetime.strptime(line[9:25], "%Y-%m-%d %H:%M")
        jd_utc = orrim.Time.utc(shown.year, shown.month, shown.day, shown.hour,
                                shown.minute).jd_tt
        assert abs(jd_utc - tt) < 1.5 * MINUTE, line
        assert line[27:36].strip() == kind, line
    assert lines[0].endswith("greatest at 65.2N 25.2W; here partial, maximum 18:13, "
                             "magnitude 0.925")


def test_printed_stations_and_ingresses(skyfield_env, printed):
    from scipy.optimize import brentq
    from skyfield.framelib import ecliptic_frame

    ts, eph = skyfield_env
    stations = printed["Stations"][1:]
    assert stations[0] == "  2026-03-20 19:33  Mercury  turns direct     at  8 Pis 29'"
    ingresses = printed["Ingresses"][1:]
    assert "  2026-10-25 09:10  Venus    enters Libra (retrograde)" in ingresses
    assert ingresses[0].endswith("  Sun      enters Aries")

    def sun_lon(jd_tt):
        t = ts.tt_jd(jd_tt)
        lon = eph["earth"].at(t).observe(eph["sun"]).apparent().frame_latlon(ecliptic_frame)[1]
        return (lon.degrees + 180.0) % 360.0 - 180.0

    t0 = ts.utc(2026, 3, 20, 12).tt
    equinox = ts.tt_jd(brentq(sun_lon, t0, t0 + 1.0, xtol=1e-9)).utc_datetime()
    shown = dt.datetime.strptime(ingresses[0][2:18], "%Y-%m-%d %H:%M").replace(tzinfo=dt.UTC)
    assert abs((shown - equinox).total_seconds()) <= 30.5


def test_printed_heliacal_rising(printed):
    import orrim

    rising = orrim.Sky().heliacal_rising("Sirius", orrim.Time.utc(2026, 3, 20, 12),
                                         51.4779, -0.0015)
    lines = printed["Heliacal"]
    when = (rising.time.utc_datetime() + dt.timedelta(seconds=30)).strftime("%Y-%m-%d %H:%M")
    assert when == "2026-08-22 04:09"
    assert lines[1] == (f"  first seen {when} UTC, when the Sun stands 7.5 deg below the "
                        "horizon (arcus visionis):")
    assert lines[2] == "  Sirius at geometric altitude -0.55 deg, 45.0 deg west of the Sun"


def test_svg_draws_the_printed_sky(capsys, tmp_path):
    path = tmp_path / "chart.svg"
    out = run_demo(capsys, "--utc", INSTANT, "--svg", str(path))
    assert f"Chart wheel (Placidus houses) written to {path}" in out
    rows = position_rows(out)
    root = ET.parse(path).getroot()
    ns = {"s": "http://www.w3.org/2000/svg"}
    asc = float(root.get("data-ascendant"))
    c = float(root.get("data-wheel-size")) / 2.0
    for name, row in rows.items():
        ident = "".join(ch if ch.isalnum() else "-" for ch in name)
        g = root.find(f".//s:g[@id='point-{ident}']", ns)
        drawn_lon = float(g.get("data-lon"))
        assert abs((drawn_lon - float(row["lon"]) + 180.0) % 360.0 - 180.0) < 1e-5, name
        m = g.find("s:line[@class='point-tick']", ns)
        drawn = (math.degrees(math.atan2(c - float(m.get("y1")), float(m.get("x1")) - c))
                 - 180.0 + asc) % 360.0
        # page coordinates are written to 0.01 px, some 0.002 degrees at the zodiac ring
        assert abs((drawn - float(row["lon"]) + 180.0) % 360.0 - 180.0) < 3e-3, name
    placidus = next(ln for ln in out.splitlines() if ln.startswith("  Placidus"))
    cusps = [float(v) for v in placidus.split()[1:]]
    for n, cusp in enumerate(cusps, start=1):
        ln = root.find(f".//s:line[@id='cusp-{n}']", ns)
        drawn = (math.degrees(math.atan2(c - float(ln.get("y2")), float(ln.get("x2")) - c))
                 - 180.0 + asc) % 360.0
        assert abs((drawn - cusp + 180.0) % 360.0 - 180.0) < 5e-3, n


def test_tz_aware_instant_is_converted_to_utc(capsys):
    a = run_demo(capsys, "--utc", "2026-03-20T14:00:00+02:00")
    b = run_demo(capsys, "--utc", INSTANT)
    assert a == b


def test_local_time_in_a_zone(capsys, printed):
    out = sections(run_demo(capsys, "--local", "2026-03-20T13:00", "--tz", "Europe/Rome"))
    assert out["Time"][2] == "  local time (Europe/Rome)  2026-03-20 13:00:00 (UTC+01:00)"
    assert out["Apparent"] == printed["Apparent"]
    # event times in the zone: CET before the end of March, CEST after
    assert out["Ingresses"][1] == "  2026-03-20 15:46  Sun      enters Aries"
    assert out["Next"][1] == "  Full Moon  2026-04-02 04:12  Moon at 12 Lib 21'"
    assert out["Next"][0] == "Next new and full moons (apparent longitudes of date; Europe/Rome)"


@pytest.mark.parametrize("args, message", [
    (["--local", "2026-03-29T02:30", "--tz", "Europe/Rome"],
     "local time 2026-03-29 02:30:00 does not exist in Europe/Rome: it falls in the gap "
     "where the clocks jumped from UTC+01:00 to UTC+02:00"),
    (["--local", "2026-03-29T02:30"], "--local needs --tz (the zone of the wall-clock time)"),
    (["--utc", "2026-01-01", "--tz", "Mars/Base"],
     "unknown time zone 'Mars/Base' (want an IANA name such as Europe/Rome)"),
    (["--utc", "1400-01-01T00:00"],
     "instant outside the kernel's span: JD 2232399.50558 (TDB) is not within 1549-12-31 to "
     "2650-01-24 (JD 2287185.00000 to 2688976.00000) of de440.bsp"),
    (["--utc", "2026-13-01"],
     "not a date and time: '2026-13-01' (want YYYY-MM-DDTHH:MM[:SS])"),
    (["--utc", INSTANT, "--lat", "95"], "latitude must be within [-90, 90] degrees, not 95.0"),
])
def test_bad_options_are_refused(capsys, args, message):
    with pytest.raises(SystemExit) as exc:
        sky.main(args)
    assert exc.value.code == 2
    assert capsys.readouterr().err.splitlines()[-1] == f"sky.py: error: {message}"


def test_sections_near_the_end_of_the_kernel(capsys):
    out = sections(run_demo(capsys, "--utc", "2649-12-01T00:00"))
    assert out["Heliacal"][1] == "  none within the next 400 days at this site"
    assert out["Eclipses"][0].startswith("Eclipses to 2650-01-19 ")
