"""Binary PCK kernel handle: a spiceypy-written type 2 PCK against spiceypy's frame
transformations for a PCK frame of class 31008, and every opening and evaluation
rule on synthetic and malformed kernels."""

import math

import numpy as np
import pytest
import spiceypy as spice

from support.daf import DafFile, Segment, byte_swap_daf
from support.threads import run_threads


J2000 = 2451545.0
DAY = 86400.0
ZERO = [(0.0, 0.0, 0.0)] * 2  # two records of constant zero angles
FRAME_KERNEL = """KPL/FK
\\begindata
FRAME_TEST_BODY_FIXED      = 1990001
FRAME_1990001_NAME         = 'TEST_BODY_FIXED'
FRAME_1990001_CLASS        = 2
FRAME_1990001_CLASS_ID     = 31008
FRAME_1990001_CENTER       = 301
\\begintext
"""

FIRST, INTLEN, RECORDS, DEGREE = -10 * DAY, 2 * DAY, 10, 4


def euler_coefficients():
    """Per record, the (phi, delta, w) Chebyshev coefficients, lowest degree first.
    The angles stay inside phi, w in (-pi, pi) and delta in (0, pi)."""
    rng = np.random.default_rng(31008)
    records = []
    for i in range(RECORDS):
        base = [0.3 + 0.1 * i, 0.4 + 0.02 * i, -2.5 + 0.5 * i]
        rec = []
        for b in base:
            rec.append([b] + list(rng.uniform(-0.05, 0.05, DEGREE)))
        records.append(rec)
    return np.array(records)


