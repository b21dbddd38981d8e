"""The chart picture.

Geometry read back from the SVG with xml.etree against the inputs (points, cusps, signs,
aspect chords, the grid), the spreading of close labels, the error messages; and the
picture rendered in headless Chromium, whose page reports the box of every text it laid
out, for a set of crowded charts: no two boxes may meet and every box must lie on the
canvas."""

from __future__ import annotations

import html
import json
import math
import os
import random
import re
import shutil
import subprocess
import tempfile
import xml.etree.ElementTree as ET
from dataclasses import dataclass, field

import pytest

from orrim.svg import FONT_FAMILY, SIGNS, chart_svg, spread, write_chart_svg

NS = {"s": "http://www.w3.org/2000/svg"}


# --- stand-ins for the package's Chart, Point and Time (only what the picture reads) ---

@dataclass(frozen=True, slots=True)
class Point:
    name: str
    lon: float
    lat: float = 0.0
    dist_au: float = 1.0
    speed: float = 1.0

    @property
    def retrograde(self) -> bool:
        return self.speed < 0.0


@dataclass(frozen=True, slots=True)
class Time:
    text: str

    def iso(self) -> str:
        return self.text


@dataclass(frozen=True, slots=True)
class Chart:
    points: dict[str, Point]
    cusps: tuple[float, ...]
    asc: float
    mc: float
    time: Time | None = None
    lat: float = 51.4779
    lon: float = -0.0015
    houses: str = "placidus"


@dataclass(frozen=True, slots=True)
class Aspect:
    p1: str
    p2: str
    kind: str


def make_chart(lons, cusps, retro=(), time="2026-12-15T12:00:00Z", **kw):
    points = {n: Point(n, l, speed=-0.2 if n in retro else 0.9) for n, l in lons.items()}
    return Chart(points, tuple(cusps), cusps[0], cusps[9], Time(time) if time else None, **kw)


ORBS = [(0.0, "conjunction", 8.0), (180.0, "opposition", 8.0), (120.0, "trine", 7.0),
        (90.0, "square", 7.0), (60.0, "sextile", 5.0), (30.0, "semisextile", 2.0),
        (150.0, "quincunx", 2.5), (45.0, "semisquare", 2.0), (135.0, "sesquiquadrate", 2.0),
        (72.0, "quintile", 1.5), (144.0, "biquintile", 1.5)]


def find_aspects(chart):
    names = list(chart.points)
    out = []
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            d = angle_diff(chart.points[a].lon, chart.points[b].lon)
            for exact, kind, orb in ORBS:
                if abs(d - exact) <= orb:
                    out.append(Aspect(a, b, kind))
                    break
    return out


def angle_diff(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0)


TEN = ["Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus",
       "Neptune", "Pluto"]
FOURTEEN = TEN + ["Mean Node", "True Node", "Mean Lilith", "Osculating Lilith"]

# Unequal (Placidus-like) cusps.
CUSPS = (101.2, 126.9, 153.4, 184.0, 219.7, 253.1, 281.2, 306.9, 333.4, 4.0, 39.7, 73.1)
BASE = dict(zip(FOURTEEN, [263.4, 118.0, 245.1, 290.7, 212.3, 114.9, 355.6, 57.9,
                           359.8, 304.5, 343.1, 344.6, 172.4, 180.9]))


def _cusps_about(asc, mc, widths=None):
    """Twelve cusps with the given ASC and MC: houses 10-12 split the arc MC..ASC and
    houses 1-3 the arc ASC..IC, in the given proportions (default equal)."""
    widths = widths or (1, 1, 1)
    arc1 = (asc - mc) % 360.0
    arc2 = (mc + 180.0 - asc) % 360.0
    tot = sum(widths)
    c10 = [mc, mc + arc1 * widths[0] / tot, mc + arc1 * (widths[0] + widths[1]) / tot]
    c1 = [asc, asc + arc2 * widths[0] / tot, asc + arc2 * (widths[0] + widths[1]) / tot]
    c4 = [(c + 180.0) % 360.0 for c in c10]
    c7 = [(c + 180.0) % 360.0 for c in c1]
    c = c1 + c4 + c7 + c10
    return [v % 360.0 for v in c]


