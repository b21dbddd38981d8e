#include "module/slot_records.hpp"

#include <string>

namespace orrim::native::bind {

namespace {

PyObject* make_record(PyTypeObject* cls, PyObject* const* slots, PyObject* const* values,
                      std::size_t n) {
    // object.__new__(cls): no arguments, so no __init__ check applies.
    static PyObject* const no_args = PyTuple_New(0);
    if (no_args == nullptr) {
        return nullptr;
    }
    PyObject* obj = PyBaseObject_Type.tp_new(cls, no_args, nullptr);
    if (obj == nullptr) {
        return nullptr;
    }
    // Each slot of a new instance is empty: the value is stored at the slot's offset, as
    // the descriptor's __set__ stores an object slot (the builder admits no other kind).
    for (std::size_t k = 0; k < n; ++k) {
        const PyMemberDef* member = reinterpret_cast<PyMemberDescrObject*>(slots[k])->d_member;
        auto** slot = reinterpret_cast<PyObject**>(reinterpret_cast<char*>(obj) + member->offset);
        Py_XSETREF(*slot, Py_NewRef(values[k]));
    }
    return obj;
}

// The builder's body: self is (cls, descriptor...), one value per descriptor, given by
// position.
PyObject* build(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    const Py_ssize_t n = PyTuple_GET_SIZE(self) - 1;
    auto* cls = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(self, 0));
    if (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0) {
        PyErr_Format(PyExc_TypeError, "%s record takes no keyword arguments", cls->tp_name);
        return nullptr;
    }
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (nargs != n) {
        PyErr_Format(PyExc_TypeError, "%s record takes %zd values (%zd given)", cls->tp_name, n,
                     nargs);
        return nullptr;
    }
    return make_record(cls, &PyTuple_GET_ITEM(self, 1), args, static_cast<std::size_t>(n));
}

PyMethodDef g_build_def = {
    "record", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&build)),
    METH_FASTCALL | METH_KEYWORDS,
    "record(*values): a record of the builder's class, one value per field in order."};

std::string type_name(py::handle obj) {
    return Py_TYPE(obj.ptr())->tp_name;
}

} // namespace

py::object slot_record_builder(py::handle cls, const std::vector<std::string>& fields) {
    if (!PyType_Check(cls.ptr())) {
        throw py::type_error("record class must be a class, not " + type_name(cls));
    }
    auto* tp = reinterpret_cast<PyTypeObject*>(cls.ptr());
    const std::string name = tp->tp_name;
    if (tp->tp_new != PyBaseObject_Type.tp_new) {
        throw py::type_error(name + " has its own __new__; records are made by object.__new__");
    }
    const py::object own = cls.attr("__dict__");
    py::tuple self(fields.size() + 1);
    self[0] = cls;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const py::str field(fields[k]);
        PyObject* descr = nullptr;
        if (own.contains(field)) {
            descr = own[field].ptr();
        }
        if (descr == nullptr || !Py_IS_TYPE(descr, &PyMemberDescr_Type)) {
            throw py::value_error(name + "." + fields[k] + " is not a slot of the class");
        }
        // A slot declared in __slots__ of the class (or of a base: the instance's layout
        // has it) holds any object and is writable.
        const PyMemberDef* member = reinterpret_cast<PyMemberDescrObject*>(descr)->d_member;
        if (member->type != Py_T_OBJECT_EX || (member->flags & Py_READONLY) != 0 ||
            !PyType_IsSubtype(tp, PyDescr_TYPE(descr))) {
            throw py::value_error(name + "." + fields[k] + " is not a writable object slot");
        }
        self[k + 1] = py::reinterpret_borrow<py::object>(descr);
    }
    PyObject* fn = PyCFunction_NewEx(&g_build_def, self.ptr(), nullptr);
    if (fn == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(fn);
}

SlotRecord::SlotRecord(py::handle builder, const char* what) {
    PyObject* b = builder.ptr();
    if (!PyCFunction_Check(b) ||
        PyCFunction_GET_FUNCTION(b) != g_build_def.ml_meth) {
        throw py::type_error(std::string(what) +
                             " must be a record builder (from _slot_builder), not " +
                             type_name(builder));
    }
    PyObject* self = PyCFunction_GET_SELF(b);
    cls_ = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(self, 0));
    slots_ = &PyTuple_GET_ITEM(self, 1);
    size_ = static_cast<std::size_t>(PyTuple_GET_SIZE(self) - 1);
}

PyObject* SlotRecord::make(PyObject* const* values) const {
    return make_record(cls_, slots_, values, size_);
}

} // namespace orrim::native::bind
