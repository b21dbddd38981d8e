// Host surface of the calendar conversions, sidereal times and mean obliquity. These are
// short closed-form calls, so they keep the interpreter lock. Each also has a fast entry
// (fast_call.hpp) for exact host numbers; its registration serves every other form.
#include <cstdint>

#include <pybind11/pybind11.h>

#include "module/fast_call.hpp"
#include "module/registrations.hpp"
#include "time/calendar.hpp"
#include "time/obliquity.hpp"
#include "time/sidereal.hpp"

namespace py = pybind11;

namespace orrim::native::bind {

namespace {

PyObject* julian_day_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames);
PyObject* calendar_from_jd_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                PyObject* kwnames);
PyObject* earth_rotation_angle_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                    PyObject* kwnames);
PyObject* greenwich_mean_sidereal_time_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                            PyObject* kwnames);
PyObject* apparent_sidereal_time_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                      PyObject* kwnames);
PyObject* mean_obliquity_p03_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                  PyObject* kwnames);

FastEntry g_julian_day =
    fast_entry("julian_day", julian_day_fast, {"year", "month", "day", "hour"}, 3);
FastEntry g_calendar_from_jd = fast_entry("calendar_from_jd", calendar_from_jd_fast, {"jd"}, 1);
FastEntry g_earth_rotation_angle =
    fast_entry("earth_rotation_angle", earth_rotation_angle_fast, {"jd_ut"}, 1);
FastEntry g_greenwich_mean_sidereal_time =
    fast_entry("greenwich_mean_sidereal_time", greenwich_mean_sidereal_time_fast, {"jd_ut"}, 1);
FastEntry g_apparent_sidereal_time =
    fast_entry("apparent_sidereal_time", apparent_sidereal_time_fast,
               {"jd_ut", "nutation_longitude", "obliquity"}, 3);
FastEntry g_mean_obliquity_p03 =
    fast_entry("mean_obliquity_p03", mean_obliquity_p03_fast, {"jd_tt"}, 1);

// A fast entry of one real argument returning fn(argument) as a host float.
template <double (*Fn)(double)>
PyObject* unary_real(const FastEntry& entry, PyObject* const* args, Py_ssize_t nargsf,
                     PyObject* kwnames) {
    PyObject* a[kFastMaxParams];
    double x = 0.0;
    if (!bind_arguments(entry, args, nargsf, kwnames, a) || !fast_real(a[0], x)) {
        return fallback_function(entry, args, nargsf, kwnames);
    }
    return PyFloat_FromDouble(Fn(x));
}

PyObject* julian_day_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    PyObject* a[kFastMaxParams];
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    double hour = 0.0;
    if (!bind_arguments(g_julian_day, args, nargsf, kwnames, a) || !fast_int32(a[0], year) ||
        !fast_int32(a[1], month) || !fast_int32(a[2], day) || !fast_real_or(a[3], 0.0, hour)) {
        return fallback_function(g_julian_day, args, nargsf, kwnames);
    }
    return PyFloat_FromDouble(julian_day(year, month, day, hour));
}

PyObject* calendar_from_jd_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                PyObject* kwnames) {
    PyObject* a[kFastMaxParams];
    double jd = 0.0;
    if (!bind_arguments(g_calendar_from_jd, args, nargsf, kwnames, a) || !fast_real(a[0], jd)) {
        return fallback_function(g_calendar_from_jd, args, nargsf, kwnames);
    }
    return guarded([&]() -> PyObject* {
        const CalendarDate c = calendar_from_jd(jd);
        PyObject* items[4] = {PyLong_FromLong(c.year), PyLong_FromLong(c.month),
                              PyLong_FromLong(c.day), PyFloat_FromDouble(c.hour)};
        PyObject* out = nullptr;
        if (items[0] && items[1] && items[2] && items[3]) {
            out = PyTuple_New(4);
        }
        for (Py_ssize_t i = 0; i < 4; ++i) {
            if (out != nullptr) {
                PyTuple_SET_ITEM(out, i, items[i]);
            } else {
                Py_XDECREF(items[i]);
            }
        }
        return out;
    });
}

PyObject* earth_rotation_angle_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                    PyObject* kwnames) {
    return unary_real<&earth_rotation_angle>(g_earth_rotation_angle, args, nargsf, kwnames);
}

PyObject* greenwich_mean_sidereal_time_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                            PyObject* kwnames) {
    return unary_real<&greenwich_mean_sidereal_time>(g_greenwich_mean_sidereal_time, args, nargsf,
                                                     kwnames);
}

PyObject* apparent_sidereal_time_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                      PyObject* kwnames) {
    PyObject* a[kFastMaxParams];
    double jd_ut = 0.0;
    double dpsi = 0.0;
    double eps = 0.0;
    if (!bind_arguments(g_apparent_sidereal_time, args, nargsf, kwnames, a) ||
        !fast_real(a[0], jd_ut) || !fast_real(a[1], dpsi) || !fast_real(a[2], eps)) {
        return fallback_function(g_apparent_sidereal_time, args, nargsf, kwnames);
    }
    return PyFloat_FromDouble(apparent_sidereal_time(jd_ut, dpsi, eps));
}

PyObject* mean_obliquity_p03_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                  PyObject* kwnames) {
    return unary_real<&mean_obliquity_p03>(g_mean_obliquity_p03, args, nargsf, kwnames);
}

} // namespace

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
    install_fast_function(m, g_julian_day);
    install_fast_function(m, g_calendar_from_jd);
}

void register_sidereal_time(py::module_& m) {
    m.def("earth_rotation_angle", &earth_rotation_angle, py::arg("jd_ut"));
    m.def("greenwich_mean_sidereal_time", &greenwich_mean_sidereal_time, py::arg("jd_ut"));
    m.def("apparent_sidereal_time", &apparent_sidereal_time, py::arg("jd_ut"),
          py::arg("nutation_longitude"), py::arg("obliquity"));
    install_fast_function(m, g_earth_rotation_angle);
    install_fast_function(m, g_greenwich_mean_sidereal_time);
    install_fast_function(m, g_apparent_sidereal_time);
}

void register_mean_obliquity(py::module_& m) {
    m.def("mean_obliquity_p03", &mean_obliquity_p03, "IAU 2006 Mean Obliquity (P03 model).",
          py::arg("jd_tt"));
    install_fast_function(m, g_mean_obliquity_p03);
}

} // namespace orrim::native::bind
