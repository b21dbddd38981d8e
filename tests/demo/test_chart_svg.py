"""The chart wheel: the drawn angles of planets, cusps and signs, read back from the SVG
with xml.etree, against the inputs; and the spreading of close labels."""

import math
import pathlib
import sys
import xml.etree.ElementTree as ET

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "demo"))

from chart_svg import chart_svg, spread  # noqa: E402

NS = {"s": "http://www.w3.org/2000/svg"}
SIZE = 600.0
C = SIZE / 2.0

# A Placidus-like set of cusps (unequal houses) and planets with a tight cluster across
# 0 Aries, a pair one degree apart and a retrograde body.
CUSPS = [101.2, 126.9, 153.4, 184.0, 219.7, 253.1, 281.2, 306.9, 333.4, 4.0, 39.7, 73.1]
PLANETS = [("Sun", 359.2, False), ("Moon", 0.4, False), ("Mercury", 1.1, True),
           ("Venus", 358.6, False), ("Mars", 120.0, False), ("Jupiter", 121.0, False),
           ("Saturn", 240.0, True), ("Uranus", 60.0, False), ("Neptune", 300.5, False),
           ("Pluto", 180.25, False)]
ASC, MC = CUSPS[0], CUSPS[9]


def page_longitude(x, y, asc=ASC):
    """The longitude a point on the page stands for: the Ascendant at nine o'clock,
    longitude growing anticlockwise (page y grows downwards)."""
    return (math.degrees(math.atan2(C - y, x - C)) - 180.0 + asc) % 360.0


def radius(x, y):
    return math.hypot(x - C, y - C)


def angle_diff(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0)


@pytest.fixture(scope="module")
def svg():
    return ET.fromstring(chart_svg(PLANETS, CUSPS, ASC, MC, title="test\nchart"))


def test_planet_markers_sit_at_their_longitudes(svg):
    for name, lon, retro in PLANETS:
        group = svg.find(f".//s:g[@id='planet-{name}']", NS)
        marker = group.find("s:circle[@class='planet-marker']", NS)
        x, y = float(marker.get("cx")), float(marker.get("cy"))
        assert angle_diff(page_longitude(x, y), lon) < 1e-9, name
        label = group.find("s:text[@class='planet-label']", NS).text
        assert label.endswith(" R") == retro
        deg = lon % 30.0
        assert f"{int(deg)}\u00b0{int(deg % 1 * 60):02d}'" in label


def test_every_cusp_is_drawn_radially_at_its_longitude(svg):
    lines = svg.findall(".//s:line[@class]", NS)
    cusps = {ln.get("id"): ln for ln in lines if ln.get("class").startswith("cusp")}
    assert sorted(cusps) == sorted(f"cusp-{n}" for n in range(1, 13))
    for n, lon in enumerate(CUSPS, start=1):
        ln = cusps[f"cusp-{n}"]
        p1 = float(ln.get("x1")), float(ln.get("y1"))
        p2 = float(ln.get("x2")), float(ln.get("y2"))
        assert angle_diff(page_longitude(*p1), lon) < 1e-9
        assert angle_diff(page_longitude(*p2), lon) < 1e-9
        assert radius(*p1) < radius(*p2)
        assert ("angle" in ln.get("class").split()) == (n in (1, 4, 7, 10))


def test_ascendant_is_on_the_left_and_midheaven_at_the_top(svg):
    asc = svg.find(".//s:line[@id='cusp-1']", NS)
    x2, y2 = float(asc.get("x2")), float(asc.get("y2"))
    assert x2 < C - 250 and abs(y2 - C) < 1e-9
    mc = svg.find(".//s:line[@id='cusp-10']", NS)
    assert float(mc.get("y2")) < C - 250   # MC 97.2 degrees before the Ascendant


def test_signs_start_at_multiples_of_thirty_degrees(svg):
    signs = svg.findall(".//s:path[@class='sign']", NS)
    assert len(signs) == 12
    for k, path in enumerate(signs):
        start = float(path.get("data-start"))
        assert start == 30.0 * k
        _, x, y = path.get("d").split()[:3]
        # path coordinates are written to 0.001 px, some 2e-4 degrees at the rim
        assert angle_diff(page_longitude(float(x), float(y)), start) < 1e-3
    labels = [t.text for t in svg.findall(".//s:text[@class='sign-label']", NS)]
    assert labels[0] == "Aries" and labels[11] == "Pisces"


def test_labels_of_close_planets_are_spread_apart(svg):
    label_lons = []
    for name, lon, _ in PLANETS:
        text = svg.find(f".//s:g[@id='planet-{name}']/s:text", NS)
        llon = page_longitude(float(text.get("x")), float(text.get("y")))
        assert angle_diff(llon, lon) < 12.0, name
        label_lons.append(llon)
    for i in range(len(label_lons)):
        for j in range(i):
            assert angle_diff(label_lons[i], label_lons[j]) >= 5.0 - 1e-6


@pytest.mark.parametrize("lons, sep, expected", [
    ([10.0, 100.0, 200.0], 5.0, [10.0, 100.0, 200.0]),        # nothing to spread
    ([50.0, 50.0, 50.0], 5.0, [45.0, 50.0, 55.0]),            # symmetric about the mean
    ([359.0, 1.0], 6.0, [357.0, 3.0]),                        # across 0 Aries
    ([10.0, 12.0, 17.0], 5.0, [8.0, 13.0, 18.0]),           # the pair absorbs its neighbour
    ([0.0, 90.0, 180.0, 270.0], 100.0, [0.0, 90.0, 180.0, 270.0]),   # spacing capped at 360/n
])
def test_spread(lons, sep, expected):
    got = spread(lons, sep)
    # equal longitudes may take their places in any order
    assert all(angle_diff(g, e) < 1e-9 for g, e in zip(sorted(got), sorted(expected))), got


def test_wrong_number_of_cusps_is_refused():
    with pytest.raises(ValueError, match="a chart wheel needs exactly 12 house cusps"):
        chart_svg(PLANETS, CUSPS[:11], ASC, MC)
