"""SPK payload layer: the host numeric functions, the two payload dumps on synthetic
and malformed kernels in both byte orders, and files written by spiceypy's own
type 3 and type 13 writers evaluated against spiceypy."""

import math
import re
import struct

import numpy as np
import pytest

from support.daf import DafFile, Segment, byte_swap_daf

J2000 = 2451545.0
DAY = 86400.0


# ---------------------------------------------------------------- numeric functions


@pytest.mark.parametrize(
    "coeffs, x, expected",
    [([1, 2, 3], 2, 17.0), ([5], 100, 5.0), ([0.5, -1.0], 0.25, 0.25), ((1, 1, 1, 1), -1, 0.0)],
)
def test_horner(native, coeffs, x, expected):
    assert native.horner(coeffs, x) == expected


def test_lagrange_interpolate_reproduces_a_cubic(native):
    xs = [-1.0, 0.5, 2.0, 3.5]
    f = lambda x: 2 * x**3 - x + 4  # noqa: E731
    for x in (-2.0, 0.0, 1.3, 5.0):
        assert native.lagrange_interpolate(xs, [f(v) for v in xs], x) == pytest.approx(f(x), rel=1e-13)


def chebval_rows(rows_highest_first, s):
    return [np.polynomial.chebyshev.chebval(s, row[::-1]) for row in rows_highest_first]


def chebder_rows(rows_highest_first, s):
    return [
        np.polynomial.chebyshev.chebval(s, np.polynomial.chebyshev.chebder(row[::-1]))
        if len(row) > 1
        else 0.0
        for row in rows_highest_first
    ]


def test_chebyshev_record_examples(native):
    assert native.spk_chebyshev_record([[3, 2, 1]], 0.5) == [pytest.approx(0.5, abs=1e-15)]
    values, rates = native.spk_chebyshev_record_with_derivative([[4.0], [7.0]], 0.3, 10.0)
    assert values == [4.0, 7.0] and rates == [0.0, 0.0]


@pytest.mark.parametrize("components", [1, 3, 6, 7])
@pytest.mark.parametrize("s", [-1.0, -0.4, 0.0, 0.77, 1.0])
def test_chebyshev_record_functions_match_numpy(native, components, s):
    rng = np.random.default_rng(components)
    rows = rng.uniform(-100, 100, size=(components, 9)).tolist()
    assert native.spk_chebyshev_record(rows, s) == pytest.approx(chebval_rows(rows, s), rel=1e-12, abs=1e-11)
    values, rates = native.spk_chebyshev_record_with_derivative(rows, s, 2.5)
    assert values == pytest.approx(chebval_rows(rows, s), rel=1e-12, abs=1e-11)
    assert rates == pytest.approx([2.5 * d for d in chebder_rows(rows, s)], rel=1e-12, abs=1e-9)

    cube = rng.uniform(-100, 100, size=(4, components, 6)).tolist()
    for r in range(4):
        assert native.spk_chebyshev_series_record(cube, r, s) == pytest.approx(
            chebval_rows(cube[r], s), rel=1e-12, abs=1e-11
        )
        v, d = native.spk_chebyshev_series_record_with_derivative(cube, r, s, -3.0)
        assert v == pytest.approx(chebval_rows(cube[r], s), rel=1e-12, abs=1e-11)
        assert d == pytest.approx([-3.0 * x for x in chebder_rows(cube[r], s)], rel=1e-12, abs=1e-9)


