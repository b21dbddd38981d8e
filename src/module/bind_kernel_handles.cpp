// Host surface of the SPK and PCK kernel handles and of the handle-free segment loader.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "kernels/pck_kernel.hpp"
#include "kernels/spk_kernel.hpp"
#include "module/convert.hpp"
#include "module/daf_dict.hpp"
#include "module/fast_call.hpp"
#include "module/registrations.hpp"

namespace orrim::native::bind {

namespace {

// Builds the whole catalogue from Python objects, so it must run with the lock held. The
// identification word goes through latin1, an encoding that gives every byte value a character,
// while segment names stay raw bytes.
py::dict pck_catalog_dict(const NativePckKernelHandle& handle) {
    py::dict out;
    out["locidw"] = latin1(handle.locidw());
    out["locfmt"] = handle.locfmt();
    out["nd"] = handle.nd();
    out["ni"] = handle.ni();
    out["little_endian"] = handle.little_endian();
    const auto& segments = handle.segments();
    // The list is created at full length and each slot is filled in the loop, so summaries follow
    // the order of the handle's segments.
    py::list summaries(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const PckSegment& s = segments[i];
        py::dict entry;
        entry["name"] = py::bytes(s.name);
        // Python readers take this descriptor by position: the two epochs come first, then the
        // frame, the inertial frame, the data type and the two index bounds.
        entry["descriptor"] = py::make_tuple(s.start_et, s.end_et, s.frame_class_id,
                                             s.inertial_frame, s.data_type, s.start_i, s.end_i);
        summaries[i] = std::move(entry);
    }
    out["summaries"] = std::move(summaries);
    return out;
}

// Reads just the first three items, which lets it serve both the three-item specs and the longer
// requests. Callers check the length beforehand. A value that is no integer or does not fit 32
// bits makes the cast throw.
SegmentKey read_key(const py::handle& item) {
    return {item[py::int_(0)].cast<std::int32_t>(), item[py::int_(1)].cast<std::int32_t>(),
            item[py::int_(2)].cast<std::int32_t>()};
}

using SpkHandle = NativeSpkKernelHandle;
using PckHandle = NativePckKernelHandle;

// Fast entries of the per-call state methods (see fast_call.hpp): the same arguments,
// lock release and results as their registrations below, which serve every other
// argument form.
PyObject* segment_position_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                                PyObject* kwnames);
PyObject* segment_position_and_velocity_fast(PyObject* self, PyObject* const* args,
                                             Py_ssize_t nargsf, PyObject* kwnames);

// The entries refer to the functions and the functions refer back to the entries for their
// fallback, which is why the functions are declared first. The parameter names and their order
// must match the registrations further down, or a keyword call would mean different things on the
// two routes.
FastEntry g_segment_position = fast_entry("segment_position", segment_position_fast,
                                          {"start_i", "end_i", "data_type", "jd", "jd2"}, 4);
FastEntry g_segment_position_and_velocity =
    fast_entry("segment_position_and_velocity", segment_position_and_velocity_fast,
               {"start_i", "end_i", "data_type", "jd", "jd2"}, 4);

// The handle, segment key and two-part epoch of a state call; false when the call needs
// the registration's conversions.
bool read_state_call(const FastEntry& entry, PyObject* self, PyObject* const* args,
                     Py_ssize_t nargsf, PyObject* kwnames, SpkHandle*& handle, SegmentKey& key,
                     double& jd, double& jd2) {
    // Starts uninitialised and is read only after bind_arguments has succeeded, which the
    // short-circuit chain below guarantees.
    PyObject* a[kFastMaxParams];
    handle = native_self<SpkHandle>(self);
    // The tests run from left to right and stop at the first failure, so on false some outputs may
    // already be written and must not be used. A missing jd2 becomes 0.0, the same default as in
    // the registration.
    return handle != nullptr && bind_arguments(entry, args, nargsf, kwnames, a) &&
           fast_int32(a[0], key.start_i) && fast_int32(a[1], key.end_i) &&
           fast_int32(a[2], key.data_type) && fast_real(a[3], jd) && fast_real_or(a[4], 0.0, jd2);
}

PyObject* segment_position_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                                PyObject* kwnames) {
    SpkHandle* handle = nullptr;
    SegmentKey key;
    double jd = 0.0;
    double jd2 = 0.0;
    // When the quick reading fails, the original arguments go on unchanged to the registration,
    // which then does its own conversions and raises its own errors.
    if (!read_state_call(g_segment_position, self, args, nargsf, kwnames, handle, key, jd, jd2)) {
        return fallback_method(g_segment_position, self, args, nargsf, kwnames);
    }
    // The interpreter calls this function through a C interface, which no C++ exception may cross,
    // so code that can throw belongs inside this callable.
    return guarded([&] {
        Vec3 p;
        {
            const ReleasedLock released;
            p = handle->segment_position(key, jd, jd2);
        }
        // The recycled storage belongs to the entry and is shared by all calls of this method. It
        // is touched only here, after the release block has ended, so the lock keeps two threads
        // from using it together.
        return recycled_vec3_list(g_segment_position.recycled, p);
    });
}

