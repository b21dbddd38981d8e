// Host surface of one body's state at one epoch: the scalar path of Sky.states, which
// for one instant goes straight to the evaluator instead of through the batch loop.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "chart/chart.hpp"
#include "evaluators/evaluator.hpp"
#include "module/registrations.hpp"

namespace py = pybind11;

namespace orrim::native::bind {

void register_states(py::module_& m) {
    m.def(
        "_state_row",
        [](IEvaluator& evaluator, double jd) {
            py::array_t<double, py::array::c_style> out({py::ssize_t{1}, py::ssize_t{6}});
            // One segment interpolation (about 0.1 us): shorter than releasing and taking
            // back the interpreter lock, which is kept.
            state_at(evaluator, jd, out.mutable_data());
            return out;
        },
        py::arg("evaluator"), py::arg("jd"),
        "_state_row(evaluator, jd) -> ndarray of shape (1, 6)\n\nThe evaluator's state (km, "
        "km/day) at the one epoch jd: the row _states_array gives for the array [jd], bit for "
        "bit, with the same errors.");
}

} // namespace orrim::native::bind
