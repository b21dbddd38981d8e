"""Readable text for the command line and for str(chart)."""

from __future__ import annotations

from typing import TYPE_CHECKING

from .names import zodiac_text

if TYPE_CHECKING:
    from .chart import Chart


def chart_text(chart: Chart) -> str:
    """A chart as a table: each point in sign, degree and minute with its latitude,
    distance and daily motion (R marks retrograde), then the angles and the cusps."""
    # (Checked by its fields: orrim.chart imports this module.)
    if not all(hasattr(chart, f) for f in ("time", "points", "cusps", "asc", "mc", "lat")):
        raise TypeError(f"chart must be an orrim Chart, not {type(chart).__name__}")
    t = chart.time
    lines = [
        f"Chart for {t.iso()} UTC (Delta T {chart.delta_t:.1f} s, {chart.delta_t_model})",
        f"Site: latitude {chart.lat:+.4f}, longitude {chart.lon:+.4f}; houses: {chart.houses}",
        "",
        f"  {'point':<18} {'position':>11} {'longitude':>10} {'latitude':>9} {'dist (au)':>11} "
        f"{'motion/day':>11}",
    ]
    for p in chart.points.values():
        dist = f"{p.dist_au:11.6f}" if p.dist_au else f"{'':>11}"
        lines.append(f"  {p.name:<18} {zodiac_text(p.lon):>11} {p.lon:10.4f} {p.lat:+9.4f} "
                     f"{dist} {p.speed:+11.4f}{' R' if p.retrograde else ''}")
    lines += [
        "",
        f"  Ascendant {zodiac_text(chart.asc)}   Midheaven {zodiac_text(chart.mc)}   "
        f"Descendant {zodiac_text(chart.dsc)}   Imum Coeli {zodiac_text(chart.ic)}",
        f"  Vertex {zodiac_text(chart.vertex)}   East Point {zodiac_text(chart.east_point)}   "
        f"ARMC {chart.armc:.4f}   true obliquity {chart.obliquity:.6f}",
        "",
        "  Cusps " + "  ".join(f"{i + 1:>2}: {zodiac_text(c)}" for i, c in enumerate(chart.cusps[:6])),
        "        " + "  ".join(f"{i + 7:>2}: {zodiac_text(c)}" for i, c in enumerate(chart.cusps[6:])),
    ]
    zodiac = chart.extras.get("zodiac")
    if zodiac and zodiac != "tropical":
        lines.insert(2, f"Zodiac: sidereal, {zodiac} (ayanamsa {chart.extras.get('ayanamsa', 0.0):.6f})")
    found = chart.extras.get("star_conjunctions")
    if found:
        lines += ["", "  Conjunctions with fixed stars"]
        for c in found:
            point = c["point"] if isinstance(c, dict) else c.point
            star = c["star"] if isinstance(c, dict) else c.star
            delta = c["delta_lon"] if isinstance(c, dict) else c.delta_lon
            lines.append(f"    {point:<18} {star:<16} orb {abs(delta):.2f}")
    return "\n".join(lines)