PyObject* segment_position_and_velocity_fast(PyObject* self, PyObject* const* args,
                                             Py_ssize_t nargsf, PyObject* kwnames) {
    SpkHandle* handle = nullptr;
    SegmentKey key;
    double jd = 0.0;
    double jd2 = 0.0;
    // Follows the same route as the position call, but with its own entry, so fallback and
    // recycled storage are not mixed between the two methods.
    if (!read_state_call(g_segment_position_and_velocity, self, args, nargsf, kwnames, handle, key,
                         jd, jd2)) {
        return fallback_method(g_segment_position_and_velocity, self, args, nargsf, kwnames);
    }
    return guarded([&] {
        StateVector s;
        {
            const ReleasedLock released;
            // The result goes into a local native value, since no Python object may be created
            // inside this block.
            s = handle->segment_state(key, jd, jd2);
        }
        return recycled_state_pair(g_segment_position_and_velocity.recycled, s);
    });
}

} // namespace

void register_spk_kernel_handle(py::module_& m) {
    // The handle is held by shared_ptr, so Python and native owners can share one object and it
    // lives until the last of them lets go.
    py::class_<SpkHandle, std::shared_ptr<SpkHandle>> cls(m, "NativeSpkKernelHandle");
    cls.def("catalog", [](const SpkHandle& self) { return catalog_to_dict(self.catalog()); })
        .def("load_segment_evaluator",
             [](SpkHandle& self, std::int32_t start_i, std::int32_t end_i, std::int32_t data_type) {
                 // The returned evaluator is converted to Python only after the lambda has ended
                 // and the lock is held again. No argument names are registered for this method,
                 // so it accepts positional arguments only.
                 py::gil_scoped_release release;
                 return self.get_segment_evaluator({start_i, end_i, data_type});
             })
        .def(
            "batch_segment_position_and_velocity",
            [](SpkHandle& self, const py::iterable& specs, double jd, double jd2) {
                // All specs are read and checked before any evaluation starts, so one malformed
                // item fails the whole call without partial results. Reading needs the lock, which
                // is why the keys are copied into native form first.
                std::vector<SegmentKey> keys;
                for (const py::handle item : specs) {
                    if (py::len(item) != 3) {
                        throw std::runtime_error(
                            "segment spec must be a 3-tuple of (start_i, end_i, data_type)");
                    }
                    keys.push_back(read_key(item));
                }
                std::vector<StateVector> states;
                {
                    py::gil_scoped_release release;
                    // Every key in the batch is evaluated at the same two-part epoch; the request
                    // form below allows a separate epoch for each item.
                    states = self.segment_states(keys, jd, jd2);
                }
                py::list out(states.size());
                for (std::size_t i = 0; i < states.size(); ++i) {
                    out[i] = state_pair(states[i]);
                }
                return out;
            },
            py::arg("specs"), py::arg("jd"), py::arg("jd2") = 0.0)
        .def("batch_segment_position_requests",
             [](SpkHandle& self, const py::iterable& requests) {
                 std::vector<SegmentRequest> items;
                 for (const py::handle item : requests) {
                     const std::size_t n = py::len(item);
                     // The fifth item is optional: a request of four uses jd2 = 0.0, one of five
                     // takes jd2 from index 4. Other lengths are refused before any position is
                     // computed.
                     if (n != 4 && n != 5) {
                         throw std::runtime_error(
                             "segment request must be a 4-tuple of (start_i, end_i, data_type, "
                             "jd) or 5-tuple of (start_i, end_i, data_type, jd, jd2)");
                     }
                     items.push_back({read_key(item), read_real(item[py::int_(3)]),
                                      n == 5 ? read_real(item[py::int_(4)]) : 0.0});
                 }
                 std::vector<Vec3> positions;
                 {
                     py::gil_scoped_release release;
                     positions = self.segment_positions(items);
                 }
                 py::list out(positions.size());
                 for (std::size_t i = 0; i < positions.size(); ++i) {
                     out[i] = vec3_list(positions[i]);
                 }
                 return out;
             })
        .def(
            "segment_position",
            [](SpkHandle& self, std::int32_t start_i, std::int32_t end_i, std::int32_t data_type,
               double jd, double jd2) {
                // This registration handles the argument forms that the quick entry declines. Both
                // must call the same handle method and return the same shape, or results would
                // depend on how the arguments were written.
                Vec3 p;
                {
                    py::gil_scoped_release release;
                    p = self.segment_position({start_i, end_i, data_type}, jd, jd2);
                }
                return vec3_list(p);
            },
            py::arg("start_i"), py::arg("end_i"), py::arg("data_type"), py::arg("jd"),
            py::arg("jd2") = 0.0)
        .def(
            "segment_position_and_velocity",
            [](SpkHandle& self, std::int32_t start_i, std::int32_t end_i, std::int32_t data_type,
               double jd, double jd2) {
                StateVector s;
                {
                    py::gil_scoped_release release;
                    s = self.segment_state({start_i, end_i, data_type}, jd, jd2);
                }
                // Builds the same pair as the batch method does for each of its states, once the
                // lock is held again.
                return state_pair(s);
            },
            py::arg("start_i"), py::arg("end_i"), py::arg("data_type"), py::arg("jd"),
            py::arg("jd2") = 0.0)
        .def("close", &SpkHandle::close, py::call_guard<py::gil_scoped_release>())
        .def("segment_cache_size", &SpkHandle::segment_cache_size,
             py::call_guard<py::gil_scoped_release>())
        .def("segment_cache_limit", &SpkHandle::segment_cache_limit);
    // Installed after the registrations because the quick entries hand the calls they cannot read
    // back to them.
    install_fast_method(cls, g_segment_position);
    install_fast_method(cls, g_segment_position_and_velocity);
}

