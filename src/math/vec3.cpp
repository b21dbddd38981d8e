#include "math/vec3.hpp"

#include <cmath>
#include <stdexcept>

namespace orrim::native {

Vec3 Vec3::unit() const {
    const double n = norm();
    if (n == 0.0) {
        throw std::runtime_error("Vec3::unit: cannot normalise a zero vector");
    }
    return {x / n, y / n, z / n};
}

double Mat3::determinant() const {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

Mat3 Mat3::inverse() const {
    const double det = determinant();
    if (std::fabs(det) < 1e-18) {
        throw std::runtime_error("Mat3::inverse: matrix is singular");
    }
    // Adjugate: the transposed matrix of cofactors.
    const Mat3 adj{{m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                    m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                    m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7],
                    m[0] * m[4] - m[1] * m[3]}};
    Mat3 out;
    for (int i = 0; i < 9; ++i) {
        out.m[i] = adj.m[i] / det;
    }
    return out;
}

bool Mat3::is_orthonormal(double epsilon) const {
    const Vec3 r0{m[0], m[1], m[2]};
    const Vec3 r1{m[3], m[4], m[5]};
    const Vec3 r2{m[6], m[7], m[8]};
    const bool unit_rows = std::fabs(dot(r0, r0) - 1.0) <= epsilon &&
                           std::fabs(dot(r1, r1) - 1.0) <= epsilon &&
                           std::fabs(dot(r2, r2) - 1.0) <= epsilon;
    return unit_rows && std::fabs(dot(r0, r1)) <= epsilon && std::fabs(dot(r0, r2)) <= epsilon &&
           std::fabs(dot(r1, r2)) <= epsilon;
}

namespace {

// Component of v along u, (v.u / u.u) u, or zero when u has zero length.
Vec3 projection(const Vec3& v, const Vec3& u) {
    const double uu = dot(u, u);
    if (uu == 0.0) {
        return {};
    }
    return u * (dot(v, u) / uu);
}

} // namespace

Mat3 Mat3::orthonormalize() const {
    const Vec3 r0{m[0], m[1], m[2]};
    const Vec3 r1{m[3], m[4], m[5]};
    const Vec3 r2{m[6], m[7], m[8]};
    const Vec3 u0 = r0.unit();
    const Vec3 u1 = (r1 - projection(r1, u0)).unit();
    const Vec3 u2 = (r2 - projection(r2, u0) - projection(r2, u1)).unit();
    return {{u0.x, u0.y, u0.z, u1.x, u1.y, u1.z, u2.x, u2.y, u2.z}};
}

} // namespace orrim::native
