"""An independent day-by-day implementation of the heliacal rising and setting rule:
Sun and star altitudes from Skyfield's site vector and horizon rotation, nutation,
precession and the true obliquity from pyerfa, annual aberration by erfa.ab, the
Sun-altitude root by SciPy's brentq. Positions come from functions of the TT Julian date
that return GCRS vectors in km (the Sun) or barycentric velocity in km/day (the Earth)."""

from __future__ import annotations

import math

import erfa
import numpy as np
from scipy.optimize import brentq

from visibility import sky

AU_KM = 149597870.7
C_KM_PER_DAY = 25902068371.2
SEEN_ALTITUDE = -0.5667


class Reference:
    def __init__(self, star_km, sun_km, earth_vel_km_per_day, lat, lon, delta_t):
        self.star_km = star_km  # tt -> star vector (km)
        self.sun_km = sun_km  # tt -> geocentric Sun (km)
        self.earth_vel = earth_vel_km_per_day  # tt -> Earth barycentric velocity, or None
        self.lat, self.lon, self.dt = lat, lon, delta_t
        self.topos = sky.site(lat, lon)
        self.ts = sky.timescale(delta_t)

    def _tt(self, jd_ut):
        return jd_ut + self.dt / 86400.0

    def _aberrated_sun(self, tt):
        s = np.asarray(self.sun_km(tt), dtype=float)
        if self.earth_vel is None:
            return s
        d = np.linalg.norm(s)
        v = np.asarray(self.earth_vel(tt)) / C_KM_PER_DAY
        bm1 = math.sqrt(1.0 - v @ v)
        return erfa.ab(s / d, v, d / AU_KM, bm1) * d

    def sun_altitude(self, jd_ut):
        t = self.ts.ut1_jd(jd_ut)
        return float(sky.altitude_of_vector(self.topos, t, self._aberrated_sun(self._tt(jd_ut))))

    def star_altitude(self, jd_ut):
        t = self.ts.ut1_jd(jd_ut)
        return float(sky.altitude_of_vector(self.topos, t, self.star_km(self._tt(jd_ut))))

    def elongation(self, jd_ut):
        tt = self._tt(jd_ut)
        npb = erfa.pnm06a(tt, 0.0)
        _, deps = erfa.nut06a(tt, 0.0)
        eps = erfa.obl06(tt, 0.0) + deps

        def lon(v):
            w = npb @ np.asarray(v, dtype=float)
            return math.degrees(math.atan2(math.cos(eps) * w[1] + math.sin(eps) * w[2], w[0]))

        d = (lon(self.star_km(tt)) - lon(self._aberrated_sun(tt))) % 360.0
        return d - 360.0 if d > 180.0 else d

    def morning(self, midnight, av):
        """(instant, star altitude) when the Sun reaches -av in the morning, else None."""
        f = lambda jd: self.sun_altitude(jd) + av  # noqa: E731
        fa, fb = f(midnight), f(midnight + 0.5)
        if not (fa <= 0.0 <= fb):
            return None
        t = brentq(f, midnight, midnight + 0.5, xtol=1e-10, rtol=1e-15)
        return t, self.star_altitude(t)

    def first_midnight(self, jd_start):
        return math.floor(jd_start + 0.5 + self.lon / 360.0) - 0.5 - self.lon / 360.0

    def rising(self, jd_start, av, days):
        m0 = self.first_midnight(jd_start)

        def visible(i):
            m = m0 + i
            w = self.elongation(m + 0.5)
            if w >= 0.0:
                return None
            got = self.morning(m, av)
            if got is None or got[1] <= SEEN_ALTITUDE:
                return None
            return got[0], w, got[1]

        previous = visible(-1) is not None
        for i in range(days):
            got = visible(i)
            if got is None:
                previous = False
            elif previous or got[0] < jd_start:
                previous = True
            else:
                return i, got
        return None

    def setting(self, jd_start, av, days, threshold=12.0, factor=0.5):
        m0 = self.first_midnight(jd_start)
        candidate = None
        for i in range(days):
            m = m0 + i
            w = self.elongation(m + 0.5)
            if w < 0.0 and abs(w) >= threshold:
                got = self.morning(m, av)
                if got is not None and got[1] > SEEN_ALTITUDE and got[0] >= jd_start:
                    candidate = (i, (got[0], w, got[1]))
            elif candidate is not None and abs(w) < threshold * factor:
                return candidate
        return candidate
