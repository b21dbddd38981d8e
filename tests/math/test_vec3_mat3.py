"""Vec3 and Mat3 against NumPy, and the module-level rotation-matrix helpers."""

import math

import numpy as np
import pytest

RNG = np.random.default_rng(20260101)
MATRICES = [RNG.normal(size=(3, 3)) for _ in range(5)]


def as_np(mat):
    return np.array(mat.data)


def vec(v):
    return np.array([v.x, v.y, v.z])


def test_vec3_fields_norm_and_unit(native):
    v = native.Vec3(3.0, -4.0, 12)
    assert (v.x, v.y, v.z) == (3.0, -4.0, 12.0)
    v.y = 4
    assert v.norm() == 13.0
    np.testing.assert_allclose(vec(v.unit()), np.array([3.0, 4.0, 12.0]) / 13.0, rtol=0, atol=1e-16)
    with pytest.raises(RuntimeError, match="^Vec3::unit: cannot normalise a zero vector$"):
        native.Vec3(0, 0, 0).unit()
    # A NaN length is not rejected: it propagates.
    assert math.isnan(native.Vec3(math.nan, 0, 0).unit().x)


@pytest.mark.parametrize("args", [(), (1.0, 2.0), (1.0, 2.0, "x")])
def test_vec3_constructor_needs_three_reals(native, args):
    with pytest.raises(TypeError):
        native.Vec3(*args)


def test_mat3_constructors_and_data(native):
    assert native.Mat3().data == [[0.0] * 3] * 3
    rows = [[1, 2, 3], [4, 5, 6], [7, 8, 9.5]]
    m = native.Mat3(rows)
    assert m.data == [[float(v) for v in r] for r in rows]
    m.data = ((9, 8, 7), (6, 5, 4), (3, 2, 1))
    assert m.data[0] == [9.0, 8.0, 7.0]
    for bad in ([[1, 2, 3], [4, 5, 6]], [[1, 2], [3, 4], [5, 6]]):
        with pytest.raises(TypeError):
            native.Mat3(bad)
        with pytest.raises(TypeError):
            m.data = bad


@pytest.mark.parametrize("a", MATRICES[:3])
@pytest.mark.parametrize("b", MATRICES[3:])
def test_products_match_numpy(native, a, b):
    ma, mb = native.Mat3(a.tolist()), native.Mat3(b.tolist())
    np.testing.assert_allclose(as_np(native.Mat3.mul_mat(ma, mb)), a @ b, rtol=1e-15, atol=1e-14)
    assert native.Mat3.compose(ma, mb).data == native.Mat3.mul_mat(ma, mb).data
    v = native.Vec3(*b[0])
    np.testing.assert_allclose(vec(native.Mat3.mul_vec(ma, v)), a @ b[0], rtol=1e-15, atol=1e-14)
    np.testing.assert_array_equal(as_np(ma.transpose()), a.T)


@pytest.mark.parametrize("a", MATRICES)
def test_determinant_and_inverse_match_numpy(native, a):
    m = native.Mat3(a.tolist())
    assert m.determinant() == pytest.approx(np.linalg.det(a), rel=1e-13)
    np.testing.assert_allclose(as_np(m.inverse()), np.linalg.inv(a), rtol=1e-12, atol=1e-13)
    np.testing.assert_allclose(as_np(native.Mat3.mul_mat(m, m.inverse())), np.eye(3), atol=1e-13)


@pytest.mark.parametrize(
    "rows",
    [
        [[1, 2, 3], [2, 4, 6], [0, 0, 1]],
        [[0, 0, 0], [0, 0, 0], [0, 0, 0]],
        [[1e-7, 0, 0], [0, 1e-7, 0], [0, 0, 1e-5]],  # determinant 1e-19
    ],
)
def test_singular_inverse(native, rows):
    with pytest.raises(RuntimeError, match="^Mat3::inverse: matrix is singular$"):
        native.Mat3(rows).inverse()