void register_pck_kernel_handle(py::module_& m) {
    py::class_<PckHandle, std::shared_ptr<PckHandle>>(m, "NativePckKernelHandle")
        .def("catalog", [](const PckHandle& self) { return pck_catalog_dict(self); })
        .def(
            "coverage",
            [](const PckHandle& self, std::int32_t frame_class_id) {
                // Only looks up the covered interval and keeps the lock while doing so. An omitted
                // frame selects the default frame class.
                const auto [start, end] = self.coverage(frame_class_id);
                return py::make_tuple(start, end);
            },
            py::arg("frame_class_id") = kDefaultPckFrameClassId)
        .def(
            "euler_angles",
            [](PckHandle& self, double jd_tdb, std::int32_t frame_class_id) {
                Vec3 a;
                {
                    py::gil_scoped_release release;
                    // Python takes the epoch first so that the frame can have a default, but the
                    // native method takes the frame first. Numbers convert silently between the
                    // two types, so a swapped call would still compile.
                    a = self.euler_angles(frame_class_id, jd_tdb);
                }
                return py::make_tuple(a.x, a.y, a.z);
            },
            py::arg("jd_tdb"), py::arg("frame_class_id") = kDefaultPckFrameClassId)
        .def(
            "rotation_matrix",
            [](PckHandle& self, double jd_tdb, std::int32_t frame_class_id) {
                Mat3 r;
                {
                    py::gil_scoped_release release;
                    r = self.rotation_matrix(frame_class_id, jd_tdb);
                }
                // The nine values are stored row after row: element (row, column) is m[3 * row +
                // column], so row 1 and column 2 is m[5]. The nested tuples keep that layout and
                // cannot be altered by the caller.
                return py::make_tuple(py::make_tuple(r.m[0], r.m[1], r.m[2]),
                                      py::make_tuple(r.m[3], r.m[4], r.m[5]),
                                      py::make_tuple(r.m[6], r.m[7], r.m[8]));
            },
            py::arg("jd_tdb"), py::arg("frame_class_id") = kDefaultPckFrameClassId)
        .def("close", &PckHandle::close, py::call_guard<py::gil_scoped_release>())
        .def("segment_cache_size", &PckHandle::segment_cache_size,
             py::call_guard<py::gil_scoped_release>());
}

void register_open_spk_kernel(py::module_& m) {
    // The guard covers only the native call. The path has already been copied into native form and
    // the handle is wrapped afterwards, so no Python object is touched while other threads run
    // during the file access.
    m.def("open_spk_kernel", &open_spk_kernel, py::arg("path"),
          py::call_guard<py::gil_scoped_release>());
}

void register_open_pck_kernel(py::module_& m) {
    // Releases the lock in the same way, so opening a large kernel does not hold up other Python
    // threads.
    m.def("open_pck_kernel", &open_pck_kernel, py::arg("path"),
          py::call_guard<py::gil_scoped_release>());
}

void register_load_spk_segment_evaluator(py::module_& m) {
    m.def(
        "load_spk_segment_evaluator",
        [](const std::string& path, std::int32_t start_i, std::int32_t end_i, bool little_endian,
           std::int32_t data_type) {
            py::gil_scoped_release release;
            // Here the Python order puts little_endian before data_type, while the native call
            // wants the complete segment key first and the byte order last. All five arguments are
            // required, and the byte order must come from the caller because no handle is there to
            // supply it.
            return load_spk_segment_evaluator(path, {start_i, end_i, data_type}, little_endian);
        },
        py::arg("path"), py::arg("start_i"), py::arg("end_i"), py::arg("little_endian"),
        py::arg("data_type"));
}

} // namespace orrim::native::bind
