"""Arrays over many epochs: states against jplephem, apparent places and charts against
the one-epoch path (bit for bit), NumPy's rules for dtypes, shapes and broadcasting, the
error of the first bad record, and charts of a DataFrame on a two-worker Dask cluster."""

from __future__ import annotations

import numpy as np
import pytest

import orrim
from orrim.sky import BODY_NAMES, POINT_NAMES


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


def _span_epochs(sky, n, seed):
    lo, hi = sky.span
    rng = np.random.default_rng(seed)
    return np.concatenate([[lo + 0.01, hi - 0.01], rng.uniform(lo, hi, n - 2)])


def test_states_agree_with_jplephem(sky):
    from jplephem.spk import SPK

    jd = _span_epochs(sky, 200, 1)
    kernel = SPK.open(sky.kernel_path)
    try:
        for target, center, pairs in (("Mars", "ssb", [(0, 4)]),
                                      ("Moon", "Earth", [(3, 301), (3, 399)])):
            ours = sky.states(target, orrim.Time.tdb(jd), center=center)
            assert ours.shape == (200, 6) and ours.dtype == np.float64
            if len(pairs) == 1:
                p, v = kernel[pairs[0]].compute_and_differentiate(jd)
            else:
                p1, v1 = kernel[pairs[0]].compute_and_differentiate(jd)
                p2, v2 = kernel[pairs[1]].compute_and_differentiate(jd)
                p, v = p1 - p2, v1 - v2
            np.testing.assert_allclose(ours[:, :3], p.T, rtol=0, atol=1e-6)
            np.testing.assert_allclose(ours[:, 3:], v.T, rtol=0, atol=1e-9)
    finally:
        kernel.close()


def test_positions_equal_the_one_epoch_path_bit_for_bit(sky):
    jd = _span_epochs(sky, 64, 2)
    t = orrim.Time.tt(jd)
    pos = sky.positions(t)
    assert tuple(pos) == POINT_NAMES and pos["Mars"].lon.shape == (64,)
    for i in (0, 1, 33, 63):
        chart = sky.chart(orrim.Time.tt(float(jd[i])), 0.0, 0.0)
        for name in POINT_NAMES:
            p, row = chart.points[name], pos[name]
            assert (row.lon[i], row.lat[i], row.dist_au[i], row.speed[i]) == \
                (p.lon, p.lat, p.dist_au, p.speed)
    sub = sky.positions(t, bodies=["Moon", "Sun"])
    assert list(sub) == ["Moon", "Sun"]
    np.testing.assert_array_equal(sub["Moon"].lon, pos["Moon"].lon)


@pytest.mark.parametrize("threads", [1, 2])
def test_charts_equal_single_charts(sky, threads):
    n = 300
    jd = _span_epochs(sky, n, 3)
    rng = np.random.default_rng(4)
    lat = rng.uniform(-60.0, 60.0, n)
    lon = rng.uniform(-180.0, 180.0, n)
    t = orrim.Time.tt(jd)
    charts = sky.charts(t, lat, lon, houses="K", threads=threads)
    assert charts.cusps.shape == (n, 12) and charts.asc.shape == (n,)
    for i in (0, 1, 150, n - 1):
        c = sky.chart(orrim.Time.tt(float(jd[i])), float(lat[i]), float(lon[i]), houses="K")
        assert tuple(charts.cusps[i]) == c.cusps
        assert (charts.asc[i], charts.mc[i], charts.armc[i]) == (c.asc, c.mc, c.armc)
        assert charts.points["Moon"].lon[i] == c.points["Moon"].lon


def test_a_time_keeps_its_nutation_for_the_next_array_call(sky):
    import pickle

    n = 101
    jd = _span_epochs(sky, n, 5)
    lat = np.linspace(-50.0, 50.0, n)
    t = orrim.Time.tt(jd)
    first = sky.positions(t).array.copy()
    kept = t._nutation
    assert kept is not None and len(kept) == n
    # Charts, then positions again, read the kept rows: the values of new Times.
    charts = sky.charts(t, lat, 10.0, threads=2)
    assert t._nutation is kept
    np.testing.assert_array_equal(sky.positions(t).array, first)
    fresh = sky.charts(orrim.Time.tt(jd), lat, 10.0, threads=1)
    for name in ("cusps", "asc", "mc", "armc"):
        np.testing.assert_array_equal(getattr(charts, name), getattr(fresh, name))
    np.testing.assert_array_equal(charts.points.array, fresh.points.array)
    # The rows belong to this process: a pickled Time leaves them behind, a part of a
    # Time starts without them, and rows of other epochs are never read as these.
    back = pickle.loads(pickle.dumps(t))
    assert back._nutation is None
    np.testing.assert_array_equal(sky.positions(back).array, first)
    assert t[3:9]._nutation is None
    other = sky._native._NutationRows(jd + 0.5)
    raw = sky._engine.positions_array(t.jd_tt, t.jd_tdb, 0, other)
    raw[:, :, 2] /= orrim.sky.AU_KM
    np.testing.assert_array_equal(raw, first)
    with pytest.raises(ValueError, match=r"^nutation must have the same length as the epochs "
                                         r"\(3 != 101\)$"):
        sky._engine.positions_array(t.jd_tt, t.jd_tdb, 0, sky._native._NutationRows(jd[:3]))


