"""Physical visibility kernels: colour-warped response weights against a NumPy
computation, the direct-extinction table interpolation, and every failure message."""

import math

import numpy as np
import pytest

from support.threads import run_threads

BANDS = [400.0, 500.0, 600.0, 700.0]
MAGS = [0.3, 0.0, -0.2, -0.5]
BINS = [400.0, 450.0, 500.0, 550.0, 600.0, 650.0]
PHOTOPIC = [0.0, 0.1, 0.4, 0.9, 0.6, 0.1]
SCOTOPIC = [0.2, 0.7, 0.9, 0.4, 0.05, 0.0]


def reference_weights(bands, mags, bins, ratio, photopic, scotopic):
    m = np.interp(bins, bands, mags)
    c = -0.4 * math.log(10.0) * m
    f = np.exp(c - c.max())
    ip = np.sum(np.asarray(photopic) * f)
    is_ = np.sum(np.asarray(scotopic) * f)
    return ratio * is_ / ip, np.asarray(scotopic) * f / is_, np.asarray(photopic) * f / ip


def resolve(native, bands=BANDS, mags=MAGS, bins=BINS, ratio=2.5, photopic=PHOTOPIC,
            scotopic=SCOTOPIC):
    return native._physical_visibility_resolve_response_weights(
        bands, mags, bins, ratio, photopic, scotopic
    )


def test_resolved_weights_match_numpy(native):
    rng = np.random.default_rng(3)
    bands = np.sort(rng.uniform(380.0, 780.0, size=7))
    mags = rng.normal(scale=0.8, size=7)
    bins = np.linspace(bands[0], bands[-1], 80, endpoint=False)
    photopic = rng.uniform(0.0, 1.0, size=80)
    scotopic = rng.uniform(0.0, 1.0, size=80)
    ratio, s, p = native._physical_visibility_resolve_response_weights(
        band_wavelength_nm=bands.tolist(),
        band_differential_magnitude=mags.tolist(),
        spectral_bin_start_nm=bins,
        base_scotopic_to_photopic_ratio=1.7,
        base_photopic=photopic,
        base_scotopic=tuple(scotopic),
    )
    ref_ratio, ref_s, ref_p = reference_weights(bands, mags, bins, 1.7, photopic, scotopic)
    assert isinstance(s, tuple) and isinstance(p, tuple) and len(s) == len(p) == 80
    assert ratio == pytest.approx(ref_ratio, rel=1e-14)
    np.testing.assert_allclose(s, ref_s, rtol=1e-13, atol=0)
    np.testing.assert_allclose(p, ref_p, rtol=1e-13, atol=0)
    assert math.fsum(s) == pytest.approx(1.0, abs=1e-15)
    assert math.fsum(p) == pytest.approx(1.0, abs=1e-15)


def test_flat_spectrum_keeps_base_shapes(native):
    ratio, s, p = resolve(native, mags=[0.7, 0.7, 0.7, 0.7])
    assert ratio == pytest.approx(2.5 * sum(SCOTOPIC) / sum(PHOTOPIC), rel=1e-15)
    np.testing.assert_allclose(s, np.array(SCOTOPIC) / sum(SCOTOPIC), rtol=1e-15)
    np.testing.assert_allclose(p, np.array(PHOTOPIC) / sum(PHOTOPIC), rtol=1e-15)


def test_bin_on_first_band_is_inside_and_on_last_is_outside(native):
    ratio, s, p = resolve(native, bins=[400.0], photopic=[1.0], scotopic=[2.0])
    assert (s, p) == ((1.0,), (1.0,))
    assert ratio == 5.0
    with pytest.raises(IndexError, match="^spectral wavelength is outside the color-warp domain$"):
        resolve(native, bins=[700.0], photopic=[1.0], scotopic=[1.0])
    with pytest.raises(IndexError, match="^spectral wavelength is outside the color-warp domain$"):
        resolve(native, bins=[399.0], photopic=[1.0], scotopic=[1.0])


BAND_LENGTHS = "band wavelengths and differential magnitudes must have equal length >= 2"
BIN_LENGTHS = "spectral bins and response weights must have equal nonzero length"
RATIO = "base scotopic-to-photopic ratio must be positive and finite"
BANDS_FINITE = (
    "band wavelengths must be finite and strictly increasing; magnitudes must be finite"
)
BINS_FINITE = "spectral bins and response weights must be finite; weights must be nonnegative"
WARP = "color warp produced a nonfinite logarithmic correction"
INTEGRAL = "resolved response integral is nonpositive or nonfinite"
RESOLVED_RATIO = "resolved scotopic-to-photopic ratio is nonpositive or nonfinite"


