"""A chart wheel as SVG, with the standard library only.

The wheel is drawn as astrologers draw it: the Ascendant on the left (nine o'clock),
ecliptic longitude increasing anticlockwise, the Midheaven towards the top. From the
outside in:

- the zodiac ring: twelve sign sectors with their glyphs and a tick every degree;
- the label band: for every point a stack of glyph, degrees, sign glyph, minutes and
  the retrograde mark, read from the rim inwards, joined by a leader to a tick at the
  point's exact longitude. The four angles (ASC, MC, DSC, IC) get stacks of their own
  in the same band. Stacks of close points are spread apart along the circle until no
  two of their boxes meet, moving the angles' stacks only when the angles themselves
  crowd each other;
- the house ring with the cusps, the angles drawn heavier, and the house numbers; the
  cusps other than the angles run on across the label band to the zodiac, so that
  each point's house shows (the labels are outlined in the ground's colour);
- the aspect circle: a dot at every point's longitude and a chord for every aspect,
  coloured by its kind (minor aspects dashed).

A bi-wheel (``outer=``, a second chart) draws the wheel smaller and the outer chart's
points in a band outside the zodiac, with the aspects between the two charts as dashed
chords. ``theme="dark"`` maps every colour to its counterpart on a dark ground.

Beside the wheel a panel holds the title, the local time with its zone and calendar
(from the chart's ``extras["local_time"]``), the instant in UTC, the place, the site,
the house system, the zodiac and Delta T with its model, and the aspect grid: a triangular table with the points' glyphs on the diagonal and
the glyph of the aspect (if any) where a row and a column meet.

Glyphs are Unicode characters (the planets, the nodes, Lilith, the signs with the text
presentation selector U+FE0E, the aspects); the font list names fonts that have them
("DejaVu Sans", the Noto symbol fonts, "Symbola") before the generic sans-serif. Every
point carries a <title> with its name and place in words, and the picture's <desc>
lists all of them, so the text survives where no font has the glyphs; ``glyphs=False``
draws short names instead of glyphs throughout.

Every element carries a class and an id (point-<name>, angle-<name>, cusp-<n>,
aspect-<p1>-<p2>) and the drawn longitudes as data- attributes, so that programs (and
the tests) can find them. The output depends only on the inputs: the same chart gives
the same text.
"""

from __future__ import annotations

import math
import threading
from collections import OrderedDict

import os
from collections.abc import Callable, Mapping, Sequence
from dataclasses import dataclass
from typing import Any, Protocol
from xml.sax.saxutils import escape, quoteattr

__all__ = ["chart_svg", "write_chart_svg", "spread", "SIGNS", "FONT_FAMILY"]

SIGNS = ("Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo",
         "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces")
_SIGN_SHORT = ("Ar", "Ta", "Ge", "Cn", "Le", "Vi", "Li", "Sc", "Sg", "Cp", "Aq", "Pi")
# U+2648..U+2653 followed by VARIATION SELECTOR-15: the text (not emoji) presentation.
_SIGN_GLYPHS = tuple(chr(0x2648 + k) + "\ufe0e" for k in range(12))
# Element colours of the signs (fire, earth, air, water), as on printed wheels.
_SIGN_FILL = ("#fbe3dc", "#e6efd9", "#fff6d6", "#dde9f6")
_SIGN_INK = ("#b03a2e", "#5b7f2a", "#9a7d0a", "#2e5f9a")

FONT_FAMILY = ("'DejaVu Sans', 'Noto Sans Symbols', 'Noto Sans Symbols 2', Symbola, "
               "'Segoe UI Symbol', sans-serif")

_POINT_GLYPHS = {
    "Sun": "\u2609", "Moon": "\u263d", "Mercury": "\u263f", "Venus": "\u2640",
    "Mars": "\u2642", "Jupiter": "\u2643", "Saturn": "\u2644", "Uranus": "\u2645",
    "Neptune": "\u2646", "Pluto": "\u2647", "Mean Node": "\u260a", "True Node": "\u260a",
    "South Node": "\u260b", "Mean Lilith": "\u26b8", "Osculating Lilith": "\u26b8",
    "Chiron": "\u26b7",
}
# Two points share a glyph; a small letter after it tells which is which.
_POINT_SUFFIX = {"Mean Node": "m", "True Node": "t", "Mean Lilith": "m",
                 "Osculating Lilith": "o"}
_POINT_SHORT = {
    "Sun": "Su", "Moon": "Mo", "Mercury": "Me", "Venus": "Ve", "Mars": "Ma",
    "Jupiter": "Ju", "Saturn": "Sa", "Uranus": "Ur", "Neptune": "Ne", "Pluto": "Pl",
    "Mean Node": "MN", "True Node": "TN", "South Node": "SN", "Mean Lilith": "ML",
    "Osculating Lilith": "OL", "Chiron": "Ch",
}
_RETRO = "\u211e"

# The four angles: name drawn, cusp number, offset from the Ascendant or Midheaven.
_ANGLES = (("ASC", 1), ("IC", 4), ("DSC", 7), ("MC", 10))
# Names under which an aspect may refer to an angle.
_ANGLE_ALIASES = {"asc": "ASC", "ascendant": "ASC", "mc": "MC", "midheaven": "MC",
                  "dsc": "DSC", "desc": "DSC", "descendant": "DSC", "ic": "IC",
                  "imum coeli": "IC"}


@dataclass(frozen=True, slots=True)
class _AspectStyle:
    glyph: str
    short: str
    colour: str
    major: bool
    chord: bool = True      # drawn as a chord on the wheel (else only in the grid)


_ASPECT_STYLES = {
    # a conjunction's chord would be a degree or two long: the grid shows it
    "conjunction": _AspectStyle("\u260c", "Cj", "#6b6b6b", True, chord=False),
    "opposition": _AspectStyle("\u260d", "Op", "#c0392b", True),
    "square": _AspectStyle("\u25a1", "Sq", "#e0442a", True),
    "trine": _AspectStyle("\u25b3", "Tr", "#1f5fbf", True),
    "sextile": _AspectStyle("\u26b9", "Sx", "#1c9aa8", True),
    "semisextile": _AspectStyle("\u26ba", "SS", "#4f9a3a", False),
    "quincunx": _AspectStyle("\u26bb", "Qx", "#8e44ad", False),
    "semisquare": _AspectStyle("\u2220", "SSq", "#d4781a", False),
    "sesquiquadrate": _AspectStyle("\u26bc", "Ses", "#d4781a", False),
    "quintile": _AspectStyle("Q", "Q", "#8a7a12", False),
    "biquintile": _AspectStyle("bQ", "bQ", "#8a7a12", False),
    # aspects in declination have no chord on the ecliptic
    "parallel": _AspectStyle("\u2225", "Pa", "#555555", False, chord=False),
    "contraparallel": _AspectStyle("\u22d5", "CP", "#555555", False, chord=False),
}
_ASPECT_ALIASES = {"inconjunct": "quincunx", "sesquisquare": "sesquiquadrate",
                   "semiquadrate": "semisquare", "octile": "semisquare",
                   "trioctile": "sesquiquadrate", "conjunct": "conjunction",
                   "antiparallel": "contraparallel"}
