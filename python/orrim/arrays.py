"""Results over many epochs as NumPy arrays: states, apparent places and charts.

Each result owns one array filled natively; the per-body and per-angle attributes are
views into it, so nothing is copied after the native call."""

from __future__ import annotations

from collections.abc import Iterator, Mapping
from dataclasses import dataclass
from typing import TYPE_CHECKING

import numpy as np
import numpy.typing as npt

if TYPE_CHECKING:
    from .time import Time

FloatArray = npt.NDArray[np.float64]
AU_KM = 149597870.7


@dataclass(frozen=True, slots=True)
class BodyArrays:
    """One body's apparent places over N epochs: each attribute has shape (N,).

    ``lon`` and ``lat`` in degrees on the true ecliptic and equinox of date, ``dist_au``
    in astronomical units, ``speed`` the daily motion in longitude (degrees/day)."""

    name: str
    lon: FloatArray
    lat: FloatArray
    dist_au: FloatArray
    speed: FloatArray

    @property
    def retrograde(self) -> npt.NDArray[np.bool_]:
        """True where the body moves backwards along the ecliptic."""
        return self.speed < 0.0

    def __eq__(self, other: object) -> bool:
        """Equal when the names match and every array is equal, element for element
        (NaN equal to NaN)."""
        if not isinstance(other, BodyArrays):
            return NotImplemented
        return self.name == other.name and all(
            _same(getattr(self, f), getattr(other, f)) for f in ("lon", "lat", "dist_au", "speed"))

    __hash__ = None  # type: ignore[assignment]


def _same(a: object, b: object) -> bool:
    """Arrays equal in shape and in every element (NaN equal to NaN)."""
    x, y = np.asarray(a), np.asarray(b)
    return x.shape == y.shape and bool(np.array_equal(x, y, equal_nan=x.dtype.kind == "f"))


def _same_times(a: Time | None, b: Time | None) -> bool:
    """Both None, or the same TT and TDB Julian dates."""
    if a is None or b is None:
        return a is b
    return _same(a.jd_tt, b.jd_tt) and _same(a.jd_tdb, b.jd_tdb)


class Positions(Mapping[str, BodyArrays]):
    """Apparent places of several bodies over N epochs, by body name.

    ``positions["Mars"].lon`` is an array of shape (N,); ``positions.array`` is the whole
    block, shape (N, B, 4): longitude, latitude, distance (au), daily motion."""

    __slots__ = ("array", "time", "_bodies")

    def __init__(self, array: FloatArray, names: tuple[str, ...], time: Time | None) -> None:
        self.array = array
        self.time = time
        self._bodies = {n: BodyArrays(n, array[:, b, 0], array[:, b, 1], array[:, b, 2],
                                      array[:, b, 3]) for b, n in enumerate(names)}

    def __getitem__(self, name: str) -> BodyArrays:
        try:
            return self._bodies[name]
        except KeyError:
            raise KeyError(f"{name!r} is not among the bodies {tuple(self._bodies)}") from None

    def __iter__(self) -> Iterator[str]:
        return iter(self._bodies)

    def __len__(self) -> int:
        return len(self._bodies)

    def __repr__(self) -> str:
        return f"Positions({len(self.array)} epochs, bodies {tuple(self._bodies)})"

    def __eq__(self, other: object) -> bool:
        """Equal when the bodies (in order), the block of places and the epochs are
        equal, element for element; NotImplemented for another type."""
        if not isinstance(other, Positions):
            return NotImplemented
        return (tuple(self._bodies) == tuple(other._bodies) and _same(self.array, other.array)
                and _same_times(self.time, other.time))

    __hash__ = None  # type: ignore[assignment]

    def to_pandas(self) -> object:
        """A pandas DataFrame with columns "<body>_lon", "<body>_lat", "<body>_dist_au"
        and "<body>_speed" (pandas must be installed)."""
        import pandas as pd

        columns: dict[str, FloatArray] = {}
        for name, body in self._bodies.items():
            key = name.lower().replace(" ", "_")
            columns[f"{key}_lon"] = body.lon
            columns[f"{key}_lat"] = body.lat
            columns[f"{key}_dist_au"] = body.dist_au
            columns[f"{key}_speed"] = body.speed
        return pd.DataFrame(columns)


@dataclass(frozen=True, slots=True)
class Charts:
    """Charts for N records: ``points`` as in Positions, the angles (shape (N,)) and the
    cusps (shape (N, 12)), all in degrees."""

    time: Time | None
    lat: FloatArray
    lon: FloatArray
    houses: str
    points: Positions
    angles: FloatArray
    cusps: FloatArray

    @property
    def armc(self) -> FloatArray:
        return self.angles[:, 0]

    @property
    def obliquity(self) -> FloatArray:
        return self.angles[:, 1]

    @property
    def mc(self) -> FloatArray:
        return self.angles[:, 3]

    @property
    def asc(self) -> FloatArray:
        return self.angles[:, 4]

    @property
    def vertex(self) -> FloatArray:
        return self.angles[:, 5]

    @property
    def east_point(self) -> FloatArray:
        return self.angles[:, 6]

    def __len__(self) -> int:
        return int(self.angles.shape[0])


def epochs(values: object, name: str) -> FloatArray:
    """A one-dimensional contiguous float64 array of epochs or site values (a scalar
    becomes one element); ValueError naming the argument otherwise."""
    arr = np.asarray(values)
    if arr.dtype.kind not in "fiu":
        raise ValueError(f"{name} must be numbers (float64), not dtype {arr.dtype}")
    if arr.ndim == 0:
        arr = arr.reshape(1)
    if arr.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, shape (N,), not {arr.shape}")
    return np.ascontiguousarray(arr, dtype=np.float64)


def broadcast_sites(n: int, lat: object, lon: object) -> tuple[FloatArray, FloatArray]:
    """Latitudes and longitudes of N records, scalars broadcast (NumPy's rules); checks
    the range of the latitudes and that all values are finite, naming the first bad
    record."""
    if isinstance(n, bool) or not isinstance(n, (int, np.integer)) or n < 0:
        raise TypeError(f"n must be a count of records (an int >= 0), not {n!r}")
    lats = epochs(lat, "lat")
    lons = epochs(lon, "lon")
    out = []
    for name, arr in (("lat", lats), ("lon", lons)):
        if arr.shape[0] == 1 and n != 1:
            arr = np.full(n, arr[0])
        elif arr.shape[0] != n:
            raise ValueError(f"{name} has {arr.shape[0]} values for {n} epochs; "
                             "give one value or one per epoch")
        bad = ~np.isfinite(arr)
        if name == "lat":
            bad |= np.abs(arr) > 90.0
        if bad.any():
            i = int(np.argmax(bad))
            what = ("must be within [-90, 90] degrees" if name == "lat" and np.isfinite(arr[i])
                    else "must be finite")
            raise ValueError(f"record {i}: {'latitude' if name == 'lat' else 'longitude'} "
                             f"{what}, not {arr[i]}")
        out.append(arr)
    return out[0], out[1]
