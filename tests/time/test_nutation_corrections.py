"""Frame bias and relativistic annual aberration against pyerfa."""

import erfa
import numpy as np
import pytest

LIGHT_KM_PER_DAY = 25902068371.2
J2000 = 2451545.0

VECTORS = [
    (1.0, 0.0, 0.0),
    (0.0, 1.0, 0.0),
    (0.0, 0.0, 1.0),
    (-0.3, 0.8, 0.52),
    (1.4e8, -2.3e7, 6.1e7),
    (-4.0e5, 1.0e5, -3.0e4),
]
# Observer velocities in km/day: zero, Earth-like, and fast enough that second-order
# differences in the formula would show.
VELOCITIES = [
    (0.0, 0.0, 0.0),
    (-2.5e6, 1.3e6, 5.6e5),
    (1.7e6, 1.9e6, -8.0e5),
    (0.02 * LIGHT_KM_PER_DAY, -0.01 * LIGHT_KM_PER_DAY, 0.005 * LIGHT_KM_PER_DAY),
    (0.3 * LIGHT_KM_PER_DAY, 0.2 * LIGHT_KM_PER_DAY, -0.4 * LIGHT_KM_PER_DAY),
]


def test_frame_bias_of_x_axis(native):
    assert native.apply_frame_bias([1, 0, 0]) == (1.0, 7.078279744199226e-8, -8.056148938997159e-8)


@pytest.mark.parametrize("xyz", VECTORS)
def test_frame_bias_matches_pyerfa_bias_matrix(native, xyz):
    rb = erfa.bp00(J2000, 0.0)[0]
    got = np.array(native.apply_frame_bias(xyz))
    # First order in offsets of ~1e-7 rad, with xi0 rounded to 0.016617": within 2e-7".
    assert np.linalg.norm(got - rb @ np.array(xyz)) < 1e-12 * np.linalg.norm(xyz)


@pytest.mark.parametrize("velocity", VELOCITIES)
@pytest.mark.parametrize("xyz", VECTORS)
def test_aberration_matches_pyerfa_without_gravity(native, xyz, velocity):
    p = np.array(xyz, dtype=float)
    beta = np.array(velocity) / LIGHT_KM_PER_DAY
    d = np.linalg.norm(p)
    expected = erfa.ab(p / d, beta, 1e300, np.sqrt(1.0 - beta @ beta)) * d
    got = np.array(native.apply_aberration_velocity(xyz, velocity))
    assert np.linalg.norm(got - expected) < 4e-16 * d
    assert np.linalg.norm(got) == pytest.approx(d, rel=4e-16)


def test_zero_velocity_returns_the_input(native):
    assert native.apply_aberration_velocity((1.5e8, -2.0e7, 3.0e6), (0, 0, 0)) == (
        1.5e8,
        -2.0e7,
        3.0e6,
    )


@pytest.mark.parametrize("xyz", [(0.0, 0.0, 0.0), (5e-11, -3e-11, 0.0)])
def test_positions_shorter_than_the_threshold_are_unchanged(native, xyz):
    assert native.apply_aberration_velocity(xyz, (2.5e6, 1.0e6, 0.0)) == xyz


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda n: n.apply_frame_bias([1.0, 2.0]), "vec3 must have exactly 3 components"),
        (
            lambda n: n.apply_aberration_velocity([1.0, 2.0, 3.0, 4.0], [0, 0, 0]),
            "vec3 must have exactly 3 components",
        ),
        (
            lambda n: n.apply_aberration_velocity([1.0, 2.0, 3.0], [0, 0]),
            "vec3 must have exactly 3 components",
        ),
    ],
)
def test_vectors_must_have_three_components(native, call, message):
    with pytest.raises(RuntimeError) as info:
        call(native)
    assert str(info.value) == message
