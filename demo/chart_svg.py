"""A chart wheel as SVG, with the standard library only.

The wheel is drawn as astrologers draw it: the Ascendant on the left (nine o'clock),
ecliptic longitude increasing anticlockwise, the Midheaven towards the top. From the
outside in: the zodiac ring with its twelve signs, the planets (a dot at the exact
longitude on the inner edge of the ring, a radial text label spread apart from its
neighbours and joined to the dot by a short leader), and the twelve house cusps (the four angles
drawn heavier and named). Labels are plain text, so no font with astrological glyphs is
needed to view the picture.

Every drawn element carries a class and an id (planet-<name>, cusp-<n>) so that
programs (and the tests) can find it; the geometry itself is the data.
"""

from __future__ import annotations

import math
from typing import Iterable, Sequence
from xml.sax.saxutils import escape

SIGNS = ["Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo",
         "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces"]
# Element colours of the signs (fire, earth, air, water), as used on printed wheels.
SIGN_FILL = ["#fbe3dc", "#e6efd9", "#fff6d6", "#dde9f6"]
SHORT = {"Sun": "Sun", "Moon": "Moon", "Mercury": "Mer", "Venus": "Ven", "Mars": "Mar",
         "Jupiter": "Jup", "Saturn": "Sat", "Uranus": "Ura", "Neptune": "Nep", "Pluto": "Plu"}
ANGLE_NAMES = {1: "Asc", 4: "IC", 7: "Dsc", 10: "MC"}


class Wheel:
    """Geometry of the wheel: centre, radii and the map from longitude to the page."""

    def __init__(self, size: float, asc: float):
        self.size = size
        self.c = size / 2.0
        s = size / 600.0
        self.r_outer = 290 * s      # outer edge of the zodiac ring
        self.r_zodiac = 245 * s     # inner edge of the zodiac ring
        self.r_marker = 239 * s     # planet dots
        self.r_label = 230 * s      # outer end of the planet labels
        self.r_house = 150 * s      # inner circle where the cusps end
        self.r_number = 135 * s     # house numbers
        self.asc = asc

    def angle(self, lon: float) -> float:
        """Page angle (radians, anticlockwise from the +x axis with y upwards) of an
        ecliptic longitude: the Ascendant sits at 180 degrees."""
        return math.radians(180.0 + lon - self.asc)

    def point(self, lon: float, r: float) -> tuple[float, float]:
        a = self.angle(lon)
        return self.c + r * math.cos(a), self.c - r * math.sin(a)

    def longitude(self, x: float, y: float) -> float:
        """Inverse of point(): the longitude drawn at page position (x, y)."""
        a = math.degrees(math.atan2(self.c - y, x - self.c))
        return (a - 180.0 + self.asc) % 360.0


def spread(lons: Sequence[float], min_sep: float) -> list[float]:
    """Label longitudes for points at lons such that neighbours are at least min_sep
    degrees apart: clusters of close points are spread symmetrically about their mean,
    merging with neighbouring clusters until none overlap. Returned in input order;
    with fewer than 360/min_sep points every label stays within the cluster's span
    plus half the spacing per member."""
    n = len(lons)
    if n == 0:
        return []
    if n * min_sep >= 360.0:
        min_sep = 360.0 / n
    order = sorted(range(n), key=lambda i: lons[i] % 360.0)
    vals = [lons[i] % 360.0 for i in order]
    # Cut the circle at its widest gap so that clusters never straddle the cut.
    gaps = [(vals[(k + 1) % n] - vals[k]) % 360.0 for k in range(n)]
    if n == 1:
        gaps = [360.0]
    start = (max(range(n), key=gaps.__getitem__) + 1) % n
    order = order[start:] + order[:start]
    line = []
    for k in range(n):
        v = lons[order[k]] % 360.0
        while line and v < line[-1]:
            v += 360.0
        line.append(v)
    groups = [[v] for v in line]

    def placed(g):
        mid = sum(g) / len(g)
        return [mid + (i - (len(g) - 1) / 2.0) * min_sep for i in range(len(g))]

    merged = True
    while merged:
        merged = False
        for k in range(len(groups) - 1):
            if placed(groups[k])[-1] + min_sep > placed(groups[k + 1])[0] + 1e-9:
                groups[k:k + 2] = [groups[k] + groups[k + 1]]
                merged = True
                break
    out = [0.0] * n
    flat = [p for g in groups for p in placed(g)]
    for k, i in enumerate(order):
        out[i] = flat[k] % 360.0
    return out


