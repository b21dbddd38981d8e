/*
 * Moves numbers between host objects and native values. The readers go through host_len, host_item
 * and read_real, which turn a failed host call into an exception, and they check the shape while
 * filling row-major data. On the way out, the new_ builders return a new reference, or null with
 * the host error pending; the recycled_ functions first try to rewrite the slot's previous result
 * and otherwise fall back to those builders; the wrappers returning pybind11 types turn null into
 * an exception. The caller must hold the interpreter lock throughout.
 */
#include "module/convert.hpp"

#include <stdexcept>

namespace orrim::native::bind {

std::size_t host_len(py::handle obj) {
    const Py_ssize_t n = PyObject_Length(obj.ptr());
    if (n < 0) {
        throw py::error_already_set();
    }
    return static_cast<std::size_t>(n);
}

py::object host_item(py::handle obj, std::size_t i) {
    PyObject* item = PySequence_GetItem(obj.ptr(), static_cast<Py_ssize_t>(i));
    if (item == nullptr) {
        throw py::error_already_set();
    }
    // PySequence_GetItem returns a new reference, which the result takes over; borrowing it here
    // would leak one reference per item read.
    return py::reinterpret_steal<py::object>(item);
}

double read_real(py::handle obj) {
    const double v = PyFloat_AsDouble(obj.ptr());
    // -1.0 is both a valid number and the error marker, so the pending-error test separates them:
    // a host -1.0 is returned normally.
    if (v == -1.0 && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return v;
}

std::vector<double> read_value_list(py::handle obj, const std::string& label) {
    // The length is taken once. If converting an item runs host code that shortens a list, the
    // next host_item past its end raises an index error.
    const std::size_t n = host_len(obj);
    if (n == 0) {
        throw std::runtime_error(label + " cannot be empty");
    }
    std::vector<double> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(read_real(host_item(obj, i)));
    }
    return out;
}

Table read_table(py::handle obj, const std::string& label) {
    Table t;
    t.rows = host_len(obj);
    if (t.rows == 0) {
        throw std::runtime_error(label + " cannot be empty");
    }
    // The first row sets the column count, which the loop below then requires of the other rows.
    t.cols = host_len(host_item(obj, 0));
    if (t.cols == 0) {
        throw std::runtime_error(label + " rows cannot be empty");
    }
    t.values.reserve(t.rows * t.cols);
    for (std::size_t r = 0; r < t.rows; ++r) {
        py::object row = host_item(obj, r);
        if (host_len(row) != t.cols) {
            throw std::runtime_error(label + " rows must have consistent length");
        }
        for (std::size_t c = 0; c < t.cols; ++c) {
            // Appending row by row puts element (r, c) at r * cols + c: with 4 columns, (2, 1)
            // lands at index 9.
            t.values.push_back(read_real(host_item(row, c)));
        }
    }
    return t;
}

Cube read_cube(py::handle obj, const std::string& label) {
    Cube q;
    q.n0 = host_len(obj);
    if (q.n0 == 0) {
        throw std::runtime_error(label + " cannot be empty");
    }
    py::object first_row = host_item(obj, 0);
    q.n1 = host_len(first_row);
    if (q.n1 == 0) {
        throw std::runtime_error(label + " inner dimensions cannot be empty");
    }
    q.n2 = host_len(host_item(first_row, 0));
    if (q.n2 == 0) {
        throw std::runtime_error(label + " innermost dimension cannot be empty");
    }
    q.values.reserve(q.n0 * q.n1 * q.n2);
    for (std::size_t i = 0; i < q.n0; ++i) {
        py::object row = host_item(obj, i);
        if (host_len(row) != q.n1) {
            throw std::runtime_error(label + " mid dimensions must have consistent length");
        }
        for (std::size_t j = 0; j < q.n1; ++j) {
            py::object entry = host_item(row, j);
            if (host_len(entry) != q.n2) {
                throw std::runtime_error(label + " inner dimensions must have consistent length");
            }
            for (std::size_t k = 0; k < q.n2; ++k) {
                // Element (i, j, k) lands at (i * n1 + j) * n2 + k: in a 2 x 3 x 4 cube, (1, 2, 3)
                // is index 23, the last one.
                q.values.push_back(read_real(host_item(entry, k)));
            }
        }
    }
    return q;
}

Vec3 read_vec3(py::handle obj) {
    if (host_len(obj) != 3) {
        throw std::runtime_error("vec3 must have exactly 3 components");
    }
    return {read_real(host_item(obj, 0)), read_real(host_item(obj, 1)),
            read_real(host_item(obj, 2))};
}

Mat3 read_mat3(py::handle obj) {
    if (host_len(obj) != 3) {
        throw std::runtime_error("mat3 must have exactly 3 rows");
    }
    Mat3 out;
    for (std::size_t r = 0; r < 3; ++r) {
        py::object row = host_item(obj, r);
        if (host_len(row) != 3) {
            throw std::runtime_error("mat3 rows must have exactly 3 columns");
        }
        for (std::size_t c = 0; c < 3; ++c) {
            // Row-major storage: row 1, column 2 goes to m[5].
            out.m[3 * r + c] = read_real(host_item(row, c));
        }
    }
    return out;
}

// Takes over the caller's reference, so obj must be a new one, and null must come with a host
// error already set.
py::object steal_or_throw(PyObject* obj) {
    if (obj == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(obj);
}

PyObject* new_float_list(const double* values, Py_ssize_t n) {
    PyObject* list = PyList_New(n);
    if (list == nullptr) {
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* f = PyFloat_FromDouble(values[i]);
        if (f == nullptr) {
            // Slots not yet filled are null, which list deallocation accepts, so dropping the list
            // also frees the floats stored so far.
            Py_DECREF(list);
            return nullptr;
        }
        // The macro takes over the reference to f and does not release a previous item, so it
        // suits only a freshly created list.
        PyList_SET_ITEM(list, i, f);
    }
    return list;
}

PyObject* new_float_tuple(const double* values, Py_ssize_t n) {
    PyObject* tuple = PyTuple_New(n);
    if (tuple == nullptr) {
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* f = PyFloat_FromDouble(values[i]);
        if (f == nullptr) {
            Py_DECREF(tuple);
            return nullptr;
        }
        PyTuple_SET_ITEM(tuple, i, f);
    }
    return tuple;
}

PyObject* new_vec3_list(const Vec3& v) {
    const double values[3] = {v.x, v.y, v.z};
    return new_float_list(values, 3);
}

PyObject* new_state_pair(const StateVector& s) {
    PyObject* position = new_float_list(s.data(), 3);
    if (position == nullptr) {
        return nullptr;
    }
    PyObject* velocity = new_float_list(s.data() + 3, 3);
    if (velocity == nullptr) {
        Py_DECREF(position);
        return nullptr;
    }
    PyObject* pair = PyTuple_New(2);
    if (pair == nullptr) {
        Py_DECREF(position);
        Py_DECREF(velocity);
        return nullptr;
    }
    // From here the pair owns both lists; until this point each failure path has to release them
    // itself.
    PyTuple_SET_ITEM(pair, 0, position);
    PyTuple_SET_ITEM(pair, 1, velocity);
    return pair;
}

namespace {

// True when the n items are floats each referenced by their container alone; then
// they now carry values.
bool refill_floats(PyObject* const* items, const double* values, Py_ssize_t n) {
    // The check finishes before the first write: if the last of three floats is held elsewhere,
    // the result is false and the first two keep their values.
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (!PyFloat_CheckExact(items[i]) || Py_REFCNT(items[i]) != 1) {
            return false;
        }
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        // Host floats are immutable to host code, so this write is acceptable only because no one
        // but the container can see the object.
        reinterpret_cast<PyFloatObject*>(items[i])->ob_fval = values[i];
    }
    return true;
}

// True when list is referenced by its holder alone and holds exactly n floats each
// referenced by the list alone; then its floats now carry values.
bool refill_float_list(PyObject* list, const double* values, Py_ssize_t n) {
    // A caller has had this list and may have changed it, so its type and length are tested again.
    // The length test must come before refill_floats, which reads n items without a bounds check.
    return PyList_CheckExact(list) && Py_REFCNT(list) == 1 && PyList_GET_SIZE(list) == n &&
           refill_floats(&PyList_GET_ITEM(list, 0), values, n);
}

// Keeps fresh (a new reference or nullptr) in the slot in place of its old result and
// returns it with a reference for the caller.
PyObject* keep(RecycledResult& slot, PyObject* fresh) {
    // On failure the slot keeps its old result and the host error stays pending for the caller.
    if (fresh == nullptr) {
        return nullptr;
    }
    Py_XDECREF(slot.object);
    slot.object = fresh;
    // One reference belongs to the slot and one to the caller. While the caller holds the result
    // the count is at least 2 and the next call builds a new one; once it is dropped, the count is
    // 1 and reuse is possible.
    Py_INCREF(fresh);
    return fresh;
}

} // namespace

PyObject* recycled_float_list(RecycledResult& slot, const double* values, Py_ssize_t n) {
    if (slot.object != nullptr && refill_float_list(slot.object, values, n)) {
        Py_INCREF(slot.object);
        return slot.object;
    }
    return keep(slot, new_float_list(values, n));
}

PyObject* recycled_vec3_list(RecycledResult& slot, const Vec3& v) {
    const double values[3] = {v.x, v.y, v.z};
    return recycled_float_list(slot, values, 3);
}

PyObject* recycled_state_pair(RecycledResult& slot, const StateVector& s) {
    // If the position list is refilled but the velocity list is not, a new pair is returned
    // instead. The half-rewritten one had no other holder, so the change goes unseen.
    PyObject* pair = slot.object;
    // The pair is a tuple the slot built, so its two items are the lists it put there.
    if (pair != nullptr && Py_REFCNT(pair) == 1 &&
        refill_float_list(PyTuple_GET_ITEM(pair, 0), s.data(), 3) &&
        refill_float_list(PyTuple_GET_ITEM(pair, 1), s.data() + 3, 3)) {
        Py_INCREF(pair);
        return pair;
    }
    return keep(slot, new_state_pair(s));
}

PyObject* recycled_float_tuple(RecycledResult& slot, const double* values, Py_ssize_t n) {
    // Calls sharing a slot must pass the same n, because refill_floats trusts it and the tuple's
    // length is not compared.
    PyObject* tuple = slot.object;
    // A tuple the slot built with n items: only the floats can have other holders.
    if (tuple != nullptr && Py_REFCNT(tuple) == 1 &&
        refill_floats(&PyTuple_GET_ITEM(tuple, 0), values, n)) {
        Py_INCREF(tuple);
        return tuple;
    }
    return keep(slot, new_float_tuple(values, n));
}

py::list float_list(const double* values, std::size_t n) {
    // A null has already thrown inside steal_or_throw; release then hands the reference to the
    // typed list without changing its count.
    return py::reinterpret_steal<py::list>(
        steal_or_throw(new_float_list(values, static_cast<Py_ssize_t>(n))).release());
}

py::list to_list(const std::vector<double>& values) {
    return float_list(values.data(), values.size());
}

py::list vec3_list(const Vec3& v) {
    return py::reinterpret_steal<py::list>(steal_or_throw(new_vec3_list(v)).release());
}

py::tuple state_pair(const StateVector& s) {
    return py::reinterpret_steal<py::tuple>(steal_or_throw(new_state_pair(s)).release());
}

py::tuple doubles_tuple(const double* values, std::size_t n) {
    return py::reinterpret_steal<py::tuple>(
        steal_or_throw(new_float_tuple(values, static_cast<Py_ssize_t>(n))).release());
}

} // namespace orrim::native::bind