_UNKNOWN_ASPECT = _AspectStyle("?", "?", "#999999", False)


class _PointLike(Protocol):
    @property
    def lon(self) -> float: ...
    @property
    def retrograde(self) -> bool: ...


class _ChartLike(Protocol):
    @property
    def points(self) -> Mapping[str, _PointLike]: ...
    @property
    def cusps(self) -> Sequence[float]: ...
    @property
    def asc(self) -> float: ...
    @property
    def mc(self) -> float: ...


class _AspectLike(Protocol):
    @property
    def p1(self) -> str: ...
    @property
    def p2(self) -> str: ...
    @property
    def kind(self) -> str: ...


def _aspect_style(kind: str) -> _AspectStyle:
    key = kind.lower().replace("-", "").replace("_", "").replace(" ", "")
    key = _ASPECT_ALIASES.get(key, key)
    return _ASPECT_STYLES.get(key, _UNKNOWN_ASPECT)


def _f(v: float) -> str:
    """Page coordinates to 0.01 px: deterministic and short."""
    s = f"{v:.2f}"
    return "0.00" if s == "-0.00" else s


def _ident(name: str) -> str:
    return "".join(c if c.isalnum() else "-" for c in name)


def _dms(lon: float) -> tuple[int, int, int]:
    """(sign index, whole degrees in the sign, whole arc minutes), truncated so that a
    point never shows the next sign's 0 degrees before it has reached it."""
    minutes = int(math.floor((lon % 360.0) * 60.0 + 1e-9)) % (360 * 60)
    sign, rest = divmod(minutes, 30 * 60)
    return sign, rest // 60, rest % 60


# ---------------------------------------------------------------------------------------
# Text extents. Labels are placed before any font is seen, from advance widths that are
# generous for the fonts named in FONT_FAMILY (in ems); the box height is the line box
# of those fonts (ascent plus descent, about 1.17 em for DejaVu Sans).

def _char_em(c: str) -> float:
    o = ord(c)
    if c == "\ufe0e":
        return 0.0
    if c.isdigit():
        return 0.68
    if c in " ":
        return 0.34
    if c in "\u00b0\u2032'":
        return 0.46
    if o >= 0x2000:           # symbols: planets, signs, aspects, the retrograde mark
        return 1.02
    if c.isupper():
        return 0.80
    return 0.64


def _text_width(text: str, size: float) -> float:
    return sum(_char_em(c) for c in text) * size


_LINE_EM = 1.26


@dataclass(slots=True)
class _Piece:
    """One line of a label stack: its text (and an optional small suffix), font size,
    class and whether it is bold."""

    text: str
    size: float
    cls: str
    suffix: str = ""
    bold: bool = False
    fill: str = "#222"

    def half_width(self) -> float:
        w = _text_width(self.text, self.size) + _text_width(self.suffix, 0.62 * self.size) * 1.15
        return 0.5 * w * (1.12 if self.bold else 1.0)

    def half_height(self) -> float:
        return 0.5 * _LINE_EM * self.size


@dataclass(slots=True)
class _Stack:
    """A label stack: the pieces read from the rim inwards, the longitude it labels and
    the weight with which it keeps to that longitude when crowded."""

    key: str
    lon: float
    pieces: list[_Piece]
    weight: float


class _Wheel:
    """Geometry of the wheel: centre, radii and the map from longitude to the page."""

    def __init__(self, size: float, asc: float, scale: float = 1.0):
        self.size = size
        self.s = s = size / 720.0
        self.c = size / 2.0
        self.r_rim = 350.0 * s       # the picture's edge (a bi-wheel's outer band inside)
        k = s * scale                # a bi-wheel draws the inner wheel smaller
        self.r_outer = 350.0 * k     # outer edge of the zodiac ring
        self.r_zodiac = 306.0 * k    # inner edge of the zodiac ring
        self.r_tick = 300.0 * k      # the point ticks run from r_zodiac to here
        self.r_stack = 292.0 * k     # outer edge of the label stacks
        self.r_house = 190.0 * k     # outer edge of the house ring (set from the stacks)
        self.r_aspect = 152.0 * k    # the aspect circle
        self.asc = asc

    def angle(self, lon: float) -> float:
        """Page angle (radians, anticlockwise from +x with y upwards) of a longitude:
        the Ascendant sits at 180 degrees."""
        return math.radians(180.0 + lon - self.asc)

    def point(self, lon: float, r: float) -> tuple[float, float]:
        a = self.angle(lon)
        return self.c + r * math.cos(a), self.c - r * math.sin(a)


# ---------------------------------------------------------------------------------------
# Spreading labels along a circle.

def _unwrap_order(lons: Sequence[float]) -> tuple[list[int], list[float]]:
    """Indices in order of longitude starting after the widest gap, and their longitudes
    made increasing (so that no cluster straddles the cut)."""
    n = len(lons)
    order = sorted(range(n), key=lambda i: (lons[i] % 360.0, i))
    vals = [lons[i] % 360.0 for i in order]
    if n == 1:
        return order, vals
    gaps = [(vals[(k + 1) % n] - vals[k]) % 360.0 if k < n - 1
            else vals[0] + 360.0 - vals[k] for k in range(n)]
    start = (max(range(n), key=lambda k: (gaps[k], -k)) + 1) % n
    order = order[start:] + order[:start]
    line: list[float] = []
    for i in order:
        v = lons[i] % 360.0
        while line and v < line[-1]:
            v += 360.0
        line.append(v)
    return order, line


def _place(line: Sequence[float], weights: Sequence[float], seps: Sequence[float]) -> list[float]:
    """Positions p_k as close as possible (weighted least squares) to line[k] with
    p_{k+1} - p_k >= seps[k]: adjacent clusters are pooled until none overlap, and each
    cluster sits at the weighted mean of its members' targets less their offsets."""
    n = len(line)
    offsets = [0.0] * n
    for k in range(1, n):
        offsets[k] = offsets[k - 1] + seps[k - 1]
    # groups as (first, last) index ranges with their weighted centre
    groups: list[list[int]] = []

    def centre(g: list[int]) -> float:
        a, b = g
        wsum = sum(weights[a:b + 1])
        return sum(weights[k] * (line[k] - offsets[k]) for k in range(a, b + 1)) / wsum

    for k in range(n):
        groups.append([k, k])
        while len(groups) > 1:
            g0, g1 = groups[-2], groups[-1]
            if centre(g0) <= centre(g1) + 1e-12:
                break
            groups[-2:] = [[g0[0], g1[1]]]
    out = [0.0] * n
    for g in groups:
        c = centre(g)
        for k in range(g[0], g[1] + 1):
            out[k] = c + offsets[k]
    return out