def stress_charts():
    cases = {}
    # Five planets within ten degrees.
    lons = dict(BASE)
    lons.update(Sun=100.0, Mercury=102.5, Venus=104.0, Mars=107.0, Jupiter=109.9)
    ch = make_chart({n: lons[n] for n in TEN}, CUSPS, retro={"Mercury"})
    cases["stellium"] = (ch, find_aspects(ch))
    # A point on each angle; the Sun exactly on the Descendant, Venus a degree away.
    asc = 83.4
    cusps = _cusps_about(asc, 335.0)
    lons = dict(BASE)
    lons.update(Sun=(asc + 180.0) % 360.0, Venus=(asc + 181.0) % 360.0, Moon=asc,
                Mars=335.0, Saturn=155.0)
    ch = make_chart({n: lons[n] for n in TEN}, cusps, retro={"Saturn"})
    cases["points_on_angles"] = (ch, find_aspects(ch))
    # The demo's sky of 2026-12-15 15:50 UTC at Greenwich (Placidus), where the Sun's
    # label used to sit on the Descendant's; drawn without aspects (no grid).
    lons = dict(zip(TEN, [263.68171, 335.68249, 254.24783, 218.39061, 156.66781, 147.01331,
                          7.95106, 62.87038, 1.61505, 303.89870]))
    cusps = (85.090, 102.113, 118.948, 139.398, 169.133, 215.775, 265.090, 282.113, 298.948,
             319.398, 349.133, 35.775)
    ch = make_chart(lons, cusps, retro={"Jupiter", "Uranus"}, time="2026-12-15 15:50 UTC")
    cases["greenwich_2026_12_15"] = (ch, None)
    # All fourteen points, with every kind of aspect.
    ch = make_chart(BASE, CUSPS, retro={"Mercury", "Saturn", "Neptune", "True Node"})
    cases["all_fourteen"] = (ch, find_aspects(ch))
    # The same in plain text (no symbol glyphs).
    cases["all_fourteen_text"] = (ch, find_aspects(ch), {"glyphs": False})
    # A small picture.
    cases["all_fourteen_small"] = (ch, find_aspects(ch), {"size": 420})
    # Six points within six degrees, straddling the Ascendant.
    lons = dict(BASE)
    lons.update(Sun=98.0, Moon=99.5, Mercury=101.2, Venus=101.2, Mars=102.0, Pluto=103.9)
    ch = make_chart(lons, CUSPS, retro={"Mercury", "Pluto"})
    cases["stellium_on_ascendant"] = (ch, find_aspects(ch))
    # Far north: the Ascendant near the Midheaven, houses 10-12 a few degrees wide.
    cusps = _cusps_about(20.0, 2.0, widths=(1, 1, 2))
    lons = dict(BASE)
    lons.update(Moon=10.0, Mars=2.5, Venus=19.0, Jupiter=182.0)
    ch = make_chart(lons, cusps, lat=67.9, retro={"Jupiter"})
    aspects = find_aspects(ch) + [Aspect("Sun", "ASC", "square"), Aspect("Moon", "MC", "sextile"),
                                  # two aspects of one pair share a grid cell
                                  Aspect("Sun", "Pluto", "parallel"), Aspect("Pluto", "Sun", "square"),
                                  Aspect("Sun", "Pluto", "contraparallel")]
    cases["narrow_houses"] = (ch, aspects)
    # Fourteen points and six stars within five degrees.
    names = FOURTEEN + ["Regulus", "Spica", "Aldebaran", "Antares", "Sirius", "Algol"]
    lons = {n: 200.0 + 5.0 * k / len(names) for k, n in enumerate(names)}
    ch = make_chart(lons, CUSPS, retro={"Pluto"}, time=None)
    cases["pile_up"] = (ch, find_aspects(ch), {"title": "Everything in Libra"})
    # Random charts.
    for seed in (1, 2, 3):
        rng = random.Random(seed)
        asc = rng.uniform(0, 360)
        cusps = _cusps_about(asc, (asc - rng.uniform(60, 120)) % 360,
                             widths=tuple(rng.uniform(0.5, 1.5) for _ in range(3)))
        centre = rng.uniform(0, 360)
        lons = {n: (centre + rng.gauss(0, 40)) % 360 for n in FOURTEEN}
        ch = make_chart(lons, cusps, retro={n for n in FOURTEEN if rng.random() < 0.3})
        cases[f"random_{seed}"] = (ch, find_aspects(ch))
    # Twenty stelliums: six points within ten degrees, anywhere on the wheel (on the
    # angles too), with the other points scattered.
    for seed in range(20):
        rng = random.Random(100 + seed)
        asc = rng.uniform(0, 360)
        cusps = _cusps_about(asc, (asc - rng.uniform(60, 120)) % 360,
                             widths=tuple(rng.uniform(0.5, 1.5) for _ in range(3)))
        centre = asc + rng.choice((0.0, 90.0, 180.0, 270.0)) if seed % 4 == 0 else \
            rng.uniform(0, 360)
        crowd = rng.sample(FOURTEEN, 6)
        lons = {n: rng.uniform(0, 360) for n in FOURTEEN}
        for n in crowd:
            lons[n] = (centre + rng.uniform(-5.0, 5.0)) % 360
        ch = make_chart(lons, cusps, retro={n for n in FOURTEEN if rng.random() < 0.3})
        cases[f"stellium_{seed:02d}"] = (ch, find_aspects(ch))
    # A bi-wheel: the fourteen points inside, a crowded outer chart (a stellium of
    # transits across the Ascendant); and the dark theme.
    base = cases["all_fourteen"][0]
    outer_lons = dict(BASE)
    outer_lons.update(Sun=80.0, Moon=82.0, Mercury=84.5, Venus=86.0, Mars=88.0, Saturn=89.0)
    outer = make_chart(outer_lons, CUSPS, retro={"Saturn", "Pluto"})
    cross = [Aspect(a, b, kind) for a in TEN for b in TEN for exact, kind, orb in ORBS[:5]
             if abs(angle_diff(base.points[a].lon, outer.points[b].lon) - exact) <= orb / 4]
    cases["biwheel"] = (base, find_aspects(base), {"outer": outer, "outer_aspects": cross,
                                                   "outer_title": "transits"})
    cases["all_fourteen_dark"] = (base, find_aspects(base), {"theme": "dark"})
    return {k: (v[0], v[1], v[2] if len(v) > 2 else {}) for k, v in cases.items()}