def expected_angles(jd):
    coeffs = euler_coefficients()
    et = (jd - J2000) * DAY
    i = min(int((et - FIRST) // INTLEN), RECORDS - 1)
    s = (et - (FIRST + i * INTLEN)) / INTLEN * 2 - 1
    return [np.polynomial.chebyshev.chebval(s, coeffs[i][k]) for k in range(3)]


@pytest.fixture(scope="module")
def spice_pck(tmp_path_factory):
    folder = tmp_path_factory.mktemp("pck")
    pck = str(folder / "test.bpc")
    fk = str(folder / "test.tf")
    handle = spice.pckopn(pck, "test", 0)
    spice.pckw02(handle, 31008, "J2000", FIRST, FIRST + RECORDS * INTLEN, "TEST", INTLEN,
                 RECORDS, DEGREE, euler_coefficients().ravel(), FIRST)
    spice.pckcls(handle)
    open(fk, "w").write(FRAME_KERNEL)
    spice.furnsh(pck)
    spice.furnsh(fk)
    yield pck
    spice.unload(fk)
    spice.unload(pck)


EPOCHS = [J2000 - 10.0, J2000 - 7.3, J2000 - 0.001, J2000, J2000 + 3.99, J2000 + 10.0]


def test_rotation_matches_spiceypy_frame_transformation(native, spice_pck):
    handle = native.open_pck_kernel(spice_pck)
    assert handle.coverage() == (J2000 - 10.0, J2000 + 10.0)
    worst = 0.0
    for jd in EPOCHS:
        et = (jd - J2000) * DAY
        r = np.array(handle.rotation_matrix(jd))
        ref = spice.pxform("J2000", "TEST_BODY_FIXED", et)
        assert np.allclose(spice.sxform("J2000", "TEST_BODY_FIXED", et)[:3, :3], ref, atol=1e-15)
        worst = max(worst, float(np.abs(r - ref).max()))
        # The same rotation decomposed by spiceypy into 3-1-3 angles (w, delta, phi).
        w, delta, phi = spice.m2eul(ref, 3, 1, 3)
        assert handle.euler_angles(jd) == pytest.approx((phi, delta, w), abs=1e-13)
        assert handle.euler_angles(jd, 31008) == pytest.approx(expected_angles(jd), abs=1e-14)
    assert worst < 1e-14, worst


def test_catalog_and_big_endian_copy(native, spice_pck, tmp_path):
    handle = native.open_pck_kernel(spice_pck)
    catalog = handle.catalog()
    assert list(catalog) == ["locidw", "locfmt", "nd", "ni", "little_endian", "summaries"]
    assert catalog["locidw"] == "DAF/PCK" and (catalog["nd"], catalog["ni"]) == (2, 5)
    (summary,) = catalog["summaries"]
    assert summary["name"] == b"TEST"
    assert summary["descriptor"][:5] == (FIRST, FIRST + RECORDS * INTLEN, 31008, 1, 2)
    big = tmp_path / "big.bpc"
    big.write_bytes(byte_swap_daf(open(spice_pck, "rb").read(), 2, 5))
    big_handle = native.open_pck_kernel(str(big))
    assert big_handle.catalog()["locfmt"] == "BIG-IEEE"
    for jd in EPOCHS:
        assert big_handle.rotation_matrix(jd) == handle.rotation_matrix(jd)


# ------------------------------------------------------------------ synthetic kernels


def payload(angles_per_record, init=-DAY, intlen=DAY, degree=0):
    """Type 2 records of constant angles (plus zero higher terms) and the trailer."""
    data = []
    for i, angles in enumerate(angles_per_record):
        data += [init + (i + 0.5) * intlen, intlen / 2]
        for a in angles:
            data += [a] + [0.0] * degree
    rsize = 2 + 3 * (degree + 1)
    return data + [init, intlen, float(rsize), float(len(angles_per_record))]


def seg(data, t0=-DAY, t1=DAY, class_id=31008, frame=1, data_type=2, name=b"PCKSEG"):
    return Segment([t0, t1], [class_id, frame, data_type, 0, 0], name, payload=data)


def write_pck(tmp_path, segments, name="k.bpc", **kw):
    path = tmp_path / name
    path.write_bytes(DafFile(nd=2, ni=5, locidw=b"DAF/PCK", segments=segments, **kw).build())
    return str(path)


@pytest.mark.parametrize(
    "kw, segments, message",
    [
        (dict(locidw=b"DAF/SPK", ni=6), None, "PCK catalog requires a DAF/PCK ND=2 NI=5 kernel"),
        (dict(locidw=b"NAIF/DAF"), None, "PCK catalog requires a DAF/PCK ND=2 NI=5 kernel"),
        (dict(ni=6), None, "PCK catalog requires a DAF/PCK ND=2 NI=5 kernel"),
        (dict(nd=3), None, "PCK catalog requires a DAF/PCK ND=2 NI=5 kernel"),
        ({}, [], "PCK kernel contains no segments"),
        ({}, [seg(payload(ZERO), t0=DAY, t1=-DAY)], "PCK descriptor metadata is invalid"),
        ({}, [seg(payload(ZERO), t0=math.nan)], "PCK descriptor metadata is invalid"),
        ({}, [seg(payload(ZERO), t1=math.inf)], "PCK descriptor metadata is invalid"),
        ({}, [seg(payload(ZERO), data_type=3)], "only PCK type 2 segments are supported"),
        ({}, [seg(payload(ZERO), frame=17)],
         "PCK segment inertial frame must be J2000 (frame 1)"),
        # Every summary's metadata is checked before any segment's type or frame.
        ({}, [seg(payload(ZERO), data_type=3),
              seg(payload(ZERO), t0=2 * DAY)],
         "PCK descriptor metadata is invalid"),
        # Per segment: type before frame; segments in file order.
        ({}, [seg(payload(ZERO), frame=17), seg(payload(ZERO), data_type=3)],
         "PCK segment inertial frame must be J2000 (frame 1)"),
        ({}, [seg(payload(ZERO), frame=17, data_type=3)],
         "only PCK type 2 segments are supported"),
    ],
)
def test_opening_errors(native, tmp_path, kw, segments, message):
    if segments is None:
        nd, ni = kw.get("nd", 2), kw.get("ni", 5)
        segments = [Segment([0.0] * nd, [1] * ni, b"X")]
    path = tmp_path / "bad.bpc"
    options = dict(nd=2, ni=5, locidw=b"DAF/PCK")
    options.update(kw)
    path.write_bytes(DafFile(segments=segments, **options).build())
    with pytest.raises(RuntimeError) as info:
        native.open_pck_kernel(str(path))
    assert str(info.value) == f"{message}: {str(path)!r}"


@pytest.mark.parametrize("addresses", [(0, 5), (10, 9), (-3, 40)])
def test_invalid_payload_addresses(native, tmp_path, addresses):
    bad = seg(payload(ZERO))
    bad.keep_addresses = True
    bad.ints[-2:] = list(addresses)
    path = write_pck(tmp_path, [bad])
    with pytest.raises(RuntimeError) as info:
        native.open_pck_kernel(path)
    assert str(info.value) == f"PCK descriptor metadata is invalid: {path!r}"


def test_missing_file(native, tmp_path):
    path = str(tmp_path / "absent.bpc")
    with pytest.raises(RuntimeError) as info:
        native.open_pck_kernel(path)
    assert str(info.value) == f"unable to open DAF file: {path!r}"


@pytest.fixture
def two_segments(native, tmp_path):
    """Class 31008: [-1, 1] day and [0.5, 2] days (overlapping, later in the file), plus
    class 31006 over [-1, 1]."""
    first = seg(payload([(0.1, 0.2, 0.3), (0.4, 0.5, 0.6)]))
    second = seg(payload([(1.1, 1.2, 1.3)] * 3, init=0.5 * DAY, intlen=0.5 * DAY),
                 t0=0.5 * DAY, t1=2 * DAY)
    other = seg(payload(ZERO), class_id=31006)
    return native.open_pck_kernel(write_pck(tmp_path, [first, second, other]))


def test_coverage_overlap_and_bounds(two_segments):
    h = two_segments
    assert h.coverage() == (J2000 - 1.0, J2000 + 2.0)
    assert h.coverage(31006) == (J2000 - 1.0, J2000 + 1.0)
    with pytest.raises(ValueError, match="^PCK frame class ID is not present in the kernel$"):
        h.coverage(12345)
    assert h.euler_angles(J2000 - 0.5) == (0.1, 0.2, 0.3)
    assert h.euler_angles(J2000 + 0.75) == (1.1, 1.2, 1.3)  # the later segment wins
    assert h.euler_angles(J2000 - 1.0) == (0.1, 0.2, 0.3)  # start bound inclusive
    assert h.euler_angles(J2000 + 2.0) == (1.1, 1.2, 1.3)  # end bound inclusive
    for jd, cls in [(J2000 - 1.0001, 31008), (J2000 + 2.0001, 31008), (J2000, 12345)]:
        with pytest.raises(IndexError, match="^PCK epoch is outside descriptor coverage$"):
            h.euler_angles(jd, cls)
    for bad in (math.nan, math.inf, -math.inf):
        with pytest.raises(ValueError, match="^PCK evaluation epoch must be finite JD TDB$"):
            h.rotation_matrix(bad)


def test_identity_and_orthonormal_rotations(native, two_segments):
    h = two_segments
    assert h.rotation_matrix(J2000, 31006) == ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))
    for jd in (J2000 - 0.5, J2000 + 0.75):
        r = np.array(h.rotation_matrix(jd))
        assert np.allclose(r @ r.T, np.eye(3), atol=1e-15)
        assert np.linalg.det(r) == pytest.approx(1.0, abs=1e-15)
        phi, delta, w = h.euler_angles(jd)
        ref = spice.eul2m(w, delta, phi, 3, 1, 3)
        assert np.allclose(r, ref, atol=1e-15)


