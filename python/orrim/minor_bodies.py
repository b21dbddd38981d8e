"""Minor bodies from the user's small-body kernels: Chiron, the asteroids, the centaurs
and the dwarf planets, from JPL's SPK files for them.

JPL Horizons (https://ssd.jpl.nasa.gov/horizons/, ephemeris type "SPK file") writes a
small body's ephemeris as an SPK kernel of type 21 (extended modified difference
arrays; older files type 1), its states relative to the Sun. ``orrim.Sky(extra_kernels=
["chiron.bsp"])`` or ``sky.load("chiron.bsp")`` adds the bodies of such a file: they
are named by NAIF id, 2000000 + the minor-planet number (Chiron, (2060), is 2002060;
Horizons writes 20000000 + the number in its newer files, 20002060, and both are
accepted) and by the names astrologers use ("Chiron", "Ceres", "Pholus", ...).

Their places are apparent and geocentric on the true ecliptic and equinox of date as
for the planets: light time, deflection of light by the Sun, annual aberration, IAU
2006/2000A precession-nutation; the daily motion is the central difference of the
apparent longitude over one hour either side.
"""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

import numpy as np

if TYPE_CHECKING:
    from .ephemeris import Ephemeris

# Minor-planet numbers of the bodies astrologers name.
MINOR_PLANET_NUMBERS: dict[str, int] = {
    "Ceres": 1, "Pallas": 2, "Juno": 3, "Vesta": 4, "Astraea": 5, "Hebe": 6, "Iris": 7,
    "Flora": 8, "Hygiea": 10, "Psyche": 16, "Eros": 433, "Hidalgo": 944, "Chiron": 2060,
    "Pholus": 5145, "Nessus": 7066, "Asbolus": 8405, "Chariklo": 10199, "Varuna": 20000,
    "Ixion": 28978, "Quaoar": 50000, "Sedna": 90377, "Orcus": 90482, "Haumea": 136108,
    "Eris": 136199, "Makemake": 136472,
}
_BY_LOWER = {name.lower(): name for name in MINOR_PLANET_NUMBERS}
# NAIF frame code of the ICRF axes (named J2000 by NAIF), the frame of the planets' kernel.
_J2000_FRAME = 1
_SMALL_BODY_TYPES = (1, 21)
_CHEBYSHEV_TYPES = (2, 3, 13)
RATE_STEP_DAYS = 1.0 / 24.0


def naif_ids(number: int) -> tuple[int, int]:
    """The two NAIF ids of minor planet ``number``: 2000000 + n and Horizons' newer
    20000000 + n."""
    return 2000000 + number, 20000000 + number


def minor_planet_number(naif_id: int) -> int | None:
    """The minor-planet number of a small-body NAIF id, or None."""
    if 20000000 < naif_id < 30000000:
        return naif_id - 20000000
    if 2000000 < naif_id < 3000000:
        return naif_id - 2000000
    return None


@dataclass(frozen=True, slots=True)
class MinorBody:
    """A body read from an extra kernel: its NAIF id, its name (the astrologers' name, or
    the id as text), its centre's NAIF id, the kernel and its coverage (TDB Julian
    dates)."""

    naif_id: int
    name: str
    center: int
    kernel_path: str
    start_jd_tdb: float
    end_jd_tdb: float


def _name_of(naif_id: int) -> str:
    number = minor_planet_number(naif_id)
    for name, n in MINOR_PLANET_NUMBERS.items():
        if n == number:
            return name
    return str(naif_id)


