"""SPK segments of types 1 and 21 (the difference lines of JPL's small-body
ephemerides): segments written by tests/support/mda.py, read natively and compared with
CSPICE's spkgeo through spiceypy, summed by the composite evaluators, and every
malformed record refused with its message."""

import math
import random
import struct

import pytest

from support.daf import DafFile, Segment
from support.mda import MdaSegment, smooth_lines, write_mda_kernel

DAY = 86400.0
J2000 = 2451545.0


def load(native, path, index=0):
    d = native.read_daf_catalog(path)["summaries"][index]["descriptor"]
    return native._load_spk_difference_line_evaluator(path, d[6], d[7], d[5]), d


@pytest.mark.parametrize(
    "data_type, maxdim, big_endian",
    [(1, 15, False), (1, 15, True), (21, 25, False), (21, 18, True), (21, 5, False)],
)
def test_states_agree_with_cspice(native, tmp_path, data_type, maxdim, big_endian):
    """250 lines (so the segment has a directory of every 100th epoch), at random epochs,
    at every line's final epoch (the line that serves it is the one ending there) and at
    the coverage's ends: positions within 1 mm, velocities within 1e-9 km/s."""
    import spiceypy as sp

    lines, finals = smooth_lines(250, maxdim, 8.0, seed=maxdim + data_type)
    path = write_mda_kernel(tmp_path / "small.bsp",
                            [MdaSegment(data_type, lines, finals, maxdim=maxdim)], big_endian)
    ev, d = load(native, path)
    assert (ev.data_type, ev.line_count) == (data_type, 250)
    assert ev.coverage == (J2000 + d[0] / DAY, J2000 + d[1] / DAY)
    rng = random.Random(7)
    epochs = [rng.uniform(d[0], d[1]) for _ in range(500)] + finals + [d[0], d[1]]
    sp.furnsh(path)
    try:
        worst_p = worst_v = 0.0
        for et in epochs:
            ref, _ = sp.spkgeo(2002060, et, "J2000", 10)
            ours = ev.state(J2000, et / DAY)
            worst_p = max(worst_p, max(abs(a - b) for a, b in zip(ours[:3], ref[:3])))
            worst_v = max(worst_v, max(abs(a / DAY - b) for a, b in zip(ours[3:], ref[3:])))
    finally:
        sp.unload(path)
    assert worst_p < 1e-6
    assert worst_v < 1e-9


def test_the_composite_evaluators_sum_them(native, tmp_path, de440_path):
    lines, finals = smooth_lines(20, 15, 8.0, seed=3, t0=-80 * DAY)
    path = write_mda_kernel(tmp_path / "chiron.bsp", [MdaSegment(1, lines, finals)])
    ev, _ = load(native, path)
    handle = native.open_spk_kernel(de440_path)
    sun_spec = next((d[6], d[7], d[5]) for s in handle.catalog()["summaries"]
                    for d in [s["descriptor"]] if d[2] == 10)
    sun = handle.load_segment_evaluator(*sun_spec)
    total = native.SumEvaluator(ev, sun)
    jd = J2000 + 3.25
    assert total.evaluate(jd) == pytest.approx(
        [a + b for a, b in zip(ev.evaluate(jd), sun.evaluate(jd))], rel=1e-15)


# ------------------------------------------------------------------ malformed segments

def kernel_words(tmp_path, words, data_type, start=None, end=None, name="bad.bsp"):
    lines, finals = smooth_lines(3, 15, 8.0, seed=1)
    start = lines[0].tl if start is None else start
    end = finals[-1] if end is None else end
    seg = Segment([start, end], [2002060, 10, 1, data_type, 0, 0], b"BAD", payload=words)
    path = tmp_path / name
    path.write_bytes(DafFile(segments=[seg]).build())
    return str(path)


def good(data_type=1, maxdim=15, n=3):
    lines, finals = smooth_lines(n, maxdim, 8.0, seed=1, kqmax1=min(10, maxdim + 1))
    return lines, finals, MdaSegment(data_type, lines, finals, maxdim=maxdim)


def patched_line(field_offset, value, data_type=1, maxdim=15, line=1):
    _, _, seg = good(data_type, maxdim)
    words = seg.payload()
    words[line * (4 * maxdim + 11) + field_offset] = value
    return words


M = 15  # type 1's table size: offsets in a line are TL 0, G 1.., state 16.., DT 22..,
# KQMAX1 67, KQ 68..70


