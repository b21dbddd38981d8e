"""Penumbral clearance scanner: clearance values against a direct NumPy computation,
row and scanner validation, witness handling and local-maximum brackets."""

import math

import numpy as np
import pytest

from support.threads import run_threads

AXIS_Z = [0.0, 0.0, 1.0]


def row(point=(0.0, 0.0, 0.0), axis=AXIS_Z, c0=3500.0, c1=0.0046):
    return [*point, *axis, c0, c1]


def clearance(site, shadow):
    """kappa = c0 + c1*s - |d - s*A| with d = X - P, s = d.A."""
    site = np.asarray(site, dtype=float)
    p, a = np.asarray(shadow[0:3]), np.asarray(shadow[3:6])
    d = site - p
    s = d @ a
    return shadow[6] + shadow[7] * s - np.linalg.norm(d - s * a)


def reference_scan(epochs, rows, site, witness_epoch, witness_row):
    samples = [(t, clearance(site, r)) for t, r in zip(epochs, rows)]
    if witness_epoch not in epochs:
        samples.append((witness_epoch, clearance(site, witness_row)))
        samples.sort()
    t = [s[0] for s in samples]
    k = [s[1] for s in samples]
    brackets = [
        [t[i - 1], t[i], t[i + 1]]
        for i in range(1, len(k) - 1)
        if k[i - 1] <= k[i] and k[i + 1] <= k[i]
    ]
    return max(k), brackets


def moving_shadow(n, rng):
    """A cone sweeping across the Earth with a randomly tilted axis."""
    axis = rng.normal(size=3)
    axis /= np.linalg.norm(axis)
    helper = np.cross(axis, [1.0, 0.0, 0.0])
    helper /= np.linalg.norm(helper)
    epochs = np.sort(rng.uniform(2461000.0, 2461000.2, size=n))
    rows = []
    for i, t in enumerate(epochs):
        offset = (i - n / 2) * 900.0 * helper + rng.normal(scale=50.0, size=3)
        rows.append(row(offset, axis, 3500.0 + 10.0 * i, 0.0046))
    return epochs.tolist(), rows


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_scan_matches_numpy(native, seed):
    rng = np.random.default_rng(seed)
    epochs, rows = moving_shadow(25, rng)
    scanner = native.PenumbralClearanceScanner(epochs, rows)
    assert scanner.size == 25
    for _ in range(5):
        site = rng.normal(size=3) * 4000.0
        witness_epoch = float(rng.uniform(epochs[0], epochs[-1]))
        witness_row = row(rng.normal(size=3) * 500.0, rows[0][3:6], 3600.0, 0.0046)
        result = scanner.scan(site.tolist(), witness_epoch, witness_row)
        maximum, brackets = reference_scan(epochs, rows, site, witness_epoch, witness_row)
        assert result.sampled_maximum == pytest.approx(maximum, abs=1e-9)
        assert result.local_maximum_brackets == brackets


def test_clearance_on_axis_and_far_outside(native):
    scanner = native.PenumbralClearanceScanner(
        [0.0, 1.0, 2.0], [row((0.0, 0.0, 0.0)), row((1.0, 0.0, 0.0)), row((2.0, 0.0, 0.0))]
    )
    on_axis = scanner.scan([0.0, 0.0, 0.0], 0.0, row())
    assert on_axis.sampled_maximum == 3500.0
    far = scanner.scan([1.0e5, 0.0, 0.0], 0.5, row())
    assert far.sampled_maximum < 0.0
    assert far.sampled_maximum == pytest.approx(3500.0 - (1.0e5 - 2.0))


def site_at_clearances(values):
    """Rows whose clearance at the origin equals each value (cone radius = value)."""
    return [row(c0=v) for v in values]


@pytest.mark.parametrize(
    "kappas, witness, expected",
    [
        ([1.0, 2.0, 1.0], (0.0, 9.0), [[0.0, 1.0, 2.0]]),
        ([1.0, 2.0, 2.0, 1.0], (3.0, 9.0), [[0.0, 1.0, 2.0], [1.0, 2.0, 3.0]]),
        ([3.0, 2.0, 1.0], (2.0, 9.0), []),
        ([1.0, 2.0, 3.0], (0.0, 9.0), []),
        # The witness sample between epochs 1 and 2 becomes the only peak.
        ([1.0, 2.0, 2.5, 0.0], (1.5, 5.0), [[1.0, 1.5, 2.0]]),
    ],
)
def test_local_maximum_brackets(native, kappas, witness, expected):
    epochs = [float(i) for i in range(len(kappas))]
    scanner = native.PenumbralClearanceScanner(epochs, site_at_clearances(kappas))
    result = scanner.scan([0.0, 0.0, 0.0], witness[0], row(c0=witness[1]))
    assert result.local_maximum_brackets == expected
    on_grid = witness[0] in epochs
    assert result.sampled_maximum == (max(kappas) if on_grid else max(kappas + [witness[1]]))


def test_witness_on_first_epoch_adds_no_sample(native):
    scanner = native.PenumbralClearanceScanner([0.0, 1.0, 2.0], site_at_clearances([1, 2, 1]))
    result = scanner.scan([0.0, 0.0, 0.0], 0.0, row(c0=100.0))
    assert result.sampled_maximum == 2.0