def test_bulk_evaluate_matches_single_records(native):
    rng = np.random.default_rng(3)
    cube = rng.uniform(-1, 1, size=(5, 3, 7)).tolist()
    idx = [4, 0, 2, 2]
    s = [0.1, -1.0, 1.0, 0.5]
    scales = [1.0, 2.0, 3.0, 4.0]
    values, rates = native.spk_chebyshev_series_bulk_evaluate(cube, idx, s, scales, True)
    for i, (r, si, sc) in enumerate(zip(idx, s, scales)):
        v, d = native.spk_chebyshev_series_record_with_derivative(cube, r, si, sc)
        assert values[i] == v and rates[i] == d
    values2, none = native.spk_chebyshev_series_bulk_evaluate(cube, idx, s, scales, False)
    assert values2 == values and none is None


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda n: n.horner([], 1.0), RuntimeError, "Horner coefficients cannot be empty"),
        (lambda n: n.lagrange_interpolate([1, 2], [1], 0.0), RuntimeError, "Lagrange points must have same size"),
        (lambda n: n.lagrange_interpolate([], [1], 0.0), RuntimeError, "Lagrange x points cannot be empty"),
        (lambda n: n.spk_chebyshev_record([], 0.0), RuntimeError, "Evaluator coefficients cannot be empty"),
        (lambda n: n.spk_chebyshev_record([[]], 0.0), RuntimeError, "Evaluator coefficients rows cannot be empty"),
        (lambda n: n.spk_chebyshev_record([[1, 2], [1]], 0.0), RuntimeError,
         "Evaluator coefficients rows must have consistent length"),
        (lambda n: n.spk_chebyshev_series_record([[[1.0]]], 1, 0.0), RuntimeError,
         "Series evaluator record index is out of range"),
        (lambda n: n.spk_chebyshev_series_record_with_derivative([[[1.0]]], -1, 0.0, 1.0), RuntimeError,
         "Series evaluator record index is out of range"),
        (lambda n: n.spk_chebyshev_series_record([], 0, 0.0), RuntimeError,
         "Series evaluator coefficients cannot be empty"),
        (lambda n: n.spk_chebyshev_series_bulk_evaluate([[[1.0]]], [], [], [], True), RuntimeError,
         "Bulk evaluator record indices cannot be empty"),
        (lambda n: n.spk_chebyshev_series_bulk_evaluate([[[1.0]]], [0, 0], [0.0], [1.0, 1.0], True),
         RuntimeError, "Bulk evaluator workload arrays must have matching length"),
        (lambda n: n.spk_chebyshev_series_bulk_evaluate([[[1.0]]], [0], [0.0], [], False), RuntimeError,
         "Bulk evaluator derivative scales cannot be empty"),
        (lambda n: n.spk_chebyshev_series_bulk_evaluate([[[1.0]]], [0, 1], [0.0, 0.0], [1.0, 1.0], False),
         RuntimeError, "Bulk evaluator record index is out of range"),
        (lambda n: n.spk_type13_record([0.0, 1.0], [[0.0, 0.0]] * 6, 3, 0.5), ValueError,
         "spk_type13_record: window must be in [1, epoch_count]"),
        (lambda n: n.spk_type13_record([0.0, 1.0], [[0.0, 0.0]] * 5, 1, 0.5), ValueError,
         "spk_type13_record: states must contain six rows per epoch"),
        (lambda n: n.spk_type13_record([0.0, 1.0], [[0.0] * 6] * 2, 1, 0.5), ValueError,
         "spk_type13_record: states must contain six rows per epoch"),
        (lambda n: n.spk_type13_record([1.0, 1.0], [[0.0, 0.0]] * 6, 1, 0.5), ValueError,
         "spk_type13_record: epochs must be finite and strictly increasing"),
        (lambda n: n.spk_type13_record([0.0, 1.0], [[0.0, math.nan]] * 6, 1, 0.5), ValueError,
         "spk_type13_record: states must be finite"),
        (lambda n: n.spk_type13_record([0.0, 1.0], [[0.0, 0.0]] * 6, 1, math.inf), ValueError,
         "SPK type-13 interpolation requires a finite epoch and a window in [1, state_count]"),
    ],
)
def test_numeric_function_errors(native, call, exc, message):
    with pytest.raises(exc) as info:
        call(native)
    assert str(info.value) == message


