#include "module/registrations.hpp"

namespace orrim::native::bind {

void register_evaluator_interface(pybind11::module_& /*m*/) {}

void register_segment_evaluators(pybind11::module_& /*m*/) {}

void register_composite_evaluators(pybind11::module_& /*m*/) {}

void register_site_and_star_evaluators(pybind11::module_& /*m*/) {}

} // namespace orrim::native::bind
