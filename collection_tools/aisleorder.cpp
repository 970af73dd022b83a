// def aisleorder(items, kategorie_reihenfolge):
//     def sort_key(item):
//         name, kategorie = item
//         try:
//             return (kategorie_reihenfolge.index(kategorie), 0)
//         except ValueError:
//             return (len(kategorie_reihenfolge), 1)
//
//     return [name for name, _ in sorted(items, key=sort_key)]
#include "constants.hpp"
#include "frame.hpp"
#include "guards.hpp"

#include <algorithm>
#include <utility>
#include <vector>

using frame::Ref;

namespace {

// ---------------------------------------------------------------------------
// sort_key(item), closing over kategorie_reihenfolge.

enum SortKeyConst { kIndex, kSortKeyConstCount };

PyObject* sort_key_consts() { return frame::constants<kSortKeyConstCount>(frame::str("index")); }

constexpr Py_ssize_t kAbsent = -1;
constexpr Py_ssize_t kFailed = -2;

// list.index / tuple.index of `value` in the exact list or tuple `seq`:
// identity first, then `element == value`, against the current length (an
// element's __eq__ may change a list).  kAbsent, or kFailed with the
// comparison's exception.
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

// The key sort_key returns, (position, flag): `position` is the result of a
// caller's index method, or, when NULL, the int `index`.
struct Key {
    Ref position;
    Py_ssize_t index = 0;
    long flag = 0;
};

// The body of sort_key, shared by sort_key itself and the native sort.
// 0, or -1 with the exception.
int compute_key(frame::Function* sort_key, PyObject* item, Key& key) {
    // name, kategorie = item
    Ref values[2];
    if (frame::unpack(item, 2, values) < 0) return -1;
    PyObject* kategorie = values[1].get();
    // return (kategorie_reihenfolge.index(kategorie), 0)
    Ref order = Ref::steal(sort_key->free(0));
    if (!order) return -1;
    if (PyList_CheckExact(order.get()) || PyTuple_CheckExact(order.get())) {
        // The type's own index method, searched here directly.
        Py_ssize_t found = find(order.get(), kategorie);
        if (found >= 0) {
            key.index = found;
            return 0;
        }
        if (found == kAbsent) {
            // The not-found error and the handler are skipped where nothing
            // could see them: making the message runs no caller code (list.index
            // shows repr(kategorie)) and the cell still holds this order, so the
            // handler's len() is its size.
            const bool is_tuple = PyTuple_CheckExact(order.get());
            if (sort_key->peek_cell(0) == order.get() &&
                (is_tuple || PyUnicode_CheckExact(kategorie) || PyLong_CheckExact(kategorie))) {
                key.index = Py_SIZE(order.get());
                key.flag = 1;
                return 0;
            }
            if (is_tuple)
                PyErr_SetString(PyExc_ValueError, "tuple.index(x): x not in tuple");
            else
                PyErr_Format(PyExc_ValueError, "%R is not in list", kategorie);
        }
    } else {
        PyObject* call_args[] = {order.get(), kategorie};
        key.position = Ref::steal(
            PyObject_VectorcallMethod(sort_key->constant(kIndex), call_args, 2, nullptr));
        if (key.position) return 0;
    }
    // except ValueError:
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) return -1;
    frame::Handling handling;
    // return (len(kategorie_reihenfolge), 1)
    order = Ref::steal(sort_key->free(0));
    if (!order) return -1;
    key.index = PyObject_Length(order.get());
    key.flag = 1;
    return key.index < 0 ? -1 : 0;
}

PyObject* key_tuple(Key& key) {
    Ref position = key.position ? std::move(key.position) : Ref::steal(PyLong_FromSsize_t(key.index));
    Ref flag = Ref::steal(PyLong_FromLong(key.flag));
    if (!position || !flag) return nullptr;
    return PyTuple_Pack(2, position.get(), flag.get());
}

