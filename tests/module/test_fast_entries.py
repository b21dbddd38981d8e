"""The fast entries of the per-call operations: exact host numbers take the fast path,
every other argument form reaches the registration behind it. Both must give the same
results bit for bit, the same errors with the same messages, and keep the lock rules."""

import math

import numpy as np
import pytest

from support.threads import run_threads


class Real:
    """A number converted through __float__: never taken by the fast path, converted by
    the registration."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class Whole(int):
    """An int subclass: never taken by the fast path, converted by the registration."""


def slow(args):
    return tuple(Real(a) if type(a) is float else Whole(a) if type(a) is int else a for a in args)


@pytest.fixture(scope="module")
def kernel(native, de440_path):
    handle = native.open_spk_kernel(de440_path)
    summaries = native.read_daf_catalog(de440_path)["summaries"]
    keys = [(d[6], d[7], d[5]) for d in (s["descriptor"] for s in summaries)]
    yield handle, keys
    handle.close()


def epochs(count, seed):
    rng = np.random.default_rng(seed)
    # DE440 covers 1550-2650; stay well inside.
    return [float(x) for x in rng.uniform(2305447.5, 2688976.5, count)]


def test_handle_states_are_bit_identical_to_the_registration(kernel):
    handle, keys = kernel
    jds = epochs(150, 1)
    calls = 0
    for key in keys:
        for jd in jds:
            for method in (handle.segment_position, handle.segment_position_and_velocity):
                fast = method(*key, jd)
                assert fast == method(*slow(key), Real(jd))
                # Two-part epochs and keywords.
                assert method(*key, jd - 0.25, 0.25) == method(*slow(key), Real(jd - 0.25), Real(0.25))
                assert method(*key, jd=jd, jd2=0.0) == fast
                calls += 3
    assert calls > 3000


def test_evaluator_calls_are_bit_identical_to_the_registration(native, kernel):
    handle, keys = kernel
    segments = [handle.load_segment_evaluator(*k) for k in keys[:6]]
    graph = native.RelativeEvaluator(native.SumEvaluator(segments[2], segments[0]), segments[1])
    for jd in epochs(200, 2):
        for ev in segments:
            state = ev.evaluate(jd)
            assert type(state) is list and len(state) == 6
            assert ev.evaluate(Real(jd)) == state  # cached epoch through the registration
            assert ev.evaluate_batch([jd]) == [state]
            assert ev.position(jd) == ev.position(Real(jd)) == state[:3]
            assert ev.position_and_velocity(jd) == ev.position_and_velocity(Real(jd))
            assert ev.position_and_velocity(jd, jd2=0.0) == (state[:3], state[3:])
        fresh = graph.evaluate(jd)
        a, b, c = (segments[i].evaluate(jd) for i in (2, 0, 1))
        assert fresh == [(x + y) - z for x, y, z in zip(a, b, c)]
        assert graph.evaluate(jd=jd) == fresh


def test_small_functions_are_bit_identical_to_the_registration(native, nutation_tables):
    calls = [
        (native.julian_day, lambda jd: (2024, 12, 31, 14.5 + jd % 1.0)),
        (native.julian_day, lambda jd: (int(jd) % 4000 - 2000, 2, 29)),
        (native.calendar_from_jd, lambda jd: (jd,)),
        (native.earth_rotation_angle, lambda jd: (jd,)),
        (native.greenwich_mean_sidereal_time, lambda jd: (jd,)),
        (native.apparent_sidereal_time, lambda jd: (jd, 0.004, 23.44)),
        (native.mean_obliquity_p03, lambda jd: (jd,)),
        (native.nutation_2000a, lambda jd: (jd,)),
        (native.apply_frame_bias, lambda jd: ((jd, 2.0, -3.0),)),
        (native.apply_aberration_velocity, lambda jd: ([jd, 1e8, 3.0], (1e6, jd / 1e3, 2.0))),
    ]
    for fn, make in calls:
        for jd in epochs(100, 3):
            args = make(jd)
            fast = fn(*args)
            converted = tuple(
                tuple(Real(v) for v in a) if isinstance(a, (list, tuple)) else a for a in slow(args)
            )
            assert fast == fn(*converted), fn.__name__
            assert type(fast) is type(fn(*converted))
    assert native.julian_day(2000, 1, 1) == native.julian_day(year=2000, month=1, day=1) == 2451544.5
    assert native.julian_day(2000, 1, 1, hour=12) == 2451545.0
    assert native.calendar_from_jd(jd=2451545) == (2000, 1, 1, 12.0)
    assert native.mean_obliquity_p03(jd_tt=2451545.0) == native.mean_obliquity_p03(2451545)


@pytest.mark.parametrize(
    "call",
    [
        lambda n, h, k: h.segment_position(*k),  # missing epoch
        lambda n, h, k: h.segment_position(*k, 2451545.0, 0.0, 1.0),  # one too many
        lambda n, h, k: h.segment_position(*k, 2451545.0, when=0.0),  # unknown keyword
        lambda n, h, k: h.segment_position_and_velocity(*k, "2451545"),  # text epoch
        lambda n, h, k: h.segment_position_and_velocity(k[0], k[1], 2.5, 2451545.0),
        lambda n, h, k: h.segment_position(2**40, k[1], k[2], 2451545.0),  # beyond int32
        lambda n, h, k: h.segment_position(2**31, k[1], k[2], 2451545.0),
        lambda n, h, k: h.segment_position(k[0], -(2**31) - 1, k[2], 2451545.0),
        lambda n, h, k: h.segment_position(k[0], k[1], k[2], 10**400),  # no float value
        lambda n, h, k: n.julian_day(2000.0, 1, 1),
        lambda n, h, k: n.julian_day(2000, 1, 1, hour=0.0, day=1),
        lambda n, h, k: n.earth_rotation_angle(),
        lambda n, h, k: n.earth_rotation_angle(None),
        lambda n, h, k: n.nutation_2000a(2451545.0, 0.0),
    ],
)
def test_unconvertible_arguments_raise_the_registration_type_error(native, kernel, call):
    handle, keys = kernel
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call(native, handle, keys[0])


class Stored(float):
    """A float subclass whose __float__ disagrees with its stored value."""

    def __float__(self):
        return 0.0


def test_float_subclasses_take_the_stored_value_on_both_paths(native, kernel):
    handle, keys = kernel
    key = keys[2]
    for jd in epochs(20, 7):
        expected = handle.segment_position_and_velocity(*key, jd)
        # numpy.float64 is a float subclass: the fast path reads it as a float.
        assert handle.segment_position_and_velocity(*key, np.float64(jd)) == expected
        assert handle.segment_position_and_velocity(*key, Stored(jd)) == expected
        # The registration reads a float subclass the same way.
        assert handle.segment_position_and_velocity(*slow(key), Stored(jd)) == expected
    assert native.julian_day(2024, 12, 31, np.float64(14.5)) == native.julian_day(2024, 12, 31, 14.5)


def test_accepted_conversions_reach_the_registration(native, kernel):
    handle, keys = kernel
    key = keys[2]
    expected = handle.segment_position(*key, 2451545.0)
    assert handle.segment_position(*(np.int64(v) for v in key), np.float64(2451545.0)) == expected
    assert handle.segment_position(*key, 2451545) == expected
    assert native.greenwich_mean_sidereal_time(np.float32(0.5)) == (
        native.greenwich_mean_sidereal_time(float(np.float32(0.5)))
    )
    assert native.apply_frame_bias(np.array([1.0, 0.0, 0.0])) == native.apply_frame_bias((1, 0, 0))


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda n, h, k, e: h.segment_position(*k, 1e9), ValueError,
         "SPK evaluator epoch is outside descriptor coverage"),
        (lambda n, h, k, e: h.segment_position_and_velocity(*k, math.nan), ValueError,
         "SPK evaluator epoch is outside descriptor coverage"),
        (lambda n, h, k, e: h.segment_position(1, 2, 2, 2451545.0), ValueError,
         "SPK segment payload has no matching descriptor coverage"),
        (lambda n, h, k, e: h.segment_position(2**31 - 1, -(2**31), 2, 2451545.0), ValueError,
         "SPK segment payload has no matching descriptor coverage"),
        (lambda n, h, k, e: e.evaluate(math.nan), ValueError,
         "native evaluator epoch must be finite"),
        (lambda n, h, k, e: e.evaluate(math.inf), ValueError,
         "native evaluator epoch must be finite"),
        (lambda n, h, k, e: e.position(-1e9), ValueError,
         "SPK evaluator epoch is outside descriptor coverage"),
        (lambda n, h, k, e: n.apply_frame_bias((1.0, 2.0)), RuntimeError,
         "vec3 must have exactly 3 components"),
        (lambda n, h, k, e: n.apply_aberration_velocity([1.0, 2.0, 3.0], [1.0]), RuntimeError,
         "vec3 must have exactly 3 components"),
        (lambda n, h, k, e: n.calendar_from_jd(math.inf), ValueError,
         "calendar_from_jd: jd must be finite"),
    ],
)
def test_native_errors_keep_their_type_and_message(native, kernel, call, error, message):
    handle, keys = kernel
    evaluator = handle.load_segment_evaluator(*keys[2])
    with pytest.raises(error, match=f"^{message}$"):
        call(native, handle, keys[2], evaluator)


def test_closed_handle(native, de440_path):
    handle = native.open_spk_kernel(de440_path)
    summaries = native.read_daf_catalog(de440_path)["summaries"]
    key = next((d[6], d[7], d[5]) for d in (s["descriptor"] for s in summaries))
    handle.segment_position(*key, 2451545.0)
    handle.close()
    for method in (handle.segment_position, handle.segment_position_and_velocity):
        with pytest.raises(RuntimeError, match="^native SPK kernel handle is closed$"):
            method(*key, 2451545.0)


def test_fast_entries_keep_their_names_and_docstrings(native):
    for name in ("julian_day", "calendar_from_jd", "earth_rotation_angle",
                 "greenwich_mean_sidereal_time", "apparent_sidereal_time", "nutation_2000a",
                 "apply_frame_bias", "apply_aberration_velocity"):
        assert getattr(native, name).__name__ == name
        assert getattr(native, name).__doc__ is None
    assert native.mean_obliquity_p03.__doc__ == "IAU 2006 Mean Obliquity (P03 model)."
    assert native.IEvaluator.evaluate.__doc__ is None
    assert native.NativeSpkKernelHandle.segment_position.__doc__ is None


def test_concurrent_states_on_one_handle_match_sequential_calls(kernel):
    handle, keys = kernel
    jds = epochs(300, 4)
    expected = [handle.segment_position_and_velocity(*keys[i % 8], jd) for i, jd in enumerate(jds)]

    def work(slot):
        return [handle.segment_position_and_velocity(*keys[i % 8], jd) for i, jd in enumerate(jds)]

    results, _ = run_threads(4, work)
    assert all(r == expected for r in results)


def recycled_calls(native, kernel, nutation_tables):
    """(name, fast call, registration call) of every entry that reuses its last result."""
    handle, keys = kernel
    key = keys[3]
    seg = handle.load_segment_evaluator(*key)
    native.set_nutation_2000a_tables(*nutation_tables)
    return [
        ("segment_position", lambda jd: handle.segment_position(*key, jd),
         lambda jd: handle.segment_position(*slow(key), Real(jd))),
        ("segment_position_and_velocity", lambda jd: handle.segment_position_and_velocity(*key, jd),
         lambda jd: handle.segment_position_and_velocity(*slow(key), Real(jd))),
        ("evaluate", seg.evaluate, lambda jd: seg.evaluate(Real(jd))),
        ("position", seg.position, lambda jd: seg.position(Real(jd))),
        ("position_and_velocity", seg.position_and_velocity,
         lambda jd: seg.position_and_velocity(Real(jd))),
        ("nutation_2000a", native.nutation_2000a, lambda jd: native.nutation_2000a(Real(jd))),
        ("apply_frame_bias", lambda jd: native.apply_frame_bias((jd, 1.0, -2.0)),
         lambda jd: native.apply_frame_bias((Real(jd), 1.0, -2.0))),
        ("apply_aberration_velocity",
         lambda jd: native.apply_aberration_velocity((jd, 1.0, -2.0), (0.5, 0.25, 1e-3)),
         lambda jd: native.apply_aberration_velocity((Real(jd), 1.0, -2.0), (0.5, 0.25, 1e-3))),
    ]


def floats_of(result):
    """The container holding a result's floats (the position list of a state pair)."""
    return result[0] if type(result[0]) is list else result