def spread(lons: Sequence[float], min_sep: float | Callable[[int, int, float], float],
           weights: Sequence[float] | None = None) -> list[float]:
    """Label longitudes for points at ``lons`` such that neighbours on the circle are far
    enough apart, moving them as little as possible.

    ``min_sep`` is either a separation in degrees or a function ``(i, j, lon)`` giving
    the separation that the labels of points i and j need when they stand on either
    side of longitude ``lon`` (it may depend on where on the page they are). Points with
    larger ``weights`` move less. If the separations add up to more than the circle,
    they are scaled down to fit. Returned in input order, in [0, 360)."""
    n = len(lons)
    if n == 0:
        return []
    w = list(weights) if weights is not None else [1.0] * n
    if len(w) != n:
        raise ValueError("spread: one weight per longitude is needed")
    if not all(math.isfinite(float(x)) and float(x) > 0.0 for x in w):
        raise ValueError("spread: weights must be positive and finite")
    if not all(math.isfinite(float(x)) for x in lons):
        raise ValueError("spread: longitudes must be finite")
    need: Callable[[int, int, float], float]
    if callable(min_sep):
        need = min_sep
    else:
        const = float(min_sep)
        if not (math.isfinite(const) and const >= 0.0):
            raise ValueError(f"spread: min_sep must be a finite separation >= 0 degrees, not "
                             f"{min_sep!r}")

        def need(i: int, j: int, lon: float) -> float:
            return const
    if n == 1:
        return [lons[0] % 360.0]
    order, line = _unwrap_order(lons)
    wo = [w[i] for i in order]
    pos = list(line)
    seps = [0.0] * n      # seps[k]: between order[k] and order[k+1]; seps[n-1] wraps
    for _ in range(12):
        changed = False
        for k in range(n):
            a, b = pos[k], pos[(k + 1) % n] + (360.0 if k == n - 1 else 0.0)
            s = need(order[k], order[(k + 1) % n], 0.5 * (a + b))
            if s > seps[k] + 1e-9:
                seps[k] = s
                changed = True
        total = sum(seps)
        use = [s * 360.0 / total for s in seps] if total > 360.0 else list(seps)
        pos = _place(line, wo, use[:-1])
        span = pos[-1] - pos[0]
        if span + use[-1] > 360.0 + 1e-9:
            # The ends meet round the back: all the labels form one cluster, each at
            # its separation from the previous one, the whole at the weighted mean.
            offsets = [0.0] * n
            for k in range(1, n):
                offsets[k] = offsets[k - 1] + use[k - 1]
            c = sum(wo[k] * (line[k] - offsets[k]) for k in range(n)) / sum(wo)
            pos = [c + o for o in offsets]
        if not changed:
            break
    out = [0.0] * n
    for k, i in enumerate(order):
        out[i] = pos[k] % 360.0
    return out


# ---------------------------------------------------------------------------------------
# Stacks on the wheel.

# The row radii of the label layouts last used, by their rows' sizes (a few dozen
# floats a table, at most _RADII_TABLES_KEPT tables); shared by threads.
_RADII_TABLES: OrderedDict[tuple[Any, ...], tuple[dict[int, list[float]], float, float]] = \
    OrderedDict()
_RADII_TABLES_KEPT = 16
_RADII_LOCK = threading.Lock()


class _StackLayout:
    """Where the pieces of the stacks go, and the boxes that they take.

    The pieces of a stack lie on the ray of its longitude, the k-th at a radius shared
    by all stacks at that longitude. Two boxes centred on one ray clear each other when
    their centres are apart by their summed half widths over |cos| of the ray's page
    angle, or by their summed half heights over |sin|; rows are spaced by the smaller
    of the two (plus the padding), so a stack is a column at the top and bottom of the
    wheel, a row at the sides, and longer in between. Row sizes are the largest over all
    stacks, so that the rows of neighbouring stacks line up."""

    def __init__(self, wheel: _Wheel, stacks: Sequence[_Stack], pad: float,
                 fixed: list[float] | None = None):
        self.wheel = wheel
        self.pad = pad
        rows = max((len(st.pieces) for st in stacks), default=0)
        self.hw = [0.0] * rows
        self.hh = [0.0] * rows
        # half sizes of every piece, padded, by stack
        self.dims: dict[int, list[tuple[float, float]]] = {}
        for st in stacks:
            dims = []
            for k, p in enumerate(st.pieces):
                hw, hh = p.half_width(), p.half_height()
                self.hw[k] = max(self.hw[k], hw)
                self.hh[k] = max(self.hh[k], hh)
                dims.append((hw + 0.5 * pad, hh + 0.5 * pad))
            self.dims[id(st)] = dims
        self.fixed = fixed
        self._radii_cache: dict[int, list[float]] = {}
        self.inner = wheel.r_stack
        self.centre_min = min(fixed) if fixed else wheel.r_stack
        # Row k's centre lies the reach of (steps_w[k], steps_h[k]) inside row k-1's.
        self._steps = [(self.hw[0], self.hh[0])] + [
            (self.hw[k - 1] + self.hw[k] + pad, self.hh[k - 1] + self.hh[k] + pad)
            for k in range(1, rows)]
        if rows and fixed is None:
            # Charts of the same points have the same rows: their radii, extremes
            # included, are kept for the next picture.
            key = (wheel.r_stack, tuple(self._steps), self.hw[-1], self.hh[-1])
            with _RADII_LOCK:
                kept = _RADII_TABLES.get(key)
                if kept is not None:
                    _RADII_TABLES.move_to_end(key)
            if kept is not None:
                self._radii_cache, self.centre_min, self.inner = kept
                return
            centre_min = math.inf
            inner = math.inf
            # The radii depend on |cos| and |sin| of the page angle only: a quarter
            # of the circle gives their extremes.
            for a in range(0, 181):
                theta = math.radians(0.5 * a)
                radii = self.radii_at_angle(theta)
                centre_min = min(centre_min, min(radii))
                inner = min(inner, radii[-1] - self._reach(theta, self.hw[-1], self.hh[-1]))
            self.centre_min = centre_min
            self.inner = inner
            with _RADII_LOCK:
                _RADII_TABLES[key] = (self._radii_cache, centre_min, inner)
                while len(_RADII_TABLES) > _RADII_TABLES_KEPT:
                    _RADII_TABLES.popitem(last=False)

    @staticmethod
    def _reach(theta: float, hw: float, hh: float) -> float:
        """Distance from a box's centre to its edge along the page direction theta."""
        c, s = abs(math.cos(theta)), abs(math.sin(theta))
        return min(hw / c if c > 1e-12 else math.inf, hh / s if s > 1e-12 else math.inf)

    def radii_at_angle(self, theta: float) -> list[float]:
        if self.fixed is not None:
            return self.fixed
        out: list[float] = []
        r = self.wheel.r_stack
        c, s = abs(math.cos(theta)), abs(math.sin(theta))
        for hw, hh in self._steps:
            r -= min(hw / c if c > 1e-12 else math.inf, hh / s if s > 1e-12 else math.inf)
            out.append(r)
        return out

    def radii(self, lon: float) -> list[float]:
        if self.fixed is not None:
            return self.fixed
        # The radii depend on |cos| and |sin| of the page angle: kept by the angle
        # folded into [0, 90] degrees on a 0.1 degree grid (within 0.05 px of the
        # exact radii, and the same for the layout and the drawing, so that the boxes
        # the layout keeps apart are the ones drawn).
        folded = (180.0 + lon - self.wheel.asc) % 180.0
        if folded > 90.0:
            folded = 180.0 - folded
        key = round(folded * 10.0)
        got = self._radii_cache.get(key)
        if got is None:
            got = self._radii_cache[key] = self.radii_at_angle(math.radians(key / 10.0))
        return got

    def boxes(self, st: _Stack, lon: float) -> list[tuple[float, float, float, float]]:
        radii = self.radii(lon)
        a = self.wheel.angle(lon)
        ca, sa = math.cos(a), math.sin(a)
        c = self.wheel.c
        return [(c + r * ca - hw, c - r * sa - hh, c + r * ca + hw, c - r * sa + hh)
                for r, (hw, hh) in zip(radii, self.dims[id(st)])]

    def separation(self, a: _Stack, b: _Stack, mid: float) -> float:
        """Smallest angle (degrees, on a 0.1 degree grid) between the two stacks placed
        symmetrically about longitude mid at which none of their boxes overlap, and
        none does at any larger angle.

        Two centres at radii of at least r and an angle d apart are at least
        2 r sin(d/2) apart, and two boxes whose centres are further apart than the sum
        of their half diagonals cannot meet: the search stops there."""
        reach = max((math.hypot(pa[0] + pb[0], pa[1] + pb[1])
                     for pa in self.dims[id(a)] for pb in self.dims[id(b)]), default=0.0)
        ratio = reach / (2.0 * self.centre_min)
        d_max = 180.0 if ratio >= 1.0 else math.degrees(2.0 * math.asin(ratio))
        top = int(math.ceil(d_max * 10.0))

        def bad(step: int) -> bool:
            d = 0.1 * step
            ba = self.boxes(a, mid - 0.5 * d)
            bb = self.boxes(b, mid + 0.5 * d)
            for p in ba:
                for q in bb:
                    if p[0] < q[2] and q[0] < p[2] and p[1] < q[3] and q[1] < p[3]:
                        return True
            return False

        # Down from the bound in coarse steps to the first overlap, then the last
        # overlapping step of the 0.1 degree grid above it. Two boxes overlap over a
        # range of angles at least their summed widths (or heights) over the radius
        # wide: the smallest pieces (a minute's digits, the retrograde mark, some
        # 11 px by 13 px at 720 px, scaling with the picture) at the stacks' radius of
        # at most 292 px give over 4 degrees, so a coarse step of 1 degree never
        # steps over an overlap.
        step = top
        while step >= 0 and not bad(step):
            step -= _COARSE_STEPS
        if step < 0:
            step = 0
            if not bad(0):
                return 0.0
        last_bad = step
        for fine in range(min(top, step + _COARSE_STEPS - 1), step, -1):
            if bad(fine):
                last_bad = fine
                break
        return 0.1 * (last_bad + 1)


