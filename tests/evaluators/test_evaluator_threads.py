"""Several host threads evaluating the same segment evaluator and the same composite
graph at once get exactly the results of a sequential run."""

import time

import numpy as np
import pytest

from support.threads import run_threads

J2000 = 2451545.0


@pytest.fixture(scope="module")
def graph(native, de440_path):
    segs = {}
    for s in native.read_daf_catalog(de440_path)["summaries"]:
        d = s["descriptor"]
        segs[(d[2], d[3])] = native.load_spk_segment_evaluator(de440_path, d[6], d[7], True, d[5])
    emb = segs[(3, 0)]
    earth = native.SumEvaluator(emb, segs[(399, 3)])
    moon = native.SumEvaluator(emb, segs[(301, 3)])
    site = native.TopocentricEvaluator(native.RelativeEvaluator(moon, earth), 48.85, 2.35, 35.0)
    return emb, native.TtToTdbEvaluator(site)


def test_threads_match_a_sequential_run(graph):
    segment, composite = graph
    rng = np.random.default_rng(5)
    epochs = (J2000 + rng.uniform(-20000, 20000, 4000)).tolist()
    want_graph = composite.evaluate_batch(epochs)
    want_segment = [segment.position_and_velocity(jd) for jd in epochs]
    orders = [rng.permutation(len(epochs)) for _ in range(4)]

    def work(slot):
        order = orders[slot]
        mine = [epochs[i] for i in order]
        got_graph = composite.evaluate_batch(mine)
        got_single = [composite.evaluate(jd) for jd in mine[:500]]
        got_segment = [segment.position_and_velocity(jd) for jd in mine[:500]]
        return order, got_graph, got_single, got_segment

    results, _ = run_threads(4, work)
    for order, got_graph, got_single, got_segment in results:
        assert got_graph == [want_graph[i] for i in order]
        assert got_single == [want_graph[i] for i in order[:500]]
        assert got_segment == [want_segment[i] for i in order[:500]]


def test_released_batches_overlap(graph):
    """Two threads each evaluating half the epochs, against one thread evaluating all of
    them; only the results are asserted, the times are printed."""
    _, composite = graph
    epochs = (J2000 + np.linspace(-20000, 20000, 100000)).tolist()
    want = composite.evaluate_batch(epochs)
    halves = [epochs[:50000], epochs[50000:]]
    t0 = time.perf_counter()
    one = composite.evaluate_batch(epochs)
    single = time.perf_counter() - t0
    results, both = run_threads(2, lambda slot: composite.evaluate_batch(halves[slot]))
    assert one == want and results[0] + results[1] == want
    print(f"\ngraph batch of 100000 epochs: one thread {single:.3f} s, two threads {both:.3f} s")
