#include "sets.hpp"

namespace frame {

PyObject* list_of_length(Py_ssize_t n) {
    // list(x) and sorted(x) make room for exactly the length x reports,
    // rounded up to an even count.
    PyObject* list = PyList_New((n + 1) & ~Py_ssize_t{1});
    if (list) Py_SET_SIZE(list, n);
    return list;
}

PyObject* set_list(PyObject* set) {
    Py_ssize_t n = PySet_GET_SIZE(set);
    PyObject* list = list_of_length(n);
    if (!list) return nullptr;
    Py_ssize_t pos = 0, i = 0;
    PyObject* key;
    Py_hash_t hash;
    while (i < n && _PySet_NextEntry(set, &pos, &key, &hash)) PyList_SET_ITEM(list, i++, Py_NewRef(key));
    return list;
}

}  // namespace frame
