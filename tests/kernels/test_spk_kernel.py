"""SPK kernel handle: DE440 and spiceypy-written kernels against spiceypy, the segment
cache and its limit, close, batch requests, every handle error, malformed segments
read through the handle, the handle-free loader and concurrent use."""

import math

import numpy as np
import pytest
import spiceypy as spice

from support.daf import DafFile, Segment, byte_swap_daf
from support.threads import run_threads


J2000 = 2451545.0
DAY = 86400.0
NO_MATCH = "^SPK segment payload has no matching descriptor coverage$"


def et_of(jd, jd2=0.0):
    return (jd - J2000) * DAY + jd2 * DAY


def spk_specs(handle):
    """(start_i, end_i, data_type, target, center, start_et, end_et) per summary."""
    out = []
    for s in handle.catalog()["summaries"]:
        d = s["descriptor"]
        out.append((d[6], d[7], d[5], d[2], d[3], d[0], d[1]))
    return out


@pytest.fixture(scope="module")
def de440(native, de440_path):
    spice.furnsh(de440_path)
    handle = native.open_spk_kernel(de440_path)
    yield handle
    handle.close()
    spice.unload(de440_path)


# ------------------------------------------------------------------- DE440 vs spiceypy


def test_de440_catalog_is_the_daf_catalog(native, de440, de440_path):
    assert de440.catalog() == native.read_daf_catalog(de440_path)


def test_de440_states_match_spiceypy(de440):
    """Epochs are located from the segment start (1550), where one unit in the last
    place of the offset is about 4 microseconds; agreement is judged as the time shift
    that would explain the position difference, and as km/s for velocities."""
    rng = np.random.default_rng(440)
    worst_shift = worst_vel = 0.0
    for start_i, end_i, dtype, target, center, t0, t1 in spk_specs(de440):
        lo, hi = max(t0, et_of(2305447.5)), min(t1, et_of(2597641.5))  # 1600 to 2400
        for et in rng.uniform(lo, hi, 12):
            jd = et / DAY + J2000
            ref, _ = spice.spkez(target, et_of(jd), "J2000", "NONE", center)
            pos = de440.segment_position(start_i, end_i, dtype, jd)
            p2, v2 = de440.segment_position_and_velocity(start_i, end_i, dtype, jd)
            assert p2 == pos
            speed = float(np.linalg.norm(ref[3:]))
            diff = max(abs(a - b) for a, b in zip(pos, ref[:3]))
            worst_shift = max(worst_shift, diff / speed if speed > 0 else diff)
            worst_vel = max(worst_vel, max(abs(a / DAY - b) for a, b in zip(v2, ref[3:])))
    assert worst_shift < 8e-6, worst_shift
    assert worst_vel < 1e-9, worst_vel


def test_two_part_epoch_keeps_the_small_part(de440):
    start_i, end_i, dtype, target, center, *_ = spk_specs(de440)[2]  # Earth-Moon barycentre
    jd, jd2 = 2460000.5, 0.123456789012345
    ref, _ = spice.spkez(target, et_of(jd, jd2), "J2000", "NONE", center)
    pos = de440.segment_position(start_i, end_i, dtype, jd, jd2)
    assert pos == pytest.approx(ref[:3], abs=1e-4)


