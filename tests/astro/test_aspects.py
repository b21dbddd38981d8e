"""Aspects: kinds, orbs and applying/separating on a table of cases, and the applying
flag against the orb one moment later."""

import math
from dataclasses import dataclass

import numpy as np
import pytest

from orrim.aspects import ASPECT_ANGLES, DEFAULT_ORBS, Aspect, find_aspects


@dataclass(frozen=True)
class P:
    lon: float
    speed: float


@pytest.mark.parametrize(
    "a, b, kind, angle, orb, applying",
    [
        # Fast body behind a slow one: the gap closes -> applying conjunction.
        (P(10.0, 13.0), P(15.0, 1.0), "conjunction", 5.0, 5.0, True),
        (P(15.0, 13.0), P(10.0, 1.0), "conjunction", 5.0, 5.0, False),
        # Across 0 Aries.
        (P(358.0, 1.0), P(3.0, -0.5), "conjunction", 5.0, 5.0, True),
        (P(0.0, 1.0), P(183.0, 0.1), "opposition", 177.0, 3.0, True),
        (P(0.0, 1.0), P(177.0, 0.1), "opposition", 177.0, 3.0, False),
        (P(100.0, 0.0), P(221.5, 0.5), "trine", 121.5, 1.5, False),
        (P(100.0, 0.0), P(218.5, 0.5), "trine", 118.5, 1.5, True),
        (P(0.0, 0.0), P(263.0, -1.0), "square", 97.0, 7.0, False),
        (P(0.0, 0.0), P(263.0, 1.0), "square", 97.0, 7.0, True),
        (P(50.0, 1.0), P(110.0, 1.0), "sextile", 60.0, 0.0, False),
        (P(0.0, 0.0), P(31.0, 0.2), "semisextile", 31.0, 1.0, False),
        (P(0.0, 0.0), P(316.0, 0.2), "semisquare", 44.0, 1.0, False),
        (P(0.0, 0.0), P(136.9, -0.2), "sesquiquadrate", 136.9, 1.9, True),
        (P(0.0, 0.0), P(208.5, 0.3), "quincunx", 151.5, 1.5, True),
        (P(0.0, 0.0), P(73.0, 0.3), "quintile", 73.0, 1.0, False),
        (P(200.0, 0.0), P(56.5, 0.3), "biquintile", 143.5, 0.5, False),
    ],
)
def test_table(a, b, kind, angle, orb, applying):
    found = find_aspects({"A": a, "B": b})
    assert len(found) == 1
    x = found[0]
    assert (x.p1, x.p2, x.kind) == ("A", "B", kind)
    assert x.angle == pytest.approx(angle, abs=1e-9)
    assert x.exact_angle == ASPECT_ANGLES[kind]
    assert x.orb == pytest.approx(orb, abs=1e-9)
    assert x.applying is applying
    assert x.separating is (not applying)


def test_outside_every_orb():
    assert find_aspects({"A": P(0.0, 0.0), "B": P(100.0, 0.0)}) == []
    # 9 degrees: beyond the conjunction's 8.
    assert find_aspects({"A": P(0.0, 0.0), "B": P(9.0, 0.0)}) == []


def test_orb_overrides_and_nearest_kind():
    a, b = {"A": P(0.0, 0.0)}, {"B": P(9.0, 1.0)}
    got = find_aspects(a, b, orbs={"conjunction": 10.0})
    assert [(x.kind, x.orb) for x in got] == [("conjunction", 9.0)]
    # Overlapping orbs: the nearer exact angle wins (65 is 5 from sextile, 7 from quintile).
    got = find_aspects({"A": P(0.0, 0.0), "B": P(65.0, 0.0)}, orbs={"quintile": 8.0})
    assert got[0].kind == "sextile"
    assert find_aspects({"A": P(0.0, 0.0), "B": P(5.0, 0.0)}, orbs={"conjunction": 0.0}) == []


def test_synastry_pairs_every_point_of_both_charts():
    a = {"Sun": P(0.0, 1.0), "Moon": P(90.0, 13.0)}
    b = {"Sun": P(1.0, 1.0), "Moon": P(181.0, 12.0)}
    got = find_aspects(a, b)
    assert [(x.p1, x.p2, x.kind) for x in got] == [
        ("Sun", "Sun", "conjunction"), ("Sun", "Moon", "opposition"),
        ("Moon", "Sun", "square"), ("Moon", "Moon", "square")]


