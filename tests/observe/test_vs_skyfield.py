"""Places against Skyfield on DE440 with the same Delta T: apparent right ascension and
declination of date, astrometric places and unrefracted altitude and azimuth of the ten
bodies, from the Earth's centre and from sites, at random epochs 1600-2500 and random
sites; magnitudes against Skyfield's planetary_magnitude."""

from __future__ import annotations

import numpy as np
import pytest

import orrim

BODIES = ("Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus",
          "Neptune", "Pluto")
SKYFIELD = {"Sun": "sun", "Moon": "moon", "Mercury": "mercury", "Venus": "venus",
            "Mars": "mars barycenter", "Jupiter": "jupiter barycenter",
            "Saturn": "saturn barycenter", "Uranus": "uranus barycenter",
            "Neptune": "neptune barycenter", "Pluto": "pluto barycenter"}
SITES = 20
EPOCHS_PER_SITE = 10     # 200 epochs in all
MAS = 1.0 / 3.6e6


def _unit(lon_deg, lat_deg):
    a, d = np.radians(lon_deg), np.radians(lat_deg)
    return np.stack([np.cos(d) * np.cos(a), np.cos(d) * np.sin(a), np.sin(d)], axis=-1)


def _sep_mas(lon1, lat1, lon2, lat2):
    u, v = _unit(lon1, lat1), _unit(lon2, lat2)
    return np.degrees(np.arctan2(np.linalg.norm(np.cross(u, v), axis=-1),
                                 np.sum(u * v, axis=-1))) * 3.6e6


def _cases():
    rng = np.random.default_rng(20270104)
    jd = rng.uniform(2305447.5, 2634166.5, (SITES, EPOCHS_PER_SITE))   # 1600 to 2500
    lat = np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, SITES)))
    lon = rng.uniform(-180.0, 180.0, SITES)
    height = rng.uniform(0.0, 4000.0, SITES)
    return jd, lat, lon, height


def _heliocentric(astrometric, eph):
    """The astrometric position as planetary_magnitude reads it (target, observer's
    position, observer-to-planet vector, epoch) with the observer's position taken from
    the Sun's centre at the time the light left the planet: planetary_magnitude itself
    takes it from the solar-system barycentre, up to 0.01 au from the Sun, which moves
    Mercury's magnitude by up to 0.15 and puts phase angles on the wrong side of the
    formulas' steps (Uranus at 3.1 degrees)."""
    from types import SimpleNamespace

    t = astrometric.t
    sun = eph["sun"].at(t.ts.tt_jd(t.tt - astrometric.light_time)).xyz.au
    observer = astrometric.center_barycentric.xyz.au
    return SimpleNamespace(target=astrometric.target, xyz=astrometric.xyz, t=t,
                           center_barycentric=SimpleNamespace(
                               xyz=SimpleNamespace(au=observer - sun)))


@pytest.fixture(scope="module")
def compared(sky, sf):
    """Per (topocentric, body): the largest separations (mas) of the apparent place of
    date, the astrometric place and the horizontal place, and the two sides' magnitudes."""
    from skyfield.api import wgs84
    from skyfield.magnitudelib import planetary_magnitude

    ts, eph = sf
    jd, lat, lon, height = _cases()
    worst: dict[tuple[bool, str], list[float]] = {}
    mags: dict[str, list[np.ndarray]] = {b: [] for b in BODIES if b not in ("Sun", "Moon", "Pluto")}
    for k in range(SITES):
        t = orrim.Time.tt(jd[k])
        st = ts.tt_jd(jd[k])
        st.delta_t = np.asarray(t.delta_t)          # the same UT1
        for topo in (False, True):
            site = orrim.Site(lat[k], lon[k], height[k]) if topo else None
            observer = (eph["earth"] + wgs84.latlon(lat[k], lon[k], elevation_m=height[k])
                        if topo else eph["earth"])
            ours = sky.places(list(BODIES), t, site)
            at = observer.at(st)
            for body in BODIES:
                p = ours[body]
                astrometric = at.observe(eph[SKYFIELD[body]])
                apparent = astrometric.apparent()
                ra, dec, _ = apparent.radec(epoch="date")
                ara, adec, _ = astrometric.radec()
                row = [_sep_mas(p.ra_hours * 15.0, p.dec, ra._degrees, dec.degrees).max(),
                       _sep_mas(p.astrometric_ra_hours * 15.0, p.astrometric_dec,
                                ara._degrees, adec.degrees).max(), 0.0]
                if topo:
                    alt, az, _ = apparent.altaz()
                    row[2] = _sep_mas(p.az, p.alt, az.degrees, alt.degrees).max()
                else:
                    assert np.isnan(p.alt).all() and np.isnan(p.az).all()
                    if body not in ("Sun", "Moon", "Pluto"):
                        mags[body].append(np.stack([
                            p.magnitude, planetary_magnitude(_heliocentric(astrometric, eph))]))
                w = worst.setdefault((topo, body), [0.0, 0.0, 0.0])
                worst[(topo, body)] = [max(a, b) for a, b in zip(w, row)]
    return worst, mags