@pytest.mark.parametrize(
    "words, data_type, exc, message",
    [
        (good()[2].payload(), 5, RuntimeError, "only SPK type 1 and type 21 payloads are supported"),
        (good()[2].payload()[:-1] + [0.0], 1, RuntimeError, "invalid SPK difference-line sizing"),
        (good()[2].payload()[:-1] + [2.5], 1, RuntimeError, "invalid SPK difference-line sizing"),
        (good(21, 8)[2].payload()[:-2] + [26.0, 3.0], 21, RuntimeError,
         "invalid SPK difference-line sizing"),
        (good(21, 8)[2].payload()[:-2] + [0.0, 3.0], 21, RuntimeError,
         "invalid SPK difference-line sizing"),
        # One word more than N lines, epochs, directory and trailer.
        (good()[2].payload()[:-1] + [0.0, 3.0], 1, RuntimeError,
         "SPK difference-line segment length does not match descriptor bounds"),
        # Final epochs out of order.
        (lambda: (lambda w: w[:3 * 71] + [w[3 * 71 + 1], w[3 * 71], w[3 * 71 + 2]] + w[3 * 72:])(
            good()[2].payload()), 1, RuntimeError,
         "SPK difference-line final epochs must be finite and non-decreasing"),
        (patched_line(22, math.nan), 1, RuntimeError,
         "SPK difference line 1 is invalid: a value is not finite or beyond 1e20 in magnitude"),
        (patched_line(16, 1e300), 1, RuntimeError,
         "SPK difference line 1 is invalid: a value is not finite or beyond 1e20 in magnitude"),
        (patched_line(67, 16.0), 1, RuntimeError,
         "SPK difference line 1 is invalid: its maximum order plus one must be an integer in "
         "[2, 15]"),
        (patched_line(4 * 8 + 7, 10.0, 21, 8), 21, RuntimeError,
         "SPK difference line 1 is invalid: its maximum order plus one must be an integer in "
         "[2, 9]"),
        (patched_line(67, 9.5), 1, RuntimeError,
         "SPK difference line 1 is invalid: its maximum order plus one must be an integer in "
         "[2, 15]"),
        (patched_line(68, 0.0), 1, RuntimeError,
         "SPK difference line 1 is invalid: its integration orders must be integers in "
         "[1, maximum order]"),
        (patched_line(70, 10.0), 1, RuntimeError,
         "SPK difference line 1 is invalid: its integration orders must be integers in "
         "[1, maximum order]"),
        (patched_line(3, 0.0), 1, RuntimeError,
         "SPK difference line 1 is invalid: a step size it divides by is zero"),
    ],
    ids=["type-5", "n-zero", "n-fraction", "maxdim-26", "maxdim-0", "length", "epochs-order",
         "nan", "huge", "kqmax1-type1", "kqmax1-type21", "kqmax1-fraction", "kq-zero",
         "kq-above", "zero-step"],
)
def test_malformed_segments_are_refused(native, tmp_path, words, data_type, exc, message):
    if callable(words):
        words = words()
    path = kernel_words(tmp_path, words, data_type)
    d = native.read_daf_catalog(path)["summaries"][0]["descriptor"]
    with pytest.raises(exc) as info:
        native._load_spk_difference_line_evaluator(path, d[6], d[7], d[5])
    assert str(info.value) == f"{message}: {path!r}"


def test_lookup_coverage_and_file_errors(native, tmp_path):
    _, finals, seg = good()
    path = write_mda_kernel(tmp_path / "k.bsp", [seg])
    ev, d = load(native, path)
    with pytest.raises(ValueError, match="^SPK segment payload has no matching descriptor "
                                         "coverage$"):
        native._load_spk_difference_line_evaluator(path, d[6], d[7] + 1, d[5])
    for jd in (J2000 + d[1] / DAY + 1e-3, math.nan):
        with pytest.raises(ValueError, match="^SPK evaluator epoch is outside descriptor "
                                             "coverage$"):
            ev.state(jd)
    # The trailer past the end of the file.
    data = bytearray(open(path, "rb").read())
    struct.pack_into("<i", data, 1024 + 24 + 16 + 20, d[7] + 10**6)
    far = tmp_path / "far.bsp"
    far.write_bytes(bytes(data))
    with pytest.raises(RuntimeError) as info:
        native._load_spk_difference_line_evaluator(str(far), d[6], d[7] + 10**6, d[5])
    assert str(info.value) == f"failed to read SPK difference-line trailer: {str(far)!r}"
    with pytest.raises(RuntimeError) as info:
        native._load_spk_difference_line_evaluator(str(tmp_path / "none.bsp"), 1, 2, 1)
    assert str(info.value) == f"unable to open DAF file: {str(tmp_path / 'none.bsp')!r}"