def test_rotations_turn_the_frame(native):
    a = 0.3
    c, s = math.cos(a), math.sin(a)
    expected = {
        "rot_x": [[1, 0, 0], [0, c, s], [0, -s, c]],
        "rot_y": [[c, 0, -s], [0, 1, 0], [s, 0, c]],
        "rot_z": [[c, s, 0], [-s, c, 0], [0, 0, 1]],
    }
    for name, rows in expected.items():
        m = getattr(native.Mat3, name)(angle=a)
        assert m.data == [[float(v) for v in r] for r in rows]
        assert m.is_orthonormal()
        np.testing.assert_allclose(as_np(m.inverse()), as_np(m.transpose()), atol=1e-16)
    v = native.Mat3.mul_vec(native.Mat3.rot_z(a), native.Vec3(1, 0, 0))
    assert (v.x, v.y, v.z) == (c, -s, 0.0)


def test_is_orthonormal(native):
    assert native.Mat3.identity().is_orthonormal()
    assert native.Mat3.identity().data == np.eye(3).tolist()
    assert not native.Mat3().is_orthonormal()
    skewed = native.Mat3([[1, 0, 0], [0, 1, 1e-9], [0, 0, 1]])
    assert not skewed.is_orthonormal()
    assert skewed.is_orthonormal(1e-8)
    assert skewed.is_orthonormal(epsilon=1e-8)
    assert not native.Mat3([[1, 0, 0], [0, 2, 0], [0, 0, 1]]).is_orthonormal(0.5)


@pytest.mark.parametrize("a", MATRICES)
def test_orthonormalize_matches_qr(native, a):
    q = as_np(native.Mat3(a.tolist()).orthonormalize())
    assert native.Mat3(q.tolist()).is_orthonormal(1e-14)
    # Gram-Schmidt on the rows is the QR factorisation of the transpose, up to signs.
    qr_q, qr_r = np.linalg.qr(a.T)
    np.testing.assert_allclose(q, (qr_q * np.sign(np.diag(qr_r))).T, atol=1e-12)


@pytest.mark.parametrize(
    "rows", [[[0, 0, 0], [0, 1, 0], [0, 0, 1]], [[1, 0, 0], [2, 0, 0], [0, 0, 1]]]
)
def test_orthonormalize_degenerate(native, rows):
    with pytest.raises(RuntimeError, match="^Vec3::unit: cannot normalise a zero vector$"):
        native.Mat3(rows).orthonormalize()


def test_rotation_matrix_functions(native):
    a, b = MATRICES[0], MATRICES[1]
    prod = native.rotation_matrix_multiply(a.tolist(), tuple(map(tuple, b.tolist())))
    assert isinstance(prod, tuple) and all(isinstance(r, tuple) and len(r) == 3 for r in prod)
    np.testing.assert_allclose(np.array(prod), a @ b, rtol=1e-15, atol=1e-14)
    out = native.rotation_matrix_apply(matrix=a, vector=b[2])
    assert isinstance(out, tuple) and len(out) == 3
    np.testing.assert_allclose(out, a @ b[2], rtol=1e-15, atol=1e-14)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda n: n.rotation_matrix_apply(np.eye(3), [1.0, 2.0]), "vec3 must have exactly 3 components"),
        (lambda n: n.rotation_matrix_apply([[1, 0, 0]], [1, 2, 3]), "mat3 must have exactly 3 rows"),
        (
            lambda n: n.rotation_matrix_multiply(np.eye(3), [[1, 0], [0, 1], [0, 0]]),
            "mat3 rows must have exactly 3 columns",
        ),
        (lambda n: n.rotation_matrix_multiply([[1, 0, 0]] * 4, np.eye(3)), "mat3 must have exactly 3 rows"),
    ],
)
def test_rotation_matrix_reader_errors(native, call, message):
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        call(native)
