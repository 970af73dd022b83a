#include "filter.hpp"

namespace frame {

PyObject* filter_missing(PyObject* first, PyObject* second) {
    Ref it = Ref::steal(PyObject_GetIter(first));
    if (!it) return nullptr;
    Ref result = Ref::steal(PyList_New(0));
    if (!result) return nullptr;
    int r = for_each_iter(it.get(), [&](PyObject* element) -> int {
        int found = PySequence_Contains(second, element);
        if (found < 0) return -1;
        if (!found && PyList_Append(result.get(), element) < 0) return -1;
        return 0;
    });
    if (r < 0) return nullptr;
    return result.release();
}

}  // namespace frame
