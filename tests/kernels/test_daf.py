"""DAF catalogue reader: real kernels against spiceypy, byte orders, legacy form, and
every failure of malformed files."""

import random
import struct

import pytest

from support.daf import RECORD, DafFile, Segment, byte_swap_daf

# Every message the reader may raise for a malformed file.
DAF_MESSAGES = {
    "failed to seek DAF record",
    "failed to read full DAF record",
    "unable to determine endianness for NAIF/DAF file",
    "file is not a recognized DAF kernel",
    "unsupported DAF format marker",
    "DAF summary format must contain double and integer components",
    "DAF summary format does not fit in a summary record",
    "invalid DAF summary record control values",
    "DAF summary record chain is cyclic or unbounded",
}


def spice_catalog(path):
    """Summaries of a DAF as CSPICE's own DAF routines read them."""
    import spiceypy as sp

    handle = sp.dafopr(path)
    try:
        nd, ni = 2, 6
        sp.dafbfs(handle)
        out = []
        while sp.daffna():
            dc, ic = sp.dafus(sp.dafgs(), nd, ni)
            out.append((sp.dafgn().strip(), tuple(float(x) for x in dc) + tuple(int(x) for x in ic)))
        return out
    finally:
        sp.dafcls(handle)


@pytest.fixture(scope="module")
def de440_head(de440_path):
    """The file record, comment area and summary/name records of DE440, enough for the
    catalogue (the reader never touches the payloads)."""
    with open(de440_path, "rb") as f:
        head = f.read(RECORD)
        fward = struct.unpack_from("<i", head, 76)[0]
        f.seek(0)
        return f.read((fward + 1) * RECORD)


def write(tmp_path, name, data):
    p = tmp_path / name
    p.write_bytes(data)
    return str(p)


def test_de440_catalog_matches_spice(native, de440_path):
    cat = native.read_daf_catalog(de440_path)
    assert list(cat) == ["locidw", "locfmt", "nd", "ni", "fward", "bward", "free", "little_endian", "summaries"]
    assert (cat["locidw"], cat["locfmt"], cat["nd"], cat["ni"], cat["little_endian"]) == (
        "DAF/SPK", "LTL-IEEE", 2, 6, True)
    ours = [(s["name"].decode(), s["descriptor"]) for s in cat["summaries"]]
    assert ours == spice_catalog(de440_path)
    assert all(list(s) == ["name", "descriptor"] for s in cat["summaries"])


def test_byte_orders_and_legacy_form_give_the_same_catalog(native, tmp_path, de440_head):
    little = native.read_daf_catalog(write(tmp_path, "le.bsp", de440_head))
    big_bytes = byte_swap_daf(de440_head, 2, 6)
    big = native.read_daf_catalog(write(tmp_path, "be.bsp", big_bytes))
    legacy_le = bytearray(de440_head)
    legacy_le[0:8] = b"NAIF/DAF"
    legacy_le[88:96] = b"\0" * 8
    legacy_be = bytearray(big_bytes)
    legacy_be[0:8] = b"NAIF/DAF"
    legacy_be[88:96] = b" " * 8
    variants = {
        "big": big,
        "legacy little": native.read_daf_catalog(write(tmp_path, "ll.bsp", bytes(legacy_le))),
        "legacy big": native.read_daf_catalog(write(tmp_path, "lb.bsp", bytes(legacy_be))),
    }
    for label, cat in variants.items():
        expected = dict(little)
        if "big" in label:
            expected.update(locfmt="BIG-IEEE", little_endian=False)
        if "legacy" in label:
            expected.update(locidw="NAIF/DAF")
        assert cat == expected, label


def test_pck_summaries_and_names(native, tmp_path):
    # ND 2, NI 5 packs to 40 bytes like an SPK summary; names keep interior blanks.
    segs = [Segment([0.0, 1.0], [3000, 17, 2, 0, 0], b"  EARTH  ITRF  ", payload=[1.0] * 3)]
    cat = native.read_daf_catalog(write(tmp_path, "a.bpc", DafFile(ni=5, locidw=b"DAF/PCK", segments=segs).build()))
    (s,) = cat["summaries"]
    assert s["name"] == b"EARTH  ITRF"
    assert s["descriptor"][:5] == (0.0, 1.0, 3000, 17, 2)


