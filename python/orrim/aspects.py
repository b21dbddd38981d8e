"""Aspects: the angular relations between the points of one chart, or between the
points of two charts (synastry), with their orb and whether they are applying or
separating.

The aspects and their default orbs (degrees):

    major   conjunction 0 (8), opposition 180 (8), trine 120 (8), square 90 (7),
            sextile 60 (6)
    minor   semisextile 30 (2), semisquare 45 (2), sesquiquadrate 135 (2),
            quincunx 150 (2), quintile 72 (2), biquintile 144 (2)

An aspect holds where the separation of two longitudes (folded into [0, 180]) lies
within the orb of the aspect's exact angle. A pair gets at most one aspect: the one
nearest to exact when orbs overlap. It is applying while the orb is shrinking, judged
from the points' daily motions in longitude, and separating otherwise (an exact aspect,
or points with equal motion, count as separating).
"""

from __future__ import annotations

import math
from collections.abc import Mapping
from dataclasses import dataclass
from typing import Any, Protocol

__all__ = ["ASPECT_ANGLES", "DEFAULT_ORBS", "MAJOR_ASPECTS", "Aspect", "PointLike", "find_aspects"]

ASPECT_ANGLES: dict[str, float] = {
    "conjunction": 0.0,
    "opposition": 180.0,
    "trine": 120.0,
    "square": 90.0,
    "sextile": 60.0,
    "semisextile": 30.0,
    "semisquare": 45.0,
    "sesquiquadrate": 135.0,
    "quincunx": 150.0,
    "quintile": 72.0,
    "biquintile": 144.0,
}

MAJOR_ASPECTS: tuple[str, ...] = ("conjunction", "opposition", "trine", "square", "sextile")

DEFAULT_ORBS: dict[str, float] = {
    "conjunction": 8.0,
    "opposition": 8.0,
    "trine": 8.0,
    "square": 7.0,
    "sextile": 6.0,
    "semisextile": 2.0,
    "semisquare": 2.0,
    "sesquiquadrate": 2.0,
    "quincunx": 2.0,
    "quintile": 2.0,
    "biquintile": 2.0,
}


class PointLike(Protocol):
    """Anything with an ecliptic longitude (degrees) and a daily motion in longitude
    (degrees/day), such as orrim.chart.Point."""

    @property
    def lon(self) -> float: ...

    @property
    def speed(self) -> float: ...


@dataclass(frozen=True, slots=True)
class Aspect:
    """One aspect between the points named p1 and p2.

    ``angle`` is the separation of the two longitudes in [0, 180], ``exact_angle`` the
    aspect's angle, ``orb`` their difference |angle - exact_angle| (degrees), ``applying``
    True while the orb shrinks."""

    p1: str
    p2: str
    kind: str
    angle: float
    exact_angle: float
    orb: float
    applying: bool

    @property
    def separating(self) -> bool:
        """True while the orb grows (or stays): not applying."""
        return not self.applying


def _orb_table(orbs: Mapping[str, float] | None) -> dict[str, float]:
    table = dict(DEFAULT_ORBS)
    if orbs is None:
        return table
    if not isinstance(orbs, Mapping):
        raise TypeError(f"orbs must be a mapping of aspect names to degrees, not "
                        f"{type(orbs).__name__}")
    for kind, orb in orbs.items():
        if kind not in ASPECT_ANGLES:
            raise ValueError(
                f"unknown aspect {kind!r}; accepted: {', '.join(ASPECT_ANGLES)}")
        value = float(orb)
        if not math.isfinite(value) or value < 0.0 or value > 180.0:
            raise ValueError(f"orb of {kind} must be within [0, 180] degrees (got {orb!r})")
        table[kind] = value
    return table


def _read_point(name: str, point: PointLike) -> tuple[float, float]:
    try:
        lon = float(point.lon)
        speed = float(point.speed)
    except AttributeError:
        raise TypeError(f"point {name!r} needs lon and speed attributes") from None
    if not math.isfinite(lon) or not math.isfinite(speed):
        raise ValueError(f"point {name!r} must have a finite lon and speed")
    return lon, speed


def find_aspects(points_a: Mapping[str, PointLike],
                 points_b: Mapping[str, PointLike] | None = None,
                 orbs: Mapping[str, float] | None = None) -> list[Aspect]:
    """The aspects among the points of one chart (each unordered pair once, in the
    mapping's order), or, given points_b, between every point of points_a and every
    point of points_b (synastry; p1 from points_a, p2 from points_b).

    orbs overrides the default orb of any aspect by name (degrees in [0, 180]; set an
    orb to 0 to keep only exact aspects of that kind). Raises ValueError for an unknown
    aspect name or a bad orb, TypeError for a point without lon and speed."""
    if not isinstance(points_a, Mapping):
        raise TypeError(f"points_a must be a mapping of names to points, not "
                        f"{type(points_a).__name__}")
    if points_b is not None and not isinstance(points_b, Mapping):
        raise TypeError(f"points_b must be a mapping of names to points or None, not "
                        f"{type(points_b).__name__}")
    table = _orb_table(orbs)
    kinds = list(table)
    angles = [ASPECT_ANGLES[k] for k in kinds]
    orb_values = [table[k] for k in kinds]
    from ._native import native

    names_a = list(points_a)
    names_b = names_a if points_b is None else list(points_b)
    record = _aspect_record()
    try:
        # The common case: points whose lon and speed are finite floats, read as they are.
        values_a = list(points_a.values())
        lon_a = [p.lon for p in values_a]
        speed_a = [p.speed for p in values_a]
        if points_b is None:
            lon_b, speed_b = lon_a, speed_a
        else:
            values_b = list(points_b.values())
            lon_b = [p.lon for p in values_b]
            speed_b = [p.speed for p in values_b]
    except Exception:
        found = None
    else:
        found = native._aspects(names_a, lon_a, speed_a, names_b, lon_b, speed_b,
                                points_b is None, kinds, angles, orb_values, record)
    if found is None:
        # Anything else is converted (float()) and checked point by point, in order.
        a_items = [_read_point(name, p) for name, p in points_a.items()]
        b_items = a_items if points_b is None else [_read_point(name, p)
                                                    for name, p in points_b.items()]
        found = native._aspects(names_a, [v[0] for v in a_items], [v[1] for v in a_items],
                                names_b, [v[0] for v in b_items], [v[1] for v in b_items],
                                points_b is None, kinds, angles, orb_values, record)
    result: list[Aspect] = found
    return result


_records: list[Any] = []


def _aspect_record() -> Any:
    if not _records:
        from ._native import slot_builder

        _records.append(slot_builder(Aspect))
    return _records[0]
