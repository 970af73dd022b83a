// aisleorder(items, kategorie_reihenfolge): the names of (name, category)
// items ordered by the aisle position of their category; items of a
// category the order does not hold come last, in input order.
#include "frame.hpp"

using frame::Ref;

namespace {

// ---------------------------------------------------------------------------
// sort_key(item), closing over kategorie_reihenfolge.

enum SortKeyConst : Py_ssize_t { kIndex, kSortKeyConstCount };

PyObject* sort_key_consts() {
    Ref consts = Ref::steal(PyTuple_New(kSortKeyConstCount));
    if (!consts) return nullptr;
    PyObject* index = PyUnicode_InternFromString("index");
    if (!index) return nullptr;
    PyTuple_SET_ITEM(consts.get(), kIndex, index);
    return consts.release();
}

// Whether `a == b` can be decided here with nothing of the caller's run:
// sets *equal and returns true for exact str or exact int pairs.
inline bool quiet_equal(PyObject* a, PyObject* b, bool* equal) {
    if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)) {
        // The hash of an exact str runs nothing and is kept in the object, so
        // later searches for the same categories skip unequal texts at once.
        *equal = PyObject_Hash(a) == PyObject_Hash(b) && frame::exact_str_equal(a, b);
        return true;
    }
    if (PyLong_CheckExact(a) && PyLong_CheckExact(b)) {
        *equal = frame::exact_int_equal(a, b);
        return true;
    }
    return false;
}

constexpr Py_ssize_t kAbsent = -1;
constexpr Py_ssize_t kFailed = -2;

// The position list.index / tuple.index give for `value` in the exact list
// or tuple `seq`: identity first, then `element == value`, against the
// current length (an element's __eq__ may change a list).  kAbsent when no
// element matches, kFailed with the comparison's exception.
Py_ssize_t find(PyObject* seq, PyObject* value) {
    const bool is_list = PyList_CheckExact(seq);
    for (Py_ssize_t i = 0; i < Py_SIZE(seq); ++i) {
        PyObject* element = is_list ? PyList_GET_ITEM(seq, i) : PyTuple_GET_ITEM(seq, i);
        if (element == value) return i;
        bool equal;
        if (quiet_equal(element, value, &equal)) {
            if (equal) return i;
            continue;
        }
        Ref keep = Ref::borrow(element);
        int r = PyObject_RichCompareBool(element, value, Py_EQ);
        if (r > 0) return i;
        if (r < 0) return kFailed;
    }
    return kAbsent;
}

// The key (position, flag).  `position` is the index method's result.
PyObject* make_key(PyObject* position, long flag) {
    Ref f = Ref::steal(PyLong_FromLong(flag));
    if (!f) return nullptr;
    return PyTuple_Pack(2, position, f.get());
}

// The key (position, flag) for a position known to be an int from 0 up to
// the length of an exact list or tuple.  Such keys only ever meet each other
// inside the sort, and there the int 2 * position + flag orders exactly as
// the pair does, with a cheaper comparison and no tuple per item.
PyObject* compact_key(Py_ssize_t position, long flag) {
    return PyLong_FromSsize_t(2 * position + flag);
}

// The `except ValueError:` clause: the pending exception is the one being
// handled while the length of the order is taken, and is dropped after.
PyObject* absent_key(PyObject* order, bool compact) {
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb && value) PyException_SetTraceback(value, tb);
    Py_XDECREF(type);
    Py_XDECREF(tb);
    Ref caught = Ref::steal(value);

    // As the eval loop enters a handler: the caught exception becomes the
    // thread's handled exception, and the previous one comes back after.
    _PyErr_StackItem* info = PyThreadState_Get()->exc_info;
    PyObject* outer = info->exc_value;
    info->exc_value = Py_NewRef(caught.get());
    Py_ssize_t n = PyObject_Length(order);
    PyObject* mine = info->exc_value;
    info->exc_value = outer;
    Py_XDECREF(mine);

    if (n < 0) return nullptr;
    if (compact) return compact_key(n, 1);
    Ref length = Ref::steal(PyLong_FromSsize_t(n));
    if (!length) return nullptr;
    return make_key(length.get(), 1);
}

