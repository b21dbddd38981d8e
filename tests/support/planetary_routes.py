"""Route specs of the ten bodies in DE440 for the planetary evaluator, and the host's
frame of date built by pyerfa (IAU 2006/2000A bias-precession-nutation matrix and the
true obliquity)."""

import math

import erfa

BODIES = ["Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus",
          "Neptune", "Pluto"]

# (target, centre) of the 14 public specs in their role order.
PUBLIC_PAIRS = [(10, 0), (3, 0), (399, 3), (301, 3), (1, 0), (199, 1), (2, 0), (299, 2),
                (4, 0), (5, 0), (6, 0), (7, 0), (8, 0), (9, 0)]

ROUTE_PAIRS = {
    "Sun": [(10, 0)],
    "Moon": [(3, 0), (301, 3)],
    "Mercury": [(1, 0), (199, 1)],
    "Venus": [(2, 0), (299, 2)],
    "Mars": [(4, 0)],
    "Jupiter": [(5, 0)],
    "Saturn": [(6, 0)],
    "Uranus": [(7, 0)],
    "Neptune": [(8, 0)],
    "Pluto": [(9, 0)],
}


def spec_table(handle):
    """(target, centre) -> (start_i, end_i, data_type) from the handle's catalogue."""
    out = {}
    for s in handle.catalog()["summaries"]:
        d = s["descriptor"]
        out[(d[2], d[3])] = (d[6], d[7], d[5])
    return out


def routes(handle):
    """(public_specs, body_specs) of the ten bodies."""
    table = spec_table(handle)
    public = [table[p] for p in PUBLIC_PAIRS]
    body = {name: [table[p] for p in pairs] for name, pairs in ROUTE_PAIRS.items()}
    return public, body


def frame_of_date(jd_tdb):
    """(true obliquity in degrees, rotation matrix ICRS -> true equator of date as lists)
    with TT taken equal to TDB (they differ by under 2 ms)."""
    rbpn = erfa.pnm06a(jd_tdb, 0.0)
    _, deps = erfa.nut06a(jd_tdb, 0.0)
    eps = math.degrees(erfa.obl06(jd_tdb, 0.0) + deps)
    return eps, rbpn.tolist()