def test_reused_results_never_change_what_a_caller_holds(native, kernel, nutation_tables):
    jd1, jd2, jd3 = epochs(3, 5)
    for name, fast, reference in recycled_calls(native, kernel, nutation_tables):
        want1, want2, want3 = reference(jd1), reference(jd2), reference(jd3)
        # A whole result, its list of floats, one of its floats: each kept while later
        # calls run, and each keeps its values.
        whole = fast(jd1)
        part = floats_of(fast(jd2))
        number = floats_of(fast(jd3))[1]
        for _ in range(3):
            assert fast(jd2) == want2, name
        assert whole == want1, name
        assert part == floats_of(want2), name
        assert number == floats_of(want3)[1], name
        # A list changed by its caller and then dropped: the next result is whole again.
        changes = (lambda lst: lst.append(1.0), lambda lst: lst.__setitem__(1, 5),
                   lambda lst: lst.clear(), lambda lst: lst.__setitem__(0, lst[2]))
        for change in changes if type(floats_of(want1)) is list else ():
            dropped = fast(jd1)
            change(floats_of(dropped))
            del dropped
            again = fast(jd3)
            assert again == want3, name
            lists = again if type(again) is tuple else (again,)
            assert all(type(v) is float for lst in lists for v in lst), name
            del again
        # A loop that drops each result gets the kept one back, with new values.
        kept = id(fast(jd1))
        result = fast(jd2)
        assert id(result) == kept and result == want2, name
        assert type(result) is type(want2), name


def test_threads_sharing_a_reused_result_see_their_own_values(kernel):
    handle, keys = kernel
    jds = epochs(400, 6)
    expected = {jd: handle.segment_position_and_velocity(*keys[0], jd) for jd in jds}

    def work(slot):
        wrong = 0
        for jd in jds[slot::4]:
            for _ in range(20):
                if handle.segment_position_and_velocity(*keys[0], jd) != expected[jd]:
                    wrong += 1
        return wrong

    results, _ = run_threads(4, work)
    assert results == [0, 0, 0, 0]