_COARSE_STEPS = 10   # 1 degree on the 0.1 degree grid of _StackLayout.separation


def _overlap(p: tuple[float, float, float, float], q: tuple[float, float, float, float]) -> bool:
    return p[0] < q[2] and q[0] < p[2] and p[1] < q[3] and q[1] < p[3]


def _spread_stacks(layout: _StackLayout, stacks: Sequence[_Stack]) -> list[float]:
    cache: dict[tuple[int, int, int], float] = {}

    def need(i: int, j: int, lon: float) -> float:
        key = (i, j, int(round(lon * 10.0)))
        if key not in cache:
            cache[key] = layout.separation(stacks[i], stacks[j], lon)
        return cache[key]

    return spread([st.lon for st in stacks], need, [st.weight for st in stacks])


# ---------------------------------------------------------------------------------------
# The picture.

def _point_piece(name: str, size: float, glyphs: bool) -> _Piece:
    if glyphs and name in _POINT_GLYPHS:
        return _Piece(_POINT_GLYPHS[name], size, "point-glyph", suffix=_POINT_SUFFIX.get(name, ""))
    short = _POINT_SHORT.get(name) or "".join(c for c in name if c.isalnum())[:3] or "?"
    return _Piece(short, 0.62 * size, "point-glyph")


def _position_pieces(lon: float, retro: bool, s: float, glyphs: bool) -> list[_Piece]:
    sign, deg, minute = _dms(lon)
    ink = _SIGN_INK[sign % 4]
    sign_text = _SIGN_GLYPHS[sign] if glyphs else _SIGN_SHORT[sign]
    pieces = [_Piece(f"{deg}\u00b0", 12.0 * s, "point-degree"),
              _Piece(sign_text, (14.0 if glyphs else 10.0) * s, "point-sign", fill=ink),
              _Piece(f"{minute:02d}\u2032", 10.5 * s, "point-minute")]
    if retro:
        pieces.append(_Piece(_RETRO if glyphs else "R", 11.0 * s, "point-retro", fill="#b22222"))
    return pieces


def _text(x: float, y: float, piece: _Piece, ident: str | None = None) -> str:
    attrs = [f'class="{piece.cls}"', 'text-anchor="middle"', 'dominant-baseline="central"']
    if ident:
        attrs.append(f'id="{ident}"')
    attrs.append(f'x="{_f(x)}" y="{_f(y)}" font-size="{_f(piece.size)}" fill="{piece.fill}"')
    if piece.bold:
        attrs.append('font-weight="bold"')
    body = escape(piece.text)
    if piece.suffix:
        body += f'<tspan font-size="{_f(0.62 * piece.size)}">{escape(piece.suffix)}</tspan>'
    return f'<text {" ".join(attrs)}>{body}</text>'


def _check_lon(what: str, v: Any) -> float:
    try:
        x = float(v)
    except (TypeError, ValueError):
        raise TypeError(f"chart_svg: {what} must be a number, not {type(v).__name__}") from None
    if not math.isfinite(x):
        raise ValueError(f"chart_svg: {what} is not finite ({x!r})")
    return x % 360.0


def _info_lines(chart: Any, title: str | None) -> list[str]:
    """The panel's lines: the title (the chart's name), the local time with its zone and
    calendar (when the chart keeps it), the instant in UTC, the place, the house
    system, the zodiac and Delta T with its model."""
    lines = []
    if title:
        lines.extend(title.split("\n"))
    extras = getattr(chart, "extras", None)
    extras = extras if isinstance(extras, Mapping) else {}
    local = extras.get("local_time")
    if isinstance(local, Mapping) and local.get("zone") != "UTC":
        cal = ", Julian" if local.get("calendar") == "julian" else ""
        lines.append(f"{str(local.get('local', '')).replace('T', ' ')} {local.get('zone', '')} "
                     f"(UTC{local.get('offset', '')}{cal})")
    t = getattr(chart, "time", None)
    if t is not None:
        iso = getattr(t, "iso", None)
        text = str(iso() if callable(iso) else t)
        lines.append(f"{text.replace('T', ' ')} UTC" if "delta_t_model" in dir(chart)
                     else text)
    place = extras.get("place")
    if isinstance(place, Mapping) and place.get("name"):
        where = str(place["name"])
        if place.get("country"):
            where += f", {place['country']}"
        lines.append(where)
    lat, lon = getattr(chart, "lat", None), getattr(chart, "lon", None)
    if isinstance(lat, (int, float)) and isinstance(lon, (int, float)):
        lines.append(f"{abs(lat):.4f}\u00b0 {'N' if lat >= 0 else 'S'}  "
                     f"{abs(lon):.4f}\u00b0 {'E' if lon >= 0 else 'W'}")
    houses = getattr(chart, "houses", None)
    if houses:
        lines.append(f"houses: {houses}")
    model = getattr(chart, "delta_t_model", None)
    if model is not None:
        zodiac = extras.get("zodiac", "tropical")
        lines.append("zodiac: tropical" if zodiac == "tropical" else f"zodiac: sidereal, {zodiac}")
        dt = getattr(chart, "delta_t", None)
        lines.append(f"\u0394T {dt:.1f} s, {model}" if isinstance(dt, float) else f"\u0394T: {model}")
    return lines