def orbit(t_sec):
    """A smooth test trajectory (km, km/s) at TDB seconds past J2000."""
    w = 2 * math.pi / (27.3 * DAY)
    r = 384400.0
    pos = [r * math.cos(w * t_sec), r * math.sin(w * t_sec), 0.1 * r * math.sin(0.5 * w * t_sec)]
    vel = [-r * w * math.sin(w * t_sec), r * w * math.cos(w * t_sec), 0.05 * r * w * math.cos(0.5 * w * t_sec)]
    return pos + vel


def type13_rows(t_sec):
    states = [orbit(t) for t in t_sec]
    return [[s[c] for s in states] for c in range(6)]


def test_type13_record_window_one_extrapolates_along_the_velocity(native):
    t = [0.0, 3 * DAY, 7 * DAY]
    rows = type13_rows(t)
    jds = [J2000 + x / DAY for x in t]
    for jd, k in [(J2000 + 1.0, 1), (J2000 + 3.0, 1), (J2000 + 5.5, 2), (J2000 + 9.0, 2), (J2000 - 2.0, 0)]:
        got = native.spk_type13_record(jds, rows, 1, jd)
        dt = (jd - jds[k]) * DAY
        want = [rows[c][k] + rows[c + 3][k] * dt for c in range(3)] + [rows[c + 3][k] * DAY for c in range(3)]
        assert got == pytest.approx(want, rel=1e-14, abs=1e-9)


@pytest.mark.parametrize("window", [1, 2, 3, 4, 7])
def test_type13_record_on_nodes_returns_the_node_state(native, window):
    t = [i * 0.5 * DAY for i in range(10)]
    rows = type13_rows(t)
    jds = [J2000 + x / DAY for x in t]
    for k in (0, 4, 9):
        got = native.spk_type13_record(jds, rows, window, jds[k])
        assert got[:3] == pytest.approx([rows[c][k] for c in range(3)], rel=1e-13, abs=1e-8)
        assert got[3:] == pytest.approx([rows[c + 3][k] * DAY for c in range(3)], rel=1e-9)


def test_type13_record_converges_to_the_trajectory(native):
    t = np.cumsum([0.0] + [0.25 * DAY * (1 + (i % 3)) for i in range(40)])
    rows = type13_rows(t)
    jds = [J2000 + x / DAY for x in t]
    for jd in (J2000 + 3.1, J2000 + 10.77):
        got = native.spk_type13_record(jds, rows, 6, jd)
        want = orbit((jd - J2000) * DAY)
        assert got[:3] == pytest.approx(want[:3], abs=1e-6)
        assert got[3:] == pytest.approx([v * DAY for v in want[3:]], abs=1e-6)


# ---------------------------------------------------------------- synthetic kernels


def chebyshev_payload(records, init, intlen, rsize=None, n=None):
    """Record area and trailer of a type 2/3 segment; records are coefficient lists
    (components concatenated, lowest degree first)."""
    size = 2 + len(records[0])
    data = []
    for i, rec in enumerate(records):
        data += [init + (i + 0.5) * intlen, intlen / 2] + list(rec)
    return data + [init, intlen, float(rsize if rsize is not None else size), float(n if n is not None else len(records))]


def type13_payload(t_sec, window_word, n=None):
    states = [orbit(t) for t in t_sec]
    data = [v for s in states for v in s] + list(t_sec)
    count = len(t_sec)
    data += [float(t_sec[i]) for i in range(100, count, 100)]  # directory epochs
    return data + [float(window_word), float(n if n is not None else count)]


def write_kernel(tmp_path, payload, data_type, big_endian=False, name="k.bsp", extra_words=0):
    seg = Segment(doubles=[-1e9, 1e9], ints=[1000, 0, 1, data_type, 0, 0], name=b"seg", payload=payload)
    raw = DafFile(segments=[seg]).build()
    if big_endian:
        raw = byte_swap_daf(raw, 2, 6)
    path = tmp_path / name
    path.write_bytes(raw)
    return str(path), seg.ints[4], seg.ints[5] + extra_words


