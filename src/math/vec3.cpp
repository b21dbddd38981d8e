#include "math/vec3.hpp"

#include <stdexcept>

namespace orrim::native {

Vec3 Vec3::unit() const {
    const double n = norm();
    if (n == 0.0) {
        throw std::runtime_error("Vec3::unit: cannot normalise a zero vector");
    }
    return {x / n, y / n, z / n};
}

} // namespace orrim::native
