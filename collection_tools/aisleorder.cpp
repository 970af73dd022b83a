// aisleorder(items, kategorie_reihenfolge): the names of (name, category)
// items ordered by the aisle position of their category; items of a
// category the order does not hold come last, in input order.
#include "frame.hpp"

#include <algorithm>
#include <utility>
#include <vector>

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
        int equal = frame::plain_eq(element, value);
        if (equal > 0) return i;
        if (equal == 0) continue;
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

PyObject* make_key(Py_ssize_t position, long flag) {
    Ref p = Ref::steal(PyLong_FromSsize_t(position));
    if (!p) return nullptr;
    return make_key(p.get(), flag);
}

// The order as the closure cell holds it now, or NULL with the NameError
// of an empty free variable.
Ref current_order(frame::Function* self) {
    return Ref::steal(self->free(0));
}

// The `except ValueError:` clause: the pending exception is the one being
// handled while the length of the order, read afresh from the closure cell,
// is taken, and is dropped after.  Returns the length, or -1 with the
// exception of the read or the length operation.
Py_ssize_t absent_length(frame::Function* self) {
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
    Py_ssize_t n = -1;
    if (Ref order = current_order(self)) n = PyObject_Length(order.get());
    PyObject* mine = info->exc_value;
    info->exc_value = outer;
    Py_XDECREF(mine);
    return n;
}

// The key of `kategorie` against the exact list or tuple `order`, as the
// pair (*position, *flag).  Such an order has the index method of its type,
// which is searched here directly.  Its not-found error is made only where
// it can be seen: where making it can run code of the caller's (list.index
// shows repr(value)), or where the handler's length is not simply the size
// of that same order, because the closure cell has changed meanwhile.
// Returns 0, or -1 with the exception set.
int exact_key(frame::Function* self, PyObject* order, PyObject* kategorie,
              Py_ssize_t* position, long* flag) {
    Py_ssize_t found = find(order, kategorie);
    if (found >= 0) {
        *position = found;
        *flag = 0;
        return 0;
    }
    if (found == kAbsent) {
        const bool is_tuple = PyTuple_CheckExact(order);
        if (self->peek_cell(0) == order &&
            (is_tuple || PyUnicode_CheckExact(kategorie) || PyLong_CheckExact(kategorie))) {
            *position = Py_SIZE(order);
            *flag = 1;
            return 0;
        }
        if (is_tuple)
            PyErr_SetString(PyExc_ValueError, "tuple.index(x): x not in tuple");
        else
            PyErr_Format(PyExc_ValueError, "%R is not in list", kategorie);
    }
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) return -1;
    Py_ssize_t n = absent_length(self);
    if (n < 0) return -1;
    *position = n;
    *flag = 1;
    return 0;
}

// The key for any other order: its own index method, looked up afresh.
PyObject* general_key(frame::Function* self, PyObject* order, PyObject* kategorie) {
    PyObject* call_args[] = {order, kategorie};
    Ref position = Ref::steal(
        PyObject_VectorcallMethod(self->constant(kIndex), call_args, 2, nullptr));
    if (position) return make_key(position.get(), 0);
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) return nullptr;
    Py_ssize_t n = absent_length(self);
    if (n < 0) return nullptr;
    return make_key(n, 1);
}

// The body of sort_key up to the choice of search: the item unpacked into
// values[0] (name) and values[1] (kategorie), and the order as the closure
// cell holds it now.
Ref unpack_and_order(frame::Function* self, PyObject* item, Ref* values) {
    if (frame::unpack(item, 2, values) < 0) return nullptr;
    return current_order(self);
}

inline bool exact_order(PyObject* order) {
    return PyList_CheckExact(order) || PyTuple_CheckExact(order);
}

PyObject* sort_key(frame::Function* self, PyObject* const* args) {
    Ref values[2];
    Ref order = unpack_and_order(self, args[0], values);
    if (!order) return nullptr;
    if (exact_order(order.get())) {
        Py_ssize_t position;
        long flag;
        if (exact_key(self, order.get(), values[1].get(), &position, &flag) < 0) return nullptr;
        return make_key(position, flag);
    }
    return general_key(self, order.get(), values[1].get());
}