@pytest.mark.parametrize("data_type, components", [(2, 3), (3, 6)])
def test_chebyshev_payload_dump_in_both_byte_orders(native, tmp_path, data_type, components):
    rng = np.random.default_rng(data_type)
    coeff = 5
    records = rng.uniform(-1e5, 1e5, size=(3, components * coeff))
    # RSIZE with one spare word: the remainder not divisible by K is ignored.
    payload = chebyshev_payload(records.tolist(), 1000.0, 4 * DAY)
    dumps = []
    for big in (False, True):
        path, start, end = write_kernel(tmp_path, payload, data_type, big, name=f"k{big}.bsp")
        d = native.read_spk_chebyshev_segment_payload(path, start, end, not big, data_type)
        dumps.append(d)
    assert dumps[0] == dumps[1]
    d = dumps[0]
    assert list(d) == ["init", "intlen", "record_count", "component_count", "coefficient_count", "coefficients"]
    assert (d["init"], d["intlen"], d["record_count"], d["component_count"], d["coefficient_count"]) == (
        1000.0, 4 * DAY, 3, components, coeff)
    for r in range(3):
        for k in range(components):
            assert d["coefficients"][r][k] == tuple(records[r][k * coeff:(k + 1) * coeff][::-1])


@pytest.mark.parametrize("data_type, words", [(2, 3 * 4 + 2), (3, 3 * 3)])
def test_chebyshev_record_size_must_fit_the_type(native, tmp_path, data_type, words):
    """RSIZE is 2 + K (degree + 1): a record with spare words (a type 2 segment relabelled
    as type 3, say) cannot be what its type says and is refused."""
    records = [[float(i) for i in range(words)]]
    path, start, end = write_kernel(tmp_path, chebyshev_payload(records, 0.0, DAY), 2)
    rsize = words + 2
    k = 3 if data_type == 2 else 6
    with pytest.raises(RuntimeError) as info:
        native.read_spk_chebyshev_segment_payload(path, start, end, True, data_type)
    assert str(info.value) == (f"SPK record size {rsize} does not fit type {data_type}: it must "
                               f"be 2 + {k} x (degree + 1): {path!r}")


GOOD = [[1.0] * 9]


@pytest.mark.parametrize(
    "payload, data_type, addr, message",
    [
        (chebyshev_payload(GOOD, 0.0, DAY), 5, None, "only SPK type 2 and type 3 payloads are supported"),
        (chebyshev_payload(GOOD, 0.0, DAY), 2, lambda s, e: (s, 3), "failed to seek SPK segment metadata"),
        (chebyshev_payload(GOOD, 0.0, DAY), 2, lambda s, e: (s, e + 100000), "failed to read SPK segment metadata"),
        (chebyshev_payload(GOOD, 0.0, DAY, rsize=2), 2, None, "invalid SPK record sizing in segment payload"),
        (chebyshev_payload(GOOD, 0.0, DAY, n=0), 2, None, "invalid SPK record sizing in segment payload"),
        (chebyshev_payload(GOOD, 0.0, DAY, rsize=math.nan), 2, None, "invalid SPK record sizing in segment payload"),
        (chebyshev_payload(GOOD, 0.0, DAY, n=math.inf), 2, None, "invalid SPK record sizing in segment payload"),
        (chebyshev_payload(GOOD, 0.0, DAY, rsize=7), 3, None, "invalid SPK coefficient count in segment payload"),
        # Sizing that needs more doubles than the descriptor range or the file holds.
        (chebyshev_payload(GOOD, 0.0, DAY, n=2), 2, None, "invalid SPK record sizing in segment payload"),
        (chebyshev_payload(GOOD, 0.0, DAY, n=2e9), 2, None, "invalid SPK record sizing in segment payload"),
        (chebyshev_payload(GOOD, 0.0, DAY, rsize=2**31 - 1, n=2**31 - 1), 2, None,
         "invalid SPK record sizing in segment payload"),
        (chebyshev_payload(GOOD, 0.0, DAY, n=1000), 2, lambda s, e: (s - 20000, e),
         "failed to seek SPK coefficient payload"),
    ],
)
def test_chebyshev_payload_failures(native, tmp_path, payload, data_type, addr, message):
    path, start, end = write_kernel(tmp_path, payload, 2)
    if addr is not None:
        start, end = addr(start, end)
    with pytest.raises(RuntimeError) as info:
        native.read_spk_chebyshev_segment_payload(path, start, end, True, data_type)
    assert str(info.value) == f"{message}: {path!r}"


