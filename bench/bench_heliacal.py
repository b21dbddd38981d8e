"""Heliacal rising search and topocentric altitude against Skyfield: a 365-day rising
search against the independent day-by-day implementation of the same rule on Skyfield
altitudes and pyerfa, and one altitude against Skyfield's apparent altitude."""

import itertools
import pathlib
import sys

import _orrim_native as native
from run import Case
from support.bodies import De440Bodies
from support.kernels import de440_path
from visibility import sky
from visibility.heliacal_reference import Reference

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))
from nutation_tables import load_nutation_tables  # noqa: E402

MEMPHIS = (29.85, 31.25)


def cases():
    native.set_nutation_2000a_tables(*load_nutation_tables())
    bodies = De440Bodies(native, de440_path())
    sun, earth = bodies.geocentric(10), bodies.barycentric(399)
    star = native.FixedStarEvaluator(*sky.STARS["Sirius"])
    eph = sky.ephemeris()
    ts = sky.timescale(64.184)
    geo_sun = eph["sun"] - eph["earth"]
    p, v = sky.skyfield_star("Sirius")._position_au, sky.skyfield_star("Sirius")._velocity_au_per_d
    ref = Reference(lambda tt: (p + v * (tt - 2451545.0)) * 149597870.7,
                    lambda tt: geo_sun.at(ts.tt_jd(tt)).position.km,
                    lambda tt: eph["earth"].at(ts.tt_jd(tt)).velocity.km_per_s * 86400.0,
                    *MEMPHIS, 64.184)
    # Starts just after the 2024 rising: the search walks all 365 days.
    start = 2460510.5
    lat, lon = MEMPHIS
    topos = sky.site(lat, lon)
    # A new epoch on every call, so neither the evaluators' caches nor the nutation memo
    # answer from a previous call.
    epochs = itertools.count()

    def next_jd():
        return 2460400.3 + 1e-3 * next(epochs)

    return [
        Case(
            "heliacal rising search, 365 days (Sirius, Memphis)",
            lambda: native.search_heliacal_rising(star, sun, start, lat, lon, 7.5, 365, 64.184,
                                                  earth),
            lambda: ref.rising(start, 7.5, 365),
            reference_name="python+skyfield",
            repeat=1,
        ),
        Case(
            "topocentric altitude of the Sun, per call",
            lambda: native.target_topocentric_altitude(sun, next_jd(), lat, lon, earth_eval=earth),
            lambda: sky.apparent_altitude(topos, ts.ut1_jd(next_jd()), eph["sun"]),
            reference_name="skyfield",
            number=50,
        ),
        Case(
            "IAU 2000A nutation, per call (the altitude's main cost)",
            lambda: native.nutation_2000a(next_jd()),
            None,
            number=200,
        ),
    ]
