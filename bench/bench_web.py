"""A load run of the local web application: 200 concurrent chart requests
(/api/chart, each a different birth, the chart and its whole reading as JSON) against
``python -m orrim serve`` on 127.0.0.1 in a child process, from eight client processes
(httpx's asyncio client) on loopback, all in flight at once, bounded to 120 s. Prints the errors (goal: none), the p50 and p99
latencies and the charts a second, against one process's rate of sky.chart of the same
births (the reference of the ratio: the server's charts per second over it).

    python bench/bench_web.py        # the load run alone, with its latencies
"""

from __future__ import annotations

import asyncio
import os
import random
import socket
import subprocess
import sys
import time

from run import Case

import orrim

REQUESTS = 200
_rng = random.Random(3)
BIRTHS = [(_rng.randrange(1900, 2021), _rng.randrange(1, 13), _rng.randrange(1, 29),
           _rng.randrange(0, 24), _rng.randrange(0, 60)) for _ in range(REQUESTS)]


def _free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return int(s.getsockname()[1])


def _start_server() -> tuple[subprocess.Popen[bytes], str]:
    import httpx

    port = _free_port()
    proc = subprocess.Popen([sys.executable, "-m", "orrim", "serve", "--host", "127.0.0.1",
                             "--port", str(port)], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=dict(os.environ))
    base = f"http://127.0.0.1:{port}"
    deadline = time.monotonic() + 60.0
    while True:
        try:
            if httpx.get(base + "/openapi.json", timeout=2.0).status_code == 200:
                break
        except httpx.HTTPError:
            pass
        if time.monotonic() > deadline or proc.poll() is not None:
            proc.kill()
            raise RuntimeError("the server did not start within 60 s")
        time.sleep(0.1)
    # the first chart opens the kernel and reads the gazetteer
    httpx.get(base + "/api/chart", params={"date": "2000-01-01", "place": "Rome"}, timeout=60)
    return proc, base


CLIENTS = 8   # client processes, each with REQUESTS / CLIENTS requests in flight at once


async def _load(base: str, births: list[tuple[int, int, int, int, int]]) -> list[
        tuple[float, bool]]:
    import httpx

    limits = httpx.Limits(max_connections=len(births), max_keepalive_connections=len(births))
    async with httpx.AsyncClient(base_url=base, limits=limits, timeout=120.0) as client:
        async def one(when: tuple[int, int, int, int, int]) -> tuple[float, bool]:
            y, m, d, h, mi = when
            t0 = time.perf_counter()
            r = await client.get("/api/chart", params={
                "date": f"{y:04d}-{m:02d}-{d:02d}", "time": f"{h:02d}:{mi:02d}",
                "place": "Rome", "houses": "P"})
            ok = r.status_code == 200 and "reading" in r.json()
            return time.perf_counter() - t0, ok

        return await asyncio.wait_for(asyncio.gather(*(one(w) for w in births)), 120.0)


def _client(base: str, births: list[tuple[int, int, int, int, int]],
            at: float) -> list[tuple[float, bool]]:
    """One client process: waits for the common start, then sends its requests at once."""
    time.sleep(max(0.0, at - time.time()))
    return asyncio.run(_load(base, births))


def load_run() -> dict[str, float]:
    """The 200 requests from CLIENTS processes (one asyncio client alone spends more
    time building its requests than the server answering them), all in flight at once."""
    from concurrent.futures import ProcessPoolExecutor

    proc, base = _start_server()
    try:
        with ProcessPoolExecutor(CLIENTS) as pool:
            list(pool.map(time.sleep, [0.0] * CLIENTS))      # the workers are up
            at = time.time() + 0.5
            start = time.perf_counter() + 0.5
            parts = [BIRTHS[k::CLIENTS] for k in range(CLIENTS)]
            results = [r for part in pool.map(_client, [base] * CLIENTS, parts,
                                              [at] * CLIENTS) for r in part]
            wall = time.perf_counter() - start
    finally:
        proc.terminate()
        proc.wait(timeout=10)
    latencies = sorted(r[0] for r in results)
    errors = sum(not r[1] for r in results) + REQUESTS - len(results)
    return {"errors": errors, "p50": latencies[len(latencies) // 2],
            "p99": latencies[min(len(latencies) - 1, int(0.99 * len(latencies)))],
            "per_second": REQUESTS / wall, "wall": wall}


def _sky_charts():
    sky = orrim.Sky()
    rome = orrim.places.find("Rome")

    def call():
        for when in BIRTHS:
            sky.chart(orrim.Time.civil(*when, place=rome), place=rome)

    return call


def cases():
    def ours():
        figures = load_run()
        if figures["errors"]:
            raise RuntimeError(f"{figures['errors']} requests failed")

    return [Case(f"{REQUESTS} concurrent chart requests to the local server vs one "
                 "process's sky.chart of the same births", ours, _sky_charts(),
                 "sky.chart in-process", repeat=1)]


def _service_work():
    """The server's own work for the same requests, in-process and without HTTP: the
    arguments read, the chart, its reading and its JSON text."""
    import json

    from orrim.web import _Service

    service = _Service()

    def call():
        for y, m, d, h, mi in BIRTHS:
            json.dumps(service.chart({"date": f"{y:04d}-{m:02d}-{d:02d}",
                                      "time": f"{h:02d}:{mi:02d}", "place": "Rome",
                                      "houses": "P"}))

    return call


def _rate(call) -> float:
    call()
    t0 = time.perf_counter()
    call()
    return REQUESTS / (time.perf_counter() - t0)


if __name__ == "__main__":
    f = load_run()
    rate = _rate(_sky_charts())
    work = _rate(_service_work())
    print(f"{REQUESTS} concurrent /api/chart requests: {f['errors']} errors, p50 "
          f"{1e3 * f['p50']:.1f} ms, p99 {1e3 * f['p99']:.1f} ms, {f['per_second']:.0f} charts/s "
          f"({f['wall']:.2f} s); one process's sky.chart: {rate:.0f} charts/s (ratio "
          f"{f['per_second'] / rate:.3f}); the same requests' work in-process without HTTP: "
          f"{work:.0f} charts/s (ratio {f['per_second'] / work:.3f})")
