// The result of every evaluator: x, y, z in km and vx, vy, vz in km/day.
#pragma once

#include <array>

namespace orrim::native {

using StateVector = std::array<double, 6>;

} // namespace orrim::native