def load(sky: Ephemeris, path: str | os.PathLike[str]) -> list[MinorBody]:
    """Adds the bodies of the SPK kernel at ``path`` to ``sky`` and returns them.
    Segments of types 1 and 21 (JPL's small-body files) and 2, 3 and 13 are read; the
    first segment of a body is kept, as for the planets' kernel. Raises ValueError for a
    file that is missing or not a kernel, a segment in a frame other than J2000 (ICRF),
    a centre the planets' kernel does not hold, or a kernel without such segments."""
    p = os.fspath(path)
    if not os.path.isfile(p):
        raise ValueError(f"extra kernel not found: {p}")
    native = sky._native
    try:
        summaries = native.read_daf_catalog(p)["summaries"]
    except RuntimeError as exc:
        raise ValueError(f"extra kernel {p} cannot be read: {exc}") from None
    handle = None
    added: list[MinorBody] = []
    for s in summaries:
        start, end, target, center, frame, dtype, start_i, end_i = s["descriptor"]
        if dtype not in _SMALL_BODY_TYPES + _CHEBYSHEV_TYPES:
            continue
        if target in sky._minor or target in sky._centres:
            continue
        if frame != _J2000_FRAME:
            raise ValueError(f"extra kernel {p}: the segment of NAIF {target} is in frame "
                             f"{frame}; only J2000 (ICRF) segments are read")
        if center != 0 and center not in sky._centres:
            raise ValueError(f"extra kernel {p}: NAIF {target} is given relative to NAIF "
                             f"{center}, which the kernel {sky.kernel_path} does not hold")
        try:
            if dtype in _SMALL_BODY_TYPES:
                ev = native._load_spk_difference_line_evaluator(p, start_i, end_i, dtype)
            else:
                handle = handle or native.open_spk_kernel(p)
                ev = handle.load_segment_evaluator(start_i, end_i, dtype)
        except RuntimeError as exc:
            raise ValueError(f"extra kernel {p}: {exc}") from None
        if center != 0:
            ev = native.SumEvaluator(ev, sky._evaluator(center))
        body = MinorBody(int(target), _name_of(int(target)), int(center), p,
                         start / 86400.0 + 2451545.0, end / 86400.0 + 2451545.0)
        sky._minor[body.naif_id] = (body, ev)
        added.append(body)
    if not added:
        raise ValueError(f"extra kernel {p} holds no segment of a body that is not already "
                         "known (SPK types 1, 21, 2, 3 or 13 in the J2000 frame)")
    return added


def naif_id(sky: Ephemeris, body: str | int) -> int | None:
    """The NAIF id of a minor body named ``body`` (an astrologers' name, or a NAIF id or
    number as text) among those loaded, or None for a name that is not a minor body's.
    Raises ValueError for a known minor body no loaded kernel holds, saying how to get
    one."""
    if isinstance(body, (int, np.integer)):
        return int(body) if int(body) in sky._minor else None
    text = str(body).strip()
    name = _BY_LOWER.get(text.lower())
    if name is None:
        if text.isdigit() and int(text) in sky._minor:
            return int(text)
        return None
    for code in naif_ids(MINOR_PLANET_NUMBERS[name]):
        if code in sky._minor:
            return code
    first = naif_ids(MINOR_PLANET_NUMBERS[name])[0]
    raise ValueError(
        f"no kernel holds {name} (NAIF {first}): download its SPK file from JPL Horizons "
        f"(https://ssd.jpl.nasa.gov/horizons/, target '{MINOR_PLANET_NUMBERS[name]};', "
        f"ephemeris type 'SPK file') and pass it as orrim.Sky(extra_kernels=['"
        f"{name.lower()}.bsp']) or sky.load('{name.lower()}.bsp')")


def evaluator(sky: Ephemeris, code: int) -> Any:
    """The barycentric evaluator of a loaded minor body."""
    return sky._minor[code][1]


def check_span(sky: Ephemeris, code: int, jd_tdb: Any) -> None:
    """ValueError unless every epoch lies inside the minor body's coverage (with the
    rate step on either side)."""
    body = sky._minor[code][0]
    lo = body.start_jd_tdb + RATE_STEP_DAYS
    hi = body.end_jd_tdb - RATE_STEP_DAYS
    jd = np.atleast_1d(np.asarray(jd_tdb, dtype=float))
    bad = ~((jd >= lo) & (jd <= hi))
    if bad.any():
        i = int(np.argmax(bad))
        raise ValueError(f"instant outside the span of {body.name}'s kernel "
                         f"{os.path.basename(body.kernel_path)}: JD {jd[i]:.5f} (TDB) is not "
                         f"within JD {lo:.1f} to {hi:.1f}")


def places(sky: Ephemeris, code: int, jd_tt: Any, jd_tdb: Any, threads: int = 0) -> Any:
    """Array (N, 4) of a minor body's apparent longitude, latitude (degrees), distance
    (km) and daily motion (degrees/day) of date at the epochs."""
    tt = np.ascontiguousarray(np.atleast_1d(np.asarray(jd_tt, dtype=np.float64)))
    tdb = np.ascontiguousarray(np.atleast_1d(np.asarray(jd_tdb, dtype=np.float64)))
    check_span(sky, code, tdb)
    return sky._native._minor_body_places(evaluator(sky, code), sky._evaluator(399),
                                          sky._evaluator(10), tt, tdb, RATE_STEP_DAYS, threads)