CASES = stress_charts()


# --- rendering in headless Chromium ---

MEASURE = """
<script>
const out = {};
for (const div of document.querySelectorAll('div.case')) {
  const svg = div.querySelector('svg');
  const r0 = svg.getBoundingClientRect();
  const boxes = [];
  for (const t of svg.querySelectorAll('text')) {
    const r = t.getBoundingClientRect();
    const owner = t.closest('g[id]');
    boxes.push({text: t.textContent, cls: t.getAttribute('class'),
                owner: owner ? owner.id : '',
                x0: r.left - r0.left, y0: r.top - r0.top,
                x1: r.right - r0.left, y1: r.bottom - r0.top});
  }
  out[div.id] = {width: r0.width, height: r0.height, boxes: boxes};
}
document.getElementById('boxes').textContent = JSON.stringify(out);
</script>
"""


def chromium():
    """The headless browser (Debian's chromium package), or a failure saying how to
    get it: the picture's test needs it and must not pass without it."""
    for name in (os.environ.get("ORRIM_CHROMIUM", ""), "chromium", "chromium-browser"):
        if name and shutil.which(name):
            return shutil.which(name)
    pytest.fail("Chromium not found: install Debian's 'chromium' package "
                "(apt-get install chromium fonts-dejavu-core fonts-symbola) "
                "or set ORRIM_CHROMIUM")


def render_boxes(svgs):
    """{case: {"width", "height", "boxes": [...]}} for the SVG texts, laid out by Chromium
    in one page."""
    browser = chromium()
    with tempfile.TemporaryDirectory() as tmp:
        body = "".join(f'<div class="case" id="{name}">{text}</div>' for name, text in svgs.items())
        page = os.path.join(tmp, "page.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write('<!doctype html><html><head><meta charset="utf-8"></head>'
                    f'<body style="margin:0">{body}<pre id="boxes"></pre>{MEASURE}</body></html>')
        run = subprocess.run(
            [browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
             f"--user-data-dir={os.path.join(tmp, 'profile')}", "--dump-dom",
             "file://" + page],
            capture_output=True, text=True, timeout=300,
            # The browser is not ours: the sanitizer runtimes a sanitized test run
            # preloads into Python are kept out of it.
            env={k: v for k, v in os.environ.items() if k != "LD_PRELOAD"})
    m = re.search(r'<pre id="boxes">(.*?)</pre>', run.stdout, re.S)
    assert m and m.group(1), f"Chromium gave no boxes (exit {run.returncode}): {run.stderr[-2000:]}"
    return json.loads(html.unescape(m.group(1)))


@pytest.fixture(scope="module")
def rendered():
    svgs = {name: chart_svg(ch, asp, **kw) for name, (ch, asp, kw) in CASES.items()}
    return svgs, render_boxes(svgs)


def _overlaps(boxes):
    bad = []
    for i, a in enumerate(boxes):
        for b in boxes[:i]:
            dx = min(a["x1"], b["x1"]) - max(a["x0"], b["x0"])
            dy = min(a["y1"], b["y1"]) - max(a["y0"], b["y0"])
            if dx > 0.01 and dy > 0.01:
                bad.append(f'{b["owner"]}/{b["cls"]} {b["text"]!r} and '
                           f'{a["owner"]}/{a["cls"]} {a["text"]!r} share {dx:.1f} x {dy:.1f} px')
    return bad


@pytest.mark.parametrize("case", sorted(CASES))
def test_rendered_labels_never_overlap(rendered, case):
    svgs, result = rendered
    page = result[case]
    root = ET.fromstring(svgs[case])
    texts = root.findall(".//s:text", NS)
    boxes = page["boxes"]
    assert len(boxes) == len(texts) > 0
    assert page["width"] == pytest.approx(float(root.get("width")), abs=0.02)
    assert page["height"] == pytest.approx(float(root.get("height")), abs=0.02)
    for b in boxes:
        assert b["x1"] - b["x0"] > 1.0 and b["y1"] - b["y0"] > 1.0, b
        assert b["x0"] >= 0.0 and b["y0"] >= 0.0, b
        assert b["x1"] <= page["width"] and b["y1"] <= page["height"], b
    bad = _overlaps(boxes)
    assert not bad, f"{len(bad)} overlapping labels in {case}:\n" + "\n".join(bad[:20])