PyObject* sort_key(frame::Function* self, PyObject* const* args) {
    Ref values[2];
    if (frame::unpack(args[0], 2, values) < 0) return nullptr;
    PyObject* kategorie = values[1].get();

    Ref order = Ref::borrow(self->cell(0));
    if (!order) {
        PyErr_SetString(PyExc_NameError,
                        "cannot access free variable 'kategorie_reihenfolge' where it is not "
                        "associated with a value in enclosing scope");
        return nullptr;
    }

    // An exact list or tuple has the index method of its type, which is
    // searched here directly.  Its not-found error is only made where making
    // it can run code of the caller's (list.index shows repr(value)).
    if (PyList_CheckExact(order.get()) || PyTuple_CheckExact(order.get())) {
        Py_ssize_t position = find(order.get(), kategorie);
        if (position >= 0) return compact_key(position, 0);
        if (position == kFailed) {
            if (!PyErr_ExceptionMatches(PyExc_ValueError)) return nullptr;
            return absent_key(order.get(), true);
        }
        if (PyTuple_CheckExact(order.get()) || PyUnicode_CheckExact(kategorie) ||
            PyLong_CheckExact(kategorie))
            return compact_key(Py_SIZE(order.get()), 1);
        PyErr_Format(PyExc_ValueError, "%R is not in list", kategorie);
        if (!PyErr_ExceptionMatches(PyExc_ValueError)) return nullptr;
        return absent_key(order.get(), true);
    }

    PyObject* call_args[] = {order.get(), kategorie};
    Ref position = Ref::steal(
        PyObject_VectorcallMethod(self->constant(kIndex), call_args, 2, nullptr));
    if (position) return make_key(position.get(), 0);
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) return nullptr;
    return absent_key(order.get(), false);
}

const frame::Spec sort_key_spec{
    .name = "sort_key",
    .params = {"item"},
    .body = sort_key,
    .consts = sort_key_consts,
};

// ---------------------------------------------------------------------------
// aisleorder(items, kategorie_reihenfolge)

enum AisleConst : Py_ssize_t { kSort, kKeyNames, kAisleConstCount };

PyObject* aisleorder_consts() {
    Ref sort = Ref::steal(PyUnicode_InternFromString("sort"));
    Ref key = Ref::steal(PyUnicode_InternFromString("key"));
    if (!sort || !key) return nullptr;
    Ref names = Ref::steal(PyTuple_Pack(1, key.get()));
    if (!names) return nullptr;
    return PyTuple_Pack(kAisleConstCount, sort.get(), names.get());
}

constexpr Py_ssize_t kAhead = 16;

PyObject* aisleorder(frame::Function* self, PyObject* const* args) {
    Ref key = Ref::steal(frame::make_function(self, self->nested(0), {args[1]}));
    if (!key) return nullptr;

    // sorted(items, key=sort_key): a new list of the items, then its sort.
    Ref ordered = Ref::steal(PySequence_List(args[0]));
    if (!ordered) return nullptr;
    PyObject* sort_args[] = {ordered.get(), key.get()};
    Ref done = Ref::steal(PyObject_VectorcallMethod(self->constant(kSort), sort_args, 1,
                                                    self->constant(kKeyNames)));
    if (!done) return nullptr;

    // [name for name, _ in ordered].  The sorted list is this call's own;
    // its items lie scattered in memory, so they are fetched a little ahead.
    Ref result = Ref::steal(PyList_New(0));
    if (!result) return nullptr;
    PyObject* list = ordered.get();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        if (i + kAhead < PyList_GET_SIZE(list)) {
            PyObject* ahead = PyList_GET_ITEM(list, i + kAhead);
            __builtin_prefetch(ahead, 1);
            if (i + kAhead / 2 < PyList_GET_SIZE(list)) {
                PyObject* near = PyList_GET_ITEM(list, i + kAhead / 2);
                if (PyTuple_CheckExact(near) && PyTuple_GET_SIZE(near) > 0)
                    __builtin_prefetch(PyTuple_GET_ITEM(near, 0), 1);
            }
        }
        Ref item = Ref::borrow(PyList_GET_ITEM(list, i));
        Ref values[2];
        if (frame::unpack(item.get(), 2, values) < 0) return nullptr;
        if (PyList_Append(result.get(), values[0].get()) < 0) return nullptr;
        if (frame::check() < 0) return nullptr;
    }
    return result.release();
}

const frame::Spec aisleorder_spec{
    .name = "aisleorder",
    .params = {"items", "kategorie_reihenfolge"},
    .body = aisleorder,
    .consts = aisleorder_consts,
    .nested = {&sort_key_spec},
};

}  // namespace

FRAME_MODULE(aisleorder, frame::def(aisleorder_spec))