PyObject* sort_key(frame::Function* self, PyObject* const* args) {
    Key key;
    if (compute_key(self, args[0], key) < 0) return nullptr;
    return key_tuple(key);
}

const frame::Spec sort_key_spec{
    .name = "sort_key",
    .params = {"item"},
    .body = sort_key,
    .consts = sort_key_consts,
    .freevars = {"kategorie_reihenfolge"},
};

// ---------------------------------------------------------------------------
// sorted(items, key=sort_key) as list.sort does it on the new list, without
// calling sort_key's function object: the list is empty while the keys are
// computed and compared, one key per item in list order, a stable sort,
// "list modified during sort" when the list was changed meanwhile.  A key
// (position, flag) found in an exact list or tuple orders exactly as the int
// 2 * position + flag, and no caller code runs in comparing those.  Once a
// key comes from a caller's index method, the keys become sort_key's tuples
// and list.sort compares them, as sorted() would.
// bench_aisleorder, 20,000 items: about 2.7x fewer instructions than
// list.sort calling sort_key.

enum AisleConst { kSort, kKeyNames, kGetItem, kAisleConstCount };

PyObject* aisleorder_consts() {
    return frame::constants<kAisleConstCount>(frame::str("sort"), frame::names({"key"}),
                                              frame::str("__getitem__"));
}

class KeyedSort {
public:
    KeyedSort(frame::Function* outer, frame::Function* sort_key, PyObject* list)
        : outer_(outer), sort_key_(sort_key), detached_(list) {}

    int run() {
        if (compute_keys() < 0) {
            // A key failed: the keys made so far go, newest first.
            while (!keys_.empty()) keys_.pop_back();
            return -1;
        }
        int rc = general_ ? sort_general() : sort_compact();
        for (Ref& k : keys_) k.reset();
        if (rc == 0 && detached_.modified()) {
            PyErr_SetString(PyExc_ValueError, "list modified during sort");
            rc = -1;
        }
        return rc;
    }

private:
    int compute_keys() {
        const Py_ssize_t n = detached_.size();
        compact_.reserve(static_cast<size_t>(n));
        frame::Pending check;
        for (Py_ssize_t i = 0; i < n; ++i) {
            Key key;
            if (compute_key(sort_key_, detached_.items()[i], key) < 0) return -1;
            if (key.position && !general_ && to_general() < 0) return -1;
            if (general_) {
                Ref k = Ref::steal(key_tuple(key));
                if (!k) return -1;
                keys_.push_back(std::move(k));
            } else {
                compact_.push_back(2 * key.index + key.flag);
            }
            if (check() < 0) return -1;
        }
        return 0;
    }

    // The keys so far as the tuples sort_key returns.
    int to_general() {
        general_ = true;
        keys_.reserve(static_cast<size_t>(detached_.size()));
        for (Py_ssize_t c : compact_) {
            Key key{.index = c / 2, .flag = static_cast<long>(c % 2)};
            Ref k = Ref::steal(key_tuple(key));
            if (!k) return -1;
            keys_.push_back(std::move(k));
        }
        return 0;
    }

    void place(const std::vector<PyObject*>& sorted) {
        std::copy(sorted.begin(), sorted.end(), detached_.items());
    }