def test_batches_match_single_calls(de440):
    specs = [s[:3] for s in spk_specs(de440)]
    jd = 2451545.25
    batch = de440.batch_segment_position_and_velocity(specs, jd)
    assert batch == [de440.segment_position_and_velocity(*s, jd) for s in specs]
    assert de440.batch_segment_position_and_velocity([], jd) == []
    requests = [(*specs[0], 2451000.5), (*specs[3], 2451000.5, 0.25), (*specs[0], 2460000.5, -0.5)]
    got = de440.batch_segment_position_requests(requests)
    assert got == [
        de440.segment_position(*specs[0], 2451000.5),
        de440.segment_position(*specs[3], 2451000.5, 0.25),
        de440.segment_position(*specs[0], 2460000.5, -0.5),
    ]
    assert de440.batch_segment_position_requests([]) == []


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda h, s: h.batch_segment_position_and_velocity([s, s[:2]], J2000),
         "segment spec must be a 3-tuple of (start_i, end_i, data_type)"),
        (lambda h, s: h.batch_segment_position_and_velocity([(*s, 0)], J2000),
         "segment spec must be a 3-tuple of (start_i, end_i, data_type)"),
        (lambda h, s: h.batch_segment_position_requests([(*s, J2000), s]),
         "segment request must be a 4-tuple of (start_i, end_i, data_type, jd) or 5-tuple of "
         "(start_i, end_i, data_type, jd, jd2)"),
        (lambda h, s: h.batch_segment_position_requests([(*s, J2000, 0.0, 0.0)]),
         "segment request must be a 4-tuple of (start_i, end_i, data_type, jd) or 5-tuple of "
         "(start_i, end_i, data_type, jd, jd2)"),
    ],
)
def test_batch_shape_errors(de440, call, message):
    spec = spk_specs(de440)[0][:3]
    with pytest.raises(RuntimeError) as info:
        call(de440, spec)
    assert str(info.value) == message


def test_lookup_and_coverage_errors(de440):
    start_i, end_i, dtype, *_ , t0, t1 = spk_specs(de440)[0]
    with pytest.raises(ValueError, match=NO_MATCH):
        de440.segment_position(start_i, end_i + 1, dtype, J2000)
    with pytest.raises(ValueError, match=NO_MATCH):
        de440.load_segment_evaluator(start_i, end_i, 3)
    with pytest.raises(ValueError, match="^SPK evaluator epoch is outside descriptor coverage$"):
        de440.segment_position(start_i, end_i, dtype, t1 / DAY + J2000 + 1.0)
    with pytest.raises(ValueError, match="^SPK evaluator epoch is outside descriptor coverage$"):
        de440.segment_position(start_i, end_i, dtype, math.nan)


def test_load_spk_segment_evaluator_is_uncached(native, de440, de440_path):
    start_i, end_i, dtype, *_ = spk_specs(de440)[9]  # Sun
    a = native.load_spk_segment_evaluator(de440_path, start_i, end_i, True, dtype)
    b = native.load_spk_segment_evaluator(de440_path, start_i, end_i, True, dtype)
    assert a is not b
    for jd in (2440000.5, 2451545.0, 2470000.25):
        expected = de440.segment_position(start_i, end_i, dtype, jd)
        assert a.position(jd) == pytest.approx(expected, rel=1e-15, abs=1e-9)
        assert a.evaluate(jd) == b.evaluate(jd)
    with pytest.raises(ValueError, match=NO_MATCH):
        native.load_spk_segment_evaluator(de440_path, start_i, end_i, True, 13)
    with pytest.raises(RuntimeError) as info:
        native.load_spk_segment_evaluator(de440_path + ".missing", start_i, end_i, True, dtype)
    assert str(info.value) == f"unable to open DAF file: {de440_path + '.missing'!r}"


# -------------------------------------------------------- synthetic kernels from spiceypy


def write_spk(path, bodies=(101, 102, 103, 104, 105), with_type13=False):
    """Type 2 segments (one per body, centre 0) and optionally a type 13 segment for
    body 106, written by spiceypy; returns the segment specs in file order."""
    handle = spice.spkopn(str(path), "test", 0)
    rng = np.random.default_rng(7)
    first, intlen, n, degree = -864000.0, 86400.0, 20, 7
    for body in bodies:
        cdata = rng.uniform(-1e5, 1e5, n * 3 * (degree + 1))
        spice.spkw02(handle, body, 0, "J2000", first, first + n * intlen, f"B{body}", intlen, n,
                     degree, cdata, first)
    if with_type13:
        epochs = first + np.arange(30) * 3600.0 * 13.0
        t = epochs / 86400.0
        states = np.column_stack([1e5 * np.cos(t), 1e5 * np.sin(t), 1e3 * t,
                                  -1e5 * np.sin(t) / 86400.0, 1e5 * np.cos(t) / 86400.0,
                                  np.full_like(t, 1e3 / 86400.0)])
        spice.spkw13(handle, 106, 0, "J2000", epochs[0], epochs[-1], "T13", 7, len(epochs),
                     states, epochs)
    spice.spkcls(handle)


