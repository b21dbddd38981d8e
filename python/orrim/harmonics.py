"""Harmonic analysis of charts: the harmonic components of one chart or of a table of
many, the mean vector of each harmonic over a set of births with its Rayleigh test, the
orb-intensity spectrum, harmogram traces over a span of time, the nth harmonic chart,
and SVG plots of a spectrum and a trace.

Conventions (also in docs/astro.md):

- The component of harmonic h of longitudes lambda_1..lambda_N is the mean resultant
  vector c = (1/N) sum_k exp(i h lambda_k) (the plain sum with ``raw_sum``): its
  amplitude |c| in [0, 1] and its phase arg(c) in [0, 360) degrees (0 when |c| <
  1e-12). Harmonic h measures how strongly the points cluster every 360/h degrees
  (J. Addey, Harmonics in Astrology, 1976; K. V. Mardia and P. E. Jupp, Directional
  Statistics, 2000, sec. 2.2.2 and 3.4 for the trigonometric moments).
- Over a set of births (one factor's longitudes in n charts), the Rayleigh test of the
  null hypothesis of uniformly random longitudes for harmonic h: Z = n R^2 with R the
  amplitude, p = exp(-Z) (1 + (2Z - Z^2) / (4n) - (24Z - 132Z^2 + 76Z^3 - 9Z^4) /
  (288 n^2)) (J. H. Zar, Biostatistical Analysis, 5th ed., eq. 27.4, after Greenwood
  and Durand, 1955), clipped to [0, 1].
- The nth harmonic chart puts each point at n lambda modulo 360.
- The orb-intensity spectrum and the traces are the module's harmograms: an orb profile
  1 at the exact aspects of harmonic n falling to 0 at orb / n, and for each sample of
  time the strength of the harmonics among the pairwise differences of the moving
  points projected on that spectrum.
"""

from __future__ import annotations

import math
from collections.abc import Mapping, Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

import numpy as np
from numpy.typing import NDArray

from . import charting
from ._natal_checks import require_chart, require_instant
from ._native import native

if TYPE_CHECKING:
    from .chart import Chart
    from .ephemeris import Ephemeris
    from .time import Time

ORB_MODES = ("top_hat", "triangular", "cosine_bell", "gaussian")


@dataclass(frozen=True)
class Component:
    """Harmonic ``harmonic``: ``amplitude`` and ``phase`` (degrees)."""

    harmonic: int
    amplitude: float
    phase: float


@dataclass(frozen=True)
class MeanVector:
    """The mean vector of harmonic ``harmonic`` over ``n`` longitudes: its length
    ``amplitude`` (R), its direction ``phase`` (degrees, of h*lambda), Rayleigh's ``z``
    (n R^2) and ``p`` value against uniformly random longitudes."""

    harmonic: int
    n: int
    amplitude: float
    phase: float
    z: float
    p: float


def _harmonics(harmonics: Sequence[int] | range | int) -> NDArray[np.int32]:
    if isinstance(harmonics, (int, np.integer)) and not isinstance(harmonics, bool):
        if harmonics < 1:
            raise ValueError(f"harmonics must be a positive int or a sequence of ints, "
                             f"got {harmonics!r}")
        return np.arange(1, int(harmonics) + 1, dtype=np.int32)
    try:
        values = [int(h) for h in harmonics]  # type: ignore[union-attr]
    except (TypeError, ValueError):
        raise ValueError(f"harmonics must be a positive int or a sequence of ints, "
                         f"got {harmonics!r}") from None
    if any(isinstance(h, bool) or int(h) != h for h in harmonics):  # type: ignore[union-attr]
        raise ValueError(f"harmonics must be a positive int or a sequence of ints, "
                         f"got {harmonics!r}")
    if any(not -2 ** 31 <= h < 2 ** 31 for h in values):
        raise ValueError(f"harmonics must be 32-bit ints, got {harmonics!r}")
    return np.array(values, dtype=np.int32)


