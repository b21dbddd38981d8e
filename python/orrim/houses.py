"""Houses of the points over arrays of charts (sky.charts), as sky.chart gives them one
chart at a time: the declination of date, the house and the house position of every
point in every record, computed natively on OpenMP threads over the records. The house
systems, their positions and conventions: orrim.astro and docs/astro.md.
"""

from __future__ import annotations

from dataclasses import dataclass

import numpy as np

from ._native import ensure_tables
from .arrays import Charts, FloatArray

__all__ = ["PointHouses", "houses_of_points"]


@dataclass(frozen=True, slots=True)
class PointHouses:
    """For N records and the B points of ``names``: ``dec`` (N, B) declinations of date,
    ``house`` (N, B) int32 houses (1-12), ``house_pos`` (N, B) house positions."""

    names: tuple[str, ...]
    dec: FloatArray
    house: np.ndarray
    house_pos: FloatArray

    def __getitem__(self, name: str) -> tuple[FloatArray, np.ndarray, FloatArray]:
        """(dec, house, house_pos) of one point over the records."""
        try:
            b = self.names.index(name)
        except ValueError:
            raise KeyError(f"{name!r} is not among the points {self.names}") from None
        return self.dec[:, b], self.house[:, b], self.house_pos[:, b]


def houses_of_points(charts: Charts, threads: int = 0) -> PointHouses:
    """Declinations, houses and house positions of every point of ``charts`` (equal to
    the Point fields sky.chart gives for each record, bit for bit)."""
    from .names import house_system_letter

    letter = house_system_letter(charts.houses)
    block = charts.points.array
    names = tuple(charts.points)
    sun = names.index("Sun") if "Sun" in names else None
    obliquity = np.ascontiguousarray(charts.obliquity)
    lon = np.ascontiguousarray(block[:, :, 0])
    lat = np.ascontiguousarray(block[:, :, 1])
    n = ensure_tables()
    if sun is None:
        sun_dec = np.full(len(charts), np.nan)
    else:
        sun_dec = n._house_positions_array("N", charts.armc, obliquity, charts.lat,
                                           lon[:, sun:sun + 1], lat[:, sun:sun + 1],
                                           np.zeros(len(charts)), charts.cusps, threads)[0][:, 0]
    dec, house, pos = n._house_positions_array(letter, np.ascontiguousarray(charts.armc),
                                               obliquity, charts.lat, lon, lat,
                                               np.ascontiguousarray(sun_dec),
                                               np.ascontiguousarray(charts.cusps), threads)
    return PointHouses(names, dec, house, pos)
