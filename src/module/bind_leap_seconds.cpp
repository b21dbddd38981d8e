/*
 * Registers two host functions, one that loads a file given by path and one that maps a UTC Julian
 * date to seconds, each forwarding its argument unchanged.
 */
#include <string>

#include "module/registrations.hpp"
#include "time/leap_seconds.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

void register_leap_seconds(py::module_& m) {
    m.def(
        "load_naif_lsk", [](const std::string& path) { load_naif_lsk(path); }, py::arg("path"));
    m.def(
        "jd_utc_to_et_seconds_past_j2000",
        [](double jd_utc) { return jd_utc_to_et_seconds_past_j2000(jd_utc); }, py::arg("jd_utc"));
}

} // namespace orrim::native::bind