@pytest.mark.parametrize(
    "changes, error, message",
    [
        ({"bands": [400.0]}, ValueError, BAND_LENGTHS),
        ({"mags": [0.0, 0.0, 0.0]}, ValueError, BAND_LENGTHS),
        ({"photopic": PHOTOPIC[:-1]}, ValueError, BIN_LENGTHS),
        ({"scotopic": SCOTOPIC + [0.0]}, ValueError, BIN_LENGTHS),
        ({"ratio": 0.0}, ValueError, RATIO),
        ({"ratio": math.inf}, ValueError, RATIO),
        ({"ratio": math.nan}, ValueError, RATIO),
        ({"bands": [400.0, 500.0, 500.0, 700.0]}, ValueError, BANDS_FINITE),
        ({"bands": [400.0, math.nan, 600.0, 700.0]}, ValueError, BANDS_FINITE),
        ({"mags": [0.0, math.inf, 0.0, 0.0]}, ValueError, BANDS_FINITE),
        ({"bins": [400.0, math.nan, 500.0, 550.0, 600.0, 650.0]}, ValueError, BINS_FINITE),
        ({"photopic": [0.0, -0.1, 0.4, 0.9, 0.6, 0.1]}, ValueError, BINS_FINITE),
        ({"scotopic": [0.2, 0.7, math.inf, 0.4, 0.05, 0.0]}, ValueError, BINS_FINITE),
        ({"mags": [-1e308, 1e308, 0.0, 0.0]}, RuntimeError, WARP),
        ({"photopic": [0.0] * 6}, RuntimeError, INTEGRAL),
        ({"scotopic": [0.0] * 6}, RuntimeError, INTEGRAL),
        ({"photopic": [1e308] * 6}, RuntimeError, INTEGRAL),
        ({"ratio": 1e308, "scotopic": [1e10] * 6, "photopic": [1e-10] * 6}, RuntimeError, RESOLVED_RATIO),
        ({"ratio": 1e-300, "scotopic": [1e-100] * 6, "photopic": [1e100] * 6}, RuntimeError, RESOLVED_RATIO),
        ({"bands": []}, RuntimeError, "Band wavelengths cannot be empty"),
        ({"mags": []}, RuntimeError, "Band differential magnitudes cannot be empty"),
        ({"bins": []}, RuntimeError, "Spectral bins cannot be empty"),
        ({"photopic": []}, RuntimeError, "Base photopic weights cannot be empty"),
        ({"scotopic": []}, RuntimeError, "Base scotopic weights cannot be empty"),
    ],
)
def test_resolve_errors(native, changes, error, message):
    with pytest.raises(error, match=f"^{message}$") as info:
        resolve(native, **changes)
    assert type(info.value) is error


def test_resolve_docstring_and_argument_types(native):
    doc = native._physical_visibility_resolve_response_weights.__doc__
    assert "Resolve one doctrine-free physical-visibility response-weight kernel." in doc
    with pytest.raises(TypeError):
        resolve(native, ratio="2.5")
    with pytest.raises(TypeError):
        resolve(native, bands=3.0)


TABLE = [
    [0.0, 0.5, 1.0],
    [2.5, 1.5, 0.25],
    [4.0, 3.0, 2.0],
]


def kernel(native, table=TABLE):
    flat = [x for r in table for x in r]
    return native._PhysicalVisibilityDirectExtinctionKernel(flat, len(table[0]))


@pytest.mark.parametrize(
    "low, high, fraction, expected",
    [
        (1, 1, 0.7, TABLE[1]),
        (0, 1, 1.0, TABLE[1]),
        (0, 1, 0.0, TABLE[0]),
        (1, 2, 0.25, [2.875, 1.875, 0.6875]),
        (0, 2, 0.5, [2.0, 1.75, 1.5]),
    ],
)
def test_interpolate(native, low, high, fraction, expected):
    magnitudes, transmissions = kernel(native).interpolate(low, high, fraction)
    assert isinstance(magnitudes, tuple) and isinstance(transmissions, tuple)
    assert list(magnitudes) == pytest.approx(expected, abs=1e-15)
    np.testing.assert_allclose(transmissions, 10.0 ** (-0.4 * np.array(magnitudes)), rtol=1e-15)


def test_transmission_of_zero_and_two_and_a_half_magnitudes(native):
    magnitudes, transmissions = kernel(native, [[0.0, 2.5]]).interpolate(low=0, high=0, fraction=0.0)
    assert magnitudes == (0.0, 2.5)
    assert transmissions == (1.0, 0.1)


@pytest.mark.parametrize(
    "low, high, fraction",
    [
        (1, 0, 0.5),
        (0, 3, 0.5),
        (3, 3, 0.0),
        (0, 1, -1e-12),
        (0, 1, 1.0 + 1e-12),
        (0, 1, math.nan),
        (0, 1, math.inf),
    ],
)
def test_interpolate_bracket_errors(native, low, high, fraction):
    with pytest.raises(IndexError, match="^direct-extinction interpolation bracket is invalid$"):
        kernel(native).interpolate(low, high, fraction)


def test_negative_row_index_is_rejected_by_conversion(native):
    with pytest.raises(TypeError):
        kernel(native).interpolate(-1, 0, 0.5)


@pytest.mark.parametrize(
    "storage, bins, message",
    [
        ([1.0] * 6, 4, "direct-extinction storage must contain complete nonempty rows"),
        ([], 1, "direct-extinction storage must contain complete nonempty rows"),
        ([1.0, 2.0], 0, "direct-extinction storage must contain complete nonempty rows"),
        ([1.0, -0.5], 2, "direct-extinction storage must be finite and nonnegative"),
        ([1.0, math.nan], 1, "direct-extinction storage must be finite and nonnegative"),
        ([math.inf, 1.0], 2, "direct-extinction storage must be finite and nonnegative"),
    ],
)
def test_kernel_construction_errors(native, storage, bins, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        native._PhysicalVisibilityDirectExtinctionKernel(
            extinction_magnitude=storage, spectral_bin_count=bins
        )


def test_concurrent_interpolation(native):
    rng = np.random.default_rng(11)
    table = rng.uniform(0.0, 3.0, size=(40, 500))
    k = kernel(native, table.tolist())
    fractions = rng.uniform(0.0, 1.0, size=16)
    serial = [k.interpolate(3, 17, f) for f in fractions]
    threaded, _ = run_threads(len(fractions), lambda i: k.interpolate(3, 17, fractions[i]))
    assert threaded == serial
