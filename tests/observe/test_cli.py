"""The observer's commands: sky, where, phenomena."""

from __future__ import annotations

import pytest

from orrim import cli


def run(capsys, *argv):
    code = cli.main(list(argv))
    out = capsys.readouterr()
    return code, out.out, out.err


def test_sky(capsys):
    code, out, _ = run(capsys, "sky", "--at", "51.4779", "-0.0015", "--time",
                       "2026-03-01T21:00", "--tz", "Europe/London")
    assert code == 0
    lines = out.splitlines()
    assert lines[0].startswith("The sky at latitude +51.4779, longitude -0.0015")
    jupiter = next(line for line in lines if line.strip().startswith("Jupiter"))
    assert "+60.76  195.42  07h 06m 16.3s +22° 54′ 43″  -2.4  Gem" in jupiter
    assert "(below the horizon)" in next(line for line in lines if "Mars" in line)


def test_where(capsys):
    code, out, _ = run(capsys, "where", "Mars", "--time", "2026-03-01T21:00")
    assert code == 0
    assert "apparent RA, Dec (of date)   22h 07m" in out and "constellation                Aqr" in out
    assert "altitude" not in out            # geocentric without --at
    code, out, _ = run(capsys, "where", "Sirius", "--at", "-33.9", "18.4", "--time",
                       "2026-01-01T00:00")
    assert code == 0 and "CMa" in out and "altitude, azimuth" in out


def test_phenomena(capsys):
    code, out, _ = run(capsys, "phenomena", "2026", "2026", "--kind", "opposition")
    assert code == 0
    assert out.splitlines()[1] == "  2026-01-10T08:42:09 Jupiter opposition with Sun (elongation 179.7)"


@pytest.mark.parametrize("argv, message", [
    (("sky", "--at", "95", "0"), "orrim sky: error: lat must be within [-90, 90] degrees, not 95.0"),
    (("where", "Marz"), "orrim where: error: unknown body 'Marz'"),
    (("phenomena", "2027", "2026"), "orrim phenomena: error: t1 must be after t0"),
])
def test_errors(capsys, argv, message):
    code, _, err = run(capsys, *argv)
    assert code == 2 and err.startswith(message)
