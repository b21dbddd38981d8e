#include "module/registrations.hpp"

namespace orrim::native::bind {

void register_harmograms(pybind11::module_& /*m*/) {}

} // namespace orrim::native::bind