def specs_of(native, path):
    return [tuple(s["descriptor"][6:8]) + (s["descriptor"][5],)
            for s in native.read_daf_catalog(str(path))["summaries"]]


@pytest.fixture
def small_spk(tmp_path):
    path = tmp_path / "small.bsp"
    write_spk(path, with_type13=True)
    return str(path)


def test_synthetic_kernel_and_its_big_endian_copy_match_spiceypy(native, small_spk, tmp_path):
    data = open(small_spk, "rb").read()
    big = tmp_path / "big.bsp"
    big.write_bytes(byte_swap_daf(data, 2, 6))
    little_handle = native.open_spk_kernel(small_spk)
    big_handle = native.open_spk_kernel(str(big))
    assert big_handle.catalog()["locfmt"] == "BIG-IEEE"
    spice.furnsh(small_spk)
    try:
        specs = specs_of(native, small_spk)
        bodies = [101, 102, 103, 104, 105, 106]
        for spec, body in zip(specs, bodies):
            # Hermite interpolation over eight states agrees less tightly than a
            # Chebyshev sum.
            rel = 1e-8 if spec[2] == 13 else 1e-13
            for jd in (J2000 - 9.7, J2000 - 0.3, J2000 + 3.25, J2000 + 5.5):
                ref, _ = spice.spkez(body, et_of(jd), "J2000", "NONE", 0)
                p, v = little_handle.segment_position_and_velocity(*spec, jd)
                assert p == pytest.approx(ref[:3], rel=rel, abs=1e-8)
                assert [x / DAY for x in v] == pytest.approx(ref[3:], rel=rel, abs=1e-12)
                assert big_handle.segment_position_and_velocity(*spec, jd) == (p, v)
    finally:
        spice.unload(small_spk)


@pytest.mark.parametrize(
    "value, limit",
    [(None, 16), ("", 16), ("abc", 16), ("12x", 16), ("12 ", 16), ("0", 0), ("3", 3),
     (" 5", 5), ("+7", 7), ("-1", 2**64 - 1)],
)
def test_cache_limit_from_environment(native, small_spk, monkeypatch, value, limit):
    if value is None:
        monkeypatch.delenv("ORRIM_NATIVE_SEGMENT_CACHE_MAX", raising=False)
    else:
        monkeypatch.setenv("ORRIM_NATIVE_SEGMENT_CACHE_MAX", value)
    assert native.open_spk_kernel(small_spk).segment_cache_limit() == limit


def test_zero_limit_disables_caching(native, small_spk, monkeypatch):
    monkeypatch.setenv("ORRIM_NATIVE_SEGMENT_CACHE_MAX", "0")
    handle = native.open_spk_kernel(small_spk)
    spec = specs_of(native, small_spk)[0]
    a = handle.load_segment_evaluator(*spec)
    b = handle.load_segment_evaluator(*spec)
    assert a is not b
    assert handle.segment_position(*spec, J2000) == a.position(J2000)
    assert handle.segment_cache_size() == 0


