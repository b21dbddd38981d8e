"""Harmograms: components, intensity spectra and batch traces against direct NumPy
sums and a NumPy DFT; thread-count independence of the parallel trace."""

import json
import math
import os
import subprocess
import sys

import numpy as np
import pytest

SCALING = "equated_to_harmonic_one"


def phase_deg(c):
    if abs(c) < 1e-12:
        return 0.0
    p = math.degrees(math.atan2(c.imag, c.real)) % 360.0
    return 0.0 if abs(p - 360.0) < 1e-12 else p


def assert_components(actual, expected_complex, harmonics, atol=1e-12):
    assert [c[0] for c in actual] == list(harmonics)
    for (h, amp, ph), c in zip(actual, expected_complex):
        assert isinstance(h, int)
        assert amp == pytest.approx(abs(c), abs=atol)
        assert 0.0 <= ph < 360.0
        if abs(c) > 1e-9:
            # compare phases on the circle
            assert abs((ph - phase_deg(c) + 180.0) % 360.0 - 180.0) < 1e-9


# ---------------------------------------------------------------- components


@pytest.mark.parametrize("raw_sum", [False, True])
def test_components_against_numpy(native, raw_sum):
    rng = np.random.default_rng(11)
    lons = rng.uniform(0.0, 360.0, 13)
    harmonics = [1, 2, 3, 5, 12, 0, -4, 2]
    got = native.harmogram_compute_components(lons.tolist(), harmonics, raw_sum)
    sums = [np.exp(1j * np.radians(h * lons)).sum() for h in harmonics]
    if not raw_sum:
        sums = [s / len(lons) for s in sums]
    assert_components(got, sums, harmonics)


def test_components_opposite_pair(native):
    got = native.harmogram_compute_components([0.0, 180.0], [1, 2], False)
    assert got[0][0] == 1 and got[0][1] < 1e-12 and got[0][2] == 0.0
    assert got[1][0] == 2 and got[1][1] == pytest.approx(1.0) and got[1][2] == 0.0
    raw = native.harmogram_compute_components([0.0, 180.0], [2], True)
    assert raw[0][1] == pytest.approx(2.0)


def test_phase_rounding_to_360_is_zero(native):
    # A direction just below the positive x axis: atan2 gives a tiny negative angle,
    # which reduces to a value within rounding of 360.
    got = native.harmogram_compute_components([-1e-15], [1], False)
    assert got[0][2] == 0.0
    got = native.harmogram_compute_components([350.0], [1], False)
    assert got[0][2] == pytest.approx(350.0)


def test_components_empty_longitudes(native):
    with pytest.raises(ValueError, match="^longitudes_deg must not be empty$"):
        native.harmogram_compute_components([], [1], False)


def test_components_empty_harmonics(native):
    assert native.harmogram_compute_components([10.0], [], False) == []


# ---------------------------------------------------------------- intensity


def numpy_profile(n, samples, mode, orb, conj, gauss=0.0, fwhm=False):
    x = np.arange(samples) * 360.0 / samples
    centres = np.arange(0 if conj else 1, n) * (360.0 / n)
    half = orb / n
    sigma = gauss / n / (2.3548200450309493 if fwhm else 1.0)
    best = np.zeros(samples)
    for c in centres:
        m = (x - c) % 360.0
        m = np.where(m >= 180.0, m - 360.0, m)
        w = np.abs(m)
        with np.errstate(divide="ignore", invalid="ignore"):
            value = {
                "top_hat": np.ones_like(w),
                "triangular": 1.0 - w / half,
                "cosine_bell": (np.cos(np.pi * m / half) + 1.0) * 0.5,
                "gaussian": np.exp(-0.5 * (w / sigma) ** 2),
            }[mode]
        best = np.maximum(best, np.where(w > half, 0.0, value))
    return best