def test_applying_is_the_orb_shrinking_a_moment_later():
    rng = np.random.default_rng(3)
    pts = {f"p{i}": P(float(rng.uniform(0, 360)), float(rng.uniform(-2, 14))) for i in range(40)}
    found = find_aspects(pts)
    assert len(found) > 100
    dt = 1e-6
    for x in found:
        a, b = pts[x.p1], pts[x.p2]
        d = ((b.lon + b.speed * dt) - (a.lon + a.speed * dt)) % 360.0
        later = abs(min(d, 360.0 - d) - x.exact_angle)
        if abs(later - x.orb) > 1e-12:
            assert x.applying is (later < x.orb), x


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda: find_aspects({"A": P(0, 0)}, orbs={"novile": 1.0}), ValueError,
         "unknown aspect 'novile'; accepted: conjunction, opposition, trine, square, sextile, "
         "semisextile, semisquare, sesquiquadrate, quincunx, quintile, biquintile"),
        (lambda: find_aspects({"A": P(0, 0)}, orbs={"trine": -1.0}), ValueError,
         "orb of trine must be within [0, 180] degrees (got -1.0)"),
        (lambda: find_aspects({"A": P(0, 0)}, orbs={"trine": math.nan}), ValueError,
         "orb of trine must be within [0, 180] degrees (got nan)"),
        (lambda: find_aspects({"A": object()}), TypeError, "point 'A' needs lon and speed attributes"),
        (lambda: find_aspects({"A": P(math.inf, 0)}), ValueError, "point 'A' must have a finite lon and speed"),
    ],
)
def test_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message


def test_defaults_are_stated():
    assert DEFAULT_ORBS == {"conjunction": 8.0, "opposition": 8.0, "trine": 8.0, "square": 7.0,
                            "sextile": 6.0, "semisextile": 2.0, "semisquare": 2.0,
                            "sesquiquadrate": 2.0, "quincunx": 2.0, "quintile": 2.0,
                            "biquintile": 2.0}
    x = Aspect("a", "b", "trine", 119.0, 120.0, 1.0, True)
    with pytest.raises(AttributeError):
        x.orb = 2.0  # type: ignore[misc]


def test_native_aspect_search_refuses_mismatched_inputs():
    import _orrim_native as native
    import pytest as _pytest

    cases = [
        (([0.0], [], [0.0], [0.0], False, [0.0], [8.0]), "aspects: each longitude needs its speed"),
        (([0.0], [0.0], [0.0], [0.0], False, [0.0], []), "aspects: each aspect angle needs its orb"),
        (([0.0], [0.0], [0.0, 1.0], [0.0, 1.0], True, [0.0], [8.0]),
         "aspects: the points of one chart come twice"),
    ]
    for args, message in cases:
        with _pytest.raises(ValueError) as err:
            native._find_aspects(*args)
        assert str(err.value) == message


