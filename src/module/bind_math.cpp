#include "module/registrations.hpp"

namespace orrim::native::bind {

void register_vec3_mat3(pybind11::module_& /*m*/) {}

void register_rotation_matrix_functions(pybind11::module_& /*m*/) {}

void register_angular_separation_vectors(pybind11::module_& /*m*/) {}

void register_coordinate_conversions(pybind11::module_& /*m*/) {}

void register_bulk_vector_functions(pybind11::module_& /*m*/) {}

} // namespace orrim::native::bind
