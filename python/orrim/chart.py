"""Charts: the apparent places of the bodies and the local angles and house cusps of an
instant at a site, as plain frozen values that serialise to JSON and back."""

from __future__ import annotations

import os
from collections.abc import Callable, Sequence
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any

from ._native import native, slot_builder
from .names import SIGN_ABBREVIATIONS, SIGNS, zodiac_text
from .time import Time

if TYPE_CHECKING:
    from .aspects import Aspect
    from .speculum import SpeculumPoint

__all__ = ["Chart", "Point", "as_chart", "make_chart_point", "make_point", "slot_builder", "zodiac_text",
           "SIGNS", "SIGN_ABBREVIATIONS"]


_CHART_FIELDS = frozenset({"dec", "house", "house_pos"})


@dataclass(frozen=True, slots=True)
class Point:
    """A point of a chart on the ecliptic of date.

    ``lon`` and ``lat`` are the ecliptic longitude in [0, 360) and latitude in degrees,
    ``dist_au`` the distance in astronomical units (0 for points without one), ``speed``
    the daily motion in longitude in degrees per day.

    In a chart, ``dec`` is the declination of date (degrees, from ``lon``, ``lat`` and
    the true obliquity), ``house`` the house the point is in (1-12; 1-36 for the
    Gauquelin sectors; a cusp belongs to the house it opens) and ``house_pos`` its house
    position: house + the fraction of that house already crossed, measured in the
    system's own way (the position as pyswisseph's house_pos gives it: along the
    ecliptic for the equal systems and Porphyry, on the semi-arcs for Placidus, on the
    prime vertical for Campanus, ...; see orrim.houses). Points made outside a chart
    (a star's place, the lunar points alone) carry None in these three."""

    name: str
    lon: float
    lat: float
    dist_au: float
    speed: float
    dec: float | None = None
    house: int | None = None
    house_pos: float | None = None

    def __getattr__(self, name: str) -> None:
        # Records made by the five-value builder (make_point) leave the three chart
        # fields unset: they read as None, as the constructor's defaults.
        if name in _CHART_FIELDS:
            return None
        raise AttributeError(f"{type(self).__name__!r} object has no attribute {name!r}")

    @property
    def retrograde(self) -> bool:
        """True while the point moves backwards along the ecliptic (speed < 0)."""
        return self.speed < 0.0

    @property
    def sign(self) -> str:
        """The zodiac sign the longitude falls in."""
        return SIGNS[int(self.lon // 30.0) % 12]

    def __str__(self) -> str:
        return f"{self.name} {zodiac_text(self.lon)}{' R' if self.retrograde else ''}"


def _optional(value: Any, kind: Callable[[Any], Any]) -> Any:
    return None if value is None else kind(value)


def _plain(value: Any) -> Any:
    """Extras as JSON-ready values: objects with to_dict() become dictionaries."""
    if isinstance(value, dict):
        return {str(k): _plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [_plain(v) for v in value]
    to_dict = getattr(value, "to_dict", None)
    return to_dict() if callable(to_dict) else value


# Point(name, lon, lat, dist_au, speed, dec, house, house_pos) by slot_builder: the
# chart path builds fourteen of these per chart.
make_chart_point: Callable[[str, float, float, float, float, float, int, float], Point] = \
    slot_builder(Point)
# Point(name, lon, lat, dist_au, speed) for places outside a chart (stars, arrays).
make_point: Callable[[str, float, float, float, float], Point] = native._slot_builder(
    Point, ["name", "lon", "lat", "dist_au", "speed"])


@dataclass(frozen=True, slots=True)
class Chart:
    """A chart for an instant at a site.

    ``points`` maps names ("Sun", "Moon", "Mercury", ... "Pluto") to apparent geocentric
    places on the true ecliptic and equinox of date. ``cusps`` holds the twelve house
    cusps of ``houses``; ``asc``, ``mc``, ``armc`` (right ascension of the Midheaven),
    ``vertex`` and ``east_point`` are the local angles, ``obliquity`` the true obliquity
    of date, all in degrees. ``delta_t`` is TT - UT1 in seconds, from ``delta_t_model``."""

    time: Time
    lat: float
    lon: float
    houses: str
    points: dict[str, Point]
    cusps: tuple[float, ...]
    asc: float
    mc: float
    armc: float
    vertex: float
    east_point: float
    obliquity: float
    delta_t: float
    delta_t_model: str
    extras: dict[str, Any] = field(default_factory=dict, compare=False)

    @property
    def dsc(self) -> float:
        """The Descendant, opposite the Ascendant."""
        return (self.asc + 180.0) % 360.0

    @property
    def ic(self) -> float:
        """The Imum Coeli, opposite the Midheaven."""
        return (self.mc + 180.0) % 360.0

    @classmethod
    def _fast(cls, *values: Any) -> Chart:
        """Chart(*values) with empty extras for the chart path, by slot_builder."""
        c: Chart = _build_chart(*values, {})
        return c

    def to_dict(self) -> dict[str, Any]:
        """The chart as plain JSON-ready values; Chart.from_dict reads it back."""
        return {
            "time": self.time.to_dict(),
            "lat": self.lat,
            "lon": self.lon,
            "houses": self.houses,
            "points": {n: {"lon": p.lon, "lat": p.lat, "dist_au": p.dist_au, "speed": p.speed,
                           "dec": p.dec, "house": p.house, "house_pos": p.house_pos}
                       for n, p in self.points.items()},
            "cusps": list(self.cusps),
            "asc": self.asc,
            "mc": self.mc,
            "armc": self.armc,
            "vertex": self.vertex,
            "east_point": self.east_point,
            "obliquity": self.obliquity,
            "delta_t": self.delta_t,
            "delta_t_model": self.delta_t_model,
            "extras": _plain(self.extras),
        }

    def speculum(self, points: Sequence[str] | None = None) -> list[SpeculumPoint]:
        """The speculum of the chart's points for primary directions (right ascension,
        declination, hour angle, semi-arcs, Placidian fraction and pole; see
        orrim.directions.speculum)."""
        from .speculum import speculum

        return speculum(self, points)

    def aspects(self, other: Chart | None = None, orbs: dict[str, float] | None = None) -> list[Aspect]:
        """The aspects among this chart's points, or with ``other``'s points (synastry),
        with their orbs and whether they apply or separate (orrim.aspects.find_aspects;
        ``orbs`` overrides default orbs by aspect name)."""
        from .aspects import find_aspects

        if other is not None and not isinstance(other, Chart):
            raise TypeError(f"other must be a Chart or None, not {type(other).__name__}")
        return find_aspects(self.points, None if other is None else other.points, orbs)

    def to_json(self, **kwargs: Any) -> str:
        """to_dict() as JSON text (keyword arguments go to json.dumps)."""
        import json

        return json.dumps(self.to_dict(), **kwargs)

    @classmethod
    def from_dict(cls, data: dict[str, Any]) -> Chart:
        """The chart that to_dict() wrote; ValueError for anything else."""
        if not isinstance(data, dict):
            raise ValueError(f"not a chart's dictionary: {type(data).__name__}")
        cusps = data.get("cusps")
        if not isinstance(cusps, (list, tuple)) or len(cusps) != 12:
            raise ValueError(f"not a chart's dictionary: cusps must be a list of 12 numbers, "
                             f"not {cusps!r}")
        try:
            return cls(
                time=Time.from_dict(data["time"]),
                lat=float(data["lat"]),
                lon=float(data["lon"]),
                houses=str(data["houses"]),
                points={str(n): Point(str(n), float(p["lon"]), float(p["lat"]),
                                      float(p["dist_au"]), float(p["speed"]),
                                      _optional(p.get("dec"), float), _optional(p.get("house"), int),
                                      _optional(p.get("house_pos"), float))
                        for n, p in data["points"].items()},
                cusps=tuple(float(c) for c in data["cusps"]),
                asc=float(data["asc"]),
                mc=float(data["mc"]),
                armc=float(data["armc"]),
                vertex=float(data["vertex"]),
                east_point=float(data["east_point"]),
                obliquity=float(data["obliquity"]),
                delta_t=float(data["delta_t"]),
                delta_t_model=str(data["delta_t_model"]),
                extras=dict(data.get("extras", {})),
            )
        except (KeyError, IndexError, TypeError, AttributeError) as exc:
            raise ValueError(f"not a chart's dictionary: {exc!r}") from None

    @classmethod
    def from_json(cls, text: str) -> Chart:
        """The chart that to_json() wrote."""
        import json

        return cls.from_dict(json.loads(text))

    def to_svg(self, path: str | None = None, **kwargs: Any) -> str:
        """The chart wheel as SVG text (orrim.svg.chart_svg); also written to ``path`` when
        given. ``aspects`` defaults to the chart's major aspects (orrim.reading's
        chart_aspects; a name such as "all" or "none", or a list of aspects); with
        ``outer`` (a second chart, for a bi-wheel) ``outer_aspects`` defaults to the
        major aspects between the two charts."""
        from . import svg
        from .reading import chart_aspects

        if path is not None and not isinstance(path, (str, os.PathLike)):
            # open() would take an int as a file descriptor (and close it afterwards).
            raise TypeError(f"path must be a file name (str or os.PathLike) or None, not "
                            f"{type(path).__name__}")
        aspects = kwargs.get("aspects", "major")
        if isinstance(aspects, str):
            kwargs["aspects"] = chart_aspects(self, aspects)
        outer = kwargs.get("outer")
        if outer is not None and "outer_aspects" not in kwargs:
            kwargs["outer_aspects"] = [a for a in chart_aspects(self, "major", outer)
                                       if a.p2 in outer.points]
        text: str = svg.chart_svg(self, **kwargs)
        if path is not None:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return text

    def __str__(self) -> str:
        from .report import chart_text

        return chart_text(self)


_build_chart = slot_builder(Chart)


def as_chart(value: object, name: str) -> Chart:
    """``value`` when it is a Chart; TypeError naming the argument otherwise (for the
    functions that read a chart: ``chart = as_chart(chart, "chart")``)."""
    if isinstance(value, Chart):
        return value
    raise TypeError(f"{name} must be an orrim Chart (sky.chart), not {type(value).__name__}")