const frame::Spec sort_key_spec{
    .name = "sort_key",
    .params = {"item"},
    .body = sort_key,
    .consts = sort_key_consts,
    .freevars = {"kategorie_reihenfolge"},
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

// list.sort(key=sort_key) on `list`, the call's own new list, for an order
// that is an exact list or tuple when the call starts.  It does what
// list.sort does - the list is empty while the keys are computed and
// compared, one key per item in list order, a stable sort, "list modified
// during sort" when the list was changed meanwhile - with each key computed
// as sort_key computes it, the order read from its closure cell each time,
// but without calling the function object.  A key from an exact list or
// tuple is a pair (position, flag) of non-negative ints, 0 <= flag <= 1,
// which orders exactly as the int 2 * position + flag; while every key is
// one of those, the items are sorted by these ints and no code of the
// caller's runs in the comparisons.  Should the cell come to hold another
// order, the keys become the tuples sort_key returns and list.sort compares
// them, so the comparisons are the ones list.sort would make.
class KeyedSort {
public:
    KeyedSort(frame::Function* key, PyObject* list) : key_(key), list_(list) {}

    int run(PyObject* sort_name, PyObject* key_names) {
        auto* lp = reinterpret_cast<PyListObject*>(list_);
        n_ = PyList_GET_SIZE(list_);
        items_ = lp->ob_item;
        Py_ssize_t allocated = lp->allocated;
        Py_SET_SIZE(list_, 0);
        lp->ob_item = nullptr;
        lp->allocated = -1;  // any change to the list sets it again

        int rc = compute_keys();
        if (rc < 0) {
            // A key failed: the keys made so far go, newest first.
            release_keys(true);
        } else {
            rc = general_ ? sort_general(sort_name, key_names) : sort_compact();
            release_keys(false);
            if (rc == 0 && lp->allocated != -1) {
                PyErr_SetString(PyExc_ValueError, "list modified during sort");
                rc = -1;
            }
        }

        PyObject** added = lp->ob_item;
        Py_ssize_t added_size = PyList_GET_SIZE(list_);
        Py_SET_SIZE(list_, n_);
        lp->ob_item = items_;
        lp->allocated = allocated;
        if (added) {
            while (--added_size >= 0) Py_XDECREF(added[added_size]);
            PyMem_Free(added);
        }
        return rc;
    }

private:
    int compute_keys() {
        compact_.reserve(static_cast<size_t>(n_));
        for (Py_ssize_t i = 0; i < n_; ++i) {
            Ref values[2];
            Ref order = unpack_and_order(key_, items_[i], values);
            if (!order) return -1;
            if (exact_order(order.get())) {
                Py_ssize_t position;
                long flag;
                if (exact_key(key_, order.get(), values[1].get(), &position, &flag) < 0) return -1;
                if (general_) {
                    Ref k = Ref::steal(make_key(position, flag));
                    if (!k) return -1;
                    keys_.push_back(std::move(k));
                } else {
                    compact_.push_back(2 * position + flag);
                }
            } else {
                Ref k = Ref::steal(general_key(key_, order.get(), values[1].get()));
                if (!k) return -1;
                if (!general_ && to_general() < 0) return -1;
                keys_.push_back(std::move(k));
            }
            if (frame::check() < 0) return -1;
        }
        return 0;
    }

    // The keys so far as the tuples sort_key returns.
    int to_general() {
        general_ = true;
        keys_.reserve(static_cast<size_t>(n_));
        for (Py_ssize_t c : compact_) {
            Ref k = Ref::steal(make_key(c / 2, static_cast<long>(c % 2)));
            if (!k) return -1;
            keys_.push_back(std::move(k));
        }
        return 0;
    }

    int sort_compact() {
        Py_ssize_t top = 0;
        for (Py_ssize_t k : compact_) top = std::max(top, k);
        std::vector<PyObject*> sorted(static_cast<size_t>(n_));
        if (top <= 2 * n_ + 64) {
            // Few distinct keys, all small: a counting sort, stable by
            // placing each item after those of its key met before it.
            std::vector<Py_ssize_t> start(static_cast<size_t>(top) + 2, 0);
            for (Py_ssize_t k : compact_) ++start[static_cast<size_t>(k) + 1];
            for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
            for (Py_ssize_t i = 0; i < n_; ++i)
                sorted[static_cast<size_t>(start[static_cast<size_t>(compact_[i])]++)] = items_[i];
        } else {
            std::vector<std::pair<Py_ssize_t, PyObject*>> keyed;
            keyed.reserve(static_cast<size_t>(n_));
            for (Py_ssize_t i = 0; i < n_; ++i) keyed.emplace_back(compact_[i], items_[i]);
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (Py_ssize_t i = 0; i < n_; ++i) sorted[i] = keyed[i].second;
        }
        std::copy(sorted.begin(), sorted.end(), items_);
        return 0;
    }

    // Sorts the positions 0..n-1 by list.sort with keys.__getitem__ as the
    // key function, then places the items in that order.
    int sort_general(PyObject* sort_name, PyObject* key_names) {
        Ref keys = Ref::steal(PyList_New(n_));
        Ref positions = Ref::steal(PyList_New(n_));
        if (!keys || !positions) return -1;
        for (Py_ssize_t i = 0; i < n_; ++i) {
            PyList_SET_ITEM(keys.get(), i, Py_NewRef(keys_[i].get()));
            PyObject* p = PyLong_FromSsize_t(i);
            if (!p) return -1;
            PyList_SET_ITEM(positions.get(), i, p);
        }
        Ref lookup = Ref::steal(PyObject_GetAttrString(keys.get(), "__getitem__"));
        if (!lookup) return -1;
        PyObject* sort_args[] = {positions.get(), lookup.get()};
        Ref done = Ref::steal(PyObject_VectorcallMethod(sort_name, sort_args, 1, key_names));
        if (!done) return -1;
        std::vector<PyObject*> sorted(static_cast<size_t>(n_));
        for (Py_ssize_t i = 0; i < n_; ++i)
            sorted[i] = items_[PyLong_AsSsize_t(PyList_GET_ITEM(positions.get(), i))];
        std::copy(sorted.begin(), sorted.end(), items_);
        return 0;
    }

    void release_keys(bool newest_first) {
        if (newest_first)
            for (auto k = keys_.rbegin(); k != keys_.rend(); ++k) k->reset();
        else
            for (auto& k : keys_) k.reset();
        keys_.clear();
    }

    frame::Function* key_;
    PyObject* list_;
    Py_ssize_t n_ = 0;
    PyObject** items_ = nullptr;
    bool general_ = false;
    std::vector<Py_ssize_t> compact_;
    std::vector<Ref> keys_;
};

constexpr Py_ssize_t kAhead = 16;

PyObject* aisleorder(frame::Function* self, PyObject* const* args) {
    frame::Cell kategorie_reihenfolge("kategorie_reihenfolge");
    if (kategorie_reihenfolge.set(args[1]) < 0) return nullptr;
    Ref key = Ref::steal(frame::make_function(self, self->nested(0), {&kategorie_reihenfolge}));
    if (!key) return nullptr;

    // sorted(items, key=sort_key): a new list of the items, then its sort.
    Ref ordered = Ref::steal(PySequence_List(args[0]));
    if (!ordered) return nullptr;
    auto* key_fn = reinterpret_cast<frame::Function*>(key.get());
    if (exact_order(args[1])) {
        if (KeyedSort(key_fn, ordered.get()).run(self->constant(kSort),
                                                 self->constant(kKeyNames)) < 0)
            return nullptr;
    } else {
        PyObject* sort_args[] = {ordered.get(), key.get()};
        Ref done = Ref::steal(PyObject_VectorcallMethod(self->constant(kSort), sort_args, 1,
                                                        self->constant(kKeyNames)));
        if (!done) return nullptr;
    }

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