@pytest.mark.parametrize(
    "n, samples, mode, orb, conj, gauss, fwhm",
    [
        (4, 720, "top_hat", 8.0, True, 0.0, False),
        (3, 1000, "triangular", 10.0, True, 0.0, False),
        (5, 360, "cosine_bell", 12.0, False, 0.0, False),
        (2, 1440, "gaussian", 15.0, True, 6.0, False),
        (7, 900, "gaussian", 20.0, False, 6.0, True),
        (1, 360, "triangular", 30.0, True, 0.0, False),
    ],
)
def test_intensity_spectrum_against_numpy_dft(native, n, samples, mode, orb, conj, gauss, fwhm):
    h0, comps = native.harmogram_intensity_components(
        n, 0, 20, samples, mode, orb, conj, SCALING, gauss, fwhm
    )
    profile = numpy_profile(n, samples, mode, orb, conj, gauss, fwhm)
    spectrum = np.fft.fft(profile) / samples
    assert h0 == pytest.approx(profile.mean(), abs=1e-14)
    assert_components(comps, spectrum[:21], range(0, 21), atol=1e-12)


def test_intensity_top_hat_fraction(native):
    h0, comps = native.harmogram_intensity_components(4, 1, 0, 3600, "top_hat", 8.0, True, SCALING)
    x = np.arange(3600) * 0.1
    d = np.min([np.abs((x - c + 180.0) % 360.0 - 180.0) for c in (0, 90, 180, 270)], axis=0)
    assert h0 == pytest.approx(np.mean(d <= 2.0), abs=1e-15)
    assert comps == []


def test_intensity_defaults_and_fwhm(native):
    assert native.harmogram_intensity_components(
        2, 1, 4, 720, "triangular", 10.0, True, SCALING
    ) == native.harmogram_intensity_components(
        2, 1, 4, 720, "triangular", 10.0, True, SCALING, gaussian_width_deg=0.0,
        gaussian_fwhm_mode=False
    )
    # sigma from a FWHM equals the same sigma given directly
    w = 9.0
    fwhm = native.harmogram_intensity_components(3, 1, 6, 720, "gaussian", 30.0, True, SCALING, w, True)
    sigma = native.harmogram_intensity_components(
        3, 1, 6, 720, "gaussian", 30.0, True, SCALING, w / 2.3548200450309493, False
    )
    assert fwhm[0] == pytest.approx(sigma[0], rel=1e-14)


# Harmonic 7 on 360 one-degree samples: the centres k*360/7 fall between samples, so
# every orb covers its samples unevenly and the profile has no mirror symmetry. The
# orb width is 8 degrees to 3e-15, chosen so that sample 104 lies exactly on the edge
# of the orb around 720/7 (w == Y): it counts as inside.
EDGE_ORB = 7.999999999999972


@pytest.mark.parametrize("mode, gauss", [("top_hat", 0.0), ("gaussian", 3.0)])
def test_intensity_spectrum_of_an_asymmetric_profile(native, mode, gauss):
    profile = numpy_profile(7, 360, mode, EDGE_ORB, True, gauss)
    w = abs((104.0 - 2 * (360.0 / 7)) % 360.0)
    assert w == EDGE_ORB / 7 and profile[104] > 0.0
    spectrum = np.fft.fft(profile) / 360
    # Asymmetric: components with a phase far from 0 and 180 degrees, whose sign a
    # flipped transform would change.
    assert max(abs(c.imag) for c in spectrum[1:30]) > 1e-5
    h0, comps = native.harmogram_intensity_components(7, 1, 29, 360, mode, EDGE_ORB, True,
                                                      SCALING, gauss)
    assert h0 == pytest.approx(profile.mean(), abs=1e-15)
    assert_components(comps, spectrum[1:30], range(1, 30), atol=1e-12)
    # The edge sample decides the mean: one sample less inside changes it by 1/360.
    narrower = native.harmogram_intensity_components(7, 1, 0, 360, "top_hat",
                                                     np.nextafter(EDGE_ORB, 0.0), True, SCALING)
    if mode == "top_hat":
        assert h0 - narrower[0] == pytest.approx(1.0 / 360.0, abs=1e-15)


