"""Primary directions of one chart: 14 promissors with their zodiacal aspects (the
conjunction, the opposition and both sides of the sextile, square and trine: 112 points)
to 16 significators, by the Placidian mundane and the Regiomontanus methods, direct and
converse, to age 100 with the Naibod key, through sky.primary_directions; against a
Python loop over the module's single-pair functions on the same speculum records (given
to it ready), with the same ages, span and sorting. And the arcs alone: the native
table of all pairs against the loop over the pair functions."""

from __future__ import annotations

import _orrim_native as native
from run import Case

import orrim
from orrim import directions as D

PROMISSORS = ["Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus",
              "Neptune", "Pluto", "True Node", "Mean Node", "Fortune", "Spirit"]
SIGNIFICATORS = ["Asc", "MC", "Dsc", "IC", "Sun", "Moon", "Mercury", "Venus", "Mars",
                 "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto", "True Node", "Fortune"]


def cases():
    sky = orrim.Sky()
    chart = sky.chart(orrim.Time.civil(1965, 3, 10, 14, 30, tz="Europe/Rome"), 41.9, 12.5)

    def ours():
        for method in ("placidus", "regiomontanus"):
            sky.primary_directions(chart, method, "naibod", promissors=PROMISSORS,
                                   significators=SIGNIFICATORS, ages=(0.0, 100.0))

    # The same points as speculum records, made once outside the timing.
    names = []
    for p in PROMISSORS:
        for a, angle in D.ASPECTS.items():
            for side in ((1,) if angle in (0.0, 180.0) else (1, -1)):
                names.append((p, angle * side))
    lons = [(D._named_longitude(chart, p)[0] + off) % 360.0 for p, off in names]
    import numpy as np

    proms = [r.native() for r in D._speculum_rows(chart, [f"p{i}" for i in range(len(lons))],
                                                   np.array(lons), np.zeros(len(lons)))]
    sig_coords = [D._named_longitude(chart, s) for s in SIGNIFICATORS]
    sigs = [r.native() for r in D._speculum_rows(chart, SIGNIFICATORS,
                                                  np.array([c[0] for c in sig_coords]),
                                                  np.array([c[1] for c in sig_coords]))]
    lat = chart.lat

    def loop_arcs():
        out = []
        for s in sigs:
            for q in proms:
                out.append(native.compute_placidian_pair_arcs(s, q, "T"))
                out.append(native.compute_under_pole_pair_arcs(s, q, lat, "R"))
        return out

    birth = chart.time.jd_tt
    prom_of = [p for p, _ in names]

    def loop():
        result = {}
        for method in ("P", "R"):
            found = []
            for sname, s in zip(SIGNIFICATORS, sigs):
                for pname, q in zip(prom_of, proms):
                    if pname == sname:
                        continue
                    arcs = (native.compute_placidian_pair_arcs(s, q, "T") if method == "P"
                            else native.compute_under_pole_pair_arcs(s, q, lat, "R"))
                    for converse, arc in enumerate(arcs):
                        age = arc / D.NAIBOD_KEY
                        if age <= 100.0:
                            found.append((age, pname, sname, bool(converse), arc,
                                          birth + age * D.TROPICAL_YEAR_DAYS))
            found.sort(key=lambda d: d[0])
            result[method] = found
        return result

    table = D._speculum_columns(chart, np.array(
        [c[0] for c in sig_coords] + lons), np.array([c[1] for c in sig_coords] +
                                                     [0.0] * len(lons)))
    sig_idx = np.arange(len(SIGNIFICATORS))
    prom_idx = np.arange(len(SIGNIFICATORS), table.shape[0])

    def table_arcs():
        native._primary_direction_table(table, sig_idx, prom_idx, "P", lat)
        native._primary_direction_table(table, sig_idx, prom_idx, "R", lat)

    return [Case("primary directions of a chart (14 promissors with aspects x 16 "
                 "significators, 2 methods, to age 100)", ours, loop,
                 "Python loop over the module's pair functions", repeat=7, number=5),
            Case("primary direction arcs of 16 x 112 pairs, 2 methods (native table)",
                 table_arcs, loop_arcs, "Python loop over the module's pair functions",
                 repeat=7, number=5)]