@pytest.mark.parametrize("order", [(-0.5, 0.5), (0.5, -0.5)])
def test_summaries_sharing_a_payload_keep_their_own_coverage(native, tmp_path, order):
    """Two summaries over one payload: [-1, 1] day and, later in the file, [-1, 0]. Each
    epoch is served with its own summary's coverage whichever is evaluated first."""
    wide = seg(payload([(0.1, 0.2, 0.3), (0.4, 0.5, 0.6)]))
    narrow = Segment([-DAY, 0.0], wide.ints, b"NARROW")  # same list: same addresses
    h = native.open_pck_kernel(write_pck(tmp_path, [wide, narrow]))
    assert [s["descriptor"][5:] for s in h.catalog()["summaries"]] == [tuple(wide.ints[3:])] * 2
    expected = {-0.5: (0.1, 0.2, 0.3), 0.5: (0.4, 0.5, 0.6)}
    for offset in order:
        assert h.euler_angles(J2000 + offset) == expected[offset]
    assert h.segment_cache_size() == 2


def test_cache_growth_and_close(two_segments):
    h = two_segments
    catalog = h.catalog()
    assert h.segment_cache_size() == 0
    h.euler_angles(J2000 - 0.5)
    h.euler_angles(J2000 - 0.25)
    assert h.segment_cache_size() == 1
    h.rotation_matrix(J2000 + 1.5)
    h.euler_angles(J2000, 31006)
    assert h.segment_cache_size() == 3
    h.close()
    assert h.segment_cache_size() == 0
    assert h.catalog() == catalog
    assert h.coverage() == (J2000 - 1.0, J2000 + 2.0)
    for call in (lambda: h.euler_angles(J2000), lambda: h.rotation_matrix(J2000)):
        with pytest.raises(RuntimeError, match="^native PCK kernel handle is closed$"):
            call()
    # The coverage search comes first.
    with pytest.raises(IndexError, match="^PCK epoch is outside descriptor coverage$"):
        h.euler_angles(J2000 + 5.0)
    h.close()