def _longitudes(values: Any, name: str) -> NDArray[np.float64]:
    try:
        arr = np.asarray(values, dtype=np.float64)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be numbers (degrees), got {values!r}") from None
    if arr.size == 0:
        raise ValueError(f"{name} must not be empty")
    if not np.isfinite(arr).all():
        raise ValueError(f"{name} must be finite")
    return arr


def chart_longitudes(chart: Chart, points: Sequence[str] | None = None) -> dict[str, float]:
    """The longitudes of ``points`` of a chart (default: its ten bodies); a name of
    its points, or "Asc" or "MC"."""
    require_chart(chart, "chart")
    from .names import BODY_NAMES

    names = list(points) if points is not None else list(BODY_NAMES)
    out = {}
    for n in names:
        if n in chart.points:
            out[n] = chart.points[n].lon
        elif n == "Asc":
            out[n] = chart.asc
        elif n == "MC":
            out[n] = chart.mc
        else:
            raise ValueError(f"unknown chart point {n!r}; choose among "
                             f"{', '.join([*chart.points, 'Asc', 'MC'])}")
    return out


def components(longitudes: Sequence[float] | NDArray[np.float64] | Chart,
               harmonics: Sequence[int] | range | int = 12,
               raw_sum: bool = False) -> list[Component]:
    """The harmonic components of one set of longitudes (degrees) or of a chart's ten
    bodies, for ``harmonics`` (a sequence, or N for 1..N)."""
    if hasattr(longitudes, "points"):
        longitudes = list(chart_longitudes(longitudes).values())  # type: ignore[arg-type]
    lons = _longitudes(longitudes, "longitudes").reshape(1, -1)
    hs = _harmonics(harmonics)
    amplitude, phase = native._harmonic_components_rows(lons, hs, bool(raw_sum), 1)
    return [Component(int(h), float(a), float(p))
            for h, a, p in zip(hs.tolist(), amplitude[0].tolist(), phase[0].tolist())]


def components_table(longitudes: Any, harmonics: Sequence[int] | range | int = 12,
                     raw_sum: bool = False, threads: int = 0) -> tuple[
                         NDArray[np.float64], NDArray[np.float64]]:
    """The components of every row of a table of longitudes (an (N, P) array, or a
    DataFrame whose columns are the points): (amplitude, phase), each of shape (N, H),
    computed natively on OpenMP threads. Row r equals components(table[r]) exactly; the
    phasors of harmonics up to 64 are powers of exp(i lambda), so the values agree with
    the module's harmogram_compute_components (its own sine and cosine of each h lambda)
    to rounding (1e-14)."""
    lons = _longitudes(getattr(longitudes, "to_numpy", lambda: longitudes)(), "longitudes")
    if lons.ndim != 2:
        raise ValueError(f"longitudes must be a table of shape (charts, points), got "
                         f"shape {lons.shape}")
    amplitude, phase = native._harmonic_components_rows(
        np.ascontiguousarray(lons), _harmonics(harmonics), bool(raw_sum), int(threads))
    return amplitude, phase


def rayleigh_p(z: float, n: int) -> float:
    """Rayleigh's p value for Z = n R^2 of n angles (Zar, eq. 27.4), in [0, 1]."""
    p = math.exp(-z) * (1.0 + (2.0 * z - z * z) / (4.0 * n)
                        - (24.0 * z - 132.0 * z ** 2 + 76.0 * z ** 3 - 9.0 * z ** 4)
                        / (288.0 * n * n))
    return min(1.0, max(0.0, p))


def mean_vectors(longitudes: Any, harmonics: Sequence[int] | range | int = 12
                 ) -> list[MeanVector] | dict[str, list[MeanVector]]:
    """The mean vector of each harmonic over a set of births with its Rayleigh test: for
    one sequence of longitudes (one factor in n charts) a list by harmonic; for a table
    (a DataFrame or a mapping of columns, one per factor) a dict of such lists by
    column."""
    if isinstance(longitudes, Mapping) or hasattr(longitudes, "columns"):
        return {str(name): _mean_vectors(longitudes[name], harmonics, str(name))
                for name in (longitudes.columns if hasattr(longitudes, "columns")
                             else longitudes)}
    return _mean_vectors(longitudes, harmonics, "longitudes")