BAD_ROWS = [
    (row(point=(math.nan, 0.0, 0.0)), "penumbral shadow plane point must be finite"),
    (row(point=(0.0, math.inf, 0.0)), "penumbral shadow plane point must be finite"),
    (row(axis=(0.0, math.nan, 1.0)), "penumbral shadow axis must be finite"),
    (row(axis=(1.0 + 1e-4, 0.0, 0.0)), "penumbral shadow axis must be unit length"),
    (row(axis=(1e200, 1e200, 0.0)), "penumbral shadow axis must be unit length"),
    (row(c0=math.inf), "penumbral shadow cone terms must be finite"),
    (row(c1=math.nan), "penumbral shadow cone terms must be finite"),
]


@pytest.mark.parametrize("bad, message", BAD_ROWS)
def test_row_validation_in_constructor_and_scan(native, bad, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        native.PenumbralClearanceScanner([0.0, 1.0, 2.0], [row(), bad, row()])
    scanner = native.PenumbralClearanceScanner([0.0, 1.0, 2.0], [row(), row(), row()])
    with pytest.raises(ValueError, match=f"^{message}$"):
        scanner.scan([0.0, 0.0, 0.0], 1.0, bad)


def test_nearly_unit_axis_is_accepted(native):
    scanner = native.PenumbralClearanceScanner([0.0, 1.0, 2.0], [row(axis=(1.0, 0.0, 1e-7))] * 3)
    assert scanner.size == 3


TOO_FEW = "penumbral clearance scanner requires at least three paired epochs and shadows"
OUTSIDE = "penumbral clearance witness epoch must lie inside the scanner interval"


@pytest.mark.parametrize(
    "epochs, rows, message",
    [
        ([0.0, 1.0], 2, TOO_FEW),
        ([0.0, 1.0, 2.0], 2, TOO_FEW),
        ([math.nan, 1.0, 2.0], 3, "penumbral clearance epochs must be finite"),
        ([0.0, math.nan, 2.0], 3, "penumbral clearance epochs must be finite"),
        ([1.0, 1.0, 2.0], 3, "penumbral clearance epochs must be strictly increasing"),
        ([0.0, 2.0, 1.0], 3, "penumbral clearance epochs must be strictly increasing"),
    ],
)
def test_scanner_construction_errors(native, epochs, rows, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        native.PenumbralClearanceScanner(epochs, [row()] * rows)


def test_first_offending_element_decides(native):
    # Row 1 is invalid and epoch 2 is out of order: row 1 is checked first.
    with pytest.raises(ValueError, match="^penumbral shadow cone terms must be finite$"):
        native.PenumbralClearanceScanner([0.0, 1.0, 0.5], [row(), row(c0=math.nan), row()])
    # Epoch 1 is out of order and row 2 is invalid: the epoch after row 0 comes first.
    with pytest.raises(ValueError, match="^penumbral clearance epochs must be strictly increasing$"):
        native.PenumbralClearanceScanner([0.0, -1.0, 2.0], [row(), row(), row(c0=math.nan)])


@pytest.mark.parametrize(
    "site, witness_epoch, message",
    [
        ([math.nan, 0.0, 0.0], 1.0, "penumbral clearance site must be finite"),
        ([0.0, 0.0, 0.0], math.inf, "penumbral clearance witness epoch must be finite"),
        ([0.0, 0.0, 0.0], math.nextafter(0.0, -1.0), OUTSIDE),
        ([0.0, 0.0, 0.0], 2.000001, OUTSIDE),
    ],
)
def test_scan_errors(native, site, witness_epoch, message):
    scanner = native.PenumbralClearanceScanner([0.0, 1.0, 2.0], [row()] * 3)
    with pytest.raises(ValueError, match=f"^{message}$"):
        scanner.scan(site, witness_epoch, row())


def test_element_counts_are_type_errors(native):
    with pytest.raises(TypeError):
        native.PenumbralClearanceScanner([0.0, 1.0, 2.0], [row()[:7]] * 3)
    scanner = native.PenumbralClearanceScanner([0.0, 1.0, 2.0], [row()] * 3)
    with pytest.raises(TypeError):
        scanner.scan([0.0, 0.0], 1.0, row())
    with pytest.raises(TypeError):
        scanner.scan([0.0, 0.0, 0.0], 1.0, row() + [0.0])
    with pytest.raises(TypeError):
        native.PenumbralClearanceScan()


def test_keyword_arguments_and_concurrent_scans(native):
    rng = np.random.default_rng(7)
    epochs, rows = moving_shadow(200, rng)
    scanner = native.PenumbralClearanceScanner(epochs=epochs, shadow_rows=rows)
    sites = [(rng.normal(size=3) * 4000.0).tolist() for _ in range(8)]

    def run(site):
        r = scanner.scan(site_xyz_itrf_km=site, witness_epoch=epochs[1], witness_shadow_row=rows[1])
        return r.sampled_maximum, r.local_maximum_brackets

    serial = [run(s) for s in sites]
    threaded, _ = run_threads(len(sites), lambda i: run(sites[i]))
    assert threaded == serial
