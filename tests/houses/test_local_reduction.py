"""Local angles from UT/TT dates and a site, against pyerfa's apparent sidereal time,
obliquity and nutation."""

import math
import os
import subprocess
import sys
import textwrap

import erfa
import pytest

from support.angles import arc


DELTA_T_DAYS = 69.2 / 86400.0
EPOCHS_UT = [2451545.0, 2460000.25, 2433282.5, 2469807.75, 2415020.3]
SITES = [(51.5, -0.1), (-33.9, 151.2), (0.0, 10.0), (64.1, -21.9), (-60.0, -170.0)]


def erfa_reference(jd_ut, jd_tt, lon):
    gast = erfa.gst06a(jd_ut, 0.0, jd_tt, 0.0)
    dpsi, deps = erfa.nut06a(jd_tt, 0.0)
    eps = erfa.obl06(jd_tt, 0.0) + deps
    armc = (math.degrees(gast) + lon) % 360.0
    return armc, math.degrees(eps), math.degrees(dpsi)


def test_against_erfa(native, nutation_tables):
    worst = [0.0, 0.0, 0.0]
    for jd_ut in EPOCHS_UT:
        jd_tt = jd_ut + DELTA_T_DAYS
        for lat, lon in SITES:
            out = native.reduce_local_angles(jd_ut, jd_tt, lat, lon)
            assert len(out) == 7
            ref = erfa_reference(jd_ut, jd_tt, lon)
            worst[0] = max(worst[0], arc(out[0], ref[0]))
            worst[1] = max(worst[1], abs(out[1] - ref[1]))
            worst[2] = max(worst[2], abs(out[2] - ref[2]))
    # ARMC: the sidereal-time polynomial runs on UT here (on TT in the reference), a few
    # 1e-8 degrees; obliquity and nutation agree to the series' rounding.
    assert worst[0] < 1e-6
    assert worst[1] < 1e-8
    assert worst[2] < 1e-8


def test_angles_equal_the_single_functions(native, nutation_tables):
    for jd_ut in EPOCHS_UT:
        for lat, lon in SITES:
            armc, eps, _, mc, asc, vertex, east = native.reduce_local_angles(
                jd_ut, jd_ut + DELTA_T_DAYS, lat, lon)
            assert 0.0 <= armc < 360.0
            assert mc == native.mc_from_armc(armc, eps)
            assert asc == native.asc_from_armc(armc, eps, lat)
            assert vertex == native.vertex_from_armc(armc, eps, lat)
            assert east == native.east_point_from_armc(armc, eps)


def test_requires_nutation_tables(native):
    code = textwrap.dedent(
        """
        import _orrim_native as n
        try:
            n.reduce_local_angles(2451545.0, 2451545.0, 10.0, 20.0)
        except RuntimeError as e:
            print(e)
        """
    )
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(native.__file__)))
    out = subprocess.run(
        [sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True
    ).stdout.strip()
    assert out == "Native IERS 2000_R06 nutation tables are not registered"
