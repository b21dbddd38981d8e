#include <vector>

#include <pybind11/stl.h>

#include "module/registrations.hpp"
#include "spline/smoothing_spline.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

void register_smoothing_spline(py::module_& m) {
    py::class_<CubicSmoothingSpline>(m, "CubicSmoothingSpline")
        .def(py::init<std::vector<double>, std::vector<double>, double>(), py::arg("x"),
             py::arg("y"), py::arg("p"))
        .def("evaluate", &CubicSmoothingSpline::evaluate, py::arg("target"))
        .def("get_knots", &CubicSmoothingSpline::knots)
        .def("get_y_hat", &CubicSmoothingSpline::y_hat)
        .def("get_M", &CubicSmoothingSpline::second_derivatives);
}

} // namespace orrim::native::bind
