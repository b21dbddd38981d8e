"""Speculum point records for primary-direction tests and benchmarks."""

import math
import random
import types

GEO_LAT = 48.0


def speculum(name, ra, dec, armc, geo_lat=GEO_LAT, as_native=None):
    """Point record from right ascension and declination at a given ARMC: hour angle,
    semi-arcs, hemisphere flags and the continued Placidian fraction (degrees)."""
    ha = (armc - ra + 180.0) % 360.0 - 180.0
    x = -math.tan(math.radians(geo_lat)) * math.tan(math.radians(dec))
    dsa = math.degrees(math.acos(max(-1.0, min(1.0, x))))
    nsa = 180.0 - dsa
    upper = abs(ha) < dsa
    if upper:
        f = ha / dsa
    elif ha > 0:
        f = 1.0 + (ha - dsa) / nsa
    else:
        f = -1.0 - (-ha - dsa) / nsa
    fields = dict(name=name, ra=ra, dec=dec, ha=ha, dsa=dsa, nsa=nsa, upper=upper, f=f,
                  is_eastern=ha < 0)
    if as_native is not None:
        return as_native(**fields)
    return types.SimpleNamespace(**fields)


def random_points(n, seed=7, armc=123.0, as_native=None):
    rng = random.Random(seed)
    return [
        speculum(f"p{i}", rng.uniform(0, 360), rng.uniform(-28, 28), armc, as_native=as_native)
        for i in range(n)
    ]