def test_intensity_unknown_mode_refused_before_sampling(native):
    # Harmonic 1 without the conjunction has no centre, so no sample falls in an orb:
    # the unknown mode is still refused.
    with pytest.raises(ValueError) as err:
        native.harmogram_intensity_components(1, 1, 3, 360, "bogus", 10.0, False, SCALING)
    assert str(err.value) == "unknown orb_mode: bogus"


@pytest.mark.parametrize(
    "args, message",
    [
        ((0, 1, 4, 360, "top_hat", 8.0, True, SCALING), "harmonic_number must be positive"),
        ((-3, 1, 4, 360, "top_hat", 8.0, True, SCALING), "harmonic_number must be positive"),
        ((4, 1, 4, 360, "top_hat", 8.0, True, "raw"), "unsupported orb_scaling_mode: raw"),
        ((4, 1, 4, 360, "wedge", 8.0, True, SCALING), "unknown orb_mode: wedge"),
        ((4, 1, 4, 0, "wedge", 8.0, True, SCALING), "unknown orb_mode: wedge"),
        ((4, 1, 4, 360, "wedge", 8.0, True, "raw"), "unsupported orb_scaling_mode: raw"),
        ((0, 1, 4, 360, "wedge", 8.0, True, "raw"), "harmonic_number must be positive"),
        ((4, 1, 4, 0, "top_hat", 8.0, True, SCALING), "sample_count must be positive"),
        ((4, 1, 4, -5, "top_hat", 8.0, True, SCALING), "sample_count must be positive"),
    ],
)
def test_intensity_errors(native, args, message):
    with pytest.raises(ValueError) as err:
        native.harmogram_intensity_components(*args)
    assert str(err.value) == message


# ---------------------------------------------------------------- trace batch


def numpy_trace(src, tgt, same, ordered, self_, raw, h0, harmonics, intensity):
    totals, comps = [], []
    for s, lons in enumerate(src):
        L = np.asarray(lons, dtype=float)
        if not same:
            d = np.subtract.outer(L, np.asarray(tgt[s], dtype=float)).ravel()
        elif ordered:
            full = np.subtract.outer(L, L)
            mask = np.ones_like(full, dtype=bool) if self_ else ~np.eye(len(L), dtype=bool)
            d = full[mask]
        else:
            i, j = np.triu_indices(len(L), 0 if self_ else 1)
            d = L[i] - L[j]
        d = d % 360.0
        w = 1.0 if (raw or len(d) == 0) else 1.0 / len(d)
        c = [w * np.exp(1j * np.radians(h * d)).sum() for h in harmonics]
        weights = [a * np.exp(1j * np.radians(p)) for (_, a, p) in intensity[: len(harmonics)]]
        totals.append(h0 + sum(2.0 * (wk * ck).real for wk, ck in zip(weights, c)))
        comps.append(c)
    return totals, comps


def random_samples(rng, count, lo, hi):
    return [rng.uniform(0.0, 360.0, rng.integers(lo, hi + 1)).tolist() for _ in range(count)]


@pytest.mark.parametrize(
    "same, ordered, self_, raw",
    [
        (True, False, False, False),
        (True, False, True, False),
        (True, True, False, False),
        (True, True, True, True),
        (False, False, False, False),
        (False, True, True, True),
    ],
)
def test_trace_against_numpy(native, same, ordered, self_, raw):
    rng = np.random.default_rng(5)
    src = random_samples(rng, 23, 1, 9)
    tgt = random_samples(rng, 23, 1, 6)
    harmonics = [1, 2, 3, 4, 7, 12]
    intensity = [(h, float(rng.uniform(0, 1)), float(rng.uniform(0, 360))) for h in harmonics]
    intensity.append((99, 5.0, 5.0))  # entries beyond H are ignored
    totals, comps = native.harmogram_trace_batch(
        src, tgt, same, ordered, self_, raw, 0.25, harmonics, intensity
    )
    ref_totals, ref_comps = numpy_trace(src, tgt, same, ordered, self_, raw, 0.25, harmonics, intensity)
    np.testing.assert_allclose(totals, ref_totals, rtol=0, atol=1e-11)
    assert len(comps) == len(src)
    for got, want in zip(comps, ref_comps):
        assert_components(got, want, harmonics, atol=1e-11)


