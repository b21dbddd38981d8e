"""orrim.harmonics: components against a direct NumPy computation, the native table
against the one-set function, mean vectors and Rayleigh's test against SciPy's circular
statistics, the orb spectrum's level, the trace against the module's batch on the same
samples, the harmonic chart, the SVG plots and the errors."""

from __future__ import annotations

import math
import xml.etree.ElementTree as ET

import numpy as np
import pytest
import scipy.stats

import orrim
from orrim import harmonics as H


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


@pytest.fixture(scope="module")
def chart(sky):
    return sky.chart(orrim.Time.civil(1965, 3, 10, 14, 30, tz="Europe/Rome"), 41.9, 12.5)


def numpy_components(lons, harmonics):
    z = np.exp(1j * np.radians(np.asarray(harmonics)[None, :] * lons[..., None])).mean(axis=-2)
    return np.abs(z), np.degrees(np.angle(z)) % 360.0


def test_components_and_table_against_numpy():
    rng = np.random.default_rng(3)
    table = rng.uniform(0.0, 360.0, (300, 12))
    hs = list(range(1, 17))
    amp, phase = H.components_table(table, hs)
    ref_amp, ref_phase = numpy_components(table, hs)
    assert np.abs(amp - ref_amp).max() < 1e-12
    dphase = (phase - ref_phase + 180.0) % 360.0 - 180.0
    assert np.abs(dphase).max() < 1e-9   # phases of amplitudes of order 0.1: 1e-12 / 0.1 rad
    for r in (0, 137, 299):
        one = H.components(table[r], hs)
        assert [c.amplitude for c in one] == amp[r].tolist()
        assert [c.phase for c in one] == phase[r].tolist()
    # The module's one-set function (a sine and cosine of each h lambda) to rounding,
    # beyond the powers' range (h > 64) too, and negative harmonics as conjugates.
    import _orrim_native as native

    wide = [-5, 0, 3, 64, 65, 200, -2 ** 31]
    amp_w, phase_w = H.components_table(table[:20], wide)
    for r in range(20):
        for k, (h, a, p) in enumerate(native.harmogram_compute_components(
                table[r].tolist(), wide, False)):
            assert abs(amp_w[r, k] - a) < 1e-14
            assert a < 1e-6 or abs((phase_w[r, k] - p + 180.0) % 360.0 - 180.0) < 1e-10
    raw_amp, _ = H.components_table(table, hs, raw_sum=True, threads=1)
    assert np.allclose(raw_amp, amp * 12, rtol=1e-12)


def test_chart_components_and_harmonic_chart(chart):
    lons = np.array([chart.points[n].lon for n in orrim.sky.BODY_NAMES])
    ref_amp, _ = numpy_components(lons, [1, 2, 3])
    assert np.allclose([c.amplitude for c in H.components(chart, 3)], ref_amp, atol=1e-12)
    fifth = H.harmonic_chart(chart, 5, ["Sun", "Asc", "MC"])
    assert fifth["Sun"] == (chart.points["Sun"].lon * 5) % 360.0
    assert fifth["Asc"] == (chart.asc * 5) % 360.0


def test_mean_vectors_and_rayleigh_against_scipy():
    rng = np.random.default_rng(4)
    uniform = rng.uniform(0.0, 360.0, 20000)
    clustered = (rng.vonmises(0.7, 0.4, 400) * 180.0 / math.pi / 3.0) % 360.0
    for sample in (uniform, clustered):
        for mv in H.mean_vectors(sample, [1, 2, 3]):
            angles = np.radians(mv.harmonic * sample)
            stats = scipy.stats.directional_stats(np.column_stack([np.cos(angles),
                                                                   np.sin(angles)]))
            assert math.isclose(mv.amplitude, stats.mean_resultant_length, abs_tol=1e-12)
            mean = math.degrees(scipy.stats.circmean(angles))
            assert abs((mv.phase - mean + 180.0) % 360.0 - 180.0) < 1e-8
            # Asymptotically 2 n R^2 is chi-squared with two degrees of freedom.
            chi2 = scipy.stats.chi2.sf(2.0 * mv.z, 2)
            assert math.isclose(mv.p, chi2, rel_tol=5.0 / mv.n * (1 + mv.z ** 2), abs_tol=1e-300)
    # The third harmonic of the clustered sample is significant, the uniform one is not.
    assert H.mean_vectors(clustered, [3])[0].p < 1e-6
    assert all(mv.p > 1e-3 for mv in H.mean_vectors(uniform, 6))
    table = {"Sun": uniform[:100], "Moon": clustered[:100]}
    by_column = H.mean_vectors(table, 2)
    assert set(by_column) == {"Sun", "Moon"} and len(by_column["Moon"]) == 2
    import pandas

    frame = pandas.DataFrame(table)
    assert H.mean_vectors(frame, 2) == by_column
    amp, _ = H.components_table(frame, 2)
    assert amp.shape == (100, 2)


