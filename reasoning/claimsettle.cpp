// def claimsettle(eintraege):
//     from collections import Counter
//     wert_counter = Counter(entry[0] for entry in eintraege)
//     hoechster_rang = max(entry[1] for entry in eintraege)
//     hoechste_rang_eintraege = [entry for entry in eintraege if entry[1] == hoechster_rang]
//     gewinner_wert = max(hoechste_rang_eintraege, key=lambda x: wert_counter[x[0]])[0]
//     stuetzen = wert_counter[gewinner_wert]
//     gesamt = len(eintraege)
//     return [gewinner_wert, stuetzen, gesamt]
#include "constants.hpp"
#include "fastnum.hpp"
#include "frame.hpp"
#include "mapping.hpp"
#include "subscript.hpp"

using frame::Ref;

namespace {

// `entry[index] for entry in eintraege`, the iterator taken when the
// expression is made.  `first`, when given, is an entry already taken from
// the cursor, read before the cursor's next.
class ItemOf final : public frame::GenBody {
public:
    ItemOf(frame::Cursor cursor, Py_ssize_t index, Ref first = nullptr)
        : cursor_(std::move(cursor)), first_(std::move(first)), index_(index) {}

    PyObject* next() override {
        Ref entry = first_ ? std::move(first_) : Ref::steal(cursor_.next());
        if (!entry) return nullptr;
        return frame::getitem_int(entry.get(), index_);
    }