def test_least_recently_used_segment_is_dropped(native, small_spk, monkeypatch):
    monkeypatch.setenv("ORRIM_NATIVE_SEGMENT_CACHE_MAX", "3")
    handle = native.open_spk_kernel(small_spk)
    a, b, c, d = specs_of(native, small_spk)[:4]
    ev = {k: handle.load_segment_evaluator(*k) for k in (a, b, c)}
    assert handle.load_segment_evaluator(*a) is ev[a]  # a is now the most recent
    ev[d] = handle.load_segment_evaluator(*d)  # drops b
    assert handle.segment_cache_size() == 3
    assert handle.load_segment_evaluator(*a) is ev[a]
    assert handle.load_segment_evaluator(*d) is ev[d]
    reloaded_b = handle.load_segment_evaluator(*b)  # a miss; drops c
    assert reloaded_b is not ev[b]
    assert handle.load_segment_evaluator(*c) is not ev[c]
    # Dropped evaluators stay usable.
    assert ev[b].position(J2000) == reloaded_b.position(J2000)
    assert handle.segment_cache_size() == 3


@pytest.mark.parametrize(
    "limit, requests, cached",
    [
        # Repeating the most recent segment keeps the order; a single-entry cache
        # replaces its entry on every new segment.
        (1, "aaba", "a"),
        (2, "abbac", "ac"),
        (2, "abbbcb", "bc"),
        (2, "ababc", "bc"),
        (3, "abcaad", "acd"),
    ],
)
def test_recency_with_repeated_requests(native, small_spk, monkeypatch, limit, requests, cached):
    monkeypatch.setenv("ORRIM_NATIVE_SEGMENT_CACHE_MAX", str(limit))
    handle = native.open_spk_kernel(small_spk)
    spec = dict(zip("abcd", specs_of(native, small_spk)[:4]))
    live = {}
    for name in requests:
        ev = handle.load_segment_evaluator(*spec[name])
        handle.segment_position_and_velocity(*spec[name], J2000)
        live.setdefault(name, []).append(ev)
    # Every cached segment is served as the object last handed out; every other one is
    # loaded anew.
    for name in "abcd":
        if name not in live:
            continue
        again = handle.load_segment_evaluator(*spec[name]) if name in cached else None
        if again is not None:
            assert again is live[name][-1]
    assert handle.segment_cache_size() == len(cached)
    for name in set(live) - set(cached):
        assert handle.load_segment_evaluator(*spec[name]) is not live[name][-1]


def test_close_semantics(native, small_spk):
    handle = native.open_spk_kernel(small_spk)
    spec = specs_of(native, small_spk)[0]
    catalog = handle.catalog()
    limit = handle.segment_cache_limit()
    ev = handle.load_segment_evaluator(*spec)
    before = ev.position(J2000)
    assert handle.segment_cache_size() == 1
    handle.close()
    assert handle.segment_cache_size() == 0
    assert handle.catalog() == catalog
    assert handle.segment_cache_limit() == limit
    for call in (
        lambda: handle.segment_position(*spec, J2000),
        lambda: handle.segment_position_and_velocity(*spec, J2000),
        lambda: handle.load_segment_evaluator(*spec),
        lambda: handle.batch_segment_position_and_velocity([spec], J2000),
        lambda: handle.batch_segment_position_requests([(*spec, J2000)]),
    ):
        with pytest.raises(RuntimeError, match="^native SPK kernel handle is closed$"):
            call()
    handle.close()
    assert ev.position(J2000) == before


# ---------------------------------------------------------------- opening errors


def type2_payload(n=2, degree=2, init=-86400.0, intlen=86400.0):
    rsize = 2 + 3 * (degree + 1)
    payload = []
    for i in range(n):
        payload += [init + (i + 0.5) * intlen, intlen / 2] + [1.0] * (3 * (degree + 1))
    return payload + [init, intlen, float(rsize), float(n)]


def daf_spk(tmp_path, segments, name="k.bsp", **kw):
    path = tmp_path / name
    path.write_bytes(DafFile(segments=segments, **kw).build())
    return str(path)


def seg(payload, data_type=2, t0=-86400.0, t1=86400.0, **kw):
    return Segment([t0, t1], [301, 3, 1, data_type, 0, 0], b"SEG", payload=payload, **kw)


