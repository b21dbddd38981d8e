// Host surface of the calendar conversions, sidereal times and mean obliquity. These are
// short closed-form calls, so they keep the interpreter lock.
#include <cstdint>

#include <pybind11/pybind11.h>

#include "module/registrations.hpp"
#include "time/calendar.hpp"
#include "time/sidereal.hpp"

namespace py = pybind11;

namespace orrim::native::bind {

void register_calendar(py::module_& m) {
    m.def("julian_day", &julian_day, py::arg("year"), py::arg("month"), py::arg("day"),
          py::arg("hour") = 0.0);
    m.def(
        "calendar_from_jd",
        [](double jd) {
            const CalendarDate c = calendar_from_jd(jd);
            return py::make_tuple(c.year, c.month, c.day, c.hour);
        },
        py::arg("jd"));
}

void register_sidereal_time(py::module_& m) {
    m.def("earth_rotation_angle", &earth_rotation_angle, py::arg("jd_ut"));
    m.def("greenwich_mean_sidereal_time", &greenwich_mean_sidereal_time, py::arg("jd_ut"));
    m.def("apparent_sidereal_time", &apparent_sidereal_time, py::arg("jd_ut"),
          py::arg("nutation_longitude"), py::arg("obliquity"));
}

void register_mean_obliquity(py::module_& m) {
    m.def("mean_obliquity_p03", &mean_obliquity_p03, "IAU 2006 Mean Obliquity (P03 model).",
          py::arg("jd_tt"));
}

} // namespace orrim::native::bind
