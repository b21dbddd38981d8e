// Vector operations over whole coordinate columns. Inputs are read-only columns of equal
// length; outputs are caller-allocated columns of that same length, written in one pass
// with no allocation. A length mismatch throws std::invalid_argument
// "LOLA: Coordinate vectors must have the same size".
#pragma once

#include <cstddef>
#include <span>

#include "math/vec3.hpp"

namespace orrim::native {

using Column = std::span<const double>;
using OutColumn = std::span<double>;

// Throws the mismatch error unless the three column lengths are equal.
void check_same_size(std::size_t nx, std::size_t ny, std::size_t nz);

// Unit vectors v / |v|; vectors shorter than 1e-15 become (0, 0, 0).
void normalize_vectors_bulk(Column x, Column y, Column z, OutColumn ox, OutColumn oy, OutColumn oz);

// reference . v per element, as rx x + ry y + rz z.
void dot_product_bulk(Column x, Column y, Column z, const Vec3& reference, OutColumn out);

// v x reference per element.
void cross_product_bulk(Column x, Column y, Column z, const Vec3& reference, OutColumn ox,
                        OutColumn oy, OutColumn oz);

// v - (n . v) n per element; the normal n is used as given (a unit normal gives the
// orthogonal projection onto the plane).
void project_onto_plane_bulk(Column x, Column y, Column z, const Vec3& plane_normal, OutColumn ox,
                             OutColumn oy, OutColumn oz);

// Longitude atan2(y, x) in degrees (range [-180, 180], not wrapped), latitude
// asin(z / r) in degrees (ratio clamped) and radius r = |v|; both angles are 0 when
// r < 1e-15.
void cartesian_to_spherical_bulk(Column x, Column y, Column z, OutColumn lon_deg, OutColumn lat_deg,
                                 OutColumn radius);

// (r cos(lat) cos(lon), r cos(lat) sin(lon), r sin(lat)) from degrees and radius.
void spherical_to_cartesian_bulk(Column lon_deg, Column lat_deg, Column radius, OutColumn ox,
                                 OutColumn oy, OutColumn oz);

// Longitudes reduced into [-180, 180): d = fmod(lon + 180, 360), shifted up by 360 when
// negative, minus 180. The output length must equal the input length.
void normalize_longitude_bulk(Column lon_deg, OutColumn out);

} // namespace orrim::native
