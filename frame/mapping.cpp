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
        if (dict_getitem && type_lookup(type, name) == dict_getitem) {
            if (Py_EnterRecursiveCall(" while calling a Python object")) return nullptr;
            PyObject* result = PyDict_Type.tp_as_mapping->mp_subscript(mapping, key);
            Py_LeaveRecursiveCall();
            return result;
        }
    }
    return PyObject_GetItem(mapping, key);
}

uint64_t dict_version(PyObject* dict) {
    _Py_COMP_DIAG_PUSH
    _Py_COMP_DIAG_IGNORE_DEPR_DECLS
    return reinterpret_cast<PyDictObject*>(dict)->ma_version_tag;
    _Py_COMP_DIAG_POP
}

}  // namespace frame
