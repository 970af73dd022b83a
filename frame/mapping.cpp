/*
 * Reads, stores and walks mappings with the results interpreted code would get, using dict's C
 * functions directly where the type's methods are dict's own and the generic protocol otherwise.
 * Subclasses are judged by comparing what a type lookup finds with dict's own entry. A MappingWalk
 * must be opened with success before next() is called; open() settles whether later calls read the
 * dict in place or draw on an iterator.
 */
#include "mapping.hpp"

namespace frame {

PyObject* subscript(PyObject* mapping, PyObject* key) {
    PyTypeObject* type = Py_TYPE(mapping);
    if (type == &PyDict_Type) return PyDict_Type.tp_as_mapping->mp_subscript(mapping, key);
    if (PyDict_Check(mapping)) {
        // Interned once for the process; dict's own method of that name
        // cannot change (a built-in type's attributes are fixed).
        static PyObject* const name = PyUnicode_InternFromString("__getitem__");
        if (!name) return nullptr;
        static PyObject* const dict_getitem = type_lookup(&PyDict_Type, name);
        // Identity is the test: an override anywhere ahead of dict in the type's bases gives
        // another object and falls through to the generic call. The lookup is made on each call,
        // so a method assigned to the class later is noticed.
        if (dict_getitem && type_lookup(type, name) == dict_getitem) {
            if (Py_EnterRecursiveCall(" while calling a Python object")) return nullptr;
            PyObject* result = PyDict_Type.tp_as_mapping->mp_subscript(mapping, key);
            Py_LeaveRecursiveCall();
            return result;
        }
    }
    return PyObject_GetItem(mapping, key);
}

int setitem(PyObject* mapping, PyObject* key, PyObject* value) {
    PyTypeObject* type = Py_TYPE(mapping);
    if (type == &PyDict_Type) return PyDict_SetItem(mapping, key, value);
    if (PyDict_Check(mapping)) {
        static PyObject* const name = PyUnicode_InternFromString("__setitem__");
        if (!name) return -1;
        static PyObject* const dict_setitem = type_lookup(&PyDict_Type, name);
        if (dict_setitem && type_lookup(type, name) == dict_setitem) {
            if (Py_EnterRecursiveCall(" while calling a Python object")) return -1;
            const int result = PyDict_SetItem(mapping, key, value);
            Py_LeaveRecursiveCall();
            return result;
        }
    }
    return PyObject_SetItem(mapping, key, value);
}

bool subscripts_as_dict(PyObject* mapping) {
    PyTypeObject* type = Py_TYPE(mapping);
    if (type == &PyDict_Type) return true;
    if (!PyDict_Check(mapping)) return false;
    static PyObject* const get_name = PyUnicode_InternFromString("__getitem__");
    static PyObject* const set_name = PyUnicode_InternFromString("__setitem__");
    if (!get_name || !set_name) {
        // A bool result can't carry an exception; false merely sends the caller the general way.
        PyErr_Clear();
        return false;
    }
    static PyObject* const dict_get = type_lookup(&PyDict_Type, get_name);
    static PyObject* const dict_set = type_lookup(&PyDict_Type, set_name);
    return dict_get && dict_set && type_lookup(type, get_name) == dict_get &&
           type_lookup(type, set_name) == dict_set;
}


int MappingWalk::open(PyObject* mapping, PyObject* method, What what) {
    items_ = what == Items;
    // used_ keeps the size expected throughout the walk, while left_ counts down the items still
    // due.
    auto in_place = [&] {
        dict_ = Ref::borrow(mapping);
        used_ = left_ = PyDict_GET_SIZE(mapping);
        return 0;
    };
    if (PyDict_CheckExact(mapping)) return in_place();
    PyObject* found = nullptr;
    const int unbound = _PyObject_GetMethod(mapping, method, &found);
    Ref m = Ref::steal(found);
    if (!m) return -1;
    Ref view;
    if (unbound) {
        // An instance attribute that shadows the method comes back with unbound as 0, so it is
        // called, not bypassed.
        if (PyDict_Check(mapping) && m.get() == type_lookup(&PyDict_Type, method)) return in_place();
        view = Ref::steal(PyObject_CallOneArg(m.get(), mapping));
    } else {
        view = Ref::steal(PyObject_CallNoArgs(m.get()));
    }
    if (!view) return -1;
    it_ = Ref::steal(PyObject_GetIter(view.get()));
    return it_ ? 0 : -1;
}

int MappingWalk::next(Ref* key, Ref* value) {
    if (PyObject* d = dict_.get()) {
        // A negative used_ marks a walk that has ended or failed; further calls give 0 without
        // reading the dict.
        if (used_ < 0) return 0;
        if (PyDict_GET_SIZE(d) != used_) {
            PyErr_SetString(PyExc_RuntimeError, "dictionary changed size during iteration");
            used_ = -1;
            return -1;
        }
        PyObject *k, *v;
        if (!PyDict_Next(d, &pos_, &k, &v)) {
            used_ = -1;
            return 0;
        }
        // Catches changes that keep the size. With {a, b}, left_ starts at 2; if a is deleted and
        // c added after a was given, b brings left_ to 0, and finding c then raises.
        if (left_ == 0) {
            PyErr_SetString(PyExc_RuntimeError, "dictionary keys changed during iteration");
            used_ = -1;
            return -1;
        }
        --left_;
        // The key is written for Items alone, so a Values caller may pass null for it.
        if (items_) *key = Ref::borrow(k);
        *value = Ref::borrow(v);
        return 1;
    }
    Ref item = Ref::steal(iter_next(it_.get()));
    // A null item means either exhaustion or an error; the pending exception tells them apart.
    if (!item) return PyErr_Occurred() ? -1 : 0;
    if (!items_) {
        *value = std::move(item);
        return 1;
    }
    // Unpacked into locals first, so a failure leaves the caller's key and value untouched.
    Ref kv[2];
    if (unpack(item.get(), 2, kv) < 0) return -1;
    *key = std::move(kv[0]);
    *value = std::move(kv[1]);
    return 1;
}

}  // namespace frame
