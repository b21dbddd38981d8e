#include "module/registrations.hpp"

namespace orrim::native::bind {

void register_local_angles(pybind11::module_& /*m*/) {}

void register_house_systems(pybind11::module_& /*m*/) {}

void register_primary_directions(pybind11::module_& /*m*/) {}

} // namespace orrim::native::bind