def _fmt(v: float) -> str:
    return f"{v:.3f}"


def chart_svg(planets: Iterable[tuple[str, float, bool]], cusps: Sequence[float],
              asc: float, mc: float, title: str = "", size: float = 600.0,
              min_label_sep: float = 5.0) -> str:
    """SVG text of a chart wheel.

    planets: (name, ecliptic longitude in degrees, retrograde) for each body;
    cusps: the twelve house cusps in degrees (cusp 1 first); asc, mc: the Ascendant and
    Midheaven longitudes (the wheel is turned so that asc is on the left); title: a line
    of text shown in the centre (for example the instant and the site)."""
    if len(cusps) != 12:
        raise ValueError("a chart wheel needs exactly 12 house cusps")
    w = Wheel(size, asc)
    planets = list(planets)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{_fmt(size)}" height="{_fmt(size)}" '
           f'viewBox="0 0 {_fmt(size)} {_fmt(size)}" font-family="sans-serif" '
           f'data-ascendant="{asc!r}" data-midheaven="{mc!r}">',
           f"<title>{escape(title or 'Chart wheel')}</title>",
           f'<rect width="{_fmt(size)}" height="{_fmt(size)}" fill="white"/>']

    # Zodiac ring: one annular sector per sign, its name along the middle of the ring.
    out.append('<g id="zodiac">')
    fs = size / 600.0
    for k, sign in enumerate(SIGNS):
        a0, a1 = 30.0 * k, 30.0 * (k + 1)
        p0o, p1o = w.point(a0, w.r_outer), w.point(a1, w.r_outer)
        p1i, p0i = w.point(a1, w.r_zodiac), w.point(a0, w.r_zodiac)
        # Longitude grows anticlockwise on the page, which is sweep-flag 0 in SVG
        # (whose y axis points down).
        d = (f"M {_fmt(p0o[0])} {_fmt(p0o[1])} A {_fmt(w.r_outer)} {_fmt(w.r_outer)} 0 0 0 "
             f"{_fmt(p1o[0])} {_fmt(p1o[1])} L {_fmt(p1i[0])} {_fmt(p1i[1])} "
             f"A {_fmt(w.r_zodiac)} {_fmt(w.r_zodiac)} 0 0 1 {_fmt(p0i[0])} {_fmt(p0i[1])} Z")
        out.append(f'<path class="sign" id="sign-{sign}" data-start="{a0:g}" d="{d}" '
                   f'fill="{SIGN_FILL[k % 4]}" stroke="#555" stroke-width="{_fmt(fs)}"/>')
        tx, ty = w.point(a0 + 15.0, (w.r_outer + w.r_zodiac) / 2.0)
        # Written along the ring, turned over on the lower half so it is never upside down.
        rot = -(math.degrees(w.angle(a0 + 15.0)) - 90.0)
        if math.sin(w.angle(a0 + 15.0)) < 0.0:
            rot += 180.0
        out.append(f'<text class="sign-label" x="{_fmt(tx)}" y="{_fmt(ty)}" '
                   f'transform="rotate({_fmt(rot)} {_fmt(tx)} {_fmt(ty)})" text-anchor="middle" '
                   f'dominant-baseline="central" font-size="{_fmt(14 * fs)}" fill="#333">{sign}</text>')
        for deg in range(5, 30, 5):  # five-degree ticks on the inner edge of the ring
            t0, t1 = w.point(a0 + deg, w.r_zodiac), w.point(a0 + deg, w.r_zodiac + (6 if deg % 10 else 9) * fs)
            out.append(f'<line class="tick" x1="{_fmt(t0[0])}" y1="{_fmt(t0[1])}" x2="{_fmt(t1[0])}" '
                       f'y2="{_fmt(t1[1])}" stroke="#777" stroke-width="{_fmt(0.8 * fs)}"/>')
    out.append("</g>")
    out.append(f'<circle cx="{_fmt(w.c)}" cy="{_fmt(w.c)}" r="{_fmt(w.r_house)}" fill="#fafafa" '
               f'stroke="#555" stroke-width="{_fmt(fs)}"/>')

    # House cusps from the inner circle to the zodiac ring; the four angles reach across
    # the ring and are named.
    out.append('<g id="cusps">')
    for n, lon in enumerate(cusps, start=1):
        angle = n in ANGLE_NAMES
        r_out = w.r_outer + 6 * fs if angle else w.r_zodiac
        x1, y1 = w.point(lon, w.r_house)
        x2, y2 = w.point(lon, r_out)
        out.append(f'<line class="cusp{" angle" if angle else ""}" id="cusp-{n}" data-lon="{lon!r}" '
                   f'x1="{x1!r}" y1="{y1!r}" x2="{x2!r}" y2="{y2!r}" '
                   f'stroke="{"#000" if angle else "#888"}" stroke-width="{_fmt((2.2 if angle else 1.0) * fs)}"/>')
        nxt = cusps[n % 12]
        mid = lon + ((nxt - lon) % 360.0) / 2.0
        nx, ny = w.point(mid, w.r_number)
        out.append(f'<text class="house-number" x="{_fmt(nx)}" y="{_fmt(ny)}" text-anchor="middle" '
                   f'dominant-baseline="central" font-size="{_fmt(11 * fs)}" fill="#888">{n}</text>')
        if angle:
            lx, ly = w.point(lon + 4.0, w.r_house + 12 * fs)
            out.append(f'<text class="angle-label" x="{_fmt(lx)}" y="{_fmt(ly)}" text-anchor="middle" '
                       f'dominant-baseline="central" font-size="{_fmt(11 * fs)}" font-weight="bold">'
                       f"{ANGLE_NAMES[n]}</text>")
    out.append("</g>")

    # Planets: the dot at the exact longitude, the label at its spread longitude.
    out.append('<g id="planets">')
    label_lons = spread([p[1] for p in planets], min_label_sep)
    for (name, lon, retro), llon in zip(planets, label_lons):
        ident = escape(name.replace(" ", "-"))
        mx, my = w.point(lon, w.r_marker)
        lx, ly = w.point(llon, w.r_label)
        ex, ey = w.point(llon, w.r_label + 2 * fs)
        deg = lon % 30.0
        text = f"{SHORT.get(name, name)} {int(deg)}\u00b0{int(deg % 1 * 60):02d}'{' R' if retro else ''}"
        out.append(f'<g class="planet" id="planet-{ident}" data-lon="{lon!r}">')
        out.append(f'<line class="leader" x1="{_fmt(mx)}" y1="{_fmt(my)}" x2="{_fmt(ex)}" y2="{_fmt(ey)}" '
                   f'stroke="#999" stroke-width="{_fmt(0.8 * fs)}"/>')
        out.append(f'<circle class="planet-marker" cx="{mx!r}" cy="{my!r}" r="{_fmt(3.2 * fs)}" '
                   f'fill="{"#b22" if retro else "#124"}"/>')
        # Radial text, read from the outside in on the right half of the wheel and
        # turned over on the left half so that it is never upside down.
        rot = -math.degrees(w.angle(llon))
        right = math.cos(w.angle(llon)) >= 0.0
        out.append(f'<text class="planet-label" x="{_fmt(lx)}" y="{_fmt(ly)}" '
                   f'transform="rotate({_fmt(rot if right else rot + 180.0)} {_fmt(lx)} {_fmt(ly)})" '
                   f'text-anchor="{"end" if right else "start"}" dominant-baseline="central" '
                   f'font-size="{_fmt(11 * fs)}" fill="{"#b22" if retro else "#124"}">{escape(text)}</text>')
        out.append("</g>")
    out.append("</g>")
    if title:
        for k, line in enumerate(title.split("\n")):
            out.append(f'<text class="title" x="{_fmt(w.c)}" y="{_fmt(w.c + (k - 0.5) * 16 * fs)}" '
                       f'text-anchor="middle" dominant-baseline="central" font-size="{_fmt(12 * fs)}" '
                       f'fill="#333">{escape(line)}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def write_chart_svg(path: str, planets, cusps, asc: float, mc: float, title: str = "") -> None:
    """Writes chart_svg(...) to path (UTF-8)."""
    with open(path, "w", encoding="utf-8") as f:
        f.write(chart_svg(planets, cusps, asc, mc, title))
