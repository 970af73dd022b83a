// Subscript with a small non-negative int, as `obj[i]` in source code.
#pragma once

#include "frame.hpp"

namespace frame {

// obj[i] for a constant index i >= 0: new reference, or NULL with the
// interpreter's exception.  An exact tuple or list long enough is read
// directly; everything else (and an index out of range, for the message)
// goes through the object's own subscript.
inline PyObject* getitem_int(PyObject* obj, Py_ssize_t i) {
    if (PyTuple_CheckExact(obj) && i < PyTuple_GET_SIZE(obj)) return Py_NewRef(PyTuple_GET_ITEM(obj, i));
    if (PyList_CheckExact(obj) && i < PyList_GET_SIZE(obj)) return Py_NewRef(PyList_GET_ITEM(obj, i));
    Ref index = Ref::steal(PyLong_FromSsize_t(i));
    if (!index) return nullptr;
    return PyObject_GetItem(obj, index.get());
}

}  // namespace frame
