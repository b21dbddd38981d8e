"""The harmonic spectrum (amplitudes and phases of harmonics 1 to 12) of 100,000 charts
of ten longitudes each, natively on OpenMP threads (orrim.harmonics.components_table)
against NumPy's vectorised exp(i h lambda) mean over the same table."""

from __future__ import annotations

import numpy as np
from run import Case

from orrim import harmonics as H

TABLE = np.random.default_rng(8).uniform(0.0, 360.0, (100_000, 10))
HARMONICS = np.arange(1, 13)


def _numpy():
    z = np.exp(1j * np.radians(HARMONICS[None, None, :] * TABLE[:, :, None])).mean(axis=1)
    return np.abs(z), np.degrees(np.angle(z)) % 360.0


def cases():
    return [Case("harmonic spectrum of 100,000 charts (10 points, harmonics 1-12)",
                 lambda: H.components_table(TABLE, HARMONICS), _numpy,
                 "NumPy exp(i h lambda).mean", repeat=5)]