def test_scalar_site_broadcasts_and_integer_epochs_convert(sky):
    jd = np.arange(2451545, 2451555)          # int64: converted safely
    charts = sky.charts(orrim.Time.tt(jd), 41.9, 12.5)
    assert len(charts) == 10 and np.all(charts.lat == 41.9)


BAD = [
    (dict(lat=[10.0, 20.0], lon=0.0), "lat has 2 values for 3 epochs; give one value or one per epoch"),
    (dict(lat=[10.0, 95.0, 0.0], lon=0.0), "record 1: latitude must be within [-90, 90] degrees, not 95.0"),
    (dict(lat=0.0, lon=[0.0, 0.0, np.nan]), "record 2: longitude must be finite, not nan"),
    (dict(lat=np.zeros((3, 1)), lon=0.0), "lat must be one-dimensional, shape (N,), not (3, 1)"),
    (dict(lat=["a", "b", "c"], lon=0.0), "lat must be numbers (float64), not dtype <U1"),
]


@pytest.mark.parametrize("kwargs,message", BAD)
def test_bad_sites_name_the_argument_and_record(sky, kwargs, message):
    with pytest.raises(ValueError) as err:
        sky.charts(orrim.Time.tt(np.array([2451545.0, 2451546.0, 2451547.0])), **kwargs)
    assert str(err.value) == message


def test_bad_epoch_names_the_first_record(sky):
    jd = np.array([2451545.0, np.nan, 3e6])
    with pytest.raises(ValueError, match=r"^record 1: jd must be finite, not nan$"):
        sky.positions(orrim.Time.tt(jd))
    with pytest.raises(ValueError, match=r"^record 2: instant outside the kernel's span"):
        sky.states("Mars", orrim.Time.tdb(jd[[0, 0, 2]]))


def test_dataframe_charts_on_a_two_worker_cluster_equal_a_serial_run():
    import dask.dataframe as dd
    import pandas as pd
    from distributed import Client, LocalCluster

    from orrim.scale import charts_frame, dask_charts

    rng = np.random.default_rng(5)
    n = 400
    stamps = pd.Timestamp("1975-01-01", tz="UTC") + pd.to_timedelta(
        rng.integers(0, 50 * 365 * 86400, n), unit="s")
    records = pd.DataFrame({"id": np.arange(n), "utc": stamps,
                            "lat": rng.uniform(-60, 60, n), "lon": rng.uniform(-180, 180, n)})
    serial = charts_frame(records)
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster):
        distributed = dask_charts(dd.from_pandas(records, npartitions=4)).compute()
    pd.testing.assert_frame_equal(distributed.sort_values("id").reset_index(drop=True),
                                  serial.reset_index(drop=True))


def test_unaligned_arrays_are_read_as_their_values(sky):
    """Arrays viewing unaligned memory (as pickle-5 and frombuffer hand them over, in
    Dask partitions for one) give the results of aligned copies."""
    def unaligned(values):
        raw = bytearray(8 * len(values) + 1)
        view = np.frombuffer(raw, dtype=np.float64, count=len(values), offset=1)
        view[:] = values
        assert not view.flags.aligned
        return view

    rng = np.random.default_rng(9)
    jd = np.sort(rng.uniform(2440000.0, 2470000.0, 80))
    lat, lon = rng.uniform(-60, 60, 80), rng.uniform(-180, 180, 80)
    expected = sky.charts(orrim.Time.tt(jd), lat, lon)
    got = sky.charts(orrim.Time.tt(jd), unaligned(lat), unaligned(lon))
    np.testing.assert_array_equal(got.cusps, expected.cusps)
    np.testing.assert_array_equal(got.points.array, expected.points.array)
    t = orrim.Time.tdb(jd)
    np.testing.assert_array_equal(sky.states("Moon", orrim.Time.tdb(unaligned(jd))),
                                  sky.states("Moon", t))
