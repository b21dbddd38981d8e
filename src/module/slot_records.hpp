// Result records made natively: instances of the package's frozen slots dataclasses
// (chart points, aspects, star conjunctions) built without their __init__, which sets
// each field through object.__setattr__ and costs about a microsecond a record.
//
// A record builder is a builtin function whose self is the tuple (cls, the member
// descriptor of each field in order). Called with one value per field, it makes
// object.__new__(cls) and stores each value in its slot as the descriptor's __set__
// stores it - what the dataclass's __init__ reaches through object.__setattr__ - so the
// record equals, prints and pickles as one made by cls(*values). The binding entries
// that return lists of records take a builder and make the records the same way.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

namespace orrim::native::bind {

namespace py = pybind11;

// A record builder for cls and its field names (the dataclass's fields in order).
// Throws TypeError "record class must be a class, not <type name>" and "<class name>
// has its own __new__; records are made by object.__new__", and ValueError "<class
// name>.<field> is not a slot of the class" (no member descriptor of that name in the
// class's own namespace) and "<class name>.<field> is not a writable object slot" (a
// read-only member, or one of a class outside cls's bases) (py::type_error,
// py::value_error).
py::object slot_record_builder(py::handle cls, const std::vector<std::string>& fields);

// A builder made by slot_record_builder, read for making records natively.
class SlotRecord {
  public:
    // Throws TypeError "<what> must be a record builder (from _slot_builder), not <type
    // name>".
    SlotRecord(py::handle builder, const char* what);

    // Number of fields.
    std::size_t size() const { return size_; }

    // New reference to the record of values[0..size()) (borrowed), or null with the
    // host error set.
    PyObject* make(PyObject* const* values) const;

  private:
    PyTypeObject* cls_ = nullptr;     // borrowed from the builder's self
    PyObject* const* slots_ = nullptr; // the descriptors, borrowed likewise
    std::size_t size_ = 0;
};

} // namespace orrim::native::bind
