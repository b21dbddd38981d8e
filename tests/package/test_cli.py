"""The command line, run as users run it: python -m orrim."""

from __future__ import annotations

import json
import subprocess
import sys

import pytest


def run(*args: str) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-m", "orrim", *args], capture_output=True,
                          text=True, timeout=120)


def test_help_lists_every_command():
    out = run("--help")
    assert out.returncode == 0
    for command in ("chart", "eclipses", "almanac"):
        assert command in out.stdout


def test_chart_prints_signs_cusps_and_angles(tmp_path):
    svg = tmp_path / "c.svg"
    out = run("chart", "1965-03-10T14:30", "--tz", "Europe/Rome", "--lat", "41.9", "--lon",
              "12.5", "--houses", "K", "--svg", str(svg))
    assert out.returncode == 0, out.stderr
    text = out.stdout
    assert "Chart for 1965-03-10T13:30:00 UTC" in text
    assert "houses: Koch" in text
    for name in ("Sun", "Moon", "Mercury", "Pluto", "Ascendant", "Midheaven", "Cusps"):
        assert name in text
    # The Sun stood in Pisces on 10 March 1965.
    sun = next(line for line in text.splitlines() if line.strip().startswith("Sun"))
    assert " Pis " in sun
    assert svg.read_text().lstrip().startswith(("<?xml", "<svg"))


def test_chart_as_json_loads_back():
    import orrim

    out = run("chart", "2000-01-01T12:00", "--lat", "0", "--lon", "0", "--json")
    assert out.returncode == 0, out.stderr
    chart = orrim.Chart.from_dict(json.loads(out.stdout))
    assert chart.houses == "Placidus" and len(chart.cusps) == 12


@pytest.mark.parametrize("args,message", [
    (("chart", "1965-03-10T14:30", "--tz", "Mars/Olympus", "--lat", "0", "--lon", "0"),
     "Mars/Olympus"),
    (("chart", "1965-03-10T14:30", "--lat", "95", "--lon", "0"),
     "latitude must be within [-90, 90] degrees, not 95.0"),
    (("chart", "yesterday", "--lat", "0", "--lon", "0"),
     "not a date and time: 'yesterday' (want YYYY-MM-DDTHH:MM[:SS])"),
])
def test_bad_input_is_one_line_on_stderr(args, message):
    out = run(*args)
    assert out.returncode == 2
    assert message in out.stderr and "Traceback" not in out.stderr


def test_eclipses_lists_kinds_and_local_circumstances():
    out = run("eclipses", "2026", "2026", "--at", "40.4", "-3.7")
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    assert lines[0].startswith("Eclipses from 2026 to 2026")
    # The total eclipse of 12 August 2026 crosses Spain; Madrid lies just south of the
    # path and sees a deep partial phase.
    i = next(k for k, line in enumerate(lines) if "2026-08-12" in line)
    assert "solar total" in lines[i]
    assert "at the site: partial" in lines[i + 1]
    # The Sun sets at Madrid before the fourth contact (19:24:32).
    assert lines[i + 2].strip() == "ends after sunset at 19:13"
    assert "Saros 126 (48)" in lines[i]
    assert sum(" lunar " in line for line in lines) == 2
    # 2026-03-03: the Moon is down at Madrid during the whole eclipse.
    j = next(k for k, line in enumerate(lines) if "2026-03-03" in line)
    assert "umbra 09:50" in lines[j] and "totality 11:04" in lines[j]
    assert lines[j + 1].strip() == "not seen at the site (the Moon is below the horizon)"


def test_eclipse_with_its_maximum_after_sunset():
    # London, 2028-01-26: the Sun sets (lower limb) at 16:34, before the maximum (16:49).
    out = run("eclipses", "2028", "2028", "--at", "51.5074", "-0.1278")
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    i = next(k for k, line in enumerate(lines) if "2028-01-26" in line)
    assert "maximum 16:48:44 (magnitude 0.670" in lines[i + 1]
    assert lines[i + 2].strip().startswith(
        "the Sun is below the horizon at maximum; ends after sunset at 16:34; deepest seen "
        "16:34:3")
    assert lines[i + 2].strip().endswith("(magnitude 0.615)")


def test_almanac_of_a_day_in_local_time():
    out = run("almanac", "2026-12-15", "--lat", "45.46", "--lon", "9.19", "--tz", "Europe/Rome")
    assert out.returncode == 0, out.stderr
    text = out.stdout
    sunrise = next(line for line in text.splitlines() if "Sun rises" in line)
    sunset = next(line for line in text.splitlines() if "Sun sets" in line)
    # Milan, mid-December: sunrise near 07:56, sunset near 16:40 local time.
    assert sunrise.strip().startswith("07:5") and sunset.strip().startswith("16:4")
    for kind in ("civil dawn", "astronomical dusk", "Moon rises", "illuminated"):
        assert kind in text
