// The constants of a definition, as a code object's co_consts: a tuple made
// once when the module body runs, read by position with names from an enum
// that ends in its count:
//
//     enum Const { kMax, kKeyNames, kConstCount };
//     PyObject* consts() {
//         return frame::constants<kConstCount>(frame::str("max"), frame::names({"key"}));
//     }
#pragma once

#include "frame.hpp"

namespace frame {

// A tuple that takes over `items`, new references in order; NULL, with every
// item released, when any of them is NULL (its exception is set).
inline PyObject* pack(std::initializer_list<PyObject*> items) {
    bool ok = true;
    for (PyObject* p : items) ok = ok && p;
    PyObject* t = ok ? PyTuple_New(static_cast<Py_ssize_t>(items.size())) : nullptr;
    if (!t) {
        for (PyObject* p : items) Py_XDECREF(p);
        return nullptr;
    }
    Py_ssize_t i = 0;
    for (PyObject* p : items) PyTuple_SET_ITEM(t, i++, p);
    return t;
}

// The constants tuple, checked against the count of names at compile time.
template <auto Count, class... Items>
PyObject* constants(Items... items) {
    static_assert(sizeof...(Items) == static_cast<size_t>(Count),
                  "one constant for each name of the enum");
    return pack({static_cast<PyObject*>(items)...});
}

// An interned str, as names and short literals in code are.
inline PyObject* str(const char* s) { return PyUnicode_InternFromString(s); }

// A tuple of interned names: the keyword names of a call, or a from-list.
inline PyObject* names(std::initializer_list<const char*> list) {
    PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(list.size()));
    if (!t) return nullptr;
    Py_ssize_t i = 0;
    for (const char* s : list) {
        PyObject* n = PyUnicode_InternFromString(s);
        if (!n) {
            Py_DECREF(t);
            return nullptr;
        }
        PyTuple_SET_ITEM(t, i++, n);
    }
    return t;
}

inline PyObject* integer(long v) { return PyLong_FromLong(v); }
inline PyObject* floating(double v) { return PyFloat_FromDouble(v); }

}  // namespace frame