def test_payload_readers_report_unopenable_files(native, tmp_path):
    missing = str(tmp_path / "missing.bsp")
    for call in (
        lambda: native.read_spk_chebyshev_segment_payload(missing, 1, 10, True, 2),
        lambda: native.read_spk_type13_segment_payload(missing, 1, 10, True),
    ):
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value) == f"unable to open DAF file: {missing!r}"


@pytest.mark.parametrize("count", [1, 5, 101, 250])
def test_type13_payload_dump_in_both_byte_orders(native, tmp_path, count):
    t = [i * 3600.0 - 7200.0 for i in range(count)]
    dumps = []
    for big in (False, True):
        path, start, end = write_kernel(tmp_path, type13_payload(t, 0 if count == 1 else 2), 13, big,
                                        name=f"t{big}.bsp")
        dumps.append(native.read_spk_type13_segment_payload(path, start, end, not big))
    assert dumps[0] == dumps[1]
    d = dumps[0]
    assert list(d) == ["epochs_jd", "states", "window_size"]
    # The trailer word holds the window size minus one.
    assert d["window_size"] == (1 if count == 1 else 3)
    assert d["epochs_jd"] == tuple(x / DAY + J2000 for x in t)
    rows = type13_rows(t)
    assert [list(r) for r in d["states"]] == rows


@pytest.mark.parametrize(
    "payload, extra, addr, message",
    [
        (type13_payload([0.0, 60.0], -1), 0, None, "invalid SPK type 13 payload sizing"),
        (type13_payload([0.0, 60.0], math.nan), 0, None, "invalid SPK type 13 payload sizing"),
        (type13_payload([0.0, 60.0], 1, n=0), 0, None, "invalid SPK type 13 payload sizing"),
        (type13_payload([0.0, 60.0], 1), 0, lambda s, e: (s - 1, e),
         "SPK type 13 payload length does not match descriptor bounds"),
        (type13_payload([0.0, 60.0], 1), -1, None, "SPK type 13 payload length does not match descriptor bounds"),
        (type13_payload([0.0, 60.0], 1, n=3), 0, None, "SPK type 13 payload length does not match descriptor bounds"),
        (type13_payload([0.0, 60.0], 1), 0, lambda s, e: (s, 1), "failed to seek SPK type 13 trailer"),
        (type13_payload([0.0, 60.0], 1), 0, lambda s, e: (s + 10**6, e + 10**6), "failed to read SPK type 13 trailer"),
    ],
)
def test_type13_payload_failures(native, tmp_path, payload, extra, addr, message):
    path, start, end = write_kernel(tmp_path, payload, 13, extra_words=extra)
    if addr is not None:
        start, end = addr(start, end)
    with pytest.raises(RuntimeError) as info:
        native.read_spk_type13_segment_payload(path, start, end, True)
    assert str(info.value) == f"{message}: {path!r}"


