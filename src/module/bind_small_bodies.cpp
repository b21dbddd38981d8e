// Host bindings of the small-body segments (SPK types 1 and 21): the evaluator class and
// its loader. Extensions of the package, registered after the module's fixed list.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "evaluators/leaf_evaluators.hpp"
#include "kernels/spk_kernel.hpp"
#include "module/record_batch.hpp"
#include "module/registrations.hpp"
#include "planetary/minor_places.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

void register_small_bodies(py::module_& m) {
    py::class_<SpkDifferenceLineEvaluator, IEvaluator, std::shared_ptr<SpkDifferenceLineEvaluator>>(
        m, "_SpkDifferenceLineEvaluator")
        .def(
            "state",
            [](const SpkDifferenceLineEvaluator& self, double jd, double jd2) {
                StateVector s;
                {
                    py::gil_scoped_release release;
                    s = self.evaluate_segment_state(jd, jd2);
                }
                return py::make_tuple(s[0], s[1], s[2], s[3], s[4], s[5]);
            },
            py::arg("jd"), py::arg("jd2") = 0.0,
            "State (x, y, z km; vx, vy, vz km/day) at the TDB epoch jd + jd2.")
        .def_property_readonly("data_type", &SpkDifferenceLineEvaluator::data_type)
        .def_property_readonly("line_count", &SpkDifferenceLineEvaluator::line_count)
        .def_property_readonly("coverage", [](const SpkDifferenceLineEvaluator& self) {
            return py::make_tuple(self.start_jd(), self.end_jd());
        });

    m.def(
        "_load_spk_difference_line_evaluator",
        [](const std::string& path, std::int32_t start_i, std::int32_t end_i,
           std::int32_t data_type) {
            py::gil_scoped_release release;
            return load_spk_difference_line_evaluator(path, {start_i, end_i, data_type});
        },
        py::arg("path"), py::arg("start_i"), py::arg("end_i"), py::arg("data_type"),
        "The evaluator of the type 1 or 21 segment (start_i, end_i, data_type) of the SPK "
        "kernel at path.");

    using Epochs = py::array_t<double, py::array::c_style | py::array::forcecast>;
    m.def(
        "_minor_body_places",
        [](const std::shared_ptr<IEvaluator>& target, const std::shared_ptr<IEvaluator>& earth,
           const std::shared_ptr<IEvaluator>& sun, const Epochs& jd_tt, const Epochs& jd_tdb,
           double step_days, int threads) {
            if (!target || !earth || !sun) {
                throw std::invalid_argument("_minor_body_places requires three evaluators");
            }
            if (jd_tt.ndim() != 1 || jd_tdb.ndim() != 1 || jd_tt.shape(0) != jd_tdb.shape(0)) {
                throw std::invalid_argument(
                    "jd_tt and jd_tdb must be one-dimensional arrays of one length");
            }
            const auto n = static_cast<py::ssize_t>(jd_tt.shape(0));
            py::array_t<double> out({n, static_cast<py::ssize_t>(4)});
            double* o = out.mutable_data();
            run_record_batch(threads, [&] {
                minor_body_places(*target, *earth, *sun, jd_tt.data(), jd_tdb.data(),
                                  static_cast<std::size_t>(n), step_days, o, threads);
            });
            return out;
        },
        py::arg("target"), py::arg("earth"), py::arg("sun"), py::arg("jd_tt"), py::arg("jd_tdb"),
        py::arg("step_days"), py::arg("threads") = 0,
        "_minor_body_places(...) -> ndarray (N, 4): apparent geocentric longitude and "
        "latitude of date (degrees), distance (km) and daily motion in longitude "
        "(degrees/day, central difference over step_days) of a body from its barycentric "
        "evaluator, with the Earth's and the Sun's.");
}

} // namespace orrim::native::bind
