#include "module/registrations.hpp"

namespace orrim::native::bind {

void register_smoothing_spline(pybind11::module_& /*m*/) {}

} // namespace orrim::native::bind
