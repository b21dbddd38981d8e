"""Kernel files as the handles hold them: records read on demand from a file that may be
truncated or rewritten under an open handle, files that are not regular files, hostile
paths, and descriptors or records that cannot be what their type says."""

import math
import os
import subprocess
import sys
import time

import pytest

from support.daf import DafFile, Segment

DAY = 86400.0
J2000 = 2451545.0


def type2_records(n, degree=2, init=-86400.0, intlen=86400.0, value=lambda i, k: 1.0):
    """A type 2 payload of n records (MID, RADIUS, x, y, z blocks) and its trailer."""
    c = degree + 1
    out = []
    for i in range(n):
        out += [init + (i + 0.5) * intlen, intlen / 2]
        out += [value(i, k) for k in range(3 * c)]
    return out + [init, intlen, float(2 + 3 * c), float(n)]


def spk(tmp_path, payload, t0=-86400.0, t1=86400.0, data_type=2, name="k.bsp", **kw):
    segment = Segment([t0, t1], [301, 3, 1, data_type, 0, 0], b"SEG", payload=payload, **kw)
    path = tmp_path / name
    path.write_bytes(DafFile(segments=[segment]).build())
    # An old modification time: any later write then shows in the file's times.
    past = time.time() - 1000.0
    os.utime(path, (past, past))
    return str(path)


def spec_of(native, path):
    d = native.read_daf_catalog(path)["summaries"][0]["descriptor"]
    return d[6], d[7], d[5]


# A segment large enough to be read block by block: 6000 records of 88 bytes (the
# handle reads segments of up to 256 KB whole when they are loaded).
N_LARGE = 6000


def large_kernel(tmp_path):
    payload = type2_records(N_LARGE, init=0.0, value=lambda i, k: float(i) if k == 0 else 0.0)
    return spk(tmp_path, payload, t0=0.0, t1=N_LARGE * DAY)


def x_at(handle, spec, day):
    return handle.segment_position(*spec, J2000 + day)[0]


def test_records_are_read_on_demand(native, tmp_path):
    path = large_kernel(tmp_path)
    handle = native.open_spk_kernel(path)
    spec = spec_of(native, path)
    # T0 = 1: record i's x is i at any instant inside it.
    for day in (0.5, 2999.5, 5999.5, N_LARGE):
        assert x_at(handle, spec, day) == min(math.floor(day), N_LARGE - 1)


