#include "module/registrations.hpp"

namespace orrim::native::bind {

void register_nutation(pybind11::module_& /*m*/) {}

void register_aberration_and_frame_bias(pybind11::module_& /*m*/) {}

} // namespace orrim::native::bind
