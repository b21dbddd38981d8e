#include "module/registrations.hpp"

namespace orrim::native::bind {

void register_calendar(pybind11::module_& /*m*/) {}

void register_sidereal_time(pybind11::module_& /*m*/) {}

void register_mean_obliquity(pybind11::module_& /*m*/) {}

} // namespace orrim::native::bind
