// The filter shared by freshtriples and setminus:
//
//     [x for x in first if x not in second]
#include "filter.hpp"

#include "detail/compare.hpp"

namespace frame {

namespace {

// An item of a tuple that plain_eq compares with its like.
inline bool plain_item(PyObject* o) {
    return PyLong_CheckExact(o) || (PyUnicode_CheckExact(o) && str_ready(o));
}

// plain_eq(a, b) for a plain item b.
inline int plain_item_eq(PyObject* a, PyObject* b) {
    if (Py_TYPE(a) != Py_TYPE(b)) return -1;
    if (PyLong_CheckExact(b)) return detail::exact_int_equal(a, b);
    return str_ready(a) ? int(detail::exact_str_equal(a, b)) : -1;
}

// `entry == element` for an exact tuple entry and an exact tuple element
// of plain items, as the tuple's own compare runs it (item by item up to
// the shorter length, identity first, stopping at the first unequal pair;
// then the lengths): 1 or 0, or -1 when an item pair needs the protocol.
[[gnu::always_inline]] inline int plain_tuple_eq(PyObject* entry, PyObject* element) {
    Py_ssize_t n = PyTuple_GET_SIZE(entry), m = PyTuple_GET_SIZE(element);
    for (Py_ssize_t k = 0; k < n && k < m; ++k) {
        PyObject* a = PyTuple_GET_ITEM(entry, k);
        PyObject* b = PyTuple_GET_ITEM(element, k);
        if (a == b) continue;
        int r = plain_item_eq(a, b);
        if (r <= 0) return r;
    }
    return n == m;
}

// `element in seq` for an exact list (List) or tuple, as its containment
// runs it: every entry in turn, the entry on the left, identity first, then
// `==`.  An entry that `plain(entry)` settles (1 or 0) is read in place; any
// other is compared through the protocol, held meanwhile, and the size and
// the items are read afresh after it, as its `__eq__` may change the list.
template <bool List, class Plain>
int scan(PyObject* seq, PyObject* element, Plain plain) {
    for (Py_ssize_t i = 0; i < Py_SIZE(seq); ++i) {
        PyObject* entry = List ? PyList_GET_ITEM(seq, i) : PyTuple_GET_ITEM(seq, i);
        int r = entry == element ? 1 : plain(entry);
        if (r < 0) {
            Ref held = Ref::borrow(entry);
            r = PyObject_RichCompareBool(entry, element, Py_EQ);
        }
        if (r) return r;
    }
    return 0;
}

// The scan for an element that plain_eq (or plain_tuple_eq) compares with
// entries of its own kind: an exact int, a ready exact str, or an exact
// tuple of those.  -2 for any other element.
template <bool List>
int plain_contains(PyObject* seq, PyObject* element) {
    if (PyLong_CheckExact(element))
        return scan<List>(seq, element, [element](PyObject* e) {
            return PyLong_CheckExact(e) ? int(detail::exact_int_equal(e, element)) : -1;
        });
    if (PyUnicode_CheckExact(element)) {
        if (!str_ready(element)) return -2;
        return scan<List>(seq, element, [element](PyObject* e) {
            return PyUnicode_CheckExact(e) && str_ready(e) ? int(detail::exact_str_equal(e, element))
                                                          : -1;
        });
    }
    if (PyTuple_CheckExact(element)) {
        for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(element); ++k)
            if (!plain_item(PyTuple_GET_ITEM(element, k))) return -2;
        return scan<List>(seq, element, [element](PyObject* e) {
            return PyTuple_CheckExact(e) ? plain_tuple_eq(e, element) : -1;
        });
    }
    return -2;
}

// `element in second` through the container's own containment slot, as
// the interpreter's `in` reaches it, else the search through its iteration.
inline int contains(PyObject* second, PyObject* element) {
    PySequenceMethods* sq = Py_TYPE(second)->tp_as_sequence;
    if (sq && sq->sq_contains) return sq->sq_contains(second, element);
    return PySequence_Contains(second, element);
}

// `element in second` for an exact list (List) or tuple.  Plain elements are
// scanned in place: wins "setminus 20,000 ints against a 200-list" about 5x
// (435M to 84M instructions), "... strs against a 200-list" about 3x (591M
// to 183M) and "freshtriples 20000 against 200 in a list" about 4.5x (1078M
// to 240M).
template <bool List>
inline int contains_in(PyObject* second, PyObject* element) {
    int r = plain_contains<List>(second, element);
    return r != -2 ? r : contains(second, element);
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
    // [x for x in first if x not in second]
    // The iteration of `first` is taken before the result list is made.
    Cursor cursor;
    if (cursor.open(first) < 0) return nullptr;
    Ref result = Ref::steal(PyList_New(0));
    if (!result) return nullptr;
    auto run = [&](auto is_in) {
        return for_each_cursor(cursor, [&](PyObject* x) -> int {
            int found = is_in(second, x);
            if (found < 0) return -1;
            if (!found && append(result.get(), x) < 0) return -1;
            return 0;
        });
    };
    // The type of `second` is settled once when it is a built-in one:
    // caller code can change the class of an object, and the slots of a
    // class, only for classes of its own.
    PyTypeObject* type = Py_TYPE(second);
    PySequenceMethods* sq = type->tp_as_sequence;
    int r;
    if (type == &PyList_Type)
        r = run([](PyObject* s, PyObject* e) { return contains_in<true>(s, e); });
    else if (type == &PyTuple_Type)
        r = run([](PyObject* s, PyObject* e) { return contains_in<false>(s, e); });
    else if (!(type->tp_flags & Py_TPFLAGS_HEAPTYPE) && sq && sq->sq_contains)
        r = run([slot = sq->sq_contains](PyObject* s, PyObject* e) { return slot(s, e); });
    else
        r = run([](PyObject* s, PyObject* e) { return contains(s, e); });
    if (r < 0) return nullptr;
    return result.release();
}

}  // namespace frame