def test_multi_record_chain_and_full_records(native, tmp_path):
    segs = [Segment([float(i), float(i + 1)], [i, 0, 1, 2, 0, 0], b"S%d" % i, payload=[float(i)]) for i in range(60)]
    cat = native.read_daf_catalog(write(tmp_path, "many.bsp", DafFile(segments=segs).build()))
    assert [s["name"] for s in cat["summaries"]] == [b"S%d" % i for i in range(60)]
    assert [s["descriptor"][2] for s in cat["summaries"]] == list(range(60))


def test_fward_zero_is_an_empty_catalog(native, tmp_path):
    cat = native.read_daf_catalog(write(tmp_path, "empty.bsp", DafFile(fward=0).build()))
    assert cat["summaries"] == [] and cat["fward"] == 0


def _one_segment():
    return [Segment([0.0, 1.0], [1, 0, 1, 2, 0, 0], b"X", payload=[0.0])]


def _patch_control(data, next_=None, nsum=None, order="<"):
    buf = bytearray(data)
    off = RECORD  # first summary record is record 2
    if next_ is not None:
        struct.pack_into(order + "d", buf, off, next_)
    if nsum is not None:
        struct.pack_into(order + "d", buf, off + 16, nsum)
    return bytes(buf)


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: b"DAF/SPK " + b"\0" * 100, "failed to read full DAF record"),
        (lambda: DafFile(locidw=b"DAS/EK").build(), "file is not a recognized DAF kernel"),
        (lambda: DafFile(locidw=b"NAIF/DAS").build(), "file is not a recognized DAF kernel"),
        (lambda: DafFile(locfmt=b"VAX-GFLT").build(), "unsupported DAF format marker"),
        (lambda: DafFile(locidw=b"NAIF/DAF", nd_raw=struct.pack("<i", 3)).build(),
         "unable to determine endianness for NAIF/DAF file"),
        (lambda: DafFile(nd=0).build(), "DAF summary format must contain double and integer components"),
        (lambda: DafFile(ni=0).build(), "DAF summary format must contain double and integer components"),
        (lambda: DafFile(nd=125, ni=1).build(), "DAF summary format does not fit in a summary record"),
        (lambda: DafFile(nd=0x7FFFFFFF, ni=6).build(), "DAF summary format does not fit in a summary record"),
        (lambda: _patch_control(DafFile(segments=_one_segment()).build(), nsum=26.0),
         "invalid DAF summary record control values"),
        (lambda: _patch_control(DafFile(segments=_one_segment()).build(), nsum=2.5),
         "invalid DAF summary record control values"),
        (lambda: _patch_control(DafFile(segments=_one_segment()).build(), nsum=-1.0),
         "invalid DAF summary record control values"),
        (lambda: _patch_control(DafFile(segments=_one_segment()).build(), nsum=float("nan")),
         "invalid DAF summary record control values"),
        (lambda: _patch_control(DafFile(segments=_one_segment()).build(), next_=4294967296.0),
         "invalid DAF summary record control values"),
        (lambda: _patch_control(DafFile(segments=_one_segment()).build(), next_=3.5),
         "invalid DAF summary record control values"),
        (lambda: _patch_control(DafFile(segments=_one_segment()).build(), next_=float("inf")),
         "invalid DAF summary record control values"),
        (lambda: _patch_control(DafFile(segments=_one_segment()).build(), next_=4294967295.0),
         "failed to read full DAF record"),
        (lambda: DafFile(fward=9, segments=_one_segment()).build(), "failed to read full DAF record"),
        (lambda: _patch_control(DafFile(segments=_one_segment()).build(), next_=2.0),
         "DAF summary record chain is cyclic or unbounded"),
    ],
    ids=[
        "short", "bad-idword", "naif-das", "bad-format", "legacy-nd", "nd-zero", "ni-zero",
        "summary-too-large", "nd-huge", "nsum-26", "nsum-fraction", "nsum-negative", "nsum-nan",
        "next-too-large", "next-fraction", "next-inf", "next-past-end", "fward-past-end", "cyclic",
    ],
)
def test_malformed_files(native, tmp_path, make, message):
    path = write(tmp_path, "bad.bsp", make())
    with pytest.raises(RuntimeError) as err:
        native.read_daf_catalog(path)
    # Every error names the file it comes from.
    assert str(err.value) == f"{message}: {path!r}"