@pytest.mark.parametrize(
    "data, exc, message",
    [
        (payload([(0.1, math.nan, 0.3)] * 2), ValueError,
         "SpkSegmentEvaluator: coefficients must be finite"),
        # Finite coefficients no orientation series holds (their sum would overflow).
        ([-0.5 * DAY, 0.5 * DAY] + [1e308] * 3 + [0.0] * 6
         + [0.5 * DAY, 0.5 * DAY] + [1e308] * 3 + [0.0] * 6 + [-DAY, DAY, 11.0, 2.0],
         ValueError, "SpkSegmentEvaluator: record 0 holds a coefficient of 1e+308,"
         " beyond 1e20 in magnitude"),
        (payload(ZERO)[:-2] + [5.0, 2.0**62], RuntimeError,
         "invalid SPK record sizing in segment payload"),
        (payload(ZERO)[:-4] + [-DAY, 0.0, 5.0, 2.0], ValueError,
         "SpkSegmentEvaluator: init and interval must be finite with interval > 0"),
    ],
)
def test_bad_payloads(native, tmp_path, data, exc, message):
    good = seg(payload(ZERO), class_id=31006)
    path = write_pck(tmp_path, [good, seg(data)])
    h = native.open_pck_kernel(path)
    h.euler_angles(J2000, 31006)
    with pytest.raises(exc) as info:
        h.euler_angles(J2000 + 0.75)
    assert str(info.value) == f"{message}: {path!r}"
    assert h.euler_angles(J2000, 31006) == (0.0, 0.0, 0.0)


def test_threads_sharing_a_handle(native, spice_pck):
    handle = native.open_pck_kernel(spice_pck)
    epochs = [J2000 - 10.0 + 0.013 * k for k in range(1500)]
    sequential = [handle.rotation_matrix(jd) for jd in epochs]
    handle.close()
    handle = native.open_pck_kernel(spice_pck)

    def run(slot):
        order = epochs if slot % 2 else epochs[::-1]
        got = {jd: handle.rotation_matrix(jd) for jd in order}
        return [got[jd] for jd in epochs]

    results, _ = run_threads(6, run)
    assert all(r == sequential for r in results)
    assert handle.segment_cache_size() == 1
