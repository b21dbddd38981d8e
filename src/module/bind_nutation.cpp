// Host bindings of the nutation registry and cache, the processor-feature query, and the
// frame-bias and aberration corrections.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "math/cpu_features.hpp"
#include "module/convert.hpp"
#include "module/fast_call.hpp"
#include "module/registrations.hpp"
#include "time/aberration.hpp"
#include "time/frame_bias.hpp"
#include "time/nutation.hpp"

namespace orrim::native::bind {

namespace {

// A host integer (or object with __index__) as a C int; the host's own TypeError or
// OverflowError otherwise.
std::int32_t read_int32(py::handle obj) {
    // PyLong_AsInt reports failure as -1, which is also a valid multiplier, so only a pending host
    // error tells the two apart.
    const int v = PyLong_AsInt(obj.ptr());
    if (v == -1 && PyErr_Occurred()) {
        // Picks up the pending host error and carries it through the C++ frames, so its type and
        // message reach the caller unchanged.
        throw py::error_already_set();
    }
    return v;
}

// Rows [sin coefficient, cos coefficient, m1, ..., mk] with 1 <= k <= 14.
std::vector<NutationTerm> read_nutation_rows(py::handle rows) {
    const std::size_t count = host_len(rows);
    // An empty table is accepted and gives an empty vector.
    std::vector<NutationTerm> terms;
    for (std::size_t i = 0; i < count; ++i) {
        const py::object row = host_item(rows, i);
        const std::size_t n = host_len(row);
        // Two coefficients and at least one multiplier make three entries the minimum.
        if (n < 3) {
            throw std::runtime_error("Nutation term rows must contain at least 3 entries");
        }
        NutationTerm term;
        term.sin_coefficient = read_real(host_item(row, 0));
        term.cos_coefficient = read_real(host_item(row, 1));
        // The first two entries are the coefficients, so a row of 16 entries has 14 arguments and
        // is accepted, while one of 17 has 15 and is refused.
        term.argument_count = n - 2;
        // This has to come before the loop, which writes argument_count multipliers into the term.
        if (term.argument_count > kNutationArgumentSlots) {
            throw std::runtime_error("Nutation term rows exceed the supported 14 arguments");
        }
        for (std::size_t j = 0; j < term.argument_count; ++j) {
            // The offset of 2 skips the coefficients, so row entry 2 becomes multiplier 0.
            term.multipliers[j] = read_int32(host_item(row, j + 2));
        }
        terms.push_back(term);
    }
    return terms;
}

py::tuple vec3_tuple(const Vec3& v) {
    return py::make_tuple(v.x, v.y, v.z);
}

// Fast entries of the per-call functions (see fast_call.hpp): the same arguments, lock
// release and results as their registrations below, which serve every other form.
PyObject* nutation_2000a_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                              PyObject* kwnames);
PyObject* apply_aberration_velocity_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                         PyObject* kwnames);
PyObject* apply_frame_bias_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                PyObject* kwnames);

// The entries and their functions refer to each other, which is why the functions are declared
// above and defined below. The parameter names must stay equal to the py::arg names in the
// registrations, or a keyword call would mean different things on the two paths.
FastEntry g_nutation_2000a = fast_entry("nutation_2000a", nutation_2000a_fast, {"jd_tt"}, 1);
FastEntry g_apply_aberration_velocity =
    fast_entry("apply_aberration_velocity", apply_aberration_velocity_fast, {"xyz", "velocity"}, 2);
FastEntry g_apply_frame_bias = fast_entry("apply_frame_bias", apply_frame_bias_fast, {"xyz"}, 1);

PyObject* nutation_2000a_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                              PyObject* kwnames) {
    PyObject* a[kFastMaxParams];
    double jd_tt = 0.0;
    // The order of the tests matters, since a[0] is read only once bind_arguments has succeeded.
    // When either test fails, the untouched original arguments go to the registered function,
    // which then converts them or raises the error.
    if (!bind_arguments(g_nutation_2000a, args, nargsf, kwnames, a) || !fast_real(a[0], jd_tt)) {
        return fallback_function(g_nutation_2000a, args, nargsf, kwnames);
    }
    return guarded([&] {
        NutationAngles angles;
        {
            // Only the computation runs unlocked. The scope ends before the tuple is built,
            // because that works on host objects and on the entry's `recycled` state, which
            // belongs to the whole process.
            const ReleasedLock released;
            angles = nutation(jd_tt);
        }
        // The same product as in the registered form below, so both paths return equal degrees.
        const double degrees[2] = {angles.first * kRadToDeg, angles.second * kRadToDeg};
        return recycled_float_tuple(g_nutation_2000a.recycled, degrees, 2);
    });
}

