"""Writes SPK segments of types 1 and 21 (modified and extended modified difference
arrays) in the layout of NAIF's SPK Required Reading, for tests.

A segment holds N difference lines of DLSIZE = 4 MAXDIM + 11 doubles (MAXDIM = 15 for
type 1), then the N final epochs of the lines, then every 100th final epoch (N // 100
directory entries), then the trailer: N for type 1; MAXDIM and N for type 21. A line is
TL (its reference epoch), the step sizes G(MAXDIM), the reference position and velocity
interleaved (x, vx, y, vy, z, vz), the modified divided differences DT(MAXDIM, 3)
component after component, KQMAX1 and the three integration orders KQ.
"""

from __future__ import annotations

import math
import random
from dataclasses import dataclass, field

from support.daf import DafFile, Segment

DAY = 86400.0


@dataclass
class Line:
    tl: float
    g: list[float]
    position: tuple[float, float, float]
    velocity: tuple[float, float, float]
    dt: list[list[float]]           # three components of MAXDIM differences
    kqmax1: int
    kq: tuple[int, int, int]

    def words(self, maxdim: int) -> list[float]:
        out = [self.tl] + list(self.g) + [0.0] * (maxdim - len(self.g))
        for p, v in zip(self.position, self.velocity):
            out += [p, v]
        for comp in self.dt:
            out += list(comp) + [0.0] * (maxdim - len(comp))
        return out + [float(self.kqmax1)] + [float(k) for k in self.kq]


@dataclass
class MdaSegment:
    data_type: int                  # 1 or 21
    lines: list[Line]
    final_epochs: list[float]       # seconds past J2000, one per line
    maxdim: int = 15
    target: int = 2002060
    center: int = 10
    frame: int = 1
    start: float | None = None      # coverage; default first TL to last final epoch
    end: float | None = None
    trailer: list[float] | None = field(default=None)  # overrides the trailer words

    def payload(self) -> list[float]:
        words: list[float] = []
        for line in self.lines:
            words += line.words(self.maxdim)
        words += self.final_epochs
        n = len(self.lines)
        words += [self.final_epochs[100 * k - 1] for k in range(1, n // 100 + 1)]
        if self.trailer is not None:
            return words + self.trailer
        if self.data_type == 1:
            return words + [float(n)]
        return words + [float(self.maxdim), float(n)]

    def daf_segment(self) -> Segment:
        start = self.lines[0].tl if self.start is None else self.start
        end = self.final_epochs[-1] if self.end is None else self.end
        return Segment([start, end], [self.target, self.center, self.frame, self.data_type, 0, 0],
                       f"MDA type {self.data_type}".encode(), payload=self.payload())


def smooth_lines(n: int, maxdim: int, step_days: float, seed: int, kqmax1: int | None = None,
                 t0: float = 0.0) -> tuple[list[Line], list[float]]:
    """n lines of a body on a slow orbit (about 13 au, Chiron's distance), each
    referenced at the start of its step, with differences of decreasing size."""
    rng = random.Random(seed)
    lines = []
    finals = []
    h = step_days * DAY
    for i in range(n):
        tl = t0 + i * h
        angle = 2 * math.pi * tl / (50.0 * 365.25 * DAY)
        r = 1.9e9 * (1.0 + 0.05 * math.sin(angle / 3))
        pos = (r * math.cos(angle), r * math.sin(angle), 0.1 * r * math.sin(angle))
        vel = (-r * 4.0e-9 * math.sin(angle), r * 4.0e-9 * math.cos(angle), 1.0e-1)
        # The largest order plus one: MAXDIM + 1 for type 21 tables, 15 for type 1's.
        top = maxdim if maxdim == 15 else maxdim + 1
        kmax = kqmax1 if kqmax1 is not None else rng.randint(max(2, top - 6), top)
        g = [h * (j + 1) * (1.0 + 0.1 * rng.random()) for j in range(max(kmax - 2, 0))]
        dt = [[rng.uniform(-1, 1) * 1e-9 / math.factorial(j) for j in range(maxdim)]
              for _ in range(3)]
        kq = tuple(rng.randint(1, kmax - 1) for _ in range(3))
        lines.append(Line(tl, g, pos, vel, dt, kmax, kq))  # type: ignore[arg-type]
        finals.append(tl + h)
    return lines, finals


def write_mda_kernel(path, segments: list[MdaSegment], big_endian: bool = False) -> str:
    daf = DafFile(segments=[s.daf_segment() for s in segments], big_endian=big_endian,
                  locfmt=b"BIG-IEEE" if big_endian else b"LTL-IEEE")
    path.write_bytes(daf.build())
    return str(path)
