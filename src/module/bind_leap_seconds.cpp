#include "module/registrations.hpp"

namespace orrim::native::bind {

void register_leap_seconds(pybind11::module_& /*m*/) {}

} // namespace orrim::native::bind