def test_big_endian_control_values_are_checked(native, tmp_path):
    data = _patch_control(DafFile(big_endian=True, locfmt=b"BIG-IEEE", segments=_one_segment()).build(),
                          nsum=2.5, order=">")
    path = write(tmp_path, "be.bsp", data)
    with pytest.raises(RuntimeError) as err:
        native.read_daf_catalog(path)
    assert str(err.value) == f"invalid DAF summary record control values: {path!r}"


def test_missing_file(native, tmp_path):
    path = str(tmp_path / "absent.bsp")
    with pytest.raises(RuntimeError) as err:
        native.read_daf_catalog(path)
    assert str(err.value) == f"unable to open DAF file: {path!r}"


def test_random_corruption_never_crashes(native, tmp_path, de440_head):
    """Random byte corruption and truncation of the header and summary records of a real
    kernel either read or fail with one of the reader's own messages."""
    rng = random.Random(20261215)
    fward = struct.unpack_from("<i", de440_head, 76)[0]
    hot = list(range(0, 100)) + list(range((fward - 1) * RECORD, (fward - 1) * RECORD + 300))
    path = tmp_path / "fuzz.bsp"
    for trial in range(400):
        buf = bytearray(de440_head)
        for _ in range(rng.randint(1, 8)):
            buf[rng.choice(hot)] = rng.randrange(256)
        if trial % 5 == 0:
            del buf[rng.randrange(len(buf)):]
        path.write_bytes(bytes(buf))
        try:
            native.read_daf_catalog(str(path))
        except RuntimeError as exc:
            assert str(exc).removesuffix(f": {str(path)!r}") in DAF_MESSAGES


def test_damaged_identification_word_is_returned_byte_for_byte(native, tmp_path):
    cat = native.read_daf_catalog(write(tmp_path, "odd.bsp", DafFile(locidw=b"DAF/\xd4X").build()))
    assert cat["locidw"] == "DAF/\xd4X"


SELF_LOOP_PROBE = r"""
import resource, struct, sys
import _orrim_native as native

path = sys.argv[1]
with open(path, "wb") as f:
    head = bytearray(1024)
    head[0:8] = b"DAF/SPK "
    struct.pack_into("<5i", head, 8, 1, 1, 0, 0, 0)      # ND = 1, NI = 1
    struct.pack_into("<3i", head, 76, 2, 2, 0)           # FWARD = BWARD = 2
    head[88:96] = b"LTL-IEEE"
    summary = bytearray(1024)
    struct.pack_into("<3d", summary, 0, 2.0, 0.0, 62.0)   # NEXT = itself, 62 summaries
    f.write(head + summary + b" " * 1024)
    f.seek(160 * 1024 * 1024 - 1)                         # sparse: 160 MB apparent size
    f.write(b"\0")
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
try:
    native.read_daf_catalog(path)
except RuntimeError as exc:
    print(exc)
print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024)
"""


def test_self_referencing_chain_in_a_large_sparse_file_fails_at_once(tmp_path):
    """A summary record pointing back to itself in a file whose apparent size allows
    160,000 records is refused at the first revisit, holding its 62 summaries once
    (the growth of the peak resident size of a fresh process is measured in MB)."""
    import subprocess
    import sys

    out = subprocess.run(
        [sys.executable, "-c", SELF_LOOP_PROBE, str(tmp_path / "loop.bsp")],
        capture_output=True, text=True, check=True,
    ).stdout.split("\n")
    assert out[0] == f"DAF summary record chain is cyclic or unbounded: {str(tmp_path / 'loop.bsp')!r}"
    assert int(out[1]) < 64
