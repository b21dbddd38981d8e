"""Per-call cost of the calendar, sidereal-time and obliquity functions against ERFA's
scalar calls on the same date."""

import math

import erfa

import _orrim_native as native
from run import Case

JD = 2460676.123456789
DPSI, DEPS = erfa.nut06a(JD, 0.0)
EPS = erfa.obl06(JD, 0.0) + DEPS
DPSI_DEG, EPS_DEG = math.degrees(DPSI), math.degrees(EPS)


def cases():
    n = 20000
    return [
        Case("julian_day", lambda: native.julian_day(2024, 12, 31, 14.5),
             lambda: erfa.cal2jd(2024, 12, 31), "erfa.cal2jd", number=n),
        Case("calendar_from_jd", lambda: native.calendar_from_jd(JD),
             lambda: erfa.jd2cal(JD, 0.0), "erfa.jd2cal", number=n),
        Case("earth_rotation_angle", lambda: native.earth_rotation_angle(JD),
             lambda: erfa.era00(JD, 0.0), "erfa.era00", number=n),
        Case("greenwich_mean_sidereal_time", lambda: native.greenwich_mean_sidereal_time(JD),
             lambda: erfa.gmst06(JD, 0.0, JD, 0.0), "erfa.gmst06", number=n),
        Case("apparent_sidereal_time", lambda: native.apparent_sidereal_time(JD, DPSI_DEG, EPS_DEG),
             lambda: erfa.gmst06(JD, 0.0, JD, 0.0) + erfa.ee00(JD, 0.0, EPS, DPSI),
             "erfa.gmst06+ee00", number=n),
        Case("mean_obliquity_p03", lambda: native.mean_obliquity_p03(JD),
             lambda: erfa.obl06(JD, 0.0), "erfa.obl06", number=n),
    ]