def _mean_vectors(values: Any, harmonics: Sequence[int] | range | int,
                  name: str) -> list[MeanVector]:
    lons = _longitudes(values, name).ravel()
    n = int(lons.shape[0])
    out = []
    for c in components(lons, harmonics):
        h, r, phase = c.harmonic, c.amplitude, c.phase
        z = n * r * r
        out.append(MeanVector(int(h), n, float(r), float(phase), float(z), rayleigh_p(z, n)))
    return out


def harmonic_chart(chart: Chart, n: int, points: Sequence[str] | None = None
                   ) -> dict[str, float]:
    """The nth harmonic chart: each point's longitude times n, modulo 360 (degrees)."""
    require_chart(chart, "chart")
    if isinstance(n, bool) or not isinstance(n, (int, np.integer)) or n < 1:
        raise ValueError(f"n must be a positive int, got {n!r}")
    return {k: (v * int(n)) % 360.0 for k, v in chart_longitudes(chart, points).items()}


@dataclass(frozen=True)
class OrbSpectrum:
    """The spectrum of an orb-intensity profile: its mean level ``h0`` and the
    components of the harmonics ``start``..``stop``."""

    harmonic: int
    orb: float
    mode: str
    h0: float
    components: list[Component]


def orb_spectrum(harmonic: int, orb: float = 8.0, mode: str = "cosine_bell",
                 stop: int | None = None, samples: int = 3600,
                 include_conjunction: bool = True, gaussian_width: float = 0.0,
                 fwhm: bool = False) -> OrbSpectrum:
    """The spectrum of the orb-intensity profile of ``harmonic`` n: 1 at its exact
    aspects (every 360/n degrees, the conjunction optional), falling to 0 at ``orb`` / n
    degrees by ``mode`` (one of ORB_MODES), sampled at ``samples`` points; harmonics 1
    to ``stop`` (default 4n)."""
    if isinstance(harmonic, bool) or not isinstance(harmonic, (int, np.integer)) \
            or harmonic < 1:
        raise ValueError(f"harmonic must be a positive int, got {harmonic!r}")
    if mode not in ORB_MODES:
        raise ValueError(f"mode must be one of {', '.join(ORB_MODES)} (got {mode!r})")
    if not (isinstance(orb, (int, float)) and math.isfinite(orb) and orb > 0):
        raise ValueError(f"orb must be a positive number of degrees, got {orb!r}")
    if isinstance(samples, bool) or not isinstance(samples, int) or samples < 1:
        raise ValueError(f"samples must be a positive int, got {samples!r}")
    top = 4 * int(harmonic) if stop is None else int(stop)
    h0, comps = native.harmogram_intensity_components(
        int(harmonic), 1, top, samples, mode, float(orb), bool(include_conjunction),
        "equated_to_harmonic_one", float(gaussian_width), bool(fwhm))
    return OrbSpectrum(int(harmonic), float(orb), mode, float(h0),
                       [Component(int(h), float(a), float(p)) for h, a, p in comps])


@dataclass(frozen=True)
class Trace:
    """A harmogram trace: the TT Julian dates ``jd_tt`` of the samples and the strength
    ``strength`` of the spectrum's harmonics among the bodies at each."""

    jd_tt: NDArray[np.float64]
    strength: NDArray[np.float64]
    harmonics: tuple[int, ...]


