// Host-to-native conversions shared by every binding: the labelled sequence readers
// and the vec3/mat3 readers, which read a host object while the interpreter lock is
// held and return plain native values; and the one set of host list builders.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "math/state_vector.hpp"
#include "math/vec3.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

// Rows x cols values, row by row.
struct Table {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> values;
};

// n0 x n1 x n2 values in row-major order.
struct Cube {
    std::size_t n0 = 0;
    std::size_t n1 = 0;
    std::size_t n2 = 0;
    std::vector<double> values;
};

// Length of a host sequence; the host's own error (no __len__) propagates unchanged.
std::size_t host_len(py::handle obj);

// Item i of a host sequence; the host's own error propagates unchanged.
py::object host_item(py::handle obj, std::size_t i);

// A host real number (float, int, or anything with __float__ / __index__).
double read_real(py::handle obj);

// Non-empty list of reals; std::runtime_error "<label> cannot be empty".
std::vector<double> read_value_list(py::handle obj, const std::string& label);

// Rectangular table of reals; messages "<label> cannot be empty",
// "<label> rows cannot be empty", "<label> rows must have consistent length".
Table read_table(py::handle obj, const std::string& label);

// Rectangular cube of reals; messages "<label> cannot be empty",
// "<label> inner dimensions cannot be empty", "<label> innermost dimension cannot be empty",
// "<label> mid dimensions must have consistent length",
// "<label> inner dimensions must have consistent length".
Cube read_cube(py::handle obj, const std::string& label);

// Exactly three reals: "vec3 must have exactly 3 components".
Vec3 read_vec3(py::handle obj);

// Three rows of three reals: "mat3 must have exactly 3 rows",
// "mat3 rows must have exactly 3 columns".
Mat3 read_mat3(py::handle obj);

// Owning handle of a new host object; a failed creation (nullptr) raises the pending
// host error.
py::object steal_or_throw(PyObject* obj);

// New host list of the n values, built with the list and float constructors directly,
// as batches make millions of them; nullptr with the host error set on failure (for
// the fast entries, which return it as is).
PyObject* new_float_list(const double* values, Py_ssize_t n);
// Same for a host tuple of the n values, and for the list [x, y, z].
PyObject* new_float_tuple(const double* values, Py_ssize_t n);
PyObject* new_vec3_list(const Vec3& v);
// (position list, velocity list) of a state.
PyObject* new_state_pair(const StateVector& s);

// A result kept by a fast entry for reuse: the last list or (position, velocity) pair
// it returned, held with one strong reference. Used only with the host lock held.
//
// A loop that drops each result before the next call (the common `for ...: f(...)`,
// or a name rebound on every call) leaves the kept result referenced by this slot
// alone: then its floats are rewritten in place and it is returned again, instead of
// building and freeing up to nine host objects per call, as the interpreter's zip and
// enumerate reuse their result tuples. Every object is checked to be unreferenced
// elsewhere first (its list, each float, exact types, the list length), so no caller
// can observe the rewrite; anything else gets a new result, which the slot then keeps.
struct RecycledResult {
    PyObject* object = nullptr;
};

// The list of the n values (n <= 6), the list [x, y, z] or the state pair, reusing the
// slot's result when no one else references it; a new reference, or nullptr with the
// host error set.
PyObject* recycled_float_list(RecycledResult& slot, const double* values, Py_ssize_t n);
PyObject* recycled_vec3_list(RecycledResult& slot, const Vec3& v);
PyObject* recycled_state_pair(RecycledResult& slot, const StateVector& s);
// Same for a tuple of the n values.
PyObject* recycled_float_tuple(RecycledResult& slot, const double* values, Py_ssize_t n);

// As new_float_list, new_vec3_list, new_state_pair and new_float_tuple, raising the host error on
// failure.
py::list float_list(const double* values, std::size_t n);

// Host list of floats from a native vector.
py::list to_list(const std::vector<double>& values);

py::list vec3_list(const Vec3& v);
py::tuple state_pair(const StateVector& s);
py::tuple doubles_tuple(const double* values, std::size_t n);

} // namespace orrim::native::bind