@pytest.mark.parametrize("damage", ["truncate", "rewrite in place", "copy over"])
def test_a_kernel_damaged_under_an_open_handle_gives_an_error(native, tmp_path, damage):
    """Records already read keep their values; any record read after the file was
    truncated or rewritten is refused with an error naming the file, never a crash (as a
    mapped file would give) or the other file's numbers."""
    path = large_kernel(tmp_path)
    handle = native.open_spk_kernel(path)
    spec = spec_of(native, path)
    evaluator = handle.load_segment_evaluator(*spec)
    assert x_at(handle, spec, 10.5) == 10.0
    size = os.path.getsize(path)
    if damage == "truncate":
        os.truncate(path, size // 2)
    elif damage == "rewrite in place":
        other = type2_records(N_LARGE, init=0.0, value=lambda i, k: -1.0)
        with open(path, "r+b") as f:
            f.seek(3 * 1024)
            f.write(DafFile(segments=[Segment([0.0, N_LARGE * DAY], [301, 3, 1, 2, 0, 0],
                                              payload=other)]).build()[3 * 1024:])
    else:
        # What cp does: truncate to zero, then write the new bytes.
        data = open(path, "rb").read()
        with open(path, "wb") as f:
            f.write(data)
    message = f"kernel file was truncated or rewritten since it was opened: {path!r}"
    for day in (4000.5, 5999.5):
        with pytest.raises(RuntimeError) as info:
            x_at(handle, spec, day)
        assert str(info.value) == message
        with pytest.raises(RuntimeError) as info:
            evaluator.position(J2000 + day)
        assert str(info.value) == message
    assert x_at(handle, spec, 10.5) == 10.0  # read before the damage
    handle.close()
    assert evaluator.position(J2000 + 10.5)[0] == 10.0


def test_evaluators_outlive_their_closed_handle(native, tmp_path):
    path = large_kernel(tmp_path)
    handle = native.open_spk_kernel(path)
    evaluator = handle.load_segment_evaluator(*spec_of(native, path))
    handle.close()
    del handle
    assert evaluator.position(J2000 + 5000.5)[0] == 5000.0


def test_a_bad_record_in_a_block_read_later_names_the_file(native, tmp_path):
    payload = type2_records(N_LARGE, init=0.0)
    payload[(N_LARGE - 1) * 11 + 2] = math.nan
    path = spk(tmp_path, payload, t0=0.0, t1=N_LARGE * DAY)
    handle = native.open_spk_kernel(path)
    spec = spec_of(native, path)
    assert x_at(handle, spec, 0.5) == 0.0  # T0 + T2 at s = 0
    with pytest.raises(ValueError) as info:
        x_at(handle, spec, N_LARGE - 0.5)
    assert str(info.value) == f"SpkSegmentEvaluator: coefficients must be finite: {path!r}"


# ------------------------------------------------------------ files that are not files

OPENERS = ["open_spk_kernel", "read_daf_catalog", "open_pck_kernel"]

FIFO_PROBE = r"""
import os, sys
import _orrim_native as native
fifo = sys.argv[1]
for name in ("open_spk_kernel", "read_daf_catalog", "open_pck_kernel"):
    try:
        getattr(native, name)(fifo)
    except RuntimeError as exc:
        print(exc)
try:
    native.load_naif_lsk(fifo)
except RuntimeError as exc:
    print(exc)
import orrim.time as ot
for what, reader in (("leap-second kernel", ot.load_leap_seconds),):
    try:
        reader(fifo)
    except ValueError as exc:
        print(exc)
"""


def test_a_fifo_is_refused_without_blocking(tmp_path):
    """A FIFO with no writer would block an ordinary open for ever; each opener refuses
    it at once (in a child process, so that a regression fails by timeout)."""
    fifo = str(tmp_path / "kernel.fifo")
    os.mkfifo(fifo)
    out = subprocess.run([sys.executable, "-c", FIFO_PROBE, fifo], capture_output=True,
                         text=True, timeout=60, check=True).stdout.splitlines()
    assert out == [f"kernel file is not a regular file: {fifo!r}"] * 3 + [
        f"NAIF LSK is not a regular file: {fifo!r}",
        f"cannot read leap-second kernel {fifo}: not a regular file"]


@pytest.mark.parametrize("name", OPENERS)
def test_a_directory_is_refused(native, tmp_path, name):
    with pytest.raises(RuntimeError) as info:
        getattr(native, name)(str(tmp_path))
    assert str(info.value) == f"kernel file is not a regular file: {str(tmp_path)!r}"


@pytest.mark.parametrize("name", OPENERS)
def test_a_nul_in_a_kernel_path_is_refused_and_printed_escaped(native, tmp_path, name):
    # Without the check the path would be cut at the NUL and open another file.
    real = spk(tmp_path, type2_records(2))
    with pytest.raises(ValueError) as info:
        getattr(native, name)(real + "\0.evil\n")
    assert str(info.value) == (
        f"kernel path must not contain a NUL character (got '{real}\\x00.evil\\n')")


def test_control_characters_of_a_path_are_escaped(native, tmp_path):
    path = str(tmp_path / "a\tb\x1b.bsp")
    with pytest.raises(RuntimeError) as info:
        native.open_spk_kernel(path)
    assert str(info.value) == f"unable to open DAF file: '{tmp_path}/a\\tb\\x1b.bsp'"


def test_leap_second_kernel_size_is_bounded(native, tmp_path, lsk_path):
    with pytest.raises(RuntimeError) as info:
        native.load_naif_lsk("/dev/zero")
    assert str(info.value) == "NAIF LSK is not a regular file: '/dev/zero'"
    big = tmp_path / "big.tls"
    with open(big, "wb") as f:
        f.truncate(17 << 20)  # sparse
    with pytest.raises(RuntimeError) as info:
        native.load_naif_lsk(str(big))
    assert str(info.value) == f"NAIF LSK is larger than 16 MB: {str(big)!r}"
    native.load_naif_lsk(lsk_path)


# ------------------------------------------- descriptors and records their type forbids

def with_trailer(payload, init=None, intlen=None, rsize=None, n=None):
    out = list(payload)
    for i, v in enumerate((init, intlen, rsize, n)):
        if v is not None:
            out[-4 + i] = v
    return out


GOOD = type2_records(2)


def bad_value(i, k):
    return 1e308 if (i, k) == (1, 4) else 1.0


@pytest.mark.parametrize(
    "make, exc, message",
    [
        # A start address of 1: the records would be read from the file record.
        (lambda tmp: spk(tmp, GOOD, keep_addresses=False), None, None),
        # Type 2 relabelled as type 3: 11 doubles are not 2 + 6 (degree + 1).
        (lambda tmp: spk(tmp, GOOD, data_type=3), RuntimeError,
         "SPK record size 11 does not fit type 3: it must be 2 + 6 x (degree + 1)"),
        (lambda tmp: spk(tmp, with_trailer(GOOD, intlen=1e300)), RuntimeError,
         "SPK segment records (INIT -86400 s, INTLEN 1e+300 s, 2 records) do not span its "
         "coverage -86400 to 86400 s: the first record must hold its start and the last its end"),
        (lambda tmp: spk(tmp, with_trailer(GOOD, init=-86400.0 + 1e9)), RuntimeError,
         "SPK segment records (INIT 999913600 s, INTLEN 86400 s, 2 records) do not span its "
         "coverage -86400 to 86400 s: the first record must hold its start and the last its end"),
        (lambda tmp: spk(tmp, with_trailer(GOOD, init=-86400.0 - 1e9)), RuntimeError,
         "SPK segment records (INIT -1000086400 s, INTLEN 86400 s, 2 records) do not span its "
         "coverage -86400 to 86400 s: the first record must hold its start and the last its end"),
        # Four records where the coverage needs two.
        (lambda tmp: spk(tmp, type2_records(4)), RuntimeError,
         "SPK segment records (INIT -86400 s, INTLEN 86400 s, 4 records) do not span its "
         "coverage -86400 to 86400 s: the first record must hold its start and the last its end"),
        # A record count the addresses do not hold (one record's words to spare).
        (lambda tmp: spk(tmp, type2_records(2)[:-4] + [0.0] * 11 + type2_records(2)[-4:]),
         RuntimeError, "SPK segment addresses {start} to {end} do not hold 2 records of 11 "
                       "doubles and the trailer"),
        # Records that are not where INIT and INTLEN put them.
        (lambda tmp: spk(tmp, type2_records(2)[:11] + [123.0] + type2_records(2)[12:]),
         ValueError, "SpkSegmentEvaluator: record 1 has MID 123 and RADIUS 43200 where INIT + "
                     "(i + 1/2) INTLEN = 43200 and INTLEN / 2 = 43200"),
        # A finite coefficient no ephemeris holds (it was reported as an epoch outside the
        # coverage, after the light time it gave).
        (lambda tmp: spk(tmp, type2_records(2, value=bad_value)), ValueError,
         "SpkSegmentEvaluator: record 1 holds a coefficient of 1e+308, beyond 1e20 in "
         "magnitude"),
    ],
    ids=["start-1", "type-relabelled", "intlen-1e300", "init-later", "init-earlier",
         "extra-records", "addresses", "mid", "coefficient-1e308"],
)
def test_descriptors_and_records_that_cannot_be_their_type(native, tmp_path, make, exc, message):
    path = make(tmp_path)
    start, end, data_type = spec_of(native, path)
    if exc is None:
        # Rewrite the descriptor's start address to 1, keeping the end.
        import struct

        data = bytearray(open(path, "rb").read())
        struct.pack_into("<i", data, 1024 + 24 + 16 + 16, 1)
        open(path, "wb").write(bytes(data))
        start, end, data_type = spec_of(native, path)
        assert start == 1
        exc, message = RuntimeError, (
            f"SPK segment addresses 1 to {end} do not hold 2 records of 11 doubles and the "
            "trailer")
    message = message.format(start=start, end=end)
    handle = native.open_spk_kernel(path)
    loaders = (lambda: handle.load_segment_evaluator(start, end, data_type),
               lambda: native.load_spk_segment_evaluator(path, start, end, True, data_type))
    for load in loaders:
        with pytest.raises(exc) as info:
            load()
        assert str(info.value) == f"{message}: {path!r}"
    assert handle.segment_cache_size() == 0


def test_the_payload_must_start_after_the_file_record(native, tmp_path):
    # Records and trailer that fill their addresses exactly, but from word 100, in the
    # unused end of the file record.
    import struct

    path = tmp_path / "k.bsp"
    end = 99 + len(GOOD)
    segment = Segment([-DAY, DAY], [301, 3, 1, 2, 100, end], b"S")
    data = bytearray(DafFile(segments=[segment]).build())
    struct.pack_into(f"<{len(GOOD)}d", data, 99 * 8, *GOOD)
    path.write_bytes(bytes(data))
    handle = native.open_spk_kernel(str(path))
    with pytest.raises(RuntimeError) as info:
        handle.load_segment_evaluator(100, end, 2)
    assert str(info.value) == (
        f"SPK segment payload must start after the file record (start address 100): "
        f"{str(path)!r}")


def test_sky_refuses_hostile_kernel_paths(tmp_path):
    import orrim

    fifo = str(tmp_path / "k.fifo")
    os.mkfifo(fifo)
    nul = str(tmp_path / "a\0b.bsp")
    for path, message in ((nul, f"kernel path must not contain a NUL character (got {nul!r})"),
                          (fifo, f"kernel file is not a regular file: {fifo!r}")):
        with pytest.raises(ValueError) as info:
            orrim.Sky(kernel=path)
        assert str(info.value) == message


def test_renaming_or_replacing_an_open_kernel_keeps_its_values(native, tmp_path):
    """A kernel renamed, or replaced by another file (a new inode, as installers and
    rsync write), under an open handle is still read as it was opened."""
    path = large_kernel(tmp_path)
    handle = native.open_spk_kernel(path)
    spec = spec_of(native, path)
    assert x_at(handle, spec, 1.5) == 1.0
    moved = str(tmp_path / "moved.bsp")
    os.rename(path, moved)
    os.chmod(moved, 0o400)
    replacement = spk(tmp_path, type2_records(N_LARGE, init=0.0, value=lambda i, k: -1.0),
                      t0=0.0, t1=N_LARGE * DAY)
    assert replacement == path
    assert x_at(handle, spec, 5000.5) == 5000.0
