"""Result records made natively (chart points, charts, aspects, star conjunctions): equal,
printed, hashed, pickled and frozen as records made by the dataclasses' own constructors,
and every error of the record builder with its exact message."""

from __future__ import annotations

import copy
import dataclasses
import pickle
import types

import pytest

import orrim
from orrim.aspects import Aspect
from orrim.chart import Chart, Point, make_point, slot_builder
from orrim.stars import StarConjunction

CASES = [
    (Point, ("Sun", 12.5, -0.25, 0.98, 1.01, 3.5, 9, 9.25)),
    (Aspect, ("Sun", "Moon", "trine", 118.5, 120.0, 1.5, True)),
    (StarConjunction, ("Mars", "Regulus", 150.1, 149.9, 0.2, 0.4)),
]


@pytest.mark.parametrize("cls, values", CASES)
def test_records_equal_constructed_ones(cls, values):
    built = slot_builder(cls)(*values)
    made = cls(*values)
    assert type(built) is cls
    assert built == made and hash(built) == hash(made)
    assert repr(built) == repr(made)
    assert dataclasses.astuple(built) == values
    assert pickle.loads(pickle.dumps(built)) == made
    assert copy.deepcopy(built) == made
    assert dataclasses.replace(built) == made
    with pytest.raises(dataclasses.FrozenInstanceError):
        setattr(built, dataclasses.fields(cls)[0].name, "x")
    # The values are the objects given, not copies.
    assert all(getattr(built, f.name) is v for f, v in zip(dataclasses.fields(cls), values))


def test_make_point_and_chart_records():
    assert make_point("Moon", 1.0, 2.0, 0.0025, 13.2) == Point("Moon", 1.0, 2.0, 0.0025, 13.2)
    chart = orrim.Sky().chart(orrim.Time.tt(2451545.0), 45.0, 9.0)
    assert type(chart) is Chart and chart.extras == {}
    again = Chart.from_dict(chart.to_dict())
    assert again == chart
    assert pickle.loads(pickle.dumps(chart)) == chart
    # Each chart has its own extras.
    other = orrim.Sky().chart(orrim.Time.tt(2451546.0), 45.0, 9.0)
    chart.extras["x"] = 1
    assert other.extras == {}


class OwnNew:
    __slots__ = ("a",)

    def __new__(cls) -> OwnNew:
        return super().__new__(cls)


@dataclasses.dataclass(frozen=True)
class NoSlots:
    a: float


class ForeignMember:
    # A read-only member descriptor of another class (functions' __closure__).
    a = types.FunctionType.__dict__["__closure__"]


class BorrowedSlot:
    lon = Point.__dict__["lon"]


def test_builder_errors():
    from orrim._native import native

    with pytest.raises(TypeError) as err:
        native._slot_builder(3, ["a"])
    assert str(err.value) == "record class must be a class, not int"
    with pytest.raises(TypeError) as err:
        native._slot_builder(OwnNew, ["a"])
    assert str(err.value) == "OwnNew has its own __new__; records are made by object.__new__"
    with pytest.raises(ValueError) as err:
        native._slot_builder(NoSlots, ["a"])
    assert str(err.value) == "NoSlots.a is not a slot of the class"
    with pytest.raises(ValueError) as err:
        native._slot_builder(ForeignMember, ["a"])
    assert str(err.value) == "ForeignMember.a is not a writable object slot"
    # A writable slot of another class lies outside the instance's layout.
    with pytest.raises(ValueError) as err:
        native._slot_builder(BorrowedSlot, ["lon"])
    assert str(err.value) == "BorrowedSlot.lon is not a writable object slot"
    with pytest.raises(ValueError) as err:
        native._slot_builder(Point, ["name", "longitude"])
    assert str(err.value) == "Point.longitude is not a slot of the class"
    # A builder of some fields sets those and leaves the others unset.
    partial = native._slot_builder(Point, ["lon", "name"])(1.0, "A")
    assert (partial.name, partial.lon) == ("A", 1.0)
    with pytest.raises(AttributeError):
        _ = partial.lat
    with pytest.raises(TypeError) as err:
        make_point("Sun", 1.0)  # type: ignore[call-arg]
    assert str(err.value) == "Point record takes 5 values (2 given)"
    with pytest.raises(TypeError) as err:
        make_point("Sun", 1.0, 2.0, 3.0, speed=4.0)  # type: ignore[call-arg]
    assert str(err.value) == "Point record takes no keyword arguments"