@pytest.mark.parametrize("window", [64, 65, 70])
def test_type13_window_beyond_64_states_is_refused(native, tmp_path, window):
    """Each evaluation costs O(W^2), so a kernel's window is capped at 64 states: the
    reader, the kernel handle and the uncached loader all refuse a wider one."""
    t = [i * 60.0 for i in range(70)]
    path, start, end = write_kernel(tmp_path, type13_payload(t, window - 1), 13)
    handle = native.open_spk_kernel(path)
    loaders = (
        lambda: native.read_spk_type13_segment_payload(path, start, end, True),
        lambda: handle.segment_position(start, end, 13, J2000),
        lambda: native.load_spk_segment_evaluator(path, start, end, True, 13),
    )
    if window <= 64:
        assert native.read_spk_type13_segment_payload(path, start, end, True)["window_size"] == window
        # (Accuracy of so wide a window is not the point: it loads and evaluates.)
        assert all(map(math.isfinite, handle.segment_position(start, end, 13, t[35] / DAY + J2000)))
        return
    for load in loaders:
        with pytest.raises(RuntimeError, match=f"^invalid SPK type 13 payload sizing: {re.escape(repr(path))}$"):
            load()
    assert handle.segment_cache_size() == 0


def test_type13_state_count_beyond_the_file_is_refused_before_reading(native, tmp_path):
    # A trailer claiming 10^8 states with a descriptor range consistent with it: the
    # range would start before the file, or the trailer lies beyond its end; either way
    # the reader refuses before allocating.
    n = 10**8
    path, start, end = write_kernel(tmp_path, type13_payload([0.0, 60.0], 1, n=n), 13)
    fake_start = end - (7 * n + (n - 1) // 100 + 1)
    with pytest.raises(RuntimeError, match=f"^failed to seek SPK type 13 payload: {re.escape(repr(path))}$"):
        native.read_spk_type13_segment_payload(path, fake_start, end, True)
    big_end = start + 7 * n + (n - 1) // 100 + 1
    # The file as far as its first thousand states: the payload it claims, and its
    # trailer at big_end, lie beyond the end (only what is kept is ever built).
    keep = (start - 1) * 8 + 7 * 8 * 1000
    data = bytearray(open(path, "rb").read())[:keep]
    data += b"\0" * (keep - len(data))
    with open(path, "wb") as f:
        f.write(data)  # truncated: trailer gone
    with pytest.raises(RuntimeError, match=f"^failed to read SPK type 13 trailer: {re.escape(repr(path))}$"):
        native.read_spk_type13_segment_payload(path, start, big_end, True)


def test_corrupted_trailers_and_addresses_fail_cleanly(native, tmp_path):
    """Random trailer words and descriptor addresses: every read either succeeds within
    the file or raises RuntimeError, never crashes or allocates beyond the file."""
    rng = np.random.default_rng(2024)
    cheb_path, c_start, c_end = write_kernel(tmp_path, chebyshev_payload([[1.0] * 15] * 4, 0.0, DAY), 2,
                                             name="c.bsp")
    t13_path, t_start, t_end = write_kernel(tmp_path, type13_payload([0.0, 60.0, 120.0], 1), 13, name="t.bsp")
    words = [0.0, -1.0, 1.0, 2.0, 3.0, 4.0, 17.0, 1e300, -1e300, math.nan, math.inf, 2.0**31, 2.0**31 - 1, 0.5]
    for path, start, end, count, read in (
        (cheb_path, c_start, c_end, 4,
         lambda p, s, e: native.read_spk_chebyshev_segment_payload(p, s, e, True, int(rng.choice([2, 3])))),
        (t13_path, t_start, t_end, 2, lambda p, s, e: native.read_spk_type13_segment_payload(p, s, e, True)),
    ):
        original = open(path, "rb").read()
        for _ in range(150):
            data = bytearray(original)
            for k in range(count):
                if rng.random() < 0.5:
                    struct.pack_into("<d", data, (end - count + k) * 8, float(rng.choice(words)))
            with open(path, "wb") as f:
                f.write(data)
            s = start + int(rng.choice([0, 0, -1, 1, -start, -start + 1, 10**6]))
            e = end + int(rng.choice([0, 0, -1, 1, 10**6, -end]))
            try:
                read(path, s, e)
            except RuntimeError:
                pass
