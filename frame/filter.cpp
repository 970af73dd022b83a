#include "filter.hpp"

namespace frame {

namespace {

// `element in second`: the container's own containment slot, as the
// interpreter's `in` reaches it, else the search through its iteration.
inline int contains(PyObject* second, PyObject* element) {
    PySequenceMethods* sq = Py_TYPE(second)->tp_as_sequence;
    if (sq && sq->sq_contains) return sq->sq_contains(second, element);
    return PySequence_Contains(second, element);
}

// PyList_Append, without the call while the list has room.
inline int append(PyObject* list, PyObject* item) {
    PyListObject* l = reinterpret_cast<PyListObject*>(list);
    Py_ssize_t n = Py_SIZE(l);
    if (n < l->allocated) {
        PyList_SET_ITEM(list, n, Py_NewRef(item));
        Py_SET_SIZE(l, n + 1);
        return 0;
    }
    return PyList_Append(list, item);
}

}  // namespace

PyObject* filter_missing(PyObject* first, PyObject* second) {
    // An exact list or tuple is walked by index, as its own iterator walks
    // it; anything else through a fresh iterator, taken before the result
    // list is made.
    Ref it;
    if (!PyList_CheckExact(first) && !PyTuple_CheckExact(first)) {
        it = Ref::steal(PyObject_GetIter(first));
        if (!it) return nullptr;
    }
    Ref result = Ref::steal(PyList_New(0));
    if (!result) return nullptr;
    auto test = [&](PyObject* element) -> int {
        int found = contains(second, element);
        if (found < 0) return -1;
        if (!found && append(result.get(), element) < 0) return -1;
        return 0;
    };
    int r = it ? for_each_iter(it.get(), test) : for_each(first, test);
    if (r < 0) return nullptr;
    return result.release();
}

}  // namespace frame