@pytest.mark.parametrize(
    "kw",
    [
        dict(locidw=b"DAF/PCK", ni=5),
        dict(locidw=b"DAF/CK"),
        dict(locidw=b"DAF/SPK", nd=3),
        dict(locidw=b"DAF/SPK", ni=5),
    ],
)
def test_non_spk_kernels_are_refused(native, tmp_path, kw):
    nd, ni = kw.get("nd", 2), kw.get("ni", 6)
    segment = Segment([0.0] * nd, [0] * ni, b"X")
    path = daf_spk(tmp_path, [segment], **kw)
    with pytest.raises(RuntimeError) as info:
        native.open_spk_kernel(path)
    assert str(info.value) == f"native SPK handle requires a DAF/SPK ND=2 NI=6 kernel: {path!r}"


def test_legacy_identification_is_accepted(native, tmp_path):
    path = daf_spk(tmp_path, [seg(type2_payload())], locidw=b"NAIF/DAF")
    handle = native.open_spk_kernel(path)
    spec = specs_of(native, path)[0]
    # J2000 starts the second record (s = -1): T0 + T1 + T2 = 1 - 1 + 1.
    assert handle.segment_position(*spec, J2000) == pytest.approx([1.0] * 3)


def test_missing_and_damaged_files(native, tmp_path):
    absent = str(tmp_path / "absent.bsp")
    with pytest.raises(RuntimeError) as info:
        native.open_spk_kernel(absent)
    assert str(info.value) == f"unable to open DAF file: {absent!r}"
    short = tmp_path / "short.bsp"
    short.write_bytes(b"DAF/SPK " + b"\0" * 100)
    with pytest.raises(RuntimeError) as info:
        native.open_spk_kernel(str(short))
    assert str(info.value) == f"failed to read full DAF record: {str(short)!r}"


@pytest.mark.parametrize(
    "t0, t1",
    [(86400.0, -86400.0), (math.nan, 86400.0), (-86400.0, math.inf)],
)
def test_invalid_descriptor_coverage(native, tmp_path, t0, t1):
    path = daf_spk(tmp_path, [seg(type2_payload(), t0=t0, t1=t1)])
    handle = native.open_spk_kernel(path)
    spec = specs_of(native, path)[0]
    message = f"SPK descriptor coverage is invalid: {path!r}"
    with pytest.raises(ValueError) as info:
        handle.load_segment_evaluator(*spec)
    assert str(info.value) == message
    with pytest.raises(ValueError) as info:
        native.load_spk_segment_evaluator(path, *spec[:2], True, spec[2])
    assert str(info.value) == message


HUGE = 2.0**62


@pytest.mark.parametrize(
    "payload, data_type, exc, message",
    [
        # Trailers asking for far more doubles than the descriptor or the file holds.
        (type2_payload()[:-2] + [11.0, HUGE], 2, RuntimeError,
         "invalid SPK record sizing in segment payload"),
        (type2_payload()[:-2] + [HUGE, HUGE], 2, RuntimeError,
         "invalid SPK record sizing in segment payload"),
        (type2_payload()[:-2] + [11.0, 3.0], 2, RuntimeError,
         "invalid SPK record sizing in segment payload"),
        (type2_payload()[:-2] + [math.nan, 2.0], 2, RuntimeError,
         "invalid SPK record sizing in segment payload"),
        (type2_payload()[:-2] + [4.0, 2.0], 2, RuntimeError,
         "invalid SPK coefficient count in segment payload"),
        (type2_payload(), 5, RuntimeError, "only SPK type 2 and type 3 payloads are supported"),
        (type2_payload()[:3] + [math.nan] + type2_payload()[4:], 2, ValueError,
         "SpkSegmentEvaluator: coefficients must be finite"),
        (type2_payload()[:-3] + [0.0, 11.0, 2.0], 2, ValueError,
         "SpkSegmentEvaluator: init and interval must be finite with interval > 0"),
        ([0.0] * 6 + [0.0, 1.0], 13, RuntimeError,
         "SPK type 13 payload length does not match descriptor bounds"),
        ([0.0] * 7 + [0.0, HUGE], 13, RuntimeError, "invalid SPK type 13 payload sizing"),
    ],
)
def test_malformed_segments_fail_through_the_handle(
    native, tmp_path, payload, data_type, exc, message
):
    good = seg(type2_payload())
    path = daf_spk(tmp_path, [good, seg(payload, data_type=data_type)])
    handle = native.open_spk_kernel(path)
    good_spec, bad_spec = specs_of(native, path)
    handle.load_segment_evaluator(*good_spec)
    with pytest.raises(exc) as info:
        handle.load_segment_evaluator(*bad_spec)
    assert str(info.value) == f"{message}: {path!r}"
    with pytest.raises(exc):
        native.load_spk_segment_evaluator(path, bad_spec[0], bad_spec[1], True, data_type)
    # The failed load changed nothing and the stream still serves other segments.
    assert handle.segment_cache_size() == 1
    handle.close()
    fresh = native.open_spk_kernel(path)
    expected = handle_free_position(native, path, good_spec)
    assert fresh.segment_position(*good_spec, J2000) == expected


