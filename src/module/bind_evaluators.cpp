// Host surface of the evaluator graph: the interface, every concrete evaluator's
// constructor, and the evaluator form of angular_separation.
#include <memory>
#include <stdexcept>
#include <vector>

#include <pybind11/stl.h>

#include "evaluators/composite_evaluators.hpp"
#include "evaluators/leaf_evaluators.hpp"
#include "evaluators/site_evaluators.hpp"
#include "module/convert.hpp"
#include "module/fast_call.hpp"
#include "module/registrations.hpp"
#include "time/leap_seconds.hpp"

namespace orrim::native::bind {
namespace {

// Pauses the host's cycle collector for a scope (the interpreter lock is held, so no
// other host code runs meanwhile) and restores its previous state.
class GcPause {
  public:
    GcPause() : was_enabled_(PyGC_Disable() == 1) {}
    GcPause(const GcPause&) = delete;
    GcPause& operator=(const GcPause&) = delete;
    ~GcPause() {
        if (was_enabled_) {
            PyGC_Enable();
        }
    }

  private:
    bool was_enabled_;
};

py::list state_list(const StateVector& s) {
    return float_list(s.data(), 6);
}

// Fast entries of the per-call evaluation methods (see fast_call.hpp): the same
// arguments, lock release and results as their registrations below, which serve every
// other argument form.
PyObject* evaluate_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                        PyObject* kwnames);
PyObject* position_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                        PyObject* kwnames);
PyObject* position_and_velocity_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                                     PyObject* kwnames);

FastEntry g_evaluate = fast_entry("evaluate", evaluate_fast, {"jd"}, 1);
FastEntry g_position = fast_entry("position", position_fast, {"jd", "jd2"}, 1);
FastEntry g_position_and_velocity =
    fast_entry("position_and_velocity", position_and_velocity_fast, {"jd", "jd2"}, 1);

PyObject* evaluate_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                        PyObject* kwnames) {
    PyObject* a[kFastMaxParams];
    IEvaluator* evaluator = native_self<IEvaluator>(self);
    double jd = 0.0;
    if (evaluator == nullptr || !bind_arguments(g_evaluate, args, nargsf, kwnames, a) ||
        !fast_real(a[0], jd)) {
        return fallback_method(g_evaluate, self, args, nargsf, kwnames);
    }
    return guarded([&] {
        StateVector s;
        {
            const ReleasedLock released;
            s = evaluator->evaluate_cached(jd);
        }
        return recycled_float_list(g_evaluate.recycled, s.data(), 6);
    });
}

// The segment evaluator and two-part epoch of a segment call; false when the call needs
// the registration's conversions.
bool read_segment_call(const FastEntry& entry, PyObject* self, PyObject* const* args,
                       Py_ssize_t nargsf, PyObject* kwnames, const SpkSegmentEvaluator*& segment,
                       double& jd, double& jd2) {
    PyObject* a[kFastMaxParams];
    segment = native_self<SpkSegmentEvaluator>(self);
    return segment != nullptr && bind_arguments(entry, args, nargsf, kwnames, a) &&
           fast_real(a[0], jd) && fast_real_or(a[1], 0.0, jd2);
}

PyObject* position_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                        PyObject* kwnames) {
    const SpkSegmentEvaluator* segment = nullptr;
    double jd = 0.0;
    double jd2 = 0.0;
    if (!read_segment_call(g_position, self, args, nargsf, kwnames, segment, jd, jd2)) {
        return fallback_method(g_position, self, args, nargsf, kwnames);
    }
    return guarded([&] {
        Vec3 p;
        {
            const ReleasedLock released;
            p = segment->evaluate_segment_position(jd, jd2);
        }
        return recycled_vec3_list(g_position.recycled, p);
    });
}

PyObject* position_and_velocity_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                                     PyObject* kwnames) {
    const SpkSegmentEvaluator* segment = nullptr;
    double jd = 0.0;
    double jd2 = 0.0;
    if (!read_segment_call(g_position_and_velocity, self, args, nargsf, kwnames, segment, jd,
                           jd2)) {
        return fallback_method(g_position_and_velocity, self, args, nargsf, kwnames);
    }
    return guarded([&] {
        StateVector s;
        {
            const ReleasedLock released;
            s = segment->evaluate_segment_state(jd, jd2);
        }
        return recycled_state_pair(g_position_and_velocity.recycled, s);
    });
}

} // namespace

