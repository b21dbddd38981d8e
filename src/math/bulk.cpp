/*
 * Applies one vector formula per element to coordinates held as separate x, y and z columns. Each
 * operation first checks column lengths, so a mismatch throws before anything is written, then
 * makes a single pass in which no element depends on another. Vectors too short to have a usable
 * direction get fixed zeros instead of a division by a tiny length.
 */
#include "math/bulk.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "math/angles.hpp"

namespace orrim::native {

namespace {

// Inputs of equal length and outputs sized to them; a short output would be written out
// of bounds, so it is a programming error reported the same way.
void check_columns(Column x, Column y, Column z, OutColumn a, OutColumn b, OutColumn c) {
    check_same_size(x.size(), y.size(), z.size());
    check_same_size(x.size(), a.size(), b.size());
    // The check takes three lengths, so the last column is passed twice. Comparing everything with
    // x.size() makes all six lengths equal.
    check_same_size(x.size(), c.size(), c.size());
}

} // namespace

void check_same_size(std::size_t nx, std::size_t ny, std::size_t nz) {
    if (nx != ny || nx != nz) {
        throw std::invalid_argument("LOLA: Coordinate vectors must have the same size");
    }
}

void normalize_vectors_bulk(Column x, Column y, Column z, OutColumn ox, OutColumn oy,
                            OutColumn oz) {
    check_columns(x, y, z, ox, oy, oz);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double r = std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]);
        // Keeps a zero vector from producing NaN through 0 / 0.
        if (r < 1e-15) {
            ox[i] = 0.0;
            oy[i] = 0.0;
            oz[i] = 0.0;
        } else {
            ox[i] = x[i] / r;
            oy[i] = y[i] / r;
            oz[i] = z[i] / r;
        }
    }
}

void dot_product_bulk(Column x, Column y, Column z, const Vec3& reference, OutColumn out) {
    // The single output fills all three output slots of the check.
    check_columns(x, y, z, out, out, out);
    const double rx = reference.x, ry = reference.y, rz = reference.z;
    for (std::size_t i = 0; i < x.size(); ++i) {
        out[i] = rx * x[i] + ry * y[i] + rz * z[i];
    }
}

void cross_product_bulk(Column x, Column y, Column z, const Vec3& reference, OutColumn ox,
                        OutColumn oy, OutColumn oz) {
    check_columns(x, y, z, ox, oy, oz);
    const double rx = reference.x, ry = reference.y, rz = reference.z;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The outputs must not share storage with the inputs: x[i] and y[i] are read again after
        // ox[i] and oy[i] are written.
        ox[i] = y[i] * rz - z[i] * ry;
        oy[i] = z[i] * rx - x[i] * rz;
        oz[i] = x[i] * ry - y[i] * rx;
    }
}

void project_onto_plane_bulk(Column x, Column y, Column z, const Vec3& plane_normal, OutColumn ox,
                             OutColumn oy, OutColumn oz) {
    check_columns(x, y, z, ox, oy, oz);
    const double nx = plane_normal.x, ny = plane_normal.y, nz = plane_normal.z;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The normal's length enters twice, here and in the subtraction. For v = (1, 1, 1), normal
        // (0, 0, 1) gives z = 0, but (0, 0, 2) gives l = 2 and z = 1 - 4 = -3.
        const double l = nx * x[i] + ny * y[i] + nz * z[i];
        ox[i] = x[i] - l * nx;
        oy[i] = y[i] - l * ny;
        oz[i] = z[i] - l * nz;
    }
}

void cartesian_to_spherical_bulk(Column x, Column y, Column z, OutColumn lon_deg, OutColumn lat_deg,
                                 OutColumn radius) {
    check_columns(x, y, z, lon_deg, lat_deg, radius);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double r = std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]);
        if (r < 1e-15) {
            lon_deg[i] = 0.0;
            lat_deg[i] = 0.0;
        } else {
            lon_deg[i] = std::atan2(y[i], x[i]) * kRadToDeg;
            // Rounding can push the ratio just past 1 for a vector along the z axis, and asin
            // would then return NaN.
            lat_deg[i] = std::asin(std::clamp(z[i] / r, -1.0, 1.0)) * kRadToDeg;
        }
        // Written for short vectors too, so a tiny radius is kept even though its angles are set
        // to 0.
        radius[i] = r;
    }
}

void spherical_to_cartesian_bulk(Column lon_deg, Column lat_deg, Column radius, OutColumn ox,
                                 OutColumn oy, OutColumn oz) {
    check_columns(lon_deg, lat_deg, radius, ox, oy, oz);
    for (std::size_t i = 0; i < lon_deg.size(); ++i) {
        const double lon = lon_deg[i] * kDegToRad;
        const double lat = lat_deg[i] * kDegToRad;
        // The length of the projection on the xy plane, shared by x and y.
        const double rc = radius[i] * std::cos(lat);
        ox[i] = rc * std::cos(lon);
        oy[i] = rc * std::sin(lon);
        oz[i] = radius[i] * std::sin(lat);
    }
}

// The half-turn shift moves the cut from 0 to 180. An input of 190 becomes 370, reduces to 10 and
// gives -170; 180 becomes 360, reduces to 0 and gives -180.
void normalize_longitude_bulk(Column lon_deg, OutColumn out) {
    check_same_size(lon_deg.size(), out.size(), out.size());
    for (std::size_t i = 0; i < lon_deg.size(); ++i) {
        // A tiny negative remainder that rounds up to 360 stands for the start of the
        // range, so the result stays inside [-180, 180).
        out[i] = fmod_reduce_degrees(lon_deg[i] + 180.0) - 180.0;
    }
}

} // namespace orrim::native
