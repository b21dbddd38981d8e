#include "module/registrations.hpp"

namespace orrim::native::bind {

void register_spherical_coords(pybind11::module_& /*m*/) {}

void register_sky_plane_types(pybind11::module_& /*m*/) {}

void register_hull_types(pybind11::module_& /*m*/) {}

void register_lola_point_cloud(pybind11::module_& /*m*/) {}

void register_hull_and_binning_functions(pybind11::module_& /*m*/) {}

} // namespace orrim::native::bind
