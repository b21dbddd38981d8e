"""The SVG world maps of eclipses and the shapefile reader under them: the land of
Natural Earth's 1:10m countries, the curves of a solar eclipse's path, the shading of a
lunar eclipse's visibility, malformed files."""

import struct
import xml.etree.ElementTree as ET

import pytest


@pytest.fixture(scope="module")
def sky():
    import orrim

    return orrim.Sky()


def test_land_from_natural_earth():
    from orrim import maps

    rings = maps.world_land_rings()
    assert len(rings) > 200
    lons = [p[0] for r in rings for p in r]
    lats = [p[1] for r in rings for p in r]
    assert -180.0 <= min(lons) and max(lons) <= 180.0 + 1e-9
    assert -90.0 <= min(lats) < -80.0 < 80.0 < max(lats) <= 90.0


def test_solar_map(sky):
    import orrim
    from orrim import maps

    (e,) = sky.solar_eclipses(orrim.Time.utc(2024, 4, 1), orrim.Time.utc(2024, 5, 1))
    svg = maps.solar_eclipse_map_svg(sky, e, step_minutes=5.0)
    root = ET.fromstring(svg)
    ns = "{http://www.w3.org/2000/svg}"
    lines = root.findall(f"{ns}polyline")
    assert {line.get("stroke") for line in lines} == {"#d00000", "#8b0000", "#e08a00", "#5a7d2a"}
    central = [line for line in lines if line.get("stroke") == "#d00000"]
    # The central line crosses Mexico and the United States: x from the Pacific to the
    # Atlantic at 1080 px for 360 degrees.
    xs = [float(p.split(",")[0]) for line in central for p in line.get("points").split()]
    assert min(xs) < (180.0 - 120.0) * 3.0 and max(xs) > (180.0 - 60.0) * 3.0
    assert "Saros 139" in svg and len(root.findall(f"{ns}polygon")) > 200


def test_lunar_map(sky):
    import orrim
    from orrim import maps

    e = sky.lunar_eclipses(orrim.Time.utc(2026, 1, 1), orrim.Time.utc(2026, 6, 1))[0]
    root = ET.fromstring(maps.lunar_eclipse_map_svg(sky, e))
    ns = "{http://www.w3.org/2000/svg}"
    shaded = [r for r in root.findall(f"{ns}rect") if r.get("fill-opacity")]
    assert shaded
    # 2026-03-03 at 11:34 UTC: the Moon is up over the Pacific (lon 180), down over
    # Africa (lon 20, y of the equator).
    def level_at(lon, lat):
        x, y = (lon + 180.0) * 3.0, (90.0 - lat) * 3.0
        for r in shaded:
            x0, y0 = float(r.get("x")), float(r.get("y"))
            if x0 <= x < x0 + float(r.get("width")) and y0 <= y < y0 + float(r.get("height")):
                return r.get("fill")
        return None
    assert level_at(-170.0, 1.0) == "#4b3a9e" and level_at(20.0, 1.0) is None


def shp(records, shape_type=5):
    body = b""
    for i, content in enumerate(records, 1):
        body += struct.pack(">ii", i, len(content) // 2) + content
    header = struct.pack(">i", 9994) + b"\0" * 20 + struct.pack(">i", (100 + len(body)) // 2)
    header += struct.pack("<ii", 1000, shape_type) + b"\0" * 64
    return header + body


def polygon(parts, points, n_parts=None, n_points=None):
    out = struct.pack("<i", 5) + b"\0" * 32
    out += struct.pack("<ii", len(parts) if n_parts is None else n_parts,
                       len(points) if n_points is None else n_points)
    out += struct.pack(f"<{len(parts)}i", *parts)
    for x, y in points:
        out += struct.pack("<dd", x, y)
    return out


SQUARE = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 0.0)]


@pytest.mark.parametrize("data, message", [
    (b"abc", "not an ESRI shapefile (no 100-byte header with code 9994)"),
    (shp([polygon([0], SQUARE)], shape_type=1), "shape type 1 is not a polygon type (5, 15, 25)"),
    (shp([polygon([0], SQUARE)])[:-10], "record at byte 100 runs past the end of the file"),
    (shp([polygon([0], SQUARE, n_points=10**9)]), "record at byte 100 declares 1 parts and "
     "1000000000 points, more than its 112 bytes hold"),
    (shp([polygon([7], SQUARE)]), "record at byte 100 has a part index out of range"),
])
def test_malformed_shapefiles(tmp_path, data, message):
    from orrim import maps

    path = tmp_path / "bad.shp"
    path.write_bytes(data)
    with pytest.raises(ValueError) as info:
        maps.read_shapefile_rings(path)
    assert str(info.value) == f"{path}: {message}"


def test_well_formed_shapefile(tmp_path):
    from orrim import maps

    path = tmp_path / "ok.shp"
    path.write_bytes(shp([polygon([0, 2], SQUARE), struct.pack("<i", 0)]))
    assert maps.read_shapefile_rings(path) == [SQUARE[:2], SQUARE[2:]]
