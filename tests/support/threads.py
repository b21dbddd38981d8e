"""Runs work on several host threads at once and collects per-thread results."""

import threading
import time


def run_threads(count, work):
    """Calls work(slot) for slot 0..count-1 on as many threads started together; returns
    the results in slot order and the elapsed time. Any exception fails the caller."""
    results = [None] * count
    errors = []

    def body(slot):
        try:
            results[slot] = work(slot)
        except Exception as exc:  # reported by the assertion below
            errors.append(exc)

    threads = [threading.Thread(target=body, args=(i,)) for i in range(count)]
    t0 = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors, errors
    return results, time.perf_counter() - t0