def chart_svg(chart: _ChartLike, aspects: Sequence[_AspectLike] | None = None, *,
              size: float = 720, title: str | None = None, glyphs: bool = True,
              theme: str = "light", name: str | None = None,
              outer: _ChartLike | None = None,
              outer_aspects: Sequence[_AspectLike] | None = None,
              outer_title: str | None = None) -> str:
    """SVG text of the chart wheel of ``chart`` with its ``aspects`` and an aspect grid.

    ``chart`` needs ``points`` (a mapping of names to objects with ``lon`` in degrees and
    ``retrograde``), the twelve ``cusps`` (cusp 1 first), ``asc`` and ``mc``; ``time``
    (anything with ``iso()``), ``lat``, ``lon`` and ``houses`` are shown when present.
    ``aspects`` are objects with ``p1`` and ``p2`` (names of chart points or of the
    angles "ASC", "MC", "DSC", "IC") and ``kind`` ("conjunction", "opposition",
    "square", "trine", "sextile", "semisextile", "quincunx", "semisquare",
    "sesquiquadrate", "quintile", "biquintile"; others are drawn grey). ``size`` is the
    wheel's width and height in px (the panel with the grid, drawn when ``aspects`` is
    given, comes on the right); ``title`` (or ``name``) is shown at the top of the panel;
    ``glyphs=False`` writes short names instead of symbols; ``theme`` is "light" (dark ink
    on white) or "dark" (light ink on a dark ground).

    A bi-wheel: with ``outer`` (a second chart: transits, progressions or a partner's
    natal chart) the wheel is drawn smaller and the outer chart's points stand in a band
    outside the zodiac, each with its glyph, degree and minute and a tick at its
    longitude; ``outer_aspects`` (p1 a point of ``chart``, p2 one of ``outer``) are drawn
    as dashed chords; ``outer_title`` names the outer chart in the panel."""
    if theme not in _THEMES:
        raise ValueError(f"chart_svg: theme must be one of {', '.join(_THEMES)}, not {theme!r}")
    if title is None and name:
        title = name
    if not isinstance(size, (int, float)) or not math.isfinite(size) or not 200 <= size <= 10000:
        raise ValueError(f"chart_svg: size must be between 200 and 10000 px, not {size!r}")
    missing = [a for a in ("points", "cusps", "asc", "mc") if not hasattr(chart, a)]
    if missing or not isinstance(chart.points, Mapping):
        raise TypeError(f"chart_svg: chart must have points (a mapping), cusps, asc and mc, "
                        f"not {type(chart).__name__}")
    if outer is not None and (not hasattr(outer, "points")
                              or not isinstance(outer.points, Mapping)):
        raise TypeError(f"chart_svg: outer must be a chart with points (a mapping) or None, "
                        f"not {type(outer).__name__}")
    for label, text in (("title", title), ("outer_title", outer_title), ("name", name)):
        if text is not None and not isinstance(text, str):
            raise TypeError(f"chart_svg: {label} must be text or None, not {type(text).__name__}")
    for a in [*(aspects or ()), *(outer_aspects or ())]:
        if not all(hasattr(a, f) for f in ("p1", "p2", "kind")):
            raise TypeError(f"chart_svg: aspects must have p1, p2 and kind, not "
                            f"{type(a).__name__}")
    cusps = [_check_lon(f"cusp {k + 1}", c) for k, c in enumerate(chart.cusps)]
    if len(cusps) != 12:
        raise ValueError(f"chart_svg: a chart wheel needs exactly 12 house cusps, not {len(cusps)}")
    asc = _check_lon("asc", chart.asc)
    mc = _check_lon("mc", chart.mc)
    names = list(chart.points)
    lons = {n: _check_lon(f"the longitude of {n}", chart.points[n].lon) for n in names}
    retro = {n: bool(chart.points[n].retrograde) for n in names}
    angle_lon = {"ASC": asc, "MC": mc, "DSC": (asc + 180.0) % 360.0, "IC": (mc + 180.0) % 360.0}

    def resolve(name: str) -> str:
        if name in lons:
            return name
        alias = _ANGLE_ALIASES.get(str(name).lower())
        if alias is None:
            raise ValueError(f"chart_svg: an aspect names {name!r}, which is not a point of the chart")
        return alias

    asp: list[tuple[str, str, str, _AspectStyle]] = []
    for a in aspects or ():
        p1, p2 = resolve(a.p1), resolve(a.p2)
        asp.append((p1, p2, str(a.kind), _aspect_style(str(a.kind))))

    outer_lons: dict[str, float] = {}
    outer_retro: dict[str, bool] = {}
    if outer is not None:
        outer_lons = {n: _check_lon(f"the longitude of the outer chart's {n}", p.lon)
                      for n, p in outer.points.items()}
        outer_retro = {n: bool(p.retrograde) for n, p in outer.points.items()}
    cross: list[tuple[str, str, str, _AspectStyle]] = []
    for a in outer_aspects or ():
        if outer is None:
            raise ValueError("chart_svg: outer_aspects need the outer chart (outer=)")
        q1 = resolve(a.p1)
        if a.p2 not in outer_lons:
            raise ValueError(f"chart_svg: an outer aspect names {a.p2!r}, which is not a "
                             "point of the outer chart")
        cross.append((q1, str(a.p2), str(a.kind), _aspect_style(str(a.kind))))

    w = _Wheel(float(size), asc, _BIWHEEL_SCALE if outer is not None else 1.0)
    s = w.s
    pad = 2.0 * s

    # Label stacks: the points, then the four angles, which hold their places.
    stacks: list[_Stack] = []
    for n in names:
        stacks.append(_Stack(n, lons[n], [_point_piece(n, 19.0 * s, glyphs)]
                             + _position_pieces(lons[n], retro[n], s, glyphs), 1.0))
    for label, _ in _ANGLES:
        head = _Piece(label, 11.0 * s, "angle-label", bold=True, fill="#000")
        stacks.append(_Stack(label, angle_lon[label],
                             [head] + _position_pieces(angle_lon[label], False, s, glyphs), 1.0e6))
    layout = _StackLayout(w, stacks, pad)
    w.r_house = layout.inner - 4.0 * s
    w.r_aspect = min(w.r_aspect, w.r_house - 36.0 * s)
    label_lons = _spread_stacks(layout, stacks)

    # House numbers, spread along their own ring if houses are narrow.
    r_number = 0.5 * (w.r_house + w.r_aspect)
    house_mid = [(c + ((cusps[(k + 1) % 12] - c) % 360.0) / 2.0) % 360.0 for k, c in enumerate(cusps)]
    number_stacks = [_Stack(str(k + 1), house_mid[k],
                            [_Piece(str(k + 1), 11.0 * s, "house-number", fill="#777")], 1.0)
                     for k in range(12)]
    number_layout = _StackLayout(w, number_stacks, pad, fixed=[r_number])
    number_lons = _spread_stacks(number_layout, number_stacks)

    # The panel on the right: information lines, then the grid.
    info = _info_lines(chart, title)
    if outer is not None:
        outer_info = _info_lines(outer, outer_title or "outer wheel")
        info += [""] + [line for line in outer_info if not line.startswith(("houses:", "zodiac:"))]
    # The grid when aspects are given (even none): the points, then the angles that
    # take part in an aspect.
    grid_names = [] if aspects is None else names + [
        g for g in ("ASC", "MC", "DSC", "IC") if any(g in (a[0], a[1]) for a in asp)]
    cell = 24.0 * s
    margin = 16.0 * s
    line_h = 17.0 * s
    info_w = max((_text_width(t, 13.0 * s) for t in info), default=0.0)
    grid_w = cell * len(grid_names)
    panel_w = max(info_w, grid_w, 120.0 * s) + 2.0 * margin
    grid_top = margin + line_h * len(info) + (10.0 * s if info else 0.0)
    width = w.size + panel_w
    height = max(w.size, grid_top + grid_w + margin)

    out: list[str] = []
    out.append(f'<svg xmlns="http://www.w3.org/2000/svg" width="{_f(width)}" height="{_f(height)}" '
               f'viewBox="0 0 {_f(width)} {_f(height)}" font-family="{FONT_FAMILY}" '
               f'data-ascendant="{asc!r}" data-midheaven="{mc!r}" data-wheel-size="{_f(w.size)}">')
    out.append(f"<title>{escape(info[0] if info else 'Chart wheel')}</title>")
    desc = [f"{n}: {_place_words(lons[n])}{', retrograde' if retro[n] else ''}" for n in names]
    desc += [f"{a}: {_place_words(angle_lon[a])}" for a in ("ASC", "MC")]
    desc += [f"{p1} {kind} {p2}" for p1, p2, kind, _ in asp]
    out.append(f"<desc>{escape('; '.join(desc))}</desc>")
    out.append(f'<rect class="background" width="{_f(width)}" height="{_f(height)}" fill="white"/>')

    if outer is not None:
        out.append(f'<circle class="outer-band" cx="{_f(w.c)}" cy="{_f(w.c)}" '
                   f'r="{_f(w.r_rim)}" fill="#fcfcfc" stroke="#666" stroke-width="{_f(s)}"/>')
    _draw_zodiac(out, w, glyphs)
    _draw_houses(out, w, cusps, angle_lon, number_stacks, number_lons, r_number)
    _draw_aspects(out, w, lons, angle_lon, asp)
    if outer is not None:
        _draw_outer(out, w, outer_lons, outer_retro, cross, {**angle_lon, **lons}, glyphs, pad)
    _draw_stacks(out, w, layout, stacks, label_lons, retro, names)
    _draw_panel(out, w, info, grid_names, asp, lons, retro, margin, line_h, grid_top, cell, glyphs)
    out.append("</svg>")
    return _recolour("\n".join(out) + "\n", theme)


