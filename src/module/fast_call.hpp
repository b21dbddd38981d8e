// Fast host entry points for the operations the host calls most often.
//
// A pybind11 registration runs its generic dispatcher on every call: the host builds a
// bound method and an argument tuple, the dispatcher fills per-call vectors, tries each
// overload first without and then with implicit conversion, and its lock release looks
// up the interpreter-wide internals. For a call whose own work is about 100 ns that is
// most of the cost. A fast entry is a vectorcall function (METH_FASTCALL |
// METH_KEYWORDS) installed under the registered name, in the registered place, that
// handles the common argument forms itself: host floats (numpy.float64 included) and
// exact ints, given by position or by keyword. Any other form (booleans, objects
// converted through __float__ or __index__, missing or surplus arguments, unknown
// keywords, instances
// without a native value) is handed unchanged to the original registration, so every
// conversion rule, TypeError text and result of the registration stays as it was.
// Native exceptions go through the module's exception translators, exactly as from the
// dispatcher.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include <pybind11/pybind11.h>

#include "math/state_vector.hpp"
#include "math/vec3.hpp"
#include "module/convert.hpp"

namespace orrim::native::bind {

namespace py = pybind11;

// The largest number of parameters a fast entry takes.
inline constexpr std::size_t kFastMaxParams = 6;

// One fast entry: its method definition, parameter names and the registration it
// falls back to. Entries live in static storage for the life of the process (the
// module does not support sub-interpreters and is never unloaded).
struct FastEntry {
    PyMethodDef def{};
    std::array<const char*, kFastMaxParams> param_names{};
    std::size_t param_count = 0;
    std::size_t required = 0; // parameters without a default come first
    std::array<PyObject*, kFastMaxParams> interned{};
    PyObject* fallback = nullptr; // the original registration (a strong reference)
    std::string doc;
    RecycledResult recycled; // for entries returning float lists, tuples or state pairs
};

// A fast entry named name running fn, with the parameter names in order; the first
// `required` of them have no default.
FastEntry fast_entry(const char* name, PyCFunctionFastWithKeywords fn,
                     std::initializer_list<const char*> params, std::size_t required);

// Replaces the method `entry.def.ml_name` of the registered class cls by a method
// descriptor running entry.def.ml_meth; the original method becomes the fallback.
void install_fast_method(py::handle cls, FastEntry& entry);

// Replaces the module function `entry.def.ml_name` by a builtin function running
// entry.def.ml_meth; the original function becomes the fallback.
void install_fast_function(py::module_& m, FastEntry& entry);

// Hands a method call unchanged to the original registration (self first).
PyObject* fallback_method(const FastEntry& entry, PyObject* self, PyObject* const* args,
                          Py_ssize_t nargsf, PyObject* kwnames);

// Hands a function call unchanged to the original registration.
PyObject* fallback_function(const FastEntry& entry, PyObject* const* args, Py_ssize_t nargsf,
                            PyObject* kwnames);

// Places the call's arguments into slots[0..kFastMaxParams) by position and by keyword
// (keywords matched by the identity of the interned name, as the interpreter passes
// literal keywords); absent optional parameters are null. False (nothing raised) for
// any other shape: the caller then falls back.
inline bool bind_arguments(const FastEntry& entry, PyObject* const* args, Py_ssize_t nargsf,
                           PyObject* kwnames, PyObject** slots) {
    const auto nargs = static_cast<std::size_t>(PyVectorcall_NARGS(nargsf));
    if (nargs > entry.param_count) {
        return false;
    }
    if (kwnames == nullptr) {
        // All by position, the common call.
        if (nargs < entry.required) {
            return false;
        }
        // A fixed trip count: six selects, no copy loop or library call.
        for (std::size_t i = 0; i < kFastMaxParams; ++i) {
            slots[i] = i < nargs ? args[i] : nullptr;
        }
        return true;
    }
    for (std::size_t i = 0; i < entry.param_count; ++i) {
        slots[i] = i < nargs ? args[i] : nullptr;
    }
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* name = PyTuple_GET_ITEM(kwnames, k);
        std::size_t j = 0;
        while (j < entry.param_count && entry.interned[j] != name) {
            ++j;
        }
        if (j == entry.param_count || slots[j] != nullptr) {
            return false;
        }
        slots[j] = args[nargs + static_cast<std::size_t>(k)];
    }
    for (std::size_t i = 0; i < entry.required; ++i) {
        if (slots[i] == nullptr) {
            return false;
        }
    }
    return true;
}

