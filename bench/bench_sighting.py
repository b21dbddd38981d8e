"""The first crescent and the heliacal phenomena by the photometric model: a crescent
map of one evening at 1 degree (43,681 sites, the goal under 1 s) on its own, and ten
years of heliacal risings and settings of five bright stars at a site against
pyswisseph's heliacal_ut on its own files (the same work: the first morning and the
last evening of each star in each year)."""

import pathlib
import sys

import orrim
from run import Case


def cases():
    import swisseph as swe

    swe.set_ephe_path(str(pathlib.Path(sys.prefix) / "share" / "swisseph"))
    sky = orrim.Sky()
    evening = orrim.Time.utc(2026, 2, 18)
    stars = ("Sirius", "Aldebaran", "Regulus", "Spica", "Arcturus")
    lat, lon = 30.0, 31.2
    years = range(2026, 2036)
    kinds = ((1, "morning first"), (2, "evening last"))

    def ours():
        return [sky.heliacal(s, y, lat, lon, event=e) for y in years for s in stars
                for _, e in kinds]

    def theirs():
        out = []
        for y in years:
            jd0 = swe.julday(y, 1, 1, 0.0)
            for s in stars:
                for k, _ in kinds:
                    out.append(swe.heliacal_ut(jd0, (lon, lat, 0.0), (1013.25, 15.0, 40.0, 0.0),
                                               (36.0, 1.0, 0, 0, 0, 0), s, k, 0))
        return out

    return [
        Case("crescent map of one evening at 1 degree (43,681 sites)",
             lambda: sky.crescent_map(evening, step_deg=1.0), None, repeat=3),
        Case("heliacal risings and settings, 5 stars x 10 years at a site", ours, theirs,
             reference_name="pyswisseph heliacal_ut", repeat=2),
    ]