def _direct_aspects(points_a, points_b, orbs):
    """Aspects by a plain double loop over the pairs, for comparison with find_aspects."""
    same = points_b is None
    a_items = list(points_a.items())
    b_items = a_items if same else list(points_b.items())
    out = []
    for i, (na, pa) in enumerate(a_items):
        for j, (nb, pb) in enumerate(b_items):
            if same and j <= i:
                continue
            d = math.fmod(float(pb.lon) - float(pa.lon), 360.0)
            d = d + 360.0 if d < 0.0 else d
            d = d - 360.0 if d > 180.0 else d
            angle = abs(d)
            best = None
            for kind, orb in orbs.items():
                dev = abs(angle - ASPECT_ANGLES[kind])
                if dev <= orb and (best is None or dev < best[1]):
                    best = (kind, dev)
            if best is None:
                continue
            kind, dev = best
            rate = math.copysign(1.0, d) * (float(pb.speed) - float(pa.speed))
            offset = angle - ASPECT_ANGLES[kind]
            applying = offset != 0.0 and math.copysign(1.0, offset) * rate < 0.0
            out.append(Aspect(na, nb, kind, angle, ASPECT_ANGLES[kind], dev, applying))
    return out


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_equal_a_direct_computation_of_the_pairs(seed):
    """One chart and two charts (synastry), default and overridden orbs: the records equal
    those of a plain loop over the pairs, field for field, and print, hash and pickle as
    records made by the dataclass's own constructor."""
    import pickle

    rng = np.random.default_rng(seed)
    a = {f"a{i}": P(float(rng.uniform(0, 360)), float(rng.uniform(-1, 14))) for i in range(14)}
    b = {f"b{i}": P(float(rng.uniform(0, 360)), float(rng.uniform(-1, 14))) for i in range(9)}
    # Exact aspects, and one across 0 Aries.
    a["exact"] = P(a["a0"].lon, 0.5)
    a["across"] = P((a["a1"].lon + 359.0) % 360.0, 1.0)
    overrides = {"quintile": 3.5, "conjunction": 0.0, "square": 10.0}
    for orbs in (None, overrides):
        table = dict(DEFAULT_ORBS, **(orbs or {}))
        for other in (None, b):
            got = find_aspects(a, other, orbs)
            want = _direct_aspects(a, other, table)
            assert got == want
            assert [repr(x) for x in got] == [repr(x) for x in want]
            assert [hash(x) for x in got] == [hash(x) for x in want]
            assert pickle.loads(pickle.dumps(got)) == want
            assert all(type(x) is Aspect for x in got)
    assert len(find_aspects(a)) > 20


def test_points_of_other_number_types_are_converted():
    """lon and speed given as ints, numpy scalars or numeric text are read as float() reads
    them, with the same aspects as float values."""
    floats = {"A": P(10.0, 1.0), "B": P(100.5, -0.25), "C": P(250.0, 0.0)}
    others = {"A": P(10, np.float32(1.0)), "B": P(np.float64(100.5), "-0.25"),  # type: ignore[arg-type]
              "C": P(np.int64(250), 0)}
    assert find_aspects(others) == find_aspects(floats)
    assert find_aspects(floats, others) == find_aspects(floats, floats)


def test_native_aspects_refuse_other_builders_and_lists():
    import _orrim_native as native

    from orrim.aspects import _aspect_record

    names, lons, speeds = ["A", "B"], [0.0, 120.0], [1.0, 0.0]
    args = [names, lons, speeds, names, lons, speeds, True, ["trine"], [120.0], [8.0]]
    assert native._aspects(*args, _aspect_record()) == [
        Aspect("A", "B", "trine", 120.0, 120.0, 0.0, False)]
    with pytest.raises(TypeError) as err:
        native._aspects(*args, len)
    assert str(err.value) == ("record must be a record builder (from _slot_builder), not "
                              "builtin_function_or_method")
    with pytest.raises(TypeError) as err:
        native._aspects(names, tuple(lons), *args[2:], _aspect_record())
    assert str(err.value) == "lon_a must be a list, not tuple"
    with pytest.raises(ValueError) as err:
        native._aspects(names, lons[:1], *args[2:], _aspect_record())
    assert str(err.value) == "aspects: lon_a must have the length of names_a (1 != 2)"
    with pytest.raises(ValueError) as err:
        native._aspects(*args[:9], [8.0, 1.0], _aspect_record())
    assert str(err.value) == "aspects: orbs must have the length of kinds (2 != 1)"
    with pytest.raises(ValueError) as err:
        native._aspects(*args[:9], [math.nan], _aspect_record())
    assert str(err.value) == "aspects: orbs must be finite numbers"
    # Lists changed by host code while they are read (here an angle's __float__) are
    # read as they were given.
    angles: list[object] = []

    class Emptying:
        def __float__(self) -> float:
            angles.clear()
            return 120.0

    angles.append(Emptying())
    found = native._aspects(*args[:8], angles, [8.0], _aspect_record())
    assert [(x.p1, x.p2, x.kind, x.angle) for x in found] == [("A", "B", "trine", 120.0)]
    # A longitude that is not a finite float: None, for the caller to convert and check.
    assert native._aspects(names, [0, 120.0], *args[2:], _aspect_record()) is None
    assert native._aspects(names, [math.inf, 120.0], *args[2:], _aspect_record()) is None
