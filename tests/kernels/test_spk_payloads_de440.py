"""Every DE440 segment evaluated by SpkSegmentEvaluator against spiceypy: record
boundaries, the ends of coverage, interior and two-part epochs, in both storage orders
of the coefficients and for a big-endian copy of the file."""

import struct

import numpy as np
import pytest
import spiceypy as spice

from support.daf import byte_swap_daf


J2000 = 2451545.0
DAY = 86400.0


def segments(native, path):
    """(start_i, end_i, data_type, target, center, start_et, end_et) per summary."""
    out = []
    for s in native.read_daf_catalog(path)["summaries"]:
        d = s["descriptor"]
        out.append((d[6], d[7], d[5], d[2], d[3], d[0], d[1]))
    return out


def trailer(path, end_i, little_endian):
    """INIT, INTLEN, RSIZE, N of a type 2/3 segment, read directly."""
    with open(path, "rb") as f:
        f.seek((end_i - 4) * 8)
        return struct.unpack(("<" if little_endian else ">") + "4d", f.read(32))


def epochs_of(path, little_endian, seg, rng):
    """Two-part epochs (jd, jd2) with the exact TDB seconds they stand for: record
    boundaries near both ends and in the middle, the ends of coverage, and interior
    epochs split into a whole day and a fraction."""
    start_i, end_i, dtype, _, _, t0, t1 = seg
    init, intlen, _, n = trailer(path, end_i, little_endian)
    n = int(n)
    ets = [t0, t1]
    for k in (1, 2, n // 2, n - 2, n - 1):
        if 0 < k < n:
            ets += [init + k * intlen, init + k * intlen - 1.0, init + k * intlen + 1.0]
    ets += list(rng.uniform(t0, t1, 40))
    out = []
    for et in ets:
        days = np.floor(et / DAY)
        frac = (et - days * DAY) / DAY
        out.append((J2000 + days, frac, days * DAY + frac * DAY))
    # Single-part epochs exactly representable as Julian dates (multiples of 1/64 day).
    for et in rng.uniform(t0 + DAY, t1 - DAY, 10):
        jd = np.round((et / DAY + J2000) * 64) / 64
        out.append((jd, 0.0, (jd - J2000) * DAY))
    return out


@pytest.fixture(scope="module")
def de440_spice(de440_path):
    spice.furnsh(de440_path)
    yield
    spice.unload(de440_path)


@pytest.fixture(scope="session")
def de440_big_endian(de440_path, tmp_path_factory):
    path = tmp_path_factory.mktemp("bigendian") / "de440_big.bsp"
    with open(de440_path, "rb") as f:
        path.write_bytes(byte_swap_daf(f.read(), 2, 6))
    return str(path)


def compare(native, path, little_endian, evaluator_of):
    """Largest position (km) and velocity (km/s) differences from spiceypy over every
    segment, and the states computed (for comparing files)."""
    rng = np.random.default_rng(440)
    worst_pos = worst_vel = 0.0
    states = []
    for seg in segments(native, path):
        start_i, end_i, dtype, target, center, _, _ = seg
        ev = evaluator_of(path, seg, little_endian)
        for jd, jd2, et in epochs_of(path, little_endian, seg, rng):
            ref, _ = spice.spkez(int(target), et, "J2000", "NONE", int(center))
            pos, vel = ev.position_and_velocity(jd, jd2)
            assert ev.position(jd, jd2) == pos
            worst_pos = max(worst_pos, float(np.max(np.abs(np.array(pos) - ref[:3]))))
            worst_vel = max(worst_vel, float(np.max(np.abs(np.array(vel) / DAY - ref[3:]))))
            states.append((pos, vel))
    return worst_pos, worst_vel, states


def loaded(native):
    return lambda path, seg, le: native.load_spk_segment_evaluator(path, seg[0], seg[1], le, seg[2])


def test_every_segment_matches_spiceypy_in_both_byte_orders(native, de440_path, de440_big_endian, de440_spice):
    pos_le, vel_le, states_le = compare(native, de440_path, True, loaded(native))
    print(f"\nDE440 largest differences from spiceypy: position {pos_le:.3g} km, velocity {vel_le:.3g} km/s")
    assert pos_le < 2e-6 and vel_le < 1e-11
    pos_be, vel_be, states_be = compare(native, de440_big_endian, False, loaded(native))
    assert states_be == states_le


def test_stored_order_through_the_handle_agrees(native, de440_path, de440_spice):
    handle = native.open_spk_kernel(de440_path)
    try:
        def through_handle(path, seg, le):
            return handle.load_segment_evaluator(seg[0], seg[1], seg[2])

        pos, vel, _ = compare(native, de440_path, True, through_handle)
        assert pos < 2e-6 and vel < 1e-11
    finally:
        handle.close()


def test_coverage_and_record_edges(native, de440_path, de440_spice):
    seg = segments(native, de440_path)[2]  # the Earth-Moon barycentre
    start_i, end_i, dtype, target, center, t0, t1 = seg
    ev = native.load_spk_segment_evaluator(de440_path, start_i, end_i, True, dtype)
    head = native.read_spk_chebyshev_segment_payload(de440_path, start_i, end_i, True, dtype)
    end_jd = t1 / DAY + J2000
    # The very end of coverage is the last record at s = 1.
    pos, vel = ev.position_and_velocity(end_jd)
    last = head["coefficients"][-1]
    assert pos == pytest.approx([sum(c) for c in last], rel=1e-15)
    for jd, jd2 in [(end_jd + 1e-6, 0.0), (end_jd, 1e-6), (t0 / DAY + J2000 - 1e-6, 0.0), (float("nan"), 0.0)]:
        with pytest.raises(ValueError, match="^SPK evaluator epoch is outside descriptor coverage$"):
            ev.position(jd, jd2)
    with pytest.raises(ValueError, match="^native evaluator epoch must be finite$"):
        ev.evaluate(float("inf"))
    # evaluate() is the state at a single-part epoch, in km and km/day.
    jd = 2460000.25
    assert ev.evaluate(jd) == pos_vel_list(ev.position_and_velocity(jd))
    assert head["init"] == t0 and head["record_count"] * head["intlen"] == t1 - t0


def pos_vel_list(pv):
    return list(pv[0]) + list(pv[1])
