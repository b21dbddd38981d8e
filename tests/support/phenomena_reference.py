"""An independent search of the phenomena of the Sun, the Moon and the planets with
Skyfield's places on DE440 and SciPy's elementwise root and minimum finders (Chandrupatla's
methods): every quantity sampled on one grid with Skyfield's vectorised positions,
brackets taken from the samples with NumPy, and all the brackets of a quantity refined at
once. The definitions are those of orrim.phenomena: apparent geocentric places of date
(ecliptic longitudes for oppositions, conjunctions, equinoxes and solstices; the angle
from the Sun for greatest elongations; the Moon's declination), geometric distances."""

from __future__ import annotations

import numpy as np
from scipy.optimize import elementwise

BODIES = ("Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus",
          "Neptune", "Pluto")
SKYFIELD = ("sun", "moon", "mercury", "venus", "mars barycenter", "jupiter barycenter",
            "saturn barycenter", "uranus barycenter", "neptune barycenter", "pluto barycenter")
J2000 = 2451545.0


def _wrap(d):
    return (np.asarray(d) + 180.0) % 360.0 - 180.0


class Reference:
    def __init__(self, ts, eph):
        self.ts, self.eph = ts, eph
        self.earth = eph["earth"]
        self.bodies = [eph[n] for n in SKYFIELD] + [eph["earth"]]

    def _t(self, x):
        return self.ts.tdb_jd(J2000 + np.asarray(x, dtype=float))

    def apparent(self, k, x):
        """(longitude, declination, apparent position, distance km) of body k at x (days
        from J2000, TDB) or at a Skyfield Time (one Time shares its nutation)."""
        from skyfield.framelib import ecliptic_frame

        t = x if hasattr(x, "tdb") else self._t(x)
        a = self.earth.at(t).observe(self.bodies[k]).apparent()
        lat, lon, dist = a.frame_latlon(ecliptic_frame)
        _, dec, _ = a.radec(epoch="date")
        return lon.degrees, dec.degrees, a, dist.km

    def lon(self, k, x):
        return self.apparent(k, x)[0]

    def elongation(self, k, x):
        t = x if hasattr(x, "tdb") else self._t(x)
        e = self.earth.at(t)
        return e.observe(self.bodies[k]).apparent().separation_from(
            e.observe(self.bodies[0]).apparent()).degrees

    def rate(self, k, x):
        t = x if hasattr(x, "tdb") else self._t(x)
        centre = self.earth if k == 1 else self.bodies[0]
        p = (self.bodies[k] - centre).at(t)
        r, v = p.position.km, p.velocity.km_per_s
        return np.sum(r * v, axis=0) / np.linalg.norm(r, axis=0)

    def distance(self, k, x):
        centre = self.earth if k == 1 else self.bodies[0]
        return (self.bodies[k] - centre).at(self._t(x)).distance().km

    def search(self, jd0, jd1, moon=True, step=0.25, pairs=True):
        """Events as (jd_tdb, kind, body, other) tuples, kinds named as orrim.phenomena's;
        without the Moon's with moon=False, without conjunctions of planets with each other
        with pairs=False (a grid of ``step`` days)."""
        x = np.arange(jd0 - J2000, jd1 - J2000, step)
        x = np.append(x, jd1 - J2000)
        lons = {}
        planets = range(2, 10)
        grid = self._t(x)

        def lon2(a, b, v):
            t = self._t(v)
            return self.lon(a, t) - (self.lon(b, t) if b >= 0 else 0.0)

        for k in range(10):
            if k == 1 and not moon:
                continue
            lon, dec, _, _ = self.apparent(k, grid)
            lons[k] = lon
            if k == 1:
                moon_dec = dec
        events = []

        def roots(f, g):
            i = np.flatnonzero(((g[:-1] < 0) & (g[1:] >= 0)) | ((g[:-1] > 0) & (g[1:] <= 0)))
            i = i[np.abs(g[i + 1] - g[i]) < 90.0]
            if i.size == 0:
                return np.array([]), i
            r = elementwise.find_root(f, (x[i], x[i + 1]),
                                      tolerances=dict(xatol=1e-9, xrtol=0.0, fatol=0.0))
            return r.x, i

        for s in range(4):
            got, _ = roots(lambda v, s=s: _wrap(lon2(0, -1, v) - 90.0 * s),
                           _wrap(lons[0] - 90.0 * s))
            kind = ("March equinox", "June solstice", "September equinox",
                    "December solstice")[s]
            events += [(J2000 + v, kind, "Sun", None) for v in got]
        for p in planets:
            offsets = (0.0, 180.0) if p >= 4 else (0.0,)
            for off in offsets:
                got, _ = roots(lambda v, p=p, off=off: _wrap(lon2(p, 0, v) - off),
                               _wrap(lons[p] - lons[0] - off))
                if got.size == 0:
                    continue
                if p < 4:
                    t = self._t(got)
                    nearer = self.apparent(p, t)[3] < self.apparent(0, t)[3]
                for j, v in enumerate(got):
                    if off:
                        kind = "opposition"
                    elif p >= 4:
                        kind = "conjunction"
                    else:
                        kind = "inferior conjunction" if nearer[j] else "superior conjunction"
                    events.append((J2000 + v, kind, BODIES[p], "Sun"))
            others = ([1] if moon else []) + [q for q in planets if q > p and pairs]
            for q in others:
                a, b = (1, p) if q == 1 else (p, q)
                got, _ = roots(lambda v, a=a, b=b: _wrap(lon2(a, b, v)),
                               _wrap(lons[a] - lons[b]))
                events += [(J2000 + v, "conjunction", BODIES[a], BODIES[b]) for v in got]
        for k in list(planets) + [10] + ([1] if moon else []):
            g = self.rate(k, grid)
            got, i = roots(lambda v, k=k: self.rate(k, v), g)
            for v, j in zip(got, i):
                rising = g[j] < 0
                if k == 1:
                    kind = "perigee" if rising else "apogee"
                else:
                    kind = "perihelion" if rising else "aphelion"
                events.append((J2000 + v, kind, (BODIES + ("Earth",))[k], None))

        def maxima(f, values):
            i = np.flatnonzero((values[1:-1] > values[:-2]) & (values[1:-1] >= values[2:])) + 1
            if i.size == 0:
                return np.array([])
            r = elementwise.find_minimum(lambda v: -f(v), (x[i - 1], x[i], x[i + 1]),
                                         tolerances=dict(xatol=1e-9, xrtol=0.0, fatol=0.0))
            return r.x

        for k in (2, 3):
            got = maxima(lambda v, k=k: self.elongation(k, v), self.elongation(k, grid))
            east = _wrap(lon2(k, 0, got)) > 0
            for v, e in zip(got, east):
                kind = "greatest elongation east" if e else "greatest elongation west"
                events.append((J2000 + v, kind, BODIES[k], None))
        if moon:
            for sign, kind in ((1.0, "greatest north declination"),
                               (-1.0, "greatest south declination")):
                for v in maxima(lambda v, sign=sign: sign * self.apparent(1, v)[1],
                                sign * moon_dec):
                    events.append((J2000 + v, kind, "Moon", None))
        events.sort()
        return events
