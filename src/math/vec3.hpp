// Fixed-size linear algebra shared by every subsystem: a Cartesian 3-vector and a
// row-major 3x3 matrix (the constants and angle reductions come with math/angles.hpp).
#pragma once

#include <array>
#include <cmath>

#include "math/angles.hpp"

namespace orrim::native {

// Cartesian vector; units are those of the caller (km, km/day, or unit directions).
struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    // Euclidean length, summed as z*z + (x*x + y*y).
    double norm() const { return std::sqrt(z * z + (x * x + y * y)); }
    // norm() == 0 without the square root (the root of the sum is 0 exactly when the
    // sum is).
    bool has_zero_norm() const { return z * z + (x * x + y * y) == 0.0; }
    // Unit vector along this one; throws std::runtime_error for a zero vector.
    Vec3 unit() const;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(const Vec3& a) {
    return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(const Vec3& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(double s, const Vec3& a) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator/(const Vec3& a, double s) {
    return {a.x / s, a.y / s, a.z / s};
}
inline double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Row-major 3x3 matrix: m[3*r + c] is row r, column c. A default-constructed matrix is
// all zeros (not the identity).
struct Mat3 {
    std::array<double, 9> m{};

    double operator()(int r, int c) const { return m[3 * r + c]; }
    double& operator()(int r, int c) { return m[3 * r + c]; }

    // The identity matrix.
    static Mat3 identity() { return {{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}}; }

    // Matrix-vector product a.v: component r is a(r,0)*x + a(r,1)*y + a(r,2)*z.
    static Vec3 mul_vec(const Mat3& a, const Vec3& v) {
        return {a.m[0] * v.x + a.m[1] * v.y + a.m[2] * v.z,
                a.m[3] * v.x + a.m[4] * v.y + a.m[5] * v.z,
                a.m[6] * v.x + a.m[7] * v.y + a.m[8] * v.z};
    }

    // Matrix product a.b: element (i,j) is a(i,0)*b(0,j) + a(i,1)*b(1,j) + a(i,2)*b(2,j).
    static Mat3 mul_mat(const Mat3& a, const Mat3& b) {
        Mat3 out;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                out.m[3 * i + j] =
                    a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
            }
        }
        return out;
    }

    // Composition a.b of two rotations: b is applied first, then a (same as mul_mat).
    static Mat3 compose(const Mat3& a, const Mat3& b) { return mul_mat(a, b); }

    // Transpose (the inverse of a rotation).
    Mat3 transpose() const { return {{m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}}; }

    // Determinant by cofactor expansion along the first row.
    double determinant() const;

    // Inverse as the adjugate divided by the determinant; throws std::runtime_error
    // "Mat3::inverse: matrix is singular" when |det| < 1e-18.
    Mat3 inverse() const;

    // True when every row has squared length within epsilon of 1 and every pair of rows
    // has a dot product within epsilon of 0.
    bool is_orthonormal(double epsilon = 1e-12) const;

    // Classical Gram-Schmidt on the rows (each projection uses the original row); throws
    // std::runtime_error "Vec3::unit: cannot normalise a zero vector" on a zero length.
    Mat3 orthonormalize() const;

    // Frame rotations about the x, y and z axes by angle_rad (radians). They turn the
    // coordinate frame, not the vector: rot_z(a) applied to (1, 0, 0) is (cos a, -sin a, 0).
    static Mat3 rot_x(double angle_rad) {
        const double c = std::cos(angle_rad), s = std::sin(angle_rad);
        return {{1.0, 0.0, 0.0, 0.0, c, s, 0.0, -s, c}};
    }
    static Mat3 rot_y(double angle_rad) {
        const double c = std::cos(angle_rad), s = std::sin(angle_rad);
        return {{c, 0.0, -s, 0.0, 1.0, 0.0, s, 0.0, c}};
    }
    static Mat3 rot_z(double angle_rad) {
        const double c = std::cos(angle_rad), s = std::sin(angle_rad);
        return {{c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0}};
    }
};

// Shorthands for Mat3::mul_vec and Mat3::mul_mat.
inline Vec3 operator*(const Mat3& a, const Vec3& v) {
    return Mat3::mul_vec(a, v);
}
inline Mat3 operator*(const Mat3& a, const Mat3& b) {
    return Mat3::mul_mat(a, b);
}

} // namespace orrim::native