    int traverse(visitproc visit, void* arg) override {
        Py_VISIT(first_.get());
        return cursor_.traverse(visit, arg);
    }

private:
    frame::Cursor cursor_;
    Ref first_;
    Py_ssize_t index_;
};

enum Nested { kValues, kRanks, kKey };

PyObject* item_generator(frame::Function* self, Nested nested, frame::Cursor cursor,
                         Py_ssize_t index, Ref first = nullptr) {
    return frame::make_generator(self->nested(nested),
                                 std::make_unique<ItemOf>(std::move(cursor), index, std::move(first)));
}

// Item 1 of an exact tuple or list long enough, when it is an exact int or
// float: read with no caller code run (borrowed from the entry).
inline PyObject* plain_rank(PyObject* entry) {
    PyObject* rank;
    if (PyTuple_CheckExact(entry) && PyTuple_GET_SIZE(entry) > 1)
        rank = PyTuple_GET_ITEM(entry, 1);
    else if (PyList_CheckExact(entry) && PyList_GET_SIZE(entry) > 1)
        rank = PyList_GET_ITEM(entry, 1);
    else
        return nullptr;
    return PyFloat_CheckExact(rank) || PyLong_CheckExact(rank) ? rank : nullptr;
}

// `a > b` of two exact ints or floats, where plain machine numbers settle
// it: 1 or 0; -1 when the interpreter's compare must decide.
inline int settled_gt(PyObject* a, PyObject* b) {
    double x, y;
    if (PyFloat_CheckExact(a) && PyFloat_CheckExact(b))
        return PyFloat_AS_DOUBLE(a) > PyFloat_AS_DOUBLE(b);
    long long i, j;
    if (PyLong_CheckExact(a) && PyLong_CheckExact(b) && fastnum::small_int(a, &i) && fastnum::small_int(b, &j))
        return i > j;
    if (fastnum::exact_double(a, &x) && fastnum::exact_double(b, &y)) return x > y;
    return -1;
}

// `val > maxval` as max compares them.
inline int greater(PyObject* val, PyObject* maxval) {
    int r = settled_gt(val, maxval);
    return r >= 0 ? r : PyObject_RichCompareBool(val, maxval, Py_GT);
}

// hoechster_rang = max(entry[1] for entry in eintraege)
//
// While `max` is the interpreter's own, its loop is run here: over an exact
// list or tuple, the ranks of exact entries that are exact ints or floats
// are read and compared directly, with the pending-work check where the
// generator's resumption runs it.  At the first other entry the generator
// is made from there on and max's loop goes on over it.
// bench_claimsettle: 50,000 entries, about 12-15% fewer instructions for the
// whole call than through max and the generator.
PyObject* highest_rank(frame::Function* self, PyObject* eintraege, PyObject* max_name) {
    Ref max = Ref::steal(frame::builtin(max_name));
    if (!max) return nullptr;
    frame::Cursor cursor;
    if (cursor.open(eintraege) < 0) return nullptr;
    const bool direct = frame::is_original_builtin(max.get(), max_name) &&
                        (PyList_CheckExact(eintraege) || PyTuple_CheckExact(eintraege)) &&
                        Py_SIZE(eintraege) > 0;
    if (!direct) {
        Ref ranks = Ref::steal(item_generator(self, kRanks, std::move(cursor), 1));
        if (!ranks) return nullptr;
        return PyObject_CallOneArg(max.get(), ranks.get());
    }
    Ref best;
    frame::Pending check;
    for (;;) {
        Ref entry = Ref::steal(cursor.next());
        if (!entry) return best.release();
        PyObject* rank = plain_rank(entry.get());
        if (!rank) {
            Ref ranks = Ref::steal(item_generator(self, kRanks, std::move(cursor), 1, std::move(entry)));
            if (!ranks) return nullptr;
            while (Ref item = Ref::steal(frame::iter_next(ranks.get()))) {
                int gt = best ? greater(item.get(), best.get()) : 1;
                if (gt < 0) return nullptr;
                if (gt) best = std::move(item);
            }
            return PyErr_Occurred() ? nullptr : best.release();
        }
        int gt = best ? greater(rank, best.get()) : 1;
        if (gt < 0) return nullptr;
        if (gt) best = Ref::borrow(rank);
        if (check() < 0) return nullptr;
    }
}

// [entry for entry in eintraege if entry[1] == hoechster_rang]
PyObject* top_entries(PyObject* eintraege, PyObject* hoechster_rang) {
    Ref top = Ref::steal(PyList_New(0));
    if (!top) return nullptr;
    int r = frame::for_each(eintraege, [&](PyObject* entry) -> int {
        Ref rang = Ref::steal(frame::getitem_int(entry, 1));
        if (!rang) return -1;
        int same = frame::plain_eq(rang.get(), hoechster_rang);
        if (same < 0) same = frame::eq_slow(rang.get(), hoechster_rang);
        if (same <= 0) return same;
        return PyList_Append(top.get(), entry);
    });
    return r < 0 ? nullptr : top.release();
}

// lambda x: wert_counter[x[0]]
PyObject* count_key(frame::Function* self, PyObject* const* args) {
    Ref wert_counter = Ref::steal(self->free(0));
    if (!wert_counter) return nullptr;
    Ref value = Ref::steal(frame::getitem_int(args[0], 0));
    if (!value) return nullptr;
    return frame::subscript(wert_counter.get(), value.get());
}

enum Constant { kKeyNames, kMax, kCounter, kCounterFromList, kConstCount };

// max(hoechste_rang_eintraege, key=<the lambda>)
//
// While `max` is the interpreter's own and the list holds entries, its loop
// is run here with the lambda's body called directly, and the pending-work
// check where each call of the lambda would run it.
// bench_claimsettle: about 10% fewer instructions for the whole call with
// one or two ranks (50,000 or 25,000 entries at the top).
PyObject* winner(frame::Function* self, PyObject* max, PyObject* top, PyObject* key) {
    if (!frame::is_original_builtin(max, self->constant(kMax)) || PyList_GET_SIZE(top) == 0) {
        PyObject* call_args[] = {top, key};
        return PyObject_Vectorcall(max, call_args, 1, self->constant(kKeyNames));
    }
    auto* lambda = reinterpret_cast<frame::Function*>(key);
    frame::Cursor cursor;
    if (cursor.open(top) < 0) return nullptr;
    Ref maxitem, maxval;
    frame::Pending check;
    while (Ref item = Ref::steal(cursor.next())) {
        if (check() < 0) return nullptr;
        PyObject* x = item.get();
        Ref val = Ref::steal(count_key(lambda, &x));
        if (!val) return nullptr;
        int gt = maxval ? greater(val.get(), maxval.get()) : 1;
        if (gt < 0) return nullptr;
        if (gt) {
            maxitem = std::move(item);
            maxval = std::move(val);
        }
    }
    return maxitem.release();
}

PyObject* claimsettle_consts() {
    return frame::constants<kConstCount>(frame::names({"key"}), frame::str("max"),
                                         frame::str("Counter"), frame::names({"Counter"}));
}

PyObject* claimsettle(frame::Function* self, PyObject* const* args) {
    PyObject* eintraege = args[0];

    // from collections import Counter
    Ref Counter = Ref::steal(frame::import_attr(self->globals, "collections",
                                                self->constant(kCounter),
                                                self->constant(kCounterFromList)));
    if (!Counter) return nullptr;

    // wert_counter = Counter(entry[0] for entry in eintraege)
    frame::Cell wert_counter("wert_counter");
    {
        frame::Cursor cursor;
        if (cursor.open(eintraege) < 0) return nullptr;
        Ref values = Ref::steal(item_generator(self, kValues, std::move(cursor), 0));
        if (!values) return nullptr;
        Ref counted = Ref::steal(PyObject_CallOneArg(Counter.get(), values.get()));
        if (!counted || wert_counter.set(counted.get()) < 0) return nullptr;
    }

    Ref hoechster_rang = Ref::steal(highest_rank(self, eintraege, self->constant(kMax)));
    if (!hoechster_rang) return nullptr;

    Ref hoechste_rang_eintraege = Ref::steal(top_entries(eintraege, hoechster_rang.get()));
    if (!hoechste_rang_eintraege) return nullptr;

    // gewinner_wert = max(hoechste_rang_eintraege, key=lambda x: wert_counter[x[0]])[0]
    Ref max = Ref::steal(frame::builtin(self->constant(kMax)));
    if (!max) return nullptr;
    Ref key = Ref::steal(frame::make_function(self, self->nested(kKey), {&wert_counter}));
    if (!key) return nullptr;
    Ref gewinner = Ref::steal(winner(self, max.get(), hoechste_rang_eintraege.get(), key.get()));
    if (!gewinner) return nullptr;
    // The lambda is a temporary of the call: gone before [0] is read.
    key.reset();
    max.reset();
    Ref gewinner_wert = Ref::steal(frame::getitem_int(gewinner.get(), 0));
    if (!gewinner_wert) return nullptr;

    // stuetzen = wert_counter[gewinner_wert]
    Ref counter_now = Ref::steal(wert_counter.get());
    if (!counter_now) return nullptr;
    Ref stuetzen = Ref::steal(frame::subscript(counter_now.get(), gewinner_wert.get()));
    if (!stuetzen) return nullptr;

    // gesamt = len(eintraege)
    Py_ssize_t n = PyObject_Size(eintraege);
    if (n < 0) return nullptr;
    Ref gesamt = Ref::steal(PyLong_FromSsize_t(n));
    if (!gesamt) return nullptr;

    // return [gewinner_wert, stuetzen, gesamt]
    PyObject* result = PyList_New(3);
    if (!result) return nullptr;
    PyList_SET_ITEM(result, 0, gewinner_wert.release());
    PyList_SET_ITEM(result, 1, stuetzen.release());
    PyList_SET_ITEM(result, 2, gesamt.release());
    return result;
}

const frame::Spec values_spec{.name = "<genexpr>", .params = {".0"}};
const frame::Spec ranks_spec{.name = "<genexpr>", .params = {".0"}};
const frame::Spec key_spec{
    .name = "<lambda>", .params = {"x"}, .body = count_key,
    .freevars = {"wert_counter"}};

const frame::Spec claimsettle_spec{
    .name = "claimsettle",
    .params = {"eintraege"},
    .body = claimsettle,
    .consts = claimsettle_consts,
    .nested = {&values_spec, &ranks_spec, &key_spec},
};

}  // namespace

FRAME_MODULE(claimsettle, frame::def(claimsettle_spec))
