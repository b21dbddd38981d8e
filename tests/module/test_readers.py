"""The labelled sequence readers shared by the bindings, reached through operations that
read a value list (horner), a table (spk_chebyshev_record) and a cube
(spk_chebyshev_series_record)."""

import pytest

CUBE = "Series evaluator coefficients"


@pytest.mark.parametrize(
    "cube, ending",
    [
        ([], " cannot be empty"),
        ([[]], " inner dimensions cannot be empty"),
        ([[[]]], " innermost dimension cannot be empty"),
        ([[[1.0], [2.0]], [[1.0]]], " mid dimensions must have consistent length"),
        ([[[1.0, 2.0], [1.0]]], " inner dimensions must have consistent length"),
    ],
)
def test_cube_reader_messages(native, cube, ending):
    with pytest.raises(RuntimeError) as err:
        native.spk_chebyshev_series_record(cube, 0, 0.0)
    assert str(err.value) == CUBE + ending


def test_readers_accept_any_real_number_and_any_sequence(native):
    class Real:
        def __float__(self):
            return 2.0

    # c0 + c1 x + c2 x^2 at x = 3 with tuple, int, float and __float__ elements.
    assert native.horner((1, 2.0, Real()), 3.0) == native.horner([1.0, 2.0, 2.0], 3.0)
    assert native.spk_chebyshev_series_record(((( 1, 0.5),),), 0, 0.25) == native.spk_chebyshev_series_record(
        [[[1.0, 0.5]]], 0, 0.25)


@pytest.mark.parametrize(
    "argument, error",
    [
        (5, TypeError),  # no length: the host's own error
        ([1.0, "x"], TypeError),  # an element that is no real number
    ],
)
def test_host_errors_propagate_unchanged(native, argument, error):
    with pytest.raises(error):
        native.horner(argument, 1.0)