def test_trace_positional_intensity_matching(native):
    # the entry's own harmonic number is not consulted
    a = native.harmogram_trace_batch([[0.0, 40.0, 100.0]], [], True, False, False, False, 0.0, [3], [(3, 1.0, 30.0)])
    b = native.harmogram_trace_batch([[0.0, 40.0, 100.0]], [], True, False, False, False, 0.0, [3], [(8, 1.0, 30.0)])
    assert a == b


def test_trace_sample_without_pairs(native):
    totals, comps = native.harmogram_trace_batch(
        [[42.0]], [], True, False, False, False, 0.75, [1, 2], [(1, 1.0, 0.0), (2, 1.0, 0.0)]
    )
    assert totals == [0.75]
    assert comps == [[(1, 0.0, 0.0), (2, 0.0, 0.0)]]


def test_trace_without_harmonics(native):
    totals, comps = native.harmogram_trace_batch(
        [[1.0, 2.0], [3.0, 50.0, 70.0]], [], True, False, False, False, -1.5, [], []
    )
    assert totals == [-1.5, -1.5]
    assert comps == [[], []]


def test_trace_empty_batch(native):
    assert native.harmogram_trace_batch([], [], True, False, False, False, 0.0, [1], [(1, 1.0, 0.0)]) == ([], [])


@pytest.mark.parametrize(
    "src, tgt, same, harmonics, intensity, message",
    [
        (
            [[1.0, 2.0]], [], True, [1, 2], [(1, 1.0, 0.0)],
            "harmogram_trace_batch: intensity_components must have at least as many entries as harmonics",
        ),
        (
            [[1.0], [2.0]], [[3.0]], False, [1], [(1, 1.0, 0.0)],
            "harmogram_trace_batch: samples_target_lons must have at least as many samples as samples_source_lons",
        ),
    ],
)
def test_trace_short_inputs(native, src, tgt, same, harmonics, intensity, message):
    with pytest.raises(ValueError) as err:
        native.harmogram_trace_batch(src, tgt, same, False, False, False, 0.0, harmonics, intensity)
    assert str(err.value) == message


def test_trace_intensity_entry_must_be_a_triple(native):
    with pytest.raises(TypeError):
        native.harmogram_trace_batch([[1.0, 2.0]], [], True, False, False, False, 0.0, [1], [(1, 1.0)])


_CHILD = r"""
import json, sys
import numpy as np
import _orrim_native as n
rng = np.random.default_rng(9)
src = [rng.uniform(0, 360, int(rng.integers(2, 12))).tolist() for _ in range(301)]
harmonics = list(range(1, 13))
intensity = [(h, 1.0 / h, 10.0 * h) for h in harmonics]
totals, comps = n.harmogram_trace_batch(src, [], True, False, False, False, 0.1, harmonics, intensity)
print(json.dumps([[t.hex() for t in totals], [[[c[0], c[1].hex(), c[2].hex()] for c in s] for s in comps]]))
"""


def test_trace_identical_for_one_and_two_threads(native):
    outputs = []
    for threads in ("1", "2"):
        env = dict(os.environ, OMP_NUM_THREADS=threads)
        env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
        run = subprocess.run([sys.executable, "-c", _CHILD], env=env, capture_output=True, text=True, check=True)
        outputs.append(json.loads(run.stdout))
    assert outputs[0] == outputs[1]
    assert len(outputs[0][0]) == 301


def test_trace_from_concurrent_host_threads(native):
    from concurrent.futures import ThreadPoolExecutor

    rng = np.random.default_rng(21)
    batches = [random_samples(rng, 200, 2, 10) for _ in range(4)]
    harmonics = [1, 2, 3, 5, 8]
    intensity = [(h, 0.5, 20.0 * h) for h in harmonics]

    def run(src):
        return native.harmogram_trace_batch(src, [], True, True, False, False, 0.0, harmonics, intensity)

    serial = [run(b) for b in batches]
    with ThreadPoolExecutor(max_workers=4) as pool:
        parallel = list(pool.map(run, batches))
    assert parallel == serial