    int sort_compact() {
        const size_t n = compact_.size();
        Py_ssize_t top = 0;
        for (Py_ssize_t k : compact_) top = std::max(top, k);
        std::vector<PyObject*> sorted(n);
        PyObject** items = detached_.items();
        if (static_cast<size_t>(top) <= 2 * n + 64) {
            // Few distinct keys, all small: a counting sort, stable by placing
            // each item after those of its key met before it.
            std::vector<size_t> start(static_cast<size_t>(top) + 2, 0);
            for (Py_ssize_t k : compact_) ++start[static_cast<size_t>(k) + 1];
            for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
            for (size_t i = 0; i < n; ++i) sorted[start[static_cast<size_t>(compact_[i])]++] = items[i];
        } else {
            std::vector<std::pair<Py_ssize_t, PyObject*>> keyed;
            keyed.reserve(n);
            for (size_t i = 0; i < n; ++i) keyed.emplace_back(compact_[i], items[i]);
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t i = 0; i < n; ++i) sorted[i] = keyed[i].second;
        }
        place(sorted);
        return 0;
    }

    // positions.sort(key=keys.__getitem__) over 0..n-1, then the items in
    // that order: the same comparisons of the same keys as list.sort's.
    int sort_general() {
        const Py_ssize_t n = detached_.size();
        Ref keys = Ref::steal(PyList_New(n));
        Ref positions = Ref::steal(PyList_New(n));
        if (!keys || !positions) return -1;
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyList_SET_ITEM(keys.get(), i, Py_NewRef(keys_[static_cast<size_t>(i)].get()));
            PyObject* p = PyLong_FromSsize_t(i);
            if (!p) return -1;
            PyList_SET_ITEM(positions.get(), i, p);
        }
        Ref lookup = Ref::steal(PyObject_GetAttr(keys.get(), outer_->constant(kGetItem)));
        if (!lookup) return -1;
        PyObject* sort_args[] = {positions.get(), lookup.get()};
        Ref done = Ref::steal(PyObject_VectorcallMethod(outer_->constant(kSort), sort_args, 1,
                                                        outer_->constant(kKeyNames)));
        if (!done) return -1;
        std::vector<PyObject*> sorted(static_cast<size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i)
            sorted[i] = detached_.items()[PyLong_AsSsize_t(PyList_GET_ITEM(positions.get(), i))];
        place(sorted);
        return 0;
    }

    frame::Function* outer_;
    frame::Function* sort_key_;
    frame::DetachedItems detached_;  // items back in the list on every way out
    bool general_ = false;
    std::vector<Py_ssize_t> compact_;
    std::vector<Ref> keys_;  // released before the items go back
};

// ---------------------------------------------------------------------------
// aisleorder(items, kategorie_reihenfolge)

constexpr Py_ssize_t kAhead = 16;

PyObject* aisleorder(frame::Function* self, PyObject* const* args) {
    // def sort_key(item): ...
    frame::Cell kategorie_reihenfolge("kategorie_reihenfolge");
    if (kategorie_reihenfolge.set(args[1]) < 0) return nullptr;
    Ref key = Ref::steal(frame::make_function(self, self->nested(0), {&kategorie_reihenfolge}));
    if (!key) return nullptr;

    // sorted(items, key=sort_key): a new list of the items, then its sort.
    Ref ordered = Ref::steal(PySequence_List(args[0]));
    if (!ordered) return nullptr;
    auto* sort_key_fn = reinterpret_cast<frame::Function*>(key.get());
    if (KeyedSort(self, sort_key_fn, ordered.get()).run() < 0) return nullptr;

    // [name for name, _ in ...], over the call's own list by position.  The
    // sorted items lie scattered in memory: each is fetched a little ahead.
    // bench_aisleorder, 20,000 items: about 10% less time (three runs each).
    Ref result = Ref::steal(PyList_New(0));
    if (!result) return nullptr;
    PyObject* list = ordered.get();
    frame::Pending check;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        if (i + kAhead < PyList_GET_SIZE(list)) {
            __builtin_prefetch(PyList_GET_ITEM(list, i + kAhead));
            PyObject* near = PyList_GET_ITEM(list, i + kAhead / 2);
            if (PyTuple_CheckExact(near) && PyTuple_GET_SIZE(near) > 0)
                __builtin_prefetch(PyTuple_GET_ITEM(near, 0));
        }
        Ref item = Ref::borrow(PyList_GET_ITEM(list, i));
        Ref values[2];
        if (frame::unpack(item.get(), 2, values) < 0) return nullptr;
        if (PyList_Append(result.get(), values[0].get()) < 0) return nullptr;
        if (check() < 0) return nullptr;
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
