#include "module/registrations.hpp"

namespace orrim::native::bind {

void register_spk_numeric_functions(pybind11::module_& /*m*/) {}

void register_chebyshev_payload_reader(pybind11::module_& /*m*/) {}

void register_type13_payload_reader(pybind11::module_& /*m*/) {}

} // namespace orrim::native::bind