# A bi-wheel's inner wheel is drawn at this fraction of the picture's radius; the
# outer chart's band fills the rest.
_BIWHEEL_SCALE = 0.78

# The themes: the light one is the colours written above; the dark one maps each of
# them to its counterpart on a dark ground (aspect colours are kept, as on screen).
_THEMES: dict[str, dict[str, str]] = {
    "light": {},
    "dark": {
        "white": "#1b1d24", "#fff": "#1b1d24", "#fcfcfc": "#222530", "#222": "#e6e6e6",
        "#000": "#f2f2f2", "#333": "#d0d0d0", "#666": "#9aa1ab", "#777": "#a8a8a8",
        "#888": "#7d838d", "#999": "#7a808a", "#aaa": "#4f5560", "#eef1f6": "#2b3040",
        "#fbe3dc": "#4a2a26", "#e6efd9": "#2f3d26", "#fff6d6": "#463f22", "#dde9f6": "#24324a",
        "#b03a2e": "#f28b7d", "#5b7f2a": "#a6d46f", "#9a7d0a": "#e9cd5b", "#2e5f9a": "#86b6f2",
        "#1a3a6a": "#a9c8ff", "#b22222": "#ff8080", "#6b6b6b": "#b0b0b0",
    },
}


def _recolour(text: str, theme: str) -> str:
    """The picture in a theme's colours: every fill and stroke of the light colours
    replaced by the theme's counterpart."""
    table = _THEMES[theme]
    if not table:
        return text
    import re

    def swap(m: re.Match[str]) -> str:
        return f'{m.group(1)}="{table.get(m.group(2), m.group(2))}"'

    return re.sub(r'\b(fill|stroke)="([^"]+)"', swap, text)


def _draw_outer(out: list[str], w: _Wheel, lons: Mapping[str, float],
                retro: Mapping[str, bool], cross: Sequence[tuple[str, str, str, _AspectStyle]],
                inner: Mapping[str, float], glyphs: bool, pad: float) -> None:
    """The outer chart of a bi-wheel: its band outside the zodiac, each point's tick on
    the zodiac's rim and its label (glyph, then degree, sign and minute) spread along
    the band, and the chords of the aspects between the charts."""
    s = w.s
    out.append('<g id="outer">')
    names = list(lons)
    stacks = []
    for n in names:
        sign, deg, minute = _dms(lons[n])
        text = (f"{deg}\u00b0{_SIGN_GLYPHS[sign] if glyphs else _SIGN_SHORT[sign]}"
                f"{minute:02d}\u2032" + (_RETRO if glyphs and retro[n] else
                                         "R" if retro[n] else ""))
        stacks.append(_Stack(n, lons[n], [_point_piece(n, 15.0 * s, glyphs),
                                          _Piece(text, 9.0 * s, "outer-degree")], 1.0))
    band = w.r_rim - w.r_outer
    # The stacks laid out as the inner ones are (a column at the top and bottom, a row
    # at the sides), from the picture's rim inwards.
    import copy

    rim = copy.copy(w)
    rim.r_stack = w.r_rim - 2.0 * s
    layout = _StackLayout(rim, stacks, pad)
    label_lons = _spread_stacks(layout, stacks)
    for st, llon in zip(stacks, label_lons):
        words = _place_words(st.lon) + (", retrograde" if retro[st.key] else "")
        out.append(f'<g class="outer-point" id="outer-{_ident(st.key)}" '
                   f'data-name={quoteattr(st.key)} data-lon="{st.lon!r}" '
                   f'data-label-lon="{llon:.6f}">')
        out.append(f"<title>{escape(st.key)} {escape(words)} (outer)</title>")
        x0, y0 = w.point(st.lon, w.r_outer)
        x1, y1 = w.point(st.lon, w.r_outer + 0.10 * band)
        colour = "#b22222" if retro[st.key] else "#1a3a6a"
        out.append(f'<line class="outer-tick" x1="{_f(x0)}" y1="{_f(y0)}" x2="{_f(x1)}" '
                   f'y2="{_f(y1)}" stroke="{colour}" stroke-width="{_f(2.0 * s)}"/>')
        for piece, r in zip(st.pieces, layout.radii(llon)):
            x, y = w.point(llon, r)
            out.append(_text(x, y, piece))
        out.append("</g>")
    for p1, p2, kind, style in cross:
        if not style.chord:
            continue
        x1, y1 = w.point(inner[p1], w.r_aspect)
        x2, y2 = w.point(lons[p2], w.r_aspect)
        out.append(f'<line class="outer-aspect" id="outer-aspect-{_ident(p1)}-{_ident(p2)}" '
                   f'data-kind={quoteattr(kind)} x1="{_f(x1)}" y1="{_f(y1)}" x2="{_f(x2)}" '
                   f'y2="{_f(y2)}" stroke="{style.colour}" stroke-width="{_f(1.2 * s)}" '
                   f'stroke-dasharray="{_f(6 * s)} {_f(3 * s)}">'
                   f'<title>{escape(f"{p1} {kind} outer {p2}")}</title></line>')
    out.append("</g>")


