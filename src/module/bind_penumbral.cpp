#include "module/registrations.hpp"

namespace orrim::native::bind {

void register_penumbral_clearance(pybind11::module_& /*m*/) {}

void register_penumbral_envelope(pybind11::module_& /*m*/) {}

} // namespace orrim::native::bind
