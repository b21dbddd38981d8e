// Host-to-native conversions shared by every binding: the labelled sequence readers
// and the vec3/mat3 readers. Each reads a host object while the interpreter lock is
// held and returns plain native values.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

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

// Host list of floats from a native vector.
py::list to_list(const std::vector<double>& values);

} // namespace orrim::native::bind
