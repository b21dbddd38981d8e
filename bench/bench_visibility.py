"""Physical visibility kernels against the same computations in NumPy."""

import math

import numpy as np

import _orrim_native as native
from run import Case


def _numpy_resolve(bands, mags, bins, ratio, photopic, scotopic):
    c = -0.4 * math.log(10.0) * np.interp(bins, bands, mags)
    f = np.exp(c - c.max())
    ip, is_ = np.sum(photopic * f), np.sum(scotopic * f)
    return ratio * is_ / ip, tuple(scotopic * f / is_), tuple(photopic * f / ip)


def cases():
    rng = np.random.default_rng(5)
    bands = np.linspace(380.0, 780.0, 9)
    mags = rng.normal(scale=0.5, size=9)
    bins = np.linspace(380.0, 780.0, 401)[:-1]
    photopic = rng.uniform(0.0, 1.0, size=400)
    scotopic = rng.uniform(0.0, 1.0, size=400)
    lists = [bands.tolist(), mags.tolist(), bins.tolist(), 1.6, photopic.tolist(), scotopic.tolist()]
    table = rng.uniform(0.0, 2.0, size=(30, 400))
    kernel = native._PhysicalVisibilityDirectExtinctionKernel(table.ravel().tolist(), 400)

    def numpy_interpolate(low, high, fraction):
        m = table[low] + (table[high] - table[low]) * fraction
        return tuple(m), tuple(10.0 ** (-0.4 * m))

    return [
        Case(
            "physical visibility response weights (400 bins)",
            lambda: native._physical_visibility_resolve_response_weights(*lists),
            lambda: _numpy_resolve(bands, mags, bins, 1.6, photopic, scotopic),
            reference_name="numpy",
            number=200,
        ),
        Case(
            "physical visibility extinction interpolate (400 bins)",
            lambda: kernel.interpolate(4, 5, 0.3),
            lambda: numpy_interpolate(4, 5, 0.3),
            reference_name="numpy",
            number=500,
        ),
    ]