def _place_words(lon: float) -> str:
    sign, deg, minute = _dms(lon)
    return f"{deg}\u00b0{minute:02d}\u2032 {SIGNS[sign]}"


def _draw_zodiac(out: list[str], w: _Wheel, glyphs: bool) -> None:
    s = w.s
    out.append('<g id="zodiac">')
    for k, sign in enumerate(SIGNS):
        a0, a1 = 30.0 * k, 30.0 * (k + 1)
        p0o, p1o = w.point(a0, w.r_outer), w.point(a1, w.r_outer)
        p1i, p0i = w.point(a1, w.r_zodiac), w.point(a0, w.r_zodiac)
        # Longitude grows anticlockwise on the page: sweep-flag 0 in SVG, whose y axis
        # points down.
        d = (f"M {_f(p0o[0])} {_f(p0o[1])} A {_f(w.r_outer)} {_f(w.r_outer)} 0 0 0 "
             f"{_f(p1o[0])} {_f(p1o[1])} L {_f(p1i[0])} {_f(p1i[1])} "
             f"A {_f(w.r_zodiac)} {_f(w.r_zodiac)} 0 0 1 {_f(p0i[0])} {_f(p0i[1])} Z")
        out.append(f'<path class="sign" id="sign-{sign}" data-start="{a0:g}" d="{d}" '
                   f'fill="{_SIGN_FILL[k % 4]}" stroke="#666" stroke-width="{_f(s)}"/>')
        tx, ty = w.point(a0 + 15.0, 0.5 * (w.r_outer + w.r_zodiac) + 3.0 * s)
        piece = _Piece(_SIGN_GLYPHS[k] if glyphs else _SIGN_SHORT[k],
                       (22.0 if glyphs else 14.0) * s, "sign-glyph", fill=_SIGN_INK[k % 4])
        out.append(f'<g class="sign-label"><title>{sign}</title>{_text(tx, ty, piece, f"sign-glyph-{sign}")}</g>')
    # The degree ticks of the ring as one path: a move and a line per degree, longer
    # every fifth and tenth degree.
    ticks = []
    c, r0 = w.c, w.r_zodiac
    for lon in range(360):
        deg = lon % 30
        if deg == 0:
            continue
        length = (9.0 if deg % 10 == 0 else 6.0 if deg % 5 == 0 else 3.0) * s
        a = w.angle(float(lon))
        ca, sa = math.cos(a), math.sin(a)
        ticks.append(f"M{c + r0 * ca:.2f} {c - r0 * sa:.2f}l{length * ca:.2f} {-length * sa:.2f}")
    out.append(f'<path class="ticks" d="{"".join(ticks)}" stroke="#888" '
               f'stroke-width="{_f(0.7 * s)}" fill="none"/>')
    out.append("</g>")


def _draw_houses(out: list[str], w: _Wheel, cusps: Sequence[float], angle_lon: Mapping[str, float],
                 number_stacks: Sequence[_Stack], number_lons: Sequence[float], r_number: float) -> None:
    s = w.s
    out.append(f'<circle class="house-ring" cx="{_f(w.c)}" cy="{_f(w.c)}" r="{_f(w.r_house)}" '
               f'fill="#fcfcfc" stroke="#666" stroke-width="{_f(s)}"/>')
    out.append(f'<circle class="aspect-circle" cx="{_f(w.c)}" cy="{_f(w.c)}" r="{_f(w.r_aspect)}" '
               f'fill="white" stroke="#666" stroke-width="{_f(s)}"/>')
    out.append('<g id="cusps">')
    angle_of_cusp = {n: label for label, n in _ANGLES}
    for n, lon in enumerate(cusps, start=1):
        is_angle = n in angle_of_cusp
        # Across the house ring and on through the points' ring to the zodiac, so that
        # each point's house shows; the angles' cusps stop at the house ring, where
        # their labels stand on them (their axes go on outside the zodiac).
        x1, y1 = w.point(lon, w.r_aspect)
        x2, y2 = w.point(lon, w.r_house if is_angle else w.r_zodiac)
        out.append(f'<line class="cusp{" angle" if is_angle else ""}" id="cusp-{n}" data-lon="{lon!r}" '
                   f'x1="{_f(x1)}" y1="{_f(y1)}" x2="{_f(x2)}" y2="{_f(y2)}" '
                   f'stroke="{"#000" if is_angle else "#999"}" '
                   f'stroke-width="{_f((2.2 if is_angle else 1.0) * s)}"/>')
    # The angles also point out of the wheel, across the zodiac ring.
    for label, _ in _ANGLES:
        lon = angle_lon[label]
        x1, y1 = w.point(lon, w.r_zodiac)
        x2, y2 = w.point(lon, w.r_outer + 7.0 * s)
        out.append(f'<line class="angle-axis" id="axis-{label}" data-lon="{lon!r}" x1="{_f(x1)}" '
                   f'y1="{_f(y1)}" x2="{_f(x2)}" y2="{_f(y2)}" stroke="#000" '
                   f'stroke-width="{_f(2.2 * s)}"/>')
    for st, llon in zip(number_stacks, number_lons):
        x, y = w.point(llon, r_number)
        out.append(_text(x, y, st.pieces[0], f"house-number-{st.key}"))
    out.append("</g>")