def test_rendered_sun_on_the_descendant_keeps_clear_of_its_name(rendered):
    """The case seen on the demo chart: the Sun right on the Descendant."""
    _, result = rendered
    boxes = result["points_on_angles"]["boxes"]
    sun = [b for b in boxes if b["owner"] == "point-Sun"]
    dsc = [b for b in boxes if b["owner"] == "angle-DSC"]
    assert len(sun) == 4 and len(dsc) == 4
    assert [b["text"] for b in dsc][0] == "DSC"
    assert not _overlaps(sun + dsc)
    # and on the demo's chart, the Sun 1.4 degrees from the Descendant
    boxes = result["greenwich_2026_12_15"]["boxes"]
    sun = [b for b in boxes if b["owner"] == "point-Sun"]
    dsc = [b for b in boxes if b["owner"] == "angle-DSC"]
    assert len(sun) == 4 and len(dsc) == 4 and not _overlaps(sun + dsc)


# --- geometry read back from the SVG ---

SIZE = 720.0
C = SIZE / 2.0


def page_longitude(x, y, asc):
    """The longitude a page position stands for: the Ascendant at nine o'clock,
    longitude growing anticlockwise (page y grows downwards)."""
    return (math.degrees(math.atan2(C - y, x - C)) - 180.0 + asc) % 360.0


def radius(x, y):
    return math.hypot(x - C, y - C)


@pytest.fixture(scope="module")
def full():
    ch, asp, _ = CASES["all_fourteen"]
    return ch, asp, ET.fromstring(chart_svg(ch, asp, title="test\nchart"))