PyObject* apply_aberration_velocity_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                         PyObject* kwnames) {
    PyObject* a[kFastMaxParams];
    Vec3 p;
    Vec3 v;
    // If xyz converts but velocity does not, the value already in p is dropped and the fallback
    // starts again from the original arguments.
    if (!bind_arguments(g_apply_aberration_velocity, args, nargsf, kwnames, a) ||
        !fast_vec3(a[0], p) || !fast_vec3(a[1], v)) {
        return fallback_function(g_apply_aberration_velocity, args, nargsf, kwnames);
    }
    // The lock stays held for this short calculation, as it does in the registered form.
    const Vec3 r = apply_aberration_velocity(p, v);
    const double values[3] = {r.x, r.y, r.z};
    return recycled_float_tuple(g_apply_aberration_velocity.recycled, values, 3);
}

PyObject* apply_frame_bias_fast(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                PyObject* kwnames) {
    PyObject* a[kFastMaxParams];
    Vec3 p;
    // Takes the same route as the aberration entry, with a single vector to convert.
    if (!bind_arguments(g_apply_frame_bias, args, nargsf, kwnames, a) || !fast_vec3(a[0], p)) {
        return fallback_function(g_apply_frame_bias, args, nargsf, kwnames);
    }
    const Vec3 r = apply_frame_bias(p);
    const double values[3] = {r.x, r.y, r.z};
    return recycled_float_tuple(g_apply_frame_bias.recycled, values, 3);
}

} // namespace

void register_nutation(py::module_& m) {
    m.def(
        "set_nutation_2000a_tables",
        [](py::object ls_terms, py::object pl_terms, std::size_t ls_j0_count,
           std::size_t pl_j0_count) {
            // Both tables are read in full before either is installed, so a malformed row in the
            // second one raises while the current tables are still in place. The two counts are
            // unsigned, and pybind11 refuses negative values for them.
            std::vector<NutationTerm> longitude = read_nutation_rows(ls_terms);
            std::vector<NutationTerm> obliquity = read_nutation_rows(pl_terms);
            set_nutation_2000a_tables(std::move(longitude), std::move(obliquity), ls_j0_count,
                                      pl_j0_count);
        },
        py::arg("ls_terms"), py::arg("pl_terms"), py::arg("ls_j0_count"), py::arg("pl_j0_count"));

    m.def(
        "nutation_2000a",
        [](double jd_tt) {
            // Kept outside the unlocked block because the tuple is made from it after the lock is
            // back.
            NutationAngles angles;
            {
                py::gil_scoped_release release;
                angles = nutation(jd_tt);
            }
            return py::make_tuple(angles.first * kRadToDeg, angles.second * kRadToDeg);
        },
        py::arg("jd_tt"));
    // Must follow the m.def of the same name, since that function serves the calls the fast entry
    // passes on.
    install_fast_function(m, g_nutation_2000a);

    m.def("_runtime_avx2_available", [] { return runtime_avx2_available(); });

    m.def("nutation_2000r06_series_ready", [] { return nutation_2000r06_series_ready(); });

    // The shared_ptr holder lets C++ code share ownership of a cache with the host object, so the
    // cache lives until the last owner lets go.
    py::class_<NutationEpochCache, std::shared_ptr<NutationEpochCache>>(m, "NutationEpochCache")
        .def(py::init<>())
        .def_property_readonly("size", &NutationEpochCache::size);
}

void register_aberration_and_frame_bias(py::module_& m) {
    m.def(
        "apply_aberration_velocity",
        [](py::object xyz, py::object velocity) {
            const Vec3 p = read_vec3(xyz);
            const Vec3 v = read_vec3(velocity);
            return vec3_tuple(apply_aberration_velocity(p, v));
        },
        py::arg("xyz"), py::arg("velocity"));

    m.def(
        "apply_frame_bias",
        [](py::object xyz) { return vec3_tuple(apply_frame_bias(read_vec3(xyz))); },
        py::arg("xyz"));
    // Both installations come after the two registrations above, for the same reason as with
    // nutation_2000a.
    install_fast_function(m, g_apply_aberration_velocity);
    install_fast_function(m, g_apply_frame_bias);
}

} // namespace orrim::native::bind
