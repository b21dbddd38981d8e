#include "module/registrations.hpp"

namespace orrim::native::bind {

void register_spk_kernel_handle(pybind11::module_& /*m*/) {}

void register_pck_kernel_handle(pybind11::module_& /*m*/) {}

void register_open_spk_kernel(pybind11::module_& /*m*/) {}

void register_open_pck_kernel(pybind11::module_& /*m*/) {}

void register_load_spk_segment_evaluator(pybind11::module_& /*m*/) {}

} // namespace orrim::native::bind