def test_orb_spectrum_level():
    """A top-hat profile of harmonic 4 with an orb of 8: its level is the share of the
    samples within 2 degrees of 0, 90, 180 or 270."""
    profile = H.orb_spectrum(4, orb=8.0, mode="top_hat", stop=8, samples=3600)
    x = np.arange(3600) * 0.1
    d = np.abs((x + 45.0) % 90.0 - 45.0)
    assert math.isclose(profile.h0, float(np.mean(d <= 2.0 + 1e-9)), rel_tol=1e-12)
    assert [c.harmonic for c in profile.components] == list(range(1, 9))
    big = max(profile.components, key=lambda c: c.amplitude)
    assert big.harmonic in (4, 8)


def test_trace_is_the_module_batch_on_the_same_samples(sky):
    import _orrim_native as native

    t0, t1 = orrim.Time.utc(2024, 1, 1), orrim.Time.utc(2024, 2, 1)
    profile = H.orb_spectrum(3, orb=10.0)
    tr = H.trace(sky, t0, t1, 0.5, ["Sun", "Moon", "Mars", "Venus"], profile)
    assert tr.jd_tt.shape == (62,)
    pos = sky.positions(orrim.Time.tt(tr.jd_tt), ["Sun", "Moon", "Mars", "Venus"])
    lons = np.column_stack([pos[n].lon for n in ["Sun", "Moon", "Mars", "Venus"]])
    totals, _ = native.harmogram_trace_batch(
        lons.tolist(), [], True, False, False, False, profile.h0,
        [c.harmonic for c in profile.components],
        [(c.harmonic, c.amplitude, c.phase) for c in profile.components])
    assert tr.strength.tolist() == totals
    svg = ET.fromstring(H.trace_svg(tr))
    assert svg.tag.endswith("svg")
    bars = ET.fromstring(H.spectrum_svg(profile)).findall("{http://www.w3.org/2000/svg}rect")
    assert len(bars) == 1 + len(profile.components)


@pytest.mark.parametrize("call,message", [
    (lambda: H.components([], 3), "longitudes must not be empty"),
    (lambda: H.components([1.0, math.nan], 3), "longitudes must be finite"),
    (lambda: H.components([1.0], 0), "harmonics must be a positive int or a sequence of "
                                     "ints, got 0"),
    (lambda: H.components([1.0], [1.5]), "harmonics must be a positive int or a sequence "
                                         "of ints, got [1.5]"),
    (lambda: H.components([1.0], [2 ** 40]), "harmonics must be 32-bit ints, got "
                                             "[1099511627776]"),
    (lambda: H.components_table(np.zeros(5), 3), "longitudes must be a table of shape "
                                                 "(charts, points), got shape (5,)"),
    (lambda: H.orb_spectrum(0), "harmonic must be a positive int, got 0"),
    (lambda: H.orb_spectrum(3, mode="box"), "mode must be one of top_hat, triangular, "
                                           "cosine_bell, gaussian (got 'box')"),
    (lambda: H.orb_spectrum(3, orb=-1.0), "orb must be a positive number of degrees, "
                                          "got -1.0"),
    (lambda: H.spectrum_svg([]), "spectrum must hold at least one component"),
])
def test_errors(call, message):
    with pytest.raises(ValueError) as err:
        call()
    assert str(err.value) == message


def test_chart_point_errors(chart, sky):
    with pytest.raises(ValueError, match=r"^unknown chart point 'Vulcan'; choose among Sun"):
        H.harmonic_chart(chart, 3, ["Vulcan"])
    with pytest.raises(ValueError, match=r"^n must be a positive int, got 0$"):
        H.harmonic_chart(chart, 0)
    t = orrim.Time.utc(2024, 1, 1)
    with pytest.raises(ValueError, match=r"^t1 must be after t0$"):
        H.trace(sky, t, t)
    with pytest.raises(ValueError, match=r"^step_days must be a positive number, got 0$"):
        H.trace(sky, t, orrim.Time.utc(2024, 2, 1), 0)