@pytest.mark.parametrize("topocentric", [False, True])
@pytest.mark.parametrize("body", BODIES)
def test_places_agree_within_one_mas(compared, topocentric, body):
    worst, _ = compared
    apparent, astrometric, horizontal = worst[(topocentric, body)]
    assert apparent < 1.0
    assert astrometric < 1.0
    assert horizontal < 1.0


def test_magnitudes_agree(compared):
    """planetary_magnitude on the heliocentric geometry (see _heliocentric). Saturn's ring
    term has no value beyond a phase angle of 6.5 degrees or a ring opening of 27
    degrees, Neptune's formula none before 2000 beyond 1.9 degrees (NaN on both sides)."""
    _, mags = compared
    for body, rows in mags.items():
        ours, theirs = np.concatenate(rows, axis=1)
        assert np.array_equal(np.isnan(ours), np.isnan(theirs)), body
        ok = ~np.isnan(ours)
        assert np.abs(ours[ok] - theirs[ok]).max() < 0.01, body


def test_scalar_place_equals_the_array_row(sky):
    jd = np.array([2460000.5, 2470000.25])
    site = orrim.Site(-33.9, 18.4, 10.0)
    many = sky.places("Mars", orrim.Time.tt(jd), site)
    one = sky.place("Mars", orrim.Time.tt(float(jd[1])), site)
    for name in ("ra_hours", "dec", "lon", "lat", "distance_au", "astrometric_ra_hours",
                 "astrometric_dec", "alt", "az", "hour_angle_hours", "elongation",
                 "phase_angle", "magnitude", "diameter_arcsec"):
        assert getattr(one, name) == getattr(many, name)[1], name
    assert one.constellation == many.constellation[1]


def test_hour_angle_and_elongation_against_skyfield(sky, sf):
    from skyfield.api import wgs84

    ts, eph = sf
    t = orrim.Time.utc(2026, 3, 1, 21, 0, 0)
    st = ts.tt_jd(t.jd_tt)
    st.delta_t = t.delta_t
    site = orrim.Site(51.4779, -0.0015, 45.0)
    p = sky.place("Mars", t, site)
    topos = wgs84.latlon(51.4779, -0.0015, elevation_m=45.0)
    at = (eph["earth"] + topos).at(st)
    mars = at.observe(eph["mars barycenter"]).apparent()
    sun = at.observe(eph["sun"]).apparent()
    ha, _, _ = mars.hadec()
    assert abs(p.hour_angle_hours - ha.hours) * 15.0 * 3.6e6 < 1.0
    assert abs(p.elongation - mars.separation_from(sun).degrees) * 3.6e6 < 1.0


def test_stars_and_naif_ids(sky, sf):
    """A catalogue star by name and a kernel body by NAIF id (Mercury's barycentre)."""
    from skyfield.api import Star

    from orrim import stars

    ts, eph = sf
    t = orrim.Time.utc(2030, 6, 1)
    st = ts.tt_jd(t.jd_tt)
    st.delta_t = t.delta_t
    s = stars.default_catalogue().get("Sirius")
    sirius = Star(ra_hours=s.ra_deg / 15.0, dec_degrees=s.dec_deg,
                  ra_mas_per_year=s.pm_ra_cosdec_mas_yr, dec_mas_per_year=s.pm_dec_mas_yr,
                  parallax_mas=s.parallax_mas, radial_km_per_s=s.rv_km_s, epoch=ts.J(1991.25))
    ra, dec, _ = eph["earth"].at(st).observe(sirius).apparent().radec(epoch="date")
    p = sky.place("Sirius", t)
    # Skyfield moves the star from J1991.25 itself; the catalogue is carried to J2000
    # with the Doppler factor first: some mas over the decades.
    assert _sep_mas(p.ra_hours * 15.0, p.dec, ra._degrees, dec.degrees) < 50.0
    assert p.constellation == "CMa" and p.magnitude == s.magnitude
    q = sky.place(1, t)
    ra, dec, _ = eph["earth"].at(st).observe(eph["mercury barycenter"]).apparent().radec(
        epoch="date")
    assert _sep_mas(q.ra_hours * 15.0, q.dec, ra._degrees, dec.degrees) < 1.0


@pytest.mark.parametrize("body, target", [("Mars", "mars barycenter"), ("Earth", "earth"),
                                          ("Moon", "moon"), (5, "jupiter barycenter")])
def test_heliocentric_places(sky, sf, body, target):
    from skyfield.framelib import ecliptic_frame, ecliptic_J2000_frame

    ts, eph = sf
    t = orrim.Time.tt(2470000.3)
    h = sky.heliocentric(body, t)
    p = (eph[target] - eph["sun"]).at(ts.tt_jd(2470000.3))
    lat0, lon0, dist = p.frame_latlon(ecliptic_J2000_frame)
    lat, lon, _ = p.frame_latlon(ecliptic_frame)
    for ours, theirs in ((h.lon_j2000, lon0), (h.lat_j2000, lat0), (h.lon, lon),
                         (h.lat, lat)):
        assert abs(ours - theirs.degrees) * 3.6e6 < 1.0
    assert abs(h.radius_au - dist.au) < 1e-12
