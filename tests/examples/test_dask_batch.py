"""The Dask batch example on a two-process LocalCluster against the same records run
serially in this process: the same rows, the same values."""

import math
import pathlib
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "examples"))

import dask_batch  # noqa: E402

RECORDS = 1000


@pytest.fixture(scope="module")
def records():
    return dask_batch.make_records(RECORDS, seed=7)


def test_local_cluster_matches_serial_run(tmp_path, records, nutation_tables):
    import pyarrow.parquet as pq
    from distributed import Client, LocalCluster

    serial_path = tmp_path / "serial.parquet"
    assert dask_batch.run_serial(records, str(serial_path)) == RECORDS
    out = tmp_path / "charts"
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        rows = dask_batch.run_distributed(client, records, str(out), partition_size=125)
        # every worker opened its own kernel through the plugin
        opened = client.run(lambda dask_worker: dask_worker.plugins[dask_batch.PLUGIN_NAME].context is not None)
    assert rows == RECORDS
    assert len(opened) == 2 and all(opened.values())
    assert len(list(out.glob("part-*.parquet"))) == 8

    serial = pq.read_table(serial_path).to_pylist()
    spread = sorted(pq.read_table(out).to_pylist(), key=lambda r: r["id"])
    assert [r["id"] for r in spread] == list(range(RECORDS))
    assert list(spread[0]) == list(serial[0])
    for a, b in zip(spread, serial):
        for key, value in a.items():
            # the same code on the same inputs: identical, NaN cusps included
            assert value == b[key] or (isinstance(value, float) and math.isnan(value) and math.isnan(b[key])), key


def test_rows_hold_positions_houses_and_harmonics(records, nutation_tables):
    context = dask_batch.ChartContext()
    try:
        row = context.chart(records[0])
    finally:
        context.close()
    assert {f"{b}_lon" for b in ("sun", "moon", "pluto")} <= set(row)
    assert [f"cusp_{n}" for n in range(1, 13)] == [k for k in row if k.startswith("cusp_")]
    assert [f"h{h}" for h in range(1, 13)] == [k for k in row if k.startswith("h") and k[1:].isdigit()]
    assert row["cusp_1"] == pytest.approx(row["asc"], abs=1e-9)
    assert row["cusp_10"] == pytest.approx(row["mc"], abs=1e-9)
    assert all(0.0 <= row[f"h{h}"] <= 1.0 for h in range(1, 13))


def test_kernel_handles_are_not_picklable(de440_path, native):
    import pickle

    handle = native.open_spk_kernel(de440_path)
    try:
        with pytest.raises(TypeError):
            pickle.dumps(handle)
    finally:
        handle.close()
