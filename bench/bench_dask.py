"""The Dask batch example: charts per second on a two-worker LocalCluster against one
process doing the same records (positions, houses and harmonics, written to Parquet).
The cluster is started and its workers prepared (kernel opened) once, outside the
timing, as the one process's context is.
Run directly to print records per second: python bench/bench_dask.py [records]"""

from __future__ import annotations

import atexit
import os
import pathlib
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "examples"))

import dask_batch  # noqa: E402

RECORDS = 2000
_cluster = {}


def _client():
    if not _cluster:
        from distributed import Client, LocalCluster

        cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
        dask_batch.prepare_workers(client)
        _cluster.update(cluster=cluster, client=client)
        atexit.register(lambda: (client.close(), cluster.close()))
    return _cluster["client"]


def _runs(records):
    out = tempfile.mkdtemp(prefix="orrim-dask-bench-")

    context = dask_batch.ChartContext()

    def serial():
        import pyarrow.parquet as pq

        pq.write_table(dask_batch.charts_table(context, records), os.path.join(out, "serial.parquet"))

    def distributed():
        dask_batch.compute(_client(), records, os.path.join(out, "charts"),
                           partition_size=max(1, len(records) // 8))

    return serial, distributed


def cases():
    from run import Case

    serial, distributed = _runs(dask_batch.make_records(RECORDS))
    return [Case(f"dask batch {RECORDS} charts, LocalCluster of 2 workers", distributed, serial,
                 reference_name="one process", repeat=2)]


def main() -> int:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else RECORDS
    records = dask_batch.make_records(count)
    serial, distributed = _runs(records)
    _client()
    for label, fn in (("one process", serial), ("LocalCluster, 2 worker processes", distributed)):
        fn()  # warm up: kernels opened, segments read
        t0 = time.perf_counter()
        fn()
        elapsed = time.perf_counter() - t0
        print(f"{label}: {count / elapsed:.0f} charts per second ({count} in {elapsed:.2f} s)")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
