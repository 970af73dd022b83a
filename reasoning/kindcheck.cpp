// kindcheck(a, b, eltern_dict): whether b equals a or one of the ancestors
// reached from a by following parent links.
#include "dictkeys.hpp"
#include "frame.hpp"

using frame::Ref;

namespace {

PyObject* kindcheck(frame::Function*, PyObject* const* args) {
    PyObject* a = args[0];
    PyObject* b = args[1];
    PyObject* eltern_dict = args[2];

    int same = frame::eq(a, b);
    if (same < 0) return nullptr;
    if (same) Py_RETURN_TRUE;

    // The walk keeps no record of the nodes it has seen: a cycle of parent
    // links that never meets b repeats until the pending-work check ends
    // the call (a KeyboardInterrupt, for example), as the loop in source
    // code would.
    Ref current = Ref::borrow(a);
    for (;;) {
        // An exact str in a dict of exact str keys: the containment test
        // and the subscript are the same look-up, and nothing of the
        // caller's can run between them, so one look-up answers both.
        if (PyDict_CheckExact(eltern_dict) && PyUnicode_CheckExact(current.get()) &&
            frame::dict_has_only_str_keys(eltern_dict)) {
            PyObject* parent = PyDict_GetItemWithError(eltern_dict, current.get());
            if (!parent) {
                if (PyErr_Occurred()) return nullptr;
                Py_RETURN_FALSE;
            }
            current = Ref::borrow(parent);
            int found = frame::eq(current.get(), b);
            if (found < 0) return nullptr;
            if (found) Py_RETURN_TRUE;
            if (frame::check() < 0) return nullptr;
            continue;
        }
        int has_parent = PySequence_Contains(eltern_dict, current.get());
        if (has_parent < 0) return nullptr;
        if (!has_parent) Py_RETURN_FALSE;
        current = Ref::steal(PyObject_GetItem(eltern_dict, current.get()));
        if (!current) return nullptr;
        int found = frame::eq(current.get(), b);
        if (found < 0) return nullptr;
        if (found) Py_RETURN_TRUE;
        if (frame::check() < 0) return nullptr;
    }
}

const frame::Spec kindcheck_spec{
    .name = "kindcheck",
    .params = {"a", "b", "eltern_dict"},
    .body = kindcheck,
};

}  // namespace

FRAME_MODULE(kindcheck, frame::def(kindcheck_spec))