def handle_free_position(native, path, spec):
    # The handle-free loader reads highest degree first; the result is the same.
    return native.load_spk_segment_evaluator(path, spec[0], spec[1], True, spec[2]).position(J2000)


def test_segment_addresses_beyond_the_file(native, tmp_path):
    far = seg(type2_payload())
    far.keep_addresses = True
    far.ints[-2:] = [2**31 - 20, 2**31 - 1]
    path = daf_spk(tmp_path, [far])
    handle = native.open_spk_kernel(path)
    with pytest.raises(RuntimeError) as info:
        handle.load_segment_evaluator(2**31 - 20, 2**31 - 1, 2)
    assert str(info.value) == f"failed to read SPK segment metadata: {path!r}"


# ---------------------------------------------------------------------- concurrency


def run_in_threads(handle, work, count=8):
    """Every thread evaluates all of work (in its own order) on one handle; returns the
    per-thread results in work order and the elapsed time."""

    def run(slot):
        order = work[slot % 2 :: 2] + work[1 - slot % 2 :: 2]
        if slot >= count // 2:
            order.reverse()
        got = {(s, jd): handle.segment_position_and_velocity(*s, jd) for s, jd in order}
        return [got[(s, jd)] for s, jd in work]

    return run_threads(count, run)


def test_threads_sharing_a_de440_handle_match_a_sequential_run(native, de440_path):
    """Eight threads load and evaluate every DE440 segment on one fresh handle."""
    sequential_handle = native.open_spk_kernel(de440_path)
    specs = [s[:3] for s in spk_specs(sequential_handle)]
    work = [(spec, 2451545.0 + 37.3 * k) for k in range(40) for spec in specs]
    sequential = [sequential_handle.segment_position_and_velocity(*s, jd) for s, jd in work]
    sequential_handle.close()
    handle = native.open_spk_kernel(de440_path)
    results, elapsed = run_in_threads(handle, work)
    for r in results:
        assert r == sequential
    print(f"8 threads x {len(work)} DE440 segment states: {elapsed:.3f} s")


def test_threads_with_evictions_match_a_sequential_run(native, tmp_path, monkeypatch):
    """A cache of two over six segments: loads, evictions and evaluations overlap."""
    path = tmp_path / "six.bsp"
    write_spk(path, bodies=(101, 102, 103, 104, 105, 106))
    monkeypatch.setenv("ORRIM_NATIVE_SEGMENT_CACHE_MAX", "2")
    handle = native.open_spk_kernel(str(path))
    specs = specs_of(native, path)
    work = [(spec, J2000 - 9.0 + 0.37 * k) for k in range(50) for spec in specs]
    sequential = [handle.segment_position_and_velocity(*s, jd) for s, jd in work]
    results, elapsed = run_in_threads(handle, work)
    for r in results:
        assert r == sequential
    assert handle.segment_cache_size() == 2
    print(f"8 threads x {len(work)} states with evictions: {elapsed:.3f} s")
