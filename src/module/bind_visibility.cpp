#include "module/registrations.hpp"

namespace orrim::native::bind {

void register_physical_visibility(pybind11::module_& /*m*/) {}

} // namespace orrim::native::bind
