// kindcheck(a, b, eltern_dict): whether b equals a or one of the ancestors
// reached from a by following parent links.
#include "dictkeys.hpp"
#include "frame.hpp"

#include <cstdint>

using frame::Ref;

namespace {

// Changed by every change made to the dict.
inline uint64_t version(PyObject* dict) {
    return reinterpret_cast<PyDictObject*>(dict)->ma_version_tag;
}

// A dict whose keys are not all str is read through, to learn whether one
// look-up may answer both the containment test and the subscript, only
// after the walk has taken one step the general way for every this many
// entries: the read costs less than the steps it follows.
constexpr Py_ssize_t kEntriesPerStep = 8;

PyObject* kindcheck(frame::Function*, PyObject* const* args) {
    PyObject* a = args[0];
    PyObject* b = args[1];
    PyObject* eltern_dict = args[2];

    int same = frame::eq(a, b);
    if (same < 0) return nullptr;
    if (same) Py_RETURN_TRUE;

    // An exact str or int looked up in an exact dict of exact str and int
    // keys is hashed and compared by value with no code of the caller's
    // run, so between the containment test and the subscript nothing can
    // change the dict: one look-up answers both.  `plain` records that the
    // keys were found so while the dict had the version `plain_version`.
    const bool exact = PyDict_CheckExact(eltern_dict);
    bool plain = false;
    uint64_t plain_version = 0;
    Py_ssize_t walked = 0;  // general steps since the keys were last read

    // The walk keeps no record of the nodes it has seen: a cycle of parent
    // links that never meets b repeats until the pending-work check ends
    // the call (a KeyboardInterrupt, for example), as the loop in source
    // code would.
    frame::Pending check;
    Ref current = Ref::borrow(a);
    for (;;) {
        PyObject* node = current.get();
        bool looked_up = false;
        if (exact && (PyUnicode_CheckExact(node) || PyLong_CheckExact(node))) {
            if (plain && version(eltern_dict) != plain_version) plain = false;
            if (!plain) {
                if (frame::dict_has_only_str_keys(eltern_dict)) {
                    plain = true;
                } else if (++walked * kEntriesPerStep >= frame::dict_entry_count(eltern_dict)) {
                    walked = 0;
                    plain = frame::dict_has_plain_keys(eltern_dict);
                }
                plain_version = version(eltern_dict);
            }
            if (plain) {
                PyObject* parent = PyDict_GetItemWithError(eltern_dict, node);
                if (!parent) {
                    if (PyErr_Occurred()) return nullptr;
                    Py_RETURN_FALSE;
                }
                current = Ref::borrow(parent);
                looked_up = true;
            }
        }
        if (!looked_up) {
            // `current` holds the node while the map's code may run.
            int has_parent = exact ? PyDict_Contains(eltern_dict, node)
                                   : PySequence_Contains(eltern_dict, node);
            if (has_parent < 0) return nullptr;
            if (!has_parent) Py_RETURN_FALSE;
            current = Ref::steal(exact ? Py_TYPE(eltern_dict)->tp_as_mapping->mp_subscript(eltern_dict, node)
                                       : PyObject_GetItem(eltern_dict, node));
            if (!current) return nullptr;
        }
        int found = frame::eq(current.get(), b);
        if (found < 0) return nullptr;
        if (found) Py_RETURN_TRUE;
        if (check() < 0) return nullptr;
    }
}

const frame::Spec kindcheck_spec{
    .name = "kindcheck",
    .params = {"a", "b", "eltern_dict"},
    .body = kindcheck,
};

}  // namespace

FRAME_MODULE(kindcheck, frame::def(kindcheck_spec))