def _draw_aspects(out: list[str], w: _Wheel, lons: Mapping[str, float],
                  angle_lon: Mapping[str, float], asp: Sequence[tuple[str, str, str, _AspectStyle]]) -> None:
    s = w.s
    out.append('<g id="aspects">')
    where = {**angle_lon, **lons}
    seen: dict[str, int] = {}
    for p1, p2, kind, st in asp:
        if not st.chord:
            continue
        x1, y1 = w.point(where[p1], w.r_aspect)
        x2, y2 = w.point(where[p2], w.r_aspect)
        dash = "" if st.major else f' stroke-dasharray="{_f(4 * s)} {_f(3 * s)}"'
        width = 1.4 if st.major else 1.0
        ident = f"aspect-{_ident(p1)}-{_ident(p2)}"
        seen[ident] = seen.get(ident, 0) + 1
        if seen[ident] > 1:     # a second aspect of the same pair keeps ids unique
            ident += f"-{seen[ident]}"
        out.append(f'<line class="aspect" id="{ident}" '
                   f'data-kind={quoteattr(kind)} x1="{_f(x1)}" y1="{_f(y1)}" x2="{_f(x2)}" y2="{_f(y2)}" '
                   f'stroke="{st.colour}" stroke-width="{_f(width * s)}"{dash}>'
                   f'<title>{escape(f"{p1} {kind} {p2}")}</title></line>')
    for n, lon in lons.items():
        x, y = w.point(lon, w.r_aspect)
        out.append(f'<circle class="aspect-dot" cx="{_f(x)}" cy="{_f(y)}" r="{_f(2.2 * s)}" fill="#333">'
                   f'<title>{escape(n)}</title></circle>')
    out.append("</g>")


def _draw_stacks(out: list[str], w: _Wheel, layout: _StackLayout, stacks: Sequence[_Stack],
                 label_lons: Sequence[float], retro: Mapping[str, bool], names: Sequence[str]) -> None:
    s = w.s
    point_names = set(names)
    out.append('<g id="points">')
    for st, llon in zip(stacks, label_lons):
        is_point = st.key in point_names
        kind = "point" if is_point else "angle"
        words = _place_words(st.lon) + (", retrograde" if is_point and retro[st.key] else "")
        # The labels are outlined in the ground's colour, so the cusps running behind
        # them leave them legible.
        out.append(f'<g class="{kind}" id="{kind}-{_ident(st.key)}" data-name={quoteattr(st.key)} '
                   f'data-lon="{st.lon!r}" data-label-lon="{llon:.6f}" stroke="#fff" '
                   f'stroke-width="{_f(2.4 * s)}" paint-order="stroke" stroke-linejoin="round">')
        out.append(f"<title>{escape(st.key)} {escape(words)}</title>")
        if is_point:
            tx0, ty0 = w.point(st.lon, w.r_zodiac)
            tx1, ty1 = w.point(st.lon, w.r_tick)
            theta = w.angle(llon)
            r_end = layout.radii(llon)[0] + layout._reach(theta, st.pieces[0].half_width(),
                                                          st.pieces[0].half_height()) + 1.0 * s
            ex, ey = w.point(llon, min(r_end, w.r_tick))
            colour = "#b22222" if retro[st.key] else "#1a3a6a"
            out.append(f'<line class="point-tick" x1="{_f(tx0)}" y1="{_f(ty0)}" x2="{_f(tx1)}" '
                       f'y2="{_f(ty1)}" stroke="{colour}" stroke-width="{_f(2.0 * s)}"/>')
            out.append(f'<line class="leader" x1="{_f(tx1)}" y1="{_f(ty1)}" x2="{_f(ex)}" y2="{_f(ey)}" '
                       f'stroke="#999" stroke-width="{_f(0.8 * s)}"/>')
        radii = layout.radii(llon)
        for k, piece in enumerate(st.pieces):
            x, y = w.point(llon, radii[k])
            out.append(_text(x, y, piece))
        out.append("</g>")
    out.append("</g>")


def _draw_panel(out: list[str], w: _Wheel, info: Sequence[str], grid_names: Sequence[str],
                asp: Sequence[tuple[str, str, str, _AspectStyle]], lons: Mapping[str, float],
                retro: Mapping[str, bool], margin: float, line_h: float, grid_top: float,
                cell: float, glyphs: bool) -> None:
    s = w.s
    x0 = w.size + margin
    out.append('<g id="panel">')
    for k, line in enumerate(info):
        if not line:     # a blank line between the two charts of a bi-wheel
            continue
        piece = _Piece(line, 13.0 * s, "info", bold=(k == 0), fill="#222")
        out.append(_text(x0, margin + line_h * (k + 0.5), piece).replace(
            'text-anchor="middle"', 'text-anchor="start"', 1))
    out.append('</g>')
    n = len(grid_names)
    if n == 0:
        return
    out.append(f'<g id="aspect-grid" data-names={quoteattr("|".join(grid_names))}>')
    index = {name: k for k, name in enumerate(grid_names)}
    for i in range(n):
        for j in range(i + 1):
            x, y = x0 + j * cell, grid_top + i * cell
            diag = i == j
            out.append(f'<rect class="grid-cell{" grid-diagonal" if diag else ""}" x="{_f(x)}" y="{_f(y)}" '
                       f'width="{_f(cell)}" height="{_f(cell)}" fill="{"#eef1f6" if diag else "white"}" '
                       f'stroke="#aaa" stroke-width="{_f(0.7 * s)}"/>')
        name = grid_names[i]
        if name in lons:
            piece = _point_piece(name, 15.0 * s, glyphs)
        else:
            piece = _Piece(name, 9.0 * s, "angle-label", bold=True, fill="#000")
        _fit(piece, cell - 3.0 * s)
        piece.cls = "grid-head"
        cx, cy = x0 + (i + 0.5) * cell, grid_top + (i + 0.5) * cell
        out.append(f'<g class="grid-head" data-name={quoteattr(name)}><title>{escape(name)}</title>'
                   f'{_text(cx, cy, piece)}</g>')
    # One cell per pair; a pair with several aspects shares its cell side by side.
    cells: dict[tuple[int, int], list[tuple[str, str, str, _AspectStyle]]] = {}
    for a in asp:
        i, j = index[a[0]], index[a[1]]
        if i != j:
            cells.setdefault((max(i, j), min(i, j)), []).append(a)
    for (i, j), group in cells.items():
        m = len(group)
        for k, (p1, p2, kind, st) in enumerate(group):
            cx = x0 + (j + 0.5) * cell + (k - 0.5 * (m - 1)) * cell / m
            cy = grid_top + (i + 0.5) * cell
            piece = _Piece(st.glyph if glyphs else st.short, 15.0 * s, "grid-aspect", fill=st.colour)
            _fit(piece, min(cell, cell / m + 1.0 * s) - 3.0 * s)
            out.append(f'<g class="grid-aspect" data-p1={quoteattr(grid_names[i])} '
                       f'data-p2={quoteattr(grid_names[j])} data-kind={quoteattr(kind)}>'
                       f'<title>{escape(f"{p1} {kind} {p2}")}</title>{_text(cx, cy, piece)}</g>')
    out.append("</g>")


def _fit(piece: _Piece, room: float) -> None:
    """Shrinks the piece's font until its estimated box fits a square of side room."""
    big = max(2.0 * piece.half_width(), 2.0 * piece.half_height())
    if big > room:
        piece.size *= room / big


def write_chart_svg(path: str, chart: _ChartLike, aspects: Sequence[_AspectLike] | None = None,
                    **kwargs: Any) -> None:
    """Writes chart_svg(chart, aspects, **kwargs) to path as UTF-8."""
    if not isinstance(path, (str, os.PathLike)):
        # open() would take an int as a file descriptor (and close it afterwards).
        raise TypeError(f"path must be a file name (str or os.PathLike), not "
                        f"{type(path).__name__}")
    text = chart_svg(chart, aspects, **kwargs)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
