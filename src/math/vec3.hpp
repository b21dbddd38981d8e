// Fixed-size linear algebra shared by every subsystem: a Cartesian 3-vector and a
// row-major 3x3 matrix, with the degree/radian factors and the longitude wrap.
#pragma once

#include <array>
#include <cmath>

namespace orrim::native {

// Degrees to radians and back (exact double constants used throughout the module).
inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;

// Cartesian vector; units are those of the caller (km, km/day, or unit directions).
struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    // Euclidean length, summed as z*z + (x*x + y*y).
    double norm() const { return std::sqrt(z * z + (x * x + y * y)); }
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

// Row-major 3x3 matrix: m[3*r + c] is row r, column c.
struct Mat3 {
    std::array<double, 9> m{};

    double operator()(int r, int c) const { return m[3 * r + c]; }
    double& operator()(int r, int c) { return m[3 * r + c]; }
};

// Angle reduced into [0, 360): a - 360*floor(a/360); a result of 360 or below 0
// (from rounding) becomes 0.
inline double wrap_degrees(double a) {
    double r = a - 360.0 * std::floor(a / 360.0);
    if (r >= 360.0 || r < 0.0) {
        return 0.0;
    }
    return r;
}

} // namespace orrim::native