void register_evaluator_interface(py::module_& m) {
    py::class_<IEvaluator, std::shared_ptr<IEvaluator>> cls(m, "IEvaluator");
    cls.def(
           "evaluate",
           [](IEvaluator& self, double jd) {
               StateVector s;
               {
                   py::gil_scoped_release release;
                   s = self.evaluate_cached(jd);
               }
               return state_list(s);
           },
           py::arg("jd"))
        .def(
            "evaluate_batch",
            [](IEvaluator& self, const std::vector<double>& jds) {
                std::vector<StateVector> out(jds.size());
                {
                    py::gil_scoped_release release;
                    self.evaluate_batch(jds.data(), jds.size(), out.data());
                }
                // The rows are fresh lists of floats and cannot form cycles: collecting
                // while they are built only costs time (about a third of the call).
                const GcPause pause;
                py::list result = py::reinterpret_steal<py::list>(
                    steal_or_throw(PyList_New(static_cast<Py_ssize_t>(out.size()))).release());
                for (std::size_t i = 0; i < out.size(); ++i) {
                    PyList_SET_ITEM(result.ptr(), static_cast<Py_ssize_t>(i),
                                    state_list(out[i]).release().ptr());
                }
                return result;
            },
            py::arg("jds"));
    install_fast_method(cls, g_evaluate);

    py::class_<TtToTdbEvaluator, IEvaluator, std::shared_ptr<TtToTdbEvaluator>>(m,
                                                                                "TtToTdbEvaluator")
        .def(py::init<EvaluatorPtr>(), py::arg("raw_tdb_evaluator"))
        .def_static("convert", &tt_to_tdb_jd, py::arg("jd_tt"));
}

void register_segment_evaluators(py::module_& m) {
    py::class_<ChebyshevEvaluator, IEvaluator, std::shared_ptr<ChebyshevEvaluator>>(
        m, "ChebyshevEvaluator")
        .def(py::init<double, double, std::int64_t, std::int64_t, std::int64_t,
                      std::vector<double>>());

    py::class_<SpkSegmentEvaluator, IEvaluator, std::shared_ptr<SpkSegmentEvaluator>> segment(
        m, "SpkSegmentEvaluator");
    segment
        .def(
            "position",
            [](const SpkSegmentEvaluator& self, double jd, double jd2) {
                Vec3 p;
                {
                    py::gil_scoped_release release;
                    p = self.evaluate_segment_position(jd, jd2);
                }
                return vec3_list(p);
            },
            py::arg("jd"), py::arg("jd2") = 0.0)
        .def(
            "position_and_velocity",
            [](const SpkSegmentEvaluator& self, double jd, double jd2) {
                StateVector s;
                {
                    py::gil_scoped_release release;
                    s = self.evaluate_segment_state(jd, jd2);
                }
                return py::make_tuple(vec3_list({s[0], s[1], s[2]}), vec3_list({s[3], s[4], s[5]}));
            },
            py::arg("jd"), py::arg("jd2") = 0.0);
    install_fast_method(segment, g_position);
    install_fast_method(segment, g_position_and_velocity);
}

void register_type13_evaluator(py::module_& m) {
    py::class_<Type13Evaluator, IEvaluator, std::shared_ptr<Type13Evaluator>>(m, "Type13Evaluator")
        .def(py::init<std::vector<double>, std::vector<double>, std::int64_t>());
    m.attr("LagrangeEvaluator") = m.attr("Type13Evaluator");
}

void register_composite_evaluators(py::module_& m) {
    py::class_<RelativeEvaluator, IEvaluator, std::shared_ptr<RelativeEvaluator>>(
        m, "RelativeEvaluator")
        .def(py::init<EvaluatorPtr, EvaluatorPtr>());

    py::class_<SumEvaluator, IEvaluator, std::shared_ptr<SumEvaluator>>(m, "SumEvaluator")
        .def(py::init<EvaluatorPtr, EvaluatorPtr>());

    py::class_<NegateEvaluator, IEvaluator, std::shared_ptr<NegateEvaluator>>(m, "NegateEvaluator")
        .def(py::init<EvaluatorPtr>());
}

void register_evaluator_angular_separation(py::module_& m) {
    // The evaluator form of angular_separation; the two-vector form is registered later
    // under the same name.
    m.def("angular_separation",
          [](EvaluatorPtr target_a, EvaluatorPtr target_b, EvaluatorPtr observer, double jd) {
              if (!target_a || !target_b || !observer) {
                  throw std::invalid_argument("angular_separation requires three evaluators");
              }
              return angular_separation(*target_a, *target_b, *observer, jd);
          });
}

void register_site_and_star_evaluators(py::module_& m) {
    py::class_<TopocentricEvaluator, IEvaluator, std::shared_ptr<TopocentricEvaluator>>(
        m, "TopocentricEvaluator")
        .def(py::init<EvaluatorPtr, double, double, double>());

    py::class_<FixedStarEvaluator, IEvaluator, std::shared_ptr<FixedStarEvaluator>>(
        m, "FixedStarEvaluator")
        .def(py::init<double, double, double, double, double, double>(), py::arg("ra_deg"),
             py::arg("dec_deg"), py::arg("pmra_mas"), py::arg("pmdec_mas"), py::arg("parallax"),
             py::arg("rv"));
}

} // namespace orrim::native::bind
