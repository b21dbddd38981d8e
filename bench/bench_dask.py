"""The Dask batch example: charts per second on a two-worker LocalCluster against one
process doing the same records with pandas (orrim.scale.charts_frame on one thread),
both written to Parquet. The cluster is started, and a first batch run so that each
worker has opened its kernel, outside the timing, as the one process has its Sky.
Run directly to print records per second: python bench/bench_dask.py [records]
(for example 1e6); with --memory it prints instead the peak resident memory of the
two-worker run (python bench/bench_dask.py 1e6 --memory)."""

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

RECORDS = 4000
_cluster: dict = {}


def _client():
    if not _cluster:
        from distributed import Client, LocalCluster

        cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
        _cluster.update(cluster=cluster, client=client)
        atexit.register(lambda: (client.close(), cluster.close()))
    return _cluster["client"]


def _runs(records):
    from orrim import scale

    out = tempfile.mkdtemp(prefix="orrim-dask-bench-")

    def serial():
        scale.charts_frame(records, threads=1).to_parquet(os.path.join(out, "serial.parquet"),
                                                          index=False)

    def distributed():
        dask_batch.run_distributed(_client(), records, os.path.join(out, "charts"),
                                   partitions=8)

    return serial, distributed


def cases():
    from run import Case

    serial, distributed = _runs(dask_batch.make_records(RECORDS))
    return [Case(f"dask batch {RECORDS} charts, LocalCluster of 2 workers", distributed, serial,
                 reference_name="one process, one thread", repeat=2)]


class _PeakMemory:
    """Samples the resident memory of this process and all its descendants (the
    cluster's nanny and worker processes) every 20 ms on a thread; peak() gives the
    largest sum seen and each process's largest value, in MB."""

    def __init__(self) -> None:
        import threading

        import psutil

        self._me = psutil.Process()
        self._stop = threading.Event()
        self.total = 0.0
        self.each: dict[int, tuple[str, float]] = {}
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _sample(self) -> None:
        import psutil

        total = 0.0
        for p in [self._me, *self._me.children(recursive=True)]:
            try:
                mb = p.memory_info().rss / 2**20
                name = " ".join(p.cmdline()[1:3])[:60]
            except psutil.Error:
                continue
            total += mb
            if mb > self.each.get(p.pid, ("", 0.0))[1]:
                self.each[p.pid] = (name, mb)
        self.total = max(self.total, total)

    def _run(self) -> None:
        while not self._stop.wait(0.02):
            self._sample()

    def __enter__(self) -> "_PeakMemory":
        self._thread.start()
        return self

    def __exit__(self, *exc: object) -> None:
        self._stop.set()
        self._thread.join()


def main() -> int:
    args = [a for a in sys.argv[1:] if a != "--memory"]
    count = int(float(args[0])) if args else RECORDS
    records = dask_batch.make_records(count)
    serial, distributed = _runs(records)
    for warm in _runs(records.iloc[:1000]):
        warm()  # kernels opened and segments read, in this process and in the workers
    if "--memory" in sys.argv[1:]:
        # Peak resident memory of the two-worker run: this process, the nannies and the
        # workers together, and the largest process.
        with _PeakMemory() as peak:
            t0 = time.perf_counter()
            distributed()
            elapsed = time.perf_counter() - t0
        each = sorted((mb for _, mb in peak.each.values()), reverse=True)
        print(f"LocalCluster, 2 worker processes, {count} charts in {elapsed:.1f} s: peak "
              f"resident memory {peak.total:.0f} MB in all processes (this one holding the "
              f"records, the nannies and the workers); each process's peak, MB: "
              + ", ".join(f"{mb:.0f}" for mb in each))
        return 0
    for label, fn in (("one process, one thread", serial),
                      ("LocalCluster, 2 worker processes", distributed)):
        t0 = time.perf_counter()
        fn()
        elapsed = time.perf_counter() - t0
        print(f"{label}: {count / elapsed:.0f} charts per second ({count} in {elapsed:.2f} s)")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
