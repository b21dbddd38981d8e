#include "module/fast_call.hpp"

#include <stdexcept>

namespace orrim::native::bind {

namespace {

// Interns the parameter names (keywords are matched by identity) and keeps the
// original registration and its docstring (None in the shipped module; the generated
// signature in stub builds) for the fast entry.
void prepare(FastEntry& entry, py::object original) {
    if (entry.param_count > kFastMaxParams || entry.required > entry.param_count) {
        throw std::logic_error("fast entry has an invalid parameter list");
    }
    for (std::size_t i = 0; i < entry.param_count; ++i) {
        entry.interned[i] = PyUnicode_InternFromString(entry.param_names[i]);
        if (entry.interned[i] == nullptr) {
            throw py::error_already_set();
        }
    }
    const py::object doc = original.attr("__doc__");
    if (!doc.is_none()) {
        entry.doc = doc.cast<std::string>();
        entry.def.ml_doc = entry.doc.c_str();
    }
    entry.fallback = original.release().ptr();
}

// Calls the fallback with self (if any) in front of the vectorcall arguments.
PyObject* call_fallback(PyObject* fallback, PyObject* self, PyObject* const* args,
                        Py_ssize_t nargsf, PyObject* kwnames) {
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const Py_ssize_t nkw = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
    if (self == nullptr) {
        return PyObject_Vectorcall(fallback, args, static_cast<std::size_t>(nargs), kwnames);
    }
    // One slot in front for self; calls with more arguments than any fast entry takes
    // are still forwarded whole through a tuple.
    constexpr Py_ssize_t kStack = 2 * kFastMaxParams + 1;
    if (nargs + nkw + 1 > kStack) {
        PyObject* bound = PyMethod_New(fallback, self);
        if (bound == nullptr) {
            return nullptr;
        }
        PyObject* out = PyObject_Vectorcall(bound, args, static_cast<std::size_t>(nargs), kwnames);
        Py_DECREF(bound);
        return out;
    }
    PyObject* stack[kStack];
    stack[0] = self;
    for (Py_ssize_t i = 0; i < nargs + nkw; ++i) {
        stack[i + 1] = args[i];
    }
    return PyObject_Vectorcall(fallback, stack, static_cast<std::size_t>(nargs + 1), kwnames);
}

} // namespace

FastEntry fast_entry(const char* name, PyCFunctionFastWithKeywords fn,
                     std::initializer_list<const char*> params, std::size_t required) {
    FastEntry entry;
    entry.def.ml_name = name;
    entry.def.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
    entry.def.ml_flags = METH_FASTCALL | METH_KEYWORDS;
    std::size_t i = 0;
    for (const char* p : params) {
        if (i < kFastMaxParams) {
            entry.param_names[i] = p;
        }
        ++i;
    }
    entry.param_count = i;
    entry.required = required;
    return entry;
}

void install_fast_method(py::handle cls, FastEntry& entry) {
    // Reading the attribute from the class gives the registered function itself, which
    // takes self as its first argument.
    prepare(entry, cls.attr(entry.def.ml_name));
    PyObject* descr = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(cls.ptr()), &entry.def);
    if (descr == nullptr) {
        throw py::error_already_set();
    }
    cls.attr(entry.def.ml_name) = py::reinterpret_steal<py::object>(descr);
}

void install_fast_function(py::module_& m, FastEntry& entry) {
    prepare(entry, m.attr(entry.def.ml_name));
    // The builtin's self is unused by the fast path; the module is passed, as for any
    // module-level builtin.
    PyObject* fn = PyCFunction_NewEx(&entry.def, m.ptr(), m.attr("__name__").ptr());
    if (fn == nullptr) {
        throw py::error_already_set();
    }
    m.attr(entry.def.ml_name) = py::reinterpret_steal<py::object>(fn);
}

PyObject* fallback_method(const FastEntry& entry, PyObject* self, PyObject* const* args,
                          Py_ssize_t nargsf, PyObject* kwnames) {
    return call_fallback(entry.fallback, self, args, nargsf, kwnames);
}

PyObject* fallback_function(const FastEntry& entry, PyObject* const* args, Py_ssize_t nargsf,
                            PyObject* kwnames) {
    return call_fallback(entry.fallback, nullptr, args, nargsf, kwnames);
}

} // namespace orrim::native::bind