def trace(sky: Ephemeris, t0: Time, t1: Time, step_days: float = 1.0,
          bodies: Sequence[str] | None = None, spectrum: OrbSpectrum | None = None
          ) -> Trace:
    """The harmogram trace over [t0, t1) every ``step_days``: at each sample the
    pairwise longitude differences of ``bodies`` (default the ten) analysed at the
    spectrum's harmonics and projected on it (default orb_spectrum(4)), natively over
    the samples."""
    require_instant(t0, "t0")
    require_instant(t1, "t1")
    from .names import BODY_NAMES
    from .time import Time

    if not (isinstance(step_days, (int, float)) and math.isfinite(step_days)
            and step_days > 0):
        raise ValueError(f"step_days must be a positive number, got {step_days!r}")
    jd0, jd1 = float(t0.jd_tt), float(t1.jd_tt)
    if not jd1 > jd0:
        raise ValueError("t1 must be after t0")
    profile = spectrum if spectrum is not None else orb_spectrum(4)
    names = list(bodies) if bodies is not None else list(BODY_NAMES)
    jd = np.arange(jd0, jd1, float(step_days))
    positions = charting.positions(sky, Time.tt(jd), names)
    lons = np.column_stack([positions[n].lon for n in names])
    harmonics = [c.harmonic for c in profile.components]
    intensity = [(c.harmonic, c.amplitude, c.phase) for c in profile.components]
    totals, _ = native.harmogram_trace_batch(lons.tolist(), [], True, False, False, False,
                                             profile.h0, harmonics, intensity)
    return Trace(jd, np.asarray(totals, dtype=np.float64), tuple(harmonics))


def _svg(width: int, height: int, body: str, title: str) -> str:
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="11">'
            f'<title>{title}</title><rect width="100%" height="100%" fill="white"/>'
            f'{body}</svg>')


def spectrum_svg(spectrum: Sequence[Component] | OrbSpectrum, width: int = 640,
                 height: int = 240, title: str = "Harmonic spectrum") -> str:
    """An SVG bar chart of amplitudes by harmonic."""
    comps = list(spectrum.components if isinstance(spectrum, OrbSpectrum) else spectrum)
    if not comps:
        raise ValueError("spectrum must hold at least one component")
    pad = 30
    top = max(c.amplitude for c in comps) or 1.0
    bw = (width - 2 * pad) / len(comps)
    bars = []
    for k, c in enumerate(comps):
        h = (height - 2 * pad) * c.amplitude / top
        x = pad + k * bw
        bars.append(f'<rect x="{x + 0.1 * bw:.2f}" y="{height - pad - h:.2f}" '
                    f'width="{0.8 * bw:.2f}" height="{h:.2f}" fill="#3a6ea5">'
                    f'<title>H{c.harmonic}: {c.amplitude:.4g}</title></rect>'
                    f'<text x="{x + 0.5 * bw:.2f}" y="{height - pad + 14}" '
                    f'text-anchor="middle">{c.harmonic}</text>')
    axis = (f'<line x1="{pad}" y1="{height - pad}" x2="{width - pad}" y2="{height - pad}" '
            f'stroke="black"/><text x="{pad}" y="{pad - 10}">{title} (max {top:.4g})</text>')
    return _svg(width, height, axis + "".join(bars), title)


def trace_svg(tr: Trace, width: int = 640, height: int = 240,
              title: str = "Harmogram") -> str:
    """An SVG line plot of a trace's strength against time (days from its first
    sample)."""
    if tr.jd_tt.shape[0] < 2:
        raise ValueError("a trace needs at least two samples to plot")
    pad = 30
    x = (tr.jd_tt - tr.jd_tt[0]) / (tr.jd_tt[-1] - tr.jd_tt[0]) * (width - 2 * pad) + pad
    lo, hi = float(tr.strength.min()), float(tr.strength.max())
    span = hi - lo or 1.0
    y = height - pad - (tr.strength - lo) / span * (height - 2 * pad)
    points = " ".join(f"{a:.2f},{b:.2f}" for a, b in zip(x.tolist(), y.tolist()))
    body = (f'<polyline fill="none" stroke="#a53a3a" stroke-width="1.2" points="{points}"/>'
            f'<line x1="{pad}" y1="{height - pad}" x2="{width - pad}" y2="{height - pad}" '
            f'stroke="black"/><text x="{pad}" y="{pad - 10}">{title}: {lo:.4g} to '
            f'{hi:.4g} over {tr.jd_tt[-1] - tr.jd_tt[0]:.0f} days</text>')
    return _svg(width, height, body, title)
