// Host surface of the aspects between chart points, returned as the package's result
// records, and of the record builders those records are made with (slot_records.hpp).
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "chart/aspects.hpp"
#include "module/registrations.hpp"
#include "module/slot_records.hpp"

namespace orrim::native::bind {

namespace {

// A host list, or TypeError "<what> must be a list, not <type name>".
py::list as_list(py::handle obj, const char* what) {
    if (!PyList_Check(obj.ptr())) {
        throw py::type_error(std::string(what) + " must be a list, not " +
                             Py_TYPE(obj.ptr())->tp_name);
    }
    return py::reinterpret_borrow<py::list>(obj);
}

// A tuple copy of a host list (TypeError as as_list): the items stay as they are while
// host code runs (a __float__, a collection while records are made).
py::tuple as_tuple(py::handle obj, const char* what) {
    const py::list items = as_list(obj, what);
    PyObject* copy = PyList_AsTuple(items.ptr());
    if (copy == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::tuple>(copy);
}

// The values of a list of host floats (float subclasses included) that are all finite;
// false when an item is of another type or not finite.
bool finite_floats(const py::list& items, std::vector<double>& out) {
    const std::size_t n = items.size();
    out.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        PyObject* item = PyList_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(k));
        if (!PyFloat_Check(item)) {
            return false;
        }
        out[k] = PyFloat_AS_DOUBLE(item);
        if (!std::isfinite(out[k])) {
            return false;
        }
    }
    return true;
}

// The values of a tuple of host real numbers (anything float() takes but strings), each
// finite; ValueError "aspects: <what> must be finite numbers" otherwise.
void read_reals(const py::tuple& items, const char* what, std::vector<double>& out) {
    const std::size_t n = items.size();
    out.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double v =
            PyFloat_AsDouble(PyTuple_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(k)));
        if (v == -1.0 && PyErr_Occurred()) {
            throw py::error_already_set();
        }
        if (!std::isfinite(v)) {
            throw py::value_error(std::string("aspects: ") + what + " must be finite numbers");
        }
        out[k] = v;
    }
}

template <class Items>
void require_length(const Items& items, std::size_t n, const char* what, const char* of) {
    if (items.size() != n) {
        throw py::value_error(std::string("aspects: ") + what + " must have the length of " +
                              of + " (" + std::to_string(items.size()) +
                              " != " + std::to_string(n) + ")");
    }
}

} // namespace

void register_aspects(py::module_& m) {
    m.def(
        "_slot_builder",
        [](py::handle cls, const std::vector<std::string>& fields) {
            return slot_record_builder(cls, fields);
        },
        py::arg("cls"), py::arg("fields"),
        "_slot_builder(cls, fields) -> builder\n\nA function making instances of the frozen "
        "slots dataclass cls from one value per field (fields: its field names in order): "
        "object.__new__(cls) with each slot set through its member descriptor, as the "
        "dataclass's __init__ sets them, without that __init__'s per-field cost.");

    m.def(
        "_aspects",
        [](py::handle names_a, py::handle lon_a, py::handle speed_a, py::handle names_b,
           py::handle lon_b, py::handle speed_b, bool same, py::handle kinds,
           py::handle angles, py::handle orbs, py::handle record) -> py::object {
            // The lists read while host code may run are read from copies.
            const py::tuple na = as_tuple(names_a, "names_a");
            const py::list la = as_list(lon_a, "lon_a");
            const py::list sa = as_list(speed_a, "speed_a");
            const py::tuple nb = names_b.is(names_a) ? na : as_tuple(names_b, "names_b");
            const py::list lb = as_list(lon_b, "lon_b");
            const py::list sb = as_list(speed_b, "speed_b");
            const py::tuple kind_names = as_tuple(kinds, "kinds");
            const py::tuple exact = as_tuple(angles, "angles");
            const py::tuple orb_list = as_tuple(orbs, "orbs");
            const SlotRecord maker(record, "record");
            if (maker.size() != 7) {
                throw py::value_error("aspects: the record builder must take 7 values, not " +
                                      std::to_string(maker.size()));
            }
            require_length(la, na.size(), "lon_a", "names_a");
            require_length(sa, na.size(), "speed_a", "names_a");
            require_length(lb, nb.size(), "lon_b", "names_b");
            require_length(sb, nb.size(), "speed_b", "names_b");
            require_length(exact, kind_names.size(), "angles", "kinds");
            require_length(orb_list, kind_names.size(), "orbs", "kinds");
            if (same && na.size() != nb.size()) {
                throw py::value_error("aspects: the points of one chart come twice");
            }
            std::vector<double> lon_a_v;
            std::vector<double> speed_a_v;
            std::vector<double> lon_b_v;
            std::vector<double> speed_b_v;
            std::vector<double> angle_v;
            std::vector<double> orb_v;
            if (!finite_floats(la, lon_a_v) || !finite_floats(sa, speed_a_v) ||
                !finite_floats(lb, lon_b_v) || !finite_floats(sb, speed_b_v)) {
                return py::none();
            }
            read_reals(exact, "angles", angle_v);
            read_reals(orb_list, "orbs", orb_v);
            std::vector<AspectKind> kind_table(angle_v.size());
            for (std::size_t k = 0; k < kind_table.size(); ++k) {
                kind_table[k] = {angle_v[k], orb_v[k]};
            }
            std::vector<AspectHit> hits;
            hits.reserve(na.size() * nb.size() / 2 + 1);
            {
                py::gil_scoped_release release;
                find_aspects(lon_a_v.data(), speed_a_v.data(), lon_a_v.size(), lon_b_v.data(),
                             speed_b_v.data(), lon_b_v.size(), same, kind_table.data(),
                             kind_table.size(), hits);
            }
            py::list out(hits.size());
            for (std::size_t k = 0; k < hits.size(); ++k) {
                const AspectHit& h = hits[k];
                const py::object angle = py::float_(h.angle);
                const py::object orb = py::float_(h.orb);
                PyObject* values[7] = {
                    PyTuple_GET_ITEM(na.ptr(), h.i), PyTuple_GET_ITEM(nb.ptr(), h.j),
                    PyTuple_GET_ITEM(kind_names.ptr(), h.kind), angle.ptr(),
                    PyTuple_GET_ITEM(exact.ptr(), h.kind), orb.ptr(),
                    h.applying ? Py_True : Py_False};
                PyObject* made = maker.make(values);
                if (made == nullptr) {
                    throw py::error_already_set();
                }
                PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(k), made);
            }
            return out;
        },
        py::arg("names_a"), py::arg("lon_a"), py::arg("speed_a"), py::arg("names_b"),
        py::arg("lon_b"), py::arg("speed_b"), py::arg("same"), py::arg("kinds"),
        py::arg("angles"), py::arg("orbs"), py::arg("record"),
        "_aspects(names_a, lon_a, speed_a, names_b, lon_b, speed_b, same, kinds, angles, orbs, "
        "record) -> list or None\n\nThe aspects between points a and b (lists of names, "
        "longitudes in degrees, speeds in degrees/day; same: a and b are one chart's points, "
        "each pair once), for each pair the kind nearest exact within its orb (kinds: names, "
        "angles and orbs in degrees, lists of equal length), as records record(name_a, "
        "name_b, kind, angle, exact angle, orb, applying) in the order of the pairs. None "
        "when a longitude or speed is not a finite float (the caller converts and checks "
        "them, then calls again).");
}

} // namespace orrim::native::bind