def test_points_are_marked_at_their_longitudes_with_degrees_and_minutes(full):
    ch, _, svg = full
    for name, p in ch.points.items():
        g = svg.find(f".//s:g[@id='point-{name.replace(' ', '-')}']", NS)
        assert g.get("data-name") == name
        assert float(g.get("data-lon")) == p.lon
        tick = g.find("s:line[@class='point-tick']", NS)
        for end in ("1", "2"):
            x, y = float(tick.get("x" + end)), float(tick.get("y" + end))
            assert angle_diff(page_longitude(x, y, ch.asc), p.lon) < 0.01, name
        # the leader runs from the tick to the label stack
        leader = g.find("s:line[@class='leader']", NS)
        assert (leader.get("x1"), leader.get("y1")) == (tick.get("x2"), tick.get("y2"))
        llon = float(g.get("data-label-lon"))
        x2, y2 = float(leader.get("x2")), float(leader.get("y2"))
        assert angle_diff(page_longitude(x2, y2, ch.asc), llon) < 0.01, name
        texts = g.findall("s:text", NS)
        for t in texts:
            assert angle_diff(page_longitude(float(t.get("x")), float(t.get("y")), ch.asc), llon) < 0.01
        deg = p.lon % 30.0
        sign = int(p.lon // 30.0)
        assert texts[1].text == f"{int(deg)}\u00b0"
        assert texts[2].text == chr(0x2648 + sign) + "\ufe0e"
        assert texts[3].text == f"{int(round(deg % 1 * 60, 9)):02d}\u2032"
        assert (len(texts) == 5 and texts[4].text == "\u211e") == p.retrograde
        assert f"{SIGNS[sign]}" in g.find("s:title", NS).text
        # an aspect-circle dot at the exact longitude
    dots = svg.findall(".//s:circle[@class='aspect-dot']", NS)
    assert sorted(d.find("s:title", NS).text for d in dots) == sorted(ch.points)
    for d in dots:
        lon = ch.points[d.find("s:title", NS).text].lon
        assert angle_diff(page_longitude(float(d.get("cx")), float(d.get("cy")), ch.asc), lon) < 0.01


@pytest.mark.parametrize("name, glyph, suffix", [
    ("Sun", "\u2609", None), ("Moon", "\u263d", None), ("Mercury", "\u263f", None),
    ("Venus", "\u2640", None), ("Mars", "\u2642", None), ("Jupiter", "\u2643", None),
    ("Saturn", "\u2644", None), ("Uranus", "\u2645", None), ("Neptune", "\u2646", None),
    ("Pluto", "\u2647", None), ("Mean Node", "\u260a", "m"), ("True Node", "\u260a", "t"),
    ("Mean Lilith", "\u26b8", "m"), ("Osculating Lilith", "\u26b8", "o"),
])
def test_point_glyphs(full, name, glyph, suffix):
    _, _, svg = full
    t = svg.find(f".//s:g[@id='point-{name.replace(' ', '-')}']/s:text", NS)
    assert t.get("class") == "point-glyph"
    assert t.text == glyph
    span = t.find("s:tspan", NS)
    assert (span.text if span is not None else None) == suffix


def test_angles_are_labelled_with_their_places(full):
    ch, _, svg = full
    for label, lon in (("ASC", ch.asc), ("MC", ch.mc), ("DSC", (ch.asc + 180) % 360),
                       ("IC", (ch.mc + 180) % 360)):
        g = svg.find(f".//s:g[@id='angle-{label}']", NS)
        texts = [t.text for t in g.findall("s:text", NS)]
        assert texts == [label, f"{int(lon % 30)}\u00b0", chr(0x2648 + int(lon // 30)) + "\ufe0e",
                         f"{int(round(lon % 1 * 60, 9)):02d}\u2032"]
        # an angle's stack holds its place unless another angle crowds it
        assert angle_diff(float(g.get("data-label-lon")), lon) < 1e-3
        axis = svg.find(f".//s:line[@id='axis-{label}']", NS)
        assert angle_diff(page_longitude(float(axis.get("x2")), float(axis.get("y2")), ch.asc), lon) < 0.01


def test_every_cusp_is_drawn_radially_at_its_longitude(full):
    ch, _, svg = full
    lines = {ln.get("id"): ln for ln in svg.findall(".//s:line", NS)
             if (ln.get("class") or "").startswith("cusp")}
    assert sorted(lines) == sorted(f"cusp-{n}" for n in range(1, 13))
    for n, lon in enumerate(ch.cusps, start=1):
        ln = lines[f"cusp-{n}"]
        p1 = float(ln.get("x1")), float(ln.get("y1"))
        p2 = float(ln.get("x2")), float(ln.get("y2"))
        assert angle_diff(page_longitude(*p1, ch.asc), lon) < 0.01
        assert angle_diff(page_longitude(*p2, ch.asc), lon) < 0.01
        assert radius(*p1) < radius(*p2)
        assert ("angle" in ln.get("class").split()) == (n in (1, 4, 7, 10))
    numbers = sorted(int(t.text) for t in svg.findall(".//s:text[@class='house-number']", NS))
    assert numbers == list(range(1, 13))


def test_ascendant_is_on_the_left_and_midheaven_at_the_top(full):
    _, _, svg = full
    asc = svg.find(".//s:line[@id='axis-ASC']", NS)
    assert float(asc.get("x2")) < 10.0 and abs(float(asc.get("y2")) - C) < 0.01
    mc = svg.find(".//s:line[@id='axis-MC']", NS)
    assert float(mc.get("y2")) < 20.0   # the MC 97.2 degrees before the Ascendant


def test_signs_start_at_multiples_of_thirty_degrees(full):
    ch, _, svg = full
    signs = svg.findall(".//s:path[@class='sign']", NS)
    assert len(signs) == 12
    for k, path in enumerate(signs):
        start = float(path.get("data-start"))
        assert start == 30.0 * k
        _, x, y = path.get("d").split()[:3]
        # path coordinates are written to 0.01 px, some 0.002 degrees at the rim
        assert angle_diff(page_longitude(float(x), float(y), ch.asc), start) < 3e-3
        t = svg.find(f".//s:text[@id='sign-glyph-{SIGNS[k]}']", NS)
        assert t.text == chr(0x2648 + k) + "\ufe0e"
        assert angle_diff(page_longitude(float(t.get("x")), float(t.get("y")), ch.asc), 30 * k + 15) < 0.01


COLOURS = {"opposition": "#c0392b", "square": "#e0442a", "trine": "#1f5fbf",
           "sextile": "#1c9aa8", "semisextile": "#4f9a3a", "quincunx": "#8e44ad",
           "semisquare": "#d4781a", "sesquiquadrate": "#d4781a", "quintile": "#8a7a12",
           "biquintile": "#8a7a12"}
GLYPHS = {"conjunction": "\u260c", "opposition": "\u260d", "square": "\u25a1",
          "trine": "\u25b3", "sextile": "\u26b9", "semisextile": "\u26ba",
          "quincunx": "\u26bb", "semisquare": "\u2220", "sesquiquadrate": "\u26bc",
          "quintile": "Q", "biquintile": "bQ"}


def test_aspect_chords_join_the_points_in_the_colour_of_their_kind(full):
    ch, asp, svg = full
    kinds = {a.kind for a in asp}
    assert kinds == set(GLYPHS), kinds        # the case exercises every kind
    lines = svg.findall(".//s:line[@class='aspect']", NS)
    drawn = {ln.get("id"): ln for ln in lines}
    chords = [a for a in asp if a.kind != "conjunction"]
    assert len(drawn) == len(lines) == len(chords)
    r_circle = None
    for a in chords:
        ln = drawn[f"aspect-{a.p1.replace(' ', '-')}-{a.p2.replace(' ', '-')}"]
        assert ln.get("data-kind") == a.kind
        assert ln.get("stroke") == COLOURS[a.kind]
        minor = a.kind not in ("opposition", "square", "trine", "sextile")
        assert (ln.get("stroke-dasharray") is not None) == minor
        for end, p in (("1", a.p1), ("2", a.p2)):
            x, y = float(ln.get("x" + end)), float(ln.get("y" + end))
            assert angle_diff(page_longitude(x, y, ch.asc), ch.points[p].lon) < 0.01
            r = radius(x, y)
            r_circle = r_circle or r
            assert r == pytest.approx(r_circle, abs=0.02)


def test_aspect_grid(full):
    ch, asp, svg = full
    grid = svg.find(".//s:g[@id='aspect-grid']", NS)
    names = grid.get("data-names").split("|")
    assert names == list(ch.points)
    heads = grid.findall("s:g[@class='grid-head']", NS)
    assert [h.get("data-name") for h in heads] == names
    assert len(grid.findall("s:rect", NS)) == len(names) * (len(names) + 1) // 2
    cells = {(g.get("data-p1"), g.get("data-p2")): g for g in grid.findall("s:g[@class='grid-aspect']", NS)}
    assert len(cells) == len(asp)
    for a in asp:
        i, j = names.index(a.p1), names.index(a.p2)
        key = (a.p2, a.p1) if j > i else (a.p1, a.p2)   # row below the diagonal
        g = cells[key]
        assert g.get("data-kind") == a.kind
        assert g.find("s:text", NS).text == GLYPHS[a.kind]
        # the glyph sits in row max(i, j), column min(i, j)
        t = g.find("s:text", NS)
        hi, lo = max(i, j), min(i, j)
        row_head = heads[hi].find("s:text", NS)
        col_head = heads[lo].find("s:text", NS)
        assert t.get("y") == row_head.get("y") and t.get("x") == col_head.get("x")


def test_several_aspects_of_one_pair():
    ch, asp, _ = CASES["narrow_houses"]
    svg = ET.fromstring(chart_svg(ch, asp))
    cell = [g for g in svg.findall(".//s:g[@class='grid-aspect']", NS)
            if {g.get("data-p1"), g.get("data-p2")} == {"Sun", "Pluto"}]
    assert [g.get("data-kind") for g in cell] == ["parallel", "square", "contraparallel"]
    assert [g.find("s:text", NS).text for g in cell] == ["\u2225", "\u25a1", "\u22d5"]
    xs = [float(g.find("s:text", NS).get("x")) for g in cell]
    assert xs == sorted(xs) and len(set(xs)) == 3
    # declination aspects get no chord; the square gets one, under a unique id
    ids = [ln.get("id") for ln in svg.findall(".//s:line[@class='aspect']", NS)]
    assert len(ids) == len(set(ids))
    assert "aspect-Pluto-Sun" in ids and "aspect-Sun-Pluto" not in ids


def test_aspects_to_the_angles_join_the_grid():
    ch, asp, _ = CASES["narrow_houses"]
    svg = ET.fromstring(chart_svg(ch, asp))
    grid = svg.find(".//s:g[@id='aspect-grid']", NS)
    assert grid.get("data-names").split("|") == list(ch.points) + ["ASC", "MC"]
    ln = svg.find(".//s:line[@id='aspect-Sun-ASC']", NS)
    assert angle_diff(page_longitude(float(ln.get("x2")), float(ln.get("y2")), ch.asc), ch.asc) < 0.01


def test_title_and_information(full):
    _, _, svg = full
    info = [t.text for t in svg.findall(".//s:g[@id='panel']/s:text", NS)]
    assert info == ["test", "chart", "2026-12-15T12:00:00Z", "51.4779\u00b0 N  0.0015\u00b0 W",
                    "houses: placidus"]
    assert svg.find("s:title", NS).text == "test"
    desc = svg.find("s:desc", NS).text
    assert "Sun: 23\u00b024\u2032 Sagittarius" in desc and "Mercury: 5\u00b006\u2032 Sagittarius, retrograde" in desc


def test_fonts_named_for_the_glyphs(full):
    _, _, svg = full
    assert svg.get("font-family") == FONT_FAMILY
    families = [f.strip().strip("'") for f in FONT_FAMILY.split(",")]
    assert families[0] == "DejaVu Sans" and "Symbola" in families and families[-1] == "sans-serif"


def test_text_fallback_has_no_symbols():
    ch, asp, kw = CASES["all_fourteen_text"]
    svg = ET.fromstring(chart_svg(ch, asp, **kw))
    for t in svg.iter(f"{{{NS['s']}}}text"):
        text = "".join(t.itertext())
        assert not any(0x2100 <= ord(c) <= 0x27ff or c == "\ufe0e" for c in text), text
    assert svg.find(".//s:g[@id='point-Sun']/s:text", NS).text == "Su"


def test_output_is_deterministic_and_escaped(tmp_path):
    ch, asp, _ = CASES["all_fourteen"]
    odd = Chart({**ch.points, 'Star "<&>"': Point('Star "<&>"', 12.0)}, ch.cusps, ch.asc, ch.mc)
    a = chart_svg(odd, asp, title="A & B <c>")
    assert a == chart_svg(odd, asp, title="A & B <c>")
    root = ET.fromstring(a)
    g = root.find(".//s:g[@data-name='Star \"<&>\"']", NS)
    assert g is not None and g.find("s:text", NS).text == "Sta"
    path = tmp_path / "c.svg"
    write_chart_svg(str(path), odd, asp, title="A & B <c>")
    assert path.read_text(encoding="utf-8") == a


def test_no_points_no_aspects():
    svg = ET.fromstring(chart_svg(make_chart({}, CUSPS, time=None)))
    assert svg.find(".//s:g[@id='aspect-grid']", NS) is None
    assert len(svg.findall(".//s:g[@class='angle']", NS)) == 4


def test_grid_only_when_aspects_are_given():
    ch = CASES["all_fourteen"][0]
    assert ET.fromstring(chart_svg(ch)).find(".//s:g[@id='aspect-grid']", NS) is None
    grid = ET.fromstring(chart_svg(ch, [])).find(".//s:g[@id='aspect-grid']", NS)
    assert len(grid.findall("s:g[@class='grid-head']", NS)) == 14
    assert grid.findall("s:g[@class='grid-aspect']", NS) == []


def test_missing_browser_fails_the_test(monkeypatch):
    monkeypatch.setenv("ORRIM_CHROMIUM", "")
    monkeypatch.setattr(shutil, "which", lambda name: None)
    with pytest.raises(pytest.fail.Exception) as info:
        chromium()
    assert "install Debian's 'chromium' package" in str(info.value)


@pytest.mark.parametrize("lons, sep, expected", [
    ([10.0, 100.0, 200.0], 5.0, [10.0, 100.0, 200.0]),        # nothing to spread
    ([50.0, 50.0, 50.0], 5.0, [45.0, 50.0, 55.0]),            # symmetric about the mean
    ([359.0, 1.0], 6.0, [357.0, 3.0]),                        # across 0 Aries
    ([10.0, 12.0, 17.0], 5.0, [8.0, 13.0, 18.0]),             # the pair absorbs its neighbour
    ([0.0, 90.0, 180.0, 270.0], 100.0, [0.0, 90.0, 180.0, 270.0]),   # spacing capped at 360/n
])
def test_spread(lons, sep, expected):
    got = spread(lons, sep)
    # equal longitudes may take their places in any order
    assert all(angle_diff(g, e) < 1e-9 for g, e in zip(sorted(got), sorted(expected))), got


def test_spread_heavy_points_hold_their_places():
    got = spread([100.0, 100.5, 101.0], 4.0, weights=[1.0, 1000.0, 1.0])
    assert got[1] == pytest.approx(100.5, abs=0.01)
    assert got[0] == pytest.approx(96.5, abs=0.01) and got[2] == pytest.approx(104.5, abs=0.01)


def test_spread_with_separation_by_position():
    # labels need 10 degrees in the first half of the circle, 2 in the other
    got = spread([10.0, 11.0, 200.0, 201.0], lambda i, j, lon: 10.0 if lon % 360 < 180 else 2.0)
    assert angle_diff(got[0], got[1]) == pytest.approx(10.0)
    assert angle_diff(got[2], got[3]) == pytest.approx(2.0)


@pytest.mark.parametrize("mutate, exc, message", [
    (lambda c: Chart(c.points, c.cusps[:11], c.asc, c.mc), ValueError,
     "chart_svg: a chart wheel needs exactly 12 house cusps, not 11"),
    (lambda c: Chart({**c.points, "Sun": Point("Sun", float("nan"))}, c.cusps, c.asc, c.mc),
     ValueError, "chart_svg: the longitude of Sun is not finite (nan)"),
    (lambda c: Chart(c.points, c.cusps, float("inf"), c.mc), ValueError,
     "chart_svg: asc is not finite (inf)"),
    (lambda c: Chart(c.points, c.cusps[:3] + ("x",) + c.cusps[4:], c.asc, c.mc), TypeError,
     "chart_svg: cusp 4 must be a number, not str"),
    (lambda c: Chart({"Sun": Point("Sun", None)}, c.cusps, c.asc, c.mc), TypeError,
     "chart_svg: the longitude of Sun must be a number, not NoneType"),
])
def test_bad_charts_are_refused(mutate, exc, message):
    ch = mutate(CASES["all_fourteen"][0])
    with pytest.raises(exc) as info:
        chart_svg(ch)
    assert str(info.value) == message


def test_bad_aspect_and_size_are_refused():
    ch = CASES["all_fourteen"][0]
    with pytest.raises(ValueError) as info:
        chart_svg(ch, [Aspect("Sun", "Chiron", "trine")])
    assert str(info.value) == "chart_svg: an aspect names 'Chiron', which is not a point of the chart"
    for size in (100, float("nan"), 20000):
        with pytest.raises(ValueError) as info:
            chart_svg(ch, size=size)
        assert str(info.value) == f"chart_svg: size must be between 200 and 10000 px, not {size!r}"


def test_bi_wheel_outer_points_at_their_longitudes():
    ch, asp, kw = CASES["biwheel"]
    svg = ET.fromstring(chart_svg(ch, asp, **kw))
    outer = kw["outer"]
    groups = svg.findall(".//s:g[@class='outer-point']", NS)
    assert [g.get("data-name") for g in groups] == list(outer.points)
    for g in groups:
        lon = outer.points[g.get("data-name")].lon
        tick = g.find("s:line[@class='outer-tick']", NS)
        assert angle_diff(page_longitude(float(tick.get("x1")), float(tick.get("y1")), ch.asc),
                          lon) < 0.01
        sign, deg, minute = int(lon // 30), int(lon % 30), int(round(lon % 1 * 60, 9))
        degree = g.findall("s:text", NS)[1].text
        assert degree.startswith(f"{deg}\u00b0") and f"{minute:02d}\u2032" in degree
    chords = svg.findall(".//s:line[@class='outer-aspect']", NS)
    assert len(chords) == sum(a.kind != "conjunction" for a in kw["outer_aspects"]) > 0
    info = [t.text for t in svg.findall(".//s:g[@id='panel']/s:text", NS)]
    assert "transits" in info
    with pytest.raises(ValueError) as err:
        chart_svg(ch, outer_aspects=kw["outer_aspects"])
    assert str(err.value) == "chart_svg: outer_aspects need the outer chart (outer=)"


def test_themes():
    ch, asp, _ = CASES["all_fourteen"]
    light = chart_svg(ch, asp)
    dark = chart_svg(ch, asp, theme="dark")
    assert 'class="background" width' in dark and 'fill="#1b1d24"' in dark
    assert 'fill="white"' in light and 'fill="white"' not in dark
    # the same picture, only the colours change
    strip = re.compile(r'(fill|stroke)="[^"]+"')
    assert strip.sub("", light) == strip.sub("", dark)
    with pytest.raises(ValueError) as err:
        chart_svg(ch, theme="sepia")
    assert str(err.value) == "chart_svg: theme must be one of light, dark, not 'sepia'"


def test_package_chart_wheel_shows_its_aspects_houses_and_panel():
    import orrim
    from orrim.birth import local_time

    sky = orrim.Sky()
    chart = sky.chart(local_time(1879, 3, 14, 11, 30, tz="LMT", place="Ulm"), place="Ulm")
    svg = ET.fromstring(chart.to_svg(name="Albert Einstein"))
    # the major aspects by default, their chords and the grid
    assert svg.findall(".//s:line[@class='aspect']", NS)
    assert svg.find(".//s:g[@id='aspect-grid']", NS) is not None
    # cusps run from the aspect circle across the points' ring to the zodiac
    # the inner radius of the zodiac ring: the second arc of a sign's outline
    outline = svg.find(".//s:path[@class='sign']", NS).get("d").split()
    zodiac_inner = float(outline[outline.index("A", outline.index("A") + 1) + 1])
    ends = {}
    for ln in svg.findall(".//s:line[@id]", NS):
        if ln.get("id", "").startswith("cusp-"):
            ends[int(ln.get("id")[5:])] = radius(float(ln.get("x2")), float(ln.get("y2")))
    assert sorted(ends) == list(range(1, 13))
    for n, r in ends.items():
        if n in (1, 4, 7, 10):      # the angles' cusps stop below their labels
            assert r < zodiac_inner - 40.0
        else:
            assert r == pytest.approx(zodiac_inner, abs=0.02)
    info = [t.text for t in svg.findall(".//s:g[@id='panel']/s:text", NS)]
    assert info == ["Albert Einstein", "1879-03-14 11:30:00 LMT (UTC+00:39:58)",
                    "1879-03-14 10:50:02 UTC", "Ulm, DE", "48.3984\u00b0 N  9.9916\u00b0 E",
                    "houses: Placidus", "zodiac: tropical", "\u0394T -2.9 s, SMH 2016 spline"]
    none = ET.fromstring(chart.to_svg(aspects="none"))
    assert none.findall(".//s:line[@class='aspect']", NS) == []
    # a bi-wheel of the chart and its transits, the aspects between them by default
    transits = sky.chart(orrim.Time.utc(2027, 1, 4, 18), place="Ulm")
    bi = ET.fromstring(chart.to_svg(outer=transits, outer_title="transits"))
    assert len(bi.findall(".//s:g[@class='outer-point']", NS)) == len(transits.points)
    assert bi.findall(".//s:line[@class='outer-aspect']", NS)
