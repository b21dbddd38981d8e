// Weights of four-point Lagrange interpolation on equally spaced nodes.
#pragma once

#include <array>

namespace orrim::native {

// The weights of the nodes at -1, 0, 1 and 2 (in units of the spacing) for the abscissa
// u in [0, 1): the cubic through the four nodes at u is the sum of weight times value.
inline std::array<double, 4> lagrange4_weights(double u) {
    return {-u * (u - 1.0) * (u - 2.0) / 6.0, (u + 1.0) * (u - 1.0) * (u - 2.0) / 2.0,
            -(u + 1.0) * u * (u - 2.0) / 2.0, (u + 1.0) * u * (u - 1.0) / 6.0};
}

} // namespace orrim::native