// A host float, or an exact host int converted as float() does. False (nothing raised)
// for anything else. A float subclass (numpy.float64 among them) gives its stored
// value, as the registration's conversion reads it (a float's __float__ is not called).
inline bool fast_real(PyObject* obj, double& out) {
    if (PyFloat_Check(obj)) {
        out = PyFloat_AS_DOUBLE(obj);
        return true;
    }
    if (PyLong_CheckExact(obj)) {
        out = PyLong_AsDouble(obj);
        if (out == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        return true;
    }
    return false;
}

// An optional real parameter: its default when absent.
inline bool fast_real_or(PyObject* obj, double fallback_value, double& out) {
    if (obj == nullptr) {
        out = fallback_value;
        return true;
    }
    return fast_real(obj, out);
}

// An exact host int that fits a 32-bit signed integer. False (nothing raised) otherwise.
inline bool fast_int32(PyObject* obj, std::int32_t& out) {
    if (!PyLong_CheckExact(obj)) {
        return false;
    }
    long long v = 0;
    auto* number = reinterpret_cast<PyLongObject*>(obj);
    if (PyUnstable_Long_IsCompact(number)) {
        // One digit or less: read inline, no call.
        v = static_cast<long long>(PyUnstable_Long_CompactValue(number));
    } else {
        int overflow = 0;
        v = PyLong_AsLongLongAndOverflow(obj, &overflow);
        if (overflow != 0) {
            return false;
        }
    }
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    out = static_cast<std::int32_t>(v);
    return true;
}

// An exact host tuple or list of exactly three fast_real values. False (nothing raised)
// otherwise: the vec3 reader then gives its own message for a wrong length.
inline bool fast_vec3(PyObject* obj, Vec3& out) {
    PyObject* const* items = nullptr;
    if (PyTuple_CheckExact(obj) && PyTuple_GET_SIZE(obj) == 3) {
        items = &PyTuple_GET_ITEM(obj, 0);
    } else if (PyList_CheckExact(obj) && PyList_GET_SIZE(obj) == 3) {
        items = &PyList_GET_ITEM(obj, 0);
    } else {
        return false;
    }
    return fast_real(items[0], out.x) && fast_real(items[1], out.y) && fast_real(items[2], out.z);
}

// The native object held by a host instance of a registered class, or null when the
// instance holds none (the caller then falls back, and the registration reports it).
// Classes with fast methods use single inheritance only, so the stored pointer is the
// base pointer too, as the generic caster also assumes.
template <class T> T* native_self(PyObject* self) {
    auto* inst = reinterpret_cast<py::detail::instance*>(self);
    if (!inst->simple_layout || !inst->simple_holder_constructed) {
        return nullptr;
    }
    return static_cast<T*>(inst->simple_value_holder[0]);
}

// Releases the interpreter lock for a scope and takes it back on leaving it, also when
// an exception leaves the scope.
class ReleasedLock {
  public:
    ReleasedLock() : state_(PyEval_SaveThread()) {}
    ReleasedLock(const ReleasedLock&) = delete;
    ReleasedLock& operator=(const ReleasedLock&) = delete;
    ~ReleasedLock() { PyEval_RestoreThread(state_); }

  private:
    PyThreadState* state_;
};

// Runs body (which returns a new reference or null with an error set) and turns a
// native exception into the host exception the module's translators give it.
template <class Body> PyObject* guarded(Body&& body) {
    try {
        return body();
    } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
#ifdef __GLIBCXX__
    } catch (abi::__forced_unwind&) {
        throw;
#endif
    } catch (...) {
        py::detail::try_translate_exceptions();
        return nullptr;
    }
}

} // namespace orrim::native::bind
